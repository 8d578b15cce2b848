// Qt Core facts from the export and import tables and the version resource.
#include "tools/fit/qt_core.h"

#include <algorithm>
#include <cctype>

namespace velmora_fit {
namespace {

bool StartsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// Every Qt Core exports qVersion(): as a C++ name (GCC or MSVC) or, in
// later Qts, as a C name.
bool IsQVersion(const std::string &name) {
    return name == "_Z8qVersionv" || name == "__Z8qVersionv" || name == "qVersion" ||
           StartsWith(name, "?qVersion@@");
}

constexpr MsvcGeneration kUpTo2008 = MsvcGeneration::Vs2008;
constexpr MsvcGeneration kFrom2010 = MsvcGeneration::Vs2010;

struct RuntimeGeneration {
    const char *prefix;  // the DLL name without "d.dll" or ".dll"
    const char *visualStudio;
    MsvcGeneration generation;
};
constexpr RuntimeGeneration kRuntimes[] = {
    {"msvcr71", "Visual Studio 2003", kUpTo2008},
    {"msvcr80", "Visual Studio 2005", kUpTo2008},
    {"msvcr90", "Visual Studio 2008", kUpTo2008},
    {"msvcr100", "Visual Studio 2010", kFrom2010},
    {"msvcr110", "Visual Studio 2012", kFrom2010},
    {"msvcr120", "Visual Studio 2013", kFrom2010},
    {"vcruntime140", "Visual Studio 2015 or later", kFrom2010},
    {"ucrtbase", "Visual Studio 2015 or later", kFrom2010},
    {"api-ms-win-crt-", "Visual Studio 2015 or later", kFrom2010},
};

struct LinkerGeneration {
    unsigned major, minor;
    const char *visualStudio;
    MsvcGeneration generation;
};
constexpr LinkerGeneration kLinkers[] = {
    {7, 10, "Visual Studio 2003", kUpTo2008}, {8, 0, "Visual Studio 2005", kUpTo2008},
    {9, 0, "Visual Studio 2008", kUpTo2008},  {10, 0, "Visual Studio 2010", kFrom2010},
    {11, 0, "Visual Studio 2012", kFrom2010}, {12, 0, "Visual Studio 2013", kFrom2010},
};

const RuntimeGeneration *RuntimeOf(const std::string &dll) {
    const std::string name = Lower(dll);
    for (const RuntimeGeneration &r : kRuntimes) {
        const std::string prefix = r.prefix;
        if (StartsWith(name, r.prefix) &&
            (prefix.back() == '-' || name == prefix + ".dll" || name == prefix + "d.dll"))
            return &r;
    }
    return nullptr;
}

const LinkerGeneration *LinkerOf(unsigned major, unsigned minor) {
    for (const LinkerGeneration &l : kLinkers) {
        if (l.major == major && l.minor == minor) return &l;
    }
    return nullptr;
}

// The host generation by what the DLL shows most surely: the C runtime that
// Visual Studio links in, then the linker's version, then the exported move
// assignments (which only a Qt that declares them can export).
void TellGeneration(const PeImage &image, QtCoreFacts *facts) {
    if (const RuntimeGeneration *runtime = RuntimeOf(facts->cRuntime)) {
        facts->generation = runtime->generation;
        facts->generationFrom = "C runtime";
    } else if (const LinkerGeneration *linker = LinkerOf(image.linkerMajor, image.linkerMinor)) {
        facts->generation = linker->generation;
        facts->generationFrom = "linker";
    } else {
        facts->generation = facts->moveAssignments > 0 ? kFrom2010 : kUpTo2008;
        facts->generationFrom = "move assignments";
    }
    if (facts->moveAssignments > 0) facts->generation = kFrom2010;
}

}  // namespace

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

const std::vector<QtCoreName> kQtCoreNames = {
    {"QtCore4.dll", 4}, {"QtCored4.dll", 4}, {"Qt5Core.dll", 5}, {"Qt5Cored.dll", 5}, {"Qt6Core.dll", 6},
};

int QtMajorOfName(const std::string &file) {
    for (const QtCoreName &name : kQtCoreNames) {
        if (Lower(file) == Lower(name.file)) return name.major;
    }
    return 0;
}

bool IsMoveAssignment(const std::string &name) {
    return StartsWith(name, "??4") && name.find("$$Q") != std::string::npos;
}

std::string VisualStudioOfRuntime(const std::string &dll) {
    const RuntimeGeneration *runtime = RuntimeOf(dll);
    return runtime ? runtime->visualStudio : std::string();
}

std::string VisualStudioOfLinker(unsigned major, unsigned minor) {
    if (const LinkerGeneration *linker = LinkerOf(major, minor)) return linker->visualStudio;
    if (major == 14) return "Visual Studio 2015 or later (or LLVM's lld-link)";
    return std::string();
}

const char *GenerationText(MsvcGeneration generation) {
    return generation == MsvcGeneration::Vs2010 ? "Visual Studio 2010 and later (_MSC_VER 1600 and up)"
                                                : "Visual Studio 2008 (_MSC_VER 1500)";
}

const char *GenerationTag(MsvcGeneration generation) {
    return generation == MsvcGeneration::Vs2010 ? "msvc2010" : "msvc2008";
}

QtCoreFacts ReadQtCoreFacts(const PeImage &image, const VersionInfo &version, const std::string &file) {
    QtCoreFacts facts;
    facts.isQtCore = std::any_of(image.exports.begin(), image.exports.end(), IsQVersion);
    facts.majorOfName = QtMajorOfName(file);
    const unsigned versionMajor = version.present ? version.fileVersion[0] : 0;
    facts.major = versionMajor >= 4 && versionMajor <= 6 ? static_cast<int>(versionMajor) : facts.majorOfName;
    facts.decoration = DecorationOf(image.exports, &facts.gccNames, &facts.msvcNames);
    facts.moveAssignments =
        static_cast<std::size_t>(std::count_if(image.exports.begin(), image.exports.end(), IsMoveAssignment));
    for (const auto &import : image.imports) {
        if (!VisualStudioOfRuntime(import.first).empty()) facts.cRuntime = import.first;
    }
    TellGeneration(image, &facts);
    return facts;
}

}  // namespace velmora_fit
