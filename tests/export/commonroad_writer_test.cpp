/*
 * Checks the CommonRoad XML export by running it on small maps built in code and reading the
 * result back, both as raw text and as a parsed document. Most tests build a network, bring a
 * geometry cache up to date with it, and pass both to write(), which exports into a temporary
 * folder and fills a Written. The cache has to be updated after the last change to the network,
 * since the exporter reads the two together. The remaining tests call the point and state writers
 * directly, force failures on real paths, or compare a whole file with a stored golden copy.
 */
#include "export/commonroad_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>

#include "export/commonroad_model.h"
#include "export/xml_text.h"
#include "geometry/geo_fixtures.h"
#include "model/scenario.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"
#include "support/builders.h"
#include "support/golden.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// What one export left behind. After a failed export text and doc stay empty, so a test checks ok
// before it looks at them. The pugixml document cannot be copied, which is why write() fills a
// caller's Written instead of returning one.
struct Written {
  bool ok = false;
  std::string error;
  ExportReport report;
  std::string text;
  pugi::xml_document doc;
};

// The file is read into w before the folder goes out of scope, so nothing in Written depends on
// the disk afterwards. The file name matters to the content, because the benchmark ID is made from
// it.
void write(const Network& net, const GeoCache& cache, const Scenario* scenario, Written& w,
           const std::string& name = "t.cr.xml") {
  TempFolder dir;
  const std::string path = dir / name;
  w.ok = exportCommonRoad(net, cache, scenario, path, &w.error, &w.report);
  if (!w.ok) return;
  w.text = readBytes(path);
  w.doc.load_string(w.text.c_str());
}

// Each search resumes one character past the last hit, so overlapping matches would count too.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// pugixml gives a null node for a missing element, and lookups on a null node give null nodes or
// empty strings. Long child() chains in the tests therefore end in a failed expectation, not a
// crash.
pugi::xml_node root(const Written& w) { return w.doc.child("commonRoad"); }

// A T of 2-lane streets with the given control.
struct TMap {
  TJunction t;
  GeoCache cache = windowlessCache();
  explicit TMap(int32_t control) {
    // The control is set before the cache is updated, so the geometry is built from the junction
    // as it will be exported.
    t.net.findNode(t.centre)->control = control;
    cache.update(t.net);
  }
};

}  // namespace

TEST(CommonRoadWriter, PointsStatesAndMarkings) {
  std::string point;
  {
    // The block destroys the XmlOut before the string is compared, so the check does not depend on
    // when the writer hands over its text.
    XmlOut xml(point, nullptr, 1);
    // The map's y is height and is dropped; the file's y is the map's negated z. So (1.23456, 7,
    // -2.5) becomes x 1.2346 and y 2.5000, at four decimals.
    writeCommonRoadPoint(xml, vec3(1.23456f, 7.0f, -2.5f));
  }
  EXPECT_EQ(point, "  <point>\n    <x>1.2346</x>\n    <y>2.5000</y>\n  </point>\n");
  ActorPose pose;
  pose.position = vec3(10.0f, 1.0f, 3.0f);
  // With y as negated z this direction is (0, 1) in the file, an angle of pi/2, hence 1.5708. The
  // position's z of 3 turns into -3.0000 in the same way.
  pose.direction = vec3(0.0f, 0.0f, -1.0f);  // north
  pose.speed = 13.8889f;
  pose.acceleration = -0.5f;
  std::string state;
  {
    XmlOut xml(state, nullptr, 1);
    writeCommonRoadState(xml, commonRoadStateOf(pose, 7));
  }
  EXPECT_EQ(state,
            "  <position>\n    <point>\n      <x>10.0000</x>\n      <y>-3.0000</y>\n"
            "    </point>\n  </position>\n  <orientation>\n    <exact>1.5708</exact>\n"
            "  </orientation>\n  <time>\n    <exact>7</exact>\n  </time>\n  <velocity>\n"
            "    <exact>13.889</exact>\n  </velocity>\n  <acceleration>\n"
            "    <exact>-0.500</exact>\n  </acceleration>\n");
  // Colour is lost in the names. Both double lines become broad_solid, and a line solid on one
  // side and dashed on the other counts as solid, whichever side comes first.
  const struct {
    int32_t mark;
    const char* name;
  } marks[] = {{MarkNone, "no_marking"},          {MarkSolidWhite, "solid"},
               {MarkDashedWhite, "dashed"},       {MarkShortDashWhite, "dashed"},
               {MarkDashedYellow, "dashed"},      {MarkDoubleWhite, "broad_solid"},
               {MarkDoubleYellow, "broad_solid"}, {MarkSolidYellow, "solid"},
               {MarkSolidDashedWhite, "solid"},   {MarkDashedSolidYellow, "solid"}};
  for (const auto& m : marks) EXPECT_STREQ(lineMarkingName(m.mark), m.name) << m.mark;
}

