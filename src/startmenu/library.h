#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvane {

struct AppConfig;

// One map or project of the start screen's library.
struct LibraryEntry {
  std::string path;    // canonical: the key of every match
  std::string name;    // a map's stem; a project's "name", else its folder's name
  std::string folder;  // the containing folder as shown, "~" for home
  bool isProject = false;
  double modified = 0.0;    // seconds since 1970; 0 when unreadable
  double lastOpened = 0.0;  // the recent list's time; 0 when not in it
};

// The library as the last scan found it. Scans read folder listings, file
// times and each project's project.json, never a map.
struct Library {
  std::vector<LibraryEntry> maps;         // of the user's map folders
  std::vector<LibraryEntry> projects;     // of the user's project folders
  std::vector<LibraryEntry> otherRecent;  // recent maps and projects elsewhere
  // Maps that runs which did not end cleanly left unsaved, each offered on a
  // card of its own.
  struct Recovery {
    std::string mapFile;       // the recovery map, the path of its actions
    std::string documentPath;  // the note's first line; empty for a map never saved
    double time = 0.0;         // when it was autosaved
  };
  std::vector<Recovery> recoveries;

  // Replaces the lists and the recovery state from the disk.
  void rescan(const AppConfig& config);
  // The entries of the recent list, in its order, each at most once; valid
  // until the next rescan.
  std::vector<const LibraryEntry*> recentEntries(const AppConfig& config) const;
  // The maps outside any project folder.
  std::vector<const LibraryEntry*> looseMaps() const;
};

// The weakly canonical form of the path; the path unchanged when it cannot
// be resolved.
std::string canonicalPath(const std::string& path);
// The path with the home folder replaced by "~"; unchanged when home is
// empty or "." or the path is not the home folder or below it.
std::string homeRelativePath(const std::string& path);
// The same with the home folder given.
std::string homeRelativePath(const std::string& path, const std::string& home);
// Every '/', ':' and '\' becomes '-', then spaces and dots are trimmed at
// the end and at the start.
std::string sanitizeFileName(const std::string& name);
// The first of base, base + " 2", base + " 3", ... free in the folder.
std::string uniqueName(const std::string& folder, const std::string& base,
                       const std::string& extension);
// Last-write time of a file or folder in seconds since 1970; 0 when unreadable.
double fileModifiedTime(const std::string& path);
// ASCII capitals lowered; every other byte kept.
std::string lowerCase(const std::string& text);

}  // namespace tarvane
