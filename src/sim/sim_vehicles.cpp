#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/lane_position.h"
#include "model/enums.h"
#include "sim/sim_impl.h"

namespace tarvane {

namespace {

// Uniform in [0, 1) from the top 24 bits: the same on every library.
float unit(std::mt19937& rng) { return float(uint32_t(rng()) >> 8) * (1.0f / 16777216.0f); }

// The plan distance from p to the road's bounds: never more than its
// distance to the road's curve, whose points the bounds hold.
float boundsPlanDistance(const RoadGeo& g, vec3 p) {
  const float dx = std::max({g.boundsMin.x - p.x, 0.0f, p.x - g.boundsMax.x});
  const float dz = std::max({g.boundsMin.z - p.z, 0.0f, p.z - g.boundsMax.z});
  return std::sqrt(dx * dx + dz * dz);
}

// Ending lanes: where lane widths are sampled, how long the change into the
// lane beside takes (as a route's lane change), how much narrower than here
// a lane must get to count as narrowing, and the slowest speed that changes.
constexpr float kWidthStep = 1.0f;
constexpr float kEndingChangeTime = 3.0f;
// Metres past a road's end beyond what a step moved that count as starting
// the way on behind the vehicle.
constexpr float kOvershootSlack = 0.05f;
constexpr float kNarrowing = 0.1f;
constexpr float kCreepSpeed = 0.5f;
// Narrower than this, m, a lane is a seam between its neighbours.
constexpr float kSeamWidth = 0.01f;

// Keep a gap: the speed added per metre the gap is too long, 1/s, and the
// shortest gap a time gap asks for, m.
constexpr float kGapGain = 0.6f;
constexpr float kLeastGap = 2.0f;

// Rounding room between the two distances.
constexpr float kBoundsSlack = 1.0f;
// Roads farther than this from a vehicle are not under it.
constexpr float kOnRoadReach = 40.0f;

// A lane centre at least this many metres per metre of the road's line, so a
// vehicle beside a bend tighter than its offset still moves on.
constexpr float kMinStretch = 0.25f;

// How fast the road's line turns right at s (radians per metre, plan): a
// line o metres to its right is 1 - o times this metres long per metre.
float rightTurn(const RoadCurve& curve, float s) {
  if (curve.frames.size() < 2 || !(s > 0.0f) || !(s < curve.length)) return 0.0f;
  auto b = std::upper_bound(curve.frames.begin(), curve.frames.end(), s,
                            [](float v, const CurveFrame& fr) { return v < fr.s; });
  if (b == curve.frames.begin() || b == curve.frames.end()) return 0.0f;
  const CurveFrame& a = *(b - 1);
  const float span = b->s - a.s;
  if (!(span > 1e-4f)) return 0.0f;
  const vec3 side = planSide(a.tangent);
  const vec3 dt = b->tangent - a.tangent;
  const float turn = (side.x * dt.x + side.z * dt.z) / span;
  return std::fabs(turn) < kStraightTurn ? 0.0f : turn;
}

}  // namespace

float ScenarioSim::Impl::changeAcross(const SimVehicle& v, float p0, float p1) const {
  const Road* road = roadOf(v.road);
  const RoadGeo* g = geoOf(v.road);
  const int32_t lanes = road ? int32_t(road->profile.lanes.size()) : 0;
  if (!road || !g || v.lane < 0 || v.lane >= lanes || v.targetLane < 0 || v.targetLane >= lanes)
    return 0.0f;
  const float sc = std::clamp(v.s, 0.0f, g->curve.length);
  const float from = road->profile.laneCenterOffset(v.lane, sc);
  const float to = road->profile.laneCenterOffset(v.targetLane, sc);
  return (to - from - v.carry) * (easedProgress(p1) - easedProgress(p0));
}

void ScenarioSim::Impl::placeOnLane(SimVehicle& v) const {
  if (v.onPath || v.onConnector) return;
  const Road* road = roadOf(v.road);
  const RoadGeo* g = geoOf(v.road);
  const int32_t lanes = road ? int32_t(road->profile.lanes.size()) : 0;
  if (!road || !g || v.lane < 0 || v.lane >= lanes) {
    v.active = false;
    return;
  }
  const float sc = std::clamp(v.s, 0.0f, g->curve.length);
  const CurveFrame f = g->curve.frameAt(sc);
  float c = road->profile.laneCenterOffset(v.lane, sc);
  if (v.laneChange < 1.0f && v.targetLane >= 0 && v.targetLane < lanes) {
    const float eased = easedProgress(v.laneChange);
    c += (road->profile.laneCenterOffset(v.targetLane, sc) - c) * eased + v.carry * (1 - eased);
  }
  c += v.lateral;
  v.offset = c;
  const float h = road->profile.laneHeightAt(sc, c) + 0.05f;
  v.position = f.pos + f.lateral * c + vec3(0.0f, h, 0.0f);
  vec3 t(f.tangent.x, 0.0f, f.tangent.z);
  const float tl = planLength(t);
  if (tl > 1e-6f) v.heading = t / tl * v.dir;
}

const std::vector<LaneConnection>& ScenarioSim::Impl::nodeConnections(uint32_t node) {
  // The route search reads the same lists: worked out once for both, and
  // kept by id for the vehicles coming up to the node in every step.
  if (node >= listsById.size()) return laneGraph.nodeConnections(node);
  const std::vector<LaneConnection>*& list = listsById[node];
  if (!list) list = &laneGraph.nodeConnections(node);
  return *list;
}

void ScenarioSim::Impl::spawnTraffic() {
  const int32_t count = std::clamp(scenario.traffic.vehicles, 0, 400);
  if (count == 0) return;
  std::mt19937 gen(scenario.traffic.seed);
  struct Candidate {
    uint32_t road;
    int32_t lane;
    float usable;
  };
  std::vector<Candidate> candidates;
  float total = 0.0f;
  for (const Road& r : network->roads) {
    const RoadGeo* g = geoOf(r.id);
    if (!g) continue;
    for (size_t l = 0; l < r.profile.lanes.size(); ++l) {
      if (!r.profile.lanes[l].isDrivable()) continue;
      const float usable = g->curve.length - g->endSetback - g->startSetback;
      candidates.push_back({r.id, int32_t(l), usable});
      total += usable;
    }
  }
  if (candidates.empty() || !(total > 0)) return;
  int32_t placed = 0;
  for (int32_t attempt = 0; attempt < count * 40 && placed < count; ++attempt) {
    float t = unit(gen) * total;
    const Candidate* pick = &candidates.back();
    for (const Candidate& c : candidates) {
      if (c.usable > t) {
        pick = &c;
        break;
      }
      t -= c.usable;
    }
    const Road* road = roadOf(pick->road);
    const RoadGeo* g = geoOf(pick->road);
    SimVehicle v;
    v.traffic = true;
    v.road = pick->road;
    v.lane = pick->lane;
    v.s = unit(gen) * std::max(pick->usable - 6.0f, 0.0f) + g->startSetback + 3.0f;
    v.dir = float(road->laneDirection(pick->lane));
    const float limit = road->profile.lanes[size_t(pick->lane)].speed;
    v.speed = v.targetSpeed = limit > 0 ? limit / 3.6f : scenario.traffic.speed;
    v.rng.seed(uint32_t(gen()));
    placeOnLane(v);
    if (!v.active) continue;
    bool clear = true;
    for (size_t i = 0; i < vehicles.size() && clear; ++i) {
      const float need = int32_t(i) < actorCount ? 30.0f : 12.0f;
      if (length3(vehicles[i].position - v.position) <= need) clear = false;
    }
    if (!clear) continue;
    vehicles.push_back(std::move(v));
    ++placed;
  }
}

void ScenarioSim::Impl::respawnTraffic(int32_t index) {
  SimVehicle& v = vehicles[size_t(index)];
  const size_t roads = network->roads.size();
  if (roads == 0) return;
  for (int32_t attempt = 0; attempt < 30; ++attempt) {
    const Road& r = network->roads[size_t(v.rng() % roads)];
    const RoadGeo* g = geoOf(r.id);
    if (!g) continue;
    std::vector<int32_t> lanes;
    for (size_t l = 0; l < r.profile.lanes.size(); ++l)
      if (r.profile.lanes[l].isDrivable()) lanes.push_back(int32_t(l));
    if (lanes.empty()) continue;
    SimVehicle copy = v;
    copy.road = r.id;
    copy.lane = lanes[size_t(v.rng() % lanes.size())];
    copy.dir = float(r.laneDirection(copy.lane));
    copy.s = copy.dir > 0 ? g->startSetback + 2.0f : g->curve.length - g->endSetback - 2.0f;
    copy.laneChange = 1.0f;
    copy.targetLane = -1;
    copy.onConnector = false;
    copy.entryEase = 1.0f;
    copy.pickNode = 0;
    copy.cruise = -1.0f;
    copy.active = true;
    placeOnLane(copy);
    if (!copy.active) continue;
    bool clear = true;
    for (size_t i = 0; i < vehicles.size() && clear; ++i)
      if (int32_t(i) != index && length3(vehicles[i].position - copy.position) <= 15.0f)
        clear = false;
    if (!clear) continue;
    copy.rng = v.rng;
    v = std::move(copy);
    return;
  }
}

void ScenarioSim::Impl::updateSpeed(int32_t index, float dt) {
  SimVehicle& v = vehicles[size_t(index)];
  // Nothing but a bend held the speed back: it comes back after the bend.
  if (v.cruise >= 0.0f && (v.traffic || v.speedMode != 0)) v.cruise = -1.0f;
  const float from = v.speed;
  const bool regaining = v.cruise >= 0.0f;
  if (v.cruise > v.speed) v.speed = std::min(v.cruise, v.speed + v.accel * dt);
  if (v.cruise >= 0.0f && v.speed >= v.cruise) v.cruise = -1.0f;
  modelSpeed(index, dt);
  if (v.fixed || v.pedestrian || v.onPath || v.parked || !v.active) return;
  const float cap = bendSpeedCap(v, dt);
  const bool capped = v.speed > cap;
  if (capped) {
    if (!v.traffic && v.speedMode == 0 && v.cruise < 0.0f) v.cruise = v.speed;
    // No harder than the vehicle brakes: one that starts too fast for the
    // bend it stands on takes the bend a little fast instead.
    v.speed = std::max(cap, std::min(v.speed, from - std::max(v.decel, 0.5f) * dt));
  }
  // Kept for a player's document, which holds no bends of its own; a gap
  // kept or a meeting timed goes on steering the speed there.
  if (index < actorCount && (capped || regaining) && v.speedMode <= 1)
    bendSteps.push_back({index, time, v.distance, from, v.speed});
}

ScenarioSim::Impl::TurnShape ScenarioSim::Impl::shapeOfCurve(const std::vector<vec3>& curve) {
  TurnShape shape;
  static_cast<CurveBends&>(shape) = curveBends(curve);
  return shape;
}

const ScenarioSim::Impl::TurnShape& ScenarioSim::Impl::turnShape(uint32_t node,
                                                                 const LaneConnection& c) {
  auto found = turnShapes.find(&c);
  if (found != turnShapes.end()) return found->second;
  TurnShape shape = shapeOfCurve(c.curve);
  // A dead end's way round runs past the road's end, where there is no road.
  shape.deadEnd = network->roadsAtNode(node).size() == 1;
  return turnShapes.emplace(&c, std::move(shape)).first->second;
}

bool ScenarioSim::Impl::canTake(const SimVehicle& v, uint32_t node, const LaneConnection& c) {
  const TurnShape& shape = turnShape(node, c);
  if (shape.deadEnd) return false;
  // Every radius at least the smallest: a radius of no number fails, as it
  // fails the comparison.
  return shape.tightest >= smallestTurnRadius(v.halfLength);
}

const float* ScenarioSim::Impl::connectorSegments(const SimVehicle& v) const {
  const auto found = v.connection ? turnShapes.find(v.connection) : turnShapes.end();
  if (found == turnShapes.end() || found->second.points != v.connector.size()) return nullptr;
  return found->second.segments.data();
}

// The fastest the vehicle may go now and still slow, braking at its own
// rate, to a bend's speed at each point of its way: its own road's bends,
// its way through the junction or across the split ahead and the bends of
// the road beyond, and on through every junction within its reach (a road
// of a few metres between two junctions hides the second's bends from no
// one); or to a stop at a road's end where it cannot go on.
float ScenarioSim::Impl::bendSpeedCap(SimVehicle& v, float dt) {
  const float brake = std::max(v.decel, 0.5f);
  const float bdt = brake * dt;
  // As far as the vehicle needs to brake from its speed, and a little.
  const float reach = v.speed * v.speed / (2.0f * brake) + v.speed * dt + v.halfLength + 1.0f;
  if (!v.onConnector)
    return capAlongLane(v, {v.road, v.lane, v.dir, v.s}, 0.0f, reach, brake, bdt, 0);
  const float left = v.connectorLength - v.connectorDist;
  const float after =
      capAlongLane(v, {v.nextRoad, v.nextLane, v.nextDir, v.nextS}, left, reach, brake, bdt, 1);
  const auto found = v.connection ? turnShapes.find(v.connection) : turnShapes.end();
  if (found != turnShapes.end() && found->second.points == v.connector.size())
    return std::min(after, bendCapAlong(found->second, v, -v.connectorDist, brake, bdt));
  // A connector of no connection's: its shape once a step.
  return std::min(after, bendCapAlong(shapeOfCurve(v.connector), v, -v.connectorDist, brake, bdt));
}

float ScenarioSim::Impl::capAlongLane(SimVehicle& v, const LaneAhead& at, float before, float reach,
                                      float brake, float bdt, int32_t hop) {
  const float cap =
      laneBendCap(v, at.road, at.lane, at.dir, at.s, before, reach - before, brake, bdt);
  const RoadGeo* g = geoOf(at.road);
  if (!g) return cap;
  const float m =
      before + (at.dir > 0 ? g->curve.length - g->endSetback - at.s : at.s - g->startSetback);
  if (m > reach || hop > kLookHops) return cap;
  return std::min(cap, capBeyondEnd(v, at, m, reach, brake, bdt, hop));
}

float ScenarioSim::Impl::capBeyondEnd(SimVehicle& v, const LaneAhead& at, float m, float reach,
                                      float brake, float bdt, int32_t hop) {
  const Road* road = roadOf(at.road);
  const uint32_t nodeId = !road ? 0 : at.dir > 0 ? road->b : road->a;
  const Node* node = nodeOf(nodeId);
  if (!node) return 1e9f;
  // Where nothing leads on, an actor stops at the end.
  const float bdt2 = bdt * bdt;
  const float stop =
      v.traffic ? 1e9f : std::sqrt(bdt2 + 2.0f * brake * std::max(m - v.halfLength, 0.0f)) - bdt;
  const auto entry = [this](uint32_t r, bool atEnd) {
    const RoadGeo* next = geoOf(r);
    return !next ? 0.0f : atEnd ? next->curve.length - next->endSetback : next->startSetback;
  };
  // The way on is chosen as the vehicle will choose it there: farther
  // ahead than its own road's end, as if it stood on that lane.
  AsIfOn as(v, at, hop > 0);
  if (node->split) {
    LaneStep way;
    if (!splitWay(v, nodeId, laneMostIn(v), way)) return stop;
    as.restore();
    return capAlongLane(v, {way.road, way.lane, float(way.dir), entry(way.road, way.dir < 0)}, m,
                        reach, brake, bdt, hop + 1);
  }
  const auto through = [&](const LaneConnection& c) {
    if (c.curve.size() >= 2 && !canTake(v, nodeId, c))
      return std::sqrt(bdt2 + 2.0f * brake * std::max(m - v.halfLength, 0.0f)) - bdt;
    float cap = 1e9f, beyond = m;
    if (c.curve.size() >= 2) {
      const TurnShape& shape = turnShape(nodeId, c);
      cap = bendCapAlong(shape, v, m, brake, bdt);
      beyond += shape.length;
    }
    const Road* next = roadOf(c.toRoad);
    const float nextDir = next ? float(next->laneDirection(c.toLane)) : 1.0f;
    return std::min(
        cap, capAlongLane(v, {c.toRoad, c.toLane, nextDir, entry(c.toRoad, c.toAtEnd != 0)}, beyond,
                          reach, brake, bdt, hop + 1));
  };
  // Background traffic draws its way only when it comes there: any of them.
  if (hop > 0 && v.traffic) {
    float cap = 1e9f;
    std::vector<const LaneConnection*> ways;
    for (const LaneConnection& c : nodeConnections(nodeId))
      if (c.fromRoad == v.road && c.fromLane == v.lane && (c.fromAtEnd != 0) == (v.dir > 0))
        ways.push_back(&c);
    as.restore();
    for (const LaneConnection* c : ways) cap = std::min(cap, through(*c));
    return ways.empty() ? stop : cap;
  }
  const LaneConnection* choice = chooseConnection(v, nodeId);
  as.restore();
  return choice ? through(*choice) : stop;
}

float ScenarioSim::Impl::bendCapAlong(const TurnShape& shape, const SimVehicle& v, float before,
                                      float brake, float bdt) {
  if (shape.lastBend == 0) return 1e9f;
  const float bdt2 = bdt * bdt;
  // Every point's square below is at least bdt2 + the gentlest bend's, and
  // the root and the subtraction keep the order: a vehicle no faster than
  // that bound's speed is not held back, whatever the points' distances.
  if (v.speed <= std::min(1e9f, std::sqrt(bdt2 + shape.gentlest2) - bdt)) return 1e9f;
  // The least of reachable's squares: the root and the subtraction keep
  // the order of their arguments, so one root answers for all the points.
  const float least = curveBendLeast(shape, before, brake, bdt2);
  if (least == std::numeric_limits<float>::infinity()) return 1e9f;
  return std::min(1e9f, std::sqrt(least) - bdt);
}

void ScenarioSim::Impl::modelSpeed(int32_t index, float dt) {
  SimVehicle& v = vehicles[size_t(index)];
  if (v.fixed) {
    v.speed = 0.0f;
    return;
  }
  if (v.traffic) {
    float gap = 1e9f, leaderSpeed = 0.0f;
    // A vehicle already moved in this step is seen where it is now.
    const vec3 own = v.position, head = v.heading;
    gatherNearby(own, 121.0f);
    for (int32_t i : nearby) {
      if (i == index) continue;
      const Body& o = bodies[size_t(i)];
      if (!o.live) continue;
      const vec3 d = o.position - own;
      const float h = d.x * head.x + d.z * head.z;
      if (!(h > 0 && h <= 120.0f)) continue;
      if (std::fabs(d.z * head.x - d.x * head.z) > v.halfWidth + o.halfWidth + 0.3f) continue;
      const float g = h - v.halfLength - o.halfLength;
      if (g < gap) {
        gap = g;
        const float along = head.x * o.heading.x + head.z * o.heading.z + head.y * o.heading.y;
        leaderSpeed = std::max(along, 0.0f) * o.speed;
      }
    }
    const Road* road = roadOf(v.road);
    const RoadGeo* g = geoOf(v.road);
    if (!v.onConnector && road && g) {
      const float m = v.dir > 0 ? g->curve.length - g->endSetback - v.s : v.s - g->startSetback;
      const uint32_t node = v.dir > 0 ? road->b : road->a;
      const int32_t state = signalState(node, v.road);
      bool pass = state == SignalGreen || state == SignalFlashingAmber;
      if (state == SignalAmber && v.speed * v.speed / 6.0f > m) pass = true;
      if (!pass) {
        const float stop = m - v.halfLength - 1.0f;
        if (stop < gap) {
          gap = std::max(stop, 0.0f);
          leaderSpeed = 0.0f;
        }
      }
    }
    const float speed = v.speed;
    const float w = std::max(v.targetSpeed, 1.0f);
    const float limit = 1.2f * w;
    float interaction = 0.0f;
    if (gap < 1e8f) {
      const float wanted =
          std::max(speed * (speed - leaderSpeed) / (2.0f * std::sqrt(3.0f)) + 1.4f * speed, 0.0f) +
          2.0f;
      const float r = wanted / std::max(gap, 0.1f);
      interaction = r * r;
    }
    const float q = speed / w;
    const float a = std::max(1.5f * (1.0f - q * q * q * q - interaction), -9.0f);
    v.speed = std::clamp(speed + a * dt, 0.0f, limit);
    return;
  }
  switch (v.speedMode) {
    case 1: {
      float r = v.rate;
      if (scenario.environment.enabled && !v.pedestrian)
        r = std::min(v.rate, v.targetSpeed > v.speed ? v.accel : v.decel);
      if (v.speed < v.targetSpeed)
        v.speed = std::min(v.speed + r * dt, v.targetSpeed);
      else
        v.speed = std::max(v.speed - r * dt, v.targetSpeed);
      if (std::fabs(v.speed - v.targetSpeed) <= 1e-4f) {
        endSpeedAction(v);
        v.speedMode = 0;
      }
      break;
    }
    case 2: {
      if (v.leader < 0 || v.leader >= actorCount) break;
      const SimVehicle& l = vehicles[size_t(v.leader)];
      const vec3 d = l.position - v.position;
      const float gap = d.x * v.heading.x + d.z * v.heading.z - v.halfLength - l.halfLength;
      // A time gap is taken at the speed it asks for: read at the present
      // speed, a gap of 2 s feeds each step's speed back 1.2 times over and
      // the speed swings by the whole acceleration from step to step.
      float wanted = (gap - v.gap) * kGapGain + l.speed;
      if (v.timeGap) {
        wanted = (kGapGain * gap + l.speed) / (1.0f + kGapGain * std::max(v.gap, 0.0f));
        if (v.gap * wanted < kLeastGap) wanted = (gap - kLeastGap) * kGapGain + l.speed;
      }
      v.speed = std::clamp(wanted, v.speed - v.decel * dt, v.speed + v.accel * dt);
      v.speed = std::clamp(v.speed, 0.0f, v.maxSpeed);
      break;
    }
    case 3: {
      if (v.master < 0 || v.master >= actorCount) break;
      const SimVehicle& m = vehicles[size_t(v.master)];
      const float h = planDistance(v.position, v.syncPoint);
      const float md = planDistance(m.position, v.masterPoint);
      const float tm = md / std::max(m.speed, 0.1f);
      if (!v.pedestrian) {
        const vec3 toPoint = v.masterPoint - m.position;
        const bool passed =
            m.heading.x * toPoint.x + m.heading.y * toPoint.y + m.heading.z * toPoint.z < 0;
        if (h < 0.6f || passed) {
          endSpeedAction(v);
          v.speedMode = 0;
          if (v.speedAfter > 0) v.speed = v.targetSpeed = v.speedAfter;
        } else {
          const float wanted = h / std::max(tm, 0.05f);
          v.speed = std::clamp(wanted, v.speed - v.decel * dt, v.speed + v.accel * dt);
          v.speed = std::clamp(v.speed, 0.0f, v.maxSpeed);
        }
        break;
      }
      const float w = v.speedAfter > 0 ? v.speedAfter : 1.4f;
      if (!v.onPath) {
        if (h / w >= tm - 0.001f && v.syncPath.size() == 3) {
          setPath(v, v.syncPath);
          v.speed = v.targetSpeed = w;
          v.pathEvent = -1;
        }
      } else if (h < 0.3f) {
        endSpeedAction(v);
        v.speedMode = 0;
      }
      break;
    }
    default:
      break;
  }
}

void ScenarioSim::Impl::moveVehicle(int32_t index, float dt) {
  SimVehicle& v = vehicles[size_t(index)];
  if (!v.active) return;
  const float a = v.speed * dt;
  v.distance += a;
  if (v.shift < 1.0f) {
    v.shift = std::min(v.shift + dt / v.shiftTime, 1.0f);
    v.lateral = v.shiftFrom + (v.shiftTo - v.shiftFrom) * easedProgress(v.shift);
    if (v.shift >= 1.0f) endEvent(v.shiftEvent);
  }
  if (v.onPath) {
    v.pathDist = std::min(v.pathDist + a, v.pathLength);
    v.position = pointAlongPath(v.path, v.pathDist, &v.heading);
    if (v.pathDist >= v.pathLength - 1e-4f) {
      v.onPath = false;
      v.speed = v.targetSpeed = 0.0f;
      v.speedMode = 0;
      v.parked = true;
      endEvent(v.pathEvent);
    }
    return;
  }
  if (v.parked) return;
  auto placeOnConnector = [this, &v]() {
    v.position = pointAlongCurve(v.connector, std::min(v.connectorDist, v.connectorLength),
                                 v.heading, connectorSegments(v)) +
                 vec3(0.0f, 0.05f, 0.0f);
    // Right of the way through: the sideways offset, off the road's line
    // the vehicle came from, and a lane change cut short fading out.
    float right = v.dir < 0.0f ? -v.lateral : v.lateral;
    if (v.entryEase < 1.0f) right += v.entryCarry * (1.0f - easedProgress(v.entryEase));
    if (right != 0.0f) v.position += planSide(v.heading) * right;
  };
  if (v.onConnector) {
    v.connectorDist += a;
    if (v.entryEase < 1.0f) v.entryEase = std::min(v.entryEase + dt / v.entryEaseTime, 1.0f);
    placeOnConnector();
    if (v.connectorDist < v.connectorLength) return;
    v.road = v.nextRoad;
    v.lane = v.nextLane;
    keepSideOnto(v, v.nextDir);
    v.dir = v.nextDir;
    v.onConnector = false;
    v.s = v.nextS + (v.connectorDist - v.connectorLength) * v.nextDir;
    carryEntryOnto(v);
    placeOnLane(v);
    return;
  }
  // A car covers its speed along its own path: while it moves across, less
  // of that goes along the road.
  float along = a;
  while (v.laneChange < 1.0f) {
    const float p0 = v.laneChange;
    v.laneChange = std::min(v.laneChange + dt / v.laneChangeTime, 1.0f);
    const float across = changeAcross(v, p0, v.laneChange);
    along = std::sqrt(std::max(a * a - across * across, 0.0f));
    if (v.laneChange >= 1.0f) {
      v.lane = v.targetLane;
      v.targetLane = -1;
      v.carry = 0.0f;
      endEvent(v.laneEvent);
    }
    break;
  }
  if (!v.route.empty()) followRoute(v);
  leaveEndingLane(index, v);
  keepToSplitWay(index, v);
  const RoadGeo* g = geoOf(v.road);
  // The speed holds along the vehicle's own lane, not the road's line: on a
  // bend the inner lanes are shorter and the outer ones longer.
  const float stretch =
      g ? std::max(1.0f - v.offset * rightTurn(g->curve, v.s), kMinStretch) : 1.0f;
  v.s += along / stretch * v.dir;
  if (!g) {
    v.active = false;
    return;
  }
  float over = 0.0f;
  if (v.dir > 0 && v.s > g->curve.length - g->endSetback)
    over = v.s - (g->curve.length - g->endSetback);
  if (v.dir <= 0 && v.s < g->startSetback) over = g->startSetback - v.s;
  if (over > 0) {
    const vec3 from = v.position;
    const float moved = along / stretch;
    enterNextRoad(v, over);
    if (!v.active && v.traffic) respawnTraffic(index);
    if (v.onConnector) {
      // Past the road's end by more than the step moved it: the road is
      // shorter than its junctions' setbacks, and the way on starts behind
      // the vehicle. It goes on from the nearest point of the way.
      if (over > moved + kOvershootSlack) joinConnectorNear(v, from, moved);
      placeOnConnector();
      return;
    }
  }
  if (!v.active) return;
  placeOnLane(v);
}

const std::vector<std::vector<float>>& ScenarioSim::Impl::laneWidthsOf(const Road& road,
                                                                       const RoadGeo& g) {
  auto found = laneWidths.find(road.id);
  if (found != laneWidths.end()) return found->second;
  const size_t lanes = road.profile.lanes.size();
  const size_t samples = size_t(std::max(g.curve.length, 0.0f) / kWidthStep) + 2;
  std::vector<std::vector<float>> widths(lanes, std::vector<float>(samples, 0.0f));
  std::vector<float> bounds;
  for (size_t k = 0; k < samples; ++k) {
    road.profile.boundariesAt(std::min(float(k) * kWidthStep, g.curve.length), bounds);
    for (size_t l = 0; l < lanes && l + 1 < bounds.size(); ++l)
      widths[l][k] = bounds[l + 1] - bounds[l];
  }
  return laneWidths.emplace(road.id, std::move(widths)).first->second;
}

// A vehicle whose lane narrows below its own width ahead changes, in time,
// into the lane beside it that carries on in its direction: driving on
// would put it over the lane's edge, onto the shoulder.
void ScenarioSim::Impl::leaveEndingLane(int32_t index, SimVehicle& v) {
  if (v.pedestrian || v.fixed || v.laneChange < 1.0f || v.speed < kCreepSpeed) return;
  const Road* road = roadOf(v.road);
  const RoadGeo* g = geoOf(v.road);
  if (!road || !g || !road->profile.varies()) return;
  const int32_t lanes = int32_t(road->profile.lanes.size());
  if (v.lane < 0 || v.lane >= lanes) return;
  const std::vector<std::vector<float>>& widths = laneWidthsOf(*road, *g);
  const int32_t last = int32_t(widths[size_t(v.lane)].size()) - 1;
  const float end = std::max(g->curve.length - g->endSetback, g->startSetback);
  const auto sample = [&](float s) {
    const float drivable = std::clamp(s, g->startSetback, end);
    return std::clamp(int32_t(std::lround(drivable / kWidthStep)), 0, last);
  };
  // Far enough ahead to finish the change, front first, before the narrow place.
  const float reach = v.speed * kEndingChangeTime + v.halfLength + 2.0f * kWidthStep;
  const int32_t step = v.dir > 0 ? 1 : -1;
  const int32_t here = sample(v.s);
  const int32_t far = sample(v.s + float(step) * reach);
  const float body = 2.0f * v.halfWidth;
  const std::vector<float>& own = widths[size_t(v.lane)];
  int32_t narrow = -1;
  for (int32_t k = here; narrow < 0 && (k - far) * step <= 0; k += step)
    if (own[size_t(k)] < body && own[size_t(k)] < own[size_t(here)] - kNarrowing) narrow = k;
  if (narrow < 0) return;
  const int32_t way = road->laneDirection(v.lane);
  // A lane of no width from here to the narrow place is only a seam: the
  // way on lies past it.
  const auto seam = [&](int32_t n) {
    const std::vector<float>& w = widths[size_t(n)];
    for (int32_t k = here; (k - narrow) * step <= 0; k += step)
      if (w[size_t(k)] > kSeamWidth) return false;
    return true;
  };
  int32_t best = -1;
  for (const int32_t side : {-step, step}) {  // the driver's left first
    int32_t n = v.lane + side;
    while (n >= 0 && n < lanes && seam(n)) n += side;
    if (n < 0 || n >= lanes || !road->profile.lanes[size_t(n)].isDrivable() ||
        road->laneDirection(n) != way)
      continue;
    const std::vector<float>& w = widths[size_t(n)];
    if (w[size_t(here)] < body || w[size_t(narrow)] < body) continue;
    if (best < 0 || w[size_t(narrow)] > widths[size_t(best)][size_t(narrow)]) best = n;
  }
  if (best < 0) return;
  v.targetLane = best;
  v.laneChange = 0.0f;
  v.laneChangeTime = kEndingChangeTime;
  if (index < actorCount)
    endingChanges.push_back({index, time, v.distance, v.road, v.lane, best, kEndingChangeTime});
}

void ScenarioSim::Impl::enterNextRoad(SimVehicle& v, float x) {
  const Road* road = roadOf(v.road);
  const uint32_t nodeId = road ? (v.dir > 0 ? road->b : road->a) : 0;
  const Node* node = nodeOf(nodeId);
  if (!road || !node) {
    v.active = false;
    return;
  }
  if (node->split) {
    // On along the lane the vehicle is in (or mostly in, while changing):
    // its way was made ready before the split, and no other lane lies where
    // it is.
    const int32_t from = laneMostIn(v);
    LaneStep way;
    if (from < 0 || !splitWay(v, nodeId, from, way)) {
      standAtEnd(v, x);
      return;
    }
    const Road* next = roadOf(way.road);
    const RoadGeo* g = geoOf(way.road);
    if (!next || !g) {
      v.active = false;
      return;
    }
    const float e = std::clamp(way.dir < 0 ? g->curve.length - g->endSetback : g->startSetback,
                               0.0f, g->curve.length);
    const CurveFrame f = g->curve.frameAt(e);
    keepSideOnto(v, float(way.dir));
    const vec3 rel = v.position - f.pos;
    const float across = rel.x * f.lateral.x + rel.z * f.lateral.z -
                         next->profile.laneCenterOffset(way.lane, e) - v.lateral;
    v.road = way.road;
    v.lane = way.lane;
    v.dir = float(way.dir);
    v.s = e + v.dir * x;
    easeOnto(v, across);
    return;
  }
  const LaneConnection* choice = chooseConnection(v, nodeId);
  v.pickNode = 0;
  if (!choice) {
    standAtEnd(v, x);
    return;
  }
  if (choice->curve.size() >= 2 && !canTake(v, nodeId, *choice)) {
    // No way on that the vehicle can drive: an actor stands at the road's
    // end; background traffic leaves, to be put back elsewhere.
    standAtEnd(v, x);
    return;
  }
  const Road* next = roadOf(choice->toRoad);
  const RoadGeo* g = geoOf(choice->toRoad);
  if (!next || !g) {
    v.active = false;
    return;
  }
  v.nextRoad = choice->toRoad;
  v.nextLane = choice->toLane;
  v.nextS = choice->toAtEnd ? g->curve.length - g->endSetback : g->startSetback;
  v.nextDir = float(next->laneDirection(choice->toLane));
  // A lane change still under way goes on from where it has brought the
  // vehicle, fading out along the way on, instead of a jump onto it.
  vec3 start, ahead = v.heading;
  if (choice->curve.size() < 2) {
    const float e = std::clamp(v.nextS, 0.0f, g->curve.length);
    const CurveFrame f = g->curve.frameAt(e);
    start = f.pos + f.lateral * next->profile.laneCenterOffset(v.nextLane, e);
    ahead = f.tangent * v.nextDir;
  } else {
    start = pointAlongCurve(choice->curve, 0.0f, ahead);
  }
  cutChangeShort(v, choice->fromLane, changeLeftAtEnd(v, start, planSide(ahead)));
  if (choice->curve.size() < 2) {
    v.road = v.nextRoad;
    v.lane = v.nextLane;
    keepSideOnto(v, v.nextDir);
    v.dir = v.nextDir;
    v.s = v.nextS + v.nextDir * x;
    carryEntryOnto(v);
    return;
  }
  v.connector = choice->curve;
  v.connection = choice;
  v.connectorLength = 0.0f;
  for (size_t i = 0; i + 1 < v.connector.size(); ++i)
    v.connectorLength += length3(v.connector[i + 1] - v.connector[i]);
  v.connectorDist = x;
  v.onConnector = true;
}

// The way the vehicle takes through the junction at the node ahead; null
// when no lane goes on from its own.
const LaneConnection* ScenarioSim::Impl::chooseConnection(SimVehicle& v, uint32_t nodeId) {
  std::vector<const LaneConnection*>& candidates = candidateScratch;
  candidates.clear();
  // From the lane the vehicle is most in while it changes lanes; from the
  // other one when that leads nowhere here.
  const int32_t most = laneMostIn(v);
  const int32_t other = most == v.lane ? v.targetLane : v.lane;
  for (const int32_t lane : {most, other}) {
    if (lane < 0 || !candidates.empty()) continue;
    for (const LaneConnection& c : nodeConnections(nodeId))
      if (c.fromRoad == v.road && c.fromLane == lane && (c.fromAtEnd != 0) == (v.dir > 0))
        candidates.push_back(&c);
  }
  if (candidates.empty()) return nullptr;
  const LaneConnection* choice = nullptr;
  if (v.traffic) {
    if (v.pickNode != nodeId) {
      v.pickDraw = uint32_t(v.rng());
      v.pickNode = nodeId;
    }
    choice = candidates[size_t(v.pickDraw % candidates.size())];
  }
  for (size_t i = ownLegOf(v); i < v.plan.legs.size(); ++i) {
    const RouteLeg& leg = v.plan.legs[i];
    if (leg.road == v.road || leg.road == 0) continue;
    for (const LaneConnection* c : candidates) {
      if (c->toRoad != leg.road) continue;
      if (!choice || choice->toRoad != leg.road || c->toLane == leg.lane) choice = c;
    }
    break;
  }
  for (const LaneConnection* c : candidates)
    if (v.preferredRoad != 0 && c->toRoad == v.preferredRoad) choice = c;
  if (!choice) {
    for (const LaneConnection* c : candidates)
      if (c->turn & TurnStraight) choice = c;
    if (!choice) choice = candidates.front();
  }
  return choice;
}

void ScenarioSim::Impl::followRoute(SimVehicle& v) {
  const int32_t count = int32_t(v.route.size());
  if (v.routeIndex < count) {
    vec3 p;
    if (lanePositionToWorld(*network, *geo, v.route[size_t(v.routeIndex)], p) &&
        planDistance(p, v.position) < 6.0f) {
      ++v.routeIndex;
      v.planTime = -1.0f;
    }
  }
  if (v.routeIndex < count) {
    const LaneState state{v.road, v.lane, v.dir > 0 ? 1 : -1};
    if (v.planTime < 0 || time - v.planTime > 0.5f || state.road != v.planRoad ||
        state.lane != v.planLane || state.dir != v.planDir) {
      // The search is a pure function of its inputs: a vehicle standing
      // still on the same lane would get the plan it already holds.
      const bool same = v.planTime >= 0 && state.road == v.planRoad && state.lane == v.planLane &&
                        state.dir == v.planDir && v.routeIndex == v.planFrom &&
                        sameBits(v.s, v.planS);
      if (!same) {
        std::vector<LanePos> rest(v.route.begin() + v.routeIndex, v.route.end());
        v.plan = laneGraph.routeFrom(state, v.s, rest);
        v.planS = v.s;
        v.planFrom = v.routeIndex;
      }
      v.planTime = time;
      v.planRoad = state.road;
      v.planLane = state.lane;
      v.planDir = state.dir;
    }
    if (v.laneChange >= 1.0f && v.plan.legs.size() >= 2) {
      const RouteLeg& leg = v.plan.legs[1];
      if (leg.laneChange && leg.road == v.road && leg.lane != v.lane &&
          (v.s - leg.s0) * v.dir >= -5.0f) {
        v.targetLane = leg.lane;
        v.laneChange = 0.0f;
        v.laneChangeTime = 3.0f;
      }
    }
  } else {
    v.plan = RoutePlan{};
  }
}

void ScenarioSim::Impl::setPath(SimVehicle& v, const std::vector<vec3>& points) const {
  if (points.size() < 2) return;
  v.path = points;
  v.pathLength = 0.0f;
  for (size_t i = 0; i + 1 < points.size(); ++i) v.pathLength += length3(points[i + 1] - points[i]);
  v.pathDist = 0.0f;
  v.onConnector = false;
  v.parked = false;
  v.onPath = v.pathLength > 0.05f;
}

vec3 ScenarioSim::Impl::roadsidePoint(const SimVehicle& v) const {
  const Road* road = roadOf(v.road);
  const RoadGeo* g = geoOf(v.road);
  if (!road || !g) return v.position;
  const float sc = std::clamp(v.s, 0.0f, g->curve.length);
  const CurveFrame f = g->curve.frameAt(sc);
  std::vector<float> bounds;
  road->profile.boundariesAt(sc, bounds);
  if (bounds.empty()) return v.position;
  const vec3 rel = v.position - f.pos;
  const bool positive = rel.x * f.lateral.x + rel.y * f.lateral.y + rel.z * f.lateral.z > 0;
  const float offset = positive ? bounds.front() - 1.0f : bounds.back() + 1.0f;
  const float h = road->profile.laneHeightAt(sc, offset) + 0.05f;
  return f.pos + f.lateral * offset + vec3(0.0f, h, 0.0f);
}

void ScenarioSim::Impl::locateVehicle(SimVehicle& v) const {
  float best = 1e30f;
  std::vector<float> bounds;
  for (const Road& r : network->roads) {
    const RoadGeo* g = geoOf(r.id);
    if (!g) continue;
    // Roads whose bounds lie farther than the best so far are passed over
    // unprojected, so a pose costs the roads near it.
    if (best < 1e30f && boundsPlanDistance(*g, v.position) > best + kBoundsSlack) continue;
    float dist = 1e30f, lateral = 0.0f;
    const float s = g->curve.project(v.position, &dist, &lateral);
    if (dist > best) continue;
    r.profile.boundariesAt(s, bounds);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
      if (bounds[i] <= lateral && lateral <= bounds[i + 1]) {
        best = dist;
        v.road = r.id;
        v.lane = int32_t(i);
        v.s = s;
      }
    }
  }
}

bool ScenarioSim::Impl::isOnRoad(const SimVehicle& v) const {
  if (!v.onPath && !v.parked) return true;
  std::vector<float> bounds;
  for (const Road& r : network->roads) {
    const RoadGeo* g = geoOf(r.id);
    if (!g || boundsPlanDistance(*g, v.position) > kOnRoadReach + kBoundsSlack) continue;
    float dist = 1e30f, lateral = 0.0f;
    const float s = g->curve.project(v.position, &dist, &lateral);
    if (dist > kOnRoadReach) continue;
    r.profile.boundariesAt(s, bounds);
    if (bounds.empty()) continue;
    if (lateral >= bounds.front() - 0.2f && lateral <= bounds.back() + 0.2f) return true;
  }
  return false;
}

}  // namespace tarvane