TEST(CommonRoadWriter, LaneletsSignsAndTheLaneletPlanningProblem) {
  StraightRoad r(40.0f, presetNamed("2-lane street"));
  Profile& p = r.net.findRoad(r.road)->profile;
  p.lanes[0].speed = 30.0f;  // a sidewalk gets no sign
  p.lanes[1].speed = 70.0f;
  p.lanes[2].speed = 50.0f;
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  Written w;
  // The space and the inner dot pin how the name is cleaned: the last extension goes and both
  // characters become hyphens, so "Town 01.cr.xml" gives "Town-01-cr".
  write(r.net, cache, nullptr, w, "Town 01.cr.xml");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_NE(w.text.find("benchmarkID=\"ZAM_Town-01-cr-1_1_T-1\""), std::string::npos);
  EXPECT_EQ(w.report.laneCount, 4);
  // One sign for each of the two driving lanes; the sidewalk's speed of 30 adds none.
  EXPECT_EQ(w.report.signalCount, 2);
  EXPECT_EQ(w.report.obstacleCount, 0);
  std::vector<pugi::xml_node> lanelets;
  for (pugi::xml_node l : root(w).children("lanelet")) lanelets.push_back(l);
  ASSERT_EQ(lanelets.size(), 4u);
  const struct {
    const char* type;
    const char* user;
    const char* userValue;
    bool sign;
  } expected[] = {{"sidewalk", "userBidirectional", "pedestrian", false},
                  {"country", "userOneWay", "vehicle", true},
                  {"urban", "userOneWay", "vehicle", true},
                  {"sidewalk", "userBidirectional", "pedestrian", false}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lanelets[i].attribute("id").as_int(), int(i) + 1);
    EXPECT_STREQ(lanelets[i].child_value("laneletType"), expected[i].type) << i;
    EXPECT_STREQ(lanelets[i].child_value(expected[i].user), expected[i].userValue) << i;
    EXPECT_EQ(bool(lanelets[i].child("trafficSignRef")), expected[i].sign) << i;
  }
  // Lanelet 2 (against s) and 3 (along s) are opposite left neighbours.
  EXPECT_STREQ(lanelets[1].child("adjacentLeft").attribute("drivingDir").value(), "opposite");
  EXPECT_EQ(lanelets[2].child("adjacentLeft").attribute("ref").as_int(), 2);
  EXPECT_STREQ(lanelets[2].child("adjacentRight").attribute("drivingDir").value(), "same");
  EXPECT_STREQ(lanelets[2].child("leftBound").child_value("lineMarking"), "broad_solid");
  // Sign ids follow the lanelets'.
  const pugi::xml_node sign = root(w).child("trafficSign");
  // Ids run on in one sequence across element kinds: lanelets 1 to 4, signs 5 and 6, then the
  // planning problem 7.
  EXPECT_EQ(sign.attribute("id").as_int(), 5);
  // Speeds are km/h in the profile and m/s in the file: 70 / 3.6 = 19.444, and 50 / 3.6 = 13.889
  // for the other lane.
  EXPECT_STREQ(sign.child("trafficSignElement").child_value("additionalValue"), "19.444");
  EXPECT_NE(w.text.find("<additionalValue>13.889</additionalValue>"), std::string::npos);

  // No scenario: drive along the first driving lanelet.
  const pugi::xml_node problem = root(w).child("planningProblem");
  EXPECT_EQ(problem.attribute("id").as_int(), 7);
  // Lanelet 1 is a sidewalk, so the first one to drive on is 2.
  EXPECT_EQ(problem.child("goalState").child("position").child("lanelet").attribute("ref").as_int(),
            2);
  ASSERT_EQ(w.report.notes.size(), 2u);
  EXPECT_EQ(w.report.notes[0],
            "no scenario: the planning problem is to drive along lanelet 2 within 30 s");
  EXPECT_EQ(w.report.notes[1],
            "the map has no georeference: the location is 0, 0 (ZAM, CommonRoad's code for "
            "made-up places)");
  // Lanelet 2 runs against s, from x 40 towards 0: west.
  EXPECT_STREQ(problem.child("initialState").child("orientation").child_value("exact"), "-3.1416");
}

