/*
 * Drives a car without a window along a route or as a scenario's ego, and compares the recorded
 * run with figures worked out from the map. The two run helpers fill a request with either
 * waypoints or a scenario and hand it to runAutopilot, which answers with samples, a verdict and
 * an outcome text. The drive world is global state shared by the runs: a finished run leaves it
 * cleared, a refused one must leave it as it was. Other tests call the run's parts directly, such
 * as the time limit, the end watch, the arrival check, the contact findings and the lane path.
 */
#include "drive/autopilot_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <string>
#include <vector>

#include "drive/drive_world.h"
#include "support/autopilot_maps.h"

using namespace tarvane;

namespace {

// A time limit of 0 means none is given; the run then works one out from the route's length.
AutopilotRun routeRun(const PilotMap& map, std::vector<LanePos> waypoints, int32_t mode = 0,
                      float timeLimit = 0.0f) {
  AutopilotRequest r;
  r.mode = mode;
  r.waypoints = std::move(waypoints);
  r.timeLimit = timeLimit;
  return runAutopilot(map.net, map.geo, r);
}

// The request keeps only a pointer to the scenario, which therefore has to live until runAutopilot
// returns.
AutopilotRun scenarioRun(const PilotMap& map, const Scenario& sc, int32_t mode = 0) {
  AutopilotRequest r;
  r.mode = mode;
  r.scenario = &sc;
  return runAutopilot(map.net, map.geo, r);
}

// On the 300 m straight map the road is centred on the origin, so s is x + 150: s = 10 is x =
// -140, and s = 200 is x = 50.
LanePos along(uint32_t road, float s) { return LanePos{road, kAlongLane, s, 0.0f}; }

// Speed over the ground only: the vertical part of the velocity is left out.
float planSpeed(const CarState& car) { return std::hypot(car.velocity.x, car.velocity.z); }

TEST(AutopilotRun, RouteArrivesAndRecordsEveryStep) {
  auto map = straightPilotMap(300.0f);
  const AutopilotRun run = routeRun(*map, {along(map->road, 10.0f), along(map->road, 200.0f)});
  ASSERT_TRUE(run.ok) << run.text;
  EXPECT_TRUE(run.completed);
  EXPECT_EQ(run.text, "Arrived at the route's end.");
  EXPECT_EQ(run.scenarioRun, nullptr);
  EXPECT_EQ(run.egoIndex, -1);
  EXPECT_EQ(driveWorld().network, nullptr);  // cleared again
  // More than 60 samples is more than a second of driving at 60 steps a second, and it makes the
  // indices 10 and 11 used below valid.
  ASSERT_GT(run.samples.size(), 60u);
  const DriveSample& first = run.samples.front();
  EXPECT_EQ(first.time, 0.0f);
  EXPECT_EQ(first.targetSpeed, 0.0f);
  EXPECT_EQ(first.nearest, 0);
  EXPECT_EQ(first.car.occupied, 1);
  EXPECT_NEAR(first.car.position.x, -140.0f, 0.01f);
  for (size_t i = 1; i < run.samples.size(); ++i)
    ASSERT_NEAR(run.samples[i].time - run.samples[i - 1].time, 1.0f / 60.0f, 1e-4f) << i;
  const DriveSample& last = run.samples.back();
  EXPECT_LT(planSpeed(last.car), 0.5f);
  EXPECT_NEAR(last.car.position.x, 50.0f, 8.0f);

  // A time halfway between samples 10 and 11 gives 10: sampleAt takes the latest sample that is
  // not after the time. Times outside the run give its first or last sample, and a run without
  // samples gives null.
  const float between = (run.samples[10].time + run.samples[11].time) / 2.0f;
  EXPECT_EQ(run.sampleAt(between), &run.samples[10]);
  EXPECT_EQ(run.sampleAt(run.samples[11].time), &run.samples[11]);
  EXPECT_EQ(run.sampleAt(-1.0f), &run.samples.front());
  EXPECT_EQ(run.sampleAt(1e6f), &run.samples.back());
  EXPECT_EQ(AutopilotRun{}.sampleAt(0.0f), nullptr);
}

TEST(AutopilotRun, RefusalsLeaveTheDriveWorldAlone) {
  auto map = straightPilotMap(300.0f);
  const uint32_t road = map->road;
  const Scenario noEgo = pilotScenario({pilotActor("Car", false, road, 10.0f, 5.0f)}, 10.0f);
  const Scenario lostEgo = pilotScenario({pilotActor("Ego", true, 999, 10.0f, 5.0f)}, 10.0f);
  Scenario wrongWay = pilotScenario({pilotActor("Ego", true, road, 100.0f, 5.0f)}, 10.0f);
  wrongWay.actors[0].route = {along(road, 20.0f)};  // behind it, one way only
  // Lane -1 still gives the ego a place to start from, unlike road 999 above, so this refusal
  // comes later, when no way ahead is found.
  const Scenario noLane = pilotScenario({pilotActor("Ego", true, road, 10.0f, 5.0f, -1)}, 10.0f);
  struct Refusal {
    const char* name;
    const PilotMap* map;
    const Scenario* scenario;
    std::vector<LanePos> waypoints;
    std::string text;  // the start of the refusal when it ends in "..."
  };
  const std::vector<Refusal> cases = {
      {"no ego", map.get(), &noEgo, {}, "The scenario has no ego."},
      {"ego off the map",
       map.get(),
       &lostEgo,
       {},
       "The ego has no place on the map to start from."},
      {"ego's route", map.get(), &wrongWay, {}, "The ego's route has no legal way: ..."},
      {"one waypoint",
       map.get(),
       nullptr,
       {along(road, 10.0f)},
       "A route needs at least two waypoints."},
      {"route to nowhere",
       map.get(),
       nullptr,
       {along(999, 10.0f), along(road, 100.0f)},
       "The route has no legal way: the first waypoint's road or lane no longer exists."},
      // "The route's first waypoint is not on the map." cannot be reached: a
      // waypoint without a place on the map has no legal way either.
      {"no way ahead", map.get(), &noLane, {}, "There is no way ahead to drive."},
  };
  // A world that stands for a live drive's: a refusal must not touch it.
  buildDriveWorld(&map->net, &map->geo);
  // The triangle count, together with the network pointer, serves as the mark by which a changed
  // world is noticed.
  const size_t tris = driveWorld().groundTris.size();
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    AutopilotRequest r;
    r.scenario = c.scenario;
    r.waypoints = c.waypoints;
    const AutopilotRun run = runAutopilot(c.map->net, c.map->geo, r);
    EXPECT_FALSE(run.ok);
    EXPECT_FALSE(run.completed);
    EXPECT_TRUE(run.samples.empty());
    EXPECT_EQ(run.scenarioRun, nullptr);
    // A text ending in "..." is compared only up to the dots, because the reason after the colon
    // may vary. The refusal must still close with a full stop.
    if (c.text.size() > 3 && c.text.compare(c.text.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(run.text.rfind(c.text.substr(0, c.text.size() - 3), 0), 0u) << run.text;
      EXPECT_EQ(run.text.back(), '.');
    } else {
      EXPECT_EQ(run.text, c.text);
    }
    // A refusal that cleared the world would leave a null network here, as a finished run does.
    EXPECT_EQ(driveWorld().network, &map->net);
    EXPECT_EQ(driveWorld().groundTris.size(), tris);
  }
  // The world points into this test's map, which is destroyed when the test ends, so it has to be
  // cleared before that.
  clearDriveWorld();
}

TEST(AutopilotRun, TwoEgosDriveTheLater) {
  auto map = straightPilotMap(300.0f);
  const Scenario sc = pilotScenario({pilotActor("First", true, map->road, 20.0f, 5.0f),
                                     pilotActor("Second", true, map->road, 80.0f, 5.0f)},
                                    1.0f);
  const AutopilotRun run = scenarioRun(*map, sc);
  ASSERT_TRUE(run.ok) << run.text;
  // With two egos the one later in the list is driven: index 1, at s = 80, which is x = -70. It
  // starts at the actor's own 5 m/s, where a route run starts from a stand.
  EXPECT_EQ(run.egoIndex, 1);
  EXPECT_NEAR(run.samples.front().car.position.x, -70.0f, 0.01f);
  EXPECT_NEAR(planSpeed(run.samples.front().car), 5.0f, 1e-4f);
}

TEST(AutopilotRun, OutOfTime) {
  auto map = straightPilotMap(300.0f);
  const Scenario sc = pilotScenario({pilotActor("Ego", true, map->road, 20.0f, 8.0f)}, 3.0f);
  const AutopilotRun s = scenarioRun(*map, sc);
  ASSERT_TRUE(s.ok) << s.text;
  // Using up the time completes a scenario, while the route run below, stopped by its limit,
  // counts as not completed.
  EXPECT_TRUE(s.completed);
  EXPECT_EQ(s.text, "The scenario ran its duration.");
  ASSERT_NE(s.scenarioRun, nullptr);
  EXPECT_EQ(s.scenarioRun->dt, 0.05f);
  EXPECT_EQ(s.scenarioRun->duration, 3.0f);
  // 3 s at 60 steps a second are 180 steps, and the starting state makes 181 samples. The
  // scenario's frames come every 0.05 s: 60 steps and the start make 61, give or take one for
  // rounding.
  EXPECT_EQ(s.samples.size(), 181u);
  EXPECT_NEAR(double(s.scenarioRun->frames.size()), 61.0, 1.0);
  EXPECT_EQ(s.scenarioRun->frames.size(), s.scenarioRun->trafficFrames.size());

  // 280 m in 3 s would take more than 90 m/s, so the limit is sure to end this run first.
  const AutopilotRun r =
      routeRun(*map, {along(map->road, 10.0f), along(map->road, 290.0f)}, 0, 3.0f);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(r.text, "Out of time before the route's end.");
  EXPECT_EQ(r.samples.size(), 181u);
}

TEST(AutopilotRun, TimeLimits) {
  Scenario sc;
  AutopilotRequest scenario;
  scenario.scenario = &sc;
  AutopilotRequest route;
  struct LimitCase {
    const char* name;
    const AutopilotRequest* request;
    float duration;
    float given;
    float expected;
  };
  // A given limit wins over what the request would yield: 12 over the scenario's 30, 7 over the
  // route's 360. A duration that is no number becomes 0, so it cannot reach the run's time
  // comparisons.
  const LimitCase cases[] = {
      {"scenario duration", &scenario, 30.0f, 0.0f, 30.0f},
      {"huge scenario duration: the simulator's cap", &scenario, 1e30f, 0.0f, kMaxRunSeconds},
      {"no number", &scenario, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
      {"given", &scenario, 30.0f, 12.0f, 12.0f},
      {"900 m route", &route, 0.0f, 0.0f, 360.0f},
      {"given to a route", &route, 0.0f, 7.0f, 7.0f},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both scenario requests point at this one scenario, so the copy made next sees the duration
    // set here.
    sc.duration = c.duration;
    AutopilotRequest r = *c.request;
    r.timeLimit = c.given;
    EXPECT_FLOAT_EQ(runTimeLimit(r, 900.0f), c.expected);
  }
}

TEST(AutopilotRun, HugeScenarioDurationIsCapped) {
  // The ego's route ends: it stops there and stands, long before the cap.
  auto map = straightPilotMap(200.0f);
  Scenario sc = pilotScenario({pilotActor("Ego", true, map->road, 20.0f, 10.0f)}, 1e30f);
  // One waypoint is enough for an ego's route, since its own place is the start.
  sc.actors[0].route = {along(map->road, 120.0f)};
  const AutopilotRun run = scenarioRun(*map, sc);
  ASSERT_TRUE(run.ok) << run.text;
  EXPECT_EQ(run.text, "Stopped short of the end and did not go on.");
  EXPECT_FALSE(run.completed);
  EXPECT_EQ(run.scenarioRun->duration, kMaxRunSeconds);
  // About 100 m of driving and the 8 s of standing that end a run fit well within 60 s, so the cap
  // is not what stopped it.
  EXPECT_LT(run.samples.back().time, 60.0f);
}

TEST(AutopilotRun, EndWatch) {
  struct WatchCase {
    const char* name;
    float stand;     // s below 0.3 m/s
    float thenMove;  // s at 5 m/s after it
    bool onRoad;
    const char* ended;  // empty: still driving
    bool leftRoad;      // a run arriving after it has not driven the route
  };
  // The rows lie on both sides of two bounds: 8 s of standing and 5 s off every road. The flag for
  // having left the road is set earlier than the run's end: not yet at 0.2 s, but by 4.9 s.
  const WatchCase cases[] = {
      {"stands 7.9 s, then moves", 7.9f, 5.0f, true, "", false},
      {"stands more than 8 s", 8.1f, 0.0f, true, "Stopped short of the end and did not go on.",
       false},
      {"off every road 0.2 s", 0.0f, 0.2f, false, "", false},
      {"off every road 4.9 s", 0.0f, 4.9f, false, "", true},
      {"off every road more than 5 s", 0.0f, 5.1f, false, "Left the road and did not come back.",
       true},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunEndWatch w;
    std::string ended;
    const float dt = 1.0f / 60.0f;
    // Rounding keeps the step count exact where a plain cast could lose a step: 7.9 s are 474
    // steps and 8.1 s are 486, around the bound at 480. The loop stops at the first end text, so a
    // later update cannot replace it.
    for (int32_t i = 0; i < int32_t(std::lround(c.stand / dt)) && ended.empty(); ++i)
      ended = w.update(0.1f, c.onRoad, dt);
    // The rows off the road move at 5 m/s and never stand, so the standing rule cannot end them.
    for (int32_t i = 0; i < int32_t(std::lround(c.thenMove / dt)) && ended.empty(); ++i)
      ended = w.update(5.0f, c.onRoad, dt);
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(w.leftRoad, c.leftRoad);
  }
}

// A route run that reaches its end is "Arrived" only when the car kept to
// the road on the way: one that started beside the road, off it for a
// while before it found its lane, has reached the end but not driven the
// route.
TEST(AutopilotRun, ArrivingAfterLeavingTheRoadIsNoArrival) {
  auto map = straightPilotMap(300.0f);
  struct Case {
    const char* name;
    float lateral;  // m right of the lane's centre at the start; the road's edge is 1.75 m
    bool completed;
    const char* text;
  };
  const Case cases[] = {
      {"on its lane", 0.0f, true, "Arrived at the route's end."},
      {"4 m beyond the road's edge", 5.75f, false,
       "Reached the route's end after leaving the road."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanePos start = along(map->road, 10.0f);
    start.lateral = c.lateral;
    const AutopilotRun run = routeRun(*map, {start, along(map->road, 200.0f)});
    // Starting beside the road is no refusal: both runs are driven, and only the outcome differs.
    ASSERT_TRUE(run.ok) << run.text;
    EXPECT_EQ(run.text, c.text);
    EXPECT_EQ(run.completed, c.completed);
    // Both drove to the end, slow near its last point.
    EXPECT_LT(planSpeed(run.samples.back().car), 0.5f);
    EXPECT_NEAR(run.samples.back().car.position.x, 50.0f, 8.0f);
  }
}

// The judge and the end watch agree on where the car is: off every road
// and junction it is off the road, on its path's junction stretch or not.
TEST(AutopilotRun, JudgeSurfaceAgreesWithTheEndWatch) {
  struct SurfaceCase {
    const char* name;
    uint32_t road;
    uint32_t junction;
    bool junctionStretch;
    bool onRoad;
    bool inJunction;
  };
  // The stretch flag decides only for a car on a road: road 3 counts as road without it and as
  // junction with it. On the junction itself the flag changes nothing, and off everything it must
  // not turn the car into one that is in the junction.
  const SurfaceCase cases[] = {
      {"on a road", 3, 0, false, true, false},
      {"on the arm's road in the junction's stretch", 3, 0, true, false, true},
      {"on the junction", 0, 7, true, false, true},
      {"on a junction off the path's stretch", 0, 7, false, false, true},
      {"off everything in the junction's stretch", 0, 0, true, false, false},
      {"off everything", 0, 0, false, false, false},
  };
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    LaneLocation where;
    where.road = c.road;
    where.junction = c.junction;
    JudgeSample js;
    setJudgeSurface(js, where, c.junctionStretch);
    EXPECT_EQ(js.onRoad, c.onRoad);
    EXPECT_EQ(js.inJunction, c.inJunction);
  }
}

TEST(AutopilotRun, ArrivesOnlyNearTheEndAndSlow) {
  AutopilotPath p;
  // The path ends at x = 50. The calls below put the distance bound between 7.5 m, which arrives,
  // and 8.5 m, which does not, and the speed bound between 0.4 and 0.6 m/s.
  p.points = {vec3(0.0f), vec3(50.0f, 0.0f, 0.0f)};
  p.endsAtGoal = true;
  AutopilotPath open = p;
  open.endsAtGoal = false;
  EXPECT_FALSE(runArrived(p, vec3(50.0f, 0.3f, 0.0f), 0.6f));  // walking pace
  EXPECT_TRUE(runArrived(p, vec3(50.0f, 0.3f, 0.0f), 0.4f));
  EXPECT_TRUE(runArrived(p, vec3(42.5f, 0.3f, 0.0f), 0.0f));
  EXPECT_FALSE(runArrived(p, vec3(41.5f, 0.3f, 0.0f), 0.0f));
  // Standing exactly on the last point is no arrival when the path was merely cut off there.
  EXPECT_FALSE(runArrived(open, vec3(50.0f, 0.3f, 0.0f), 0.0f));
}

TEST(AutopilotRun, ContactsOfTheEgoBecomeImpacts) {
  const Scenario sc =
      pilotScenario({pilotActor("Lead", false, 1, 0, 0), pilotActor("Ego", true, 1, 0, 0),
                     pilotActor("Parked", false, 1, 0, 0)},
                    10.0f);
  // The ego is actor 1 and may be on either side of a contact. A negative index stands for a
  // background vehicle, which has no actor name to put in the text.
  const std::vector<SimContact> contacts = {
      {1.5f, 1, -2, vec3(3.0f, 0.0f, 1.0f)},  // ego and background vehicle 0
      {2.0f, 0, 2, vec3(0.0f)},               // two other actors
      {2.5f, 2, 1, vec3(5.0f, 0.0f, 0.0f)},   // an actor into the ego
  };
  const std::vector<DriveFinding> f = egoContactFindings(sc, 1, contacts);
  // The contact between actors 0 and 2 does not involve the ego and is dropped.
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].text, "Collided with background traffic.");
  EXPECT_EQ(f[0].kind, FindingImpact);
  EXPECT_TRUE(f[0].serious);
  EXPECT_EQ(f[0].start, 1.5f);
  // An impact is a moment and not a span, so it ends when it starts.
  EXPECT_EQ(f[0].end, 1.5f);
  EXPECT_EQ(f[0].position, vec3(3.0f, 0.0f, 1.0f));
  EXPECT_EQ(f[0].value, 0.0f);
  EXPECT_EQ(f[1].text, "Collided with Parked.");
}

