// Loads the built shared library as a host does and checks what it exports.
#include "driver/exports.h"
#include "driver/qt_compat.h"
#include "support/shared_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace {

// The functions the host resolves by name, from the one export list.
const auto &kExports = velmora_exports::kExportNames;

// The class and its constructor (complete and base object forms).
const char *const kClassSymbols[] = {"_ZN7VelmoraC1Ev", "_ZN7VelmoraC2Ev"};

// Symbols that the linker defines in every shared object, or that the class
// may bring along.
const char *const kAllowedExtras[] = {"_init",          "_fini",           "_edata",
                                      "_end",           "__bss_start",     "_ZN7VelmoraD1Ev",
                                      "_ZN7VelmoraD2Ev"};

// Loads the library afresh; unloading it destroys its driver object.
class Library : public testsupport::SharedLibrary {
public:
    Library() : SharedLibrary(VELMORA_LIBRARY_PATH) {}
};

#if !defined(_WIN32)
std::set<std::string> DefinedDynamicSymbols() {
    std::set<std::string> names;
    const std::string command = std::string("nm -D --defined-only ") + VELMORA_LIBRARY_PATH;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return names;
    char line[1024];
    while (fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto space = text.rfind(' ');
        std::string name = space == std::string::npos ? text : text.substr(space + 1);
        const auto at = name.find('@');
        if (at != std::string::npos) name.resize(at);
        if (!name.empty()) names.insert(name);
    }
    return names;
}
#endif

TEST(Library, ResolvesEveryExportByName) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << lib.error();
    for (const char *name : kExports) EXPECT_NE(lib.find(name), nullptr) << lib.error();
    for (const char *name : kClassSymbols) EXPECT_NE(lib.find(name), nullptr) << lib.error();
}

TEST(Library, ExportsNothingButTheDriverInterface) {
#if defined(_WIN32)
    GTEST_SKIP() << "velmora.dll's export table is read on the build machine with objdump "
                    "(test Library.WindowsExportTable)";
#else
    const std::set<std::string> defined = DefinedDynamicSymbols();
    ASSERT_FALSE(defined.empty()) << "nm printed no symbols";
    std::set<std::string> allowed(std::begin(kExports), std::end(kExports));
    allowed.insert(std::begin(kClassSymbols), std::end(kClassSymbols));
    allowed.insert(std::begin(kAllowedExtras), std::end(kAllowedExtras));
    for (const char *name : kExports) EXPECT_EQ(defined.count(name), 1u) << name;
    for (const char *name : kClassSymbols) EXPECT_EQ(defined.count(name), 1u) << name;
    for (const std::string &name : defined) EXPECT_EQ(allowed.count(name), 1u) << "unexpected export " << name;
#endif
}

TEST(Library, QueryFinishFlagIsOneBeforeAndAfterSettings) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << lib.error();
    auto query = lib.resolve<velmora_exports::QueryFinishFlagFn>("QueryFinishFlag");
    auto setComInfo = lib.resolve<velmora_exports::SetComInfoFn>("SetComInfo");
    EXPECT_EQ(query(), 1);
    ComInfo info{};
    setComInfo(&info);
    EXPECT_EQ(query(), 1);
}

TEST(Library, SetComInfoWritesOnlyTheTwoDriverFields) {
    Library lib;
    auto setComInfo = lib.resolve<velmora_exports::SetComInfoFn>("SetComInfo");
    unsigned char record[sizeof(ComInfo)];
    std::memset(record, 0xA5, sizeof record);
    unsigned char expected[sizeof(ComInfo)];
    std::memcpy(expected, record, sizeof record);
    std::memset(expected + 40, 0, 4);
    std::memset(expected + 52, 0, 4);
    setComInfo(reinterpret_cast<ComInfo *>(record));
    EXPECT_EQ(std::memcmp(record, expected, sizeof record), 0);
}

TEST(Library, SecondSetComInfoTakesOver) {
    Library lib;
    auto setComInfo = lib.resolve<velmora_exports::SetComInfoFn>("SetComInfo");
    auto comCommunication = lib.resolve<velmora_exports::ComCommunicationFn>("ComCommunication");
    ComInfo first{};
    ComInfo second{};
    setComInfo(&first);
    first.driverReserved40 = 7;
    setComInfo(&second);
    EXPECT_EQ(first.driverReserved40, 7) << "the old record is not written again";
    EXPECT_EQ(comCommunication(), nullptr);  // no work: an idle turn marks the read cycle done
    EXPECT_EQ(second.readCycleDone, 1);
    EXPECT_EQ(first.readCycleDone, 0);
}

struct AddressCase {
    int area;
    const char *text;
    int expected;
};

void PrintTo(const AddressCase &c, std::ostream *os) { *os << "area " << c.area << " text \"" << c.text << '"'; }

class AddressText : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressText, ConvertsAsTheHostExpects) {
    Library lib;
    auto convert = lib.resolve<velmora_exports::PLCAddressChangeIntefFn>("PLCAddressChangeIntef");
    const QString text = QString::fromLatin1(GetParam().text);
    EXPECT_EQ(convert(GetParam().area, &text), GetParam().expected);
    EXPECT_EQ(text, QString::fromLatin1(GetParam().text)) << "the host's text is not changed";
}

