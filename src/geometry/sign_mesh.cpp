#include "geometry/sign_mesh.h"

namespace tarvane {

// Hook: sign poles and plates are not built yet; the road builder already
// passes every sign of the road with its position and facing.
void buildSignMesh(int32_t, float, vec3, vec3, MeshData&) {}

}  // namespace tarvane