TEST(AutopilotRun, EgoDrivingIntoAStandingCarCollides) {
  auto map = straightPilotMap(300.0f);
  // The parked car is 50 m ahead, about 5 s at the starting speed, so 8 s are enough to reach it.
  const Scenario sc = pilotScenario({pilotActor("Ego", true, map->road, 20.0f, 10.0f),
                                     pilotActor("Parked", false, map->road, 70.0f, 0.0f)},
                                    8.0f);
  const AutopilotRun run = scenarioRun(*map, sc);
  ASSERT_TRUE(run.ok) << run.text;
  ASSERT_FALSE(run.scenarioRun->contacts.empty());
  int32_t hits = 0;
  for (const DriveFinding& f : run.verdict.findings)
    if (f.text == "Collided with Parked.") {
      ++hits;
      EXPECT_TRUE(f.serious);
    }
  // One crash may be recorded as more than one finding, so only a lower bound holds.
  EXPECT_GE(hits, 1);
  // Findings must come in order of their start; equal starts are allowed.
  EXPECT_TRUE(std::is_sorted(
      run.verdict.findings.begin(), run.verdict.findings.end(),
      [](const DriveFinding& a, const DriveFinding& b) { return a.start < b.start; }));
}

// The lane points of the driving lane over the given roads, joined without
// the points that would repeat one in plan.
std::vector<vec3> laneChain(const LaneGraph& graph, std::vector<uint32_t> roads) {
  std::vector<vec3> out;
  for (uint32_t road : roads) {
    float s0 = 0.0f;
    float s1 = 0.0f;
    // A road with no drivable stretch adds no points, and the chain goes on with the next road.
    if (!graph.drivableRange(road, s0, s1)) continue;
    for (const vec3& p : graph.lanePoints(road, kAlongLane, s0, s1, 2.0f, 0.0f))
      if (out.empty() || std::hypot(p.x - out.back().x, p.z - out.back().z) > 0.2f)
        out.push_back(p);
  }
  return out;
}

