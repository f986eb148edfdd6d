#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/gpu_mesh.h"
#include "geometry/mesh_data.h"
#include "model/types.h"
#include "tools/terrain_state.h"

namespace tarvane {

// The Water tool's running fill preview. Whether it exists is the tool's
// fillActive flag, which the frame reads too.
struct FillPreview {
  vec3 fillPoint{0.0f};
  vec2 pressPixel{0.0f};
  float startLevel = 0.0f;
  float fillLevel = 0.0f;
  float rimLevel = NAN;  // the basin rim, NaN when the basin spills
  float snapped = NAN;   // the candidate the level snapped to, NaN when none
  std::vector<float> nearbyLevels;
  float previewLevel = NAN;  // the level last drawn; NaN asks for a rebuild
  double lastPreviewTime = 0.0;
  bool reachesEdge = false;
  int64_t floodedCells = 0;
  MeshData blocks;  // the flooded cells as quads in its solid layer
  GpuMesh mesh;     // blocks, uploaded: drawn by the renderer as the water preview
};

// The Water tool's options and its running drag, stroke, river course and
// fill preview. Per document: the area, the stroke, the cursor, the course
// and the fill preview, whose mesh Editor::clearWaterPreview releases first;
// the options stay (reset()).
struct WaterToolState {
  int32_t waterMode = 0;  // 0 fill basin, 1 brush, 2 area, 3 river
  bool waterRelative = true;
  float waterLevel = 0.0f;
  float waterAboveGround = 1.0f;
  float waterRadius = 10.0f;
  float bedDepth = 1.5f;
  float bankWidth = 6.0f;
  float riverWidth = 8.0f;
  float riverDepth = 2.0f;
  bool waterLasso = false;
  std::vector<vec2> waterArea;
  bool waterAreaDragging = false;
  bool waterBrushStroke = false;
  vec2 waterPressPos{0.0f};
  vec3 waterPressPoint{0.0f};
  float strokeLevel = 0.0f;
  vec3 waterCursor{0.0f};
  bool waterCursorValid = false;
  std::vector<vec2> riverCourse;  // the River mode's course points (plan); the frame reads it too
  bool fillActive = false;        // the fill preview exists
  FillPreview fill;

  void reset() {
    waterArea.clear();
    waterAreaDragging = false;
    waterBrushStroke = false;
    waterCursorValid = false;
    riverCourse.clear();
    fillActive = false;
    fill = {};
  }
};

// One frame of the Water tool's input beyond the ground tools' own.
struct WaterToolInput {
  GroundToolInput ground;
  bool doubleClicked = false;
  bool enter = false;  // Enter or keypad Enter, not in a text field
  bool escape = false;
  bool backspace = false;  // with key repeat
};

}  // namespace tarvane
