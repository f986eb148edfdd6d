#include "sim/scenario_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../geometry/grid_map.h"
#include "model/enums.h"
#include "sim/sim_impl.h"
#include "support/scenario_maps.h"
#include "support/sha256.h"

using namespace tarvane;

namespace {

// Lanes 4 and 5 of the straight road run east (+x), along the road.
ScenarioActor car(const char* name, uint32_t road, float s, float speed, int32_t lane = 5) {
  ScenarioActor a;
  a.name = name;
  a.road = road;
  a.lane = lane;
  a.s = s;
  a.speed = speed;
  return a;
}

// Steps until the event starts; the step count, or -1 within the limit.
int32_t stepsUntilStart(ScenarioSim& sim, int32_t event, int32_t limit = 400) {
  for (int32_t i = 1; i <= limit; ++i) {
    sim.step(0.05f);
    if (sim.eventStartTime(event) >= 0) return i;
  }
  return -1;
}

}  // namespace

TEST(ScenarioRun, FramesFollowTheDuration) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.actors = {car("Ego", m.road, 10, 5)};
  struct Case {
    float duration;
    size_t frames;
  };
  for (const Case& c : {Case{30.0f, 601}, Case{0.0f, 2}, Case{1e30f, 72001}, Case{NAN, 2}}) {
    sc.duration = c.duration;
    const ScenarioRun run = runScenario(m.net, m.cache, sc, 0.05f);
    EXPECT_EQ(run.frames.size(), c.frames) << c.duration;
    EXPECT_EQ(run.trafficFrames.size(), c.frames);
    EXPECT_EQ(run.signalSteps.size(), c.frames);
    EXPECT_TRUE(run.signalNodes.empty());
    EXPECT_TRUE(run.signalSteps.back().empty());
    EXPECT_TRUE(run.passed());
  }
  sc.duration = 30.0f;
  const ScenarioRun run = runScenario(m.net, m.cache, sc, 0.05f);
  EXPECT_EQ(run.frameAt(29.99f), 599);
  EXPECT_EQ(run.frameAt(100.0f), 600);
  EXPECT_EQ(run.frameAt(-1.0f), 0);
}

TEST(ScenarioRun, PoseAtBlendsNearPosesAndHoldsJumps) {
  ScenarioRun run;
  ActorPose a, b;
  a.position = vec3(0.0f);
  a.speed = 2.0f;
  b.position = vec3(1.0f, 0.0f, 0.0f);
  b.speed = 4.0f;
  run.frames = {{a}, {b}};
  ActorPose mid = run.poseAt(0, 0.025f);
  EXPECT_NEAR(mid.position.x, 0.5f, 1e-5f);
  EXPECT_NEAR(mid.speed, 3.0f, 1e-5f);
  run.frames[1][0].position.x = 25.0f;
  EXPECT_EQ(run.poseAt(0, 0.025f).position.x, 0.0f);
  EXPECT_EQ(run.poseAt(0, 9.0f).position.x, 25.0f);
  const ActorPose none = run.poseAt(-1, 0.0f);
  EXPECT_EQ(none.lane, -1);
  EXPECT_EQ(none.direction, vec3(0.0f, 0.0f, -1.0f));
}

TEST(ScenarioSim, EventTimingAndLatchedTriggers) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.actors = {car("Ego", m.road, 10, 5)};
  ScenarioEvent plain;
  plain.action = kActionTakeRoad;
  ScenarioEvent atTime = plain;
  ScenarioCondition at;
  at.kind = kTriggerAtTime;
  at.value = 5.0f;
  atTime.when = {at};
  // Holds for one step only (speed above 4.9 until the stop begins), then
  // starts 20 steps later all the same.
  ScenarioEvent stop = plain;
  stop.action = kActionStop;
  stop.duration = 0.0f;
  ScenarioEvent delayed = plain;
  ScenarioCondition afterStop;
  afterStop.kind = kTriggerAfterEvent;
  afterStop.event = 2;
  ScenarioCondition moving;
  moving.kind = kTriggerSpeed;
  moving.greater = true;
  moving.value = 4.9f;
  delayed.when = {afterStop, moving};
  delayed.delay = 1.0f;
  sc.events = {plain, atTime, stop, delayed};
  sc.events[2].when = {at};

  ScenarioSim sim(m.net, m.cache, sc);
  EXPECT_EQ(stepsUntilStart(sim, 0), 1);
  EXPECT_FLOAT_EQ(sim.eventStartTime(0), 0.05f);
  EXPECT_EQ(sim.eventEndTime(0), sim.eventStartTime(0));  // Take road ends at once
  ScenarioSim sim2(m.net, m.cache, sc);
  // Due at 5 s: it starts in the step that begins then (the 101st), so the
  // car drives its whole 5 s at 5 m/s before the stop holds it.
  EXPECT_EQ(stepsUntilStart(sim2, 1), 101);
  EXPECT_NEAR(sim2.actorPoses()[0].s, 10.0f + 25.0f, 1e-3f);
  EXPECT_EQ(sim2.actorPoses()[0].speed, 0.0f);
  EXPECT_EQ(sim2.eventStartTime(3), -1.0f);
  // The stop starts in step 101 and the condition held then; 20 steps later.
  EXPECT_EQ(stepsUntilStart(sim2, 3), 20);
  EXPECT_EQ(sim2.actorPoses()[0].speed, 0.0f);
  EXPECT_EQ(sim2.eventStartTime(-1), -1.0f);
  EXPECT_EQ(sim2.eventStartTime(4), -1.0f);
}

