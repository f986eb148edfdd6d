#pragma once

#include <cstdint>

#include "tools/picking.h"
#include "tools/snap_guide.h"

namespace tarvane {

// What the guide search reads of a running road draw.
struct GuideSource {
  uint32_t from = 0;          // the node the segment starts from
  uint32_t skipRoad = 0;      // the provisional road: never a guide
  bool hasBendPoint = false;  // a bent segment gets no tangent guide
};

// Pulls point onto the continuation of a road at the start node (tangent)
// or onto a line from origin parallel to the nearest road, when the line
// passes within 9 px of the point on the screen; only x and z move. guide
// is cleared first and holds the line that won; false when none did.
bool snapToGuides(const PickScene& scene, const GuideSource& source, vec3 origin, vec3& point,
                  SnapGuide& guide);

}  // namespace tarvane
