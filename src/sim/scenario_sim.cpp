/*
 * Runs a traffic scenario step by step on a road network and keeps the poses, contacts and event
 * times that callers read back. Vehicles live in one list, the scenario's actors first and the
 * traffic behind them, so an index below actorCount means an actor. Each step takes in poses given
 * from outside, starts the events that are due, moves the rest, then finds contacts and copies the
 * poses out. Events act by writing targets and modes into a vehicle, which the speed and motion
 * code then works from. The geometry helpers at the top measure in plan, with a vec2's y holding
 * the world's z.
 */
#include <algorithm>
#include <cmath>

#include "geometry/lane_position.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "sim/sim_impl.h"

namespace tarvane {

namespace {

// A heading that is vertical or zero gives (0, -1), so footprints get a unit axis whatever comes
// in; corners scales these axes by the half sizes and relies on that.
vec2 planDirection(vec3 heading) {
  const float h = planLength(heading);
  if (h <= 1e-5f) return {0.0f, -1.0f};
  return {heading.x / h, heading.z / h};
}

// The side is the forward direction turned by a quarter: forward (0, -1) gives side (1, 0).
Footprint makeFootprint(vec3 position, vec3 heading, float halfLength, float halfWidth) {
  Footprint f;
  f.centre = {position.x, position.z};
  f.forward = planDirection(heading);
  f.side = {-f.forward.y, f.forward.x};
  f.halfLength = halfLength;
  f.halfWidth = halfWidth;
  return f;
}

// The corners run round the rectangle, so k and (k + 1) % 4 are the ends of one edge. distanceTo
// depends on this order.
void corners(const Footprint& f, vec2 out[4]) {
  const vec2 l = f.forward * f.halfLength;
  const vec2 w = f.side * f.halfWidth;
  out[0] = f.centre + l + w;
  out[1] = f.centre + l - w;
  out[2] = f.centre - l - w;
  out[3] = f.centre - l + w;
}

float dot2(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }

// Projects both rectangles on the axis and looks for a gap between the two ranges. The comparisons
// are strict, so rectangles that just touch count as not separated.
bool separated(const vec2 a[4], const vec2 b[4], vec2 axis) {
  float a0 = 1e30f, a1 = -1e30f, b0 = 1e30f, b1 = -1e30f;
  for (int i = 0; i < 4; ++i) {
    const float pa = dot2(a[i], axis);
    const float pb = dot2(b[i], axis);
    a0 = std::min(a0, pa);
    a1 = std::max(a1, pa);
    b0 = std::min(b0, pb);
    b1 = std::max(b1, pb);
  }
  return a1 < b0 || b1 < a0;
}

// The floor on the squared length keeps a segment of no length from dividing by zero: t becomes 0
// and the distance is that to a. The clamp makes an end the nearest point when p lies beyond it.
float pointSegment(vec2 p, vec2 a, vec2 b) {
  const vec2 e = b - a;
  const float len2 = std::max(dot2(e, e), 1e-9f);
  const float t = std::clamp(dot2(p - a, e) / len2, 0.0f, 1.0f);
  const vec2 d = p - (a + e * t);
  return std::sqrt(dot2(d, d));
}

}  // namespace

// Separating axis test: two convex shapes are apart exactly if some edge normal shows a gap.
// Opposite edges of a rectangle are parallel, so two axes from each are enough.
bool Footprint::overlaps(const Footprint& other) const {
  vec2 a[4], b[4];
  corners(*this, a);
  corners(other, b);
  const vec2 axes[4] = {forward, side, other.forward, other.side};
  for (const vec2& axis : axes)
    if (separated(a, b, axis)) return false;
  return true;
}

// Between two rectangles that are apart, the shortest distance involves a corner of at least one
// of them, so 16 corner-to-edge tests each way find it. The overlap test must come first, as the
// edges of a rectangle inside another are still some way off.
float Footprint::distanceTo(const Footprint& other) const {
  if (overlaps(other)) return 0.0f;
  vec2 a[4], b[4];
  corners(*this, a);
  corners(other, b);
  float best = 1e30f;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) {
      best = std::min(best, pointSegment(a[i], b[k], b[(k + 1) % 4]));
      best = std::min(best, pointSegment(b[i], a[k], a[(k + 1) % 4]));
    }
  return best;
}

Footprint poseFootprint(const ActorPose& pose, float halfLength, float halfWidth) {
  return makeFootprint(pose.position, pose.direction, halfLength, halfWidth);
}

Footprint vehicleFootprint(const SimVehicle& v) {
  return makeFootprint(v.position, v.heading, v.halfLength, v.halfWidth);
}

