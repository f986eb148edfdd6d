/*
 * Checks the text an OpenSCENARIO export writes for numbers, parameter references, positions and
 * traffic signals. Most tests put a scenario and a small map into an XoscWriter and compare its
 * strings, or the XML parsed back with pugixml. The writer also takes the statistics of the
 * OpenDRIVE export, which link a map road to its exported id, lane ids and start offset: lane
 * positions and signals need them filled, while plain values and actor points do with empty ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "openscenario/xosc_import.h"
#include "openscenario/xosc_signals.h"
#include "xosc_fixtures.h"

using namespace tarvane;

// Text keeps six significant digits, so 1234567 turns into 1.23457e+06. Values next to zero become
// a plain 0 without a minus sign: 1e-10 is dropped while 2e-9 is still written, so the cut lies
// between the two.
TEST(XoscValues, NumberText) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {13.9, "13.9"},
      {1e-10, "0"},
      {-1e-10, "0"},
      {-0.0, "0"},
      {1234567.0, "1.23457e+06"},
      {-0.25, "-0.25"},
      {2e-9, "2e-09"},
      {100000.0, "100000"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

TEST(XoscValues, ValueTextReferencesBoundParameters) {
  Scenario s;
  bindParameter(s, "gap", 20.0f, "event.0.gap");
  bindParameter(s, "v", 10.0f, "actor.0.speed");
  bindParameter(s, "offset", 1.0f, "event.0.offset");
  bindParameter(s, "s", 40.0f, "actor.1.s");
  bindParameter(s, "d", 1.0f, "event.0.delay");
  s.bindings.push_back({"event.1.gap", 9});  // a parameter that is not there
  const ScenarioMap m = straightRoadMap();
  const OdrStats stats;
  const XoscWriter w(m.net, m.cache, s, stats);
  struct Case {
    const char* path;
    float value;
    double scale, add;
    const char* text;
  };
  // The text stands for value * scale + add, with the parameter's name in place of the value when
  // the path is bound. A scale of 1 or an add of 0 leaves no trace, and a negative add becomes a
  // subtraction. Unbound, 2.5 is worked out at once: 2.5 * 3.6 + 1 = 10.
  const Case cases[] = {
      {"event.0.gap", 20.0f, 1.0, 0.0, "$gap"},
      {"actor.0.speed", 10.0f, 3.6, 0.0, "${$v * 3.6}"},
      {"event.0.offset", 1.0f, -1.0, 0.0, "${$offset * -1}"},
      {"actor.1.s", 40.0f, 1.0, -12.5, "${$s - 12.5}"},
      {"event.0.delay", 1.0f, 2.0, 0.5, "${$d * 2 + 0.5}"},
      {"event.0.delay", 1.0f, 1.0 + 1e-12, 1e-12, "$d"},  // not worth an expression
      {"event.1.gap", 7.0f, 1.0, 0.0, "7"},               // bound to nothing valid
      {"event.0.target", 2.5f, 3.6, 1.0, "10"},           // unbound: computed
      {"event.0.target", 0.1f, 3.0, 0.0, "0.3"},          // in double precision
  };
  for (const Case& c : cases) EXPECT_EQ(w.valueText(c.path, c.value, c.scale, c.add), c.text);
}

TEST(XoscValues, ParameterNamesBecomeIdentifiers) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> identifiers;
  };
  // Names are turned in order: bytes an identifier cannot hold become underscores, a leading digit
  // gets one in front, and a name already taken gets the first free number from 2 up. In the last
  // row a-b finds a_b and a_b_2 taken and ends as a_b_3; the real a_b_2 then comes too late and
  // becomes a_b_2_2.
  const Case cases[] = {
      {{"gap", "Ego_Speed2"}, {"gap", "Ego_Speed2"}},
      {{"G-ap"}, {"G_ap"}},
      {{"9lives", "_x"}, {"_9lives", "_x"}},
      {{"", " "}, {"_", "__2"}},             // both "_"
      {{"Gr\xc3\xbc\xc3\x9f"}, {"Gr____"}},  // each byte of a UTF-8 letter
      {{"a b", "a_b", "a-b", "a_b_2"}, {"a_b", "a_b_2", "a_b_3", "a_b_2_2"}},
  };
  for (const Case& c : cases) {
    std::vector<ScenarioParameter> params;
    for (const std::string& n : c.names) params.push_back(ScenarioParameter{n});
    EXPECT_EQ(parameterIdentifiers(params), c.identifiers) << c.names.front();
  }
  // References use the same names, so the $name of a field is declared.
  Scenario s;
  bindParameter(s, "G-ap", 20.0f, "event.0.gap");
  const ScenarioMap m = straightRoadMap();
  const OdrStats stats;
  const XoscWriter w(m.net, m.cache, s, stats);
  EXPECT_EQ(w.valueText("event.0.gap", 20.0f, 1.0, 0.0), "$G_ap");
}

TEST(XoscValues, LanePositionsOnTheExportedRoad) {
  const XoscMap<StraightRoadMap> x(straightRoadMap());
  const uint32_t road = x.map.road;
  const OdrRoadRef& ref = x.stats.roadMap.at(road);
  Scenario s;
  bindParameter(s, "far", 900.0f, "actor.0.s");
  bindParameter(s, "side", 0.5f, "actor.0.lateral");
  const XoscWriter w(x.map.net, x.map.cache, s, x.stats);
  struct Case {
    const char* name;
    int32_t lane;
    float s, lateral;
    bool reversed;
    const char* sPath;
    const char* lateralPath;
    std::string expectS, expectOffset;
  };
  // An s written as a number is held half a metre inside both road ends, so 600 lands here and 0.2
  // on 0.5. The attribute is compared as text, hence numberText.
  const std::string end = numberText(ref.length - 0.5);
  // Lateral is positive to the right on the map but to the left in OpenDRIVE, so 0.3 comes out as
  // -0.3. A bound s skips the limits at the road ends: 900 is still written as a bare reference.
  const Case cases[] = {
      {"near the start", 4, 0.2f, 0.0f, false, "", "", "0.5", "0"},
      {"inside", 4, 120.0f, 0.0f, false, "", "", "120", "0"},
      {"past the end", 4, 600.0f, 0.0f, false, "", "", end, "0"},
      {"to the right", 4, 50.0f, 0.3f, false, "", "", "50", "-0.3"},
      {"bound, outside the road", 4, 900.0f, 0.5f, false, "actor.0.s", "actor.0.lateral", "$far",
       "${$side * -1}"},
      {"paths without parameters", 4, 50.0f, 0.5f, false, "actor.1.s", "actor.1.lateral", "50",
       "-0.5"},
      {"reversed", 1, 50.0f, 0.0f, true, "", "", "50", "0"},
  };
  for (const Case& c : cases) {
    const std::string text = xmlOf([&](XmlOut& xml) {
      EXPECT_TRUE(
          w.lanePosition(xml, road, c.lane, c.s, c.lateral, c.reversed, c.sPath, c.lateralPath));
    });
    pugi::xml_document doc;
    ASSERT_TRUE(parseFragment(doc, text)) << c.name;
    EXPECT_EQ(attrAt(doc, "//LanePosition/@roadId"), std::to_string(ref.road)) << c.name;
    EXPECT_EQ(attrAt(doc, "//LanePosition/@laneId"), std::to_string(ref.laneIds[size_t(c.lane)]))
        << c.name;
    EXPECT_EQ(attrAt(doc, "//LanePosition/@s"), c.expectS) << c.name;
    EXPECT_EQ(attrAt(doc, "//LanePosition/@offset"), c.expectOffset) << c.name;
    EXPECT_EQ(attrAt(doc, "//LanePosition/Orientation/@h"), c.reversed ? "3.14159265" : "(none)")
        << c.name;
    // Closed by its end tag either way, never as an empty element.
    EXPECT_NE(text.find("</LanePosition>"), std::string::npos) << c.name;
    EXPECT_EQ(text.find("LanePosition/>"), std::string::npos) << c.name;
  }
  // A road or lane the OpenDRIVE file does not have writes nothing.
  for (const std::pair<uint32_t, int32_t>& at : std::vector<std::pair<uint32_t, int32_t>>{
           {road + 100, 4}, {road, -1}, {road, int32_t(ref.laneIds.size())}}) {
    // Index laneIds.size() is the first one past the last lane. A refused position must leave the
    // output empty, or a half-written element would stay in the document.
    const std::string text = xmlOf([&](XmlOut& xml) {
      EXPECT_FALSE(w.lanePosition(xml, at.first, at.second, 10.0f, 0.0f, false));
    });
    EXPECT_EQ(text, "");
  }
  // A LanePos without a lane stands on lane index 0.
  XoscLanePlace place;
  // lanePosition refuses a lane index of -1 above, but here it is taken as 0 and the call
  // succeeds.
  ASSERT_TRUE(w.lanePlaceOf(LanePos{road, -1, 30.0f, 0.0f}, "", place));
  EXPECT_EQ(place.lane, ref.laneIds[0]);
}

TEST(XoscValues, BoundStartMovesByTheRoadsSetback) {
  const XoscMap<JunctionMap> x(fourArmJunction(ControlSignals, true));
  const OdrRoadRef& east = x.stats.roadMap.at(x.map.east);
  ASSERT_GT(east.sOffset, 1.0);  // starts at the junction, behind its setback
  Scenario s;
  bindParameter(s, "s", 40.0f, "actor.0.s");
  const XoscWriter w(x.map.net, x.map.cache, s, x.stats);
  XoscLanePlace place;
  ASSERT_TRUE(w.lanePlace(x.map.east, 1, 40.0f, 0.0f, false, "actor.0.s", "", place));
  // The exported road starts sOffset metres into the map's road, so that length comes off the
  // map's s: with an offset of 12, an s of 40 would mean 28 in the file.
  EXPECT_EQ(place.s, "${$s - " + numberText(east.sOffset) + "}");
}

TEST(XoscValues, ShortRoadHoldsEverySAtHalfAMetre) {
  const XoscMap<ScenarioMap> x(stubStreet());
  const Scenario s;
  const XoscWriter w(x.map.net, x.map.cache, s, x.stats);
  // 0 and 0.4 lie before the half metre kept free at the start, and 10 is held back by the road's
  // end. On a road this short the limit at the end must not pull the result below 0.5.
  for (const float at : {0.0f, 0.4f, 10.0f}) {
    XoscLanePlace place;
    ASSERT_TRUE(w.lanePlace(firstRoad(x.map), 0, at, 0.0f, false, {}, {}, place));
    EXPECT_EQ(place.s, "0.5") << at;
  }
}

// The map's s runs along the 3D curve, OpenDRIVE's along the plan: on a 10 %
// grade 100.5 m of curve are 100 m of plan, and every player reads the latter.
TEST(XoscValues, SOnAGradeIsPlanLength) {
  const XoscMap<ScenarioMap> x(gradedStreet());
  const uint32_t road = firstRoad(x.map);
  // The grade makes the curve sqrt(1 + 0.1 * 0.1) = 1.005 times as long as the plan, so 201 m of
  // curve belong to 200 m of plan.
  ASSERT_NEAR(x.map.cache.findRoad(road)->curve.length, 201.0, 0.1);
  const Scenario s;
  const XoscWriter w(x.map.net, x.map.cache, s, x.stats);
  XoscLanePlace place;
  ASSERT_TRUE(w.lanePlace(road, 1, 100.5f, 0.0f, false, {}, {}, place));
  EXPECT_NEAR(std::atof(place.s.c_str()), 100.0, 0.02) << place.s;
  EXPECT_NEAR(w.planS(road, 201.0), x.stats.roadMap.at(road).length, 0.02);

  // A bound s is a distance along the curve too: the whole reference goes
  // into plan length, for its value and for others.
  Scenario bound;
  bindParameter(bound, "s", 100.5f, "actor.0.s");
  const XoscWriter b(x.map.net, x.map.cache, bound, x.stats);
  XoscLanePlace ref;
  ASSERT_TRUE(b.lanePlace(road, 1, 100.5f, 0.0f, false, "actor.0.s", "", ref));
  // The factor is plan over curve, 1 / 1.005 = 0.995. rfind from position 0 tests for a prefix,
  // which leaves the later digits open.
  EXPECT_EQ(ref.s.rfind("${$s * 0.99", 0), 0u) << ref.s;
  OscImport reader(x.map.net, x.map.cache, nullptr);
  // The writer was given s = 100.5 only. Reading its expression back with other values shows that
  // it holds for them too: 50 m of curve must give about 49.75 m of plan.
  for (const double s : {100.5, 50.0, 180.0}) {
    reader.paramValues["s"] = s;
    EXPECT_NEAR(reader.evaluate(ref.s.c_str(), -1.0), b.planS(road, s), 0.005) << s;
  }
}

TEST(XoscValues, WorldPositionAndHeading) {
  // The map has y up and z to the south, OpenSCENARIO has z up and y to the north, so (1.5, 2, 3)
  // is written as x 1.5, y -3, z 2.
  const std::string text =
      xmlOf([](XmlOut& xml) { worldPosition(xml, vec3(1.5f, 2.0f, 3.0f), 0.25f); });
  EXPECT_EQ(text, "<WorldPosition x=\"1.5\" y=\"-3\" z=\"2\" h=\"0.25\" p=\"0\" r=\"0\"/>\n");
  // The arguments are the direction's x and z on the map, so north is z = -1. Angles grow
  // counter-clockwise from east; for west either sign of pi is the same direction.
  EXPECT_NEAR(headingOf(1.0f, 0.0f), 0.0f, 1e-6f);             // east
  EXPECT_NEAR(headingOf(0.0f, -1.0f), kPi / 2.0f, 1e-6f);      // north
  EXPECT_NEAR(std::fabs(headingOf(-1.0f, 0.0f)), kPi, 1e-6f);  // west
}

TEST(XoscValues, ActorPointAndAcrossTheRoad) {
  const StraightRoadMap m = straightRoadMap();
  const Scenario s;
  const OdrStats stats;
  const XoscWriter w(m.net, m.cache, s, stats);
  const Profile& profile = m.net.findRoad(m.road)->profile;
  // The road runs east, so its right (positive lateral) is +z, south.
  struct Case {
    int32_t lane;
    float lateral;
  };
  for (const Case c : {Case{5, 0.0f}, Case{6, 1.0f}, Case{1, 0.0f}, Case{0, -0.5f}}) {
    ScenarioActor a = actorAt("P", m.road, c.lane, 100.0f);
    a.lateral = c.lateral;
    vec3 point, across;
    ASSERT_TRUE(w.actorPoint(a, point, across));
    const float t = profile.laneCenterOffset(c.lane, 100.0f) + c.lateral;
    EXPECT_NEAR(point.x, 100.0f, 1e-3f);
    EXPECT_NEAR(point.z, t, 1e-3f);
    // The point across lies one metre beyond the opposite edge: from the right half (t > 0) past
    // boundary 0, from the left half past the last boundary, whose index equals the number of
    // lanes.
    const float farEdge = t > 0.0f
                              ? profile.boundaryAt(0, 100.0f) - 1.0f
                              : profile.boundaryAt(int32_t(profile.lanes.size()), 100.0f) + 1.0f;
    EXPECT_NEAR(across.z, farEdge, 1e-3f) << c.lane;
  }
  vec3 point, across;
  EXPECT_FALSE(w.actorPoint(actorAt("P", m.road + 50, 1, 10.0f), point, across));
  EXPECT_FALSE(w.actorPoint(actorAt("P", m.road, 7, 10.0f), point, across));
  EXPECT_FALSE(w.actorPoint(actorAt("P", m.road, -1, 10.0f), point, across));
}

TEST(XoscValues, EgoStepsSignalsAndTheFirstFailure) {
  const XoscMap<JunctionMap> x(fourArmJunction(ControlSignals, true));
  Scenario s;
  s.actors = {actorAt("A", x.map.west, 1, 10.0f), actorAt("B", x.map.west, 1, 30.0f),
              actorAt("C", x.map.west, 1, 50.0f)};
  XoscWriter none(x.map.net, x.map.cache, s, x.stats);
  EXPECT_EQ(none.egoIndex(), 0);
  s.actors[1].ego = s.actors[2].ego = true;
  XoscWriter w(x.map.net, x.map.cache, s, x.stats);
  EXPECT_EQ(w.egoIndex(), 1);  // the first of two

  EXPECT_EQ(w.stepName(x.map.node, 0), "EW");
  EXPECT_EQ(w.stepName(x.map.node, 1), "NS");
  EXPECT_EQ(w.stepName(x.map.node, 2), "");
  EXPECT_EQ(w.stepName(x.map.node, -1), "");
  ASSERT_EQ(x.stats.controllers.size(), 1u);
  for (const auto& [road, signal] : x.stats.controllers[0].approaches)
    EXPECT_EQ(w.signalIdFor(x.map.node, road), signal);
  // The loop above would also pass with an empty list of approaches; this makes sure the west arm
  // has a signal. 0 stands for none.
  EXPECT_NE(w.signalIdFor(x.map.node, x.map.west), 0);
  EXPECT_EQ(w.signalIdFor(x.map.node, 999), 0);
  EXPECT_EQ(w.signalIdFor(x.map.node + 999, x.map.west), 0);

  // fail returns false, so a method can report and give up in one statement, and a later message
  // does not replace the first.
  EXPECT_FALSE(w.fail("first"));
  EXPECT_FALSE(w.fail("second"));
  EXPECT_EQ(w.error(), "first");
}

TEST(XoscSignals, LampStates) {
  struct Case {
    const char* state;
    int32_t lamps;
    const char* text;
  };
  // Three lamps run red, yellow, green and two run red, green. A 2-lamp head shows red for the
  // states here other than green and off, and an unknown name falls back to red. "red;yellow" is
  // one state name in spite of its semicolon.
  const Case cases[] = {
      {"green", 3, "off;off;on"},     {"yellow", 3, "off;on;off"},
      {"red;yellow", 3, "on;on;off"}, {"yellow flashing", 3, "off;flashing;off"},
      {"off", 3, "off;off;off"},      {"red", 3, "on;off;off"},
      {"Green", 3, "on;off;off"},  // exact names only
      {"green", 1, "off;off;on"},  // any count but 2 is a 3-lamp head
      {"green", 2, "off;on"},         {"yellow", 2, "on;off"},
      {"red;yellow", 2, "on;off"},    {"yellow flashing", 2, "on;off"},
      {"off", 2, "off;off"},          {"red", 2, "on;off"},
  };
  for (const Case& c : cases) EXPECT_EQ(lampStates(c.state, c.lamps), c.text) << c.state;
}

TEST(XoscSignals, ControllersPhasesAndStates) {
  EXPECT_EQ(trafficSignalsXml({}), "");
  OdrController c;
  c.junction = 7;
  c.offset = 1e-13;
  c.signalIds = {11, 12};
  c.lamps = {3, 2};
  // signalIds, lamps and the states of a phase belong together by index. The phase of 0 seconds is
  // left out and uses up no number, so the unnamed phase at index 2 becomes stage1. Characters
  // with a meaning in XML turn into underscores in names.
  c.phases = {{"", 20.0, {"green", "green"}},
              {"skipped", 0.0, {"red", "red"}},
              {"", 3.0, {"yellow"}},  // the pedestrian head has no state: red
              {"A<B>", 5.0, {"red", "red"}}};
  OdrController d;
  d.junction = 9;
  d.offset = 5.0;
  d.signalIds = {21};
  d.phases = {{"\"go\" & stop", 4.5, {"green"}}};
  const std::string text = trafficSignalsXml({c, d});
  EXPECT_EQ(text.rfind("    <TrafficSignals>\n", 0), 0u) << text;
  pugi::xml_document doc;
  ASSERT_TRUE(parseFragment(doc, text));
  EXPECT_EQ(attrAt(doc, "//TrafficSignalController[1]/@name"), "junction_7");
  EXPECT_EQ(attrAt(doc, "//TrafficSignalController[1]/@delay"), "0");
  EXPECT_EQ(attrAt(doc, "//TrafficSignalController[2]/@name"), "junction_9");
  EXPECT_EQ(attrAt(doc, "//TrafficSignalController[2]/@delay"), "5");
  EXPECT_EQ(countOf(doc, "//TrafficSignalController[1]/Phase"), 3);
  struct Row {
    const char* xpath;
    const char* value;
  };
  const Row rows[] = {
      {"//TrafficSignalController[1]/Phase[1]/@name", "stage0"},
      {"//TrafficSignalController[1]/Phase[1]/@duration", "20"},
      {"//TrafficSignalController[1]/Phase[2]/@name", "stage1"},
      {"//TrafficSignalController[1]/Phase[3]/@name", "A_B_"},
      {"//TrafficSignalController[1]/Phase[1]/TrafficSignalState[1]/@trafficSignalId", "11"},
      {"//TrafficSignalController[1]/Phase[1]/TrafficSignalState[1]/@state", "off;off;on"},
      {"//TrafficSignalController[1]/Phase[1]/TrafficSignalState[2]/@state", "off;on"},
      {"//TrafficSignalController[1]/Phase[2]/TrafficSignalState[1]/@state", "off;on;off"},
      {"//TrafficSignalController[1]/Phase[2]/TrafficSignalState[2]/@state", "on;off"},
      {"//TrafficSignalController[2]/Phase[1]/@name", "_go_ _ stop"},
      {"//TrafficSignalController[2]/Phase[1]/@duration", "4.5"},
  };
  for (const Row& r : rows) EXPECT_EQ(attrAt(doc, r.xpath), r.value) << r.xpath;
}
