#pragma once

#include <cstdint>

#include "model/types.h"

namespace tarvane {

// The guide line a drawn road's cursor point is pulled onto: the straight
// continuation of a road at the segment's start (kind 1) or a line from the
// start parallel to the nearest road (kind 2).
struct SnapGuide {
  bool active = false;
  vec3 origin{0.0f};
  vec3 direction{1.0f, 0.0f, 0.0f};  // unit, horizontal, from the origin towards the point
  int32_t kind = 0;
};

}  // namespace tarvane