TEST(ScenarioSim, ChangeSpeedEndsAndIsReplaced) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.actors = {car("Ego", m.road, 10, 10)};
  ScenarioEvent slow;
  slow.action = kActionChangeSpeed;
  slow.target = 5.0f;
  slow.duration = 5.0f;
  ScenarioEvent gap = slow;
  gap.action = kActionKeepGap;
  ScenarioCondition at;
  at.kind = kTriggerAtTime;
  at.value = 1.0f;
  gap.when = {at};
  ScenarioEvent instant = slow;
  instant.duration = 0.0f;
  instant.target = 3.0f;
  at.value = 3.0f;
  instant.when = {at};
  sc.events = {slow, gap, instant};
  ScenarioSim sim(m.net, m.cache, sc);
  for (int i = 0; i < 60; ++i) sim.step(0.05f);
  // The gap replaced the slow-down; the instant change replaced the gap.
  EXPECT_FLOAT_EQ(sim.eventEndTime(0), sim.eventStartTime(1));
  EXPECT_FLOAT_EQ(sim.eventEndTime(1), sim.eventStartTime(2));
  sim.step(0.05f);
  EXPECT_NEAR(sim.actorPoses()[0].speed, 3.0f, 1e-4f);
  EXPECT_GE(sim.eventEndTime(2), 0.0f);
}

// Closing up on a slower lead to a time gap or a fixed gap: the speed eases
// down to the lead's, never swinging back and forth step by step, and the
// gap settles where asked.
TEST(ScenarioSim, KeepAGapEasesToTheGapWithoutSwinging) {
  StraightRoadMap m = straightRoadMap();
  const struct {
    float speed, leadSpeed, gap;
    bool timeGap;
    float settled;  // the gap at the end, m
  } cases[] = {{13.9f, 8.3f, 2.0f, true, 2.0f * 8.3f}, {14.0f, 10.0f, 30.0f, false, 30.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeGap);
    Scenario sc;
    sc.actors = {car("Ego", m.road, 10, c.speed), car("Lead", m.road, 50, c.leadSpeed)};
    ScenarioEvent gap;
    gap.actor = 0;
    gap.action = kActionKeepGap;
    gap.other = 1;
    gap.gap = c.gap;
    gap.timeGap = c.timeGap;
    sc.events = {gap};
    ScenarioSim sim(m.net, m.cache, sc);
    float before = c.speed;
    for (int i = 0; i < 400; ++i) {
      sim.step(0.05f);
      const float speed = sim.actorPoses()[0].speed;
      ASSERT_LE(speed, before + 1e-4f) << "step " << i;
      before = speed;
    }
    const float gapNow = sim.actorPoses()[1].s - sim.actorPoses()[0].s - 4.6f;
    EXPECT_NEAR(gapNow, c.settled, 0.5f);
  }
}

