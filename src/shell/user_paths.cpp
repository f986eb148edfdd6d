#include "shell/user_paths.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "diag/input_file.h"
#include "diag/log.h"
#include "render/asset_catalog.h"

namespace tarvane {

namespace fs = std::filesystem;

std::string executableFolder;

namespace {

// An empty variable counts as unset: "TARVANE_HOME= tarvane" must not put the
// user folders at the top of the file system.
const char* envValue(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] ? value : nullptr;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Earlier versions kept the maps in a folder named after the old product.
void moveLegacyDocuments(const std::string& documents) {
  const fs::path target(documents);
  const fs::path legacy = target.parent_path() / "Halvendor";
  std::error_code ec;
  if (fs::exists(legacy, ec) && !fs::exists(target, ec)) fs::rename(legacy, target, ec);
}

// Earlier versions spelled the folder "TarVane". A file system that ignores
// letter case would not change the spelling with one rename, hence two.
void repairLetterCase(const std::string& folder) {
  const fs::path parent = fs::path(folder).parent_path();
  std::error_code ec;
  fs::directory_iterator it(parent, ec);
  bool oldSpelling = false;
  bool newSpelling = false;
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "TarVane") oldSpelling = true;
    if (name == "Tarvane") newSpelling = true;
  }
  if (!oldSpelling || newSpelling) return;
  const fs::path respell = parent / "Tarvane.respell";
  std::error_code renameError;
  fs::rename(parent / "TarVane", respell, renameError);
  if (!renameError) fs::rename(respell, parent / "Tarvane", renameError);
}

}  // namespace

std::string UserPaths::settingsFile() const { return support + "/settings.json"; }
std::string UserPaths::autosaveFile() const { return autosave + "/autosave.json"; }
std::string UserPaths::autosaveNoteFile() const { return autosave + "/autosave.txt"; }
std::string UserPaths::recoveredMapFile() const { return autosave + "/recovered.json"; }
std::string UserPaths::recoveredNoteFile() const { return autosave + "/recovered.txt"; }
std::string UserPaths::sharedAutosave() const {
  return autosaveRoot.empty() ? autosave : autosaveRoot;
}

std::string resourceRoot() {
  if (const char* root = envValue("TARVANE_ROOT")) return root;
  if (!executableFolder.empty()) {
    if (exists(executableFolder + "/assets") && exists(executableFolder + "/resources"))
      return executableFolder;
    const std::string bundle = fs::path(executableFolder).parent_path().string() + "/Resources";
    if (exists(bundle + "/assets")) return bundle;
  }
  std::error_code ec;
  fs::path dir = fs::current_path(ec);
  for (int i = 0; !ec && i < 4; ++i) {
    if (isFolder((dir / "assets" / kStreetKitFolder).string())) return dir.string();
    if (!dir.has_relative_path()) break;  // the top of the file system has no parent
    dir = dir.parent_path();
  }
  return TARVANE_SOURCE_DIR;
}

std::string homeFolder() {
  if (const char* profile = envValue("USERPROFILE")) return profile;
  if (const char* home = envValue("HOME")) return home;
  return ".";
}

namespace {

// The folder a desktop names in its user-dirs.dirs (XDG_DOCUMENTS_DIR,
// XDG_DESKTOP_DIR), translated desktops included; empty when not named there.
// Values take the form "$HOME/sub" or an absolute path.
std::string userDirsEntry(const std::string& configDir, const std::string& home,
                          const std::string& key) {
  // Read while the program starts: a pipe or a huge file here gives the
  // usual folders at once, with the cause in the log.
  const std::string file = configDir + "/user-dirs.dirs";
  std::string text, why;
  if (!readOptionalFile(file, kSideFileMaxBytes, text, &why)) {
    if (!why.empty()) logMessage("user folders not read, usual ones kept: %s", why.c_str());
    return {};
  }
  std::istringstream in(text);
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    if (line.compare(i, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(i + key.size() + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    std::string raw = value.substr(1, value.size() - 2);
    std::string path;
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '\\' && k + 1 < raw.size()) ++k;
      path += raw[k];
    }
    if (path.rfind("$HOME", 0) == 0 && (path.size() == 5 || path[5] == '/'))
      path = home + path.substr(5);
    else if (path.empty() || path[0] != '/')
      continue;
    path = withoutTrailingSlashes(path);
    // A folder set to the home folder itself means the desktop has none.
    found = path == home ? std::string() : path;
  }
  return found;
}

}  // namespace

std::string knownFolderPath(KnownFolder folder, const std::string& fallback) {
  // This platform has no known-folder service: the XDG base directory and the
  // usual folders under the home folder stand in for it.
  if (folder == FolderRoamingAppData) {
    const char* config = envValue("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return withoutTrailingSlashes(config);
  }
  const char* home = envValue("HOME");
  if (!home || home[0] != '/') return fallback;
  const std::string base = withoutTrailingSlashes(home);
  if (folder == FolderDocuments || folder == FolderDesktop) {
    const char* config = envValue("XDG_CONFIG_HOME");
    const std::string configDir =
        config && config[0] == '/' ? withoutTrailingSlashes(config) : base + "/.config";
    const std::string named = userDirsEntry(
        configDir, base, folder == FolderDocuments ? "XDG_DOCUMENTS_DIR" : "XDG_DESKTOP_DIR");
    if (!named.empty()) return named;
  }
  switch (folder) {
    case FolderDocuments:
      return base + "/Documents";
    case FolderRoamingAppData:
      return base + "/.config";
    case FolderDesktop:
      return base + "/Desktop";
  }
  return fallback;
}

std::string desktopFolder() {
  const std::string home = homeFolder();
  const std::string desktop = knownFolderPath(FolderDesktop, home + "/Desktop");
  return isFolder(desktop) ? desktop : home;
}

UserPaths buildUserPaths(const std::string& root) {
  UserPaths paths;
  paths.root = root;
  const std::string home = homeFolder();
  paths.documents = knownFolderPath(FolderDocuments, home + "/Documents") + "/Tarvane";
  paths.support = knownFolderPath(FolderRoamingAppData, home + "/AppData/Roaming") + "/Tarvane";
  if (const char* base = envValue("TARVANE_HOME")) {
    paths.documents = std::string(base) + "/Documents";
    paths.support = std::string(base) + "/Support";
  } else {
    moveLegacyDocuments(paths.documents);
    repairLetterCase(paths.documents);
    repairLetterCase(paths.support);
  }
  paths.maps = paths.documents + "/Maps";
  paths.projects = paths.documents + "/Projects";
  paths.previews = paths.support + "/Previews";
  paths.autosave = paths.support + "/Autosave";
  for (const std::string* folder :
       {&paths.maps, &paths.projects, &paths.previews, &paths.autosave}) {
    std::error_code ec;
    fs::create_directories(fs::path(*folder), ec);  // later file operations report their own errors
  }
  paths.mapFolders = {paths.maps};
  paths.projectFolders = {paths.projects};
  if (isFolder(root + "/scenes")) paths.mapFolders.push_back(root + "/scenes");
  if (isFolder(root + "/projects")) paths.projectFolders.push_back(root + "/projects");
  return paths;
}

}  // namespace tarvane
