#pragma once

#include "geometry/mesh_data.h"
#include "model/network.h"

namespace tarvane {

// Model-to-world matrix of a prop: its scale times its catalogue model's
// (the prop's own when the model is not in the catalogue), turned about +y
// by the yaw, then moved to its position.
mat4 propMatrix(const Prop& prop);

}  // namespace tarvane
