/*
 * Gathers what the start menu offers: maps and projects found in the configured folders, recent
 * documents lying elsewhere, and autosaved recoveries. A rescan rebuilds all these lists, and the
 * queries then pick from them without copying, so the pointers they return hold only until the
 * next rescan. Scanned entries and recent ones are matched by comparing canonical paths as plain
 * strings. What cannot be read is mostly left out or given a time of 0.
 */
#include "startmenu/library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "diag/input_file.h"
#include "shell/autosave_folders.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

namespace fs = std::filesystem;

// The error_code form does not throw; a path that cannot be checked counts as absent.
bool existsAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The recent list's canonical paths with their times, in its order.
using RecentKeys = std::vector<std::pair<std::string, double>>;

// 0 means the path is not among the recent ones.
double recentTimeOf(const RecentKeys& recent, const std::string& path) {
  for (const auto& [key, time] : recent)
    if (key == path) return time;
  return 0.0;
}

// The project's "name", or the folder's own name when project.json gives none.
std::string projectName(const fs::path& folder) {
  // A pipe by that name would hold the interface thread for good.
  std::string text;
  if (readInputFile((folder / "project.json").string(), kSideFileMaxBytes, text, nullptr)) {
    // With exceptions off, malformed JSON gives a discarded value, which is no object, so the
    // folder's name is used.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_object()) {
      const auto it = doc.find("name");
      if (it != doc.end() && it->is_string()) return it->get<std::string>();
    }
  }
  return folder.filename().string();
}

// One entry of a listed folder, stat'ed relative to the folder (links
// followed), so a scan of many files never walks the long path again.
struct FolderItem {
  std::string name;
  bool link = false;
  struct stat info {};
};

// The folder's entries that stat; one gone or unreadable mid-walk is skipped.
template <typename Visit>
void listFolder(const std::string& folder, Visit visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  // The descriptor belongs to dir and closedir ends it, so a visitor must neither close nor keep
  // it.
  const int fd = ::dirfd(dir);
  // One item is refilled for each entry; a visitor copies what it wants to keep.
  FolderItem item;
  while (const dirent* d = ::readdir(dir)) {
    item.name = d->d_name;
    if (item.name == "." || item.name == "..") continue;
    // Flag 0 follows links, so a dangling link fails here and is skipped.
    if (::fstatat(fd, d->d_name, &item.info, 0) != 0) continue;
    item.link = d->d_type == DT_LNK;
    // Some file systems do not report the type; a second stat that does not follow links then
    // tells whether the entry is one.
    if (d->d_type == DT_UNKNOWN) {
      struct stat own {};
      item.link = ::fstatat(fd, d->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    }
    visit(fd, item);
  }
  ::closedir(dir);
}

// Seconds since the Unix epoch, the same scale as fileModifiedTime, so times from both can be
// compared.
double modifiedOf(const struct stat& info) {
  return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
}

// The canonical path of a folder's entry: the folder's canonical form and
// the name, unless the entry is a link, which resolves on its own.
std::string entryPath(const std::string& folder, const std::string& canonicalFolder,
                      const FolderItem& item) {
  if (item.link) return canonicalPath((fs::path(folder) / item.name).string());
  return (fs::path(canonicalFolder) / item.name).string();
}

}  // namespace

// The part of the path that exists is resolved and the rest only normalised, so a deleted recent
// file still gets a usable key. On an error the path comes back unchanged.
std::string canonicalPath(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(fs::path(path), ec);
  return ec ? path : canonical.string();
}

// With home "/home/ann", "/home/ann/maps/a.json" becomes "~/maps/a.json" and home itself becomes
// "~".
std::string homeRelativePath(const std::string& path, const std::string& home) {
  if (home.empty() || home == "." || path.compare(0, home.size(), home) != 0) return path;
  // "/home/ann2" does not lie in "/home/ann".
  if (path.size() > home.size() && path[home.size()] != '/' && home.back() != '/') return path;
  return "~" + path.substr(home.size());
}

std::string homeRelativePath(const std::string& path) {
  return homeRelativePath(path, homeFolder());
}

// "../a:b." first becomes "..-a-b.", then loses the dots at both ends and gives "-a-b". A name of
// only dots and spaces comes back empty, which the caller has to expect.
std::string sanitizeFileName(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '/' || c == ':' || c == '\\') c = '-';
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  size_t start = 0;
  while (start < out.size() && (out[start] == ' ' || out[start] == '.')) ++start;
  return out.substr(start);
}

// Tries "base", then "base 2", "base 3" and so on. The extension counts in the check but is not
// part of the returned name, and nothing is created to hold that name.
std::string uniqueName(const std::string& folder, const std::string& base,
                       const std::string& extension) {
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? base : base + " " + std::to_string(n);
    if (!existsAt(fs::path(folder) / (name + extension))) return name;
  }
}

double fileModifiedTime(const std::string& path) {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(fs::path(path), ec);
  if (ec) return 0.0;
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before it is used as Unix seconds.
  const auto system = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration<double>(system.time_since_epoch()).count();
}

