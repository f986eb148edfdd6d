/*
 * Turns the stored placement of decals and signs into world positions and directions. Items on a
 * road are resolved through the road's cached curve, so the cache has to be up to date with the
 * network; without a curve the functions return false and the outputs must not be used.
 */
#include "tools/item_pose.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "model/enums.h"

namespace tarvane {

namespace {

// A road's cached curve, or null when the road or its geometry is missing.
const RoadCurve* cachedCurve(const Network& network, const GeoCache& cache, uint32_t road) {
  // The network is asked as well, so a curve still cached for a removed road is not used.
  if (!network.findRoad(road)) return nullptr;
  const RoadGeo* geo = cache.findRoad(road);
  if (!geo || geo->curve.frames.empty()) return nullptr;
  return &geo->curve;
}

// The tangent made horizontal; the nudge keeps a vertical tangent finite.
vec3 flatTangent(const CurveFrame& frame) {
  return glm::normalize(vec3(frame.tangent.x + 1e-6f, 0.0f, frame.tangent.z));
}

}  // namespace

bool decalPose(const Network& network, const GeoCache& cache, const Decal& decal, vec3& centre,
               vec3& along, vec3& across, float& acrossSize) {
  const DecalKind* picture = decalKind(decal.kind);
  // A rotated picture lies turned in the atlas, so its sides swap. An unrotated one of 100 by 400
  // has aspect 0.25, and a length of 4 m makes it 1 m across.
  const float aspect =
      picture->rotated ? picture->atlasH / picture->atlasW : picture->atlasW / picture->atlasH;
  acrossSize = decal.length * aspect;
  const float a = glm::radians(decal.rot);
  // Road 0 means the decal lies free on the ground: at 0 degrees it runs along +x, at 90 along +z.
  if (decal.road == 0) {
    centre = decal.pos;
    along = vec3(std::cos(a), 0.0f, std::sin(a));
    across = vec3(-std::sin(a), 0.0f, std::cos(a));
    return true;
  }
  const RoadCurve* curve = cachedCurve(network, cache, decal.road);
  if (!curve) return false;
  const Road* road = network.findRoad(decal.road);
  const CurveFrame frame = curve->frameAt(decal.s);
  const float h = road->profile.laneHeightAt(decal.s, decal.t);
  centre = frame.pos + frame.lateral * decal.t + vec3(0.0f, h, 0.0f);
  const vec3 tangent = glm::normalize(vec3(frame.tangent.x, 0.0f, frame.tangent.z));
  along = tangent * std::cos(a) + frame.lateral * std::sin(a);
  across = frame.lateral * std::cos(a) - tangent * std::sin(a);
  return true;
}

bool signPose(const Network& network, const GeoCache& cache, const Sign& sign, vec3& position,
              vec3& facing) {
  const RoadCurve* curve = cachedCurve(network, cache, sign.road);
  if (!curve) return false;
  // A sign whose s lies past the end of the curve stands at the end.
  const CurveFrame frame = curve->frameAt(std::clamp(sign.s, 0.0f, curve->length));
  position = frame.pos + frame.lateral * sign.lateral;
  facing = flatTangent(frame);
  // A positive facing looks back against the road's direction, towards traffic coming along it.
  if (sign.facing > 0) facing = -facing;
  return true;
}

}  // namespace tarvane
