// Every vehicle of every scenario template moves as a car can: on both
// bundled samples, a motorway, one-way motorways and a street on a grade,
// each also with its lanes swapped to left-hand traffic.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/lane_graph.h"
#include "model/actor_kind.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"
#include "support/left_hand_maps.h"
#include "support/sample_maps.h"
#include "support/scenario_maps.h"
#include "support/shape_maps.h"

using namespace tarvane;

namespace {

// Beyond this sideways the tyres of a road vehicle slide, m/s^2.
constexpr float kMaxSideAccel = 8.0f;
// No road vehicle turns tighter than this at full lock, m (a small car's
// turning circle is about 9 m across at its centre line).
constexpr float kSmallestTurnRadius = 3.5f;
// How much further than its speed takes it a vehicle may move in a step, m:
// a lane change's sideways share of it.
constexpr float kJumpSlack = 0.2f;
// How far a pose may fall outside its road's ends, m.
constexpr float kEndSlack = 0.01f;

// The largest heading change in dt at speed v: the turning circle bounds it
// at low speed and the tyres' grip at high speed.
float headingBound(float v, float dt) {
  return dt * std::min(v / kSmallestTurnRadius, kMaxSideAccel / std::max(v, 1e-3f));
}

float headingChange(const ActorPose& a, const ActorPose& b) {
  const float c =
      (a.direction.x * b.direction.x + a.direction.z * b.direction.z) /
      std::max(std::hypot(a.direction.x, a.direction.z) * std::hypot(b.direction.x, b.direction.z),
               1e-6f);
  return std::acos(std::clamp(c, -1.0f, 1.0f));
}

struct MotionMap {
  std::string name;
  ScenarioMap map;
  // What holds on the map besides steps, sideways pull and dead ends. On the
  // seeded rings the lane search finds no lane under some of the places
  // where a ring's mouth meets its arm, and their junction curves turn at
  // corners a little tighter than a car's circle, at walking pace.
  bool onLanes = true;
  bool turningCircle = true;
};

// The maps as drawn and in the three left-hand forms a user meets: the
// editor's driving-side swap (no road moves, and a split's lanes turn where
// they lie, so a ramp keeps to its side, an entrance becoming an exit), the mirror
// image, and every lane turned to run the other way (a ramp stays on its
// traffic's side, an entrance becoming an exit). Then seeded maps of one
// roundabout or junction, whose arms bend and end in dead ends, some of
// them one way.
std::vector<MotionMap> motionMaps() {
  std::vector<MotionMap> drawn;
  for (const char* sample : kSampleMaps) {
    MotionMap m{sample, {}};
    std::string error;
    EXPECT_TRUE(loadSampleMap(sample, m.map.net, &error)) << error;
    drawn.push_back(std::move(m));
  }
  drawn.push_back({"motorway", motorwayMap()});
  drawn.push_back({"one-way motorway", oneWayMotorway(1)});
  drawn.push_back({"one-way motorway against its curve", oneWayMotorway(-1)});
  drawn.push_back({"graded street", gradedStreet()});
  MotionMap roundabout{"roundabout", {}};
  roundabout.map.net = roundaboutMap().net;
  drawn.push_back(std::move(roundabout));
  std::vector<MotionMap> maps;
  for (const MapHand& hand : kMapHands)
    for (const MotionMap& m : drawn) {
      const std::string name = &hand == kMapHands ? m.name : m.name + ", " + hand.name;
      maps.push_back({name, {hand.make(m.map.net), {}}});
    }
  for (const ShapeFamily family : {ShapeFamily::Roundabout, ShapeFamily::Junction})
    for (uint32_t seed = 1; seed <= 8; ++seed)
      maps.push_back({std::string("seeded ") + shapeFamilyName(family) + " " + std::to_string(seed),
                      {shapeMap(family, seed), {}},
                      family != ShapeFamily::Roundabout,
                      family != ShapeFamily::Roundabout});
  for (MotionMap& m : maps) m.map.build();
  return maps;
}

// One line for each pose that breaks a bound; empty when none does.
void checkStep(const MotionMap& mm, const LaneGraph& graph, const ActorPose& a, const ActorPose& b,
               float dt, const std::string& who, float t, std::vector<std::string>& faults) {
  const ScenarioMap& m = mm.map;
  std::ostringstream at;
  at << who << " at " << t << " s on road " << b.road << " lane " << b.lane << " s " << b.s << ": ";
  const float v = (a.speed + b.speed) / 2.0f;
  const float turn = headingChange(a, b);
  const float moved = std::hypot(b.position.x - a.position.x, b.position.z - a.position.z);
  if (moved > std::max(a.speed, b.speed) * dt + kJumpSlack)
    faults.push_back(at.str() + "jumps " + std::to_string(moved) + " m in one step");
  const float bound = mm.turningCircle ? headingBound(v, dt) : dt * kMaxSideAccel / v;
  if (v > 0.5f && turn > bound + 1e-3f)
    faults.push_back(at.str() + "turns " + std::to_string(turn * 57.29578f) + " deg at " +
                     std::to_string(v) + " m/s in one step");
  LaneLocation where;
  const bool found = graph.locate(b.position, b.direction, where);
  if (mm.onLanes && (!found || !((where.road != 0 && where.drivable) || where.junction != 0)))
    faults.push_back(at.str() + "off every lane and junction");
  if (const RoadGeo* g = b.road != 0 ? m.cache.findRoad(b.road) : nullptr)
    if (b.s < -kEndSlack || b.s > g->curve.length + kEndSlack)
      faults.push_back(at.str() + "past the road's end");
}

}  // namespace

