#pragma once

#include <string>
#include <vector>

namespace tarvane {

// An export never replaces the map it reads: exporting town.json to town.png
// would otherwise turn the map into the heightmap's range file.

// True when both paths name one existing file: the same device and inode,
// whatever links or spellings lead there.
bool sameExistingFile(const std::string& a, const std::string& b);

// Every file an export will write, checked before the first is written.
// False with "cannot write <output>: it is the map being exported" for the
// first output that is the map file; true for an empty map path.
bool outputsSpareMap(const std::string& mapPath, const std::vector<std::string>& outputs,
                     std::string* error);

}  // namespace tarvane
