/*
 * Turns a road, lane and distance into a world point and driving direction by sampling the curve's
 * frame once and stepping sideways from it.
 */
#include "geometry/lane_position.h"

#include <algorithm>

namespace tarvane {

bool lanePositionToWorld(const Network& network, const GeoCache& cache, const LanePos& pos,
                         vec3& point, vec3* dir) {
  const Road* road = network.findRoad(pos.road);
  const RoadGeo* geo = cache.findRoad(pos.road);
  if (!road || !geo || road->profile.lanes.empty()) return false;
  const float s = std::clamp(pos.s, 0.0f, std::max(geo->curve.length, 0.0f));
  const CurveFrame frame = geo->curve.frameAt(s);
  const int32_t lane = std::clamp(pos.lane, 0, int32_t(road->profile.lanes.size()) - 1);
  const float t = road->profile.laneCenterOffset(lane, s) + pos.lateral;
  // The height is read at t, lateral shift included, so a point pushed sideways gets the surface
  // found there.
  const float h = road->profile.laneHeightAt(s, t);
  point = frame.pos + frame.lateral * t + vec3(0.0f, h, 0.0f);
  if (dir) *dir = float(road->laneDirection(lane)) * frame.tangent;
  return true;
}

}  // namespace tarvane
