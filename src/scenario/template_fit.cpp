#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/junction_topology.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "scenario/bend_speed.h"
#include "scenario/template_place.h"

// Whether a built scenario's vehicles have the lanes their run takes.

namespace tarvane {

namespace {

constexpr float kWidthStep = 2.0f;   // m between the widths looked at along a lane
constexpr float kRunMargin = 10.0f;  // m beyond speed x duration
// Roads beyond the first that a run is followed into.
constexpr int32_t kRunRoads = 3;

int32_t wayOf(const ProfileLane& lane) { return lane.dir < 0 ? -1 : 1; }

float runOn(const Network& net, const GeoCache& cache, uint32_t road, int32_t lane, float s,
            int32_t way, float width, float need, int32_t depth, std::vector<float>& bounds) {
  const Road* r = net.findRoad(road);
  float start = 0.0f, end = 0.0f;
  if (!r || lane < 0 || lane >= int32_t(r->profile.lanes.size()) ||
      !usableRange(net, cache, *r, start, end) || s < start - 0.01f || s > end + 0.01f)
    return 0.0f;
  const Profile& p = r->profile;
  const float reach = std::max(0.0f, way > 0 ? end - s : s - start);
  if (!p.varies()) {
    if (!laneTakes(p, lane, s, width)) return 0.0f;
  } else {
    for (float d = 0.0f;; d += kWidthStep) {
      const float x = std::min(d, reach);
      const float at = s + float(way) * x;
      p.boundariesAt(at, bounds);
      if (!laneTakes(p, lane, at, width, &bounds)) return x;
      if (x >= reach || x >= need) break;
    }
  }
  if (reach >= need || depth <= 0) return std::min(reach, need);
  // The lane reaches the node that wide. Through a junction the way on is
  // the route's choice; elsewhere on along whichever road leads away.
  const uint32_t node = way > 0 ? r->b : r->a;
  const Node* at = net.findNode(node);
  if (at && at->isJunction(net)) return need;
  float best = 0.0f;
  for (const uint32_t other : net.roadsAtNode(node)) {
    const Road* o = other == road ? nullptr : net.findRoad(other);
    float os = 0.0f, oe = 0.0f;
    if (!o || !usableRange(net, cache, *o, os, oe)) continue;
    const int32_t away = o->a == node ? 1 : -1;
    for (int32_t l = 0; l < int32_t(o->profile.lanes.size()) && reach + best < need; ++l) {
      const ProfileLane& next = o->profile.lanes[size_t(l)];
      if (!next.isDrivable() || wayOf(next) != away) continue;
      best = std::max(best, runOn(net, cache, other, l, away > 0 ? os : oe, away, width,
                                  need - reach, depth - 1, bounds));
    }
  }
  return std::min(reach + best, need);
}

float actorWidth(const ScenarioActor& a) {
  const ActorKind* kind = a.catalog.empty() ? nullptr : findActorKind(a.catalog);
  if (!kind) kind = findActorKind(baseKindName(a.kind));
  return kind ? kind->width : carLaneWidth();
}

// How far the actor drives before an action of its own starts, when that
// is known in advance: after a time or a distance, or once the gap along
// its road to another vehicle there, driving its way (way: +1 with s, -1
// against), closes to the trigger's distance at their starting speeds, as
// a cut-in's; -1 when it waits for something else.
float changeStart(const Scenario& sc, const ScenarioEvent& e, const ScenarioActor& a, int32_t way) {
  if (e.when.size() != 1 || e.when.front().subject != -1) return -1.0f;
  const ScenarioCondition& c = e.when.front();
  if (c.kind == kTriggerAtTime) return a.speed * c.value;
  if (c.kind == kTriggerAfterTravelling) return c.value;
  if (c.kind != kTriggerCloserThan || c.other < 0 || size_t(c.other) >= sc.actors.size())
    return -1.0f;
  const ScenarioActor& o = sc.actors[size_t(c.other)];
  if (&o == &a || o.road != a.road || o.reverse != a.reverse) return -1.0f;
  const float ahead = float(way) * (a.s - o.s);  // how far the actor leads the other
  if (std::fabs(ahead) < c.value) return 0.0f;
  const float closing = ahead > 0.0f ? o.speed - a.speed : a.speed - o.speed;
  if (!(closing > 0.0f)) return -1.0f;
  return a.speed * (std::fabs(ahead) - c.value) / closing;
}

// How far the actor drives on its first lane: to where its first lane
// change starts when that is known, else its whole run.
float firstLaneRun(const Scenario& sc, int32_t actor, int32_t way, float run) {
  for (const ScenarioEvent& e : sc.events) {
    if (e.actor != actor || e.action != kActionChangeLane) continue;
    const float at = changeStart(sc, e, sc.actors[size_t(actor)], way);
    return at < 0.0f ? run : std::min(run, at + kRunMargin);
  }
  return run;
}

// Where a stop leaves its actor, from where it starts: the distance to the
// stop's trigger and half the stop's own run; -1 when that is not known.
float stopRun(const Scenario& sc, const ScenarioEvent& e, int32_t way) {
  const ScenarioActor& a = sc.actors[size_t(e.actor)];
  const float at = changeStart(sc, e, a, way);
  return at < 0.0f ? -1.0f : at + a.speed * std::max(e.duration, 0.0f) / 2.0f;
}

// A vehicle that stops and does nothing after, or that comes behind one
// that stops in its lane, goes no further than where that one stands, as
// the rear-end's lead and the ego behind it.
float runToAStop(const Scenario& sc, size_t i, int32_t way, float run) {
  const ScenarioActor& a = sc.actors[i];
  int32_t own = 0;
  for (const ScenarioEvent& e : sc.events) own += e.actor == int32_t(i);
  for (const ScenarioEvent& e : sc.events) {
    if (e.action != kActionStop || e.actor < 0 || size_t(e.actor) >= sc.actors.size()) continue;
    const ScenarioActor& o = sc.actors[size_t(e.actor)];
    const float gap = size_t(e.actor) == i ? 0.0f : float(way) * (o.s - a.s);
    if (size_t(e.actor) == i
            ? own != 1
            : o.road != a.road || o.lane != a.lane || o.reverse != a.reverse || gap <= 0.0f)
      continue;
    const float stop = stopRun(sc, e, way);
    if (stop >= 0.0f) run = std::min(run, gap + stop + kRunMargin);
  }
  return run;
}

bool failRun(const TemplateBuild& b, const ScenarioActor& a, float need) {
  return b.fail(b.tpl.title + " needs " + std::to_string(int32_t(std::ceil(need))) +
                " m of lane ahead of the " + (a.ego ? std::string("ego") : a.name) + ".");
}

// The road a vehicle is told to take at the node ahead; 0 none.
uint32_t roadTaken(const Scenario& sc, int32_t actor) {
  for (const ScenarioEvent& e : sc.events)
    if (e.actor == actor && e.action == kActionTakeRoad) return e.road;
  return 0;
}

// The node's lane connections as the simulator lists them, kept in the
// search's memo where there is one.
const std::vector<LaneConnection>& nodeConnections(const Network& net, const GeoCache& cache,
                                                   uint32_t node, PlaceSearchMemo* memo,
                                                   std::vector<LaneConnection>& own) {
  PlaceSearchMemo::Junction* j = memo ? &memo->junctions[node] : nullptr;
  if (j && j->connected) return j->connections;
  std::vector<LaneConnection>& list = j ? j->connections : own;
  list = laneConnections(net, cache, node, false, false);
  if (j) j->connected = true;
  return list;
}

// The way the simulator takes through the junction from the lane: to the
// road it is told to take, else the last way straight on, else the first.
const LaneConnection* wayThrough(const std::vector<LaneConnection>& conns, uint32_t road,
                                 int32_t lane, bool atEnd, uint32_t told) {
  const LaneConnection* choice = nullptr;
  const LaneConnection* first = nullptr;
  const LaneConnection* straight = nullptr;
  for (const LaneConnection& c : conns) {
    if (c.fromRoad != road || c.fromLane != lane || (c.fromAtEnd != 0) != atEnd) continue;
    if (!first) first = &c;
    if (c.turn & TurnStraight) straight = &c;
    if (told != 0 && c.toRoad == told) choice = &c;
  }
  return choice ? choice : straight ? straight : first;
}

// The least of w^2 + 2 brake d over the bends of a lane of its own road,
// from s on, `before` metres ahead; infinite without one.
float bendsOfLane(const Network& net, const GeoCache& cache, uint32_t roadId, int32_t lane, float s,
                  float dir, float lateral, float before, float reach, float halfLength) {
  const Road* road = net.findRoad(roadId);
  const RoadGeo* g = cache.findRoad(roadId);
  if (!(reach > 0.0f) || !road || !g || lane < 0 || lane >= int32_t(road->profile.lanes.size()))
    return std::numeric_limits<float>::infinity();
  const LineTurns turns = lineTurns(g->curve);
  const float sc = std::clamp(s, 0.0f, g->curve.length);
  const float offset = road->profile.laneCenterOffset(lane, sc) + lateral;
  return laneBendLeast(g->curve, turns, offset, sc, dir, before, reach, kStartBraking, halfLength,
                       smallestTurnRadius(halfLength));
}

}  // namespace

bool usableRange(const Network& net, const GeoCache& cache, const Road& road, float& start,
                 float& end) {
  const RoadGeo* geo = cache.findRoad(road.id);
  if (!geo) return false;
  const float length = geo->curve.length;
  start = geo->startSetback + splitEndTrim(net, road.a, road.id, length);
  end = length - geo->endSetback - splitEndTrim(net, road.b, road.id, length);
  return true;
}

float laneRun(const Network& net, const GeoCache& cache, uint32_t road, int32_t lane, float s,
              int32_t way, float width, float need) {
  std::vector<float> bounds;
  return runOn(net, cache, road, lane, s, way, width, need, kRunRoads, bounds);
}

float carLaneWidth() {
  static const float width = [] {
    const ActorKind* car = findActorKind(baseKindName(kCar));
    return car ? car->width : 1.9f;
  }();
  return width;
}

bool laneTakes(const Profile& profile, int32_t lane, float s, float width,
               const std::vector<float>* boundsAtS) {
  if (lane < 0 || lane >= int32_t(profile.lanes.size())) return false;
  if (!profile.varies()) return profile.lanes[size_t(lane)].width >= width;
  if (boundsAtS && size_t(lane) + 1 < boundsAtS->size())
    return (*boundsAtS)[size_t(lane) + 1] - (*boundsAtS)[size_t(lane)] >= width;
  return profile.laneWidthAt(lane, s) >= width;
}

bool runsFit(const TemplateBuild& b) {
  const Scenario& sc = b.out;
  const TemplatePlace& p = b.place;
  for (size_t i = 0; i < sc.actors.size(); ++i) {
    const ScenarioActor& a = sc.actors[i];
    // Walkers cross or stand beside the lanes, obstacles stay put, and an
    // ego driven from outside goes where its driver takes it.
    if (a.kind == kPedestrian || a.kind == kObstacle || a.control != 0) continue;
    const Road* road = p.net->findRoad(a.road);
    if (!road || a.lane < 0 || a.lane >= int32_t(road->profile.lanes.size())) continue;
    float start = 0.0f, end = 0.0f;
    if (!usableRange(*p.net, *p.cache, *road, start, end) || a.s < start - 0.01f ||
        a.s > end + 0.01f)
      return b.fail(b.tpl.title + " has no room for the " + a.name + " on road " +
                    std::to_string(a.road) + " outside its junctions.");
    const int32_t way = wayOf(road->profile.lanes[size_t(a.lane)]) * (a.reverse ? -1 : 1);
    const float width = actorWidth(a);
    const float run = runToAStop(sc, i, way, a.speed * sc.duration + kRunMargin);
    const float first = firstLaneRun(sc, int32_t(i), way, run);
    if (laneRun(*p.net, *p.cache, a.road, a.lane, a.s, way, width, first) < first)
      return failRun(b, a, first);
    for (const ScenarioEvent& e : sc.events) {
      if (e.actor != int32_t(i) || e.action != kActionChangeLane) continue;
      // A change whose start is known starts and ends on the road it starts
      // on: one begun past the road's end would run in the junction, and one
      // still under way at the road's end has no lane to go on in.
      const float begins = changeStart(sc, e, a, way);
      const float from = std::max(begins, 0.0f);
      if (begins >= 0.0f) {
        const float over = from + a.speed * std::max(e.duration, 0.0f);
        const float finish = a.s + float(way) * over;
        if (finish < start || finish > end) {
          if (a.ego) b.wantsRoom(over, 0.0f);
          return failRun(b, a, over);
        }
      }
      // The lane changed into must be there from where the change starts.
      const float s = a.s + float(way) * from;
      if (laneRun(*p.net, *p.cache, a.road, e.lane, s, way, width, run - from) < run - from)
        return failRun(b, a, run);
    }
  }
  return true;
}

float startSpeedAllowed(const Network& net, const GeoCache& cache, const Scenario& sc,
                        int32_t actor, PlaceSearchMemo* memo) {
  constexpr float kNone = std::numeric_limits<float>::infinity();
  if (actor < 0 || size_t(actor) >= sc.actors.size()) return kNone;
  const ScenarioActor& a = sc.actors[size_t(actor)];
  const Road* road = net.findRoad(a.road);
  const RoadGeo* g = cache.findRoad(a.road);
  if (a.kind == kPedestrian || a.kind == kObstacle || a.control != 0 || !road || !g || a.lane < 0 ||
      a.lane >= int32_t(road->profile.lanes.size()))
    return kNone;
  const float dir = float(road->laneDirection(a.lane)) * (a.reverse ? -1.0f : 1.0f);
  const ActorKind& kind = a.kindInfo();
  const float halfLength = kind.length / 2.0f;
  // The simulator's look one step ahead, at the vehicle's own brake: a
  // start at a bend's speed is one it keeps there from the first step.
  float decel = kind.maxDeceleration > 0.0f ? kind.maxDeceleration : 6.0f;
  if (sc.environment.enabled) decel *= std::clamp(sc.environment.friction, 0.05f, 1.0f);
  const float bdt = std::max(decel, 0.5f) * kStartStep;
  // As far as braking in comfort from the start speed takes, and a little.
  const float reach = a.speed * a.speed / (2.0f * kStartBraking) + halfLength + 1.0f;
  float least =
      bendsOfLane(net, cache, a.road, a.lane, a.s, dir, a.lateral, 0.0f, reach, halfLength);
  const float m = dir > 0 ? g->curve.length - g->endSetback - a.s : a.s - g->startSetback;
  const uint32_t nodeId = dir > 0 ? road->b : road->a;
  const Node* node = net.findNode(nodeId);
  // Across a split the lanes lead on without a bend of a junction's.
  if (m <= reach && node && !node->split) {
    std::vector<LaneConnection> own;
    const LaneConnection* c = wayThrough(nodeConnections(net, cache, nodeId, memo, own), a.road,
                                         a.lane, dir > 0, roadTaken(sc, actor));
    const CurveBends bends = c ? curveBends(c->curve) : CurveBends{};
    // Where nothing leads on, or only a way tighter than it turns, the
    // vehicle stops at the end.
    if (!c || (c->curve.size() >= 2 && !(bends.tightest >= smallestTurnRadius(halfLength)))) {
      least = std::min(least, 2.0f * kStartBraking * std::max(m - halfLength, 0.0f));
    } else {
      least = std::min(least, curveBendLeast(bends, m, kStartBraking));
      const Road* next = net.findRoad(c->toRoad);
      const RoadGeo* ng = cache.findRoad(c->toRoad);
      if (next && ng) {
        const float entry = c->toAtEnd ? ng->curve.length - ng->endSetback : ng->startSetback;
        const float beyond = m + bends.length;
        least = std::min(least, bendsOfLane(net, cache, c->toRoad, c->toLane, entry,
                                            float(next->laneDirection(c->toLane)), a.lateral,
                                            beyond, reach - beyond, halfLength));
      }
    }
  }
  return least == kNone ? kNone : std::max(std::sqrt(bdt * bdt + least) - bdt, 0.0f);
}

bool fitStartSpeeds(const Network& net, const GeoCache& cache, Scenario& sc,
                    PlaceSearchMemo* memo) {
  bool fits = true;
  for (int32_t i = 0; i < int32_t(sc.actors.size()); ++i) {
    const float allowed = startSpeedAllowed(net, cache, sc, i, memo);
    ScenarioActor& a = sc.actors[size_t(i)];
    if (!(a.speed > allowed)) continue;
    fits = false;
    a.speed = allowed;
    // A speed a parameter sets starts there too, in ours and in the file.
    const std::string field = "actor." + std::to_string(i) + ".speed";
    for (const ScenarioBinding& b : sc.bindings)
      if (b.field == field && b.param >= 0 && size_t(b.param) < sc.params.size())
        sc.params[size_t(b.param)].value = allowed;
  }
  return fits;
}

}  // namespace tarvane