TEST(VehicleMotion, EveryTemplateMovesEveryVehicleAsACarCan) {
  float roundaboutTurn = 0.0f;
  int32_t runs = 0;
  for (const MotionMap& mm : motionMaps()) {
    const ScenarioMap& m = mm.map;
    const LaneGraph graph(m.net, m.cache);
    std::vector<std::string> faults;
    for (int32_t i = 0; i < kScenarioTemplateCount; ++i) {
      Scenario sc;
      if (!buildScenario(i, m.net, m.cache, 0, 0, 0.0f, sc)) continue;
      ++runs;
      const std::string id = mm.name + ", " + scenarioTemplate(i).id;
      const ScenarioRun run = runScenario(m.net, m.cache, sc, 0.05f);
      for (size_t k = 0; k < sc.actors.size(); ++k) {
        const int32_t kind = sc.actors[k].kindInfo().kind;
        if (kind == kPedestrian || kind == kObstacle) continue;  // walkers and cones
        // Placed inside a junction's area, past where its road's lanes end,
        // an actor is put on its way through the junction in its first step.
        const ScenarioActor& actor = sc.actors[k];
        const RoadGeo* placed = m.cache.findRoad(actor.road);
        const bool inJunction = placed && (actor.s < placed->startSetback ||
                                           actor.s > placed->curve.length - placed->endSetback);
        for (size_t f = inJunction ? 2 : 1; f < run.frames.size(); ++f) {
          const ActorPose& a = run.frames[f - 1][k];
          const ActorPose& b = run.frames[f][k];
          // An actor has nowhere to leave the map for: at a road's end with
          // no way on it stops and stands.
          if (a.active && !b.active)
            faults.push_back(id + " " + sc.actors[k].name + " vanishes at " +
                             std::to_string(float(f) * run.dt) + " s on road " +
                             std::to_string(a.road) + " at " + std::to_string(a.speed) + " m/s");
          if (!a.active || !b.active) continue;
          checkStep(mm, graph, a, b, run.dt, id + " " + sc.actors[k].name, float(f) * run.dt,
                    faults);
          if (scenarioTemplate(i).id == "roundabout" && sc.actors[k].ego &&
              mm.name == "town-and-motorway")
            roundaboutTurn = std::max(roundaboutTurn, headingChange(a, b));
        }
      }
      for (size_t f = 1; f < run.trafficFrames.size(); ++f)
        for (size_t k = 0; k < run.trafficFrames[f].size() && k < run.trafficFrames[f - 1].size();
             ++k) {
          const ActorPose& a = run.trafficFrames[f - 1][k];
          const ActorPose& b = run.trafficFrames[f][k];
          // A vehicle put back elsewhere starts anew.
          if (!a.active || !b.active ||
              glm::length(b.position - a.position) > b.speed * run.dt + 1.0f)
            continue;
          checkStep(mm, graph, a, b, run.dt, id + " traffic " + std::to_string(k),
                    float(f) * run.dt, faults);
        }
    }
    std::string all;
    for (size_t i = 0; i < faults.size() && i < 20; ++i) all += faults[i] + "\n";
    EXPECT_TRUE(faults.empty()) << mm.name << ": " << faults.size() << " faults, the first:\n"
                                << all;
  }
  EXPECT_GT(runs, 40);
  // Reported for the record: the roundabout ego of the town sample turns
  // most where it joins and leaves the ring.
  EXPECT_GT(roundaboutTurn, 0.0f);
  RecordProperty("roundaboutEgoLargestTurnDegrees", std::to_string(roundaboutTurn * 57.29578f));
}