// Walks the segments, using up d. With segments of 3 and 5 and d = 4, the first takes 3 and the
// point lies 1/5 along the second. A d below zero gives the first point, one past the end the
// last. The heading may be null, and stays as the caller set it for fewer than two points or a
// segment without plan length.
vec3 pointAlongPath(const std::vector<vec3>& points, float d, vec3* heading) {
  if (points.empty()) return vec3(0.0f);
  if (points.size() == 1) return points[0];
  size_t i = 0;
  // Stops at the last segment at the latest, so points[i + 1] exists and any surplus distance
  // falls to the clamp below.
  for (; i + 2 < points.size(); ++i) {
    const float len = length3(points[i + 1] - points[i]);
    if (d <= len) break;
    d -= len;
  }
  const vec3 a = points[i], b = points[i + 1];
  const float len = length3(b - a);
  const float f = std::clamp(len <= 1e-6f ? 1.0f : d / len, 0.0f, 1.0f);
  if (heading) {
    const vec3 h(b.x - a.x, 0.0f, b.z - a.z);
    const float hl = planLength(h);
    if (hl > 1e-5f) *heading = h / hl;
  }
  return a + (b - a) * f;
}

vec3 pointAlongCurve(const std::vector<vec3>& points, float d, vec3& heading,
                     const float* lengths) {
  // With fewer than three points there is no neighbouring segment to blend the heading with. Where
  // lengths is given, entry k + 1 is the length from point k to point k + 1, so it needs as many
  // entries as there are points and entry 0 is not read.
  if (points.size() < 3) return pointAlongPath(points, d, &heading);
  auto segment = [&points, lengths](size_t k) {
    return lengths ? lengths[k + 1] : length3(points[k + 1] - points[k]);
  };
  // The segment holding d and how far along it, found once for the point
  // (as pointAlongPath places it) and the heading.
  size_t i = 0;
  float rest = d;
  for (; i + 2 < points.size(); ++i) {
    const float len = segment(i);
    if (rest <= len) break;
    rest -= len;
  }
  auto direction = [&points](size_t k) {
    const vec3 h(points[k + 1].x - points[k].x, 0.0f, points[k + 1].z - points[k].z);
    const float l = planLength(h);
    return l > 1e-5f ? h / l : vec3(0.0f);
  };
  const float len = segment(i);
  const float f = std::clamp(len <= 1e-6f ? 1.0f : rest / len, 0.0f, 1.0f);
  const vec3 at = points[i] + (points[i + 1] - points[i]) * f;
  // Where the turn below has no heading, the segment's stands.
  const vec3 h0(points[i + 1].x - points[i].x, 0.0f, points[i + 1].z - points[i].z);
  const float l0 = planLength(h0);
  const vec3 here = l0 > 1e-5f ? h0 / l0 : vec3(0.0f);
  if (l0 > 1e-5f) heading = here;
  // Beyond the ends the curve is taken to turn on as it does next to them,
  // so that it leaves and meets the roads' own headings without a jump.
  auto mirrored = [](vec3 along, vec3 other) {
    // Reflects other about along. If the first segment points at 0 degrees and the second at 10,
    // the mirrored one points at -10, and the heading at the very start is -5.
    return 2.0f * (along.x * other.x + along.z * other.z) * along - other;
  };
  const size_t last = points.size() - 2;
  vec3 a = here, b = a;
  float w = 0.0f;
  // The heading is the segment's own at its middle and an even mix of both neighbours at a shared
  // point, so it runs on without a jump from one segment to the next. At f = 0.25 the weight is
  // 0.75: a quarter of the previous direction and three quarters of this one.
  if (f < 0.5f) {
    a = i > 0 ? direction(i - 1) : mirrored(direction(0), direction(1));
    w = 0.5f + f;
  } else {
    b = i < last ? direction(i + 1) : mirrored(direction(last), direction(last - 1));
    w = f - 0.5f;
  }
  const vec3 h = a * (1.0f - w) + b * w;
  const float hl = planLength(h);
  // Opposite directions can cancel out in the blend; the segment's own heading set above then
  // remains.
  if (hl > 1e-5f) heading = h / hl;
  return at;
}

// ---- Construction and the step ----

void ScenarioSim::Impl::indexRoads() {
  // Fills tables that turn an id straight into a pointer. The pointers lead into the network and
  // the geometry cache, which must therefore outlive the simulation and keep their entries in
  // place.
  uint32_t last = 0;
  for (const Road& r : network->roads) last = std::max(last, r.id);
  for (const auto& [id, g] : geo->roads) last = std::max(last, id);
  // A table only where the ids are about as many as the roads.
  const size_t count = network->roads.size() + geo->roads.size();
  // With 10 roads in both the network and the cache, ids up to 4 * 20 + 4096 = 4176 are still
  // tabled. Returning here leaves the node tables empty too.
  if (size_t(last) > 4 * count + 4096) return;
  roadById.assign(size_t(last) + 1, nullptr);
  geoById.assign(size_t(last) + 1, nullptr);
  for (const Road& r : network->roads) roadById[r.id] = network->findRoad(r.id);
  for (const auto& [id, g] : geo->roads) geoById[id] = geo->findRoad(id);
  uint32_t lastNode = 0;
  for (const Node& n : network->nodes) lastNode = std::max(lastNode, n.id);
  if (size_t(lastNode) > 4 * network->nodes.size() + 4096) return;
  nodeById.assign(size_t(lastNode) + 1, nullptr);
  for (const Node& n : network->nodes) nodeById[n.id] = network->findNode(n.id);
  listsById.assign(size_t(lastNode) + 1, nullptr);
}

