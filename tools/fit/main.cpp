// velmora-fit HOST_FOLDER: says whether the velmora.dll beside this program
// fits the host whose Qt Core DLL (QtCore4.dll or Qt5Core.dll) is in
// HOST_FOLDER, and if not, which package or build the host needs. It reads
// the DLLs' files only (version resource, export and import tables); it
// loads none. Exit codes: 0 fits, 1 does not fit, 2 usage or I/O error (or
// no Qt Core DLL), 3 the folder holds more than one Qt Core and does not
// tell which one the host loads.
#include "tools/fit/host_folder.h"
#include "tools/fit/pe_image.h"
#include "tools/fit/qt_core.h"
#include "tools/fit/version_info.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace velmora_fit {
namespace {

// Decides from the files alone whether the driver DLL beside this program can load against a
// host's Qt Core, and prints the evidence, a verdict and advice. Run() reads the driver into a
// Driver and each Qt Core of the folder into a HostQt, prints both, then has Judge() compare them.
// Judge() gathers its lines and exit code in a Verdict that its helpers add to, and the code only
// ever moves from fits to does not fit. With several Qt Cores, LoadedQt() picks the one to judge
// by who imports it; if that fails, every one is judged and the exit code says ambiguous.
constexpr int kExitFits = 0;
constexpr int kExitDoesNotFit = 1;
constexpr int kExitUsage = 2;
constexpr int kExitAmbiguous = 3;
// How many missing names a verdict lists; the full number is told in the line above them.
constexpr std::size_t kNamesShown = 5;

struct Dll {
    std::string path;
    PeImage image;
    VersionInfo version;
};

// velmora.dll as the judgement needs it: its Qt import and what it says of
// the Qt and compiler it was built for.
struct Driver {
    Dll dll;
    // Spelled as in the import table, so it may differ in case from the name of the file on disk.
    std::string qtDll;
    std::vector<std::string> imported;
    int major = 0;
    Decoration decoration = Decoration::None;
    MsvcGeneration generation = MsvcGeneration::Vs2008;
};

// One Qt Core DLL of the host's folder.
struct HostQt {
    // The bare file name, as ImportersOf() keys it; the full path is in dll.path.
    std::string file;
    Dll dll;
    QtCoreFacts facts;
};

// FITS or DOES NOT FIT, and the lines that say why and what to use instead.
struct Verdict {
    // Starts as a fit; the checks only ever set it to kExitDoesNotFit, so a later check cannot
    // undo an earlier finding.
    int code = kExitFits;
    std::vector<std::string> lines;
};

// Text beyond 2047 characters is cut off. Arguments must match the format exactly, so a
// std::string goes in by c_str() and a size by %zu.
std::string Format(const char *format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// A null module means this running program, so the driver is looked for beside the exe and not in
// the current directory. If no path comes back, there is no slash to cut at and "." stands in.
std::string ProgramFolder() {
    char path[MAX_PATH * 4] = {0};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text(path, n);
    const std::size_t slash = text.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

// Only an unreadable image is a failure, and its message is printed here, so callers just return.
// A DLL without version information passes; later code asks version.present.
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

// "Qt 5.15.8" from the first version resource value that names a Qt
// version; empty when there is none.
std::string QtVersionIn(const VersionInfo &version) {
    for (const auto &entry : version.strings) {
        const std::string &text = entry.second;
        const std::size_t at = text.find("Qt ");
        // A digit must follow "Qt ", so a value such as "Qt Core library" is passed over and the
        // search goes on with the next one.
        if (at == std::string::npos || at + 3 >= text.size() || !std::isdigit(text[at + 3])) continue;
        std::size_t end = at + 3;
        while (end < text.size() && (std::isdigit(text[end]) || text[end] == '.')) ++end;
        // "built against Qt 5.15.8 (MinGW)" gives "Qt 5.15.8": the scan starts at the 5 and stops
        // at the space.
        return text.substr(at, end - at);
    }
    return std::string();
}

// "0.1.0" for the package names: the first three numbers of the file
// version, as the packages are named.
std::string PackageVersion(const Driver &driver) {
    // Without a version resource the package names show the word VERSION for the reader to fill
    // in.
    if (!driver.dll.version.present) return "VERSION";
    const unsigned *v = driver.dll.version.fileVersion;
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
}

// The package built for a Qt of this major version, decoration and MSVC
// generation; empty when there is none (MSVC's Qt 5).
std::string PackageFor(const Driver &driver, int major, Decoration decoration, MsvcGeneration generation) {
    // For version 0.1.0 and Qt 5 this is "velmora-0.1.0-win32-qt5".
    const std::string base = "velmora-" + PackageVersion(driver) + "-win32-qt" + std::to_string(major);
    if (major != 4 && major != 5) return std::string();
    // The generation counts for MSVC only. GCC builds, and a Qt Core whose decoration is unknown,
    // get the plain name, so two such calls with different generations compare equal in
    // AddAdvice().
    if (decoration != Decoration::Msvc) return base + ".zip";
    if (major == 4) return base + "-" + GenerationTag(generation) + ".zip";
    return std::string();
}

std::string SourcePackage(const Driver &driver) { return "velmora-" + PackageVersion(driver) + "-src.zip"; }

// Adds commands to be pasted into a Windows prompt: the ^ at a line's end continues the command,
// so the three cmake lines must stay together and in this order. Any major version other than 4
// gets the Qt 5 options.
void AddMsvcBuild(const Driver &driver, int qtMajor, Verdict *verdict) {
    const std::string source = "velmora-" + PackageVersion(driver) + "-src";
    verdict->lines.push_back(
        "  Build velmora.dll from the source package " + SourcePackage(driver) +
        " with the host's own Visual Studio against its Qt, in the \"x86 Native Tools Command Prompt\":");
    verdict->lines.push_back("    cmake -S " + source +
                             " -B build-msvc -G \"NMake Makefiles\" -DCMAKE_BUILD_TYPE=Release ^");
    verdict->lines.push_back(
        qtMajor == 4 ? "      -DVELMORA_QT=4 -DVELMORA_QT4_PREFIX=C:\\path\\to\\Qt\\4.8.x ^"
                     : "      -DVELMORA_QT=5 -DCMAKE_PREFIX_PATH=C:\\path\\to\\Qt\\5.x.y\\msvc20xx ^");
    verdict->lines.push_back("      -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_TOOLS=OFF");
    verdict->lines.push_back("    cmake --build build-msvc --target velmora");
    verdict->lines.push_back("  (INTEGRATION.md, \"Building velmora.dll\", says more.)");
}

void PrintHost(const HostQt &qt) {
    const QtCoreFacts &f = qt.facts;
    std::printf("host Qt Core:  %s\n", qt.dll.path.c_str());
    std::printf("  Qt %d, %s; version resource: %s\n", f.major, MachineName(qt.dll.image.machine).c_str(),
                qt.dll.version.present ? qt.dll.version.FileVersionText().c_str() : "none");
    // A file can carry another version's name, say a Qt 5 Core saved as QtCore4.dll. Windows loads
    // by name, so this is worth telling; majorOfName 0 means that the name says nothing.
    if (f.majorOfName != 0 && f.majorOfName != f.major)
        std::printf("  a Qt %d Core under Qt %d's name %s\n", f.major, f.majorOfName, qt.file.c_str());
    std::printf("  %zu exported names: %zu decorated by GCC (_Z...), %zu by MSVC (?...): built with %s\n",
                qt.dll.image.exports.size(), f.gccNames, f.msvcNames, DecorationText(f.decoration));
    // Runtime, linker and generation only help to tell Visual Studio builds apart, so the report
    // ends here for the rest.
    if (f.decoration != Decoration::Msvc) return;
    const std::string runtime = VisualStudioOfRuntime(f.cRuntime);
    const std::string linker = VisualStudioOfLinker(qt.dll.image.linkerMajor, qt.dll.image.linkerMinor);
    std::printf("  C runtime: %s; linker %u.%u%s%s\n",
                f.cRuntime.empty() ? "none of Visual Studio's" : (f.cRuntime + " (" + runtime + ")").c_str(),
                qt.dll.image.linkerMajor, qt.dll.image.linkerMinor, linker.empty() ? "" : ": ",
                linker.c_str());
    std::printf("  %zu move assignments exported (??4QString@@QAEAAV0@$$QAV0@@Z ...)\n", f.moveAssignments);
    std::printf("  host generation: %s, told by its %s\n", GenerationText(f.generation),
                f.generationFrom.c_str());
}

void PrintDriver(const Driver &driver, const std::string &folder) {
    std::printf("velmora.dll:   %s\n", driver.dll.path.c_str());
    std::printf("  %s; imports %s: %zu names, decorated by %s", MachineName(driver.dll.image.machine).c_str(),
                driver.qtDll.c_str(), driver.imported.size(), DecorationText(driver.decoration));
    if (driver.decoration == Decoration::Msvc)
        std::printf(", built for %s", GenerationText(driver.generation));
    std::printf("\n");
    for (const auto &import : driver.dll.image.imports) {
        // Asks the same question as AddMissingDlls(), so a DLL shown as MISSING here also makes
        // the verdict a misfit.
        const Found where = WhereIs(folder, import.first);
        std::printf("  needs %s: %s\n", import.first.c_str(),
                    where == Found::InFolder   ? "in the host folder"
                    : where == Found::InSystem ? "Windows' own (system folder)"
                                               : "MISSING from the host folder and the system folder");
    }
    if (!driver.dll.version.present) {
        std::printf("  no version resource\n");
        return;
    }
    std::printf("  version resource: file version %s\n", driver.dll.version.FileVersionText().c_str());
    for (const auto &entry : driver.dll.version.strings)
        std::printf("    %s: %s\n", entry.first.c_str(), entry.second.c_str());
}

// The names velmora.dll imports from its Qt Core that the host's lacks.
std::vector<std::string> Missing(const std::vector<std::string> &imported,
                                 const std::vector<std::string> &exported) {
    // A Qt Core exports thousands of names, so they go into a set for quick lookup. The result
    // keeps the order of `imported`, and names are compared exactly, as the loader does.
    const std::set<std::string> available(exported.begin(), exported.end());
    std::vector<std::string> missing;
    for (const std::string &name : imported) {
        if (!available.count(name)) missing.push_back(name);
    }
    return missing;
}

// Why velmora.dll does not load from this folder: every DLL it imports
// that neither the folder nor Windows has.
void AddMissingDlls(const Driver &driver, const std::string &folder, Verdict *verdict) {
    for (const auto &import : driver.dll.image.imports) {
        if (WhereIs(folder, import.first) != Found::Nowhere) continue;
        verdict->lines.push_back(Format(
            "  The host folder lacks %s, which velmora.dll imports: LoadLibrary of velmora.dll fails there "
            "with "
            "error 126 (\"The specified module could not be found\"), although velmora.dll itself is found.",
            import.first.c_str()));
        // This can turn a driver whose Qt names all match into a misfit, which is why Judge()
        // picks its headline only after this call.
        verdict->code = kExitDoesNotFit;
    }
}

void AddMissingNames(const Driver &driver, const HostQt &qt, const std::vector<std::string> &missing,
                     Verdict *verdict) {
    verdict->code = kExitDoesNotFit;
    verdict->lines.push_back(Format(
        "  The host's Qt Core lacks %zu of the %zu Qt functions that velmora.dll imports:", missing.size(),
        driver.imported.size()));
    // With 12 names missing the first five are listed; with three, all of them.
    for (std::size_t i = 0; i < missing.size() && i < kNamesShown; ++i)
        verdict->lines.push_back("    " + missing[i]);
    // Different generations explain the gap by themselves, since Qt's headers add move assignments
    // from Visual Studio 2010 on. The early return keeps the host's Qt from also being called too
    // old.
    if (driver.decoration == Decoration::Msvc && driver.generation != qt.facts.generation) {
        verdict->lines.push_back(Format("  This velmora.dll is built for %s, the host's Qt by %s.",
                                        GenerationText(driver.generation),
                                        GenerationText(qt.facts.generation)));
        return;
    }
    // Empty when no version string names a Qt; the sentence then goes without the bracket.
    const std::string builtWith = QtVersionIn(driver.dll.version);
    verdict->lines.push_back("  The host's Qt is older than the Qt this velmora.dll is built against" +
                             (builtWith.empty() ? std::string() : " (" + builtWith + ")") + ".");
}

// What the host needs instead, when velmora.dll does not fit its Qt.
void AddAdvice(const Driver &driver, const HostQt &qt, Verdict *verdict) {
    const QtCoreFacts &f = qt.facts;
    // `wanted` is the package for the host, `own` the one this driver belongs to. If they are
    // equal, fetching it again would change nothing, so the advice is to build. A Qt 4 MinGW host
    // with a Qt 5 driver gets "velmora-0.1.0-win32-qt4.zip"; a Qt 5 MinGW host with a Qt 5 MinGW
    // driver has equal names and is sent to the source package.
    const std::string wanted = PackageFor(driver, f.major, f.decoration, f.generation);
    const std::string own = PackageFor(driver, driver.major, driver.decoration, driver.generation);
    if (!wanted.empty() && wanted != own) {
        verdict->lines.push_back("  Use " + wanted +
                                 (f.decoration == Decoration::Msvc
                                      ? std::string(" (built for ") + GenerationText(f.generation) + ")."
                                      : std::string(" (built with MinGW).")));
    } else if (f.decoration == Decoration::Msvc) {
        // Reached by an MSVC Qt 5, for which `wanted` is empty, and by an MSVC Qt 4 whose package
        // is the one already in use.
        AddMsvcBuild(driver, f.major, verdict);
    } else {
        verdict->lines.push_back("  Build velmora.dll from " + SourcePackage(driver) +
                                 " against the host's own Qt (INTEGRATION.md, \"Building velmora.dll\").");
    }
}

// Tests from the broadest cause to the narrowest: machine, Qt version, compiler, then single
// names. The first mismatch ends the chain, because after it nearly every name would be missing
// too and a list of them would hide the real reason.
Verdict Judge(const Driver &driver, const HostQt &qt, const std::string &folder) {
    Verdict verdict;
    const QtCoreFacts &f = qt.facts;
    bool advise = true;
    if (qt.dll.image.machine != kMachineX86) {
        verdict.code = kExitDoesNotFit;
        verdict.lines.push_back("  The host's Qt Core is " + MachineName(qt.dll.image.machine) +
                                "; velmora.dll is made for 32-bit x86 hosts.");
        // No package or build advice helps a host of another machine type.
        advise = false;
    } else if (f.major != driver.major) {
        verdict.code = kExitDoesNotFit;
        verdict.lines.push_back(
            Format("  The host uses Qt %d; this velmora.dll is built against Qt %d.", f.major, driver.major));
        // Windows finds an import by file name alone, so a wrong Qt under the expected name does
        // get loaded and fails only at its functions. Under another name it is not picked up for
        // this import, and these lines would not apply.
        if (Lower(qt.file) == Lower(driver.qtDll))
            verdict.lines.push_back(Format(
                "  Windows loads this Qt %d Core for velmora.dll's import of %s, and it lacks %zu of the %zu "
                "Qt %d "
                "functions that velmora.dll imports: LoadLibrary fails with error 127 (\"The specified "
                "procedure "
                "could not be found\"); under Wine with error 998, or it loads and stops at the first call.",
                f.major, qt.file.c_str(), Missing(driver.imported, qt.dll.image.exports).size(),
                driver.imported.size(), driver.major));
    } else if (f.decoration != driver.decoration && f.decoration != Decoration::None) {
        verdict.code = kExitDoesNotFit;
        verdict.lines.push_back(Format("  The host's Qt is built with %s; this velmora.dll with %s.",
                                       DecorationText(f.decoration), DecorationText(driver.decoration)));
    } else {
        // A host whose decoration is None also comes here: with no compiler to compare, the names
        // themselves decide.
        const std::vector<std::string> missing = Missing(driver.imported, qt.dll.image.exports);
        if (!missing.empty()) AddMissingNames(driver, qt, missing, &verdict);
    }
    // Must run before AddMissingDlls(): at this point the code speaks of Qt alone. A fitting
    // driver that only lacks some other DLL should not be told to change its package.
    if (verdict.code != kExitFits && advise) AddAdvice(driver, qt, &verdict);
    AddMissingDlls(driver, folder, &verdict);
    if (verdict.code == kExitFits) {
        // The headline goes in front last, when no further check can change the code.
        verdict.lines.insert(
            verdict.lines.begin(),
            Format("FITS: all %zu Qt functions that velmora.dll imports are in the host's %s.",
                   driver.imported.size(), qt.file.c_str()));
        const std::string wanted = PackageFor(driver, f.major, f.decoration, f.generation);
        // Every import was found although the generations differ, so this is only a hint and the
        // exit code stays 0. `wanted` is empty for an MSVC Qt 5, which has no package to name.
        if (f.decoration == Decoration::Msvc && f.generation != driver.generation && !wanted.empty())
            verdict.lines.push_back("  " + wanted + " is the package built for this host's generation.");
    } else {
        verdict.lines.insert(verdict.lines.begin(), "DOES NOT FIT the host's " + qt.file + ":");
    }
    return verdict;
}

// The host generation a velmora.dll is built for: the _MSC_VER that its
// version resource states, else whether it imports move assignments.
MsvcGeneration DriverGeneration(const VersionInfo &version, const std::vector<std::string> &imported) {
    const auto compiler = version.strings.find("Compiler");
    if (compiler != version.strings.end()) {
        const std::string::size_type at = compiler->second.find("_MSC_VER ");
        // "_MSC_VER " is nine characters long, and atoi stops at the first character that is no
        // digit. 1500 gives Vs2008; 1600 is Visual Studio 2010, and higher values count as that
        // generation too.
        if (at != std::string::npos)
            return std::atoi(compiler->second.c_str() + at + 9) >= 1600 ? MsvcGeneration::Vs2010
                                                                        : MsvcGeneration::Vs2008;
    }
    // Less sure than the stated version: a 2010 build that happens to import no move assignment
    // counts as Vs2008 here.
    const bool moves = std::any_of(imported.begin(), imported.end(), IsMoveAssignment);
    return moves ? MsvcGeneration::Vs2010 : MsvcGeneration::Vs2008;
}

// velmora.dll's import of a Qt Core DLL: its name and the names it imports.
bool ReadDriver(const std::string &path, Driver *driver) {
    if (!ReadDll(path, &driver->dll)) return false;
    // The first import with a Qt Core's name decides; later ones are not looked at.
    for (const auto &entry : driver->dll.image.imports) {
        if (QtMajorOfName(entry.first) == 0) continue;
        driver->qtDll = entry.first;
        driver->imported = entry.second;
        driver->major = QtMajorOfName(entry.first);
        // DecorationOf() wants somewhere to put its counts; only its verdict is used here.
        std::size_t gcc = 0, msvc = 0;
        driver->decoration = DecorationOf(entry.second, &gcc, &msvc);
        driver->generation = DriverGeneration(driver->dll.version, entry.second);
        return true;
    }
    std::fprintf(stderr, "velmora-fit: %s imports no Qt Core DLL\n", path.c_str());
    return false;
}

bool ReadHostQts(const std::string &folder, std::vector<HostQt> *qts) {
    for (const std::string &file : QtCoresIn(folder)) {
        HostQt qt;
        qt.file = file;
        // One unreadable Qt Core ends the whole run, even beside good ones, since it might be the
        // one that the host loads.
        if (!ReadDll(Join(folder, file), &qt.dll)) return false;
        qt.facts = ReadQtCoreFacts(qt.dll.image, qt.dll.version, file);
        // The name alone proves nothing; a file that is called a Qt Core but lacks qVersion is
        // refused before it can be judged.
        if (!qt.facts.isQtCore) {
            std::fprintf(
                stderr,
                "velmora-fit: %s is not a Qt Core DLL: it exports no qVersion (%zu exported names; version "
                "resource %s)\n",
                qt.dll.path.c_str(), qt.dll.image.exports.size(),
                qt.dll.version.present ? qt.dll.version.FileVersionText().c_str() : "none");
            return false;
        }
        qts->push_back(qt);
    }
    // Past this check the list has at least one entry, which Run() relies on when it takes index
    // 0.
    if (qts->empty()) {
        std::fprintf(stderr,
                     "velmora-fit: %s holds no QtCore4.dll or Qt5Core.dll; give the folder of the host's "
                     "Qt Core DLL (usually the host program's own)\n",
                     folder.c_str());
        return false;
    }
    return true;
}

// "a.exe" and "b.dll" give "a.exe, b.dll"; an empty list gives an empty text.
std::string ListText(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Which of several Qt Cores the host loads: the only one that the folder's
// programs import. -1 when that does not decide it.
int LoadedQt(const std::string &folder, const std::vector<HostQt> &qts) {
    std::vector<std::string> files;
    for (const HostQt &qt : qts) files.push_back(qt.file);
    const auto importers = ImportersOf(folder, files);
    // Looked up below by the same strings that went in as `files`; a Qt Core without an entry has
    // no importer.
    int loaded = -1;
    for (std::size_t i = 0; i < qts.size(); ++i) {
        const auto found = importers.find(qts[i].file);
        const bool imported = found != importers.end();
        std::printf(
            "  %s: %s\n", qts[i].file.c_str(),
            imported ? ("imported by " + ListText(found->second)).c_str() : "imported by nothing here");
        // -1 means none so far and -2 more than one. If the first two Qt Cores are imported, the
        // value goes from -1 to 0 to -2, and a third keeps it at -2, so it can never come back to
        // a single choice.
        if (imported) loaded = loaded == -1 ? static_cast<int>(i) : -2;
    }
    return loaded < 0 ? -1 : loaded;
}

int Run(const std::string &folder) {
    if (!IsFolder(folder)) {
        std::fprintf(stderr, "velmora-fit: %s is not a folder\n", folder.c_str());
        return kExitUsage;
    }
    Driver driver;
    // The driver is read before the host's Qt Cores, so a missing or unreadable velmora.dll is
    // reported first; both failures print their reason themselves.
    if (!ReadDriver(Join(ProgramFolder(), "velmora.dll"), &driver)) return kExitUsage;
    std::vector<HostQt> qts;
    if (!ReadHostQts(folder, &qts)) return kExitUsage;
    for (const HostQt &qt : qts) PrintHost(qt);
    PrintDriver(driver, folder);
    // Right as it stands for a single Qt Core, which is then judged without asking who imports it.
    int loaded = 0;
    if (qts.size() > 1) {
        std::printf("the host folder holds %zu Qt Core DLLs:\n", qts.size());
        loaded = LoadedQt(folder, qts);
    }
    // Negative only when LoadedQt() could not decide.
    if (loaded >= 0) {
        if (qts.size() > 1) std::printf("the host loads %s\n", qts[loaded].file.c_str());
        const Verdict verdict = Judge(driver, qts[loaded], folder);
        for (const std::string &line : verdict.lines) std::printf("%s\n", line.c_str());
        return verdict.code;
    }
    std::printf(
        "AMBIGUOUS: the folder does not tell which Qt Core the host loads; velmora.dll uses that one.\n");
    // Judges each candidate in turn for the reader. The single codes are dropped: even if all of
    // them fit, the exit code stays kExitAmbiguous.
    for (const HostQt &qt : qts) {
        const Verdict verdict = Judge(driver, qt, folder);
        std::printf("if the host loads %s:\n", qt.file.c_str());
        for (const std::string &line : verdict.lines) std::printf("  %s\n", line.c_str());
    }
    std::printf("Run velmora-fit on a folder with the one Qt Core that the host program loads.\n");
    return kExitAmbiguous;
}

}  // namespace
}  // namespace velmora_fit

int main(int argc, char **argv) {
    // Exactly one argument is taken, so a folder path with spaces needs quotes. Asking for help
    // also ends with exit code 2, which keeps 0 for a driver that fits.
    if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::fprintf(
            stderr,
            "usage: velmora-fit HOST_FOLDER\n"
            "Says whether the velmora.dll beside velmora-fit.exe fits the host whose QtCore4.dll or\n"
            "Qt5Core.dll is in HOST_FOLDER, or which package or build the host needs.\n"
            "Exit codes: 0 fits, 1 does not fit, 2 usage or I/O error, 3 the folder holds more than one\n"
            "Qt Core DLL and does not tell which one the host loads.\n");
        return velmora_fit::kExitUsage;
    }
    return velmora_fit::Run(argv[1]);
}
