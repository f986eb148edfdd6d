// How a vehicle finds its way along its road: it slows for the road's own
// bends, stops at a road's end it cannot leave, and a lane change begun
// during another goes on from where it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/actor_kind.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "sim/scenario_sim.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

constexpr float kWayStep = 0.05f;
// Beyond this sideways the tyres of a road vehicle slide, m/s^2.
constexpr float kWaySideAccel = 8.0f;

ScenarioActor wayCar(uint32_t road, int32_t lane, float s, float speed) {
  ScenarioActor a;
  a.name = "Car";
  a.kind = kCar;
  a.catalog = baseKindName(kCar);
  a.road = road;
  a.lane = lane;
  a.s = s;
  a.speed = speed;
  return a;
}

// The plan distance moved in each step and the sideways pull of each step's
// turn (speed times turn rate), the most of each.
struct WayMoves {
  float step = 0.0f;
  float side = 0.0f;
};

WayMoves wayMost(const ScenarioRun& run, size_t actor) {
  WayMoves most;
  for (size_t f = 1; f < run.frames.size(); ++f) {
    const ActorPose& a = run.frames[f - 1][actor];
    const ActorPose& b = run.frames[f][actor];
    most.step =
        std::max(most.step, std::hypot(b.position.x - a.position.x, b.position.z - a.position.z));
    const float c =
        std::clamp(a.direction.x * b.direction.x + a.direction.z * b.direction.z, -1.0f, 1.0f);
    most.side = std::max(most.side, (a.speed + b.speed) / 2.0f * std::acos(c) / run.dt);
  }
  return most;
}

// A road of driving lanes only, `forward` along it and `backward` against.
Profile wayLanes(int32_t forward, int32_t backward) {
  Profile p;
  for (int32_t i = 0; i < backward; ++i) p.lanes.push_back(laneOfType(LaneDriving, 3.5f, -1));
  for (int32_t i = 0; i < forward; ++i) p.lanes.push_back(laneOfType(LaneDriving, 3.5f, 1));
  p.fitToLanes();
  return p;
}

// A straight road of those lanes along +x; `road` gets its id.
ScenarioMap straightWay(float length, int32_t forward, int32_t backward, uint32_t& road) {
  ScenarioMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(length, 0.0f, 0.0f));
  road = m.net.addRoad(a, b, wayLanes(forward, backward));
  m.build();
  return m;
}

// A car at 20 m/s from s on a one-lane road east, a quarter turn of 30 m
// radius, then south.
ScenarioRun bendingRun(float s, float duration) {
  ScenarioMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(200.0f, 0.0f, 600.0f));
  const uint32_t road = m.net.addRoad(a, b, wayLanes(1, 0));
  Road& r = *m.net.findRoad(road);
  for (int32_t k = 0; k <= 8; ++k) {
    const float t = 1.5707963f * float(k) / 8.0f;
    r.ctrl.push_back(vec3(170.0f + 30.0f * std::sin(t), 0.0f, 30.0f - 30.0f * std::cos(t)));
  }
  m.build();
  Scenario sc;
  sc.duration = duration;
  sc.actors = {wayCar(road, 0, s, 20.0f)};
  return runScenario(m.net, m.cache, sc, kWayStep);
}

// The first actor's change into `lane` over `duration`, at time `at`.
ScenarioEvent laneChangeAt(float at, int32_t lane, float duration) {
  ScenarioEvent e;
  e.actor = 0;
  ScenarioCondition when;
  when.kind = kTriggerAtTime;
  when.value = at;
  e.when = {when};
  e.action = kActionChangeLane;
  e.lane = lane;
  e.duration = duration;
  return e;
}

}  // namespace

// A road that bends at 30 m radius between straights: a car coming at
// 20 m/s slows before the bend to take it within a driver's sideways pull
// and gets its speed back after it.
TEST(SimWays, OnABendInsideARoadACarSlowsAndGetsItsSpeedBack) {
  const ScenarioRun run = bendingRun(5.0f, 25.0f);
  const WayMoves most = wayMost(run, 0);
  EXPECT_LE(most.side, kWaySideAccel);
  float slowest = 1e9f;
  for (const std::vector<ActorPose>& f : run.frames) slowest = std::min(slowest, f[0].speed);
  EXPECT_LT(slowest, 15.0f);
  EXPECT_TRUE(run.frames.back()[0].active);
  EXPECT_NEAR(run.frames.back()[0].speed, 20.0f, 1e-3f);
}

