/*
 * Drives the OpenSCENARIO reader's pieces one at a time on small XML fragments, without importing
 * a whole file. Most tests set up an OscImport on a built map, fill in by hand the state a full
 * import would have gathered (actors, entity indices, parameter values, the OpenDRIVE map), then
 * run a table of cases through one method. Results come back in an event, a position or an
 * environment, while things left out are reported as notes in a vector that the tests own and
 * clear between cases. Expected lane numbers and ids are tied to the maps of the shared fixtures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/actor_kind.h"
#include "model/enums.h"
#include "opendrive/odr_writer.h"
#include "openscenario/xosc_writer.h"
#include "scenario/signal_plan.h"
#include "xosc_fixtures.h"
#include "xosc_import_fixtures.h"

using namespace tarvane;

// The reader's pieces: numbers, positions, actions, conditions, environment.

namespace {

// The returned node belongs to doc, so it is valid only while doc lives and until the next parse
// into it, which drops the earlier tree. Tests that reuse one doc therefore use each node up
// within the same call.
pugi::xml_node parsed(pugi::xml_document& doc, const std::string& text) {
  EXPECT_TRUE(doc.load_string(text.c_str())) << text;
  return doc.document_element();
}

// The fixed name matters: notes that mention an actor start with it, as in "a's lane change leads
// off its road".
ScenarioActor placedActor(uint32_t road, int32_t lane, float s, int32_t kind = 0) {
  ScenarioActor a;
  a.name = "a";
  a.kind = kind;
  a.road = road;
  a.lane = lane;
  a.s = s;
  return a;
}

}  // namespace

TEST(XoscImportNumbers, EveryFormOfAnAttribute) {
  const ScenarioMap m;
  OscImport im(m.net, m.cache, nullptr);
  // Widened from a float on purpose. The double 13.9 differs from it by about 4e-7, far more than
  // EXPECT_DOUBLE_EQ lets through, so the expected values below are widened in the same way.
  im.paramValues["Speed"] = double(13.9f);
  struct Case {
    const char* text;
    double fallback;
    double expected;
    const char* name;  // reported parameter, "" for none
  };
  // A bare $Name reports its name even when the parameter is missing, while a name inside ${...}
  // is not reported. In an expression a missing parameter takes the fallback, so ${$Missing + 1}
  // with fallback 5 gives 6. Equal operators group from the left: 8 / 2 / 2 is 2, and 10 - 4 - 3
  // is 3. Dividing by zero keeps the left operand, and an empty ${} is 0 rather than the fallback.
  const Case cases[] = {
      {"", 5.0, 5.0, ""},
      {"abc", 5.0, 5.0, ""},
      {"12abc", 5.0, 12.0, ""},
      {"$Speed", 0.0, double(13.9f), "Speed"},
      {"$Missing", 4.0, 4.0, "Missing"},
      {"${$Speed * 2}", 0.0, double(13.9f) * 2.0, ""},
      {"${$Missing + 1}", 5.0, 6.0, ""},
      {"${1 + 2 * 3}", 0.0, 7.0, ""},
      {"${8 / 2 / 2}", 0.0, 2.0, ""},
      {"${10 - 4 - 3}", 0.0, 3.0, ""},
      {"${-2 * -3}", 0.0, 6.0, ""},
      {"${5 / 0}", 0.0, 5.0, ""},
      {"${}", 9.0, 0.0, ""},
      {"${(1+2)*3}", 0.0, 1.0, ""},
      {"$", 3.0, 3.0, ""},
      {"${", 3.0, 3.0, ""},
      // Values that are no number at all count as absent.
      {"inf", 3.0, 3.0, ""},
      {"-infinity", 3.0, 3.0, ""},
      {"nan", 3.0, 3.0, ""},
      {"1e400", 3.0, 3.0, ""},
      {"${1e300 * 1e300}", 3.0, 3.0, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_DOUBLE_EQ(im.evaluate(c.text, c.fallback, &name), c.expected) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
  }
  // An attribute that is absent altogether, as a null text, also yields the fallback; the cast
  // settles which type the null is passed as.
  EXPECT_EQ(im.evaluate(static_cast<const char*>(nullptr), 7.0), 7.0);
}

TEST(XoscImportNumbers, IntegersOutside32BitsAreNone) {
  // Fractions are cut toward zero, so -2.7 gives -2 and not -3. The largest 32-bit value still
  // converts, and one more gives an empty result instead of wrapping round.
  EXPECT_EQ(toInt32(-2.7), -2);
  EXPECT_EQ(toInt32(2147483647.0), 2147483647);
  EXPECT_FALSE(toInt32(2147483648.0));
  EXPECT_FALSE(toInt32(1e30));
  EXPECT_FALSE(toInt32(std::nan("")));
}

TEST(XoscImportPositions, WorldAndLanePositions) {
  const StraightRoadMap m = straightRoadMap();
  OscImport im(m.net, m.cache, nullptr);
  pugi::xml_document doc;
  vec3 p(0.0f);
  float h = 0.0f;
  ASSERT_TRUE(im.positionToWorld(
      parsed(doc, "<Position><WorldPosition x=\"10\" y=\"20\" z=\"1\"/></Position>"), p, h));
  // The file's axes have z up, the map's have y up: file (x, y, z) becomes map (x, z, -y), so (10,
  // 20, 1) turns into (10, 1, -20).
  EXPECT_EQ(p, vec3(10.0f, 1.0f, -20.0f));

  // Lane positions go through the OpenDRIVE file: here the map's own.
  EXPECT_FALSE(im.positionToWorld(
      parsed(doc, "<Position><LanePosition roadId=\"1\" laneId=\"-1\" s=\"10\"/></Position>"), p,
      h));
  OdrStats stats;
  // Until odrMap is set a lane position cannot be resolved, which is why the same kind of element
  // failed just above. Writing the map also fills stats, and that is where the road id used below
  // comes from, since the file's ids need not equal the map's.
  im.odrMap = readXodrText(openDriveText(m.net, m.cache, stats));
  const std::string road = std::to_string(stats.roadMap.at(m.road).road);
  // Takes the ids as text so that values which are no valid lane number can be passed too.
  auto lane = [&](const std::string& id, const std::string& s, vec3& point, float& heading) {
    return im.positionToWorld(
        parsed(doc, "<Position><LanePosition roadId=\"" + road + "\" laneId=\"" + id + "\" s=\"" +
                        s + "\"/></Position>"),
        point, heading);
  };
  vec3 along(0.0f), against(0.0f), end(0.0f);
  float ha = 0.0f, hb = 0.0f, he = 0.0f;
  ASSERT_TRUE(lane("-1", "100", along, ha));
  ASSERT_TRUE(lane("1", "100", against, hb));
  EXPECT_NEAR(std::cos(ha), 1.0, 1e-4) << "lane -1 runs with the road (east)";
  EXPECT_NEAR(std::cos(hb), -1.0, 1e-4) << "lane 1 runs against it";
  // An s beyond the road is not refused: 9999 is held at the road's length, and the heading there
  // is still the lane's.
  ASSERT_TRUE(lane("-1", "9999", end, he));
  EXPECT_NEAR(end.x, kStraightLength, 0.5f) << "held at the road's end";
  EXPECT_NEAR(he, 0.0f, 1e-6f);
  EXPECT_FALSE(lane("-9", "100", p, h)) << "no such lane";
  EXPECT_FALSE(lane("1e30", "100", p, h)) << "not a 32-bit lane id";
  EXPECT_FALSE(im.positionToWorld(
      parsed(doc, "<Position><LanePosition roadId=\"999\" laneId=\"-1\" s=\"1\"/></Position>"), p,
      h));
  EXPECT_FALSE(im.positionToWorld(
      parsed(doc, "<Position><RelativeRoadPosition entityRef=\"x\"/></Position>"), p, h));
}

TEST(XoscImportPositions, SnapsToTheNearestQualifyingLane) {
  const StraightRoadMap m = straightRoadMap();
  OscImport im(m.net, m.cache, nullptr);
  const Profile& profile = m.net.findRoad(m.road)->profile;
  // Lane 6 is the outermost lane on the right and not drivable; its outer edge is boundary 7, from
  // which the distances in the first two cases are measured.
  const float sidewalk = laneCentre(m, m.road, 6, 100.0f);
  struct Case {
    const char* what;
    float t;
    float rise;
    bool anyLane;
    bool found;
    int32_t lane;
  };
  // A point still snaps when it lies 5 m outside the road but not at 7 m, and a point 5 m above
  // the road finds nothing even though it is right over a lane in plan. With anyLane false, a
  // point on the sidewalk goes to lane 5, the nearest lane that may be driven on, instead of lane
  // 6.
  const Case cases[] = {
      {"5 m beside the outermost lane", profile.boundaryAt(7, 100.0f) + 5.0f, 0.0f, true, true, 6},
      {"7 m beside it", profile.boundaryAt(7, 100.0f) + 7.0f, 0.0f, true, false, -1},
      {"41 m off in plan", 41.0f, 0.0f, true, false, -1},
      {"5 m above the road", sidewalk, 5.0f, true, false, -1},
      {"on the sidewalk, any lane", sidewalk, 0.0f, true, true, 6},
      {"on the sidewalk, drivable lanes", sidewalk, 0.0f, false, true, 5},
  };
  for (const Case& c : cases) {
    const vec3 p = m.cache.findRoad(m.road)->curve.pointAt(100.0f, c.t, c.rise);
    LanePos pos;
    // Starts as the opposite of the expected value, so the check below fails if the call leaves it
    // untouched.
    bool against = true;
    EXPECT_EQ(im.snapToLane(p, 0.0f, pos, against, c.anyLane), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(pos.road, m.road) << c.what;
    EXPECT_EQ(pos.lane, c.lane) << c.what;
    EXPECT_NEAR(pos.s, 100.0f, 0.01f) << c.what;
    EXPECT_FALSE(against) << c.what << ": heading east on an eastbound lane";
  }
  // Beyond the road's end, in line with a lane, counts as outside it.
  for (const auto& [past, found] : {std::pair{5.0f, true}, {7.0f, false}, {20.0f, false}}) {
    // The points run on in line with lane 4, so only the distance past the end varies. The limit
    // again falls between 5 m and 7 m, as it does sideways.
    const vec3 p = m.cache.findRoad(m.road)->curve.pointAt(
        kStraightLength + past, laneCentre(m, m.road, 4, kStraightLength), 0.0f);
    LanePos pos;
    bool against = false;
    EXPECT_EQ(im.snapToLane(p, 0.0f, pos, against, false), found) << past << " m past the end";
  }
  // Facing east on a westbound lane is against it.
  LanePos pos;
  bool against = false;
  // Lane 1 runs west and the heading passed is 0, which is east, so the lane is found and the flag
  // has to come back true.
  const vec3 west =
      m.cache.findRoad(m.road)->curve.pointAt(100.0f, laneCentre(m, m.road, 1, 100.0f), 0.0f);
  ASSERT_TRUE(im.snapToLane(west, 0.0f, pos, against, false));
  EXPECT_EQ(pos.lane, 1);
  EXPECT_TRUE(against);
}

TEST(XoscImportActions, EachActionKind) {
  const StraightRoadMap m = straightRoadMap();
  std::vector<std::string> notes;
  OscImport im(m.net, m.cache, &notes);
  ScenarioActor car = placedActor(m.road, 5, 100.0f);
  car.speed = 10.0f;
  ScenarioActor against = placedActor(m.road, 5, 100.0f);
  against.reverse = true;
  ScenarioActor west = placedActor(m.road, 2, 100.0f);
  ScenarioActor walker = placedActor(m.road, 6, 100.0f, kPedestrian);
  // The position in this list is the index the cases use: 0 drives with its lane at 10 m/s, 1
  // stands in the same lane but reversed, 2 is on the westbound side, and 3 is a pedestrian on the
  // outermost lane.
  im.scenario.actors = {car, against, west, walker};
  // Only names that the XML refers to need an entry. "other car" leads to actor 1, which the gap
  // action has to find.
  im.entityIndex = {{"car", 0}, {"other car", 1}};
  auto dyn = [](const char* shape, const char* value, const char* dimension) {
    return std::string("<SpeedActionDynamics dynamicsShape=\"") + shape + "\" value=\"" + value +
           "\" dynamicsDimension=\"" + dimension + "\"/>";
  };
  auto lat = [](const std::string& inner) {
    return "<Action name=\"l\"><PrivateAction><LateralAction>" + inner +
           "</LateralAction></PrivateAction></Action>";
  };
  auto laneChange = [&](const char* target) {
    return lat(
        std::string("<LaneChangeAction><LaneChangeActionDynamics dynamicsShape=\"sinusoidal\" "
                    "value=\"3\" dynamicsDimension=\"time\"/><LaneChangeTarget>") +
        target + "</LaneChangeTarget></LaneChangeAction>");
  };
  const std::string vertex =
      "<Vertex><Position><WorldPosition x=\"100\" y=\"-12\"/></Position></Vertex>";
  // Repeats one and the same vertex, as the cases depend on how many there are: a pedestrian's two
  // vertices become a walk across, three become a path to follow.
  auto trajectory = [&](int n) {
    std::string v;
    for (int i = 0; i < n; ++i) v += vertex;
    return "<Action "
           "name=\"t\"><PrivateAction><RoutingAction><FollowTrajectoryAction><TrajectoryRef>"
           "<Trajectory name=\"t\"><Shape><Polyline>" +
           v +
           "</Polyline></Shape></Trajectory></TrajectoryRef></FollowTrajectoryAction>"
           "</RoutingAction></PrivateAction></Action>";
  };
  // The fields after taken are compared only when the action is taken; in the other rows they are
  // fillers. The note is compared in every row, so an empty one demands that the reader reported
  // nothing.
  struct Case {
    const char* what;
    int32_t actor;
    std::string xml;
    bool taken;
    int32_t action;
    float target;
    float duration;
    int32_t lane;
    const char* note;  // "" for none
  };
  // Speed changes end up as a duration. At rate 2, going from 10 to 20 takes 10 / 2 = 5 s; over
  // 150 m the mean speed is 15, so it takes 10 s; a step takes 0 s whatever its value says. A
  // target of 0.04 counts as a stop, 0.05 does not. Lanes are numbered from left to right seen
  // eastward, and a relative +1 means the actor's own left: 5 becomes 4 going east, 6 for the
  // reversed actor, and 2 becomes 3 going west.
  const Case cases[] = {
      {"0.04 stops", 0, speedTo("0.04"), true, kActionStop, 0.04f, 0.0f, -1, ""},
      {"0.05 changes speed", 0, speedTo("0.05"), true, kActionChangeSpeed, 0.05f, 0.0f, -1, ""},
      {"rate 2 from 10 to 20", 0, speedTo("20", dyn("linear", "2", "rate")), true,
       kActionChangeSpeed, 20.0f, 5.0f, -1, ""},
      {"150 m from 10 to 20", 0, speedTo("20", dyn("linear", "150", "distance")), true,
       kActionChangeSpeed, 20.0f, 10.0f, -1, ""},
      {"a step", 0, speedTo("20", dyn("step", "4", "time")), true, kActionChangeSpeed, 20.0f, 0.0f,
       -1, ""},
      {"4 s", 0, speedTo("20", dyn("linear", "4", "time")), true, kActionChangeSpeed, 20.0f, 4.0f,
       -1, ""},
      {"relative speed", 0,
       "<Action><PrivateAction><LongitudinalAction><SpeedAction><SpeedActionTarget>"
       "<RelativeTargetSpeed value=\"2\"/></SpeedActionTarget></SpeedAction></LongitudinalAction>"
       "</PrivateAction></Action>",
       false, 0, 0.0f, 2.0f, -1, "A relative speed change was left out."},
      {"relative lane 1 with the lane", 0, laneChange("<RelativeTargetLane value=\"1\"/>"), true,
       kActionChangeLane, 0.0f, 3.0f, 4, ""},
      {"relative lane 1 against it", 1, laneChange("<RelativeTargetLane value=\"1\"/>"), true,
       kActionChangeLane, 0.0f, 3.0f, 6, ""},
      {"relative lane 1 westbound", 2, laneChange("<RelativeTargetLane value=\"1\"/>"), true,
       kActionChangeLane, 0.0f, 3.0f, 3, ""},
      {"relative lane 1e30", 0, laneChange("<RelativeTargetLane value=\"1e30\"/>"), false,
       kActionChangeLane, 0.0f, 3.0f, -1, "a's lane change leads off its road: left out."},
      {"absolute -2 in the last lane", 3, laneChange("<AbsoluteTargetLane value=\"-2\"/>"), true,
       kActionChangeLane, 0.0f, 3.0f, 6,
       "An absolute lane-change target was read as the neighbouring lane."},
      {"lane offset 0.5", 0,
       lat("<LaneOffsetAction><LaneOffsetTarget><AbsoluteTargetLaneOffset value=\"0.5\"/>"
           "</LaneOffsetTarget></LaneOffsetAction>"),
       true, kActionMoveSideways, 0.0f, 2.0f, -1, ""},
      {"a pedestrian's two vertices", 3, trajectory(2), true, kActionWalkAcross, 1.4f, 2.0f, -1,
       ""},
      {"a pedestrian's three vertices", 3, trajectory(3), true, kActionFollowPath, 0.0f, 2.0f, -1,
       ""},
      {"keep a gap", 0,
       "<Action><PrivateAction><LongitudinalAction><LongitudinalDistanceAction entityRef=\"other "
       "car\" timeGap=\"1.5\"/></LongitudinalAction></PrivateAction></Action>",
       true, kActionKeepGap, 0.0f, 2.0f, -1, ""},
      {"disappear", 0,
       "<Action><PrivateAction><VisibilityAction graphics=\"false\"/></PrivateAction></Action>",
       true, kActionDisappear, 0.0f, 2.0f, -1, ""},
      {"teleport in the story", 0,
       "<Action><PrivateAction><TeleportAction/></PrivateAction></Action>", false, 0, 0.0f, 2.0f,
       -1, "A TeleportAction was left out."},
      {"environment in the story", 0,
       "<Action><GlobalAction><EnvironmentAction/></GlobalAction></Action>", false, 0, 0.0f, 2.0f,
       -1, "A global EnvironmentAction was left out."},
      {"lights one by one", 0,
       "<Action><GlobalAction><InfrastructureAction><TrafficSignalAction><TrafficSignalStateAction "
       "name=\"1\" state=\"on\"/></TrafficSignalAction></InfrastructureAction></GlobalAction>"
       "</Action>",
       false, 0, 0.0f, 2.0f, -1,
       "Traffic lights set one by one were left out (set a junction's plan step instead)."},
      {"user-defined", 0, "<Action><UserDefinedAction/></Action>", false, 0, 0.0f, 2.0f, -1,
       "A user-defined action was left out."},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    ScenarioEvent e;
    e.actor = c.actor;
    // The reader adds to this vector, so notes of the previous case would otherwise count against
    // this one.
    notes.clear();
    EXPECT_EQ(im.readAction(parsed(doc, c.xml), e, 0, c.actor), c.taken) << c.what;
    EXPECT_EQ(notes, c.note[0] ? std::vector<std::string>{c.note} : std::vector<std::string>{})
        << c.what;
    if (!c.taken) continue;
    EXPECT_EQ(e.action, c.action) << c.what;
    EXPECT_FLOAT_EQ(e.target, c.target) << c.what;
    EXPECT_FLOAT_EQ(e.duration, c.duration) << c.what;
    EXPECT_EQ(e.lane, c.lane) << c.what;
  }
  pugi::xml_document doc;
  // The table has no column for the sideways offset, nor for the gap's fields, so these two
  // actions are read once more to check them.
  ScenarioEvent e;
  ASSERT_TRUE(im.readAction(
      parsed(doc,
             lat("<LaneOffsetAction><LaneOffsetTarget><AbsoluteTargetLaneOffset value=\"0.5\"/>"
                 "</LaneOffsetTarget></LaneOffsetAction>")),
      e, 0, 0));
  EXPECT_FLOAT_EQ(e.offset, -0.5f) << "positive to the left there, to the right here";
  ScenarioEvent gap;
  // Index 15 is the "keep a gap" row; a row added or removed above it moves the index.
  ASSERT_TRUE(im.readAction(parsed(doc, cases[15].xml), gap, 0, 0));
  EXPECT_EQ(gap.other, 1);
  EXPECT_TRUE(gap.timeGap);
  EXPECT_FLOAT_EQ(gap.gap, 1.5f);
}

// Because both junctions use the same step names, the phase name alone cannot tell them apart. The
// controller's name has to decide, and a name in an unknown form falls back to the first junction.
TEST(XoscImportActions, SetSignalFindsTheJunctionItNames) {
  // Two signalled junctions whose simple phases share their step names.
  ScenarioMap m;
  const Profile street = scenarioPreset("2-lane street");
  std::vector<uint32_t> nodes;
  // Each junction gets four arms of 90 m, so the two stay well apart at a spacing of 400 m.
  for (const float x : {0.0f, 400.0f}) {
    const uint32_t c = m.net.addNode(vec3(x, 0.0f, 0.0f));
    for (const vec3 d : {vec3(-100, 0, 0), vec3(100, 0, 0), vec3(0, 0, -100), vec3(0, 0, 100)})
      m.net.addRoad(m.net.addNode(vec3(x, 0.0f, 0.0f) + d * 0.9f), c, street);
    m.net.findNode(c)->control = ControlSignals;
    nodes.push_back(c);
  }
  // The cache is built only once all roads and controls are in place, since both the OpenDRIVE
  // text and the signal plans are worked out from it.
  m.build();
  OdrStats stats;
  openDriveText(m.net, m.cache, stats);
  ASSERT_EQ(stats.controllers.size(), 2u);
  OscImport im(m.net, m.cache, nullptr);
  im.scenario.actors = {placedActor(m.net.roads.front().id, 0, 10.0f)};
  const std::vector<SignalPlanStep> plan = junctionSignalPlan(m.net, m.cache, nodes[1]);
  // The step named in the XML is plan[1], so the plan needs at least two steps; that same index is
  // what the event's step must come back as.
  ASSERT_GE(plan.size(), 2u);
  auto setSignal = [&](const std::string& controller) {
    pugi::xml_document doc;
    ScenarioEvent e;
    const std::string xml =
        "<Action><GlobalAction><InfrastructureAction><TrafficSignalAction>"
        "<TrafficSignalControllerAction trafficSignalControllerRef=\"" +
        controller + "\" phase=\"" + plan[1].name +
        "\"/></TrafficSignalAction></InfrastructureAction></GlobalAction></Action>";
    EXPECT_TRUE(im.readAction(parsed(doc, xml), e, 0, 0)) << controller;
    EXPECT_EQ(e.action, kActionSetSignal);
    EXPECT_EQ(e.step, 1);
    return e.node;
  };
  // The order of the controllers in stats is not taken for granted: the one that belongs to the
  // second node is looked up, so that a reader which just took the first junction would fail here.
  const OdrController& second =
      stats.controllers[0].node == nodes[1] ? stats.controllers[0] : stats.controllers[1];
  EXPECT_EQ(setSignal("junction_" + std::to_string(second.junction)), nodes[1]);
  EXPECT_EQ(setSignal("another tool's controller"), nodes[0]) << "the first in the map's order";
}

TEST(XoscImportConditions, EachConditionKind) {
  const XoscMap<JunctionMap> x(fourArmJunction(ControlSignals, true));
  const ScenarioMap& m = x.map;
  std::vector<std::string> notes;
  OscImport im(m.net, m.cache, &notes);
  // Actor 0 is "a" and actor 1 is "b". The entity conditions below use "b" as their subject by
  // default, hence the expected subject 1, while a reference to "a" gives other 0.
  im.scenario.actors = {placedActor(x.map.west, 1, 50.0f), placedActor(x.map.east, 1, 50.0f)};
  im.entityIndex = {{"a", 0}, {"b", 1}};
  im.paramValues["T"] = 4.0;
  im.paramIndex["T"] = 0;
  // The index entered for T must point at an existing parameter, so the list gets one empty entry
  // to match.
  im.scenario.params.resize(1);
  // Used only to ask which signal id the writer gives the west arm's light; the reader has to lead
  // that same id back to the node and road.
  XoscWriter writer(m.net, m.cache, im.scenario, x.stats);
  const int32_t westLight = writer.signalIdFor(x.map.node, x.map.west);
  ASSERT_NE(westLight, 0);
  auto light = [&](const std::string& name, const std::string& state) {
    return "<Condition><ByValueCondition><TrafficSignalCondition name=\"" + name + "\" state=\"" +
           state + "\"/></ByValueCondition></Condition>";
  };
  auto entityCondition = [](const std::string& inner, const std::string& subject = "b") {
    return "<Condition delay=\"0\"><ByEntityCondition><TriggeringEntities><EntityRef entityRef=\"" +
           subject + "\"/></TriggeringEntities><EntityCondition>" + inner +
           "</EntityCondition></ByEntityCondition></Condition>";
  };
  const std::string w = std::to_string(westLight);
  struct Case {
    const char* what;
    std::string xml;
    bool taken;
    int32_t kind;
    int32_t state;
    int32_t other;
    float value;
    bool greater;
    const char* note;
  };
  // Light states come as three lamps in the order red, yellow, green, and map to steps: green is
  // 0, yellow 1, red 2. With red and yellow lit together the result is still 2, and so it is for
  // "flashing", while a plain colour word such as "Green" is understood as well. A collision with
  // a type instead of a named entity gives other -1, meaning anyone. A negative distance of -4 is
  // held at 0.
  const Case cases[] = {
      {"off;off;on", light(w, "off;off;on"), true, kTriggerSignalStep, 0, 0, 2.0f, false, ""},
      {"off;on;off", light(w, "off;on;off"), true, kTriggerSignalStep, 1, 0, 2.0f, false, ""},
      {"on;on;off", light(w, "on;on;off"), true, kTriggerSignalStep, 2, 0, 2.0f, false, ""},
      {"on;off;off", light(w, "on;off;off"), true, kTriggerSignalStep, 2, 0, 2.0f, false, ""},
      {"Green", light(w, "Green"), true, kTriggerSignalStep, 0, 0, 2.0f, false, ""},
      {"flashing", light(w, "flashing"), true, kTriggerSignalStep, 2, 0, 2.0f, false, ""},
      {"no such light", light("99999", "green"), false, 0, 0, 0, 0.0f, false,
       "A condition on a traffic light this map does not have was left out."},
      {"a light beyond 32 bits", light("99999999999999999999", "green"), false, 0, 0, 0, 0.0f,
       false, "A condition on a traffic light this map does not have was left out."},
      {"greaterOrEqual", entityCondition("<SpeedCondition value=\"5\" rule=\"greaterOrEqual\"/>"),
       true, kTriggerSpeed, 0, 0, 5.0f, true, ""},
      {"lessThan", entityCondition("<SpeedCondition value=\"5\" rule=\"lessThan\"/>"), true,
       kTriggerSpeed, 0, 0, 5.0f, false, ""},
      {"collides with anyone",
       entityCondition("<CollisionCondition><ByType type=\"vehicle\"/>"
                       "</CollisionCondition>"),
       true, kTriggerCollides, 0, -1, 0.0f, false, ""},
      {"time to collision with a place",
       entityCondition("<TimeToCollisionCondition value=\"3\" rule=\"lessThan\">"
                       "<TimeToCollisionConditionTarget><Position><WorldPosition x=\"0\" y=\"0\"/>"
                       "</Position></TimeToCollisionConditionTarget></TimeToCollisionCondition>"),
       true, kTriggerTimeToCollision, 0, 0, 3.0f, false, ""},
      {"closer than", entityCondition("<RelativeDistanceCondition entityRef=\"a\" value=\"-4\"/>"),
       true, kTriggerCloserThan, 0, 0, 0.0f, false, ""},
      {"stand still", entityCondition("<StandStillCondition duration=\"2.5\"/>"), true,
       kTriggerStandsStill, 0, 0, 2.5f, false, ""},
      {"a point off the map",
       entityCondition("<ReachPositionCondition tolerance=\"3\"><Position><WorldPosition "
                       "x=\"5000\" y=\"0\"/></Position></ReachPositionCondition>"),
       false, 0, 0, 0, 0.0f, false, "A condition's position is not on this map: left out."},
      {"acceleration", entityCondition("<AccelerationCondition value=\"1\"/>"), false, 0, 0, 0,
       0.0f, false, "A AccelerationCondition was left out."},
      {"parameter set",
       "<Condition><ByValueCondition><ParameterCondition/></ByValueCondition></Condition>", false,
       0, 0, 0, 0.0f, false, "A ParameterCondition was left out."},
      {"neither", "<Condition/>", false, 0, 0, 0, 0.0f, false, ""},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    ScenarioEvent e;
    notes.clear();
    EXPECT_EQ(im.readCondition(parsed(doc, c.xml), e, 0), c.taken) << c.what;
    EXPECT_EQ(notes, c.note[0] ? std::vector<std::string>{c.note} : std::vector<std::string>{})
        << c.what;
    // A refused condition must leave the event as it was, since a half-filled entry in when would
    // become a trigger of its own.
    if (!c.taken) {
      EXPECT_TRUE(e.when.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(e.when.size(), 1u) << c.what;
    const ScenarioCondition& k = e.when[0];
    EXPECT_EQ(k.kind, c.kind) << c.what;
    EXPECT_EQ(k.other, c.other) << c.what;
    EXPECT_FLOAT_EQ(k.value, c.value) << c.what;
    EXPECT_EQ(k.greater, c.greater) << c.what;
    // Signal conditions are tied to a node and a road, the others to a subject actor, so each kind
    // is checked only on the fields it uses.
    if (c.kind == kTriggerSignalStep) {
      EXPECT_EQ(k.state, c.state) << c.what;
      EXPECT_EQ(k.node, x.map.node) << c.what;
      EXPECT_EQ(k.road, x.map.west) << c.what;
    } else {
      EXPECT_EQ(k.subject, 1) << c.what;
    }
  }

  // Delays: the largest wins; a parameter binds the condition's value.
  pugi::xml_document doc;
  // All three conditions are read into one event as event number 3. The delays 1, 3 and 2 leave 3
  // on the event, which shows that neither the last nor the first one decides. The second
  // condition's $T resolves to 4 and is the only one to make a binding, whose path is built from
  // the event number and the condition's place in the list, counted from 0.
  ScenarioEvent e;
  ASSERT_TRUE(im.readCondition(parsed(doc, atTime("1", "1")), e, 3));
  ASSERT_TRUE(im.readCondition(parsed(doc, atTime("$T", "3")), e, 3));
  ASSERT_TRUE(im.readCondition(parsed(doc, atTime("1", "2")), e, 3));
  EXPECT_FLOAT_EQ(e.delay, 3.0f);
  EXPECT_FLOAT_EQ(e.when[1].value, 4.0f);
  ASSERT_EQ(im.scenario.bindings.size(), 1u);
  EXPECT_EQ(im.scenario.bindings[0].field, "event.3.when.1.value");

  // After-event conditions wait for their event's end or start.
  for (const auto& [state, end] :
       {std::pair{"endTransition", true}, {"completeState", true}, {"startTransition", false}}) {
    ScenarioEvent after;
    ASSERT_TRUE(im.readCondition(
        parsed(doc, std::string("<Condition><ByValueCondition><StoryboardElementStateCondition "
                                "storyboardElementType=\"event\" storyboardElementRef=\"x\" "
                                "state=\"") +
                        state + "\"/></ByValueCondition></Condition>"),
        after, 0));
    // Waiting for the end is what both endTransition and completeState give; startTransition is
    // the one that clears the flag.
    EXPECT_EQ(after.when[0].kind, kTriggerAfterEvent);
    EXPECT_EQ(after.when[0].end, end) << state;
  }
}

TEST(XoscImportEnvironment, EachField) {
  struct Case {
    const char* what;
    const char* xml;
    std::function<void(const ScenarioEnvironment&)> check;
  };
  // An untouched environment, for the cases where the reader must leave a field at its default.
  // The checks hold it by reference, so it has to stay alive until the loop below is done.
  const ScenarioEnvironment start;
  // Several fields are converted: 07:30 becomes hour 7.5, 293.15 K less 273.15 is 20 degrees, a
  // wind direction of 1.5708 rad is about 90 degrees, and the older intensity of 0.5 is read as a
  // rate of 5. A time without minutes is refused as a whole, so the date stays as well. Oktas win
  // over the cloud state, a visual range of 100000 counts as no fog and is stored as 0, and a road
  // condition without a friction value gives 1.
  const Case cases[] = {
      {"date and time", "<TimeOfDay dateTime=\"2024-03-05T07:30:00\" animation=\"true\"/>",
       [](const ScenarioEnvironment& e) {
         EXPECT_EQ(e.date, (std::array<int32_t, 3>{2024, 3, 5}));
         EXPECT_FLOAT_EQ(e.hour, 7.5f);
         EXPECT_TRUE(e.animate);
       }},
      {"the hour alone", "<TimeOfDay dateTime=\"2024-03-05T07\"/>",
       [&](const ScenarioEnvironment& e) {
         EXPECT_EQ(e.date, start.date);
         EXPECT_EQ(e.hour, start.hour);
       }},
      {"oktas over the state",
       "<Weather fractionalCloudCover=\"fourOktas\" cloudState=\"overcast\"/>",
       [](const ScenarioEnvironment& e) { EXPECT_EQ(e.cloud, 4); }},
      {"cloudy", "<Weather cloudState=\"cloudy\"/>",
       [](const ScenarioEnvironment& e) { EXPECT_EQ(e.cloud, 5); }},
      {"no cloud state", "<Weather/>",
       [&](const ScenarioEnvironment& e) {
         EXPECT_EQ(e.cloud, 2);
         EXPECT_EQ(e.temperature, start.temperature);
       }},
      {"293.15 K", "<Weather temperature=\"293.15\"/>",
       [](const ScenarioEnvironment& e) { EXPECT_NEAR(e.temperature, 20.0f, 1e-4f); }},
      {"clear sight", "<Weather><Fog visualRange=\"100000\"/></Weather>",
       [](const ScenarioEnvironment& e) { EXPECT_EQ(e.fog, 0.0f); }},
      {"fog", "<Weather><Fog visualRange=\"200\"/></Weather>",
       [](const ScenarioEnvironment& e) { EXPECT_EQ(e.fog, 200.0f); }},
      {"older intensity",
       "<Weather><Precipitation precipitationType=\"rain\" intensity=\"0.5\"/></Weather>",
       [](const ScenarioEnvironment& e) {
         EXPECT_EQ(e.precip, 1);
         EXPECT_FLOAT_EQ(e.precipRate, 5.0f);
       }},
      {"snow rate",
       "<Weather><Precipitation precipitationType=\"snow\" "
       "precipitationIntensity=\"3\"/></Weather>",
       [](const ScenarioEnvironment& e) {
         EXPECT_EQ(e.precip, 2);
         EXPECT_FLOAT_EQ(e.precipRate, 3.0f);
       }},
      {"wind", "<Weather><Wind direction=\"1.5708\" speed=\"4\"/></Weather>",
       [](const ScenarioEnvironment& e) {
         EXPECT_NEAR(e.wind[1], 90.0f, 0.01f);
         EXPECT_FLOAT_EQ(e.wind[0], 4.0f);
       }},
      {"a road without friction", "<RoadCondition wetness=\"lowFlooded\"/>",
       [](const ScenarioEnvironment& e) {
         EXPECT_EQ(e.friction, 1.0f);
         EXPECT_EQ(e.wetness, 3);
       }},
      {"numbers that are none", "<Weather temperature=\"nan\"><Fog visualRange=\"inf\"/></Weather>",
       [&](const ScenarioEnvironment& e) {
         EXPECT_EQ(e.temperature, start.temperature);
         EXPECT_EQ(e.fog, 0.0f);
       }},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string((std::string("<Environment>") + c.xml + "</Environment>").c_str()));
    // A fresh environment for each case, so that no field carries over from the one before;
    // reading any Environment element is expected to switch it on.
    ScenarioEnvironment env;
    readOscEnvironment(doc.document_element(), env);
    EXPECT_TRUE(env.enabled) << c.what;
    SCOPED_TRACE(c.what);
    c.check(env);
  }
}
