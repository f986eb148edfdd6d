#pragma once

#include <string>

#include "startmenu/library.h"

namespace tarvane {

struct AppConfig;

// What an action on a library entry reports through the start screen.
struct LibraryActionResult {
  bool done = false;      // the files changed as asked
  bool keepOpen = false;  // the modal that asked stays open for another try
  std::string message;    // the toast; empty for none
  bool isError = false;
  std::string path;  // the new entry's canonical path (duplicate, rename, add to project)
};

// Copies a map to "<stem> copy.json" (" copy 2", ...) beside it, or a
// project folder to "<folder> copy" with " copy" added to its name inside.
// A half-made folder copy is taken away again.
LibraryActionResult duplicateEntry(const LibraryEntry& entry);

// Renames the map file or project folder at path to the sanitised name
// (".json" added for a map), updating a project's name and the recent list.
// An empty or taken name keeps the modal open; success shows no toast.
LibraryActionResult renameEntry(AppConfig& config, const std::string& path, bool isProject,
                                const std::string& typedName);

// Whether some recent entry resolves to the canonical path.
bool inRecentList(const AppConfig& config, const std::string& path);
// Drops every recent entry that resolves to the canonical path; saves the
// settings when one went.
void removeFromRecent(AppConfig& config, const std::string& path);

// The name the Trash modal and its toast show: a project folder's own name,
// a map file's stem.
std::string trashShownName(const std::string& path, bool isProject);
// Moves the entry to the Trash and drops it from the recent list; a refusal
// changes nothing.
LibraryActionResult trashEntry(AppConfig& config, const std::string& path, bool isProject);

// Copies the map into the project east of its easternmost map, saves the
// project, moves the map's old file to the Trash (never the project's own
// copy of it) and drops it from the recent list. False with the reason, the
// map left where it was, when the project or the map cannot be read or the
// copy or the save fails.
bool addMapToProject(AppConfig& config, const std::string& mapPath,
                     const std::string& projectFolder, std::string* error = nullptr);

// The Add map to project modal's step: project is a folder, or "+" for a new
// project named newProjectName in the projects folder (a taken folder name
// made unique; the new folder stays when the move fails).
LibraryActionResult addMapToProjectAction(AppConfig& config, const std::string& mapPath,
                                          const std::string& project,
                                          const std::string& newProjectName);

}  // namespace tarvane
