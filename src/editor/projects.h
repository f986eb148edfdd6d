#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in projects.cpp.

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
inline bool projectOpen(const Editor& editor) { return editor.project != nullptr; }

}  // namespace tarvane
