/*
 * Carries out the start screen's changes to maps and project folders on disk and keeps the recent
 * list in step. Paths are matched in canonical form, because the recent list may spell the same
 * file differently. The recent list is touched only once a refusal is no longer possible, so a
 * refused action leaves it as it was. Moving a map into a project is a copy first and a removal
 * second, which means a failure on the way leaves the old file in place.
 */
#include "startmenu/library_actions.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "diag/input_file.h"
#include "files/map_file.h"
#include "files/project.h"
#include "files/replace_file.h"
#include "shell/shell_services.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

namespace fs = std::filesystem;

// Something (a file, a folder, even a dangling link) is at the path.
bool takenPath(const fs::path& path) {
  // The link itself is looked at, not its target, so a dangling link counts as taken. A status
  // that cannot be read is not "not found" either and also counts as taken.
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Sets "name" in the folder's project.json; a file that cannot be read or
// written keeps its old name, which the caller accepts.
void renameProjectFile(const fs::path& folder, const std::string& name) {
  const fs::path file = folder / "project.json";
  std::string before;
  if (!readInputFile(file.string(), kSideFileMaxBytes, before, nullptr)) return;
  // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
  // ends at the next test. Only "name" is replaced; the other keys are written back.
  nlohmann::json doc = nlohmann::json::parse(before, nullptr, false);
  if (!doc.is_object()) return;
  doc["name"] = name;
  std::string text;
  try {
    text = doc.dump(2);
  } catch (const nlohmann::json::exception&) {
    return;  // text that is not UTF-8
  }
  replaceFile(file.string(), text);
}

// keepOpen is for refusals the user can answer in the modal, such as a taken name; other refusals
// let it close.
LibraryActionResult refusedAction(const std::string& message, bool keepOpen = false) {
  LibraryActionResult r;
  r.message = message;
  r.isError = true;
  r.keepOpen = keepOpen;
  return r;
}

}  // namespace

LibraryActionResult duplicateEntry(const LibraryEntry& entry) {
  const fs::path source(entry.path);
  const fs::path parent = source.parent_path();
  std::error_code ec;
  fs::path target;
  if (entry.isProject) {
    // The whole folder name is used, not the stem: for a folder "v1.2" the stem would be "v1" and
    // the copy would lose part of its name.
    target = parent / uniqueName(parent.string(), source.filename().string() + " copy", "");
    if (!fs::is_directory(source, ec)) {
      // A plain file at the path is no error to is_directory, so one is made here; the refusal
      // below looks at ec alone.
      ec = ec ? ec : std::make_error_code(std::errc::not_a_directory);
    } else {
      fs::copy(source, target, fs::copy_options::recursive, ec);
      if (ec) {
        std::error_code ignored;
        fs::remove_all(target, ignored);  // the name was free: only our half copy is there
      }
    }
    // The name inside gets " copy" without a number: a second copy of folder "trip" named "Trip"
    // is the folder "trip copy 2", still named "Trip copy".
    if (!ec) renameProjectFile(target, entry.name + " copy");
  } else {
    // uniqueName checks names with ".json" but returns them without it, so it is added again:
    // "Lake.json" gives "Lake copy.json", then "Lake copy 2.json".
    target =
        parent / (uniqueName(parent.string(), source.stem().string() + " copy", ".json") + ".json");
    // With no option set, copy_file fails on an existing target and never overwrites it.
    fs::copy_file(source, target, fs::copy_options::none, ec);
  }
  if (ec) return refusedAction("Couldn't duplicate: " + ec.message());
  LibraryActionResult r;
  r.done = true;
  r.message = "Duplicated \"" + entry.name + "\"";
  r.path = canonicalPath(target.string());
  return r;
}

LibraryActionResult renameEntry(AppConfig& config, const std::string& path, bool isProject,
                                const std::string& typedName) {
  const std::string name = sanitizeFileName(typedName);
  if (name.empty()) return refusedAction("Please enter a name.", true);
  const fs::path oldPath(path);
  // ".json" is appended as text, so a map named "v1.2" becomes "v1.2.json"; replacing the
  // extension would cut off ".2".
  const fs::path newPath = oldPath.parent_path() / (isProject ? name : name + ".json");
  // Taken before the rename, while the old path can still be resolved in full.
  const std::string oldKey = canonicalPath(path);
  // An unchanged file name skips the move, as the taken check would find the entry itself. A
  // project may still get a new name in its project.json below.
  if (newPath != oldPath) {
    // Needed because fs::rename silently replaces an existing file.
    if (takenPath(newPath)) return refusedAction("\"" + name + "\" already exists.", true);
    std::error_code ec;
    fs::rename(oldPath, newPath, ec);
    if (ec) return refusedAction("Couldn't rename: " + ec.message());
  }
  if (isProject) renameProjectFile(newPath, name);
  for (RecentEntry& r : config.settings.recent)
    if (canonicalPath(r.path) == oldKey) r.path = newPath.string();
  config.saveSettings();
  LibraryActionResult r;
  r.done = true;
  r.path = canonicalPath(newPath.string());
  return r;
}

