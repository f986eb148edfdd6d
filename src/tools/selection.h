#pragma once

#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/camera.h"
#include "tools/drag_state.h"
#include "tools/item_ref.h"

namespace tarvane {

// The selection state of the Select tool, borrowed from its owner.
struct SelectionRefs {
  ItemRef& selected;                     // the primary selection
  std::vector<ItemRef>& list;            // the selected points
  ItemRef& rangeAnchor;                  // where a Shift range starts
  std::vector<uint32_t>& rangeRoads;     // roads passed by ranges
  std::vector<uint32_t>& selectedRoads;  // roads picked with Cmd+click
};

// Geometry queues: the road and its end nodes, or one node's junction.
void markRoadDirty(const Network& network, GeoCache& cache, uint32_t road);
void markNodeDirty(GeoCache& cache, uint32_t node);
// Every road at the node, with their end nodes.
void markRoadsAt(const Network& network, GeoCache& cache, uint32_t node);

// The item is still in the map (lanes and curve points by index).
bool itemExists(const Network& network, const ItemRef& item);
// An existing node, or a curve point within its road's control points.
bool handleExists(const Network& network, const ItemRef& item);
vec3 handlePosition(const Network& network, const ItemRef& item);
void setHandlePosition(Network& network, GeoCache& cache, const ItemRef& item, vec3 pos);

// The chain of points along roads from one point to another; roads gets
// the roads passed. Empty when they are not connected.
std::vector<ItemRef> pointsBetween(const Network& network, const ItemRef& from, const ItemRef& to,
                                   std::vector<uint32_t>& roads);
// Range roads plus roads with both end nodes selected, sorted, existing only.
std::vector<uint32_t> selectedRoadIds(const Network& network, const std::vector<ItemRef>& list,
                                      const std::vector<uint32_t>& rangeRoads);

// The items a group operation works on: existing nodes and curve points.
std::vector<ItemRef> pointOpItems(const Network& network, const std::vector<ItemRef>& list);
// Group operations 0 to 9 on those items (raise, set height, level, snap to
// terrain, even grade, smooth, move, rotate, scale, straighten).
void applyPointOp(Network& network, GeoCache& cache, const std::vector<ItemRef>& items, int32_t op,
                  float value, vec3 offset);

// Drops references to items that are gone; an emptied primary empties the
// lane selection unless it is a lane.
void validateSelection(const Network& network, SelectionRefs sel,
                       std::vector<ItemRef>& laneSelection);

// Ends a rubber band from start to end (pixels). Returns the status text
// ("" when none is due).
std::string finishBoxSelection(const Network& network, const Camera& camera, vec2 viewport,
                               vec2 start, vec2 end, bool additive, SelectionRefs sel);

// What a left click on the hovered item asks for.
enum ClickOutcome : int32_t {
  ClickBox,   // nothing hovered: a rubber band starts
  ClickDone,  // the selection changed; nothing else to do
  ClickDrag,  // the item is selected and a drag is to be armed
};
struct ClickModifiers {
  bool shift = false;
  bool cmd = false;  // Ctrl or Super
  bool alt = false;
};
// The selection rules of one left click; status gets a message with its
// seconds (0 for none).
ClickOutcome clickSelect(const Network& network, const PickHit& hit, ClickModifiers mods,
                         SelectionRefs sel, std::string& status, float& statusSeconds);
// The drag a click on the hit arms, with the mouse and its ray at the press.
DragState armDrag(const Network& network, const GeoCache& cache, const PickHit& hit,
                  const std::vector<ItemRef>& list, vec2 mouse, const Ray& pressRay,
                  ClickModifiers mods);
// The drag a click on the gizmo arms (knob: the raise knob, else the handle).
DragState armGizmoDrag(const Network& network, const ItemRef& primary,
                       const std::vector<ItemRef>& list, vec2 mouse, bool knob);

}  // namespace tarvane