ScenarioSim::Impl::Impl(const Network& net, const GeoCache& cache, const Scenario& sc)
    : network(&net), geo(&cache), scenario(sc), laneGraph(net, cache) {
  // Runs on the same map (one after another, or side by side in a variants
  // search) work its junctions and routing tables out once between them.
  laneGraph.shareTables();
  indexRoads();
  actorCount = int32_t(scenario.actors.size());
  // Each actor gets the vehicle of its own index, even if its road is unknown. Events, contacts
  // and outside poses name actors by that index, so the loop must not skip one.
  for (int32_t i = 0; i < actorCount; ++i) {
    const ScenarioActor& a = scenario.actors[size_t(i)];
    const ActorKind& k = a.kindInfo();
    SimVehicle v;
    v.halfLength = k.length / 2;
    v.halfWidth = k.width / 2;
    // A limit of zero or less in the kind counts as not given and falls back to a default.
    v.maxSpeed = k.maxSpeed > 0 ? k.maxSpeed : 70.0f;
    v.accel = k.maxAcceleration > 0 ? k.maxAcceleration : 3.0f;
    v.decel = k.maxDeceleration > 0 ? k.maxDeceleration : 6.0f;
    v.pedestrian = a.kind == kPedestrian;
    v.fixed = a.kind == kObstacle;
    v.external = a.control == 1;
    if (scenario.environment.enabled && !v.pedestrian) {
      // Friction of 0.5 turns the default limits of 3 and 6 into 1.5 and 3. The lower bound keeps
      // a vehicle able to start and brake even on a friction of zero.
      const float f = std::clamp(scenario.environment.friction, 0.05f, 1.0f);
      v.accel *= f;
      v.decel *= f;
    }
    v.road = a.road;
    v.lane = a.lane;
    v.s = a.s;
    v.lateral = a.lateral;
    const Road* road = net.findRoad(a.road);
    // Sign of travel along the road's s: the lane's direction, turned round for a reversing actor.
    v.dir = road ? float(road->laneDirection(a.lane)) * (a.reverse ? -1.0f : 1.0f) : 1.0f;
    // The previous speed starts out equal to the speed; otherwise the first step would report a
    // huge acceleration from zero.
    v.speed = v.targetSpeed = v.prevSpeed = v.fixed ? 0.0f : a.speed;
    if (!v.pedestrian && !v.fixed && !a.reverse) v.route = a.route;
    v.visible =
        std::find(scenario.hidden.begin(), scenario.hidden.end(), i) == scenario.hidden.end();
    placeOnLane(v);
    vehicles.push_back(std::move(v));
  }
  const size_t events = scenario.events.size();
  // A negative time means not yet. The step and the conditions test for >= 0, so these marks have
  // to stay below zero.
  eventStart.assign(events, -1.0f);
  eventEnd.assign(events, -1.0f);
  eventTrigger.assign(events, -1.0f);
  for (const ScenarioEvent& e : scenario.events)
    for (const ScenarioCondition& c : e.when)
      if (c.kind == kTriggerOffRoad) offRoadNeeded = true;
  for (const Node& n : net.nodes) {
    if (!net.hasSignals(n.id)) continue;
    SignalController c;
    c.node = n.id;
    c.steps = junctionSignalPlan(net, cache, n.id);
    for (const SignalPlanStep& st : c.steps) c.cycle += st.duration;
    c.offset = n.program.enabled ? n.program.offset : n.signalOffset;
    // controllerStep divides by the cycle, so a plan without duration is left out. Its junction
    // then reads as green in signalState.
    if (c.cycle > 0) signals.push_back(std::move(c));
  }
  // Traffic comes after the actors, which keeps the actors' indices equal to the scenario's. The
  // snapshot lets callers read the starting poses before the first step.
  spawnTraffic();
  snapshotPoses();
}

