#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "model/actor_kind.h"
#include "model/enums.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"
#include "support/named_maps.h"

using namespace tarvane;

namespace {

// Where a pose lies across its road: the offset of its centre from the
// road's curve and the edges of the drivable lanes of its own way around
// its lane (the carriageway it may use), at the pose's place.
struct Across {
  float t = 0.0f;
  float lo = 0.0f;
  float hi = 0.0f;
};

Across acrossOf(const Network& net, const GeoCache& cache, const ActorPose& p) {
  Across a;
  const Road* road = net.findRoad(p.road);
  const RoadGeo* g = cache.findRoad(p.road);
  if (!road || !g || p.lane < 0) return a;
  const float s = g->curve.project(p.position, nullptr, &a.t);
  std::vector<float> b;
  road->profile.boundariesAt(s, b);
  const int32_t n = int32_t(road->profile.lanes.size());
  const int32_t way = road->laneDirection(p.lane);
  auto sameWay = [&](int32_t i) {
    return i >= 0 && i < n && road->profile.lanes[size_t(i)].isDrivable() &&
           road->laneDirection(i) == way;
  };
  int32_t first = p.lane, last = p.lane;
  while (sameWay(first - 1)) --first;
  while (sameWay(last + 1)) ++last;
  a.lo = b[size_t(first)];
  a.hi = b[size_t(last) + 1];
  return a;
}

// How far a body of that half width sticks out over the edges of its
// carriageway; 0 inside.
float overhang(const Across& a, float halfWidth) {
  return std::max({a.lo - (a.t - halfWidth), (a.t + halfWidth) - a.hi, 0.0f});
}

ScenarioActor carOn(uint32_t road, int32_t lane, float s, float speed, int32_t kind = kCar) {
  ScenarioActor a;
  a.name = "Car";
  a.kind = kind;
  a.road = road;
  a.lane = lane;
  a.s = s;
  a.speed = speed;
  return a;
}

// Rounding room of a pose projected back onto its road's curve.
constexpr float kProjection = 0.01f;
// Sideways, a lane change over 3 s moves a car at under 2 m/s: more than
// 0.2 m in a step of 0.05 s is a jump.
constexpr float kLargestSideStep = 0.2f;

}  // namespace

