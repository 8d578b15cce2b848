// What velmora-fit reads from a DLL's file: its machine, the names it exports
// and the names it imports from each DLL. Parsed from the bytes with every
// offset checked against the file, so that a damaged file is refused, never
// read past its end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora_fit {

struct PeImage {
    std::uint16_t machine = 0;  // 0x14C x86, 0x8664 x86-64
    // The linker's version in the optional header (9.0 is Visual Studio 2008's).
    unsigned linkerMajor = 0;
    unsigned linkerMinor = 0;
    std::vector<std::string> exports;
    // Imported DLL (as written in the file) -> the names imported from it.
    std::map<std::string, std::vector<std::string>> imports;
};

constexpr std::uint16_t kMachineX86 = 0x14C;
constexpr std::uint16_t kMachineX64 = 0x8664;

// Reads the file at `path`; false with `error` set when it cannot be read or
// is not a well-formed PE image.
bool ReadPeImage(const std::string &path, PeImage *image, std::string *error);

// "32-bit x86", "64-bit x86-64" or the machine's number.
std::string MachineName(std::uint16_t machine);

// How the exported or imported C++ names are decorated.
enum class Decoration { None, Gcc, Msvc };
Decoration DecorationOf(const std::vector<std::string> &names, std::size_t *gccNames, std::size_t *msvcNames);

}  // namespace velmora_fit
