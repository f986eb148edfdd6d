#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/project.h"
#include "model/types.h"

namespace tarvane {

// The project panel's own state; everything else it shows is the Editor's
// project state. Per project: refilled from the selected map.
struct ProjectPanelState {
  // The selected map's name while it is typed; refilled from the map
  // whenever no interface item is active.
  char nameBuffer[64] = {};
};

// Full paths of the direct subfolders holding "project.json", folder by
// folder in the given order; missing folders are skipped.
std::vector<std::string> listProjectFolders(const std::vector<std::string>& roots);

// Full paths of the folder's map files that may join a project: its ".json"
// files other than "project.json".
std::vector<std::string> listAddableMapFiles(const std::string& folder);

// The rectangle with its minimum corner kept and its size held to 16..8192 m.
PlanRect resizedRect(const PlanRect& rect, vec2 size);

class Editor;

// The project's edits, defined in projects.cpp.

void releasePreviews(Editor& editor);
// One undo step: the open map's terrain eased into its neighbours' at the edges.
void blendTerrainIntoNeighbours(Editor& editor);
void renameProjectMap(Editor& editor, int32_t index, const std::string& name);
// Moves the map so that its bounds' minimum corner lies at corner.
void moveProjectMapCorner(Editor& editor, int32_t index, vec2 corner);
// A quarter turn (forward: clockwise), blended when blendOnMove is on.
void turnProjectMap(Editor& editor, int32_t index, bool forward);
// The file stays; the active map keeps its place in the shortened list.
void removeProjectMap(Editor& editor, int32_t index);
// The "Add map to project" modal's Add: true when the file was added.
bool addMapFileToProject(Editor& editor, const std::string& path);
bool projectOpen(const Editor& editor);

}  // namespace tarvane
