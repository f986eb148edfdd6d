#include "scenario/scenario_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/scenario_check.h"
#include "support/builders.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

// The fixtures, built once for the whole file.
struct Fixtures {
  StraightRoadMap straight = straightRoadMap();
  // Long enough past the lane's end for merging's whole run.
  StraightRoadMap ending = straightRoadMap(true, 800.0f);
  JunctionMap signals = fourArmJunction(ControlSignals);
  JunctionMap priority = fourArmJunction(ControlPriority);
  JunctionMap roundabout = roundaboutMap();
  MotorwayMap motorway = motorwayMap();
};

const Fixtures& maps() {
  static const Fixtures f;
  return f;
}

// A map of one straight road with the given profile along +x.
ScenarioMap oneRoad(const Profile& profile, float length) {
  ScenarioMap m;
  m.net.addRoad(m.net.addNode(vec3(0.0f)), m.net.addNode(vec3(length, 0.0f, 0.0f)), profile);
  m.build();
  return m;
}

std::vector<std::string> actorNames(const Scenario& s) {
  std::vector<std::string> out;
  for (const ScenarioActor& a : s.actors) out.push_back(a.name);
  return out;
}

constexpr int32_t kEastLane = 4;  // inner eastbound lane of the straight road
constexpr int32_t kStreetIn = 2;  // lane of a junction arm that drives towards the node

}  // namespace

TEST(ScenarioTemplates, TableAndLookup) {
  EXPECT_EQ(scenarioTemplate(0).id, "rear-end");
  EXPECT_EQ(scenarioTemplate(-4).id, "rear-end");
  EXPECT_EQ(scenarioTemplate(23).id, "ncap-cbla");
  EXPECT_EQ(scenarioTemplate(99).id, "ncap-cbla");
  int32_t ncap = 0;
  for (int32_t i = 0; i < kScenarioTemplateCount; ++i) {
    int32_t found = -1;
    EXPECT_TRUE(findScenarioTemplate(scenarioTemplate(i).id, found));
    EXPECT_EQ(found, i);
    ncap += scenarioTemplate(i).ncap ? 1 : 0;
  }
  EXPECT_EQ(ncap, 7);
  int32_t index = 5;
  EXPECT_FALSE(findScenarioTemplate("Rear-end", index));
  EXPECT_EQ(index, 5);
}

