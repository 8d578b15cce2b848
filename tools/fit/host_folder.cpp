// The host folder's files, seen through the Win32 file calls.
#include "tools/fit/host_folder.h"

#include "tools/fit/pe_image.h"
#include "tools/fit/qt_core.h"

#include <windows.h>

#include <algorithm>

namespace velmora_fit {
namespace {

// The files in `folder` that match `pattern` ("*.exe").
std::vector<std::string> FilesIn(const std::string &folder, const char *pattern) {
    std::vector<std::string> files;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(Join(folder, pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        // A folder may be named like "x.exe" too; only files count. The names come without their
        // folder, so callers must Join() them.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // The order of the search depends on the file system; sorting makes the printed lists the same
    // everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

// When the buffer is too small the call returns the size it needs, hence the upper check on `n`.
// Empty means unknown, and WhereIs() then skips the system folder.
std::string SystemFolder() {
    char path[MAX_PATH] = {0};
    const UINT n = GetSystemDirectoryA(path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

}  // namespace

bool Exists(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Join(const std::string &folder, const std::string &file) {
    // An empty folder leaves the file name relative to the current directory.
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + file;
    return folder + "\\" + file;
}

// Gives the names in the order and spelling of kQtCoreNames, not as the disk spells them.
std::vector<std::string> QtCoresIn(const std::string &folder) {
    std::vector<std::string> cores;
    for (const QtCoreName &name : kQtCoreNames) {
        if (Exists(Join(folder, name.file))) cores.push_back(name.file);
    }
    return cores;
}

std::map<std::string, std::vector<std::string>> ImportersOf(const std::string &folder,
                                                            const std::vector<std::string> &cores) {
    std::map<std::string, std::vector<std::string>> importers;
    std::vector<std::string> files = FilesIn(folder, "*.exe");
    for (const std::string &dll : FilesIn(folder, "*.dll")) {
        if (QtMajorOfName(dll) == 0 && Lower(dll) != "velmora.dll") files.push_back(dll);
    }
    for (const std::string &file : files) {
        PeImage image;
        std::string error;
        if (!ReadPeImage(Join(folder, file), &image, &error)) continue;  // not a program: no say
        for (const auto &import : image.imports) {
            for (const std::string &core : cores) {
                // DLL names ignore case on Windows. The key keeps the spelling in `cores`, so
                // callers can look it up with their own string; a core that nothing imports gets
                // no key at all.
                if (Lower(import.first) == Lower(core)) importers[core].push_back(file);
            }
        }
    }
    return importers;
}

Found WhereIs(const std::string &folder, const std::string &dll) {
    // The host folder comes first, as it does in Windows' search for a program started from there.
    if (Exists(Join(folder, dll))) return Found::InFolder;
    const std::string system = SystemFolder();
    if (!system.empty() && Exists(Join(system, dll))) return Found::InSystem;
    return Found::Nowhere;
}

}  // namespace velmora_fit
