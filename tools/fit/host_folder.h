// What a host's folder holds that decides how velmora.dll loads there: its
// Qt Core DLLs, which of them the host's programs import, and whether each
// DLL that velmora.dll imports can be found.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velmora_fit {

bool Exists(const std::string &path);
bool IsFolder(const std::string &path);
std::string Join(const std::string &folder, const std::string &file);

// The Qt Core DLLs in the folder, by their usual names.
std::vector<std::string> QtCoresIn(const std::string &folder);

// For each of the Qt Core DLLs `cores`, the programs and DLLs in the folder
// that import it (velmora.dll and the Qt Cores themselves left out).
std::map<std::string, std::vector<std::string>> ImportersOf(const std::string &folder,
                                                            const std::vector<std::string> &cores);

// Where Windows finds a DLL that velmora.dll imports, loaded from the folder.
enum class Found { InFolder, InSystem, Nowhere };
Found WhereIs(const std::string &folder, const std::string &dll);

}  // namespace velmora_fit
