#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/profile.h"
#include "model/ramps.h"
#include "model/types.h"
#include "tools/item_ref.h"

namespace tarvane {

// What a click of the Lanes tool does.
enum LanesMode : int32_t {
  LanesPick,
  LanesChange,
  LanesWidth,
  LanesRamps,
  LanesJoin,
  LanesPaint,
  LanesAreas,
};

// The kinds of change the tool offers. The profile's own change codes
// (LaneChangeKind) differ: they follow the lane's direction of travel.
enum LaneToolChange : int32_t {
  ChangeLaneEnds,
  ChangeLaneBegins,
  ChangeAddLane,
  ChangeTurnPocket,
};
inline constexpr int32_t kLaneToolChangeCount = 4;

// The free road end chosen in Join mode.
struct JoinSource {
  uint32_t road = 0;  // 0 none
  bool atEnd = true;  // the road's end b, else its start
};

// Hover and drag of Adjust width. The boundary it works on is lane + 1 when
// side > 0, else lane.
struct WidthEdit {
  bool hover = false;
  bool dragging = false;
  uint32_t road = 0;
  int32_t lane = -1;
  int32_t side = 1;  // -1 the lane's left edge, +1 its right edge
  float s = 0.0f;    // of the width point
  float t = 0.0f;    // lateral offset under the pointer
  bool onPoint = false;
};

// A stretch of one lane boundary being painted, or the boundary hovered.
struct PaintStroke {
  bool active = false;
  uint32_t road = 0;
  int32_t boundary = -1;
  float s0 = 0.0f;
  float s1 = 0.0f;
};

// A lane change or ramp tried where the pointer is.
struct LanePreview {
  bool valid = false;
  uint32_t road = 0;
  int32_t lane = -1;
  float s = 0.0f;
  Profile profile;          // the road's profile with the change made
  std::vector<vec3> curve;  // the ramp's centre curve
  std::string message;      // why it cannot be built
  std::string note;         // what was adjusted to make it fit
};

// One frame's input of the Lanes tool (tools/ui/lanes_input.cpp), read by
// laneToolFrame (tools/lanes_tool.h).
struct LaneToolInput {
  bool leftClicked = false;  // pressed this frame
  bool leftDown = false;
  bool mods = false;  // Shift, Ctrl or Cmd
  bool alt = false;
  bool escape = false;     // no repeat
  bool backspace = false;  // repeats included
  bool enter = false;      // no repeat
};

// The outline of an area being clicked, as (s, t) on its road. Per document.
struct AreaDraft {
  uint32_t road = 0;  // 0 until the first point
  std::vector<vec2> points;
  vec2 hover{0.0f};
  bool hoverValid = false;

  bool empty() const { return points.empty(); }
  void clear() { *this = AreaDraft{}; }
};

// The Lanes tool: its mode, the options of each mode (kept for the whole
// run, never stored in the map) and the in-between records of the frame.
// Per document: the picks, strokes, preview and area outline; the options
// stay (reset()).
struct LanesState {
  int32_t lanesMode = LanesPick;
  int32_t laneChangeKind = ChangeLaneEnds;
  float taperLength = 0.0f;  // 0: the standard taper
  uint8_t taperShape = TaperSmooth;
  float alongSnap = 5.0f;  // metres; 0 or less: no snapping
  bool takeRoomFromEdge = true;
  RampOptions ramp;
  bool rampStale = true;  // the ramp preview is tried again
  int32_t paintMarking = 1;
  bool paintRoadLine = false;
  int32_t areaKind = 0;
  JoinSource joinSource;

  PickHit laneHover;  // rebuilt every frame
  WidthEdit widthEdit;
  PaintStroke paintStroke;
  PaintStroke paintHover;
  LanePreview lanePreview;
  AreaDraft areaDraft;  // the Areas mode's outline being clicked

  // Test seam: how many ramp trials ran on a copy of the map.
  int32_t rampTrials = 0;

  // What names the open map's roads goes with it.
  void reset() {
    joinSource = {};
    rampStale = true;
    laneHover = {};
    widthEdit = {};
    paintStroke = {};
    paintHover = {};
    lanePreview = {};
    areaDraft.clear();
  }
};

}  // namespace tarvane
