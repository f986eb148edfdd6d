#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/sim_impl.h"

namespace tarvane {

namespace {

// Below this speed, m/s, a vehicle does not start a change for its way.
constexpr float kWayChangeSpeed = 0.5f;
// A change for the way at a split takes this long per lane width (3.5 m)
// crossed, s, as a route's lane change; and at the least what keeps the
// sideways pull of the easing curve (6 d / T^2) within a driver's 3 m/s^2.
constexpr float kWayChangePerLane = 3.0f;
constexpr float kLaneWidth = 3.5f;
constexpr float kEaseAccel = 3.0f;
// Room, m, left before the split when the change is done.
constexpr float kWayChangeRoom = 10.0f;
// Less than this across, m, a vehicle takes its new lane as it is.
constexpr float kEaseSlack = 0.05f;
// How far apart, m, a lane's end and the start of a lane across a split
// may lie for the one to lead into the other.
constexpr float kSplitReach = 3.5f;
// Narrower than this, m, a lane where it starts (a taper's point) is none
// to join, as for the routing.
constexpr float kSplitLeastLane = 0.3f;

// Less than this share of a change left, its course is too steep to follow
// on from a place off its line: the vehicle eases over afresh.
constexpr float kOnwardLeast = 0.05f;

float easeTime(float across) { return std::sqrt(6.0f * std::fabs(across) / kEaseAccel); }

// A lane growing less than this, m, over this step, m, has stopped widening.
constexpr float kWidenStep = 2.0f;
constexpr float kSettled = 0.02f;

// How far ahead, m, within `reach`, the lane stops widening; 0 where it is
// already settled, `reach` where it widens all the way.
float settledAhead(const Profile& profile, int32_t lane, float s, float dir, float reach) {
  for (float d = 0.0f; d < reach; d += kWidenStep) {
    const float at = s + dir * d;
    if (profile.laneWidthAt(lane, at + dir * kWidenStep) - profile.laneWidthAt(lane, at) < kSettled)
      return d;
  }
  return reach;
}

}  // namespace

const ScenarioSim::Impl::RoadTurns& ScenarioSim::Impl::roadTurnsOf(uint32_t road,
                                                                   const RoadGeo& g) {
  if (road < turnsById.size() && turnsById[road]) return *turnsById[road];
  auto found = roadTurns.find(road);
  if (found != roadTurns.end()) return found->second;
  RoadTurns turns = lineTurns(g.curve);
  const RoadTurns& kept = roadTurns.emplace(road, std::move(turns)).first->second;
  // The map keeps its values where they are as it grows.
  if (!roadById.empty()) {
    if (turnsById.size() < roadById.size()) turnsById.resize(roadById.size(), nullptr);
    if (road < turnsById.size()) turnsById[road] = &kept;
  }
  return kept;
}

float ScenarioSim::Impl::laneBendCap(const SimVehicle& v, uint32_t roadId, int32_t lane, float dir,
                                     float s, float before, float reach, float brake, float bdt) {
  const Road* road = roadOf(roadId);
  const RoadGeo* g = geoOf(roadId);
  if (!(reach > 0.0f) || !road || !g || lane < 0 || lane >= int32_t(road->profile.lanes.size()))
    return 1e9f;
  const RoadTurns& turns = roadTurnsOf(roadId, *g);
  if (!(turns.most > 0.0f)) return 1e9f;
  const float sc = std::clamp(s, 0.0f, g->curve.length);
  // The vehicle's offset holds right of its way, whichever way the line runs.
  const float offset =
      road->profile.laneCenterOffset(lane, sc) + (v.dir * dir < 0.0f ? -v.lateral : v.lateral);
  // The tightest the lane turns anywhere: a vehicle slow enough for it
  // needs no look along the road.
  const float worst = turns.most / std::max(1.0f - std::fabs(offset) * turns.most, kLeastStretch);
  const float tightest = smallestTurnRadius(v.halfLength);
  if (worst * tightest <= 1.0f && v.speed * v.speed <= kBendSideAccel / worst) return 1e9f;
  const float least =
      laneBendLeast(g->curve, turns, offset, sc, dir, before, reach, brake, v.halfLength, tightest);
  if (least == std::numeric_limits<float>::infinity()) return 1e9f;
  return std::min(1e9f, std::sqrt(bdt * bdt + least) - bdt);
}

uint32_t ScenarioSim::Impl::wantedRoad(const SimVehicle& v, uint32_t node) const {
  const std::vector<uint32_t>& roads = network->roadsAtNode(node);
  const auto here = [&roads, &v](uint32_t r) {
    return r != 0 && r != v.road && std::find(roads.begin(), roads.end(), r) != roads.end();
  };
  if (here(v.preferredRoad)) return v.preferredRoad;
  for (size_t i = ownLegOf(v); i < v.plan.legs.size(); ++i)
    if (v.plan.legs[i].road != v.road) return here(v.plan.legs[i].road) ? v.plan.legs[i].road : 0;
  return 0;
}

bool ScenarioSim::Impl::splitWay(const SimVehicle& v, uint32_t node, int32_t lane, LaneStep& way) {
  const uint32_t want = wantedRoad(v, node);
  const std::vector<LaneStep> steps = laneGraph.successors({v.road, lane, v.dir > 0 ? 1 : -1});
  if (!steps.empty()) {
    way = steps.front();
    for (const LaneStep& st : steps)
      if (st.road == want) {
        way = st;
        break;
      }
    return true;
  }
  // Lanes the routing leaves unjoined, their centres a little too far
  // apart: the nearest leaving lane within a lane's width, the wanted
  // road's first.
  const Road* road = roadOf(v.road);
  const RoadGeo* g = geoOf(v.road);
  if (!road || !g || lane < 0 || lane >= int32_t(road->profile.lanes.size())) return false;
  const float end = std::clamp(v.dir > 0 ? g->curve.length - g->endSetback : g->startSetback, 0.0f,
                               g->curve.length);
  const vec3 from = g->curve.pointAt(end, road->profile.laneCenterOffset(lane, end), 0.0f);
  float best = kSplitReach;
  bool found = false, wanted = false;
  std::vector<float> bounds;
  for (const uint32_t r : network->roadsAtNode(node)) {
    const Road* next = roadOf(r);
    const RoadGeo* ng = geoOf(r);
    if (r == v.road || !next || !ng) continue;
    const int32_t away = next->a == node ? 1 : -1;
    const float e = std::clamp(away > 0 ? ng->startSetback : ng->curve.length - ng->endSetback,
                               0.0f, ng->curve.length);
    next->profile.boundariesAt(e, bounds);
    for (int32_t l = 0; l + 1 < int32_t(bounds.size()); ++l) {
      if (!next->profile.lanes[size_t(l)].isDrivable() || next->laneDirection(l) != away ||
          bounds[size_t(l) + 1] - bounds[size_t(l)] < kSplitLeastLane)
        continue;
      const vec3 c = ng->curve.pointAt(e, (bounds[size_t(l)] + bounds[size_t(l) + 1]) / 2.0f, 0.0f);
      const float d = planDistance(from, c);
      if (d >= kSplitReach || (wanted && r != want) || (d >= best && (r != want || wanted)))
        continue;
      best = d;
      found = true;
      wanted = r == want;
      way = LaneStep{r, l, away, node, TurnStraight, {}};
    }
  }
  return found;
}

void ScenarioSim::Impl::keepToSplitWay(int32_t index, SimVehicle& v) {
  if (v.pedestrian || v.fixed || v.laneChange < 1.0f || v.speed < kWayChangeSpeed) return;
  const Road* road = roadOf(v.road);
  const RoadGeo* g = geoOf(v.road);
  if (!road || !g) return;
  const uint32_t nodeId = v.dir > 0 ? road->b : road->a;
  const Node* node = nodeOf(nodeId);
  if (!node || !node->split) return;
  const float end = v.dir > 0 ? g->curve.length - g->endSetback : g->startSetback;
  const float m = (end - v.s) * v.dir;
  // Farther than the widest change needs the split is none of its business yet.
  std::vector<float> bounds;
  road->profile.boundariesAt(std::clamp(v.s, 0.0f, g->curve.length), bounds);
  if (bounds.size() < 2) return;
  const float widest = bounds.back() - bounds.front();
  if (m > v.speed * kWayChangePerLane * widest / kLaneWidth + v.halfLength + kWayChangeRoom) return;
  // Its way is the wanted road's, or any where its lane leads nowhere.
  const uint32_t want = wantedRoad(v, nodeId);
  LaneStep way;
  const bool leads = splitWay(v, nodeId, v.lane, way);
  if (leads && (want == 0 || way.road == want)) return;
  // The nearest lane of the vehicle's way, wide enough for it here, whose
  // way goes there.
  const int32_t travel = road->laneDirection(v.lane);
  const auto centre = [&bounds](int32_t l) {
    return (bounds[size_t(l)] + bounds[size_t(l) + 1]) / 2.0f;
  };
  const float own = centre(v.lane);
  const auto nearest = [&](bool toWanted) {
    int32_t best = -1;
    for (int32_t l = 0; l + 1 < int32_t(bounds.size()); ++l) {
      if (l == v.lane || !road->profile.lanes[size_t(l)].isDrivable() ||
          road->laneDirection(l) != travel ||
          bounds[size_t(l) + 1] - bounds[size_t(l)] < 2.0f * v.halfWidth)
        continue;
      if (best >= 0 && std::fabs(centre(l) - own) >= std::fabs(centre(best) - own)) continue;
      if (splitWay(v, nodeId, l, way) && (!toWanted || way.road == want)) best = l;
    }
    return best;
  };
  int32_t best = want != 0 ? nearest(true) : -1;
  if (best < 0 && !leads) best = nearest(false);
  if (best < 0) return;
  const float across = centre(best) - own;
  const float wanted = kWayChangePerLane * std::max(std::fabs(across) / kLaneWidth, 1.0f);
  if (m > v.speed * wanted + v.halfLength + kWayChangeRoom) return;
  // Into a lane still widening a player moves with its centre from the
  // first step: wait until it stops widening while the change still fits
  // at the easing's pull.
  const float settles = settledAhead(road->profile, best, v.s, v.dir, m);
  if (settles > 0.0f &&
      (m - settles - v.halfLength) / std::max(v.speed, kWayChangeSpeed) >= easeTime(across))
    return;
  // Late: as quick as the easing allows, to be over before the split.
  const float fits = (m - v.halfLength) / std::max(v.speed, kWayChangeSpeed);
  const float duration = std::max(std::min(wanted, fits), easeTime(across));
  v.targetLane = best;
  v.laneChange = 0.0f;
  v.laneChangeTime = duration;
  v.carry = 0.0f;
  if (index < actorCount)
    endingChanges.push_back({index, time, v.distance, v.road, v.lane, best, duration});
}

void ScenarioSim::Impl::standAtEnd(SimVehicle& v, float overshoot) const {
  if (v.traffic) {
    v.active = false;
    return;
  }
  v.s -= v.dir * overshoot;
  v.speed = 0.0f;
}

float ScenarioSim::Impl::changeLeftAtEnd(const SimVehicle& v, vec3 point, vec3 side) const {
  const Road* road = roadOf(v.road);
  const RoadGeo* g = geoOf(v.road);
  const int32_t lanes = road ? int32_t(road->profile.lanes.size()) : 0;
  if (!road || !g || v.laneChange >= 1.0f || v.lane < 0 || v.lane >= lanes || v.targetLane < 0 ||
      v.targetLane >= lanes)
    return 0.0f;
  const float e = std::clamp(v.dir > 0 ? g->curve.length - g->endSetback : g->startSetback, 0.0f,
                             g->curve.length);
  const CurveFrame f = g->curve.frameAt(e);
  const float from = road->profile.laneCenterOffset(v.lane, e);
  const float eased = easedProgress(v.laneChange);
  const float c = from + (road->profile.laneCenterOffset(v.targetLane, e) - from) * eased +
                  v.carry * (1 - eased);
  const vec3 d = f.pos + f.lateral * c - point;
  return d.x * side.x + d.z * side.z;
}

void ScenarioSim::Impl::cutChangeShort(SimVehicle& v, int32_t from, float across) {
  v.entryEase = 1.0f;
  v.entryCarry = 0.0f;
  if (std::fabs(across) > kEaseSlack) {
    // Into the lane it was changing into, the change's own course goes on
    // through the junction; from its own lane it eases back, as at a split.
    const float left = 1.0f - easedProgress(v.laneChange);
    if (v.laneChange < 1.0f && from == v.targetLane && left > kOnwardLeast) {
      v.entryEase = v.laneChange;
      v.entryEaseTime = v.laneChangeTime;
      v.entryCarry = across / left;
    } else {
      v.entryEase = 0.0f;
      v.entryEaseTime = easeTime(across);
      v.entryCarry = across;
    }
  }
  // Nothing waits on a change that is over.
  endEvent(v.laneEvent);
  v.targetLane = -1;
  v.laneChange = 1.0f;
  v.carry = 0.0f;
}

void ScenarioSim::Impl::carryEntryOnto(SimVehicle& v) {
  if (v.entryEase < 1.0f) {
    v.targetLane = v.lane;
    v.laneChange = v.entryEase;
    v.laneChangeTime = v.entryEaseTime;
    // Right of the way of travel is right of the road's line against it.
    v.carry = v.entryCarry * v.dir;
  }
  v.entryEase = 1.0f;
  v.entryCarry = 0.0f;
}

void ScenarioSim::Impl::keepSideOnto(SimVehicle& v, float dir) {
  if (dir * v.dir >= 0.0f) return;
  v.lateral = -v.lateral;
  v.shiftFrom = -v.shiftFrom;
  v.shiftTo = -v.shiftTo;
}

void ScenarioSim::Impl::easeOnto(SimVehicle& v, float across) {
  v.targetLane = -1;
  v.laneChange = 1.0f;
  v.carry = 0.0f;
  if (!(std::fabs(across) > kEaseSlack)) return;
  v.targetLane = v.lane;
  v.laneChange = 0.0f;
  v.laneChangeTime = easeTime(across);
  v.carry = across;
}

void ScenarioSim::Impl::joinConnectorNear(SimVehicle& v, vec3 from, float moved) {
  float best = std::numeric_limits<float>::infinity(), at = 0.0f, along = 0.0f;
  for (size_t i = 0; i + 1 < v.connector.size(); ++i) {
    const vec3 a = v.connector[i], d = v.connector[i + 1] - a;
    const float len2 = d.x * d.x + d.z * d.z, len = std::sqrt(len2);
    const float t =
        len2 > 0.0f ? std::clamp(((from.x - a.x) * d.x + (from.z - a.z) * d.z) / len2, 0.0f, 1.0f)
                    : 0.0f;
    const float gap = std::hypot(a.x + d.x * t - from.x, a.z + d.z * t - from.z);
    if (gap < best) {
      best = gap;
      at = along + t * len;
    }
    along += len;
  }
  v.connectorDist = std::min(at + moved, v.connectorLength);
  if (v.entryEase < 1.0f) return;
  // What is left across eases out as a cut-short change would.
  vec3 heading = v.heading;
  const vec3 p = pointAlongCurve(v.connector, at, heading, connectorSegments(v));
  const vec3 side = planSide(heading);
  const float right = v.dir < 0.0f ? -v.lateral : v.lateral;
  const float across = (from.x - p.x) * side.x + (from.z - p.z) * side.z - right;
  if (!(std::fabs(across) > kEaseSlack)) return;
  v.entryEase = 0.0f;
  v.entryEaseTime = easeTime(across);
  v.entryCarry = across;
}

}  // namespace tarvane
