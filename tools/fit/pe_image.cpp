// The PE format's headers, section table, export and import directories.
#include "tools/fit/pe_image.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace velmora_fit {
namespace {

constexpr std::size_t kMaxFileBytes = 512u * 1024 * 1024;
constexpr std::uint32_t kPeHeaderOffsetAt = 0x3C;
constexpr std::uint32_t kFileHeaderBytes = 20;
constexpr std::uint32_t kSectionHeaderBytes = 40;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kDirectoriesAtPe32 = 96;
constexpr std::uint32_t kDirectoriesAtPe32Plus = 112;
constexpr std::uint32_t kExportDirectory = 0;
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kImportDescriptorBytes = 20;
constexpr std::size_t kMaxNames = 1u << 20;  // more than any real DLL has
constexpr std::size_t kMaxNameBytes = 4096;

// The file's bytes with bounds-checked reads; a failed read marks the
// whole parse as failed.
class Bytes {
public:
    explicit Bytes(std::vector<std::uint8_t> content) : data(std::move(content)) {}
    bool ok() const { return good; }
    std::uint32_t u8(std::uint64_t at) { return Fits(at, 1) ? data[at] : 0; }
    std::uint32_t u16(std::uint64_t at) { return Fits(at, 2) ? data[at] | data[at + 1] << 8 : 0; }
    std::uint32_t u32(std::uint64_t at) { return Fits(at, 4) ? u16(at) | u16(at + 2) << 16 : 0; }
    std::uint64_t u64(std::uint64_t at) { return u32(at) | static_cast<std::uint64_t>(u32(at + 4)) << 32; }
    std::string text(std::uint64_t at) {
        std::string s;
        while (good && s.size() < kMaxNameBytes) {
            const std::uint32_t c = u8(at + s.size());
            if (!good || c == 0) return s;
            s += static_cast<char>(c);
        }
        good = false;
        return s;
    }
    void fail() { good = false; }

private:
    bool Fits(std::uint64_t at, std::uint64_t n) {
        if (at > data.size() || n > data.size() - at) good = false;
        return good;
    }
    std::vector<std::uint8_t> data;
    bool good = true;
};

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

struct Layout {
    std::vector<Section> sections;
    bool plus = false;  // PE32+ (64-bit)
    std::uint32_t directoriesAt = 0;
    std::uint32_t directoryCount = 0;
};

// A relative virtual address to its offset in the file.
bool FileOffset(const Layout &layout, std::uint32_t rva, std::uint64_t *offset) {
    for (const Section &s : layout.sections) {
        const std::uint32_t size = s.virtualSize ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && rva - s.virtualAddress < size && rva - s.virtualAddress < s.rawSize) {
            *offset = static_cast<std::uint64_t>(s.rawOffset) + (rva - s.virtualAddress);
            return true;
        }
    }
    return false;
}

bool ReadLayout(Bytes &b, PeImage *image, Layout *layout) {
    if (b.u16(0) != 0x5A4D) return false;  // "MZ"
    const std::uint32_t pe = b.u32(kPeHeaderOffsetAt);
    if (b.u32(pe) != 0x00004550) return false;  // "PE\0\0"
    image->machine = static_cast<std::uint16_t>(b.u16(pe + 4));
    const std::uint32_t sectionCount = b.u16(pe + 6);
    const std::uint32_t optionalBytes = b.u16(pe + 20);
    const std::uint64_t optional = static_cast<std::uint64_t>(pe) + 4 + kFileHeaderBytes;
    const std::uint32_t magic = b.u16(optional);
    if (magic != kMagicPe32 && magic != kMagicPe32Plus) return false;
    layout->plus = magic == kMagicPe32Plus;
    image->linkerMajor = b.u8(optional + 2);
    image->linkerMinor = b.u8(optional + 3);
    const std::uint32_t directoriesAt = layout->plus ? kDirectoriesAtPe32Plus : kDirectoriesAtPe32;
    layout->directoriesAt = static_cast<std::uint32_t>(optional + directoriesAt);
    layout->directoryCount = b.u32(layout->directoriesAt - 4);
    const std::uint64_t table = optional + optionalBytes;
    for (std::uint32_t i = 0; i < sectionCount && b.ok(); ++i) {
        const std::uint64_t at = table + static_cast<std::uint64_t>(i) * kSectionHeaderBytes;
        layout->sections.push_back({b.u32(at + 12), b.u32(at + 8), b.u32(at + 20), b.u32(at + 16)});
    }
    return b.ok();
}

