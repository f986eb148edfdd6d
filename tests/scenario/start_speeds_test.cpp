// Where the templates start their vehicles, and how fast: no faster than
// the place allows, as the simulator takes the bends ahead.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/actor_kind.h"
#include "scenario/scenario_templates.h"
#include "support/scenario_maps.h"
#include "support/town_files.h"

using namespace tarvane;

namespace {

// A street that sets off east and bends left round a corner of about
// radius r at once, then runs straight north for `straight` metres: a
// vehicle starting east meets the bend at once.
ScenarioMap bendThenStraight(float r, float straight) {
  ScenarioMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(r, 0.0f, -r - straight));
  const uint32_t id = m.net.addRoad(a, b, streetAt50());
  // Control points that pull the curve round the corner.
  m.net.findRoad(id)->ctrl = {vec3(r * 0.55f, 0.0f, 0.0f), vec3(r, 0.0f, -r * 0.45f),
                              vec3(r, 0.0f, -r)};
  m.build();
  return m;
}

int32_t eastbound(const Network& net) {
  const Road& r = net.roads.front();
  for (int32_t l = 0; l < int32_t(r.profile.lanes.size()); ++l)
    if (r.profile.lanes[size_t(l)].isDrivable() && r.profile.lanes[size_t(l)].dir > 0) return l;
  return -1;
}

}  // namespace

// On towns of many junctions, in every form, and on the shared town of
// bends: every template that places starts each vehicle no faster than its
// place allows, and most start at the template's own speed.
TEST(StartSpeeds, EveryPlacedVehicleStartsNoFasterThanItsPlaceAllows) {
  int32_t placed = 0;
  for (const NamedTown& town : townsToPlaceOn({1u, 2u, 3u}, {"towns/town-bends.json"})) {
    const ScenarioMap& m = town.map;
    for (int32_t index = 0; index < kScenarioTemplateCount; ++index) {
      Scenario s;
      if (!buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s)) continue;
      SCOPED_TRACE(town.name + ", " + scenarioTemplate(index).id);
      ++placed;
      for (int32_t i = 0; i < int32_t(s.actors.size()); ++i)
        EXPECT_LE(s.actors[size_t(i)].speed, startSpeedAllowed(m.net, m.cache, s, i))
            << s.actors[size_t(i)].name << " on road " << s.actors[size_t(i)].road << " at s "
            << s.actors[size_t(i)].s;
    }
  }
  EXPECT_GE(placed, 100);
}

// A place given on a bend keeps the place and starts the vehicle at what
// the bend allows; the search over the same map finds the straight past
// the bend, where the template's speed fits.
TEST(StartSpeeds, ABendTooTightForTheSpeedSlowsTheStartOrMovesIt) {
  const ScenarioMap m = bendThenStraight(22.0f, 360.0f);
  const int32_t lane = eastbound(m.net);
  ASSERT_GE(lane, 0);
  const uint32_t road = m.net.roads.front().id;
  int32_t crossing = -1;
  ASSERT_TRUE(findScenarioTemplate("crossing-pedestrian", crossing));
  Scenario given;
  std::string error;
  ASSERT_TRUE(buildFromTemplate(crossing, m.net, m.cache, road, lane, 2.0f, given, &error))
      << error;
  const float allowed = startSpeedAllowed(m.net, m.cache, given, 0);
  // The bend's own speed, and a start on it no faster than that and a little.
  EXPECT_LT(allowed, 13.9f);
  EXPECT_GT(allowed, std::sqrt(4.0f * 22.0f * 0.5f));
  EXPECT_EQ(given.actors[0].speed, allowed);
  EXPECT_EQ(given.actors[0].road, road);
  EXPECT_EQ(given.actors[0].lane, lane);

  Scenario found;
  ASSERT_TRUE(buildScenario(crossing, m.net, m.cache, 0, -1, 0.0f, found, &error)) << error;
  EXPECT_FLOAT_EQ(found.actors[0].speed, 13.9f);
  EXPECT_LE(found.actors[0].speed, startSpeedAllowed(m.net, m.cache, found, 0));
}

// A bend holds back a car, never a walker.
TEST(StartSpeeds, WalkersAreNotHeldBack) {
  const ScenarioMap m = bendThenStraight(22.0f, 360.0f);
  Scenario s;
  ScenarioActor walker;
  walker.kind = kPedestrian;
  walker.road = m.net.roads.front().id;
  walker.lane = eastbound(m.net);
  walker.s = 5.0f;
  walker.speed = 3.0f;
  s.actors.push_back(walker);
  EXPECT_TRUE(std::isinf(startSpeedAllowed(m.net, m.cache, s, 0)));
  s.actors[0].kind = kCar;
  s.actors[0].speed = 13.9f;
  EXPECT_LT(startSpeedAllowed(m.net, m.cache, s, 0), 13.9f);
}

// An ego given a start too close to the roundabout for the way into the
// ring at the template's speed starts at what the place allows, and the
// other vehicle, at its own speed, starts as much further off, to meet it
// at the junction as the template has them meet.
TEST(StartSpeeds, AJunctionTemplatesEgoStartsSlowerAndTheOtherFurtherOff) {
  const JunctionMap m = roundaboutMap();
  int32_t roundabout = -1;
  ASSERT_TRUE(findScenarioTemplate("roundabout", roundabout));
  const Road& west = *m.net.findRoad(m.west);
  int32_t lane = -1;
  for (int32_t l = 0; l < int32_t(west.profile.lanes.size()); ++l)
    if (west.profile.lanes[size_t(l)].isDrivable() && west.laneDirection(l) > 0) lane = l;
  ASSERT_GE(lane, 0);
  const float length = m.cache.findRoad(m.west)->curve.length;
  const float toNode = 26.0f;
  Scenario s;
  std::string error;
  ASSERT_TRUE(
      buildFromTemplate(roundabout, m.net, m.cache, m.west, lane, length - toNode, s, &error))
      << error;
  ASSERT_EQ(s.actors.size(), 2u);
  const float ego = s.actors[0].speed;
  EXPECT_LT(ego, 13.9f);
  EXPECT_FLOAT_EQ(ego, startSpeedAllowed(m.net, m.cache, s, 0));
  // Both reach the junction after toNode / ego seconds; the run lasts 15 s more.
  EXPECT_NEAR(s.duration, toNode / ego + 15.0f, 1e-3f);
  EXPECT_FLOAT_EQ(s.actors[1].speed, 13.9f);
}