TEST(CommonRoadWriter, SpeedsChooseTheLaneletType) {
  // The 69 and 70 pair pins the lower edge of "country" as inclusive. A speed of 0 means no limit
  // is set: the lanelet falls back to "urban" and gets no sign.
  const struct {
    float speed;
    const char* type;
  } cases[] = {{0.0f, "urban"}, {69.0f, "urban"}, {70.0f, "country"}, {100.0f, "highway"}};
  for (const auto& c : cases) {
    StraightRoad r(20.0f, driving(1));
    r.net.findRoad(r.road)->profile.lanes[0].speed = c.speed;
    GeoCache cache = windowlessCache();
    cache.update(r.net);
    Written w;
    write(r.net, cache, nullptr, w);
    ASSERT_TRUE(w.ok);
    EXPECT_STREQ(root(w).child("lanelet").child_value("laneletType"), c.type) << c.speed;
    EXPECT_EQ(bool(root(w).child("trafficSign")), c.speed > 0.0f) << c.speed;
  }
}

TEST(CommonRoadWriter, JunctionsWithoutSignalsHaveNoLightsOrIntersections) {
  const TMap m(ControlPriority);
  Written w;
  write(m.t.net, m.cache, nullptr, w);
  ASSERT_TRUE(w.ok);
  EXPECT_FALSE(root(w).child("trafficLight"));
  EXPECT_FALSE(root(w).child("intersection"));
  // Without a junction lanelet the loop below would check nothing and still pass.
  ASSERT_GT(w.report.junctionLaneCount, 0);
  int32_t junction = 0;
  for (pugi::xml_node l : root(w).children("lanelet")) {
    if (std::string(l.child_value("laneletType")) != "intersection") continue;
    ++junction;
    EXPECT_STREQ(l.child("leftBound").child_value("lineMarking"), "no_marking");
    EXPECT_STREQ(l.child("rightBound").child_value("lineMarking"), "no_marking");
    // A lanelet across the junction must be linked at both ends, or a route could not pass through
    // it.
    EXPECT_TRUE(l.child("predecessor") && l.child("successor"));
  }
  EXPECT_EQ(junction, w.report.junctionLaneCount);
}

TEST(CommonRoadWriter, SignalJunctionsGiveLightsAndAnIntersection) {
  const TMap m(ControlSignals);
  Written w;
  write(m.t.net, m.cache, nullptr, w);
  ASSERT_TRUE(w.ok);
  // The " id=" in the pattern keeps trafficLightRef elements out of the count. The T has three
  // arms, so three lights.
  EXPECT_EQ(count(w.text, "<trafficLight id="), 3u);
  EXPECT_EQ(w.report.signalCount, 3);
  const pugi::xml_node intersection = root(w).child("intersection");
  ASSERT_TRUE(intersection);
  int32_t incomings = 0;
  for (pugi::xml_node in : intersection.children("incoming")) {
    ++incomings;
    EXPECT_TRUE(in.child("incomingLanelet"));
  }
  EXPECT_EQ(incomings, 3);
  // Each arriving lanelet refers to one light.
  EXPECT_EQ(count(w.text, "<trafficLightRef ref="), 3u);
}