// The RVA of data directory `index`, 0 when the image has none.
std::uint32_t DirectoryRva(Bytes &b, const Layout &layout, std::uint32_t index) {
    if (index >= layout.directoryCount) return 0;
    return b.u32(layout.directoriesAt + static_cast<std::uint64_t>(index) * 8);
}

bool NameAt(Bytes &b, const Layout &layout, std::uint32_t rva, std::string *name) {
    std::uint64_t at = 0;
    if (!FileOffset(layout, rva, &at)) return false;
    *name = b.text(at);
    return b.ok();
}

bool ReadExports(Bytes &b, const Layout &layout, PeImage *image) {
    const std::uint32_t rva = DirectoryRva(b, layout, kExportDirectory);
    std::uint64_t dir = 0;
    if (rva == 0) return b.ok();
    if (!FileOffset(layout, rva, &dir)) return false;
    const std::uint32_t count = b.u32(dir + 24);
    std::uint64_t names = 0;
    if (count > kMaxNames || (count && !FileOffset(layout, b.u32(dir + 32), &names))) return false;
    for (std::uint32_t i = 0; i < count && b.ok(); ++i) {
        std::string name;
        if (!NameAt(b, layout, b.u32(names + 4ull * i), &name)) return false;
        image->exports.push_back(name);
    }
    return b.ok();
}

// The names of one import descriptor's thunks; imports by ordinal have none.
bool ReadThunks(Bytes &b, const Layout &layout, std::uint32_t thunksRva, std::vector<std::string> *names) {
    std::uint64_t at = 0;
    if (!FileOffset(layout, thunksRva, &at)) return false;
    const std::uint32_t width = layout.plus ? 8 : 4;
    const std::uint64_t ordinalFlag = layout.plus ? 1ull << 63 : 1ull << 31;
    for (std::size_t i = 0; i < kMaxNames; ++i) {
        const std::uint64_t thunk = layout.plus ? b.u64(at + i * width) : b.u32(at + i * width);
        if (!b.ok()) return false;
        if (thunk == 0) return true;
        if (thunk & ordinalFlag) continue;
        std::string name;
        if (!NameAt(b, layout, static_cast<std::uint32_t>(thunk) + 2, &name)) return false;  // after the hint
        names->push_back(name);
    }
    return false;
}

bool ReadImports(Bytes &b, const Layout &layout, PeImage *image) {
    const std::uint32_t rva = DirectoryRva(b, layout, kImportDirectory);
    std::uint64_t dir = 0;
    if (rva == 0) return b.ok();
    if (!FileOffset(layout, rva, &dir)) return false;
    for (std::size_t i = 0; i < kMaxNames; ++i) {
        const std::uint64_t at = dir + i * kImportDescriptorBytes;
        const std::uint32_t lookup = b.u32(at);
        const std::uint32_t nameRva = b.u32(at + 12);
        const std::uint32_t thunks = b.u32(at + 16);
        if (!b.ok()) return false;
        if (nameRva == 0) return true;
        std::string dll;
        if (!NameAt(b, layout, nameRva, &dll)) return false;
        if (!ReadThunks(b, layout, lookup ? lookup : thunks, &image->imports[dll])) return false;
    }
    return false;
}

}  // namespace

bool ReadPeImage(const std::string &path, PeImage *image, std::string *error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot be read";
        return false;
    }
    std::vector<std::uint8_t> content;
    content.reserve(1 << 20);
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (content.size() > kMaxFileBytes) {
        *error = "is larger than any DLL velmora-fit reads";
        return false;
    }
    Bytes bytes(std::move(content));
    Layout layout;
    *image = PeImage();
    if (!ReadLayout(bytes, image, &layout) || !ReadExports(bytes, layout, image) ||
        !ReadImports(bytes, layout, image)) {
        *error = "is not a well-formed Windows DLL (PE image)";
        return false;
    }
    return true;
}

std::string MachineName(std::uint16_t machine) {
    if (machine == kMachineX86) return "32-bit x86";
    if (machine == kMachineX64) return "64-bit x86-64";
    return "machine " + std::to_string(machine);
}

Decoration DecorationOf(const std::vector<std::string> &names, std::size_t *gccNames,
                        std::size_t *msvcNames) {
    *gccNames = 0;
    *msvcNames = 0;
    for (const std::string &name : names) {
        // MinGW's 32-bit names may carry one leading underscore more.
        if (name.compare(0, 2, "_Z") == 0 || name.compare(0, 3, "__Z") == 0) ++*gccNames;
        if (name.compare(0, 1, "?") == 0) ++*msvcNames;
    }
    if (*gccNames == 0 && *msvcNames == 0) return Decoration::None;
    return *gccNames >= *msvcNames ? Decoration::Gcc : Decoration::Msvc;
}

}  // namespace velmora_fit
