// What a Qt Core DLL's file tells about the Qt inside and the compiler that
// built it: that it is a Qt Core at all, its major version, how its C++
// names are decorated and, for MSVC, which Visual Studio generation.
#pragma once

#include "tools/fit/pe_image.h"
#include "tools/fit/version_info.h"

#include <string>
#include <vector>

namespace velmora_fit {

// The Qt Core DLL names a host folder may hold, with their Qt major version.
struct QtCoreName {
    const char *file;
    int major;
};
extern const std::vector<QtCoreName> kQtCoreNames;

// The text in lower case: Windows compares file names without case.
std::string Lower(std::string text);

// 4 for "QtCore4.dll" (any case), 0 for a name that is no Qt Core's.
int QtMajorOfName(const std::string &file);

// The MSVC generations that velmora.dll is built for. A host's Qt Core is
// told by the Visual Studio of its C runtime, else of its linker, else by
// the move assignments it exports (Qt's headers declare them from VS 2010
// on, though Visual Studio exports them only from VS 2015 on).
enum class MsvcGeneration { Vs2008, Vs2010 };

struct QtCoreFacts {
    bool isQtCore = false;  // exports qVersion
    int major = 0;          // from the version resource, else from the file name
    int majorOfName = 0;    // as the file name says
    std::size_t gccNames = 0;
    std::size_t msvcNames = 0;
    Decoration decoration = Decoration::None;
    // For MSVC: the versioned C runtime it imports ("msvcr90.dll"; empty
    // when none) and how many move assignments it exports.
    std::string cRuntime;
    std::size_t moveAssignments = 0;
    MsvcGeneration generation = MsvcGeneration::Vs2008;
    std::string generationFrom;  // what told the generation: "C runtime", "linker" or "move assignments"
};

QtCoreFacts ReadQtCoreFacts(const PeImage &image, const VersionInfo &version, const std::string &file);

// True for an MSVC-decorated move assignment operator ("??4X@@...$$Q...").
bool IsMoveAssignment(const std::string &name);

// The Visual Studio that ships a C runtime DLL or a linker version, e.g.
// "Visual Studio 2008"; empty when unknown.
std::string VisualStudioOfRuntime(const std::string &dll);
std::string VisualStudioOfLinker(unsigned major, unsigned minor);

// "Visual Studio 2008 (_MSC_VER 1500)" or "Visual Studio 2010 and later (_MSC_VER 1600 and up)".
const char *GenerationText(MsvcGeneration generation);
// "msvc2008" or "msvc2010", as the packages are named.
const char *GenerationTag(MsvcGeneration generation);

}  // namespace velmora_fit