// Every template at a place of the fixture that fits it.
TEST(ScenarioTemplates, EveryTemplateBuildsWhereItFits) {
  const Fixtures& f = maps();
  const MotorwayMap& mw = f.motorway;
  struct Case {
    int32_t index;
    const ScenarioMap* map;
    uint32_t road;
    int32_t lane;
    float s;
    std::vector<std::string> actors;
    size_t events;
    float duration;
  };
  const uint32_t S = f.straight.road;
  const Case cases[] = {
      // Their runs take the rest of the road to its dead end.
      {0, &f.straight, S, kEastLane, 15, {"Ego", "Lead"}, 1, 20},
      {1, &f.straight, S, kEastLane, 15, {"Ego", "Cutter"}, 1, 20},
      {2, &f.straight, S, kEastLane, 60, {"Ego", "Faster"}, 1, 15},
      {3, &f.straight, S, kEastLane, 60, {"Ego", "Merger"}, 1, 15},
      {4, &f.straight, S, kEastLane, 60, {"Ego", "Pedestrian"}, 1, 20},
      {5, &f.straight, S, kEastLane, 60, {"Ego", "Pedestrian"}, 1, 20},
      {6, &f.straight, S, kEastLane, 60, {"Ego", "Oncoming"}, 0, 12},
      {7, &f.straight, S, kEastLane, 60, {"Ego", "WrongWay"}, 1, 10},
      {8, &f.straight, S, kEastLane, 60, {"Ego", "Ambulance"}, 1, 15},
      {9, &f.signals, f.signals.west, kStreetIn, 100, {"Ego", "RedRunner"}, 2, 50 / 13.9f + 15},
      {10, &f.priority, f.priority.west, kStreetIn, 100, {"Ego", "StopRunner"}, 2, 50 / 13.9f + 15},
      {11, &f.priority, f.priority.west, kStreetIn, 100, {"Ego", "Other"}, 2, 50 / 11.1f + 15},
      {12, &f.roundabout, f.roundabout.west, kStreetIn, 100, {"Ego", "Other"}, 2, 50 / 13.9f + 15},
      {13, &mw, mw.entrance, 1, 100, {"Ego", "Motorway"}, 0, 60 / 20.0f + 12},
      // The ego takes the exit and moves into its lane once that opens.
      {14, &mw, mw.between, 8, 400, {"Ego", "Through"}, 2, 300 / 20.0f + 12},
      {15, &f.straight, S, kEastLane, 60, {"Ego", "Slow"}, 2, 14},
      {16, &f.straight, S, kEastLane, 60, {"Ego", "Lead"}, 1, 20},
      {17, &f.straight, S, kEastLane, 60, {"Ego", "Target"}, 0, 40},
      {18, &f.straight, S, kEastLane, 60, {"Ego", "Target"}, 0, 30},
      {19, &f.straight, S, kEastLane, 60, {"Ego", "Target"}, 1, 14},
      {20, &f.straight, S, kEastLane, 60, {"Ego", "Pedestrian"}, 1, 16},
      {21, &f.straight, S, kEastLane, 60, {"Ego", "Pedestrian"}, 1, 16},
      {22, &f.straight, S, kEastLane, 60, {"Ego", "Pedestrian"}, 0, 20},
      {23, &f.straight, S, kEastLane, 60, {"Ego", "Cyclist"}, 0, 20},
  };
  for (const Case& c : cases) {
    const ScenarioTemplate& t = scenarioTemplate(c.index);
    Scenario s;
    s.notes = "replaced";
    s.tags = {"old"};
    std::string error;
    ASSERT_TRUE(buildScenario(c.index, c.map->net, c.map->cache, c.road, c.lane, c.s, s, &error))
        << t.id << ": " << error;
    EXPECT_EQ(s.name, t.title);
    EXPECT_EQ(s.kind, t.id);
    EXPECT_TRUE(s.notes.empty() && s.tags.empty()) << t.id;
    EXPECT_EQ(actorNames(s), c.actors) << t.id;
    EXPECT_TRUE(s.actors[0].ego) << t.id;
    EXPECT_EQ(s.actors[0].control, t.ncap ? 1 : 0) << t.id;
    EXPECT_EQ(s.events.size(), c.events) << t.id;
    EXPECT_NEAR(s.duration, c.duration, 1e-3f) << t.id;  // curve lengths are not exact
    ASSERT_FALSE(s.criteria.empty()) << t.id;
    EXPECT_EQ(s.criteria[0].kind, 0) << t.id;  // No collision
    EXPECT_EQ(s.criteria[0].actor, -1) << t.id;
    EXPECT_EQ(s.criteria[0].value, 0.0f) << t.id;
    // What the builder makes is consistent on its map.
    EXPECT_EQ(checkScenario(c.map->net, s), std::vector<std::string>{}) << t.id;

    // The search finds a place of its own on the same map.
    Scenario found;
    EXPECT_TRUE(buildScenario(c.index, c.map->net, c.map->cache, 0, -1, 0.0f, found, &error))
        << t.id << ": " << error;
  }
}

