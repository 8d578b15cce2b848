// velmora.dll's version resource, read back as Explorer and a host read it:
// GetFileVersionInfo and VerQueryValue.
#include <gtest/gtest.h>

#include <QtGlobal>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Each char becomes one wchar_t with no code page conversion, so the text passed in has to be
// ASCII.
std::wstring Widened(const char *text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// Reads the whole resource into block before each test. VerQueryValueW hands out pointers into
// that buffer, so block must stay unchanged while such a pointer is in use.
class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = Widened(VELMORA_LIBRARY_PATH);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        // A size of 0 is how the call reports failure. A fatal failure in SetUp also keeps the
        // test body from querying an empty block.
        ASSERT_GT(size, 0u) << "no version resource in " << VELMORA_LIBRARY_PATH << ", error " << GetLastError();
        block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    }

    // A string of the US English, Unicode table, or "" when it is missing.
    std::wstring Text(const char *name) {
        // The table's key is two hexadecimal numbers joined: language 0409, then code page 04B0,
        // which is 1200.
        const std::wstring query = L"\\StringFileInfo\\040904B0\\" + Widened(name);
        void *value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value) return std::wstring();
        // The stored string ends in a null character, so the copy needs no length.
        return std::wstring(static_cast<const wchar_t *>(value));
    }

    std::vector<char> block;
};

TEST_F(VersionResource, StatesTheVersionInNumbersAndText) {
    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const VS_FIXEDFILEINFO *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit numbers, the more significant one on top: 2.5 gives 0x00020005,
    // and a patch of 3 gives 0x00030000 with the fourth number 0.
    const DWORD high = (VELMORA_VERSION_MAJOR << 16) | VELMORA_VERSION_MINOR;
    const DWORD low = DWORD(VELMORA_VERSION_PATCH) << 16;
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));

    EXPECT_EQ(Text("FileVersion"), Widened(VELMORA_VERSION));
    EXPECT_EQ(Text("ProductVersion"), Widened(VELMORA_VERSION));
    EXPECT_EQ(Text("OriginalFilename"), L"velmora.dll");
}

TEST_F(VersionResource, NamesTheQtAndTheCompilerOfTheBuild) {
    // The Qt Core whose headers this build used, also in the description
    // that Explorer shows.
    EXPECT_EQ(Text("QtVersion"), Widened(QT_VERSION_STR));
    EXPECT_NE(Text("FileDescription").find(L"Qt " + Widened(QT_VERSION_STR)), std::wstring::npos)
        << "FileDescription does not name the Qt";
    const std::wstring compiler = Text("Compiler");
    // This check also catches a missing Compiler string: Text would give "", which the next search
    // would find at position 0 of any description.
    EXPECT_NE(compiler.find(Widened(VELMORA_COMPILER_VERSION)), std::wstring::npos) << "Compiler names no version";
    EXPECT_NE(Text("FileDescription").find(compiler), std::wstring::npos) << "FileDescription does not name it";
}

}  // namespace
