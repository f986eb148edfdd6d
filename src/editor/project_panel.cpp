/*
 * Finds project folders and addable map files on disk and holds a map rectangle to the permitted
 * size.
 */
#include "editor/project_panel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "editor/menu_state.h"

namespace tarvane {

namespace fs = std::filesystem;

namespace {

constexpr float kMinMapSize = 16.0f;
constexpr float kMaxMapSize = 8192.0f;

}  // namespace

std::vector<std::string> listProjectFolders(const std::vector<std::string>& roots) {
  std::vector<std::string> found;
  for (const std::string& root : roots) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    // With an error code a missing root is reported here instead of thrown, and the remaining
    // roots are still listed.
    if (ec) continue;
    for (const fs::directory_entry& entry : it) {
      std::error_code entryError;
      // An entry that cannot be examined is left out.
      if (entry.is_directory(entryError) && fs::exists(entry.path() / "project.json", entryError))
        found.push_back(entry.path().string());
    }
  }
  return found;
}

std::vector<std::string> listAddableMapFiles(const std::string& folder) {
  std::vector<std::string> files = listMapFiles(folder);
  std::erase_if(files,
                [](const std::string& f) { return fs::path(f).filename() == "project.json"; });
  return files;
}

PlanRect resizedRect(const PlanRect& rect, vec2 size) {
  PlanRect r = rect;
  // Both maxima are rebuilt from the minimum corner, so the old extent plays no part: minX 100
  // with a width of 5 gives maxX 116.
  r.maxX = r.minX + std::clamp(size.x, kMinMapSize, kMaxMapSize);
  r.maxZ = r.minZ + std::clamp(size.y, kMinMapSize, kMaxMapSize);
  return r;
}

}  // namespace tarvane
