#pragma once

#include <cstdint>
#include <string>

#include "geometry/geo_cache.h"

namespace tarvane {

// What the status bar's key hints depend on. The tools' own states are
// copied in by the Editor; a tool not yet there leaves its default.
struct HintState {
  int32_t mode = 1;  // EditorMode
  int32_t tool = 0;  // Tool
  int32_t roadsMode = 0;
  bool spaceHeld = false;
  bool drawing = false;       // a road draw is under way
  bool pierFill = false;      // a click on a road fills it with piers
  bool spanPending = false;   // a barrier or tunnel waits for its second click
  bool routesMode = false;    // the Traffic tool edits routes
  bool egoArmed = false;      // the Scenarios tool waits for the ego's lane
  int32_t terrainTarget = 0;  // 0 brush, 1 area, 2 road
  int32_t waterMode = 0;      // 0 fill, 1 brush, 2 area, 3 river
  bool fillPreview = false;   // the Water tool shows a fill level
};

// The key hints on the left of the status bar; "" for the Lanes tool.
const char* statusHint(const HintState& state);

// The text on the right of the status bar: the status message while it
// shows, else the cursor read-out when there is one, else the frame rate and
// the last rebuild. At most 255 characters.
std::string statusRightText(const std::string& statusText, float statusSeconds,
                            const std::string& readout, float fps, const GeoCacheStats& rebuild);

// The validation button's face.
struct ValidationLabel {
  std::string text;   // "1 error", "3 warnings", "Valid"
  int32_t icon = 16;  // a drawIcon kind: 6 with errors, else the tick
  bool coloured = false;
  uint8_t rgb[3] = {0, 0, 0};  // red with errors, amber with warnings only
};
ValidationLabel validationLabel(int32_t errors, int32_t warnings);

// The 2D level: "all" at or above the top level, else the level in metres,
// rounded for the toolbar ("%.0f m"), cut towards zero for the status bar.
std::string toolbarLevelText(float level, float topLevel);
std::string statusLevelText(float level, float topLevel);

// A grid size after an edit of its field: never below 0.1 m.
float editedGridSize(float size);

// "%.6f° N" and friends: the absolute degrees and the hemisphere's letter.
std::string hemisphereText(double degrees, bool latitude);

}  // namespace tarvane
