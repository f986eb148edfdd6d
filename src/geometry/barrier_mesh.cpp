#include "geometry/barrier_mesh.h"

#include <glm/geometric.hpp>

#include "geometry/road_mesh.h"

namespace tarvane {

// Hook: barrier geometry is not built yet. Until it is, no barrier has a span
// and none is appended; the road builder already calls both.
bool GeoCache::barrierSpan(const Network&, const Barrier&, float& from, float& to) const {
  from = to = 0.0f;
  return false;
}

void buildBarrierMesh(MeshData&, const RoadCurve&, const Profile&, const Barrier&, float, float) {}

void boxMesh(MeshData& mesh, vec3 centre, vec3 a, vec3 b, float ha, float hb, float y0, float y1,
             vec3 tint, float material) {
  auto flat = [](vec3 v) {
    v.y = 0.0f;
    const float len = glm::length(v);
    return len > 1e-9f ? v / len : vec3(1.0f, 0.0f, 0.0f);
  };
  const vec3 fa = flat(a) * ha;
  const vec3 fb = flat(b) * hb;
  const vec3 c(centre.x, 0.0f, centre.z);
  const vec3 corners[4] = {c - fa - fb, c + fa - fb, c + fa + fb, c - fa + fb};
  const vec3 low(0.0f, y0, 0.0f);
  const vec3 high(0.0f, y1, 0.0f);
  // Outward side normals: the corners run one way round, so the edge's plan
  // perpendicular points out or in for all four; pick by the centre.
  for (int i = 0; i < 4; ++i) {
    const vec3 p = corners[i];
    const vec3 q = corners[(i + 1) % 4];
    vec3 n = flat(vec3(-(q.z - p.z), 0.0f, q.x - p.x));
    if (glm::dot(n, (p + q) * 0.5f - c) < 0.0f) n = -n;
    const uint32_t v0 = addSolidVertex(mesh, p + low, n, tint, material);
    const uint32_t v1 = addSolidVertex(mesh, q + low, n, tint, material);
    const uint32_t v2 = addSolidVertex(mesh, q + high, n, tint, material);
    const uint32_t v3 = addSolidVertex(mesh, p + high, n, tint, material);
    addQuad(mesh, v0, v1, v2, v3);
  }
  const vec3 up(0.0f, 1.0f, 0.0f);
  uint32_t top[4];
  for (int i = 0; i < 4; ++i) top[i] = addSolidVertex(mesh, corners[i] + high, up, tint, material);
  addQuad(mesh, top[0], top[1], top[2], top[3]);
}

}  // namespace tarvane