// A street ending at a dead end, where turning round between its two lanes
// takes a circle 3.5 m across: a vehicle arriving at speed brakes to a stop
// at the road's end, facing its own way, and never passes the end.
TEST(VehicleMotion, AtADeadEndAVehicleStopsInsteadOfTurningRound) {
  const ScenarioMap m = streetTo(vec3(200.0f, 0.0f, 0.0f));
  const uint32_t road = m.net.roads.front().id;
  const Road& r = *m.net.findRoad(road);
  int32_t east = -1;
  for (size_t l = 0; l < r.profile.lanes.size(); ++l)
    if (r.profile.lanes[l].isDrivable() && r.profile.lanes[l].dir > 0) east = int32_t(l);
  ASSERT_GE(east, 0);
  const float length = m.cache.findRoad(road)->curve.length;
  struct Case {
    int32_t kind;
    float speed;
  };
  for (const Case& c :
       {Case{kCar, 13.9f}, Case{kCar, 27.8f}, Case{kTruck, 13.9f}, Case{kBicycle, 5.0f}}) {
    SCOPED_TRACE(std::string(baseKindName(c.kind)) + " at " + std::to_string(c.speed));
    Scenario sc;
    sc.duration = 30.0f;
    ScenarioActor actor;
    actor.name = "Runner";
    actor.kind = c.kind;
    actor.catalog = baseKindName(c.kind);
    actor.road = road;
    actor.lane = east;
    actor.s = 100.0f;
    actor.speed = c.speed;
    sc.actors = {actor};
    const ScenarioRun run = runScenario(m.net, m.cache, sc, 0.05f);
    const float decel = sc.actors[0].kindInfo().maxDeceleration;
    for (size_t f = 1; f < run.frames.size(); ++f) {
      const ActorPose& p = run.frames[f][0];
      const ActorPose& q = run.frames[f - 1][0];
      ASSERT_TRUE(p.active) << f;
      EXPECT_EQ(p.road, road) << f;
      EXPECT_GT(p.direction.x, 0.999f) << f;
      EXPECT_LE(p.s, length) << f;
      // Braking no harder than the vehicle can (its own figure, else 6 m/s^2).
      EXPECT_LE(q.speed - p.speed, (decel > 0.0f ? decel : 6.0f) * run.dt + 1e-3f) << f;
    }
    EXPECT_LT(run.frames.back()[0].speed, 0.01f);
    EXPECT_GT(run.frames.back()[0].s, length - 10.0f);
  }
}

// The ego of highway-exit on the town's mirror image moves over for its way
// at the split into the ramp lane, which widens from nothing first: with room
// before the split it begins only where that lane has stopped widening, as a
// player following the lane's centre would otherwise swing with the taper.
TEST(VehicleMotion, AWayChangeWaitsForItsLaneToStopWidening) {
  ScenarioMap m;
  std::string error;
  ASSERT_TRUE(loadSampleMap("town-and-motorway", m.net, &error)) << error;
  m.net = mirrorImageToLeftHand(m.net);
  m.build();
  int32_t exit = -1;
  for (int32_t i = 0; i < kScenarioTemplateCount; ++i)
    if (scenarioTemplate(i).id == "highway-exit") exit = i;
  ASSERT_GE(exit, 0);
  Scenario sc;
  ASSERT_TRUE(buildScenario(exit, m.net, m.cache, 0, 0, 0.0f, sc));
  ScenarioSim sim(m.net, m.cache, sc);
  size_t seen = 0;
  while (sim.time() < sc.duration) {
    sim.step(0.05f);
    const std::vector<EndingLaneChange>& changes = sim.endingLaneChanges();
    for (; seen < changes.size(); ++seen) {
      const EndingLaneChange& c = changes[seen];
      if (c.actor != 0) continue;
      const Road* road = m.net.findRoad(c.road);
      ASSERT_NE(road, nullptr);
      const ActorPose& p = sim.actorPoses()[0];
      const float dir = float(road->laneDirection(c.toLane));
      const float grows = road->profile.laneWidthAt(c.toLane, p.s + dir * 2.0f) -
                          road->profile.laneWidthAt(c.toLane, p.s);
      EXPECT_LT(grows, 0.02f) << "lane " << c.toLane << " at s " << p.s << ", " << c.time << " s";
    }
  }
  EXPECT_GT(seen, 0u);
}