TEST(ScenarioSim, ContactWithBackgroundVehicleRecordedOnce) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.actors = {car("Ego", m.road, 100, 0)};
  ScenarioSim::Impl sim(m.net, m.cache, sc);
  for (float s : {300.0f, 200.0f, 100.0f}) {
    SimVehicle v;
    v.traffic = true;
    v.road = m.road;
    v.lane = 5;
    v.s = s;
    sim.placeOnLane(v);
    sim.vehicles.push_back(v);
  }
  sim.vehicles[3].targetSpeed = 0.0f;
  for (int i = 0; i < 3; ++i) sim.step(0.05f, {});
  ASSERT_EQ(sim.contacts.size(), 1u);
  EXPECT_EQ(sim.contacts[0].actor, 0);
  EXPECT_EQ(sim.contacts[0].other, -4);
  EXPECT_FLOAT_EQ(sim.contacts[0].time, 0.05f);
}

TEST(ScenarioSim, ActorsOnABridgeNeverTouch) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.actors = {car("A", m.road, 100, 0), car("B", m.road, 100, 0)};
  sc.actors[1].lateral = 0.0f;
  ScenarioSim::Impl sim(m.net, m.cache, sc);
  sim.vehicles[1].fixed = true;
  sim.vehicles[1].position.y += 3.0f;
  sim.vehicles[1].parked = true;  // keeps the raised position
  sim.step(0.05f, {});
  EXPECT_TRUE(sim.contacts.empty());
}

TEST(ScenarioSim, RedSignalStopsTrafficBeforeTheEnd) {
  JunctionMap m = fourArmJunction(ControlSignals);
  Scenario sc;
  ScenarioSim::Impl sim(m.net, m.cache, sc);
  SignalController red;
  red.node = m.node;
  red.steps = {{"red", 100.0f, {{m.west, SignalRed}}}};
  red.cycle = 100.0f;
  sim.signals = {red};
  const Road& west = *m.net.findRoad(m.west);
  int32_t lane = -1;
  for (size_t l = 0; l < west.profile.lanes.size(); ++l)
    if (west.profile.lanes[l].isDrivable() && west.profile.lanes[l].dir > 0) lane = int32_t(l);
  ASSERT_GE(lane, 0);
  SimVehicle v;
  v.traffic = true;
  v.road = m.west;
  v.lane = lane;
  v.s = 20.0f;
  v.speed = v.targetSpeed = 13.9f;
  sim.placeOnLane(v);
  sim.vehicles.push_back(v);
  for (int i = 0; i < 600; ++i) sim.step(0.05f, {});
  const SimVehicle& after = sim.vehicles[0];
  const RoadGeo& g = *m.cache.findRoad(m.west);
  const float end = g.curve.length - g.endSetback;
  const float front = after.s + after.halfLength;
  EXPECT_TRUE(after.active);
  EXPECT_LT(after.speed, 0.1f);
  EXPECT_LT(front, end);
  EXPECT_GT(front, end - 4.0f);
}

TEST(ScenarioSim, TrafficIsCappedAndRepeatable) {
  JunctionMap m = fourArmJunction(ControlSignals, true);
  Scenario sc;
  sc.traffic.vehicles = 500;
  ScenarioSim a(m.net, m.cache, sc);
  EXPECT_LE(a.trafficPoses().size(), 400u);
  EXPECT_GT(a.trafficPoses().size(), 0u);
  sc.traffic.vehicles = 10;
  ScenarioSim b(m.net, m.cache, sc), c(m.net, m.cache, sc);
  ASSERT_EQ(b.trafficPoses().size(), c.trafficPoses().size());
  for (size_t i = 0; i < b.trafficPoses().size(); ++i)
    EXPECT_EQ(b.trafficPoses()[i].position, c.trafficPoses()[i].position);
}

TEST(Footprint, OverlapAndDistance) {
  ActorPose a, b;
  b.position = vec3(3.0f, 0.0f, 0.0f);  // both face -z, 1 m wide: 2 m apart
  const Footprint fa = poseFootprint(a, 2.0f, 0.5f), fb = poseFootprint(b, 2.0f, 0.5f);
  EXPECT_FALSE(fa.overlaps(fb));
  EXPECT_NEAR(fa.distanceTo(fb), 2.0f, 1e-5f);
  b.position.x = 1.0f;  // edges touch
  EXPECT_TRUE(fa.overlaps(poseFootprint(b, 2.0f, 0.5f)));
  EXPECT_EQ(fa.distanceTo(poseFootprint(b, 2.0f, 0.5f)), 0.0f);
  EXPECT_EQ(segmentBoxEntry({-5, 0}, {5, 0}, {0, 0}, {1, 0}, 1, 1), 0.4f);
  EXPECT_EQ(segmentBoxEntry({0, 0}, {5, 0}, {0, 0}, {1, 0}, 1, 1), 0.0f);
  EXPECT_EQ(segmentBoxEntry({-5, 3}, {5, 3}, {0, 0}, {1, 0}, 1, 1), -1.0f);
}

