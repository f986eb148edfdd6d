#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "tools/item_ref.h"
#include "tools/lanes_state.h"
#include "tools/picking.h"

namespace tarvane {

// The Lanes tool without the Editor: its rules read the map, its geometry
// and the tool's state; its frame works on what the owner lends it.

// The multiple of step nearest to value, halves away from zero; value
// unchanged when step is 0 or less.
float snapToStep(float value, float step);

// What a lane change of the tool's kind passes to Profile::addLaneChange so
// that it follows the lane's direction of travel.
struct LaneChangeCall {
  int32_t code = 0;  // LaneChangeKind of the profile
  int32_t side = 1;
  uint8_t shape = TaperSmooth;
};
LaneChangeCall laneChangeCall(int32_t kind, int32_t dir, int32_t side, uint8_t shape);
// "The lane ends here" and so on: the status of a change made.
const char* laneChangeTitle(int32_t kind);
// The lane index the clicked lane has after the change: one up when a lane
// went in before it.
int32_t laneAfterChange(int32_t kind, int32_t lane, int32_t laneSide);

// The lane itself when it carries traffic, else the nearest drivable lane
// over 0.5 m wide at s (the lower index on a tie); -1 when none qualifies
// or road or lane is missing.
int32_t nearestTrafficLane(const Network& network, uint32_t road, int32_t lane, float s);
// +1 when t lies right of the lane's middle at s, else -1.
int32_t laneEdgeSide(const Profile& profile, int32_t lane, float s, float t);
// The road's profile with the tool's lane change at s; false with the
// reason in message, or false with nothing written when road, geometry or
// lane is missing.
bool previewLaneChange(const Network& network, const GeoCache& cache, const LanesState& state,
                       uint32_t road, int32_t lane, float s, Profile& profile, std::string& message,
                       std::string& note);

// Width points are grabbed this close to the pointer, pixels.
inline constexpr float kWidthPointGrab = 12.0f;
// The nearest of the pixels closer than radius to the mouse; -1 when none.
int32_t nearestPixel(const std::vector<vec2>& pixels, vec2 mouse, float radius);
// A lane edge dragged to offset u stops 0.1 m short of the lane's other edge.
float clampDraggedEdge(const Profile& profile, int32_t lane, int32_t side, float s, float u);
// The pointer's lateral offset from the frame on a banked road: measured
// along the plan part of the lateral axis and scaled back by its length.
float draggedOffset(const CurveFrame& frame, vec3 point);

// A stroke whose ends lie less than 1 m apart is a click.
inline bool strokeIsClick(const PaintStroke& stroke) {
  return std::abs(stroke.s1 - stroke.s0) < 1.0f;
}
// Paints the stroke onto the profile and says what was done. A click
// restyles the whole boundary (unless the road's own line is painted back)
// and drops its stretches; a drag paints the stretch.
std::string applyPaintStroke(Profile& profile, const PaintStroke& stroke, bool paintRoadLine,
                             int32_t paintMarking);

// A click of Pick lanes on a lane (or on nothing: a lane of kind ItemNone)
// with Shift, Ctrl or Cmd held or not. The list holds none or at least two.
void pickLaneClick(ItemRef& selected, std::vector<ItemRef>& laneSelection, const ItemRef& lane,
                   bool mods);

// Changes the mode and clears every in-between record (the area outline
// too); nothing when the mode is already current.
void setLanesMode(LanesState& state, int32_t mode);

// The lane is the primary selection or in the lane selection list.
bool isLaneSelected(const ItemRef& selected, const std::vector<ItemRef>& laneSelection,
                    uint32_t road, int32_t lane);

// The area outline's rules: the pointer's point with t kept between the
// road's outer edges, and whether the outline can become an area.
vec2 clampToRoad(const Profile& profile, float s, float t);
inline bool outlineCanFinish(const AreaDraft& draft) { return draft.points.size() >= 3; }
// A click this close to the first point finishes the outline, pixels.
inline constexpr float kFirstPointGrab = 12.0f;

// What the tool's frame and the lane edits work on, lent by their owner for
// one call (tools/ui/lanes_input.h fills it from the Editor): the map, the
// pointer with the picks under it, the selection and the owner's undo
// history, rebuild marks and status line.
struct LaneToolContext {
  Network& network;
  const GeoCache& cache;
  LanesState& state;
  PickScene scene;          // its camera and viewport also make the mouse ray
  vec2 mouse{0.0f};         // pixels
  bool uiHasMouse = false;  // the interface owns the pointer: no pick, no click
  bool typing = false;      // a text field has the keyboard: no key works
  ItemRef& selected;
  std::vector<ItemRef>& laneSelection;
  PickHit& hover;
  bool& contextMenuRequest;  // a right-click on a width point takes it
  bool& dirty;
  std::function<void()> pushUndo;
  // The undo step of an edit unless a field's drag or typing already took
  // it (fieldStep).
  std::function<void(bool fieldStep)> editStep;
  std::function<void()> dropLastUndo;
  std::function<void(uint32_t road)> markRoad;
  std::function<void(uint32_t node)> markNode;
  std::function<void(const std::string& text, float seconds)> status;
};

// One frame of the tool: the hover and preview records, then the active
// mode's clicks, drags and keys.
void laneToolFrame(const LaneToolContext& context, const LaneToolInput& in);
// Turns the outline into an area, one undo step; without ids or three
// points the map stays.
void finishArea(const LaneToolContext& context);

}  // namespace tarvane