void ScenarioSim::Impl::step(float dt, const std::vector<ExternalPose>& external) {
  // Kept apart from the advanced time because time conditions are checked against the start of the
  // step.
  stepStart = time;
  time += dt;
  // Being driven from outside holds for one step: an actor without a pose in this call goes
  // through updateSpeed and moveVehicle again.
  for (SimVehicle& v : vehicles) v.drivenOutside = false;
  for (const ExternalPose& p : external) {
    if (p.actor < 0 || p.actor >= actorCount) continue;
    SimVehicle& v = vehicles[size_t(p.actor)];
    // Has to be added before the position is overwritten, since it measures the way between the
    // two.
    v.distance += planDistance(v.position, p.pose.position);
    v.position = p.pose.position;
    const float h = planLength(p.pose.direction);
    if (h > 1e-5f) v.heading = vec3(p.pose.direction.x / h, 0.0f, p.pose.direction.z / h);
    v.speed = p.pose.speed;
    v.onConnector = false;
    v.entryEase = 1.0f;
    v.onPath = false;
    locateVehicle(v);
    v.drivenOutside = true;
  }
  for (size_t j = 0; j < scenario.events.size(); ++j) {
    // An event starts once. Its trigger time is kept when the conditions first hold, and the delay
    // counts from there, so they need not go on holding while it waits. An event started here is
    // seen at once by later ones in the list that wait for it, by earlier ones in the next step.
    if (eventStart[j] >= 0) continue;
    const ScenarioEvent& e = scenario.events[j];
    if (eventTrigger[j] < 0) {
      bool fire = e.when.empty();
      if (!fire) {
        int32_t held = 0;
        for (const ScenarioCondition& c : e.when) held += conditionHolds(e, c) ? 1 : 0;
        fire = e.any ? held > 0 : held == int32_t(e.when.size());
      }
      if (fire) eventTrigger[j] = time;
    }
    // The small allowance absorbs rounding in the summed time, which could otherwise put the start
    // off by a whole step.
    if (eventTrigger[j] >= 0 && time >= eventTrigger[j] + e.delay - 1e-4f) startEvent(int32_t(j));
  }
  // All bodies are refreshed before binning, so the bins hold the positions at the start of the
  // motion, outside poses included.
  bodies.resize(vehicles.size());
  for (size_t i = 0; i < vehicles.size(); ++i) refreshBody(i);
  binBodies();
  for (size_t i = 0; i < vehicles.size(); ++i) {
    if (vehicles[i].drivenOutside) continue;
    updateSpeed(int32_t(i), dt);
    moveVehicle(int32_t(i), dt);
    // Vehicles move one after another, and each new state is in bodies before the next one's turn.
    // The order of the list is therefore part of the result.
    refreshBody(i);
    // The bins are not rebuilt during the loop. gatherNearby widens its search by kBinSlack, which
    // covers small moves; a vehicle that went further is listed apart so that it is still found.
    const vec3 d = bodies[i].position - binnedAt[i];
    if (std::fabs(d.x) > kBinSlack || std::fabs(d.z) > kBinSlack) jumpers.push_back(int32_t(i));
  }
  // Done once everything has moved, so that vehicles driven from outside get their acceleration
  // and standstill time as well.
  for (size_t i = 0; i < vehicles.size(); ++i) {
    SimVehicle& v = vehicles[i];
    v.acceleration = (v.speed - v.prevSpeed) / std::max(dt, 1e-4f);
    v.prevSpeed = v.speed;
    v.standstill = v.speed < 0.1f ? v.standstill + dt : 0.0f;
    if (int32_t(i) < actorCount && offRoadNeeded) v.offRoad = isOnRoad(v) ? 0.0f : v.offRoad + dt;
  }
  // Holds the contacts of this step alone. The events read it in the next step, before it is
  // rebuilt.
  touching.clear();
  for (int32_t a = 0; a < actorCount; ++a) {
    const SimVehicle& va = vehicles[size_t(a)];
    if (!va.active || !va.visible) continue;
    const Footprint fa = vehicleFootprint(va);
    // Starting behind a meets each pair once, the lower index first. Traffic is not checked
    // against traffic.
    for (size_t b = size_t(a) + 1; b < vehicles.size(); ++b) {
      const SimVehicle& vb = vehicles[b];
      if (!vb.active || !vb.visible) continue;
      // Cheap tests before the exact one: too far apart in plan, or at different heights, as on a
      // road and the bridge above it.
      if (planDistance(va.position, vb.position) > va.halfLength + vb.halfLength + 1.0f) continue;
      if (std::fabs(va.position.y - vb.position.y) > 2.5f) continue;
      if (!fa.overlaps(vehicleFootprint(vb))) continue;
      // Traffic is coded from -2 downwards: with 3 actors, vehicle 5 is the third of the traffic
      // vehicles, index 2, and becomes -4.
      const int32_t other = int32_t(b) < actorCount ? int32_t(b) : -2 - (int32_t(b) - actorCount);
      touching.insert({a, other});
      // contactPairs lasts for the whole run, so a pair is reported at its first touch and not
      // again if it parts and meets later.
      if (contactPairs.insert({a, other}).second)
        contacts.push_back({time, a, other, (va.position + vb.position) * 0.5f});
    }
  }
  snapshotPoses();
}

void ScenarioSim::Impl::refreshBody(size_t i) {
  // Inactive or hidden vehicles keep their place and are just flagged, so an index into bodies is
  // also one into vehicles.
  const SimVehicle& v = vehicles[i];
  bodies[i] = {v.position, v.heading, v.speed, v.halfLength, v.halfWidth, v.active && v.visible};
}

namespace {

// The bin of a coordinate, clamped to the count; a position that is no
// number lands in bin 0 instead of indexing past the bins.
int32_t binCell(float v, float origin, int32_t count) {
  const float f = (v - origin) / kBinSize;
  if (!(f > 0.0f)) return 0;
  // The bound is checked as a float, before the conversion, because a value too large for the
  // integer has no defined result.
  return f >= float(count - 1) ? count - 1 : int32_t(f);
}

}  // namespace