// A car that starts on the bend itself, faster than the bend allows, brakes
// at its own rate, not all at once in its first step.
TEST(SimWays, AStartTooFastForItsBendBrakesNoHarderThanTheCar) {
  const ScenarioRun run = bendingRun(185.0f, 6.0f);
  const float decel = wayCar(0, 0, 0.0f, 0.0f).kindInfo().maxDeceleration;
  float slowest = 1e9f;
  for (size_t f = 1; f < run.frames.size(); ++f) {
    EXPECT_LE(run.frames[f - 1][0].speed - run.frames[f][0].speed, decel * kWayStep + 1e-3f) << f;
    slowest = std::min(slowest, run.frames[f][0].speed);
  }
  // It did slow for the bend.
  EXPECT_LT(slowest, 15.0f);
}

// Two junctions whose setbacks leave a road of about a metre between them,
// the second turning right: a car coming at 16 m/s straight through the
// first sees the second's turn from the first's way, and the short road
// hides it from no one.
TEST(SimWays, ATurnBeyondAShortRoadSlowsTheCarInTime) {
  ScenarioMap m;
  const uint32_t first = m.net.addNode(vec3(0.0f));
  const uint32_t second = m.net.addNode(vec3(16.0f, 0.0f, 0.0f));
  const uint32_t in =
      m.net.addRoad(m.net.addNode(vec3(-300.0f, 0.0f, 0.0f)), first, wayLanes(1, 1));
  const uint32_t between = m.net.addRoad(first, second, wayLanes(1, 1));
  const uint32_t out =
      m.net.addRoad(second, m.net.addNode(vec3(16.0f, 0.0f, 150.0f)), wayLanes(1, 1));
  for (const float z : {-150.0f, 150.0f})
    m.net.addRoad(first, m.net.addNode(vec3(0.0f, 0.0f, z)), wayLanes(1, 1));
  m.net.addRoad(second, m.net.addNode(vec3(16.0f, 0.0f, -150.0f)), wayLanes(1, 1));
  m.build();
  const RoadGeo* g = m.cache.findRoad(between);
  ASSERT_NE(g, nullptr);
  const float left = g->curve.length - g->startSetback - g->endSetback;
  ASSERT_GT(left, 0.0f);
  ASSERT_LT(left, 3.0f);
  Scenario sc;
  sc.duration = 25.0f;
  sc.actors = {wayCar(in, 1, 150.0f, 16.0f)};
  sc.actors[0].route = {LanePos{out, 1, 60.0f}};
  const ScenarioRun run = runScenario(m.net, m.cache, sc, kWayStep);
  bool turned = false;
  for (const std::vector<ActorPose>& f : run.frames) turned = turned || f[0].road == out;
  EXPECT_TRUE(turned);
  EXPECT_LE(wayMost(run, 0).side, kWaySideAccel);
}

// A road whose end leads nowhere, one way or both: a car brakes at its own
// rate and stands before the end, where the road is, instead of leaving
// the map.
TEST(SimWays, BeforeADeadEndACarStopsAndStands) {
  struct Case {
    const char* name;
    int32_t backward;
    float speed;
  };
  for (const Case& c :
       {Case{"one way", 0, 13.9f}, Case{"one way, fast", 0, 27.8f}, Case{"both ways", 1, 13.9f}}) {
    SCOPED_TRACE(c.name);
    uint32_t road = 0;
    const ScenarioMap m = straightWay(200.0f, 1, c.backward, road);
    const float length = m.cache.findRoad(road)->curve.length;
    Scenario sc;
    sc.duration = 20.0f;
    sc.actors = {wayCar(road, c.backward, 40.0f, c.speed)};
    const ScenarioRun run = runScenario(m.net, m.cache, sc, kWayStep);
    const float decel = sc.actors[0].kindInfo().maxDeceleration;
    for (size_t f = 1; f < run.frames.size(); ++f) {
      const ActorPose& p = run.frames[f][0];
      ASSERT_TRUE(p.active) << f;
      EXPECT_LE(p.s, length) << f;
      EXPECT_LE(run.frames[f - 1][0].speed - p.speed, decel * kWayStep + 1e-3f) << f;
    }
    EXPECT_LT(run.frames.back()[0].speed, 0.01f);
    EXPECT_GT(run.frames.back()[0].s, length - 10.0f);
  }
}

// A change of lane begun while another is under way goes on from where the
// vehicle is, onward or back, without a step sideways.
TEST(SimWays, ALaneChangeDuringAnotherGoesOnFromWhereTheVehicleIs) {
  uint32_t road = 0;
  const ScenarioMap m = straightWay(600.0f, 3, 0, road);
  struct Case {
    const char* name;
    float at;  // when the second change begins, s
    int32_t to;
  };
  for (const Case& c : {Case{"on, early", 0.5f, 2}, Case{"on, late", 2.5f, 2},
                        Case{"back", 1.5f, 0}, Case{"on past the middle", 1.6f, 2}}) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    sc.duration = 10.0f;
    sc.actors = {wayCar(road, 0, 20.0f, 20.0f)};
    for (const auto& [at, lane] : {std::pair{0.0f, 1}, std::pair{c.at, c.to}})
      sc.events.push_back(laneChangeAt(at, lane, 3.0f));
    const ScenarioRun run = runScenario(m.net, m.cache, sc, kWayStep);
    EXPECT_LE(wayMost(run, 0).step, 20.0f * kWayStep + 0.2f);
    EXPECT_EQ(run.frames.back()[0].lane, c.to);
    EXPECT_GE(run.eventEnd[1], 0.0f);
  }
}

