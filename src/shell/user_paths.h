#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/settings.h"

namespace tarvane {

// Folder of the running executable, set once at the start of appMain; read
// by resourceRoot.
extern std::string executableFolder;

// Where the program reads its data from (the resource root) and keeps the
// user's (a documents folder for maps and projects, a support folder for
// settings, previews, autosaves, logs and crash reports). All paths UTF-8;
// parts are appended with "/".

struct UserPaths {
  std::string root;       // resource root: assets, resources, example scenes
  std::string documents;  // the user's maps and projects live below
  std::string maps;
  std::string projects;
  std::string support;  // settings, previews, autosave, logs, crashes
  std::string previews;
  std::string autosave;
  // The session's shared autosave folder when autosave is a folder of a run
  // beside the owner (shell/autosave_folders.h); empty: autosave is it.
  std::string autosaveRoot;
  std::vector<std::string> mapFolders;      // maps, then the root's example scenes
  std::vector<std::string> projectFolders;  // projects, then the root's example projects

  // Plain concatenations; nothing checks that the files exist.
  std::string settingsFile() const;
  std::string autosaveFile() const;
  std::string autosaveNoteFile() const;
  std::string recoveredMapFile() const;
  std::string recoveredNoteFile() const;
  std::string sharedAutosave() const;
};

// The user folders and preferences that the shell owns and lends out.
struct AppConfig {
  UserPaths paths;
  Settings settings;

  // Writes the settings file; a failure is only logged, the run goes on.
  void saveSettings();
};

// The system folders the program asks for.
enum KnownFolder : int32_t { FolderDocuments, FolderRoamingAppData, FolderDesktop };

// TARVANE_ROOT; else the executable's folder when it holds "assets" and
// "resources"; else an application bundle's "Resources"; else the first of
// the working directory and its three parents that holds the street-kit
// pack; else the source folder of the build.
std::string resourceRoot();

// Builds the user folders for a windowed run: TARVANE_HOME, when set, holds
// "Documents" and "Support"; otherwise the system's folders, after moving
// folders left by earlier versions. Creates the folders; never fails.
UserPaths buildUserPaths(const std::string& root);

// USERPROFILE, else HOME, else ".".
std::string homeFolder();
// The system's folder of that kind, or the fallback when there is none.
std::string knownFolderPath(KnownFolder folder, const std::string& fallback);
// The user's desktop when it exists, else the home folder.
std::string desktopFolder();

}  // namespace tarvane
