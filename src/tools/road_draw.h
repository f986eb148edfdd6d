#pragma once

#include <cstdint>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "tools/item_ref.h"
#include "tools/picking.h"
#include "tools/road_draw_state.h"
#include "tools/snap_guide.h"

namespace tarvane {

// How new points are placed.
struct DrawOptions {
  bool onTerrain = true;  // on the ground plus height, else at the height
  float height = 0.0f;    // metres: the offset on the ground or the absolute height
  bool angleSnap = true;  // 15 degree headings
  bool gridSnap = false;
  float gridSize = 1.0f;  // metres
};

// One frame's pointer as the cursor sees it.
struct DrawPointer {
  vec2 mouse{0.0f};  // pixels
  bool overUi = false;
  bool alt = false;           // frees the angle and the guides
  vec3 lastCursor{0.0f};      // kept where no point is found
  int32_t neighbourEnd = -1;  // a neighbouring map's road end under the pointer
  vec3 neighbourEndPos{0.0f};
};

// Where the cursor lands and what it snapped to.
struct DrawCursor {
  PickHit hover;  // a node, a road with s and t, or nothing
  vec3 point{0.0f};
  int32_t bindCandidate = -1;
  SnapGuide guide;
};

// The cursor point of one frame: a neighbouring road end, a node, a road
// (its end node within 3 m of either end), else a free point with grid,
// angle and guide snapping, kept inside the terrain and pulled onto its
// edge within 3 m.
DrawCursor drawCursorAt(const PickScene& scene, const RoadDrawState& state,
                        const DrawOptions& options, const DrawPointer& pointer);

// The provisional end node follows the point; the provisional road takes
// the bend points and the profile.
void followCursor(Network& network, GeoCache& cache, const RoadDrawState& state,
                  const Profile& profile, vec3 point);

// A copy of the template between two nodes with a fresh id and no control
// points, appended to the roads; null when no id is left.
Road* addRoadFromTemplate(Network& network, const Road& tmpl, uint32_t from, uint32_t to);

// What a left click does.
enum DrawClick : int32_t {
  DrawClickStart,   // not drawing: a draw starts (one undo step)
  DrawClickBend,    // a bend point is added
  DrawClickCancel,  // on the start: the draw ends
  DrawClickFinish,  // the segment ends (one undo step)
};
DrawClick drawClickKind(const Network& network, const RoadDrawState& state,
                        const DrawCursor& cursor, bool shift, bool curveMode);

// Starts a draw at the cursor: on its node, splitting its road, or at a new
// node. False when too few ids are left; the map is then unchanged.
bool startRoadDraw(Network& network, GeoCache& cache, RoadDrawState& state, const Road& tmpl,
                   const DrawCursor& cursor);

// Ends the segment at the cursor and, unless it ended on a node, a road or
// a neighbouring road end without cmd, goes on from its end. finished gets
// the road made. False when too few ids are left; the map is then unchanged.
bool finishRoadSegment(Network& network, GeoCache& cache, RoadDrawState& state, const Road& tmpl,
                       const DrawCursor& cursor, bool cmd, uint32_t& finished);

// Removes the provisional road and end node, and the start node when the
// draw left it without roads; the finished roads stay.
void cancelRoadDraw(Network& network, GeoCache& cache, RoadDrawState& state);

}  // namespace tarvane