TEST(Judge, TextsOfTheVerdicts) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.duration = 2.0f;
  sc.actors = {car("Ego", m.road, 10, 13.9f), car("Far", m.road, 400, 0)};
  ScenarioCriterion noCollision;
  noCollision.kind = kCriterionNoCollision;
  ScenarioCriterion speed;
  speed.kind = kCriterionSpeed;
  speed.value = 13.9f;
  ScenarioCriterion ttc;
  ttc.kind = kCriterionTimeToCollision;
  ttc.value = 2.0f;
  ttc.actor = 1;
  ScenarioCriterion seen;
  seen.kind = kCriterionSeenInTime;
  seen.actor = 1;
  sc.criteria = {noCollision, speed, ttc, seen};
  const ScenarioRun run = runScenario(m.net, m.cache, sc, 0.05f);
  ASSERT_EQ(run.results.size(), 4u);
  EXPECT_EQ(run.results[0].text, "Ego touches nobody");
  EXPECT_TRUE(run.results[0].passed);
  EXPECT_EQ(run.results[0].time, -1.0f);
  EXPECT_EQ(run.results[1].text, "Ego: at most 50 km/h (limit 50)");
  EXPECT_TRUE(run.results[1].passed);
  EXPECT_EQ(run.results[2].text, "Far: never on a collision course");           // it stands still
  EXPECT_EQ(run.results[3].text, "Seen in time: pick who the ego should see");  // no ego
  EXPECT_FALSE(run.passed());
}

TEST(Judge, ContactWithTrafficAndStopping) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.duration = 1.0f;
  sc.actors = {car("Ego", m.road, 100, 0.3f)};
  sc.actors[0].ego = true;
  ScenarioRun run = runScenario(m.net, m.cache, sc, 0.05f);
  EXPECT_FALSE(run.metrics[0].stopped);  // it never drove above 0.5 m/s
  SimContact c;
  c.time = 0.5f;
  c.other = -2;
  run.contacts = {c};
  ScenarioCriterion noCollision;
  noCollision.kind = kCriterionNoCollision;
  sc.criteria = {noCollision};
  judgeScenario(m.net, m.cache, sc, run);
  EXPECT_EQ(run.results[0].text, "Ego collides with background traffic at 0.5 s");
  EXPECT_EQ(run.results[0].value, 1.0f);
}

TEST(Judge, FogHidesFarActors) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.duration = 0.5f;
  sc.actors = {car("Ego", m.road, 100, 0), car("Lead", m.road, 160, 0)};
  sc.actors[0].ego = true;
  for (float fog : {0.0f, 50.0f}) {
    sc.environment.enabled = true;
    sc.environment.fog = fog;
    const ScenarioRun run = runScenario(m.net, m.cache, sc, 0.05f);
    EXPECT_EQ(run.firstSeen[1]<0, fog> 0) << fog;
  }
}

TEST(Variants, CriticalSearchOverAWholePassingRange) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.duration = 1.0f;
  sc.actors = {car("Ego", m.road, 10, 5)};
  sc.actors[0].ego = true;
  sc.addParameter("EgoSpeed", 1, 5.0f, 1, 2.0f, 10.0f, 1.0f, {}, "actor.0.speed");
  CriticalResult r = findCriticalValue(m.net, m.cache, sc, 0, 2.0f, 10.0f, 0.04f, 30);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.runs, 9);
  ASSERT_EQ(r.samples.size(), 9u);
  EXPECT_EQ(r.samples[1].first, 10.0f);  // trial order kept
  r = findCriticalValue(m.net, m.cache, sc, 0, 2.0f, 10.0f, 0.04f, 2);
  EXPECT_EQ(r.runs, 2);
  const std::vector<VariantResult> v = runVariants(m.net, m.cache, sc, 3, 1, 500);
  EXPECT_EQ(v.size(), 9u);  // the range 2..10 in steps of 1
  for (const VariantResult& x : v) EXPECT_TRUE(x.passed);
}

