#include "export/output_guard.h"

#include <sys/stat.h>

#include "model/refusal.h"

namespace tarvane {

bool sameExistingFile(const std::string& a, const std::string& b) {
  // stat follows links as the writers do when they replace a file, and a
  // hard link or another spelling of the path has the same inode. A file
  // that does not exist yet is nobody's map.
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool outputsSpareMap(const std::string& mapPath, const std::vector<std::string>& outputs,
                     std::string* error) {
  if (mapPath.empty()) return true;
  for (const std::string& output : outputs) {
    if (sameExistingFile(output, mapPath)) {
      setError(error, "cannot write " + output + ": it is the map being exported");
      return false;
    }
  }
  return true;
}

}  // namespace tarvane