// A car changing lanes covers its speed along its own path, as a car does,
// so less of it goes along the road: two lanes across in 2 s at 20 m/s, it
// falls 1.2 across^2 / (2 speed duration), 0.74 m, behind a car that keeps
// its lane.
TEST(SimWays, ACarChangingLanesDrivesItsSpeedAlongItsPath) {
  uint32_t road = 0;
  const ScenarioMap m = straightWay(600.0f, 3, 0, road);
  Scenario sc;
  sc.duration = 5.0f;
  sc.actors = {wayCar(road, 0, 20.0f, 20.0f)};
  sc.events.push_back(laneChangeAt(1.0f, 2, 2.0f));
  const ScenarioRun run = runScenario(m.net, m.cache, sc, kWayStep);
  for (size_t f = 1; f < run.frames.size(); ++f) {
    const vec3 d = run.frames[f][0].position - run.frames[f - 1][0].position;
    EXPECT_NEAR(std::hypot(d.x, d.z), 20.0f * kWayStep, 1e-3f) << f;
  }
  EXPECT_EQ(run.frames.back()[0].lane, 2);
  const float behind = 20.0f + 20.0f * sc.duration - run.frames.back()[0].s;
  EXPECT_GT(behind, 0.6f);
  EXPECT_LT(behind, 0.9f);
}

// A lane change still under way where its road ends at a junction: the car
// goes through from the lane it is mostly in, and the rest of the change
// fades out along its way on, however short the way through, instead of a
// step sideways; the change's event ends, so an event after it still starts.
TEST(SimWays, ALaneChangeCutShortByAJunctionFadesOutAlongTheWayOn) {
  // Two lanes east into a T junction and on, a two-way street south.
  ScenarioMap m;
  const uint32_t node = m.net.addNode(vec3(0.0f));
  const uint32_t w = m.net.addNode(vec3(-200.0f, 0.0f, 0.0f));
  const uint32_t e = m.net.addNode(vec3(200.0f, 0.0f, 0.0f));
  const uint32_t s = m.net.addNode(vec3(0.0f, 0.0f, 200.0f));
  const uint32_t west = m.net.addRoad(w, node, wayLanes(2, 0));
  const uint32_t east = m.net.addRoad(node, e, wayLanes(2, 0));
  m.net.addRoad(node, s, wayLanes(1, 1));
  m.build();
  const RoadGeo& in = *m.cache.findRoad(west);
  const float end = in.curve.length - in.endSetback;
  constexpr float kSpeed = 22.2f, kChange = 4.0f, kStart = 20.0f;
  const float atEnd = (end - kStart) / kSpeed;
  // How far through its change the car is where the road ends.
  for (const float done : {0.15f, 0.35f, 0.65f, 0.9f}) {
    SCOPED_TRACE(done);
    Scenario sc;
    sc.duration = 14.0f;
    sc.actors = {wayCar(west, 0, kStart, kSpeed)};
    sc.events.push_back(laneChangeAt(atEnd - done * kChange, 1, kChange));
    ScenarioEvent after;
    ScenarioCondition ended;
    ended.kind = kTriggerAfterEvent;
    ended.event = 0;
    ended.end = true;
    after.when = {ended};
    after.action = kActionChangeSpeed;
    after.target = 15.0f;
    after.duration = 2.0f;
    sc.events.push_back(after);
    const ScenarioRun run = runScenario(m.net, m.cache, sc, kWayStep);
    float sideways = 0.0f;
    for (size_t f = 1; f < run.frames.size(); ++f) {
      const ActorPose& a = run.frames[f - 1][0];
      const ActorPose& b = run.frames[f][0];
      const vec3 d = b.position - a.position;
      EXPECT_LE(std::hypot(d.x, d.z), 2.0f * std::max(a.speed, b.speed) * kWayStep) << f;
      sideways =
          std::max(sideways, std::fabs(d.z * a.direction.x - d.x * a.direction.z) / kWayStep);
    }
    // A lane across in 4 s moves at most 1.3 m/s sideways; fading out at a
    // driver's pull, 2 m/s.
    EXPECT_LT(sideways, 3.0f);
    EXPECT_GE(run.eventEnd[0], 0.0f);
    EXPECT_GE(run.eventStart[1], 0.0f);
    // On the road beyond, in the middle of a lane.
    const ActorPose& last = run.frames.back()[0];
    ASSERT_EQ(last.road, east);
    // Through from the lane it was mostly in.
    EXPECT_EQ(last.lane, done < 0.5f ? 0 : 1);
    const RoadGeo& out = *m.cache.findRoad(east);
    float dist = 0.0f, lateral = 0.0f;
    const float at = out.curve.project(last.position, &dist, &lateral);
    EXPECT_NEAR(lateral, m.net.findRoad(east)->profile.laneCenterOffset(last.lane, at), 0.02f);
  }
}

