/*
 * Builds the direction arrows of lanes, the end points of movements at a node and the tooltips
 * that go with them. laneArrowPath and movementEndPoint work in world space, while
 * distanceToPolyline and arrowHeadShape expect pixels, so a path has to be projected in between.
 * The order of a path's points carries the direction of travel, and the head is put on the last
 * one.
 */
#include "tools/lane_directions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>

#include "model/enums.h"
#include "tools/junction_editor.h"

namespace tarvane {

namespace {

constexpr float kArrowReach = 12.0f;       // metres along the lane
constexpr float kArrowReachShare = 0.45f;  // of the road between its setbacks
constexpr float kArrowLift = 0.15f;        // above the lane surface
constexpr int32_t kArrowPoints = 9;
constexpr float kDegenerateSegment = 1e-6f;  // squared pixels
constexpr float kHeadBackoff = 3.0f;         // pixels
constexpr float kHeadMinLength = 0.001f;     // pixels

}  // namespace

// The points run the way the traffic drives, so the last is the arrow's tip. Empty when the road,
// its geometry or the lane does not exist.
std::vector<vec3> laneArrowPath(const Network& network, const GeoCache& cache,
                                const JunctionArm& arm, int32_t lane) {
  const Road* road = network.findRoad(arm.road);
  const RoadGeo* geo = cache.findRoad(arm.road);
  if (!road || !geo || lane < 0 || size_t(lane) >= road->profile.lanes.size()) return {};
  const float open = geo->curve.length - geo->startSetback - geo->endSetback;
  // The share keeps arrows from both ends of a short road apart: 20 m between the setbacks gives 9
  // m each and a 2 m gap. At 40 m the 12 m limit applies.
  const float reach = std::min(kArrowReach, kArrowReachShare * open);
  const float outer = arm.atEnd ? arm.s - reach : arm.s + reach;
  const int32_t dir = road->profile.lanes[size_t(lane)].dir;
  // dir 1 drives along s and so arrives at the road's end; dir -1 arrives at its start. With the
  // arm at the end, s 100 and reach 12, an arriving lane runs from 88 to 100 and a leaving one
  // from 100 to 88.
  const bool arriving = arm.atEnd ? dir == 1 : dir == -1;
  const float start = arriving ? outer : arm.s;
  const float end = arriving ? arm.s : outer;
  const Profile& p = road->profile;
  std::vector<vec3> points;
  points.reserve(kArrowPoints);
  for (int32_t k = 0; k < kArrowPoints; ++k) {
    const float s = start + float(k) / float(kArrowPoints - 1) * (end - start);
    const CurveFrame f = geo->curve.frameAt(s);
    const float t = p.laneCenterOffset(lane, s);
    points.push_back(f.pos + f.lateral * t + vec3(0.0f, p.laneHeightAt(s, t) + kArrowLift, 0.0f));
  }
  return points;
}

// Fewer than two points give 1e9, which any sensible pick radius rejects.
float distanceToPolyline(const std::vector<vec2>& points, vec2 p) {
  if (points.size() < 2) return 1e9f;
  float best = 1e9f;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const vec2 a = points[i];
    const vec2 ab = points[i + 1] - a;
    const float len2 = glm::dot(ab, ab);
    vec2 q = a;
    if (len2 > kDegenerateSegment) q = a + ab * std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
    best = std::min(best, glm::length(p - q));
  }
  return best;
}

ArrowHeadShape arrowHeadShape(const std::vector<vec2>& points, float size) {
  ArrowHeadShape head;
  if (points.empty()) return head;
  const vec2 last = points.back();
  vec2 from = points.front();
  // Looks back for a point more than 3 pixels from the tip, since a tiny last segment would give
  // an erratic direction. The decrement inside the condition lets the unsigned index stop after 0;
  // if nothing is far enough, the first point serves.
  for (size_t i = points.size() - 1; i-- > 0;) {
    if (glm::length(last - points[i]) > kHeadBackoff) {
      from = points[i];
      break;
    }
  }
  const float length = glm::length(last - from);
  if (length < kHeadMinLength) return head;
  const vec2 d = (last - from) / length;
  // With size 10 the tip lies 4 pixels past the last point, and the base 10 behind it and 6 to
  // either side.
  const vec2 across = vec2(d.y, -d.x) * (0.6f * size);
  head.drawn = true;
  head.tip = last + d * (0.4f * size);
  head.left = last - d * size + across;
  head.right = last - d * size - across;
  return head;
}

// Only the four known values are narrowed to uint8_t, so a larger number cannot wrap round to one
// of them.
const char* turnName(int32_t turn) {
  switch (turn) {
    case TurnLeft:
    case TurnStraight:
    case TurnRight:
    case TurnU:
      return junctionTurnLabel(uint8_t(turn));
    default:
      return turn > TurnU ? "turn" : "";
  }
}

std::string directionTooltip(const DirectionHover& h) {
  // snprintf cuts the text at 159 characters, so longer wording needs a larger buffer.
  char text[160];
  if (h.kind == 1) {
    std::snprintf(text, sizeof text, "Click: this lane %s instead (up to the road's nearest point)",
                  h.arriving ? "leaves" : "arrives");
  } else if (h.kind == 2) {
    const char* name = turnName(h.turn);
    if (!h.allowed)
      std::snprintf(text, sizeof text, "%s: not allowed from this road. Click: allow it", name);
    else if (h.active)
      std::snprintf(text, sizeof text,
                    "%s from lane %d. Click: this lane stops making it  |  Alt+click: ban it for "
                    "the whole road",
                    name, h.lane + 1);
    else
      std::snprintf(text, sizeof text,
                    "%s: lane %d does not make it. Click: it may  |  Alt+click: ban it for the "
                    "whole road",
                    name, h.lane + 1);
  } else {
    return {};
  }
  return text;
}

// The point is the middle of the span of all traffic lanes running the wanted way, and the
// direction is that of travel: into the node when arriving, out of it when leaving. On false
// neither is written.
bool movementEndPoint(const Network& network, const GeoCache& cache, uint32_t road, uint32_t node,
                      bool arriving, vec3& point, vec3& direction) {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? cache.findRoad(road) : nullptr;
  if (!geo || (r->a != node && r->b != node)) return false;
  // A road with both ends at this node is taken at its end b.
  const bool atEnd = r->b == node;
  const float s = atEnd ? geo->curve.length - geo->endSetback : geo->startSetback;
  // Along s the traffic runs into the node at the road's end b.
  const int32_t wanted = (atEnd == arriving) ? 1 : -1;
  // The span starts inverted, so it stays lo > hi when no lane fits. Two lanes with edges 0 to 3.5
  // and 3.5 to 7 give 0 to 7 and the middle 3.5.
  float lo = 1e30f, hi = -1e30f;
  for (int32_t i = 0; i < int32_t(r->profile.lanes.size()); ++i) {
    const ProfileLane& lane = r->profile.lanes[size_t(i)];
    if (!laneType(lane.type)->traffic || lane.dir != wanted) continue;
    lo = std::min(lo, r->profile.boundaryAt(i, s));
    hi = std::max(hi, r->profile.boundaryAt(i + 1, s));
  }
  if (lo > hi) return false;
  const CurveFrame f = geo->curve.frameAt(s);
  point = f.pos + f.lateral * (0.5f * (lo + hi)) + vec3(0.0f, 0.3f, 0.0f);
  direction = f.tangent * float(wanted);
  return true;
}

}  // namespace tarvane