// Only ASCII letters change; the bytes of other UTF-8 characters stay as they are.
std::string lowerCase(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

void Library::rescan(const AppConfig& config) {
  maps.clear();
  projects.clear();
  otherRecent.clear();
  const std::string home = homeFolder();
  RecentKeys recent;
  // Kept index for index with settings.recent, which the loop over recent entries below relies on.
  for (const RecentEntry& r : config.settings.recent)
    recent.emplace_back(canonicalPath(r.path), r.time);
  for (const std::string& folder : config.paths.mapFolders) {
    const std::string shown = homeRelativePath(folder, home);
    const std::string canonicalFolder = canonicalPath(folder);
    listFolder(folder, [&](int, const FolderItem& item) {
      const std::string& file = item.name;
      if (file[0] == '.' || file == "project.json" || !S_ISREG(item.info.st_mode)) return;
      // The length check keeps size() - 5 from wrapping and asks for a name before the ending:
      // "a.json" is the shortest that passes. The ending is case-sensitive.
      if (file.size() < 6 || file.compare(file.size() - 5, 5, ".json") != 0) return;
      LibraryEntry entry;
      entry.path = entryPath(folder, canonicalFolder, item);
      entry.name = file.substr(0, file.size() - 5);
      entry.folder = shown;
      entry.modified = modifiedOf(item.info);
      entry.lastOpened = recentTimeOf(recent, entry.path);
      maps.push_back(std::move(entry));
    });
  }
  for (const std::string& folder : config.paths.projectFolders) {
    const std::string shown = homeRelativePath(folder, home);
    const std::string canonicalFolder = canonicalPath(folder);
    listFolder(folder, [&](int fd, const FolderItem& item) {
      struct stat projectFile {};
      // A folder counts as a project once it holds a project.json, looked up relative to the open
      // folder.
      if (!S_ISDIR(item.info.st_mode) ||
          ::fstatat(fd, (item.name + "/project.json").c_str(), &projectFile, 0) != 0)
        return;
      LibraryEntry entry;
      entry.path = entryPath(folder, canonicalFolder, item);
      entry.name = projectName(fs::path(folder) / item.name);
      entry.folder = shown;
      entry.isProject = true;
      // The time of project.json, since a folder's own time does not move when a file in it is
      // rewritten in place.
      entry.modified = modifiedOf(projectFile);
      entry.lastOpened = recentTimeOf(recent, entry.path);
      projects.push_back(std::move(entry));
    });
  }
  for (size_t i = 0; i < recent.size(); ++i) {
    const RecentEntry& r = config.settings.recent[i];
    const std::string& key = recent[i].first;
    bool listed = false;
    for (const auto* list : {&maps, &projects})
      for (const LibraryEntry& e : *list) listed = listed || e.path == key;
    // Recent documents already found by the scans, or no longer on disk, are left out.
    if (listed || !existsAt(key)) continue;
    LibraryEntry entry;
    entry.path = key;
    const fs::path p(key);
    entry.folder = homeRelativePath(p.parent_path().string(), home);
    entry.lastOpened = r.time;
    entry.isProject = r.project;
    if (r.project) {
      // Named by its folder here; project.json is not read for its name as it is in the scan.
      entry.name = p.filename().string();
      entry.modified = fileModifiedTime((p / "project.json").string());
    } else {
      entry.name = p.stem().string();
      entry.modified = fileModifiedTime(key);
    }
    otherRecent.push_back(std::move(entry));
  }
  recoveries.clear();
  for (const RecoveryFiles& files : listRecoveries(config.paths)) {
    Recovery recovery;
    recovery.mapFile = files.mapFile;
    std::string note;
    if (readInputFile(files.noteFile, kSideFileMaxBytes, note, nullptr))
      recovery.documentPath = note.substr(0, note.find('\n'));
    recovery.time = fileModifiedTime(files.mapFile);
    recoveries.push_back(std::move(recovery));
  }
}

// Follows the order of the settings, not of the scans; a recent path found in none of the lists is
// skipped.
std::vector<const LibraryEntry*> Library::recentEntries(const AppConfig& config) const {
  std::vector<const LibraryEntry*> out;
  for (const RecentEntry& r : config.settings.recent) {
    const std::string key = canonicalPath(r.path);
    for (const auto* list : {&maps, &projects, &otherRecent})
      for (const LibraryEntry& e : *list)
        if (e.path == key && std::find(out.begin(), out.end(), &e) == out.end()) out.push_back(&e);
  }
  return out;
}

// A map is loose when no project.json lies beside it. The disk is asked on every call, so the
// answer can change without a rescan.
std::vector<const LibraryEntry*> Library::looseMaps() const {
  std::vector<const LibraryEntry*> out;
  for (const auto* list : {&maps, &otherRecent})
    for (const LibraryEntry& e : *list)
      if (!e.isProject && !existsAt(fs::path(e.path).parent_path() / "project.json"))
        out.push_back(&e);
  return out;
}

}  // namespace tarvane
