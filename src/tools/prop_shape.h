#pragma once

#include <functional>
#include <string>

#include "model/types.h"

namespace tarvane {

// What the sight check needs of a prop's loaded model, in model units: its
// bounds and the plan rectangles (x, z) of its lowest k + 1 eighths of height,
// k = 0..7; an empty band has lo above hi.
struct PropModelShape {
  vec3 boundsMin{0.0f};
  vec3 boundsMax{0.0f};
  vec2 footprintMin[8]{};
  vec2 footprintMax[8]{};
};

// The shape of a prop's model; false when the model is unknown or not loaded.
using PropShapeLookup = std::function<bool(const std::string& model, PropModelShape& shape)>;

}  // namespace tarvane