TEST(AutopilotRun, GradeNoteNamesTheRoadsOfARamp) {
  auto ramp = rampMap();
  const LaneGraph graph(ramp->net, ramp->geo);
  LaneGraph locator(ramp->net, ramp->geo);
  const std::vector<vec3> up = laneChain(graph, {ramp->road, ramp->other});
  // The spot is halfway up the ramp: 35 % of 30 m is 10.5 m, and over the full 60 m that makes the
  // 21 m in the note.
  const std::string note = gradeNote(up, locator, vec3(30.0f, 10.5f, 1.75f));
  EXPECT_EQ(note,
            " The road's surface there rises 21.0 m within 60.0 m (a 35 % grade), where road " +
                std::to_string(ramp->road) + " meets road " + std::to_string(ramp->other) + ".");
  // One road only: no place; far from the path, or on flat ground: nothing.
  const std::string one =
      gradeNote(laneChain(graph, {ramp->road}), locator, vec3(15, 5.25f, 1.75f));
  EXPECT_EQ(one.rfind(" The road's surface there rises ", 0), 0u) << one;
  // These twelve characters close the note right after the grade, which shows that no place was
  // added.
  EXPECT_EQ(one.substr(one.size() - 12), "35 % grade).");
  EXPECT_EQ(gradeNote(up, locator, vec3(30.0f, 10.5f, 60.0f)), "");
  const std::vector<vec3> level = laneChain(graph, {ramp->net.roads.back().id});
  // An empty chain would give an empty note as well, so the chain must first be shown to hold
  // points.
  ASSERT_GT(level.size(), 10u);
  EXPECT_EQ(gradeNote(level, locator, vec3(30.0f, 0.0f, 101.75f)), "");
}