INSTANTIATE_TEST_SUITE_P(Table, AddressText,
                         ::testing::Values(AddressCase{3, "8000", 0}, AddressCase{3, "7FFF", -1},
                                           AddressCase{8, "8010", 16}, AddressCase{7, "1A", 26},
                                           AddressCase{7, "xyz", -1}, AddressCase{3, "xyz", -1},
                                           AddressCase{7, "XYZ", -1}, AddressCase{7, "12G", -1},
                                           AddressCase{7, "", -1}, AddressCase{0, "FFFFFFFF", -1},
                                           AddressCase{12, "G", -1}, AddressCase{8, "8000 1", -1},
                                           AddressCase{8, "", -1}, AddressCase{0, "ff", 255},
                                           AddressCase{12, "10", 16}, AddressCase{-1, "20", 32},
                                           AddressCase{8, "10000", 0x8000}));

// A signed text is no address, though Qt's conversion takes a sign: a panel
// must never get a negative number, or a positive one from "+10", for it. A
// "0x" mark and spaces around the digits are taken, as Qt takes them.
INSTANTIATE_TEST_SUITE_P(Signs, AddressText,
                         ::testing::Values(AddressCase{7, "-10", -1}, AddressCase{7, "+10", -1},
                                           AddressCase{7, " -10", -1}, AddressCase{0, "-0", -1},
                                           AddressCase{8, "-8010", -1}, AddressCase{3, "+8010", -1},
                                           AddressCase{7, "-0x10", -1}, AddressCase{7, "0x10", 16},
                                           AddressCase{7, " 10 ", 16}, AddressCase{8, "0x8010", 16}));

TEST(Library, NullArgumentsAndMissingSettingsAreRefused) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << lib.error();
    // Nothing here has a settings record yet.
    EXPECT_EQ(lib.resolve<velmora_exports::ComCommunicationFn>("ComCommunication")(), nullptr);
    EXPECT_EQ(lib.resolve<velmora_exports::DataComFn>("DataCom")(nullptr, 5), nullptr);
    EXPECT_EQ(lib.resolve<velmora_exports::ReCreatReadVarListFn>("ReCreatReadVarList")(nullptr), 0);
    EXPECT_EQ(lib.resolve<velmora_exports::AddListReadVarFn>("AddListReadVar")(nullptr), 0);
    EXPECT_EQ(lib.resolve<velmora_exports::AddListWriteVarFn>("AddListWriteVar")(nullptr, 0), 0);
    EXPECT_EQ(lib.resolve<velmora_exports::AddListOnceReadVarFn>("AddListOnceReadVar")(nullptr, 0), 0);
    QByteArray out;
    const QString text = QStringLiteral("0");
    EXPECT_EQ(lib.resolve<velmora_exports::GetRegisterDataFn>("GetRegisterData")(nullptr, 7, &text, 0, &out, 1), 0);
    EXPECT_EQ(lib.resolve<velmora_exports::GetRegisterDataFn>("GetRegisterData")(nullptr, 7, nullptr, 0, &out, 1), 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(lib.resolve<velmora_exports::SetRegisterDataFn>("SetRegisterData")(nullptr, 7, &text, 0, nullptr, 1, 0,
                                                                                 0),
              0);
    EXPECT_EQ(lib.resolve<velmora_exports::PLCAddressChangeIntefFn>("PLCAddressChangeIntef")(7, nullptr), -1);
    lib.resolve<velmora_exports::SetComInfoFn>("SetComInfo")(nullptr);
    lib.resolve<velmora_exports::RegistCallBackFuncIntfFn>("RegistCallBackFuncIntf")(nullptr, 0);
    lib.resolve<velmora_exports::FlashLocalRegisterFn>("FlashLocalRegister")(1, 2, 3);
    EXPECT_EQ(lib.resolve<velmora_exports::ComCommunicationFn>("ComCommunication")(), nullptr);
}

// Unloading with frames and requests pending frees all of them and calls
// nothing in the host (the sanitizer run's leak check sees any leak).
int callbackCalls = 0;
void CountingCallback(qint32, qint32, qint32, qint32) { ++callbackCalls; }

TEST(Library, UnloadWithPendingWorkFreesEverythingQuietly) {
    ComInfo info{};
    info.blockLimit = 16;
    info.runMode = 2;
    {
        Library lib;
        lib.resolve<velmora_exports::SetComInfoFn>("SetComInfo")(&info);
        lib.resolve<velmora_exports::RegistCallBackFuncIntfFn>("RegistCallBackFuncIntf")(CountingCallback, 0);
        HostVarDesc var{};
        var.area = 7;
        var.addressText = QStringLiteral("10");
        var.name = QStringLiteral("speed");
        var.count = 40;
        QList<HostVarDesc *> vars{&var};
        lib.resolve<velmora_exports::ReCreatReadVarListFn>("ReCreatReadVarList")(&vars);
        VarInfo once;
        once.area = 8;
        once.addressText = QStringLiteral("8000");
        once.count = 50;
        once.ownerKind = 3;
        lib.resolve<velmora_exports::AddListOnceReadVarFn>("AddListOnceReadVar")(&once, 0);
        const QString name = QStringLiteral("setpoint");
        const QString address = QStringLiteral("20");
        const QByteArray values(64, '\x11');
        lib.resolve<velmora_exports::SetRegisterDataFn>("SetRegisterData")(&name, 7, &address, 0, &values, 32, 1, 2);
        lib.resolve<velmora_exports::ComCommunicationFn>("ComCommunication")();
    }
    EXPECT_EQ(callbackCalls, 0);
}

}  // namespace
