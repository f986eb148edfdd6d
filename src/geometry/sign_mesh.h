#pragma once

#include "geometry/mesh_data.h"

namespace tarvane {

// One road sign: pole and plate, the plate's faces in the overlay layer.
// The position is the pole's foot on the surface; facing is where the front
// looks (its y ignored).
void buildSignMesh(int32_t kind, float value, vec3 position, vec3 facing, MeshData& mesh);

}  // namespace tarvane