// The straight avenue's outer eastbound lane 5 tapers away before 300 m: a
// vehicle in it moves into lane 4 before the lane gets narrower than its
// body; one in a lane that carries on stays there.
TEST(SimVehicles, AVehicleLeavesItsLaneBeforeTheLaneEnds) {
  const StraightRoadMap m = straightRoadMap(true);
  struct Case {
    const char* name;
    ScenarioActor actor;
    int32_t endLane;
    bool changes;
  };
  const Case cases[] = {
      {"a car in the ending lane", carOn(m.road, kEndingLane, 100.0f, 20.0f), 4, true},
      {"a truck in the ending lane", carOn(m.road, kEndingLane, 100.0f, 20.0f, kTruck), 4, true},
      {"a slow car in the ending lane", carOn(m.road, kEndingLane, 230.0f, 5.0f), 4, true},
      {"a car in the lane that carries on", carOn(m.road, 4, 100.0f, 20.0f), 4, false},
      {"a westbound car", carOn(m.road, 2, 450.0f, 20.0f), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    sc.duration = 15.0f;
    sc.actors = {c.actor};
    const float halfWidth = c.actor.kindInfo().width / 2.0f;
    ScenarioSim sim(m.net, m.cache, sc);
    float worst = 0.0f;
    Across before = acrossOf(m.net, m.cache, sim.actorPoses()[0]);
    while (sim.time() < sc.duration) {
      sim.step(0.05f);
      const ActorPose& p = sim.actorPoses()[0];
      if (!p.active) break;
      const Across a = acrossOf(m.net, m.cache, p);
      worst = std::max(worst, overhang(a, halfWidth));
      EXPECT_LE(std::fabs(a.t - before.t), kLargestSideStep) << "at " << sim.time() << " s";
      before = a;
    }
    EXPECT_LE(worst, kProjection);
    EXPECT_EQ(sim.actorPoses()[0].lane, c.endLane);
    ASSERT_EQ(sim.endingLaneChanges().size(), c.changes ? 1u : 0u);
    if (!c.changes) continue;
    const EndingLaneChange& change = sim.endingLaneChanges()[0];
    EXPECT_EQ(change.fromLane, kEndingLane);
    EXPECT_EQ(change.toLane, 4);
    // It is done before the lane is narrower than the body.
    const float done = c.actor.s + change.distance + c.actor.speed * change.duration;
    EXPECT_GE(m.net.findRoad(m.road)->profile.laneWidthAt(kEndingLane, done), 2.0f * halfWidth);
  }
}

// A scenario's own change into the lane the vehicle is already moving to,
// as its lane ends, carries the change on instead of starting it again from
// the ending lane's centre.
TEST(SimVehicles, AnEventToTheSameLaneCarriesTheChangeOn) {
  const StraightRoadMap m = straightRoadMap(true);
  Scenario sc;
  sc.duration = 6.0f;
  // Its lane narrows below its width about 45 m ahead: the change begins at once.
  sc.actors = {carOn(m.road, kEndingLane, 240.0f, 15.0f)};
  ScenarioEvent e;
  e.actor = 0;
  e.action = kActionChangeLane;
  e.lane = 4;
  e.duration = 3.0f;
  e.when = {ScenarioCondition{}};
  e.when[0].kind = kTriggerAtTime;
  e.when[0].value = 1.0f;
  sc.events = {e};
  const ScenarioRun run = runScenario(m.net, m.cache, sc, 0.05f);
  ASSERT_EQ(run.eventStart.size(), 1u);
  EXPECT_GT(run.eventStart[0], 0.0f);
  for (size_t f = 1; f < run.frames.size(); ++f) {
    const Across a = acrossOf(m.net, m.cache, run.frames[f - 1][0]);
    const Across b = acrossOf(m.net, m.cache, run.frames[f][0]);
    EXPECT_LE(std::fabs(b.t - a.t), kLargestSideStep) << "at " << float(f) * run.dt << " s";
  }
  EXPECT_EQ(run.frames.back()[0].lane, 4);
  EXPECT_GE(run.eventEnd[0], run.eventStart[0]);
}

// highway-merge: the ego joins the motorway from its ramp lane before that
// lane ends, its body on the carriageway throughout, on every map with an
// entrance.
TEST(SimVehicles, TheMergingEgoJoinsTheMotorwayBeforeItsLaneEnds) {
  std::string error;
  const std::vector<NamedMap> rows = entranceMaps(&error);
  ASSERT_FALSE(rows.empty()) << error;
  int32_t merge = -1;
  ASSERT_TRUE(findScenarioTemplate("highway-merge", merge));
  for (const NamedMap& row : rows) {
    SCOPED_TRACE(row.name);
    const ScenarioMap& m = row.map;
    Scenario sc;
    ASSERT_TRUE(buildScenario(merge, m.net, m.cache, 0, -1, 0.0f, sc, &error)) << error;
    const int32_t ego = scenarioEgo(sc);
    const float halfWidth = sc.actors[size_t(ego)].kindInfo().width / 2.0f;
    ScenarioSim sim(m.net, m.cache, sc);
    float worst = 0.0f, worstAt = 0.0f;
    while (sim.time() < sc.duration) {
      sim.step(0.05f);
      const ActorPose& p = sim.actorPoses()[size_t(ego)];
      ASSERT_TRUE(p.active) << "at " << sim.time() << " s";
      const float over = overhang(acrossOf(m.net, m.cache, p), halfWidth);
      if (over > worst) {
        worst = over;
        worstAt = sim.time();
      }
    }
    EXPECT_LE(worst, kProjection) << "at " << worstAt << " s";
    // It changed lane by itself once, off the ramp's lane on the motorway,
    // and the lane it ends in is as wide as the car where the run ends.
    ASSERT_EQ(sim.endingLaneChanges().size(), 1u);
    const EndingLaneChange& change = sim.endingLaneChanges()[0];
    EXPECT_EQ(change.actor, ego);
    const ActorPose& last = sim.actorPoses()[size_t(ego)];
    EXPECT_EQ(last.road, change.road);
    EXPECT_EQ(last.lane, change.toLane);
    EXPECT_GE(m.net.findRoad(last.road)->profile.laneWidthAt(last.lane, last.s), 2.0f * halfWidth);
  }
}

// On a bend a vehicle covers its speed along its own lane, the inner lane's
// shorter way as the outer one's longer one, not along the road's line.
TEST(SimVehicles, OnABendAVehicleKeepsItsSpeedAlongItsLane) {
  ScenarioMap m;
  constexpr float kRadius = 50.0f;
  const uint32_t a = m.net.addNode(vec3(kRadius, 0.0f, 0.0f));
  const uint32_t b = m.net.addNode(vec3(-kRadius, 0.0f, 0.0f));
  const uint32_t road = m.net.addRoad(a, b, streetAt50());
  for (int32_t k = 1; k < 8; ++k) {
    const float angle = 3.14159265f * float(k) / 8.0f;
    m.net.findRoad(road)->ctrl.push_back(
        vec3(kRadius * std::cos(angle), 0.0f, kRadius * std::sin(angle)));
  }
  m.build();
  const Road* r = m.net.findRoad(road);
  const float length = m.cache.findRoad(road)->curve.length;
  int32_t driven = 0;
  for (int32_t lane = 0; lane < int32_t(r->profile.lanes.size()); ++lane) {
    if (!r->profile.lanes[size_t(lane)].isDrivable()) continue;
    SCOPED_TRACE("lane " + std::to_string(lane));
    ++driven;
    constexpr float kSpeed = 10.0f;
    Scenario sc;
    sc.duration = 5.0f;
    sc.actors = {carOn(road, lane, r->laneDirection(lane) > 0 ? 40.0f : length - 40.0f, kSpeed)};
    ScenarioSim sim(m.net, m.cache, sc);
    vec3 last = sim.actorPoses()[0].position;
    float way = 0.0f;
    while (sim.time() < sc.duration - 1e-3f) {
      sim.step(0.05f);
      const vec3 p = sim.actorPoses()[0].position;
      way += std::hypot(p.x - last.x, p.z - last.z);
      last = p;
    }
    // Along the road's line the lanes 1.75 m beside it on a 50 m radius
    // would be 3.5 % off.
    EXPECT_NEAR(way, kSpeed * sc.duration, 0.005f * kSpeed * sc.duration);
  }
  EXPECT_EQ(driven, 2);
}
