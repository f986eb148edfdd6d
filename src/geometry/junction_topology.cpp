#include "geometry/junction_topology.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/country.h"
#include "model/enums.h"
#include "model/plan_geometry.h"

namespace tarvane {

namespace {

// Turn limits in radians. The angle of two float directions carries an error
// of about 1e-7 rad, so a change of exactly 30 or 155 degrees could fall on
// either side of the limit; the margin keeps it a turn and not a U-turn.
constexpr double kAngleMargin = 1e-5;
constexpr double kStraightLimit = kPiD / 6.0 - kAngleMargin;  // 30 degrees
constexpr double kUTurnLimit = 2.7052603 + kAngleMargin;      // 155 degrees
constexpr double kTurnBackLimit = kPiD / 2.0;                 // 90 degrees
constexpr float kSplitTrimShare = 0.3f;                       // of the curve, at most kSplitTrimMax
constexpr float kSplitTrimMax = 6.0f;
constexpr float kMinArmLane = 0.3f;      // narrower lanes take no part at an arm
constexpr float kSplitLaneAlign = 1.2f;  // lane centres line up across a split, as lanes join
// An arm's plan next to the node: towards the point this far along its
// road, or this share of it on a short road.
constexpr float kPlanReach = 6.0f;
constexpr float kPlanShare = 0.3f;
constexpr float kLanePointLift = 0.05f;  // curve ends float above the surface
constexpr float kBezierReach = 0.45f;    // handle length, share of the chord
constexpr float kMinBezierReach = 3.0f;
// Lane ends closer than this meet where two roads join end to end (the lanes
// of any junction area lie further apart): the join is the straight line,
// since handles of the minimum reach would turn the curve round on itself.
constexpr float kStraightJoinGap = 1.0f;
constexpr int32_t kBezierSteps = 20;
constexpr int32_t kArcSteps = 24;
constexpr float kMinRingRadius = 4.0f;
constexpr float kMinSweep = 0.2f;           // radians; less goes once round the ring
constexpr int32_t kRingJoinSteps = 8;       // segments of a roundabout entry or exit
constexpr float kMinRingJoinAngle = 0.15f;  // radians of ring an entry or exit takes at least
constexpr float kRingJoinReach = 0.4f;      // handle length, share of the chord

bool contains(const std::vector<int32_t>& list, int32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

vec3 horizontalUnit(vec3 d) {
  d.y = 0.0f;
  const float len = glm::length(d);
  return len > 1e-6f ? d / len : vec3(1.0f, 0.0f, 0.0f);
}

// Inlined: a junction's connection curves take twenty points each.
[[gnu::always_inline]] inline vec3 bezierPoint(vec3 p0, vec3 p1, vec3 p2, vec3 p3, float u) {
  const float v = 1.0f - u;
  return v * v * v * p0 + 3.0f * v * v * u * p1 + 3.0f * v * u * u * p2 + u * u * u * p3;
}

// The first plan crossing of the two curves, end segments left out.
bool curvesCross(const std::vector<vec3>& a, const std::vector<vec3>& b, const vec2& loB,
                 const vec2& hiB, vec3& at) {
  for (size_t i = 1; i + 2 < a.size(); ++i) {
    vec2 lo;
    vec2 hi;
    planBox(&a[i], 2, lo, hi);
    if (!boxesOverlap(lo, hi, loB, hiB)) continue;
    for (size_t j = 1; j + 2 < b.size(); ++j) {
      vec2 lo2;
      vec2 hi2;
      planBox(&b[j], 2, lo2, hi2);
      if (!boxesOverlap(lo, hi, lo2, hi2)) continue;
      if (segmentCrossing(a[i], a[i + 1], b[j], b[j + 1], at)) return true;
    }
  }
  return false;
}

std::string count(size_t n) { return std::to_string(n); }

double bearing(vec3 d) { return std::atan2(double(d.x), -double(d.z)); }

// How far the leaving bearing turns from the arriving one, in (-pi, pi].
double turnAngle(double arriving, double leaving) {
  double d = leaving - arriving + kPiD;
  d = std::fmod(d, 2.0 * kPiD);
  if (d < 0.0) d += 2.0 * kPiD;
  return d - kPiD;
}

uint8_t sideTurn(double d) {
  if (std::fabs(d) < kStraightLimit) return TurnStraight;
  return d > 0.0 ? TurnRight : TurnLeft;
}

// classifyTurn of two bearings (of the arriving and the leaving direction).
uint8_t turnBetween(double arriving, double leaving) {
  const double d = turnAngle(arriving, leaving);
  return std::fabs(d) > kUTurnLimit ? uint8_t(TurnU) : sideTurn(d);
}

// The bearings of travel into the node along an arm and out of it along
// the same arm, each worked out once however many turns it takes part in;
// those of its plan next to the node too.
struct ArmBearings {
  double in = 0.0;
  double out = 0.0;
  double planIn = 0.0;
  double planOut = 0.0;
};

std::vector<ArmBearings> armBearings(std::span<const JunctionArm> arms) {
  std::vector<ArmBearings> bearings;
  bearings.reserve(arms.size());
  for (const JunctionArm& arm : arms) {
    const vec3 plan = glm::length(arm.planHeading) > 0.5f ? arm.planHeading : arm.heading;
    bearings.push_back(
        {bearing(arm.heading), bearing(-arm.heading), bearing(plan), bearing(-plan)});
  }
  return bearings;
}

// The turn from one arm to another: whether it doubles back by the plan,
// which a trim that differs with the side traffic keeps to cannot tip over
// the limit, where the headings at the arms' lane ends turn back as well:
// roads that run aside to a node placed beside them within its room meet
// there going on and keep their movements, while two arms that leave the
// node side by side stay a U-turn whose hairpin between their far lane
// ends would leave the junction's surface. Its side by those headings.
uint8_t armTurn(const ArmBearings& from, const ArmBearings& to) {
  const double d = turnAngle(from.in, to.out);
  if (std::fabs(d) > kTurnBackLimit && turnBetween(from.planIn, to.planOut) == TurnU) return TurnU;
  return sideTurn(d);
}

// laneTurnAssignment with the arms' bearings known.
std::vector<uint8_t> assignLaneTurns(const Network& network, const Node& node,
                                     std::span<const JunctionArm> arms,
                                     const std::vector<ArmBearings>& bearings, size_t arm) {
  const JunctionArm& k = arms[arm];
  uint8_t available = 0;
  for (size_t j = 0; j < arms.size(); ++j) {
    if (arms[j].lanesOut.empty() || !node.turnAllowed(k.road, arms[j].road)) continue;
    available |= j == arm ? uint8_t(TurnU) : armTurn(bearings[arm], bearings[j]);
  }
  if (arms.size() != 1) available &= uint8_t(~TurnU);

  const size_t n = k.lanesIn.size();
  const bool roundabout = node.control == ControlRoundabout;
  std::vector<uint8_t> masks(n, 0);
  bool explicitTurns = false;
  const Road* road = network.findRoad(k.road);
  for (size_t i = 0; i < n; ++i) {
    const int32_t j = k.lanesIn[i];
    const ProfileLane* lane = road && j >= 0 && size_t(j) < road->profile.lanes.size()
                                  ? &road->profile.lanes[size_t(j)]
                                  : nullptr;
    if (lane && lane->turns != 0) {
      masks[i] = lane->turns;
      explicitTurns = true;
    } else if (n == 1 || roundabout) {
      masks[i] = available;
    } else {
      masks[i] = available & (i == 0 ? (TurnLeft | TurnStraight) : TurnStraight);
      if (i == n - 1) masks[i] |= available & TurnRight;
    }
  }
  // An approach without a straight way splits its lanes between the turns,
  // or gives every lane the one side there is; a hand-set turn on any lane
  // leaves the whole arm as it is.
  if (!explicitTurns && n > 1 && !roundabout && !(available & TurnStraight)) {
    const bool both = (available & TurnLeft) && (available & TurnRight);
    for (size_t i = 0; i < n; ++i) {
      masks[i] = 0;
      if (!both || i < (n + 1) / 2) masks[i] |= available & TurnLeft;
      if (!both || i >= n / 2) masks[i] |= available & TurnRight;
    }
  }
  return masks;
}

// Where an arm's junction area begins along its road.
float armStart(const RoadGeo& geo, bool atEnd) {
  return atEnd ? geo.curve.length - geo.endSetback : geo.startSetback;
}

// Travel into the node at an arm whose curve frame there is f.
vec3 armHeading(const CurveFrame& f, bool atEnd) {
  return horizontalUnit(atEnd ? f.tangent : -f.tangent);
}

}  // namespace

std::string roadLabel(uint32_t road) { return "road " + std::to_string(road); }

void junctionArm(const Road& road, const RoadGeo& geo, bool atEnd, JunctionArm& arm) {
  arm.road = road.id;
  arm.atEnd = atEnd ? 1 : 0;
  arm.s = armStart(geo, atEnd);
  const CurveFrame f = geo.curve.frameAt(arm.s);
  arm.position = f.pos;
  arm.heading = armHeading(f, atEnd);
  arm.side = f.lateral;
  {
    const float L = geo.curve.length;
    const float d = std::min(kPlanShare * L, kPlanReach);
    const vec3 into =
        geo.curve.frameAt(atEnd ? L : 0.0f).pos - geo.curve.frameAt(atEnd ? L - d : d).pos;
    arm.planHeading = std::hypot(into.x, into.z) > 1e-3f ? horizontalUnit(into) : arm.heading;
  }

  // Every arm of an export takes its turn here: the boundaries keep their room.
  thread_local std::vector<float> b;
  road.profile.boundariesAt(arm.s, b);
  arm.lanesIn.clear();
  arm.lanesOut.clear();
  for (size_t j = 0; j < road.profile.lanes.size(); ++j) {
    const ProfileLane& lane = road.profile.lanes[j];
    if (!lane.isDrivable() || b[j + 1] - b[j] < kMinArmLane) continue;
    const bool arrives = atEnd ? lane.dir == 1 : lane.dir == -1;
    (arrives ? arm.lanesIn : arm.lanesOut).push_back(int32_t(j));
  }
  // (key, lane) orders each list from the driver's left to right:
  // travelling along the road the left is low t; against it, high t.
  auto sortFromLeft = [&](std::vector<int32_t>& lanes, bool alongRoad) {
    auto key = [&](int32_t j) {
      const float t = (b[size_t(j)] + b[size_t(j) + 1]) / 2.0f;
      return std::pair(alongRoad ? t : -t, j);
    };
    std::sort(lanes.begin(), lanes.end(), [&](int32_t x, int32_t y) { return key(x) < key(y); });
  };
  sortFromLeft(arm.lanesIn, atEnd);
  sortFromLeft(arm.lanesOut, !atEnd);
}

JunctionArm junctionArm(const Road& road, const RoadGeo& geo, bool atEnd) {
  JunctionArm arm;
  junctionArm(road, geo, atEnd, arm);
  return arm;
}

namespace {

// Calls visit(road, geo, atEnd) for each end of a road at the node, in the
// order of the node's road list; stops early when visit returns false.
template <typename Visit>
bool forEachArmEnd(const Network& network, const GeoCache& cache, uint32_t node, Visit&& visit) {
  for (uint32_t id : network.roadsAtNode(node)) {
    const Road* road = network.findRoad(id);
    const RoadGeo* geo = road ? cache.findRoad(id) : nullptr;
    if (!geo) continue;
    for (const bool atEnd : {false, true})
      if ((atEnd ? road->b : road->a) == node && !visit(*road, *geo, atEnd)) return false;
  }
  return true;
}

}  // namespace

size_t fillJunctionArms(const Network& network, const GeoCache& cache, uint32_t node,
                        std::vector<JunctionArm>& arms) {
  size_t count = 0;
  forEachArmEnd(network, cache, node, [&](const Road& road, const RoadGeo& geo, bool atEnd) {
    if (count == arms.size()) arms.emplace_back();
    junctionArm(road, geo, atEnd, arms[count++]);
    return true;
  });
  return count;
}

std::vector<JunctionArm> junctionArms(const Network& network, const GeoCache& cache,
                                      uint32_t node) {
  std::vector<JunctionArm> arms;
  arms.resize(fillJunctionArms(network, cache, node, arms));
  return arms;
}

uint8_t classifyTurn(vec3 heading, vec3 leaving, bool sameArm) {
  if (sameArm) return TurnU;
  return turnBetween(bearing(heading), bearing(leaving));
}

std::vector<uint8_t> laneTurnAssignment(const Network& network, const Node& node,
                                        std::span<const JunctionArm> arms, int32_t arm) {
  if (arm < 0 || size_t(arm) >= arms.size()) return {};
  return assignLaneTurns(network, node, arms, armBearings(arms), size_t(arm));
}

uint8_t laneTurnMask(const Network& network, const GeoCache& cache, uint32_t node, uint32_t road,
                     int32_t lane) {
  const Node* n = network.findNode(node);
  if (!n) return 0;
  const std::vector<JunctionArm> arms = junctionArms(network, cache, node);
  for (size_t k = 0; k < arms.size(); ++k) {
    if (arms[k].road != road) continue;
    const auto it = std::find(arms[k].lanesIn.begin(), arms[k].lanesIn.end(), lane);
    if (it == arms[k].lanesIn.end()) continue;
    const std::vector<uint8_t> masks = laneTurnAssignment(network, *n, arms, int32_t(k));
    return masks[size_t(it - arms[k].lanesIn.begin())];
  }
  return 0;
}

namespace {

// armLanePoint with the boundaries of the road's profile at the arm at hand.
vec3 lanePointFrom(const Profile& p, const RoadGeo& geo, const JunctionArm& arm, int32_t lane,
                   const std::vector<float>& b) {
  const int32_t last = int32_t(p.lanes.size());
  const float t =
      (b[size_t(std::clamp(lane, 0, last))] + b[size_t(std::clamp(lane + 1, 0, last))]) / 2.0f;
  const float h = p.laneHeightIn(b, t);
  const CurveFrame f = geo.curve.frameAt(arm.s);
  return f.pos + t * f.lateral + vec3(0.0f, h + kLanePointLift, 0.0f);
}

}  // namespace

vec3 armLanePoint(const Network& network, const GeoCache& cache, const JunctionArm& arm,
                  int32_t lane) {
  const Road* road = network.findRoad(arm.road);
  const RoadGeo* geo = road ? cache.findRoad(arm.road) : nullptr;
  if (!geo) return arm.position;
  const Profile& p = road->profile;
  // One set of boundaries serves both edges and the height.
  std::vector<float> b;
  p.boundariesAt(arm.s, b);
  return lanePointFrom(p, *geo, arm, lane, b);
}

ArmLanePoints::ArmLanePoints(const Network& network, const GeoCache& cache,
                             std::span<const JunctionArm> arms)
    : network_(network), cache_(cache), arms_(arms), bounds_(arms.size()) {}

vec3 ArmLanePoints::at(size_t arm, int32_t lane) {
  const JunctionArm& a = arms_[arm];
  const Road* road = network_.findRoad(a.road);
  const RoadGeo* geo = road ? cache_.findRoad(a.road) : nullptr;
  if (!geo) return a.position;
  if (bounds_[arm].empty()) road->profile.boundariesAt(a.s, bounds_[arm]);
  return lanePointFrom(road->profile, *geo, a, lane, bounds_[arm]);
}

std::vector<vec3> junctionCurve(const Node& node, bool roundabout, vec3 fromPoint, vec3 fromHeading,
                                vec3 toPoint, vec3 leaving, bool leftHand) {
  std::vector<vec3> curve;
  if (!roundabout) {
    const float gap = glm::length(toPoint - fromPoint);
    const bool straight = gap < kStraightJoinGap;
    // A turn sharper than about 115 degrees takes the handles of the circular
    // arc through both points: shorter ones pull its apex in round the
    // corner between the two arms, off the junction's surface.
    const float turn = std::acos(std::clamp(glm::dot(fromHeading, leaving), -1.0f, 1.0f));
    const float arcReach =
        turn > 1e-3f ? 4.0f / 3.0f * std::tan(turn / 4.0f) * gap / (2.0f * std::sin(turn / 2.0f))
                     : 0.0f;
    const float r = std::max({kMinBezierReach, kBezierReach * gap, arcReach});
    const vec3 p1 = fromPoint + r * fromHeading;
    const vec3 p2 = toPoint - r * leaving;
    curve.reserve(kBezierSteps + 1);
    curve.push_back(fromPoint);
    for (int32_t i = 1; i < kBezierSteps; ++i) {
      const float u = float(i) / float(kBezierSteps);
      curve.push_back(straight ? fromPoint + u * (toPoint - fromPoint)
                               : bezierPoint(fromPoint, p1, p2, toPoint, u));
    }
    curve.push_back(toPoint);
    return curve;
  }
  const vec3 c = node.pos;
  const float R =
      std::max(kMinRingRadius, (node.roundaboutRadius + node.islandRadius + 1.5f) / 2.0f);
  auto angle = [&c](vec3 p) { return std::atan2(-(p.z - c.z), p.x - c.x); };
  const float a0 = angle(fromPoint);
  float sweep = angle(toPoint) - a0;
  if (leftHand) {
    while (sweep >= -kMinSweep) sweep -= 2.0f * kPi;
  } else {
    while (sweep <= kMinSweep) sweep += 2.0f * kPi;
  }
  const float y = (fromPoint.y + toPoint.y) / 2.0f;
  const float way = sweep > 0.0f ? 1.0f : -1.0f;
  auto ringPoint = [&](float a) { return vec3(c.x + R * std::cos(a), y, c.z - R * std::sin(a)); };
  // The direction of travel round the ring at angle a.
  auto ringTangent = [&](float a) { return way * vec3(-std::sin(a), 0.0f, -std::cos(a)); };
  // The entry and the exit join the ring tangentially, as far along it as
  // they lie outside it, so that a car turns onto the ring and off it
  // instead of meeting it at a right angle.
  auto joinAngle = [&](vec3 p) {
    const float outside = std::max(std::hypot(p.x - c.x, p.z - c.z) - R, 0.0f);
    return std::clamp(outside / R, kMinRingJoinAngle, std::fabs(sweep) / 3.0f);
  };
  const float aIn = a0 + way * joinAngle(fromPoint);
  const float aOut = a0 + sweep - way * joinAngle(toPoint);
  const vec3 in = ringPoint(aIn);
  const vec3 out = ringPoint(aOut);
  const float reachIn = kRingJoinReach * glm::length(in - fromPoint);
  const float reachOut = kRingJoinReach * glm::length(toPoint - out);
  curve.reserve(2 * kRingJoinSteps + kArcSteps + 1);
  curve.push_back(fromPoint);
  for (int32_t i = 1; i <= kRingJoinSteps; ++i)
    curve.push_back(bezierPoint(fromPoint, fromPoint + reachIn * fromHeading,
                                in - reachIn * ringTangent(aIn), in,
                                float(i) / float(kRingJoinSteps)));
  for (int32_t i = 1; i <= kArcSteps; ++i)
    curve.push_back(ringPoint(aIn + (aOut - aIn) * float(i) / float(kArcSteps)));
  for (int32_t i = 1; i < kRingJoinSteps; ++i)
    curve.push_back(bezierPoint(out, out + reachOut * ringTangent(aOut),
                                toPoint - reachOut * leaving, toPoint,
                                float(i) / float(kRingJoinSteps)));
  curve.push_back(toPoint);
  return curve;
}

std::vector<LaneConnection> laneConnections(const Network& network, const GeoCache& cache,
                                            uint32_t node, bool withInactive, bool automaticOnly,
                                            bool withCurves) {
  const Node* n = network.findNode(node);
  if (!n || n->split) return {};
  return laneConnections(network, cache, *n, junctionArms(network, cache, node), withInactive,
                         automaticOnly, withCurves);
}

std::vector<LaneConnection> laneConnections(const Network& network, const GeoCache& cache,
                                            const Node& node, std::span<const JunctionArm> arms,
                                            bool withInactive, bool automaticOnly,
                                            bool withCurves) {
  std::vector<LaneConnection> out;
  if (node.split || arms.size() > kMaxJunctionArms) return out;
  const bool roundabout = node.control == ControlRoundabout && arms.size() >= 3;
  const bool leftHand = findCountry(network.country).drivesLeft;

  // Each arm lane's point once, however many movements start or end there,
  // and each arm's boundaries once, however many lanes it has.
  std::unordered_map<uint64_t, vec3> points;
  ArmLanePoints armPoints(network, cache, arms);
  auto lanePoint = [&](size_t arm, int32_t lane) {
    const uint64_t key = (uint64_t(arm) << 32) | uint32_t(lane);
    const auto found = points.find(key);
    if (found != points.end()) return found->second;
    return points.emplace(key, armPoints.at(arm, lane)).first->second;
  };

  auto connect = [&](size_t fromArm, int32_t fromLane, size_t toArm, int32_t toLane, uint8_t turn,
                     bool active, bool allowed) {
    const JunctionArm& from = arms[fromArm];
    const JunctionArm& to = arms[toArm];
    LaneConnection c;
    c.fromRoad = from.road;
    c.toRoad = to.road;
    c.fromLane = fromLane;
    c.toLane = toLane;
    c.fromAtEnd = from.atEnd;
    c.toAtEnd = to.atEnd;
    c.turn = turn;
    c.active = active ? 1 : 0;
    c.allowed = allowed ? 1 : 0;
    if (withCurves)
      c.curve = junctionCurve(node, roundabout, lanePoint(fromArm, fromLane), from.heading,
                              lanePoint(toArm, toLane), -to.heading, leftHand);
    out.push_back(std::move(c));
  };

  // Hand-made links replace the automatic movements.
  if (node.manualLinks && !automaticOnly) {
    for (const LaneLink& link : node.links) {
      int32_t from = -1;
      int32_t to = -1;
      for (size_t k = 0; k < arms.size(); ++k) {
        if (arms[k].road == link.fromRoad && contains(arms[k].lanesIn, link.fromLane))
          from = int32_t(k);
        if (arms[k].road == link.toRoad && contains(arms[k].lanesOut, link.toLane)) to = int32_t(k);
      }
      if (from < 0 || to < 0) continue;
      const JunctionArm& a = arms[size_t(from)];
      const JunctionArm& b = arms[size_t(to)];
      const uint8_t turn = classifyTurn(a.heading, -b.heading, from == to && arms.size() > 1);
      connect(size_t(from), link.fromLane, size_t(to), link.toLane, turn, true, true);
    }
    return out;
  }

  const std::vector<ArmBearings> bearings = armBearings(arms);
  std::vector<size_t> chosen;
  for (size_t i = 0; i < arms.size(); ++i) {
    const JunctionArm& from = arms[i];
    const size_t nIn = from.lanesIn.size();
    if (nIn == 0) continue;
    const std::vector<uint8_t> masks = assignLaneTurns(network, node, arms, bearings, i);
    for (size_t j = 0; j < arms.size(); ++j) {
      const JunctionArm& to = arms[j];
      if (to.lanesOut.empty()) continue;
      const uint8_t turn =
          i == j && arms.size() > 1 ? uint8_t(TurnU) : armTurn(bearings[i], bearings[j]);
      const bool allowed = node.turnAllowed(from.road, to.road);
      chosen.clear();
      for (size_t q = 0; q < nIn; ++q)
        if (masks[q] & turn) chosen.push_back(q);
      const bool assigned = !chosen.empty();
      if (!assigned) {
        // Shown only to readers that want banned and unassigned movements.
        if (!withInactive || (turn == TurnU && allowed)) continue;
        chosen.push_back(turn == TurnRight ? nIn - 1 : 0);
      }
      const bool active = allowed && assigned;
      if (!active && !withInactive) continue;
      const size_t c = chosen.size();
      const size_t m = to.lanesOut.size();
      // Turns across the other way's traffic and U-turns keep to the lanes
      // beside it, the others to the kerb's: left and right traded where
      // traffic keeps left.
      const bool leftAligned =
          leftHand ? turn != TurnRight && turn != TurnU : turn == TurnLeft || turn == TurnU;
      for (size_t q = 0; q < c; ++q) {
        const size_t k = leftAligned ? std::min(q, m - 1)
                                     : size_t(std::clamp(int64_t(q) - int64_t(c) + int64_t(m),
                                                         int64_t(0), int64_t(m) - 1));
        connect(i, from.lanesIn[chosen[q]], j, to.lanesOut[k], turn, active, allowed);
      }
    }
  }
  return out;
}

std::vector<LaneLink> automaticLaneLinks(const Network& network, const GeoCache& cache,
                                         uint32_t node) {
  std::vector<LaneLink> links;
  for (const LaneConnection& c : laneConnections(network, cache, node, false, true, false))
    links.push_back(LaneLink{c.fromRoad, c.toRoad, c.fromLane, c.toLane});
  return links;
}

std::vector<LaneConflict> findConflicts(const std::vector<LaneConnection>& connections) {
  std::vector<LaneConflict> out;
  const size_t n = connections.size();
  std::vector<vec2> lo(n);
  std::vector<vec2> hi(n);
  for (size_t i = 0; i < n; ++i)
    planBox(connections[i].curve.data(), connections[i].curve.size(), lo[i], hi[i]);
  auto endPoint = [](const std::vector<vec3>& curve, bool last) {
    return curve.empty() ? vec3(0.0f) : (last ? curve.back() : curve.front());
  };
  for (size_t i = 0; i < n; ++i) {
    const LaneConnection& a = connections[i];
    for (size_t j = i + 1; j < n; ++j) {
      const LaneConnection& b = connections[j];
      LaneConflict c;
      c.first = int32_t(i);
      c.second = int32_t(j);
      if (a.fromRoad == b.fromRoad && a.fromLane == b.fromLane) {
        c.kind = ConflictDiverge;
        c.position = endPoint(a.curve, false);
      } else if (a.toRoad == b.toRoad && a.toLane == b.toLane) {
        c.kind = ConflictMerge;
        c.position = endPoint(a.curve, true);
      } else if (a.fromRoad != b.fromRoad && boxesOverlap(lo[i], hi[i], lo[j], hi[j]) &&
                 a.curve.size() >= 4 && b.curve.size() >= 4 &&
                 curvesCross(a.curve, b.curve, lo[j], hi[j], c.position)) {
        c.kind = ConflictCrossing;
      } else {
        continue;
      }
      out.push_back(c);
    }
  }
  return out;
}

namespace {

struct RoadHeading {
  uint32_t road = 0;
  vec3 heading{0.0f};
};

// The road and heading of each of the node's arms, in junctionArms' order,
// without their lanes or plan: the main road is found from these alone, for
// every approach that asks. False, with more arms than a junction takes.
bool fillArmHeadings(const Network& network, const GeoCache& cache, uint32_t node,
                     std::vector<RoadHeading>& out) {
  out.clear();
  return forEachArmEnd(network, cache, node, [&](const Road& road, const RoadGeo& geo, bool atEnd) {
    if (out.size() == kMaxJunctionArms) return false;
    out.push_back({road.id, armHeading(geo.curve.frameAt(armStart(geo, atEnd)), atEnd)});
    return true;
  });
}

}  // namespace

int32_t resolveApproachRule(const Network& network, const GeoCache& cache, uint32_t node,
                            uint32_t road) {
  const Node* n = network.findNode(node);
  if (!n) return 0;
  for (const ApproachRule& r : n->rules) {
    if (r.road != road) continue;
    if (r.rule != 0) return r.rule;
    break;
  }
  switch (n->control) {
    case ControlPriority: {
      // No main road is sought among more ends than a junction takes.
      thread_local std::vector<RoadHeading> arms;
      if (!fillArmHeadings(network, cache, node, arms)) return 0;
      if (arms.size() < 3) return 1;
      // The two most opposite arms make the main road.
      size_t bi = 0;
      size_t bj = 1;
      float best = -1e30f;
      for (size_t i = 0; i < arms.size(); ++i)
        for (size_t j = i + 1; j < arms.size(); ++j) {
          const float opposed = -glm::dot(arms[i].heading, arms[j].heading);
          if (opposed > best) {
            best = opposed;
            bi = i;
            bj = j;
          }
        }
      const bool anyPriority = std::any_of(n->rules.begin(), n->rules.end(),
                                           [](const ApproachRule& r) { return r.rule == 1; });
      const bool onMain = road == arms[bi].road || road == arms[bj].road;
      return anyPriority || !onMain ? 2 : 1;
    }
    case ControlAllWayStop:
      return 3;
    case ControlYield:
    case ControlRoundabout:
      return 2;
    default:
      return 0;
  }
}

namespace {

uint64_t laneKey(uint32_t road, int32_t lane) { return (uint64_t(road) << 32) | uint32_t(lane); }

// The lane-direction problems of one node, from its arms.
void addLaneFlowIssues(const Network& network, const GeoCache& cache, const Node& n,
                       const std::vector<JunctionArm>& arms, std::vector<LaneFlowIssue>& out) {
  // Too many ends to lead traffic through: the validator says so once.
  if (arms.empty() || arms.size() > kMaxJunctionArms) return;
  auto issue = [&](uint32_t road, int32_t lane, vec3 at, std::string message) {
    out.push_back(LaneFlowIssue{n.id, road, lane, at, std::move(message)});
  };

  if (n.split) {
    const JunctionArm* trunk = nullptr;
    for (const JunctionArm& a : arms)
      if (a.road == n.trunk) {
        trunk = &a;
        break;
      }
    if (!trunk) return;
    // A lane of one branch on a lane of another at the node (an exit whose
    // first lane runs over the road on's) carries the same trunk lane on:
    // the two count once.
    size_t branchIn = 0;
    size_t branchOut = 0;
    std::vector<vec3> centresIn, centresOut;
    thread_local std::vector<float> b;
    for (const JunctionArm& a : arms) {
      if (&a == trunk) continue;
      const Road* road = network.findRoad(a.road);
      if (!road) continue;
      road->profile.boundariesAt(a.s, b);
      auto tally = [&](const std::vector<int32_t>& lanes, std::vector<vec3>& centres,
                       size_t& total) {
        const size_t before = centres.size();
        for (const int32_t j : lanes) {
          const float t = (b[size_t(j)] + b[size_t(j) + 1]) / 2.0f;
          const vec3 c = a.position + a.side * t;
          const bool onAnother =
              std::any_of(centres.begin(), centres.begin() + ptrdiff_t(before), [&](const vec3& o) {
                return glm::length(vec2(o.x - c.x, o.z - c.z)) <= kSplitLaneAlign;
              });
          if (!onAnother) ++total;
          centres.push_back(c);
        }
      };
      tally(a.lanesIn, centresIn, branchIn);
      tally(a.lanesOut, centresOut, branchOut);
    }
    if (trunk->lanesIn.size() != branchOut || trunk->lanesOut.size() != branchIn)
      issue(trunk->road, -1, n.pos,
            count(trunk->lanesIn.size() + branchIn) + " lanes arrive at this lane split but " +
                count(trunk->lanesOut.size() + branchOut) +
                " carry on: lane directions do not match across it.");
    return;
  }

  if (arms.size() == 1) {
    const JunctionArm& a = arms[0];
    if (!a.lanesIn.empty() && a.lanesOut.empty())
      issue(a.road, -1, a.position,
            "One-way into a dead end: traffic on " + roadLabel(a.road) + " has no way out here.");
    return;
  }

  if (arms.size() == 2 && !n.isJunction(network)) {
    const JunctionArm& A = arms[0];
    const JunctionArm& B = arms[1];
    if (!A.lanesIn.empty() && !B.lanesIn.empty() && B.lanesOut.empty()) {
      issue(A.road, -1, n.pos,
            roadLabel(A.road) + " and " + roadLabel(B.road) +
                " meet head-on here: both run into this point.");
      return;
    }
    if (A.lanesIn.empty() && B.lanesIn.empty() && (!A.lanesOut.empty() || !B.lanesOut.empty())) {
      issue(A.road, -1, n.pos,
            roadLabel(A.road) + " and " + roadLabel(B.road) +
                " run away from each other here: nothing drives into them.");
      return;
    }
    for (int32_t x = 0; x < 2; ++x) {
      const JunctionArm& X = arms[size_t(x)];
      const JunctionArm& Y = arms[size_t(1 - x)];
      if (!X.lanesIn.empty() && Y.lanesOut.empty())
        issue(X.road, -1, X.position,
              "Traffic on " + roadLabel(X.road) +
                  " has nowhere to go here: the lanes beyond run the other way.");
    }
    for (int32_t x = 0; x < 2; ++x) {
      const JunctionArm& X = arms[size_t(x)];
      const JunctionArm& Y = arms[size_t(1 - x)];
      const size_t in = X.lanesIn.size();
      const size_t on = Y.lanesOut.size();
      if (in != 0 && on != 0 && in != on)
        issue(X.road, -1, n.pos,
              count(in) + " lane(s) of " + roadLabel(X.road) + " run into " + count(on) + " of " +
                  roadLabel(Y.road) + " with no lane change: end or add a lane before this point.");
    }
    return;
  }

  // The lanes movements leave from and the roads they enter, each looked up
  // at once however many movements the node has.
  std::unordered_set<uint64_t> leaving;
  std::unordered_set<uint32_t> entered;
  for (const LaneConnection& c : laneConnections(network, cache, n, arms, false, false, false)) {
    leaving.insert(laneKey(c.fromRoad, c.fromLane));
    entered.insert(c.toRoad);
  }
  ArmLanePoints points(network, cache, arms);
  for (size_t k = 0; k < arms.size(); ++k) {
    const JunctionArm& X = arms[k];
    for (int32_t lane : X.lanesIn) {
      if (!leaving.count(laneKey(X.road, lane)))
        issue(X.road, lane, points.at(k, lane),
              "Lane " + std::to_string(lane + 1) + " of " + roadLabel(X.road) +
                  " has nowhere to go here.");
    }
    if (!X.lanesOut.empty() && !entered.count(X.road))
      issue(X.road, -1, X.position,
            "Nothing can drive into " + roadLabel(X.road) + " from this intersection.");
  }
}

}  // namespace

std::vector<LaneFlowIssue> laneFlowIssues(const Network& network, const GeoCache& cache,
                                          uint32_t node) {
  std::vector<LaneFlowIssue> out;
  if (node != 0) {
    if (const Node* n = network.findNode(node))
      addLaneFlowIssues(network, cache, *n, junctionArms(network, cache, node), out);
    return out;
  }
  for (const Node& n : network.nodes)
    addLaneFlowIssues(network, cache, n, junctionArms(network, cache, n.id), out);
  return out;
}

std::vector<LaneFlowIssue> laneFlowIssues(const Network& network, const GeoCache& cache,
                                          const Node& node, const std::vector<JunctionArm>& arms) {
  std::vector<LaneFlowIssue> out;
  addLaneFlowIssues(network, cache, node, arms, out);
  return out;
}

float splitEndTrim(const Network& network, uint32_t node, uint32_t road, float curveLength) {
  const Node* n = network.findNode(node);
  if (!n || !n->split || n->trunk == road) return 0.0f;
  return std::min(kSplitTrimShare * curveLength, kSplitTrimMax);
}

}  // namespace tarvane
