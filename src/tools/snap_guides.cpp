/*
 * Pulls the cursor point of a road being drawn onto a helpful straight line. It first gathers
 * candidate directions, from roads at the start node and from the nearest road, then tests each as
 * a line through the origin. Distances to roads are measured in the map, but the final reach is
 * judged in screen pixels, so it feels the same at any zoom.
 */
#include "tools/snap_guides.h"

#include <glm/geometric.hpp>
#include <vector>

namespace tarvane {

namespace {

constexpr float kGuidePixels = 9.0f;
constexpr float kTangentMinAhead = 1.0f;  // tangent guides only run forward
constexpr float kParallelMin = 2.0f;
constexpr float kParallelMax = 80.0f;

struct Candidate {
  vec3 direction;
  int32_t kind;
};

// The plan direction, unit; false when it has no length there.
bool planUnit(vec3 d, vec3& out) {
  d.y = 0.0f;
  const float len = glm::length(d);
  // Written as a negation so that a NaN length is refused too.
  if (!(len > 1e-6f)) return false;
  out = d / len;
  return true;
}

// The road's curve once it has two frames: a direction at both ends.
const RoadCurve* curveWithEnds(const GeoCache& cache, uint32_t road) {
  const RoadGeo* geo = cache.findRoad(road);
  return geo && geo->curve.frames.size() >= 2 ? &geo->curve : nullptr;
}

}  // namespace

bool snapToGuides(const PickScene& scene, const GuideSource& source, vec3 origin, vec3& point,
                  SnapGuide& guide) {
  guide = SnapGuide{};
  vec2 cursor;
  if (!worldToScreen(scene.camera, scene.viewport, point, cursor)) return false;
  const Network& net = *scene.network;
  const GeoCache& cache = *scene.cache;

  std::vector<Candidate> candidates;
  if (!source.hasBendPoint) {
    for (uint32_t id : net.roadsAtNode(source.from)) {
      if (id == source.skipRoad) continue;
      const Road* road = net.findRoad(id);
      const RoadCurve* curve = curveWithEnds(cache, id);
      if (!road || !curve) continue;
      // Pointing away from the road, out of its end at the node.
      const vec3 t = road->b == source.from ? curve->frameAt(curve->length).tangent
                                            : -curve->frameAt(0.0f).tangent;
      vec3 d;
      if (planUnit(t, d)) candidates.push_back({d, 1});
    }
  }
  const Road* nearest = nullptr;
  float nearestDist = 1e30f, nearestS = 0.0f;
  for (const Road& road : net.roads) {
    if (road.id == source.skipRoad) continue;
    const RoadCurve* curve = curveWithEnds(cache, road.id);
    if (!curve) continue;
    float dist = 1e30f;
    const float s = curve->project(point, &dist);
    if (dist < nearestDist) {
      nearest = &road;
      nearestDist = dist;
      nearestS = s;
    }
  }
  // On top of a road, or far from all of them, a parallel line is not offered.
  if (nearest && nearestDist > kParallelMin && nearestDist < kParallelMax) {
    vec3 d;
    if (planUnit(curveWithEnds(cache, nearest->id)->frameAt(nearestS).tangent, d))
      candidates.push_back({d, 2});
  }

  // The first line in reach wins, not the closest. Tangents were added first, so they go before
  // the parallel.
  for (const Candidate& c : candidates) {
    // Signed distance along the unit direction: from the origin, the point (3, 4) on a guide along
    // x gives 3.
    const float m = (point.x - origin.x) * c.direction.x + (point.z - origin.z) * c.direction.z;
    if (c.kind == 1 && m < kTangentMinAhead) continue;
    const vec3 onLine(origin.x + c.direction.x * m, point.y, origin.z + c.direction.z * m);
    vec2 px;
    if (!worldToScreen(scene.camera, scene.viewport, onLine, px)) continue;
    if (glm::length(px - cursor) > kGuidePixels) continue;
    point.x = onLine.x;
    point.z = onLine.z;
    guide.active = true;
    guide.origin = origin;
    // Only a parallel can have a negative m here, and it is flipped to point towards the cursor.
    guide.direction = m < 0.0f ? -c.direction : c.direction;
    guide.kind = c.kind;
    return true;
  }
  return false;
}

}  // namespace tarvane
