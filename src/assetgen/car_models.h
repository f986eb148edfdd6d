#pragma once

#include <vector>

#include "assetgen/prop_models.h"

namespace tarvane {

// The drive's car pack folder under the assets folder.
inline constexpr const char* kCarPackFolder = "tarvane-car";

// The car the user drives, as two models: "car-body" (front towards +z, the
// ground at y 0) and "car-wheel" (its hub at the origin, turning about x,
// the hub cap towards -x). The wheels sit at x = +-0.872, z = +-1.436 and
// have a radius of 0.402, the placement the drawing of the car expects.
std::vector<NamedModel> carModels();

}  // namespace tarvane
