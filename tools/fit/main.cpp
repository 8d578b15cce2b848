// velmora-fit HOST_FOLDER: says whether the velmora.dll beside this program
// fits the host whose Qt Core DLL (QtCore4.dll or Qt5Core.dll) is in
// HOST_FOLDER, and if not, which package or build the host needs. It reads
// both DLLs' files only (version resource, export and import tables); it
// loads neither. Exit codes: 0 fits, 1 does not fit, 2 usage or I/O error.
#include "tools/fit/pe_image.h"
#include "tools/fit/version_info.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace velmora_fit {
namespace {

constexpr int kExitFits = 0;
constexpr int kExitDoesNotFit = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kNamesShown = 5;

// The Qt Core DLL names a host folder may hold, with their Qt major version.
struct QtCoreName {
    const char *file;
    int major;
};
constexpr QtCoreName kQtCoreNames[] = {
    {"QtCore4.dll", 4}, {"QtCored4.dll", 4}, {"Qt5Core.dll", 5}, {"Qt5Cored.dll", 5}, {"Qt6Core.dll", 6},
};

struct Dll {
    std::string path;
    PeImage image;
    VersionInfo version;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int QtMajorOf(const std::string &file) {
    for (const QtCoreName &name : kQtCoreNames) {
        if (Lower(file) == Lower(name.file)) return name.major;
    }
    return 0;
}

bool Exists(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Join(const std::string &folder, const std::string &file) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + file;
    return folder + "\\" + file;
}

std::string ProgramFolder() {
    char path[MAX_PATH * 4] = {0};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text(path, n);
    const std::size_t slash = text.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

bool ReadDll(const std::string &path, Dll *dll) {
    std::string error;
    dll->path = path;
    if (!ReadPeImage(path, &dll->image, &error)) {
        std::fprintf(stderr, "velmora-fit: %s %s\n", path.c_str(), error.c_str());
        return false;
    }
    dll->version = ReadVersionInfo(path);
    return true;
}

const char *DecorationText(Decoration d) {
    switch (d) {
        case Decoration::Gcc:
            return "GCC (MinGW)";
        case Decoration::Msvc:
            return "MSVC";
        default:
            return "neither GCC nor MSVC";
    }
}

// The first value of the version resource that names a Qt version, e.g.
// "Qt 5.15.8"; empty when there is none.
std::string QtVersionIn(const VersionInfo &version) {
    for (const auto &entry : version.strings) {
        const std::size_t at = entry.second.find("Qt ");
        if (at != std::string::npos && at + 3 < entry.second.size() && std::isdigit(entry.second[at + 3]))
            return entry.second.substr(at, entry.second.find_first_of(",;)", at) - at);
    }
    return std::string();
}

// "0.1.0" for the package names: the first three numbers of the file
// version, as the packages are named.
std::string PackageVersion(const Dll &driver) {
    if (!driver.version.present) return "VERSION";
    const unsigned *v = driver.version.fileVersion;
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
}

std::string PackageName(const Dll &driver, int qtMajor) {
    return "velmora-" + PackageVersion(driver) + "-win32-qt" + std::to_string(qtMajor) + ".zip";
}

void PrintHost(const Dll &qt, int major) {
    std::size_t gcc = 0, msvc = 0;
    const Decoration d = DecorationOf(qt.image.exports, &gcc, &msvc);
    std::printf("host Qt Core:  %s\n", qt.path.c_str());
    std::printf("  Qt %d, %s; version resource: %s\n", major, MachineName(qt.image.machine).c_str(),
                qt.version.present ? qt.version.FileVersionText().c_str() : "none");
    std::printf("  %zu exported names: %zu decorated by GCC (_Z...), %zu by MSVC (?...): built with %s\n",
                qt.image.exports.size(), gcc, msvc, DecorationText(d));
}

void PrintDriver(const Dll &driver, const std::string &qtDll, const std::vector<std::string> &names) {
    std::size_t gcc = 0, msvc = 0;
    const Decoration d = DecorationOf(names, &gcc, &msvc);
    std::printf("velmora.dll:   %s\n", driver.path.c_str());
    std::printf("  %s; imports %s: %zu names, decorated by %s\n", MachineName(driver.image.machine).c_str(),
                qtDll.c_str(), names.size(), DecorationText(d));
    if (!driver.version.present) {
        std::printf("  no version resource\n");
        return;
    }
    std::printf("  version resource: file version %s\n", driver.version.FileVersionText().c_str());
    for (const auto &entry : driver.version.strings)
        std::printf("    %s: %s\n", entry.first.c_str(), entry.second.c_str());
}

void PrintMsvcBuild(int qtMajor) {
    std::printf(
        "  A Qt built with MSVC needs a velmora.dll built with the same MSVC against that Qt (MinGW and\n"
        "  MSVC decorate and lay out C++ differently). From the velmora source, in the \"x86 Native\n"
        "  Tools Command Prompt\" of the host's Visual Studio (not tested by the project):\n");
    if (qtMajor == 4) {
        std::printf(
            "    cmake -S velmora -B build-msvc -G \"NMake Makefiles\" -DCMAKE_BUILD_TYPE=Release ^\n"
            "      -DVELMORA_QT=4 -DVELMORA_QT4_PREFIX=C:\\path\\to\\Qt\\4.8.x ^\n");
    } else {
        std::printf(
            "    cmake -S velmora -B build-msvc -G \"NMake Makefiles\" -DCMAKE_BUILD_TYPE=Release ^\n"
            "      -DVELMORA_QT=5 -DCMAKE_PREFIX_PATH=C:\\path\\to\\Qt\\5.x.y\\msvc20xx ^\n");
    }
    std::printf(
        "      -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_TOOLS=OFF\n"
        "    cmake --build build-msvc --target velmora\n"
        "  (INTEGRATION.md, \"Building velmora.dll\", says more.)\n");
}

// The names velmora.dll imports from its Qt Core that the host's lacks.
std::vector<std::string> Missing(const std::vector<std::string> &imported,
                                 const std::vector<std::string> &exported) {
    const std::set<std::string> available(exported.begin(), exported.end());
    std::vector<std::string> missing;
    for (const std::string &name : imported) {
        if (!available.count(name)) missing.push_back(name);
    }
    return missing;
}

// Why the driver does not fit the host's Qt Core, each reason with what the
// host needs instead; empty when it fits.
int Judge(const Dll &driver, int driverMajor, const std::vector<std::string> &imported, const Dll &qt,
          int qtMajor) {
    std::size_t gcc = 0, msvc = 0;
    const Decoration hostDecoration = DecorationOf(qt.image.exports, &gcc, &msvc);
    const Decoration driverDecoration = DecorationOf(imported, &gcc, &msvc);
    const std::string builtWith = QtVersionIn(driver.version);
    if (qt.image.machine != kMachineX86) {
        std::printf("DOES NOT FIT: the host's Qt Core is %s; velmora.dll is made for 32-bit x86 hosts.\n",
                    MachineName(qt.image.machine).c_str());
        return kExitDoesNotFit;
    }
    if (qtMajor != driverMajor) {
        std::printf("DOES NOT FIT: the host uses Qt %d; this velmora.dll is built against Qt %d.\n", qtMajor,
                    driverMajor);
        if (qtMajor == 4 || qtMajor == 5) {
            std::printf("  Use %s (built with MinGW)%s.\n", PackageName(driver, qtMajor).c_str(),
                        hostDecoration == Decoration::Msvc ? ", or rather an MSVC build, see below" : "");
        }
        if (hostDecoration == Decoration::Msvc) PrintMsvcBuild(qtMajor);
        return kExitDoesNotFit;
    }
    if (hostDecoration != driverDecoration && hostDecoration != Decoration::None) {
        std::printf("DOES NOT FIT: the host's Qt is built with %s; this velmora.dll with %s.\n",
                    DecorationText(hostDecoration), DecorationText(driverDecoration));
        if (hostDecoration == Decoration::Msvc) PrintMsvcBuild(qtMajor);
        return kExitDoesNotFit;
    }
    const std::vector<std::string> missing = Missing(imported, qt.image.exports);
    if (!missing.empty()) {
        std::printf(
            "DOES NOT FIT: the host's Qt Core lacks %zu of the %zu Qt functions that velmora.dll uses:\n",
            missing.size(), imported.size());
        for (std::size_t i = 0; i < missing.size() && i < kNamesShown; ++i)
            std::printf("    %s\n", missing[i].c_str());
        std::printf(
            "  The host's Qt is older than the Qt this velmora.dll is built against%s%s%s.\n"
            "  Build velmora.dll against the host's own Qt (INTEGRATION.md, \"Building velmora.dll\").\n",
            builtWith.empty() ? "" : " (", builtWith.c_str(), builtWith.empty() ? "" : ")");
        return kExitDoesNotFit;
    }
    std::printf("all %zu Qt functions that velmora.dll imports are in the host's Qt Core\n", imported.size());
    std::printf("FITS: this velmora.dll fits the host in this folder.\n");
    return kExitFits;
}

// velmora.dll's import of a Qt Core DLL: its name and the names it imports.
bool QtImport(const Dll &driver, std::string *dll, std::vector<std::string> *names) {
    for (const auto &entry : driver.image.imports) {
        if (QtMajorOf(entry.first) != 0) {
            *dll = entry.first;
            *names = entry.second;
            return true;
        }
    }
    return false;
}

// The host's Qt Core in the folder: the one that velmora.dll imports if it
// is there, otherwise the first of the known names.
bool FindHostQt(const std::string &folder, const std::string &wanted, std::string *file) {
    if (Exists(Join(folder, wanted))) {
        *file = wanted;
        return true;
    }
    for (const QtCoreName &name : kQtCoreNames) {
        if (Exists(Join(folder, name.file))) {
            *file = name.file;
            return true;
        }
    }
    return false;
}

int Run(const std::string &folder) {
    if (!IsFolder(folder)) {
        std::fprintf(stderr, "velmora-fit: %s is not a folder\n", folder.c_str());
        return kExitUsage;
    }
    Dll driver;
    if (!ReadDll(Join(ProgramFolder(), "velmora.dll"), &driver)) return kExitUsage;
    std::string driverQt;
    std::vector<std::string> imported;
    if (!QtImport(driver, &driverQt, &imported)) {
        std::fprintf(stderr, "velmora-fit: %s imports no Qt Core DLL\n", driver.path.c_str());
        return kExitUsage;
    }
    std::string hostQt;
    if (!FindHostQt(folder, driverQt, &hostQt)) {
        std::fprintf(stderr,
                     "velmora-fit: %s holds no QtCore4.dll or Qt5Core.dll; give the folder of the host's "
                     "Qt Core DLL (usually the host program's own)\n",
                     folder.c_str());
        return kExitUsage;
    }
    Dll qt;
    if (!ReadDll(Join(folder, hostQt), &qt)) return kExitUsage;
    PrintHost(qt, QtMajorOf(hostQt));
    PrintDriver(driver, driverQt, imported);
    return Judge(driver, QtMajorOf(driverQt), imported, qt, QtMajorOf(hostQt));
}

}  // namespace
}  // namespace velmora_fit

int main(int argc, char **argv) {
    if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::fprintf(
            stderr,
            "usage: velmora-fit HOST_FOLDER\n"
            "Says whether the velmora.dll beside velmora-fit.exe fits the host whose QtCore4.dll or\n"
            "Qt5Core.dll is in HOST_FOLDER, or which package or build the host needs.\n"
            "Exit codes: 0 fits, 1 does not fit, 2 usage or I/O error.\n");
        return velmora_fit::kExitUsage;
    }
    return velmora_fit::Run(argv[1]);
}