TEST(ScenarioTemplates, PlacesThatDoNotFit) {
  const Fixtures& f = maps();
  const MotorwayMap& mw = f.motorway;
  const uint32_t S = f.straight.road;
  struct Case {
    int32_t index;
    const ScenarioMap* map;
    uint32_t road;
    int32_t lane;
    float s;
    const char* message;
  };
  const Case cases[] = {
      {99, &f.straight, S, 0, 60, "Start the ego on a driving lane."},  // a sidewalk
      {0, &f.straight, S, 3, 60, "Start the ego on a driving lane."},   // the median
      {0, &f.straight, 999, 1, 60, "Start the ego on a driving lane."},
      {0, &f.straight, S, 9, 60, "Start the ego on a driving lane."},
      // Past its end a tapered lane has no width to drive in.
      {0, &f.ending, f.ending.road, kEndingLane, 400, "Start the ego on a driving lane."},
      {24, &f.straight, S, kEastLane, 60, "Unknown scenario."},
      {-1, &f.straight, S, kEastLane, 60, "Unknown scenario."},
      {0, &f.straight, S, kEastLane, 400, "Rear-end needs 110 m of lane ahead of the ego."},
      {2, &f.straight, S, kEastLane, 20,
       "A lane change needs 150 m ahead and 25 m behind the ego."},
      {8, &f.straight, S, kEastLane, 50, "An emergency vehicle needs 55 m of lane behind the ego."},
      {1, &f.signals, f.signals.west, kStreetIn, 20,
       "A cut-in needs a second lane in the ego's direction."},
      {9, &f.priority, f.priority.west, kStreetIn, 100,
       "A traffic-light violation needs a signal-controlled junction ahead of the ego."},
      {9, &f.straight, S, kEastLane, 100,
       "Traffic-light violation needs a signal-controlled junction ahead."},
      {9, &f.signals, f.signals.west, kStreetIn, 140,
       "Start the ego 25 - 400 m before the junction."},
      {12, &f.signals, f.signals.west, kStreetIn, 100,
       "A roundabout conflict needs a roundabout ahead of the ego."},
      {10, &f.roundabout, f.roundabout.west, kStreetIn, 100,
       "A stop-sign violation needs a road with a stop sign crossing the ego's path (Junction "
       "Editor: set it to Stop)."},
      {13, &f.straight, S, kEastLane, 100,
       "Highway merge needs an entrance ramp ahead (Lanes > Ramps)."},
      {13, &mw, mw.before, 8, 200, "Start the ego on the entrance ramp, before it joins."},
      {13, &mw, mw.between, 2, 100, "Start the ego on the entrance ramp, before it joins."},
      {14, &mw, mw.entrance, 1, 100, "Start the ego on the motorway before the exit."},
      {14, &mw, mw.between, 8, 680, "Start the ego 40 - 500 m before the gore."},
      {3, &f.ending, f.ending.road, kEastLane, 241, "The ending lane needs 70 m before it ends."},
      // Past 300 m the ending lane beside the ego is no lane to drive in.
      {1, &f.ending, f.ending.road, kEastLane, 400,
       "A cut-in needs a second lane in the ego's direction."},
      {2, &f.ending, f.ending.road, kEastLane, 400,
       "A lane change needs a second lane in the ego's direction."},
  };
  for (const Case& c : cases) {
    Scenario s;
    std::string error = "old text";
    EXPECT_FALSE(buildScenario(c.index, c.map->net, c.map->cache, c.road, c.lane, c.s, s, &error))
        << c.message;
    EXPECT_EQ(error, c.message);
  }
  Scenario s;
  EXPECT_FALSE(buildScenario(0, f.straight.net, f.straight.cache, S, 3, 60, s));  // no error text
}

