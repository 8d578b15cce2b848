// A DLL's version resource, as GetFileVersionInfo hands it out: the fixed
// file version and every string of its StringFileInfo block.
#pragma once

#include <map>
#include <string>

namespace velmora_fit {

struct VersionInfo {
    bool present = false;
    unsigned fileVersion[4] = {0, 0, 0, 0};
    std::map<std::string, std::string> strings;  // "ProductName" -> "Qt5", ... (ASCII)

    std::string FileVersionText() const;
};

VersionInfo ReadVersionInfo(const std::string &path);

}  // namespace velmora_fit