void ScenarioSim::Impl::binBodies() {
  // Sorts every body into a grid over the area they cover, as pairs of cell and index. A position
  // that is no number fails the comparisons in min and max and so does not spoil the bounds.
  jumpers.clear();
  binnedAt.resize(bodies.size());
  float x0 = 1e30f, z0 = 1e30f, x1 = -1e30f, z1 = -1e30f;
  for (const Body& b : bodies) {
    x0 = std::min(x0, b.position.x);
    z0 = std::min(z0, b.position.z);
    x1 = std::max(x1, b.position.x);
    z1 = std::max(z1, b.position.z);
  }
  binX = x0;
  binZ = z0;
  // An extent of 3.5 bins makes 4 of them. At most 256 are made per axis, the last taking whatever
  // lies beyond; without bodies there is one.
  binsX = x1 >= x0 ? binCell(x1, x0, 256) + 1 : 1;
  binsZ = z1 >= z0 ? binCell(z1, z0, 256) + 1 : 1;
  binned.clear();
  for (size_t i = 0; i < bodies.size(); ++i) {
    binnedAt[i] = bodies[i].position;
    const int32_t cx = binCell(bodies[i].position.x, binX, binsX);
    const int32_t cz = binCell(bodies[i].position.z, binZ, binsZ);
    binned.emplace_back(uint32_t(cz * binsX + cx), int32_t(i));
  }
  std::sort(binned.begin(), binned.end());
}

void ScenarioSim::Impl::gatherNearby(vec3 p, float reach) {
  // Collects candidates, not exact hits: whole cells are taken, with hidden vehicles and the one
  // asking among them, so the caller must still test the distance. It needs the bins that
  // binBodies made in this step.
  nearby.clear();
  const auto cell = binCell;
  const int32_t cx0 = cell(p.x - reach - kBinSlack, binX, binsX);
  const int32_t cx1 = cell(p.x + reach + kBinSlack, binX, binsX);
  const int32_t cz0 = cell(p.z - reach - kBinSlack, binZ, binsZ);
  const int32_t cz1 = cell(p.z + reach + kBinSlack, binZ, binsZ);
  // A row's cells are one run of the sorted pairs.
  for (int32_t cz = cz0; cz <= cz1; ++cz) {
    // With 10 columns, columns 3 to 5 of row 2 are the cells 23 to 25, next to each other in the
    // sorted list. The smallest index in the search key lands on the first pair of the first cell.
    const uint32_t first = uint32_t(cz * binsX + cx0);
    const uint32_t last = uint32_t(cz * binsX + cx1);
    auto it = std::lower_bound(binned.begin(), binned.end(),
                               std::pair<uint32_t, int32_t>(first, INT32_MIN));
    for (; it != binned.end() && it->first <= last; ++it) nearby.push_back(it->second);
  }
  nearby.insert(nearby.end(), jumpers.begin(), jumpers.end());
  // Index order, as a scan of all vehicles would meet them.
  std::sort(nearby.begin(), nearby.end());
  // A jumper may also have turned up through its old cell. Sorting has put equal indices side by
  // side, which unique needs.
  nearby.erase(std::unique(nearby.begin(), nearby.end()), nearby.end());
}

void ScenarioSim::Impl::snapshotPoses() {
  // Both lists are refilled in the vehicles' order, so traffic pose k belongs to vehicle
  // actorCount + k.
  actorPoses.clear();
  trafficPoses.clear();
  for (size_t i = 0; i < vehicles.size(); ++i) {
    const SimVehicle& v = vehicles[i];
    ActorPose p;
    p.position = v.position;
    p.direction = v.heading;
    p.road = v.road;
    p.lane = v.lane;
    p.s = v.s;
    p.speed = v.speed;
    p.acceleration = v.acceleration;
    p.active = v.active;
    p.visible = v.visible;
    (int32_t(i) < actorCount ? actorPoses : trafficPoses).push_back(p);
  }
}

// ---- Junction signals ----

int32_t ScenarioSim::Impl::controllerStep(const SignalController& c) const {
  // Finds the step in force from the time into the cycle. With durations 20, 5 and 25, no offset
  // and time 72, the rest is 22: the first step uses up 20 and the second is in force. After an
  // event has forced a step, the count runs from that moment and that step, the offset no longer
  // counts, and the cycle goes on from there.
  const int32_t count = int32_t(c.steps.size());
  if (count == 0) return -1;
  int32_t start = 0;
  float elapsed = time + c.offset;
  if (c.manualStart >= 0) {
    start = c.forcedStep;
    elapsed = time - c.manualStart;
  }
  // A negative offset holds the start of the plan until the time has caught up with it.
  float rest = std::fmod(std::max(elapsed, 0.0f), c.cycle);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t k = (start + i) % count;
    if (rest < c.steps[size_t(k)].duration) return k;
    rest -= c.steps[size_t(k)].duration;
  }
  // Reached just when rounding leaves a remainder after the last step.
  return start;
}

const SignalController* ScenarioSim::Impl::controllerOf(uint32_t node) const {
  for (const SignalController& c : signals)
    if (c.node == node) return &c;
  return nullptr;
}

int32_t ScenarioSim::Impl::signalState(uint32_t node, uint32_t road) const {
  // Green is the answer whenever nothing says otherwise: no controller at the node, no steps, or a
  // road the current step does not list.
  const SignalController* c = controllerOf(node);
  if (!c) return SignalGreen;
  const int32_t k = controllerStep(*c);
  if (k < 0) return SignalGreen;
  for (const auto& [r, state] : c->steps[size_t(k)].states)
    if (r == road) return state;
  return SignalGreen;
}

// ---- Events ----