bool inRecentList(const AppConfig& config, const std::string& path) {
  for (const RecentEntry& r : config.settings.recent)
    if (canonicalPath(r.path) == path) return true;
  return false;
}

void removeFromRecent(AppConfig& config, const std::string& path) {
  // The matches are copied out first, since removeRecent changes the list that the loop walks.
  // They keep the spelling stored in the list, not the canonical one.
  std::vector<std::string> gone;
  for (const RecentEntry& r : config.settings.recent)
    if (canonicalPath(r.path) == path) gone.push_back(r.path);
  if (gone.empty()) return;
  for (const std::string& p : gone) config.settings.removeRecent(p);
  config.saveSettings();
}

std::string trashShownName(const std::string& path, bool isProject) {
  const fs::path p(path);
  return isProject ? p.filename().string() : p.stem().string();
}

LibraryActionResult trashEntry(AppConfig& config, const std::string& path, bool isProject) {
  std::string error;
  if (!moveToRecycleBin(path, &error)) return refusedAction("Couldn't move to the Trash: " + error);
  removeFromRecent(config, canonicalPath(path));
  LibraryActionResult r;
  r.done = true;
  r.message = "Moved \"" + trashShownName(path, isProject) + "\" to the Trash";
  return r;
}

bool addMapToProject(AppConfig& config, const std::string& mapPath,
                     const std::string& projectFolder, std::string* error) {
  Project project;
  std::string why;
  if (!project.load(projectFolder, &why)) {
    if (error) *error = why;
    return false;
  }
  // The map is loaded for its size, and an unreadable one is refused before the project is
  // changed.
  Network map;
  if (!loadMapFile(map, mapPath, error)) return false;
  const Terrain& t = map.terrain;
  // Samples sit on both edges, so there is one cell fewer than samples: 257 samples with 2 m cells
  // span 512 m.
  const vec2 size(float(t.resX - 1) * t.cell, float(t.resZ - 1) * t.cell);
  // Any text in why counts as a failure after the next call, so nothing may be left over from
  // loading.
  why.clear();
  const int32_t index = project.addExistingMap(mapPath, project.nextMapOffset(size), &why);
  if (index < 0 || !why.empty()) {
    // A failed save after the copy: the copy is listed nowhere, the map stays.
    if (index >= 0 &&
        canonicalPath(project.mapPath(project.maps[size_t(index)])) != canonicalPath(mapPath)) {
      std::error_code ignored;
      fs::remove(project.mapPath(project.maps[size_t(index)]), ignored);
    }
    if (error) *error = why;
    return false;
  }
  // A map the project already lists answers with that entry and is not
  // copied: its file is then the project's own and must stay.
  const std::string source = canonicalPath(mapPath);
  if (canonicalPath(project.mapPath(project.maps[size_t(index)])) != source)
    moveToRecycleBin(mapPath);  // a refusal leaves the map in both places
  removeFromRecent(config, source);
  return true;
}

LibraryActionResult addMapToProjectAction(AppConfig& config, const std::string& mapPath,
                                          const std::string& project,
                                          const std::string& newProjectName) {
  std::string folder = project;
  std::string error;
  if (project == "+") {
    const std::string name = sanitizeFileName(newProjectName);
    if (name.empty())
      return refusedAction("Couldn't add the map: the new project has no name", true);
    const std::string& projects = config.paths.projects;
    // A taken name changes only the folder: with "Alps" present the folder is "Alps 2", while the
    // project inside is still named "Alps".
    folder = (fs::path(projects) / uniqueName(projects, name, "")).string();
    if (!createProject(folder, name, &error))
      return refusedAction("Couldn't add the map: " + error, true);
  }
  if (!addMapToProject(config, mapPath, folder, &error))
    return refusedAction("Couldn't add the map: " + error, true);
  LibraryActionResult r;
  r.done = true;
  r.message = "Moved \"" + fs::path(mapPath).stem().string() + "\" into project \"" +
              fs::path(folder).filename().string() + "\"";
  r.path = canonicalPath(folder);
  return r;
}

}  // namespace tarvane