TEST(CommonRoadWriter, CycleStepsAreTenthsOfASecond) {
  JunctionMap j = fourArmJunction(ControlSignals, true);
  SignalProgram& program = j.net.findNode(j.node)->program;
  // 0.04 s is 0.4 of a step and would round to 0; the expected "1" shows that a stage lasts at
  // least one step. The 2.5 s stage gives 25.
  program.stages[0].duration = 0.04f;
  program.stages[1].duration = 2.5f;
  Written w;
  write(j.net, j.cache, nullptr, w);
  ASSERT_TRUE(w.ok) << w.error;
  const pugi::xml_node light = root(w).child("trafficLight");
  ASSERT_TRUE(light);
  std::vector<std::string> durations;
  for (pugi::xml_node e : light.child("cycle").children("cycleElement"))
    durations.push_back(e.child_value("duration"));
  // The durations are searched for anywhere in the cycle, so the test does not fix which element
  // carries which stage.
  EXPECT_NE(std::find(durations.begin(), durations.end(), "1"), durations.end());
  EXPECT_NE(std::find(durations.begin(), durations.end(), "25"), durations.end());
}

TEST(CommonRoadWriter, ScenarioActorsBecomeObstaclesAlongTheRun) {
  StraightRoadMap m = straightRoadMap();
  int32_t index = -1;
  ASSERT_TRUE(findScenarioTemplate("rear-end", index));
  Scenario base;
  std::string error;
  ASSERT_TRUE(buildScenario(index, m.net, m.cache, 0, -1, 0.0f, base, &error)) << error;
  ASSERT_GE(base.actors.size(), 2u);
  // The counts below subtract one actor for the ego, which becomes the planning problem and not an
  // obstacle.
  ASSERT_TRUE(base.actors[0].ego);
  // A step is 0.1 s, so 30 s gives 300 states and 0.1 s gives one. A run of 0.05 s ends before the
  // first step and has no states, yet the goal's interval still ends at 1, not 0.
  const struct {
    float duration;
    size_t states;  // per dynamic obstacle
    const char* intervalEnd;
  } cases[] = {{30.0f, 300, "300"}, {0.1f, 1, "1"}, {0.05f, 0, "1"}};
  for (const auto& c : cases) {
    Scenario s = base;
    s.duration = c.duration;
    Written w;
    write(m.net, m.cache, &s, w);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.obstacleCount, int32_t(s.actors.size()) - 1);
    const pugi::xml_node obstacle = root(w).child("dynamicObstacle");
    ASSERT_TRUE(obstacle) << c.duration;
    size_t states = 0;
    for (pugi::xml_node st : obstacle.child("trajectory").children("state")) {
      ++states;
      // The counter is raised before the comparison, so trajectory times must be 1, 2, 3 and so
      // on, without step 0.
      EXPECT_EQ(st.child("time").child("exact").text().as_int(), int(states));
    }
    EXPECT_EQ(states, c.states) << c.duration;
    // A run of two frames has no step after the start, so no trajectory.
    EXPECT_EQ(bool(obstacle.child("trajectory")), c.states > 0) << c.duration;
    const pugi::xml_node problem = root(w).child("planningProblem");
    EXPECT_STREQ(problem.child("goalState").child("time").child_value("intervalEnd"),
                 c.intervalEnd);
    // With an ego the goal is a rectangle; the lanelet goal belongs to the problem made up when no
    // ego exists.
    EXPECT_TRUE(problem.child("goalState").child("position").child("rectangle"));
    EXPECT_EQ(w.report.notes.size(), 1u);  // only the georeference note
  }

  // Two egos: the first plans, the second is an obstacle; a cone stands still.
  Scenario s = base;
  s.duration = 1.0f;
  s.actors[1].ego = true;
  // Copying a placed actor gives the cone a valid road and lane. Kind 7 is what makes it a
  // staticObstacle of type "unknown".
  ScenarioActor cone = s.actors[1];
  cone.ego = false;
  cone.kind = 7;
  cone.catalog.clear();
  s.actors.push_back(cone);
  Written w;
  write(m.net, m.cache, &s, w);
  ASSERT_TRUE(w.ok);
  // Still one less than the actors: the second ego counts as an obstacle, as does the cone.
  EXPECT_EQ(w.report.obstacleCount, int32_t(s.actors.size()) - 1);
  EXPECT_EQ(count(w.text, "<planningProblem "), 1u);
  const pugi::xml_node still = root(w).child("staticObstacle");
  ASSERT_TRUE(still);
  EXPECT_STREQ(still.child_value("type"), "unknown");
  EXPECT_FALSE(still.child("trajectory"));
  // Obstacle ids follow the lanelets, signs, lights and intersections.
  const int32_t lanelets = w.report.laneCount + w.report.junctionLaneCount;
  // signalCount covers signs and lights but not intersections, so this sum holds for a map that
  // has none.
  EXPECT_EQ(root(w).child("dynamicObstacle").attribute("id").as_int(),
            lanelets + w.report.signalCount + 1);
}

