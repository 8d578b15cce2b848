// One driver object per loaded library file: a host that drives two lines
// loads two copies of the library (under different names, or under the same
// name from two folders by full path) and gets two drivers that share
// nothing, while loading the same file again gives the same one.
#include "driver/exports.h"
#include "support/shared_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The exports a line needs, from one load of a library file.
struct Driver {
    explicit Driver(const std::string &path) : library(path.c_str()) {}
    testsupport::SharedLibrary library;
    ComInfo info{};
    velmora_exports::SetComInfoFn setComInfo = library.resolve<velmora_exports::SetComInfoFn>("SetComInfo");
    velmora_exports::ReCreatReadVarListFn reCreatReadVarList =
        library.resolve<velmora_exports::ReCreatReadVarListFn>("ReCreatReadVarList");
    velmora_exports::ComCommunicationFn comCommunication =
        library.resolve<velmora_exports::ComCommunicationFn>("ComCommunication");
    velmora_exports::SetRegisterDataFn setRegisterData =
        library.resolve<velmora_exports::SetRegisterDataFn>("SetRegisterData");
    velmora_exports::GetRegisterDataFn getRegisterData =
        library.resolve<velmora_exports::GetRegisterDataFn>("GetRegisterData");

    bool ready() const { return library.loaded() && setComInfo && reCreatReadVarList && comCommunication; }
    void SetUp() {
        info.blockLimit = 64;
        info.retryLimit = 3;
        info.runMode = 0;  // writes reach the image only
        setComInfo(&info);
    }
};

// Where a copy of the built library goes: under another name, or under its
// own name in a folder of its own.
enum class CopyPlace { kOtherName, kOtherFolder };

// A copy of the built library, removed again (with its folder) at the end.
class CopiedLibrary {
public:
    explicit CopiedLibrary(CopyPlace place = CopyPlace::kOtherName) {
        static std::atomic<int> serial{0};
        const fs::path original(VELMORA_LIBRARY_PATH);
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const std::string unique = "velmora-copy-" + std::to_string(stamp) + "-" + std::to_string(serial++);
        if (place == CopyPlace::kOtherFolder) {
            folder = fs::temp_directory_path() / unique;
            fs::create_directory(folder);
            path = folder / original.filename();
        } else {
            path = fs::temp_directory_path() / (unique + original.extension().string());
        }
        fs::copy_file(original, path, fs::copy_options::overwrite_existing);
    }
    ~CopiedLibrary() {
        std::error_code ignored;
        fs::remove(path, ignored);
        if (!folder.empty()) fs::remove(folder, ignored);
    }
    std::string name() const { return path.string(); }

private:
    fs::path folder;
    fs::path path;
};

// A read list of one variable: four words of area 7 from address 0.
struct OneVariable {
    OneVariable() {
        variable.area = 7;
        variable.addressText = "0";
        variable.count = 4;
        list.append(&variable);
    }
    HostVarDesc variable{};
    QList<HostVarDesc *> list;
};

// Loads the built library and `copy` side by side and shows that each has
// its own read list and image.
void ExpectTwoDriversThatShareNothing(const CopiedLibrary &copy) {
    auto first = std::make_unique<Driver>(VELMORA_LIBRARY_PATH);
    auto second = std::make_unique<Driver>(copy.name());
    ASSERT_TRUE(first->ready()) << first->library.error();
    ASSERT_TRUE(second->ready()) << second->library.error();
    first->SetUp();
    second->SetUp();

    const OneVariable variables;
    EXPECT_EQ(first->reCreatReadVarList(&variables.list), 1);
    EXPECT_NE(first->comCommunication(), nullptr) << "the first driver reads its list";
    EXPECT_EQ(second->comCommunication(), nullptr) << "the copy has no read list of its own";

    const QString name("setpoint");
    const QString address("10");
    const QByteArray value("\x34\x12", 2);
    EXPECT_EQ(first->setRegisterData(&name, 7, &address, 0, &value, 1, 0, 0), 1);
    QByteArray fromFirst, fromSecond;
    EXPECT_EQ(first->getRegisterData(nullptr, 7, &address, 0, &fromFirst, 1), 1);
    EXPECT_EQ(second->getRegisterData(nullptr, 7, &address, 0, &fromSecond, 1), 1);
    EXPECT_EQ(fromFirst, value);
    EXPECT_EQ(fromSecond, QByteArray(2, '\0')) << "the copy's image is its own";
    first.reset();
    second.reset();  // unloaded before the copy's file goes
}

TEST(TwoCopies, AreTwoDriversThatShareNothing) { ExpectTwoDriversThatShareNothing(CopiedLibrary()); }

// The loader tells loaded libraries apart by their full path, not by their
// file name: a copy of the same name in another folder is a driver of its own.
TEST(TwoCopies, ASameNamedCopyInAnotherFolderLoadedByFullPathIsASecondDriver) {
    const CopiedLibrary copy(CopyPlace::kOtherFolder);
    ASSERT_EQ(fs::path(copy.name()).filename(), fs::path(VELMORA_LIBRARY_PATH).filename());
    ExpectTwoDriversThatShareNothing(copy);
}

TEST(TwoCopies, TheSameFileLoadedTwiceIsOneDriver) {
    Driver first(VELMORA_LIBRARY_PATH);
    Driver again(VELMORA_LIBRARY_PATH);
    ASSERT_TRUE(first.ready()) << first.library.error();
    ASSERT_TRUE(again.ready()) << again.library.error();
    first.SetUp();

    const OneVariable variables;
    ASSERT_EQ(first.reCreatReadVarList(&variables.list), 1);
    const RequestFrame *frame = first.comCommunication();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(again.comCommunication(), frame) << "the second load reaches the same frame in flight";
}

}  // namespace
