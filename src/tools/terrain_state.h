#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/terrain_change.h"
#include "model/types.h"

namespace tarvane {

// One frame of the ground tools' input: the ground point under the mouse
// (invalid over the interface or off the ground), the mouse pixel, the left
// button and the modifiers.
struct GroundToolInput {
  bool cursorValid = false;
  vec3 cursor{0.0f};
  vec2 mouse{0.0f};
  bool leftClicked = false;
  bool leftDown = false;
  bool shift = false;
  bool alt = false;
};

// What a ground edit asks of the Editor: an undo step before it, and the
// rebuild of what each kernel call changed after it.
struct GroundEdits {
  std::function<void()> pushUndo;
  std::function<void(const TerrainChange&)> refresh;
};

// The Terrain tool's options and its running stroke or area drag. The step
// and the falloff of area and road edits are the Editor's own, shared with
// the Inspector. Per document: the area, the stroke and the cursor; the
// options stay (reset()).
struct TerrainToolState {
  int32_t terrainTarget = 0;  // 0 brush, 1 area, 2 road
  int32_t terrainOp = 0;      // 0 raise, 1 lower, 2 flatten, 3 smooth
  float brushRadius = 14.0f;  // metres
  float brushRate = 3.0f;     // metres a second
  float flattenHeight = 0.0f;
  bool lassoMode = false;
  std::vector<vec2> terrainArea;  // plan points (x, z)
  std::vector<vec2> pendingArea;
  bool areaDragging = false;
  vec2 areaPressPos{0.0f};
  vec3 areaPressPoint{0.0f};
  bool brushStroke = false;
  float strokeHeight = 0.0f;
  vec3 terrainCursor{0.0f};
  bool terrainCursorValid = false;

  void reset() {
    terrainArea.clear();
    pendingArea.clear();
    areaDragging = false;
    brushStroke = false;
    terrainCursorValid = false;
  }
};

}  // namespace tarvane