// A car moved sideways keeps its offset on the same side of its way of
// travel through a junction, straight on and turning, from and onto roads
// drawn either way, and goes through with it: no step sideways entering
// the junction or leaving it.
TEST(SimWays, ASidewaysOffsetKeepsItsSideThroughAJunction) {
  // A T junction: a street in from the west, one in from the east (drawn
  // west, towards the junction) and a short one out to the south, which
  // meets one drawn north head on; a lane each way.
  ScenarioMap m;
  const uint32_t node = m.net.addNode(vec3(0.0f));
  const uint32_t end = m.net.addNode(vec3(0.0f, 0.0f, 80.0f));
  const Profile lanes = wayLanes(1, 1);
  const uint32_t west = m.net.addRoad(m.net.addNode(vec3(-200.0f, 0.0f, 0.0f)), node, lanes);
  const uint32_t east = m.net.addRoad(m.net.addNode(vec3(200.0f, 0.0f, 0.0f)), node, lanes);
  const uint32_t south = m.net.addRoad(node, end, lanes);
  const uint32_t beyond = m.net.addRoad(m.net.addNode(vec3(0.0f, 0.0f, 280.0f)), end, lanes);
  m.build();
  struct Case {
    const char* name;
    uint32_t from;
    int32_t lane;  // 1 along the road's line, 0 against it
    float s;
    float offset;  // as the action gives it: right of the road's line
    uint32_t take, last;
  };
  const Case cases[] = {
      {"east, straight on against the next road's line", west, 1, 100.0f, 0.8f, east, east},
      {"east, turning right, on against the next road's line", west, 1, 100.0f, 0.8f, south,
       beyond},
      {"west, straight on against the next road's line", east, 1, 100.0f, -0.8f, west, west},
      {"north, on against the next road's line, turning right", beyond, 1, 100.0f, 0.8f, east,
       east},
      {"north, on against the next road's line, turning left", beyond, 1, 100.0f, -0.8f, west,
       west},
      {"north against its road's line, turning right", south, 0, 60.0f, 0.8f, east, east},
  };
  constexpr float kSpeed = 15.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    sc.duration = 20.0f;
    sc.actors = {wayCar(c.from, c.lane, c.s, kSpeed)};
    ScenarioEvent take;
    take.action = kActionTakeRoad;
    take.road = c.take;
    ScenarioEvent move;
    move.action = kActionMoveSideways;
    move.offset = c.offset;
    move.duration = 1.0f;
    sc.events = {take, move};
    const ScenarioRun run = runScenario(m.net, m.cache, sc, kWayStep);
    // Right of the way of travel, as the action put it on its first road.
    const float right = c.offset * (c.lane == 1 ? 1.0f : -1.0f);
    int32_t checked = 0;
    float longest = 0.0f, worst = 0.0f;
    for (size_t f = 1; f < run.frames.size(); ++f) {
      const ActorPose& a = run.frames[f - 1][0];
      const ActorPose& b = run.frames[f][0];
      const vec3 d = b.position - a.position;
      longest = std::max(longest, std::hypot(d.x, d.z) / (std::max(a.speed, b.speed) * kWayStep));
      if (float(f) * kWayStep < 1.5f || b.lane < 0) continue;
      const Road* road = m.net.findRoad(b.road);
      const RoadGeo* g = m.cache.findRoad(b.road);
      ASSERT_TRUE(road && g);
      float dist = 0.0f, t = 0.0f;
      const float s = g->curve.project(b.position, &dist, &t);
      if (s < g->startSetback || s > g->curve.length - g->endSetback) continue;
      const CurveFrame frame = g->curve.frameAt(s);
      const float along = frame.tangent.x * b.direction.x + frame.tangent.z * b.direction.z;
      const float off =
          (t - road->profile.laneCenterOffset(b.lane, s)) * (along > 0 ? 1.0f : -1.0f);
      worst = std::max(worst, std::fabs(off - right));
      ++checked;
    }
    EXPECT_LE(longest, 2.0f);
    EXPECT_LT(worst, 0.05f);
    EXPECT_GT(checked, 100);
    EXPECT_EQ(run.frames.back()[0].road, c.last);
  }
}