TEST(ScenarioTemplates, PlainLanesNarrowerThanACarTakeNoVehicle) {
  // Plain profiles, read by their lanes' own widths: where the ego starts,
  // the lane beside it and the road its run goes on to.
  Profile wideAndNarrow = driving(2);
  wideAndNarrow.lanes[1].width = 1.5f;
  wideAndNarrow.fitToLanes();
  struct Case {
    const char* name;
    Profile first;
    Profile next;  // of a second road going on from the first's end
    float length;  // of the first
    int32_t index;
    const char* message;  // null: it builds
  };
  const Case cases[] = {
      {"a narrow start", driving(2, 1.5f), driving(2), 150, 0, "Start the ego on a driving lane."},
      // The cut-in's change, once the ego has closed in, ends 271 m on.
      {"a narrow lane beside", wideAndNarrow, driving(2), 300, 1,
       "A cut-in needs a second lane in the ego's direction."},
      // The rear-end's ego and lead drive on past the first road's end.
      {"a narrow road on", driving(2), driving(2, 1.5f), 150, 0, "m of lane ahead of the ego."},
      {"wide lanes on", driving(2), driving(2), 150, 0, nullptr},
      {"a wide lane beside", driving(2), driving(2), 300, 1, nullptr},
  };
  for (const Case& c : cases) {
    ScenarioMap m;
    const uint32_t a = m.net.addNode(vec3(0.0f));
    const uint32_t b = m.net.addNode(vec3(c.length, 0.0f, 0.0f));
    const uint32_t road = m.net.addRoad(a, b, c.first);
    m.net.addRoad(b, m.net.addNode(vec3(c.length + 450.0f, 0.0f, 0.0f)), c.next);
    m.build();
    Scenario s;
    std::string error;
    const bool built = buildScenario(c.index, m.net, m.cache, road, 0, 20.0f, s, &error);
    if (!c.message) {
      EXPECT_TRUE(built) << c.name << ": " << error;
      continue;
    }
    EXPECT_FALSE(built) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST(ScenarioTemplates, LaneChangesEndOnTheRoadTheyStartOn) {
  // Two lanes one way into a junction: the ego's change starts 66.6 m on
  // and takes 88.8 m, so it needs 155.4 m of its road, not just the 150 m
  // the template asks for; a change still under way at the road's end has
  // no lane to go on in.
  ScenarioMap m;
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(300.0f, 0.0f, 0.0f));
  const uint32_t road = m.net.addRoad(a, b, driving(2));
  m.net.addRoad(b, m.net.addNode(vec3(300.0f, 0.0f, 120.0f)), driving(2));
  m.net.addRoad(b, m.net.addNode(vec3(300.0f, 0.0f, -120.0f)), driving(2));
  m.build();
  const RoadGeo& geo = *m.cache.findRoad(road);
  const float end = geo.curve.length - geo.endSetback;
  // The cut-in's Cutter starts 40 m ahead at 20.8 m/s, the ego at 22.2
  // m/s closes to 30 m in 7.1 s: its change starts 148.6 m on and ends
  // 211 m on, 251 m ahead of the ego.
  struct Case {
    int32_t index;
    float ahead;
    const char* message;
  };
  for (const Case& c : {Case{2, 152.0f, "Lane change needs 156 m of lane ahead of the ego."},
                        Case{2, 160.0f, nullptr},
                        Case{1, 220.0f, "Cut-in needs 211 m of lane ahead of the Cutter."},
                        Case{1, 280.0f, nullptr}}) {
    SCOPED_TRACE(c.index);
    Scenario s;
    std::string error;
    const bool built = buildScenario(c.index, m.net, m.cache, road, 0, end - c.ahead, s, &error);
    if (!c.message) {
      EXPECT_TRUE(built) << c.ahead << ": " << error;
      continue;
    }
    EXPECT_FALSE(built) << c.ahead;
    EXPECT_EQ(error, c.message) << c.ahead;
  }
}

TEST(ScenarioTemplates, PlaceSearchMessagesAndOrder) {
  std::string error;
  Scenario s;
  const ScenarioMap shortRoad = oneRoad(scenarioPreset("2-lane street"), 100.0f);
  EXPECT_FALSE(buildScenario(0, shortRoad.net, shortRoad.cache, 0, -1, 0, s, &error));
  EXPECT_EQ(error,
            "No place on this map fits: a lane with 110 m ahead (Rear-end needs 110 m of lane "
            "ahead of the ego.); no road of this map has 110 m of lane between its junctions and "
            "ends (99 m at most)");
  const ScenarioMap footpath = oneRoad(scenarioPreset("Footpath"), 300.0f);
  EXPECT_FALSE(buildScenario(0, footpath.net, footpath.cache, 0, -1, 0, s, &error));
  EXPECT_EQ(error, "No place on this map fits: a lane with 110 m ahead");
  EXPECT_FALSE(buildScenario(40, footpath.net, footpath.cache, 0, -1, 0, s, &error));
  EXPECT_EQ(error, "No place on this map fits: a lane with 160 m ahead");

  // Equal lengths keep the map's order; the longest road goes first.
  ScenarioMap two;
  const Profile street = scenarioPreset("2-lane street");
  for (float z : {0.0f, 40.0f, 80.0f})
    two.net.addRoad(two.net.addNode(vec3(0, 0, z)),
                    two.net.addNode(vec3(z > 50.0f ? 700.0f : 600.0f, 0, z)), street);
  two.build();
  ASSERT_TRUE(buildScenario(0, two.net, two.cache, 0, -1, 0, s, &error)) << error;
  EXPECT_EQ(s.actors[0].road, two.net.roads[2].id);
  two.net.roads.erase(two.net.roads.begin() + 2);
  ASSERT_TRUE(buildScenario(0, two.net, two.cache, 0, -1, 0, s, &error)) << error;
  EXPECT_EQ(s.actors[0].road, two.net.roads[0].id);
  // Lane 1 drives against the road: its first try is 15 m before its end.
  EXPECT_EQ(s.actors[0].lane, 1);
  EXPECT_EQ(s.actors[0].s, 585.0f);
}

TEST(ScenarioTemplates, PlaceQuantities) {
  const Fixtures& f = maps();
  Scenario s;
  // s before the start setback moves to 1 m past it; arms long enough for
  // the whole run.
  const JunctionMap wide = fourArmJunction(ControlSignals, false, 600.0f);
  ASSERT_TRUE(buildScenario(0, wide.net, wide.cache, wide.east, kStreetIn, 0.0f, s));
  EXPECT_EQ(s.actors[0].s, wide.cache.findRoad(wide.east)->startSetback + 1.0f);
  // Distances run the way the lane drives.
  ASSERT_TRUE(buildScenario(0, f.straight.net, f.straight.cache, f.straight.road, 1, 480, s));
  EXPECT_EQ(s.actors[1].s, 420.0f);
  EXPECT_EQ(s.actors[1].lane, 1);

  // Red light with the ego 30 m out.
  const JunctionMap& j = f.signals;
  ASSERT_TRUE(buildScenario(9, j.net, j.cache, j.west, kStreetIn, 120.0f, s));
  EXPECT_FLOAT_EQ(s.duration, 30.0f / 13.9f + 15.0f);
  EXPECT_EQ(s.actors[1].road, j.north);
  EXPECT_EQ(s.events[0].road, j.east);  // the ego goes straight on
}

TEST(ScenarioTemplates, PedestriansStandBesideTheRoad) {
  const Fixtures& f = maps();
  Scenario s;
  ASSERT_TRUE(
      buildScenario(4, f.straight.net, f.straight.cache, f.straight.road, kEastLane, 60, s));
  EXPECT_EQ(s.actors[1].lane, 6);  // the sidewalk on the driver's right
  EXPECT_EQ(s.actors[1].lateral, 0.0f);
  EXPECT_EQ(s.actors[1].s, 130.0f);
  EXPECT_EQ(s.events[0].when[0].value, 45.0f);
  EXPECT_EQ(s.events[0].target, 1.4f);

  const ScenarioMap country = oneRoad(scenarioPreset("Country road"), 600.0f);
  const uint32_t road = country.net.roads[0].id;
  struct Case {
    int32_t index;
    int32_t lane;
    int32_t walker;
    float lateral;
  };
  // Without sidewalks: 1 m beyond the outermost lane, the 1.5 m verge.
  const Case cases[] = {{4, 3, 5, 1.75f}, {4, 2, 0, -1.75f}, {21, 3, 0, -1.75f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(buildScenario(c.index, country.net, country.cache, road, c.lane, 300, s));
    EXPECT_EQ(s.actors[1].lane, c.walker) << c.index << " " << c.lane;
    EXPECT_EQ(s.actors[1].lateral, c.lateral) << c.index << " " << c.lane;
  }
}

TEST(ScenarioTemplates, MergingIntoAnEndingLane) {
  const StraightRoadMap& m = maps().ending;
  Scenario s;
  // Lane 5 is narrower than 0.5 m from 297 m on: 76 m ahead of 221 m.
  ASSERT_TRUE(buildScenario(3, m.net, m.cache, m.road, kEastLane, 221, s));
  EXPECT_EQ(s.actors[1].lane, kEndingLane);
  EXPECT_EQ(s.events[0].when[0].kind, 2);
  EXPECT_EQ(s.events[0].when[0].value, 31.0f);
  EXPECT_EQ(s.events[0].lane, kEastLane);
}

TEST(ScenarioTemplates, EuroNcapValues) {
  const StraightRoadMap& m = maps().straight;
  Scenario s;
  ASSERT_TRUE(buildScenario(17, m.net, m.cache, m.road, kEastLane, 60, s));
  EXPECT_EQ(s.actors[0].speed, 13.888889f);
  EXPECT_EQ(s.actors[1].catalog, "ncap-gvt");
  ASSERT_EQ(s.params.size(), 2u);
  EXPECT_EQ(s.params[0].lo, 10.0f / 3.6f);
  EXPECT_EQ(s.params[0].step, 10.0f / 3.6f);
  EXPECT_EQ(s.params[1].list, (std::vector<float>{0.0f, 0.95f, -0.95f}));
  EXPECT_EQ(s.bindings[1].field, "actor.1.lateral");

  ASSERT_TRUE(buildScenario(19, m.net, m.cache, m.road, kEastLane, 60, s));
  EXPECT_EQ(s.events[0].duration, 2.3148148f);
  EXPECT_EQ(s.actors[1].s, 100.0f);
  s.params[1].value = 2.0f;
  s.params[0].value = 12.0f;
  s.applyParameters();
  EXPECT_EQ(s.events[0].duration, 13.888889f / 2.0f);
  EXPECT_EQ(s.actors[1].s, 72.0f);

  ASSERT_TRUE(buildScenario(20, m.net, m.cache, m.road, kEastLane, 60, s));
  EXPECT_EQ(s.events[0].target, 5.0f / 3.6f);
  EXPECT_EQ(s.events[0].syncAt, (LanePos{m.road, kEastLane, 110.0f, 0.475f}));
  EXPECT_EQ(s.events[0].masterAt, (LanePos{m.road, kEastLane, 110.0f - 2.3f, 0.0f}));
  EXPECT_EQ(s.params[1].list, (std::vector<float>{0.475f, -0.475f}));
  ASSERT_TRUE(buildScenario(21, m.net, m.cache, m.road, 1, 400, s));
  EXPECT_EQ(s.params[1].dist, 0);
  EXPECT_TRUE(s.params[1].list.empty());
  EXPECT_EQ(s.actors[1].lane, 6);  // the far side of a westbound lane
  ASSERT_TRUE(buildScenario(23, m.net, m.cache, m.road, 1, 400, s));
  EXPECT_EQ(s.actors[1].lateral, -0.475f);
  EXPECT_EQ(s.params[0].lo, 25.0f / 3.6f);
  EXPECT_EQ(s.params[0].step, 5.0f / 3.6f);

  ASSERT_TRUE(buildScenario(16, m.net, m.cache, m.road, kEastLane, 60, s));
  ASSERT_EQ(s.criteria.size(), 2u);
  EXPECT_EQ(s.criteria[1].kind, 1);
  EXPECT_EQ(s.criteria[1].value, 2.0f);
}

TEST(ScenarioTemplates, MotorwayEgoLanes) {
  const MotorwayMap& mw = maps().motorway;
  Scenario s;
  ASSERT_TRUE(buildScenario(14, mw.net, mw.cache, mw.between, 8, 400, s));
  // The ego keeps to the outermost eastbound lane a car wide there and takes
  // the exit: the acceleration lane has ended and the exit lane not begun.
  const int32_t outer = int32_t(mw.net.findRoad(mw.between)->profile.lanes.size()) - 4;
  EXPECT_EQ(s.actors[0].lane, outer);
  EXPECT_EQ(s.actors[1].lane, outer - 1);
  EXPECT_EQ(s.actors[1].s, 415.0f);
  EXPECT_EQ(s.events[0].road, mw.exit);
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[1].action, kActionChangeLane);
  EXPECT_EQ(s.events[1].lane, outer + 2);  // past the acceleration lane, ended
  const float opens = 400.0f + s.events[1].when[0].value;
  const Profile& trunk = mw.net.findRoad(mw.between)->profile;
  // It moves over where the exit lane has stopped widening, not inside the
  // taper (a player follows a widening lane's centre), and is over in its
  // 3 s at 22.2 m/s before the gore at the road's end.
  const auto width = [&](float at) { return trunk.laneWidthAt(outer + 2, at); };
  EXPECT_GE(width(opens), 1.9f);
  EXPECT_LT(width(opens + 20.0f) - width(opens), 0.05f);
  EXPECT_GE(width(opens) - width(opens - 2.0f), 0.02f);
  const Road& between = *mw.net.findRoad(mw.between);  // eastwards along x
  EXPECT_LE(opens + 3.0f * 22.2f,
            mw.net.findNode(between.b)->pos.x - mw.net.findNode(between.a)->pos.x);
  ASSERT_TRUE(buildScenario(13, mw.net, mw.cache, mw.entrance, 1, 100, s));
  EXPECT_EQ(s.actors[1].road, mw.before);
}