TEST(AutopilotRun, LongRouteWithoutLimitEndsInTime) {
  auto map = straightPilotMap(960.0f);
  const AutopilotRun run = routeRun(*map, {along(map->road, 20.0f), along(map->road, 920.0f)});
  ASSERT_TRUE(run.ok) << run.text;
  EXPECT_TRUE(run.completed) << run.text;
  // 360 s is the limit that TimeLimits expects for 900 m, the length from s = 20 to s = 920.
  EXPECT_LE(run.samples.back().time, 360.0f + 1.0f);
  float top = 0.0f;
  for (const DriveSample& s : run.samples) top = std::max(top, planSpeed(s.car));
  // 13.888889 m/s is 50 km/h. The top speed must come near it from below or above, so a car that
  // crawls to the end within the time fails too.
  EXPECT_NEAR(top, 13.888889f, 0.7f);
}

}  // namespace

namespace {

TEST(AutopilotRun, LanePathGoesStraightOnWithTheNextLimits) {
  auto map = limitDropMap();
  LaneGraph graph(map->net, map->geo);
  // The way starts at s = 10, which is x = -290, so the first road runs from x = -300 to the node
  // at x = 0.
  const RunPath p =
      buildLanePath(map->net, graph, LaneState{map->road, kAlongLane, 1}, 10.0f, 400.0f);
  const AutopilotPath& path = p.path;
  ASSERT_GT(path.points.size(), 100u);
  // Limits, junction flags and half widths are read by the index of their point, so their lengths
  // must agree before the loops below use them.
  ASSERT_EQ(path.limits.size(), path.points.size());
  ASSERT_EQ(path.junction.size(), path.points.size());
  ASSERT_EQ(p.halfWidths.size(), path.points.size());
  EXPECT_NEAR(path.points.front().x, -290.0f, 0.01f);
  EXPECT_NEAR(path.points.front().z, 1.75f, 0.01f);
  // 50 km/h up to the node, the junction's points at 30, then 30 on the second road.
  size_t i = 0;
  // Afterwards i is the first point that no longer has the limit of 50, and the point before it
  // has to lie within 3 m of the node.
  while (i < path.points.size() && path.limits[i] == 50.0f) {
    EXPECT_EQ(path.junction[i], 0);
    EXPECT_FLOAT_EQ(p.halfWidths[i], 1.75f);
    ++i;
  }
  EXPECT_NEAR(path.points[i - 1].x, 0.0f, 3.0f);
  // Up to the second road's dead end, where only a U-turn leads on: the way
  // ends there, a goal to stop at, and never turns back.
  for (size_t j = i; j < path.points.size(); ++j) {
    EXPECT_EQ(path.limits[j], 30.0f) << j;
    EXPECT_LT(std::fabs(path.points[j].z - 1.75f), 0.5f) << j;
    // x may not fall from one point to the next, apart from a millimetre of rounding; a U-turn at
    // the dead end would break this.
    EXPECT_GE(path.points[j].x, path.points[j - 1].x - 1e-3f) << j;
  }
  EXPECT_NEAR(path.points.back().x, 200.0f, 1.0f);
  EXPECT_TRUE(path.endsAtGoal);
  // A shorter way is cut by its length, with no goal at its end.
  const RunPath cut =
      buildLanePath(map->net, graph, LaneState{map->road, kAlongLane, 1}, 10.0f, 100.0f);
  // The bound is loose: it asks only that the shorter way does not go on far beyond the node,
  // where the longer one reached x = 200.
  EXPECT_LT(cut.path.points.back().x, 10.0f);
  // Without a goal at the end, runArrived refuses to call the run arrived, however near the car
  // is.
  EXPECT_FALSE(cut.path.endsAtGoal);
}

}  // namespace