bool ScenarioSim::Impl::conditionHolds(const ScenarioEvent& e, const ScenarioCondition& c) const {
  // A condition without a subject of its own looks at the event's actor. One of the two must be an
  // actor, even for a time condition, or it does not hold.
  const int32_t subject = c.subject >= 0 ? c.subject : e.actor;
  if (subject < 0 || subject >= actorCount) return false;
  const SimVehicle& S = vehicles[size_t(subject)];
  const SimVehicle* O = c.other >= 0 && c.other < actorCount ? &vehicles[size_t(c.other)] : nullptr;
  switch (c.kind) {
    case kTriggerAtTime:
      // Read at the step's start, as every other condition reads the world:
      // an event due at t changes the motion from t on, not one step before.
      return stepStart >= c.value - 1e-4f;
    case kTriggerCloserThan:
      return O && length3(O->position - S.position) < c.value;
    case kTriggerAfterTravelling:
      return S.distance >= c.value;
    case kTriggerTimeToCollision: {
      if (!O) return false;
      const vec2 d(O->position.x - S.position.x, O->position.z - S.position.z);
      const float h = std::sqrt(dot2(d, d));
      float ttc = 0.0f;
      // Closing speed is measured along the line between the centres. At 20 behind a vehicle doing
      // 10, with 30 between the footprints, the time is 3, so a limit of 4 holds. Centres on the
      // same spot count as 0, and vehicles not closing in as a very long time.
      if (h >= 1e-4f) {
        const vec2 vs = vec2(S.heading.x, S.heading.z) * S.speed;
        const vec2 vo = vec2(O->heading.x, O->heading.z) * O->speed;
        const float closing = -dot2(vo - vs, d) / h;
        ttc = closing <= 0.01f ? 1e9f
                               : vehicleFootprint(*O).distanceTo(vehicleFootprint(S)) / closing;
      }
      return c.value > ttc;
    }
    case kTriggerTimeGap: {
      if (!O) return false;
      const vec3 d = O->position - S.position;
      // Splits the way to the other vehicle into a part along the subject's heading and one across
      // it. Only one ahead and within both half widths plus 0.5 counts: 30 ahead, half lengths of
      // 2.5 and a speed of 10 give (30 - 5) / 10 = 2.5. The speed's floor avoids a division by
      // zero at rest.
      const float ahead = d.x * S.heading.x + d.z * S.heading.z;
      const float sideways = std::fabs(d.z * S.heading.x - d.x * S.heading.z);
      float gap = 1e9f;
      if (ahead > 0 && sideways <= S.halfWidth + O->halfWidth + 0.5f)
        gap = std::max(ahead - S.halfLength - O->halfLength, 0.0f) / std::max(S.speed, 0.1f);
      return c.value > gap;
    }
    case kTriggerRelativeSpeed:
      if (!O) return false;
      return c.greater ? S.speed - O->speed > c.value : S.speed - O->speed < c.value;
    case kTriggerSpeed:
      return c.greater ? S.speed > c.value : S.speed < c.value;
    case kTriggerReachesPoint: {
      vec3 p;
      if (!lanePositionToWorld(*network, *geo, c.at, p)) return false;
      // The radius is at least 0.5, as a moving actor would hardly ever stand exactly on the point
      // at the end of a step.
      return planDistance(S.position, p) < std::max(c.value, 0.5f);
    }
    case kTriggerCollides:
      // These are the contacts found at the end of the previous step. A pair is stored one way
      // round, so both orders are tried; with no other actor named, any contact counts, traffic
      // included.
      for (const auto& [a, b] : touching) {
        if (c.other >= 0) {
          if ((a == subject && b == c.other) || (b == subject && a == c.other)) return true;
        } else if (a == subject || b == subject) {
          return true;
        }
      }
      return false;
    case kTriggerStandsStill:
      return c.value <= S.standstill;
    case kTriggerOffRoad:
      return c.value <= S.offRoad;
    case kTriggerSignalStep: {
      // Has to be ruled out first, since signalState reports green for a junction without signals.
      if (!controllerOf(c.node)) return false;
      const int32_t st = signalState(c.node, c.road);
      // Conditions know three states: 0 for green and flashing amber, 1 for the two amber phases,
      // 2 for everything else.
      int32_t mapped = 2;
      if (st == SignalGreen || st == SignalFlashingAmber)
        mapped = 0;
      else if (st == SignalRedAmber || st == SignalAmber)
        mapped = 1;
      return mapped == c.state;
    }
    case kTriggerAfterEvent:
      if (c.event < 0 || c.event >= int32_t(eventStart.size())) return false;
      return (c.end ? eventEnd[size_t(c.event)] : eventStart[size_t(c.event)]) >= 0;
    default:
      return false;
  }
}

void ScenarioSim::Impl::endEvent(int32_t& slot) {
  // Takes the vehicle's slot by reference and empties it, so an event is closed once and keeps its
  // first end time. An empty slot is left as it is, which lets callers end whatever may be running
  // without asking.
  if (slot >= 0 && slot < int32_t(eventEnd.size()) && eventEnd[size_t(slot)] < 0)
    eventEnd[size_t(slot)] = time;
  slot = -1;
}

void ScenarioSim::Impl::endSpeedAction(SimVehicle& v) { endEvent(v.speedEvent); }