TEST(Variants, CriticalSearchBisectsTowardsTheFlip) {
  // The ego drives into a standing car unless it is slow enough to stop
  // in time: 0 .. 40 m/s of the ego's speed with a stop at once.
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.duration = 6.0f;
  sc.actors = {car("Ego", m.road, 10, 5), car("Wall", m.road, 60, 0)};
  sc.actors[0].ego = true;
  ScenarioEvent stop;
  stop.action = kActionStop;
  stop.duration = 4.0f;  // stops within 2 x speed metres: fails above about 22 m/s
  sc.events = {stop};
  sc.addParameter("EgoSpeed", 1, 5.0f, 1, 0.0f, 40.0f, 1.0f, {}, "actor.0.speed");
  const CriticalResult r = findCriticalValue(m.net, m.cache, sc, 0, 0.0f, 40.0f, 0.2f, 30);
  ASSERT_TRUE(r.found);
  EXPECT_TRUE(r.outcomeLow);
  EXPECT_FALSE(r.outcomeHigh);
  EXPECT_LE(r.failSide - r.passSide, 0.2f);
  EXPECT_LT(r.failTimeToCollision, 1e8f);
  for (size_t i = 1; i < r.samples.size(); ++i)
    EXPECT_LE(r.samples[i - 1].first, r.samples[i].first);
}

namespace {

template <typename T>
void hashValue(Sha256& h, const T& v) {
  h.update(&v, sizeof v);
}

void hashPose(Sha256& h, const ActorPose& p) {
  for (float f : {p.position.x, p.position.y, p.position.z, p.direction.x, p.direction.y,
                  p.direction.z, p.s, p.speed, p.acceleration}) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    hashValue(h, bits);
  }
  hashValue(h, p.road);
  hashValue(h, p.lane);
  hashValue(h, uint8_t(p.active));
  hashValue(h, uint8_t(p.visible));
}

// The run's canonical bytes: floats as bit patterns, sizes first.
std::string runDigest(const ScenarioRun& run) {
  Sha256 h;
  auto floats = [&h](const std::vector<float>& v) {
    hashValue(h, uint64_t(v.size()));
    for (float f : v) {
      uint32_t bits = 0;
      std::memcpy(&bits, &f, 4);
      hashValue(h, bits);
    }
  };
  for (const auto* frames : {&run.frames, &run.trafficFrames}) {
    hashValue(h, uint64_t(frames->size()));
    for (const auto& frame : *frames) {
      hashValue(h, uint64_t(frame.size()));
      for (const ActorPose& p : frame) hashPose(h, p);
    }
  }
  for (const auto& steps : run.signalSteps)
    for (int32_t s : steps) hashValue(h, s);
  floats(run.eventStart);
  floats(run.eventEnd);
  for (const SimContact& c : run.contacts) floats({c.time, float(c.actor), float(c.other)});
  for (const CriterionResult& r : run.results) {
    floats({r.value, r.time, float(r.passed)});
    h.update(r.text.data(), r.text.size());
  }
  return h.hex();
}

}  // namespace

TEST(ScenarioRun, SignalJunctionWithTrafficIsDeterministic) {
  JunctionMap m = fourArmJunction(ControlSignals, true);
  Scenario sc;
  sc.duration = 30.0f;
  sc.traffic.vehicles = 50;
  sc.traffic.seed = 7;
  ScenarioActor ego;
  ego.name = "Ego";
  ego.ego = true;
  ego.road = m.west;
  const Road& west = *m.net.findRoad(m.west);
  for (size_t l = 0; l < west.profile.lanes.size(); ++l)
    if (west.profile.lanes[l].isDrivable() && west.profile.lanes[l].dir > 0) ego.lane = int32_t(l);
  ego.s = 20.0f;
  ego.speed = 8.0f;
  ego.route = {{m.north, -1, 100.0f, 0.0f}};
  sc.actors = {ego};
  ScenarioCriterion c;
  c.kind = kCriterionNoCollision;
  sc.criteria = {c};
  const ScenarioRun a = runScenario(m.net, m.cache, sc, 0.05f);
  const ScenarioRun b = runScenario(m.net, m.cache, sc, 0.05f);
  EXPECT_EQ(a.signalNodes.size(), 1u);
  EXPECT_GT(a.trafficFrames[0].size(), 20u);  // as many as fit 12 m apart
  EXPECT_LE(a.trafficFrames[0].size(), 50u);
  const std::string digest = runDigest(a);
  EXPECT_EQ(digest, runDigest(b));
  EXPECT_EQ(digest, "1e7da7d71291fee9b8fcc131ff5b530a561623f002639b0509a51b5326bcbd74");
}

