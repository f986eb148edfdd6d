#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/enums.h"
#include "openscenario/xosc_import.h"

namespace tarvane {

namespace {

constexpr float kSnapReach = 6.0f;       // metres outside a lane that still count as on it
constexpr float kSnapPlanReach = 40.0f;  // metres from a road's curve in plan
constexpr float kSnapRise = 4.0f;        // metres above or below the road
constexpr double kHeadingStep = 0.5;     // metres along the road to take the heading from

// OpenSCENARIO (x east, y north, z up) to the map's axes.
vec3 mapPointOf(double x, double y, double z) { return vec3(float(x), float(z), float(-y)); }

}  // namespace

bool OscImport::positionToWorld(const pugi::xml_node& position, vec3& point, float& heading) const {
  if (const pugi::xml_node w = position.child("WorldPosition")) {
    point = mapPointOf(evaluate(w.attribute("x"), 0.0), evaluate(w.attribute("y"), 0.0),
                       evaluate(w.attribute("z"), 0.0));
    heading = float(evaluate(w.attribute("h"), 0.0));
    return true;
  }
  const pugi::xml_node l = position.child("LanePosition");
  if (!l || !odrMap) return false;
  const XodrRoad* road = odrMap->road(l.attribute("roadId").value());
  if (!road) return false;
  const double length = std::max(road->length, 0.0);
  const double s = std::clamp(evaluate(l.attribute("s"), 0.0), 0.0, length);
  const std::optional<int32_t> id = toInt32(evaluate(l.attribute("laneId"), -1.0));
  const XodrLaneSection* section = road->sectionAt(s);
  if (!id || !section || !section->lane(*id)) return false;
  const double outer = laneOuterBorder(*road, *id, s);
  const int32_t innerId = *id >= 1 ? *id - 1 : *id + 1;
  const double inner = innerId == 0 || !section->lane(innerId) ? polyAt(road->laneOffset, s)
                                                               : laneOuterBorder(*road, innerId, s);
  const double t = evaluate(l.attribute("offset"), 0.0) + (inner + outer) / 2.0;
  if (!std::isfinite(t)) return false;
  const XodrPoint p = roadPoint(*road, s, t);
  const XodrPoint ahead = roadPoint(*road, std::min(s + kHeadingStep, length), t);
  double h = std::atan2(ahead.y - p.y, ahead.x - p.x);
  if (*id >= 1) h += std::numbers::pi;  // those lanes run against the reference line
  const pugi::xml_node orientation = l.child("Orientation");
  if (orientation && std::string(orientation.attribute("type").value()) == "relative")
    h += evaluate(orientation.attribute("h"), 0.0);
  point = mapPointOf(p.x, p.y, p.z);
  heading = float(h);
  return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

bool OscImport::snapToLane(vec3 point, float heading, LanePos& pos, bool& against,
                           bool anyLane) const {
  float best = kSnapReach;
  bool found = false;
  for (const Road& road : network.roads) {
    const RoadGeo* geo = cache.findRoad(road.id);
    if (!geo) continue;
    float d = 0.0f, t = 0.0f;
    const float s = geo->curve.project(point, &d, &t);
    if (!(d <= kSnapPlanReach)) continue;
    const CurveFrame frame = geo->curve.frameAt(s);
    if (std::fabs(point.y - frame.pos.y) > kSnapRise) continue;
    // A point past either end of the curve projects onto that end: how far
    // it lies beyond counts as outside every lane, or it would seem to lie
    // on a road it does not reach.
    const float beyond = std::sqrt(std::max(d * d - t * t, 0.0f));
    const Profile& profile = road.profile;
    for (size_t i = 0; i < profile.lanes.size(); ++i) {
      const ProfileLane& lane = profile.lanes[i];
      if (!anyLane && !lane.isDrivable() && lane.type != LaneBike) continue;
      const int32_t k = int32_t(i);
      const float c = (profile.boundaryAt(k, s) + profile.boundaryAt(k + 1, s)) / 2.0f;
      const float w = profile.laneWidthAt(k, s);
      const float v = std::hypot(std::max(std::fabs(t - c) - w / 2.0f, 0.0f), beyond);
      if (!(v < best)) continue;
      pos = LanePos{road.id, k, s, t - c};
      const float dir = lane.dir == 0 ? 1.0f : float(lane.dir);
      against =
          dir * (std::cos(heading) * frame.tangent.x - std::sin(heading) * frame.tangent.z) < 0.0f;
      best = v;
      found = true;
    }
  }
  return found;
}

}  // namespace tarvane
