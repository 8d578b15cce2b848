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

struct RuntimeGeneration {
    const char *prefix;  // the DLL name without "d.dll" or ".dll"
    const char *visualStudio;
};
constexpr RuntimeGeneration kRuntimes[] = {
    {"msvcr71", "Visual Studio 2003"},
    {"msvcr80", "Visual Studio 2005"},
    {"msvcr90", "Visual Studio 2008"},
    {"msvcr100", "Visual Studio 2010"},
    {"msvcr110", "Visual Studio 2012"},
    {"msvcr120", "Visual Studio 2013"},
    {"vcruntime140", "Visual Studio 2015 or later"},
    {"ucrtbase", "Visual Studio 2015 or later"},
    {"api-ms-win-crt-", "Visual Studio 2015 or later"},
};

struct LinkerGeneration {
    unsigned major, minor;
    const char *visualStudio;
};
constexpr LinkerGeneration kLinkers[] = {
    {7, 10, "Visual Studio 2003"}, {8, 0, "Visual Studio 2005"},  {9, 0, "Visual Studio 2008"},
    {10, 0, "Visual Studio 2010"}, {11, 0, "Visual Studio 2012"}, {12, 0, "Visual Studio 2013"},
};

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
    const std::string name = Lower(dll);
    for (const RuntimeGeneration &r : kRuntimes) {
        const std::string prefix = r.prefix;
        if (StartsWith(name, r.prefix) &&
            (prefix.back() == '-' || name == prefix + ".dll" || name == prefix + "d.dll"))
            return r.visualStudio;
    }
    return std::string();
}

std::string VisualStudioOfLinker(unsigned major, unsigned minor) {
    for (const LinkerGeneration &l : kLinkers) {
        if (l.major == major && l.minor == minor) return l.visualStudio;
    }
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
    facts.generation = facts.moveAssignments > 0 ? MsvcGeneration::Vs2010 : MsvcGeneration::Vs2008;
    return facts;
}

}  // namespace velmora_fit