TEST(ScenarioRun, RoutedActorsAcrossAStreetGridAreDeterministic) {
  // Two actors re-planning across a grid of equal blocks, where many routes
  // tie, among background traffic: the run is pinned whole.
  const Network net = gridMap(300);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  Scenario sc;
  sc.duration = 20.0f;
  sc.traffic.vehicles = 60;
  for (int32_t i = 0; i < 2; ++i) {
    ScenarioActor a;
    a.name = i == 0 ? "Ego" : "Other";
    a.ego = i == 0;
    a.road = i == 0 ? net.roads.front().id : net.roads.back().id;
    a.lane = 1 + i;
    a.s = 10.0f;
    a.speed = 14.0f;
    a.route = {{net.roads[net.roads.size() / 2].id, 2 - i, 30.0f, 0.0f},
               {i == 0 ? net.roads.back().id : net.roads.front().id, 1, 20.0f, 0.0f}};
    sc.actors.push_back(a);
  }
  sc.criteria = {ScenarioCriterion{}};
  const ScenarioRun run = runScenario(net, cache, sc, 0.05f);
  EXPECT_EQ(runDigest(run), "81eee9cb61e555130ff4e0b3acb8d74eee6d5ee04aba881f1aaff0702b95f2d3");
}

TEST(ScenarioRun, RoutedActorsStandingStillKeepTheirRuns) {
  // Routed actors that stand still for a while, one from the start and one
  // stopped on its way, re-plan from where they stand as often as when they
  // drive: the run is pinned whole.
  const Network net = gridMap(300);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  Scenario sc;
  sc.duration = 14.0f;
  sc.traffic.vehicles = 30;
  for (int32_t i = 0; i < 2; ++i) {
    ScenarioActor a;
    a.name = i == 0 ? "Ego" : "Other";
    a.ego = i == 0;
    a.road = i == 0 ? net.roads.front().id : net.roads.back().id;
    a.lane = 1;
    a.s = 10.0f;
    a.speed = i == 0 ? 12.0f : 0.0f;
    a.route = {{i == 0 ? net.roads.back().id : net.roads.front().id, 1, 20.0f, 0.0f}};
    sc.actors.push_back(a);
  }
  // The ego stops at 2 s and drives on at 6 s; the other sets off at 4 s.
  const struct {
    int32_t actor;
    float at;
    int32_t action;
    float target;
  } events[] = {{0, 2.0f, kActionStop, 0.0f},
                {0, 6.0f, kActionChangeSpeed, 12.0f},
                {1, 4.0f, kActionChangeSpeed, 12.0f}};
  for (const auto& e : events) {
    ScenarioEvent ev;
    ev.actor = e.actor;
    ScenarioCondition when;
    when.kind = kTriggerAtTime;
    when.value = e.at;
    ev.when = {when};
    ev.action = e.action;
    ev.target = e.target;
    sc.events.push_back(ev);
  }
  sc.criteria = {ScenarioCriterion{}};
  const ScenarioRun run = runScenario(net, cache, sc, 0.05f);
  ASSERT_EQ(run.frames.size(), 281u);
  // Each stands still for more than one re-plan, then drives on.
  const struct {
    size_t actor;
    size_t from;
    size_t to;
  } standing[] = {{0, 80, 115}, {1, 0, 75}};
  for (const auto& st : standing) {
    for (size_t f = st.from; f <= st.to; ++f) EXPECT_EQ(run.frames[f][st.actor].speed, 0.0f) << f;
    EXPECT_GT(run.frames.back()[st.actor].speed, 10.0f);
  }
  EXPECT_EQ(runDigest(run), "b901b730093a4dd9bc4b5e1b5aac3e94b363dc1c6018b1486a321f001040294a");
}