// Besides returning the offset, this may move the vehicle to the target lane. Halfway rules: with
// centres at 0 and 3.5 and the vehicle at 2.1, the target is nearer, so the lane switches and the
// offset is -1.4. Without a change under way, or with an unknown road or lane, it is 0 and nothing
// is altered.
float ScenarioSim::Impl::changeStartOffset(SimVehicle& v) const {
  const Road* road = roadOf(v.road);
  const RoadGeo* g = geoOf(v.road);
  const int32_t lanes = road ? int32_t(road->profile.lanes.size()) : 0;
  if (!road || !g || v.laneChange >= 1.0f || v.targetLane < 0 || v.targetLane >= lanes ||
      v.lane < 0 || v.lane >= lanes)
    return 0.0f;
  // Where the change under way has brought the vehicle, from the centre of
  // the lane it is most in, which it now counts as its own.
  const float sc = std::clamp(v.s, 0.0f, g->curve.length);
  const float from = road->profile.laneCenterOffset(v.lane, sc);
  const float to = road->profile.laneCenterOffset(v.targetLane, sc);
  const float eased = easedProgress(v.laneChange);
  // The offset carried over from an interrupted change fades out as the new one progresses, so the
  // vehicle ends on the lane's centre.
  const float at = from + (to - from) * eased + v.carry * (1 - eased);
  if (std::fabs(at - to) < std::fabs(at - from)) v.lane = v.targetLane;
  return at - road->profile.laneCenterOffset(v.lane, sc);
}

void ScenarioSim::Impl::noteJoined(const SimVehicle& v, int32_t actor, int32_t event) {
  // Goes from the newest entry back and stops at the actor's first, whether it fits or not. The
  // first event to join keeps the entry.
  for (auto c = endingChanges.rbegin(); c != endingChanges.rend(); ++c) {
    if (c->actor != actor) continue;
    // The change under way is the actor's latest, if it runs into that lane.
    if (c->road == v.road && c->toLane == v.targetLane && c->joinedBy < 0 &&
        time < c->time + c->duration) {
      c->joinedBy = event;
      c->visible = v.visible;
    }
    return;
  }
}