TEST(CommonRoadWriter, AScenarioWithoutEgoGetsTheLaneletProblem) {
  StraightRoadMap m = straightRoadMap();
  Scenario s;
  ScenarioActor a;
  a.road = m.road;
  a.lane = 4;
  a.s = 50.0f;
  s.actors.push_back(a);
  s.duration = 1.0f;
  Written w;
  write(m.net, m.cache, &s, w);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.report.obstacleCount, 1);
  // The actor is still exported as an obstacle, but the goal is a lanelet, as in an export with no
  // scenario.
  EXPECT_TRUE(
      root(w).child("planningProblem").child("goalState").child("position").child("lanelet"));
}

TEST(CommonRoadWriter, FailuresWriteNothingAndKeepTheOldFile) {
  TempFolder dir;
  std::string error;
  Network empty;
  GeoCache cache = windowlessCache();
  EXPECT_FALSE(exportCommonRoad(empty, cache, nullptr, dir / "n.cr.xml", &error));
  EXPECT_EQ(error, "the map has no lanes to export (CommonRoad needs at least one lanelet)");
  EXPECT_FALSE(std::filesystem::exists(dir / "n.cr.xml"));

  const TMap m(ControlPriority);
  const std::string old = dir.file("t.cr.xml", "old scenario");
  // A file inside a folder named like the writer's temporary file makes that name a non-empty
  // directory, so the write fails before the old file is touched.
  dir.file(".t.cr.xml.tmp/in", "in the way");
  ExportReport report;
  EXPECT_FALSE(exportCommonRoad(m.t.net, m.cache, nullptr, old, &error, &report));
  EXPECT_EQ(error, "cannot write " + old);
  EXPECT_EQ(readBytes(old), "old scenario");
  // A failed export must not leave notes in the report that describe a file nobody got.
  EXPECT_TRUE(report.notes.empty());
}

// The scenario part pinned byte for byte: speed signs, the location of a
// georeferenced map, dynamic obstacles with their trajectories, a static
// cone and the ego's planning problem.
TEST(CommonRoadWriter, ScenarioGolden) {
  StraightRoad r(40.0f, streetAt50());
  r.net.geoOrigin.valid = true;
  r.net.geoOrigin.lat = 48.1371234;
  r.net.geoOrigin.lon = -11.5753822;
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  Scenario s;
  // Half a second is five steps, which keeps the trajectories in the golden file short.
  s.duration = 0.5f;
  // Actors are appended in call order, and that order carries into the file, so reordering the
  // calls below would change the golden text.
  auto actor = [&](int32_t kind, bool ego, int32_t lane, float at, float speed) {
    ScenarioActor a;
    a.kind = kind;
    a.ego = ego;
    a.road = r.road;
    a.lane = lane;
    a.s = at;
    a.speed = speed;
    s.actors.push_back(a);
  };
  actor(0, true, 2, 5.0f, 10.0f);
  actor(1, false, 2, 20.0f, 8.0f);
  actor(4, false, 1, 30.0f, 5.0f);
  actor(7, false, 2, 35.0f, 0.0f);
  Written w;
  // The name is part of the pinned bytes through the benchmark ID, so it has to stay the same as
  // long as the golden file does.
  write(r.net, cache, &s, w, "scenario.cr.xml");
  ASSERT_TRUE(w.ok) << w.error;
  // Four actors less the ego: two moving obstacles and the cone.
  EXPECT_EQ(w.report.obstacleCount, 3);
  expectGolden(std::string(TARVANE_TEST_DATA) + "/golden/commonroad/straight_scenario.xml", w.text);
}