// Driven up to the exit gore, a vehicle goes where the road it is told to
// take, else its route, else its own lane leads; where that way leaves from
// another lane it changes into that lane before the gore, and it never
// moves sideways in one step.
TEST(ScenarioSim, SplitsFollowPreferredRoadThenRouteThenTheLane) {
  MotorwayMap m = motorwayMap();
  ASSERT_NE(m.exit, 0u);
  ASSERT_NE(m.between, 0u);
  ASSERT_EQ(m.net.findRoad(m.between)->b, m.exitGore);
  const Road& road = *m.net.findRoad(m.between);
  const RoadGeo& g = *m.cache.findRoad(m.between);
  // The forward lanes wide enough for a car where the gore is.
  const float end = g.curve.length - g.endSetback;
  std::vector<int32_t> lanes;
  for (size_t l = 0; l < road.profile.lanes.size(); ++l)
    if (road.profile.lanes[l].isDrivable() && road.profile.lanes[l].dir > 0 &&
        road.profile.laneWidthAt(int32_t(l), end) > 3.0f)
      lanes.push_back(int32_t(l));
  ASSERT_GE(lanes.size(), 2u);
  const int32_t inner = lanes.front(), outer = lanes.back();
  const Road& exit = *m.net.findRoad(m.exit);
  int32_t exitLane = -1;
  for (size_t l = 0; l < exit.profile.lanes.size(); ++l)
    if (exit.profile.lanes[l].isDrivable() && exit.laneDirection(int32_t(l)) > 0)
      exitLane = int32_t(l);
  ASSERT_GE(exitLane, 0);
  struct Case {
    const char* name;
    int32_t lane;
    uint32_t preferred;
    bool routed;  // a waypoint on the exit ramp
    uint32_t expected;
    bool changes;
  };
  const Case cases[] = {{"inner lane", inner, 0, false, m.after, false},
                        {"outer lane", outer, 0, false, m.exit, false},
                        {"preferred exit", inner, m.exit, false, m.exit, true},
                        {"routed exit", outer, 0, true, m.exit, false},
                        {"preferred over the route", outer, m.after, true, m.after, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    sc.duration = 14.0f;
    ScenarioActor a;
    a.name = "Driver";
    a.road = m.between;
    a.lane = c.lane;
    a.s = end - 250.0f;
    a.speed = 25.0f;
    if (c.routed) a.route = {LanePos{m.exit, exitLane, 60.0f, 0.0f}};
    sc.actors = {a};
    if (c.preferred) {
      ScenarioEvent e;
      e.actor = 0;
      e.action = kActionTakeRoad;
      e.road = c.preferred;
      sc.events = {e};
    }
    ScenarioSim sim(m.net, m.cache, sc);
    vec3 last = sim.actorPoses()[0].position;
    float most = 0.0f;
    while (sim.time() < sc.duration) {
      sim.step(0.05f);
      const ActorPose& p = sim.actorPoses()[0];
      ASSERT_TRUE(p.active) << sim.time();
      most = std::max(most, std::hypot(p.position.x - last.x, p.position.z - last.z));
      last = p.position;
    }
    EXPECT_EQ(sim.actorPoses()[0].road, c.expected);
    EXPECT_EQ(!sim.endingLaneChanges().empty(), c.changes);
    EXPECT_LE(most, 25.0f * 0.05f + 0.2f);
  }
}

// From the entrance ramp at its gore the only way on is the motorway after
// it: the motorway before the gore ends there, and the way into it runs back.
TEST(ScenarioSim, AtAnEntranceGoreTheRampRunsOnIntoTheMotorwayAhead) {
  MotorwayMap m = motorwayMap();
  ASSERT_NE(m.entrance, 0u);
  ASSERT_NE(m.between, 0u);
  const Road& ramp = *m.net.findRoad(m.entrance);
  for (const uint32_t preferred : {0u, m.before}) {
    Scenario sc;
    ScenarioSim::Impl sim(m.net, m.cache, sc);
    SimVehicle v;
    v.road = m.entrance;
    v.dir = 1.0f;
    for (size_t l = 0; l < ramp.profile.lanes.size(); ++l)
      if (ramp.profile.lanes[l].isDrivable()) v.lane = int32_t(l);
    v.preferredRoad = preferred;
    sim.placeOnLane(v);
    sim.enterNextRoad(v, 0.5f);
    ASSERT_TRUE(v.active) << preferred;
    EXPECT_EQ(v.road, m.between) << preferred;
    EXPECT_EQ(v.dir, 1.0f) << preferred;
    EXPECT_EQ(m.net.findRoad(v.road)->laneDirection(v.lane), 1) << preferred;
  }
}

TEST(ScenarioSim, ExternalPosesAreLocatedOnTheNearestLaneAcrossTheMap) {
  // A pose driven from outside is placed on the lane under it, found among
  // all the map's roads: a sweep over the grid and past its edges, on
  // lanes, in junctions and off the roads, is pinned whole.
  const Network net = gridMap(300);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  Scenario sc;
  sc.actors = {car("Ego", net.roads.front().id, 10, 10, 1)};
  ScenarioSim sim(net, cache, sc);
  ExternalPose driven;
  driven.actor = 0;
  driven.pose.direction = vec3(1.0f, 0.0f, 0.0f);
  driven.pose.speed = 5.0f;
  // The first road runs along x from the origin: its lane centres.
  const Road& first = net.roads.front();
  for (int32_t lane = 0; lane < int32_t(first.profile.lanes.size()); ++lane) {
    const float t = first.profile.laneCenterOffset(lane, 30.0f);
    driven.pose.position = cache.findRoad(first.id)->curve.pointAt(30.0f, t, 0.0f);
    sim.step(0.05f, {driven});
    EXPECT_EQ(sim.actorPoses()[0].road, first.id) << lane;
    EXPECT_EQ(sim.actorPoses()[0].lane, lane);
    EXPECT_NEAR(sim.actorPoses()[0].s, 30.0f, 0.01f) << lane;
  }
  Sha256 h;
  for (float z = -70.0f; z < 820.0f; z += 17.3f)
    for (float x = -70.0f; x < 1000.0f; x += 17.3f) {
      driven.pose.position = vec3(x, 0.0f, z);
      sim.step(0.05f, {driven});
      const ActorPose& p = sim.actorPoses()[0];
      hashValue(h, p.road);
      hashValue(h, p.lane);
      uint32_t bits = 0;
      std::memcpy(&bits, &p.s, 4);
      hashValue(h, bits);
    }
  EXPECT_EQ(h.hex(), "11381eaf668465519210e1699b8947b34e29ebb7a3e861f81a6d526122b39807");
}

TEST(ScenarioSim, AnActorOnAPathIsOffRoadAwayFromEveryRoad) {
  // A path from the first road into the middle of a block, 30 m from every
  // road: the off-road trigger fires once the actor has been off all roads
  // for a second, about a second after it left the road's edge.
  const Network net = gridMap(300);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  Scenario sc;
  sc.duration = 12.0f;
  sc.actors = {car("Ego", net.roads.front().id, 10, 0, 2)};
  ScenarioEvent walk;
  walk.when = {ScenarioCondition{}};
  walk.when[0].kind = kTriggerAtTime;
  walk.when[0].value = 0.0f;
  walk.action = kActionFollowPath;
  walk.target = 5.0f;
  walk.path = {vec3(30.0f, 0.0f, 30.0f), vec3(90.0f, 0.0f, 30.0f), vec3(90.0f, 0.0f, 90.0f)};
  ScenarioEvent off;
  off.when = {ScenarioCondition{}};
  off.when[0].kind = kTriggerOffRoad;
  off.when[0].value = 1.0f;
  off.action = kActionChangeSpeed;
  off.target = 5.0f;
  sc.events = {walk, off};
  const ScenarioRun run = runScenario(net, cache, sc, 0.05f);
  ASSERT_EQ(run.eventStart.size(), 2u);
  EXPECT_NEAR(run.eventStart[1], 2.0f, 0.01f);  // the step at 2 s
}

TEST(ScenarioSim, ExternalPosesOfUnknownActorsAreIgnored) {
  StraightRoadMap m = straightRoadMap();
  Scenario sc;
  sc.actors = {car("Ego", m.road, 10, 10)};
  ScenarioSim sim(m.net, m.cache, sc);
  ExternalPose stray;
  stray.actor = 1;
  stray.pose.position = vec3(400.0f, 0.0f, 0.0f);
  const float before = sim.actorPoses()[0].position.x;
  sim.step(0.05f, {stray});
  EXPECT_NEAR(sim.actorPoses()[0].position.x, before + 0.5f, 1e-3f);  // moved by itself
  ExternalPose driven;
  driven.actor = 0;
  driven.pose.position = vec3(200.0f, 0.0f, 5.0f);
  driven.pose.direction = vec3(1.0f, 0.0f, 0.0f);
  driven.pose.speed = 7.0f;
  sim.step(0.05f, {driven});
  EXPECT_EQ(sim.actorPoses()[0].position, driven.pose.position);
  EXPECT_EQ(sim.actorPoses()[0].speed, 7.0f);
  EXPECT_EQ(sim.actorPoses()[0].road, m.road);
}
