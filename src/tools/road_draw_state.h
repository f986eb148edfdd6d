#pragma once

#include <cstdint>
#include <vector>

#include "model/network.h"
#include "tools/item_ref.h"
#include "tools/snap_guide.h"

namespace tarvane {

// The Roads tool's Draw mode: the running draw, the cursor of the last
// frame, and the options and template new roads take. Ending a draw clears
// only the running draw; a new document ends it and drops the cursor's hit
// (per document), and keeps the rest.
struct RoadDrawState {
  // The running draw. While drawing, the provisional road (from drawFrom to
  // drawEndNode) and that end node are real records of the map that follow
  // the cursor.
  bool drawing = false;
  uint32_t drawFrom = 0;         // the node the current segment starts from
  uint32_t drawEndNode = 0;      // provisional
  uint32_t drawRoad = 0;         // provisional
  std::vector<vec3> drawPoints;  // bend points of the current segment
  // The history's move count right after the draw's first click took its
  // step, until the first road is finished: that step holds the start and
  // the first road together. 0 for none.
  uint64_t startStep = 0;

  // The cursor of the last frame.
  PickHit drawHover;      // what the draw cursor snapped to
  vec3 drawCursor{0.0f};  // the draw cursor point
  SnapGuide snapGuide;

  // Options and the template, kept from draw to draw.
  bool curveMode = false;   // every segment takes a bend point before its end
  bool onTerrain = true;    // new points sit on the terrain plus drawHeight
  float drawHeight = 0.0f;  // metres added to the height of newly drawn points
  Road drawTemplate;        // new roads copy it; its profile is the draw profile
  // The tool panel's text of the profile name while it is being typed.
  char profileNameField[64] = {};
};

// Clears the running draw; the cursor, the options and the template stay.
inline void clearRunningDraw(RoadDrawState& state) {
  state.drawing = false;
  state.drawFrom = 0;
  state.drawEndNode = 0;
  state.drawRoad = 0;
  state.drawPoints.clear();
  state.startStep = 0;
}

// One frame's input for the road draw, read once by the interface.
struct RoadDrawInput {
  bool alt = false;    // frees the angle and the guides
  bool shift = false;  // a click adds a bend point
  bool cmd = false;    // Ctrl or Super: a click on a road goes on drawing
  bool leftClicked = false;
  bool backspace = false;  // pressed this frame, repeats included
  bool enter = false;      // pressed this frame, repeats included
};

}  // namespace tarvane