// Lasting actions sit in a slot on the vehicle for speed, lane, path or sideways shift. A new one
// first ends the event in its slot and then enters its own index; the other way round it would end
// itself. Actions done at once, and those that cannot be carried out, end through self with equal
// start and end times.
void ScenarioSim::Impl::startEvent(int32_t j) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  eventStart[size_t(j)] = time;
  int32_t self = j;
  if (e.actor < 0 || e.actor >= actorCount || e.action < 0 || e.action >= kActionKindCount) {
    endEvent(self);
    return;
  }
  SimVehicle& v = vehicles[size_t(e.actor)];
  switch (e.action) {
    case kActionChangeSpeed:
    case kActionStop:
      endSpeedAction(v);
      v.speedMode = 1;
      v.targetSpeed = e.action == kActionStop ? 0.0f : std::max(e.target, 0.0f);
      // From 20 to 5 in 3 seconds gives a rate of 5. Without a duration the rate is so large that
      // it sets no limit of its own.
      v.rate = e.duration > 0.01f ? std::fabs(v.targetSpeed - v.speed) / e.duration : 1e6f;
      v.speedEvent = j;
      break;
    case kActionChangeLane: {
      // Must be read before endEvent, which empties the slot: afterwards a change the vehicle
      // began by itself would look the same as one begun by an event.
      const bool byItself = v.laneEvent < 0;
      endEvent(v.laneEvent);
      if (v.laneChange < 1.0f && e.lane == v.targetLane) {
        // Already on its way there (its lane ends): the change goes on.
        if (byItself) noteJoined(v, e.actor, j);
        v.laneEvent = j;
        break;
      }
      if (e.lane < 0 || (e.lane == v.lane && v.laneChange >= 1.0f) || v.onConnector || v.onPath) {
        endEvent(self);
        break;
      }
      // Must come before the target lane and the progress are overwritten, as it reads both. The
      // carried offset starts the new change where the vehicle is, without a sideways jump.
      v.carry = changeStartOffset(v);
      v.targetLane = e.lane;
      v.laneChange = 0.0f;
      v.laneChangeTime = e.duration > 0.3f ? e.duration : 0.3f;
      v.laneEvent = j;
      break;
    }
    case kActionWalkAcross:
      // The walk sets mode, speed and rate itself, so a running speed action ends, but the event
      // is held in the path slot and lasts as long as the walk.
      endEvent(v.pathEvent);
      endSpeedAction(v);
      // Up to walking speed in half a second, as the written scenario has it:
      // a walker at full speed at once is 0.67 m further into the road.
      v.targetSpeed = e.target > 0 ? e.target : 1.4f;
      v.speedMode = 1;
      v.rate = std::fabs(v.targetSpeed - v.speed) / kWalkRampSeconds;
      setPath(v, {v.position, roadsidePoint(v)});
      v.pathEvent = j;
      break;
    case kActionTakeRoad:
      v.preferredRoad = e.road;
      endEvent(self);
      break;
    case kActionKeepGap:
      endSpeedAction(v);
      v.speedMode = 2;
      v.leader = e.other;
      v.gap = e.gap;
      v.timeGap = e.timeGap;
      v.speedEvent = j;
      break;
    case kActionMoveSideways:
      endEvent(v.shiftEvent);
      // Starts from the present offset, so a shift that cuts another one short goes on from where
      // that had got to.
      v.shiftFrom = v.lateral;
      v.shiftTo = e.offset;
      v.shift = 0.0f;
      v.shiftTime = e.duration > 0.1f ? e.duration : 0.1f;
      v.shiftEvent = j;
      break;
    case kActionArriveInSync: {
      endSpeedAction(v);
      vec3 sync, master;
      // Both meeting points must be found on the map before the mode changes. A failure ends the
      // event at once, though the previous speed action has already been closed.
      if (e.other < 0 || e.other >= actorCount ||
          !lanePositionToWorld(*network, *geo, e.syncAt, sync) ||
          !lanePositionToWorld(*network, *geo, e.masterAt, master)) {
        endEvent(self);
        break;
      }
      v.speedMode = 3;
      v.master = e.other;
      v.syncPoint = sync;
      v.masterPoint = master;
      v.speedAfter = e.target;
      v.speedEvent = j;
      // A walker stands still at first and gets a path through the meeting point and straight on
      // beyond it, by as much as the roadside lies from that point but at least 1. From closer
      // than 0.1 there is no direction to extend, and the path ends at the point.
      if (v.pedestrian) {
        v.speed = v.targetSpeed = 0.0f;
        v.cruise = -1.0f;
        vec3 beyond = sync;
        const float toSync = planDistance(v.position, sync);
        if (toSync > 0.1f) {
          const vec3 u((sync.x - v.position.x) / toSync, 0.0f, (sync.z - v.position.z) / toSync);
          const float reach = std::max(planDistance(sync, roadsidePoint(v)), 1.0f);
          beyond = sync + u * reach;
          beyond.y = sync.y;
        }
        v.syncPath = {v.position, sync, beyond};
      }
      break;
    }
    case kActionFollowPath: {
      endEvent(v.pathEvent);
      // The vehicle's own position goes in front so that the path begins where it stands.
      std::vector<vec3> points{v.position};
      points.insert(points.end(), e.path.begin(), e.path.end());
      if (e.target > 0) {
        v.speed = v.targetSpeed = e.target;
        v.cruise = -1.0f;
      }
      setPath(v, points);
      v.pathEvent = j;
      // If setPath did not put the vehicle on the path, nothing would be left to follow, so the
      // event ends here.
      if (!v.onPath) endEvent(v.pathEvent);
      break;
    }
    case kActionSetSignal:
      for (SignalController& c : signals)
        if (c.node == e.node && !c.steps.empty()) {
          c.manualStart = time;
          // An index outside the plan takes the nearest step. From this moment controllerStep
          // counts from manualStart.
          c.forcedStep = std::clamp(e.step, 0, int32_t(c.steps.size()) - 1);
        }
      endEvent(self);
      break;
    case kActionDisappear:
      // Hiding does not stop the vehicle: step goes on updating it, but leaves it out of the
      // contacts.
      v.visible = false;
      endEvent(self);
      break;
    case kActionAppear:
      v.visible = true;
      endEvent(self);
      break;
  }
}

// ---- The owner ----

ScenarioSim::ScenarioSim(const Network& network, const GeoCache& cache, const Scenario& scenario)
    : impl_(std::make_unique<Impl>(network, cache, scenario)) {}
// Defined here because unique_ptr needs the complete Impl to delete it. A moved-from simulation
// holds no Impl, so it may just be destroyed or assigned to.
ScenarioSim::~ScenarioSim() = default;
ScenarioSim::ScenarioSim(ScenarioSim&&) noexcept = default;
ScenarioSim& ScenarioSim::operator=(ScenarioSim&&) noexcept = default;

void ScenarioSim::step(float dt, const std::vector<ExternalPose>& external) {
  impl_->step(dt, external);
}
float ScenarioSim::time() const { return impl_->time; }
// The reference stays good while the simulation's Impl lives, but the next step refills the list
// behind it; copy the poses to compare two steps.
const std::vector<ActorPose>& ScenarioSim::actorPoses() const { return impl_->actorPoses; }
const std::vector<ActorPose>& ScenarioSim::trafficPoses() const { return impl_->trafficPoses; }
const std::vector<SimContact>& ScenarioSim::contacts() const { return impl_->contacts; }
// An index out of range and an event that has not started both give -1.
float ScenarioSim::eventStartTime(int32_t event) const {
  if (event < 0 || event >= int32_t(impl_->eventStart.size())) return -1.0f;
  return impl_->eventStart[size_t(event)];
}
float ScenarioSim::eventEndTime(int32_t event) const {
  if (event < 0 || event >= int32_t(impl_->eventEnd.size())) return -1.0f;
  return impl_->eventEnd[size_t(event)];
}
const std::vector<EndingLaneChange>& ScenarioSim::endingLaneChanges() const {
  return impl_->endingChanges;
}
const std::vector<BendSpeedStep>& ScenarioSim::bendSpeedSteps() const { return impl_->bendSteps; }

}  // namespace tarvane
