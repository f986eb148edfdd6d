#pragma once

#include <string>

#include "tools/drag_state.h"
#include "tools/picking.h"

namespace tarvane {

// Grid and height snapping of a drag: to the grid step and to 0.5 m.
struct DragSnap {
  bool on = false;
  float gridSize = 1.0f;
  float grid(float v) const;
  float height(float v) const;
};

// A drag starts to move once the mouse is 4 px from where it was pressed.
bool leftDeadZone(const DragState& drag, vec2 mouse);
// A road grabbed without modifiers becomes a new curve point where it was
// grabbed; the item and the primary selection become that point.
void bendToPoint(Network& network, GeoCache& cache, const PickScene& scene, DragState& drag,
                 ItemRef& selected);
// Moves a dragged node, curve point or prop to a position.
void moveDraggedItem(Network& network, GeoCache& cache, const ItemRef& item, vec3 pos);
// One frame of a drag that has left the dead zone. The scene's network is
// the one being edited; alt keeps a decal where it is across the road.
void dragStep(Network& network, GeoCache& cache, const PickScene& scene, DragState& drag,
              vec2 mouse, bool alt, DragSnap snap);
// The button came up: a moved node with a merge target merges into it.
// Returns the status text ("" for none) and resets the drag.
std::string dragRelease(Network& network, GeoCache& cache, DragState& drag, ItemRef& selected);

}  // namespace tarvane
