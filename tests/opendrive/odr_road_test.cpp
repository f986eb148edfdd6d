/*
 * Checks the text written for a single road, from the number format up to the whole road element.
 * Records are filled by hand, passed to writeRoad, and the resulting string is searched for the
 * fragments that matter. Number formatting underlies the rest: the rule that tiny values become 0
 * also decides whether a piece of the plan view is written as an arc or a line. Signal heads are
 * tested on the record itself, before any text is made.
 */
#include "opendrive/odr_road.h"

#include <gtest/gtest.h>

#include <cmath>
#include <pugixml.hpp>

#include "import/odr_import.h"
#include "import/xodr_fixtures.h"
#include "import/xodr_map.h"
#include "odr_fixtures.h"
#include "odr_lane_eval.h"
#include "odr_structure.h"
#include "opendrive/odr_shapes.h"
#include "opendrive/odr_text.h"

using namespace tarvane;

// Nine significant digits are kept, so a float widened to double shows its rounding: 3.2f gives
// 3.20000005. Magnitudes below 1e-12 become a plain 0 without a sign, while 1e-12 itself is kept.
TEST(OdrRoad, OdrNumberFormat) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {9e-13, "0"},
      {-9e-13, "0"},
      {1e-12, "1e-12"},
      {3.5, "3.5"},
      {-2.25, "-2.25"},
      {double(3.2f), "3.20000005"},
      {1234567890.0, "1.23456789e+09"},
      {0.1234567891, "0.123456789"},
      {double(0.35f), "0.349999994"},
      {double(0.8f), "0.800000012"},
  };
  for (const auto& c : cases) EXPECT_EQ(odrNumber(c.x), c.text) << c.x;
}

// The counter hands out ids across calls, here 7 and 8, leaving 9 for the next head. Each id also
// joins the group, and each head is both stored on the road and returned.
TEST(OdrRoad, SignalHeads) {
  ORoad road;
  road.length = 0.6;
  std::vector<int32_t> group;
  int32_t counter = 7;
  OdrStats stats;
  const OSignal first = addSignalHead(road, false, -3.5, "-", "Traffic light", "North", "1000001",
                                      2.0, 1.0, group, counter, stats);
  EXPECT_EQ(first.s, 0.3);  // the middle of a road shorter than 2 m
  EXPECT_EQ(first.id, 7);
  EXPECT_EQ(first.name, "Traffic light (North)");
  EXPECT_TRUE(first.dynamic);
  EXPECT_EQ(first.width, 0.3);
  const OSignal second = addSignalHead(road, true, 0.0, "+", "Pedestrian light", "", "1000002", 1.6,
                                       0.6, group, counter, stats);
  // With 0.6 m of road both orientations end up at the same middle, 0.3. The empty label leaves
  // the name without brackets.
  EXPECT_EQ(second.s, 0.3);
  EXPECT_EQ(second.name, "Pedestrian light");
  EXPECT_EQ(counter, 9);
  EXPECT_EQ(group, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(stats.signals, 2);
  EXPECT_EQ(road.signals.size(), 2u);
}

// The two signals differ on purpose. The first has type 1000001, a value and orientation "-"; the
// second has type 205, no value and two lanes of validity, which brings out the country, the
// optional value attribute, the heading offset and the nested form.
TEST(OdrRoad, RoadElementText) {
  ORoad road;
  road.id = 4;
  road.name = "A & B";
  road.length = 20.0;
  road.leftHand = true;
  road.predecessor = {"road", 3, "end"};
  // A junction link carries no contact point, and the empty string leaves the attribute out.
  road.successor = {"junction", 2, ""};
  road.planView.push_back(paramPoly3Between({0, 0, 0, 0, 0}, {20, 0, 0, 0, 0}, 20.0));
  road.elevation.push_back({0.0, 1.5, 0.0, 0.0, 0.0});
  road.laneOffsetStart = -1.75;
  OSignal standard;
  standard.type = "1000001";
  standard.orientation = "-";
  // A value of 0 that was set must still be written; the second signal never sets one and gets no
  // value attribute.
  standard.value = 0.0;
  OSignal national;
  national.type = "205";
  national.validity = {-1, -2};
  national.text = "<stop>";
  road.signals = {standard, national};
  road.barriers.push_back({2.0, 10.0, -5.0, -5.0, 0.0, 0.3, 0.8, "Guard rail"});
  road.tunnels.push_back({4.0, 6.0});
  std::string text;
  writeRoad(text, road);
  // Each fragment is searched for on its own, so their order, and the plan view and elevation
  // between them, are not pinned here.
  const char* const expected[] = {
      "  <road name=\"A &amp; B\" length=\"20\" id=\"4\" junction=\"-1\" rule=\"LHT\">\n"
      "    <link>\n"
      "      <predecessor elementType=\"road\" elementId=\"3\" contactPoint=\"end\"/>\n"
      "      <successor elementType=\"junction\" elementId=\"2\"/>\n"
      "    </link>\n"
      "    <type s=\"0\" type=\"town\"/>\n",
      "    <lateralProfile/>\n",
      "      <laneOffset s=\"0\" a=\"-1.75\" b=\"0\" c=\"0\" d=\"0\"/>\n",
      "      <object id=\"4-barrier-0\" name=\"Guard rail\" type=\"barrier\" s=\"2\" t=\"-5\" "
      "zOffset=\"0\" validLength=\"0\" orientation=\"none\" length=\"10\" width=\"0.3\" "
      "height=\"0.8\" hdg=\"0\" pitch=\"0\" roll=\"0\">\n"
      "        <repeat s=\"2\" length=\"10\" distance=\"0\" tStart=\"-5\" tEnd=\"-5\" "
      "heightStart=\"0.8\" heightEnd=\"0.8\" zOffsetStart=\"0\" zOffsetEnd=\"0\" "
      "widthStart=\"0.3\" widthEnd=\"0.3\"/>\n"
      "      </object>\n"
      "      <tunnel s=\"4\" length=\"6\" name=\"tunnel\" id=\"4-tunnel-0\" type=\"standard\" "
      "lighting=\"0.5\" daylight=\"0\"/>\n"
      "    </objects>\n",
      "      <signal s=\"0\" t=\"0\" id=\"0\" name=\"\" dynamic=\"no\" orientation=\"-\" "
      "zOffset=\"1.8\" country=\"OpenDRIVE\" type=\"1000001\" subtype=\"-1\" value=\"0\" "
      "height=\"0.8\" width=\"0.8\" hOffset=\"3.14159265\" pitch=\"0\" roll=\"0\"/>\n",
      "      <signal s=\"0\" t=\"0\" id=\"0\" name=\"\" dynamic=\"no\" orientation=\"+\" "
      "zOffset=\"1.8\" country=\"DE\" type=\"205\" subtype=\"-1\" height=\"0.8\" width=\"0.8\" "
      "hOffset=\"0\" pitch=\"0\" roll=\"0\" text=\"&lt;stop&gt;\">\n"
      "        <validity fromLane=\"-1\" toLane=\"-1\"/>\n"
      "        <validity fromLane=\"-2\" toLane=\"-2\"/>\n"
      "      </signal>\n"
      "    </signals>\n"
      "  </road>\n",
  };
  for (const char* part : expected) EXPECT_NE(text.find(part), std::string::npos) << part;

  // Without signals, objects or a speed: no signals element, self-closing objects.
  ORoad plain;
  plain.speed = 30.0;
  std::string bare;
  writeRoad(bare, plain);
  EXPECT_EQ(bare.find("<signals"), std::string::npos);
  EXPECT_NE(bare.find("    <objects/>\n  </road>\n"), std::string::npos);
  EXPECT_NE(bare.find("    <type s=\"0\" type=\"town\">\n      <speed max=\"30\" unit=\"km/h\"/>\n"
                      "    </type>\n"),
            std::string::npos);
  // Neither a predecessor nor a successor was set, so the link element is left out altogether.
  EXPECT_EQ(bare.find("<link>"), std::string::npos);
}

// Readers take an arc's radius as one over its curvature: the straight
// between two turns, and a curvature the number format writes as 0, are
// lines; the turns stay arcs.
TEST(OdrRoad, StraightPiecesAreLinesNeverArcsOfCurvatureZero) {
  // 4e-13 is not zero, yet it would be written as 0, so it must become a line as well.
  const struct {
    double curvature;
    const char* shape;
  } cases[] = {
      {0.25, "<arc curvature=\"0.25\"/>"}, {0.0, "<line/>"}, {-0.0, "<line/>"}, {4e-13, "<line/>"},
      {-0.5, "<arc curvature=\"-0.5\"/>"},
  };
  for (const auto& c : cases) {
    ORoad road;
    OGeometry g;
    g.length = 6.36;
    // Set in every case, so the writer has to choose the line from the curvature and not from this
    // flag.
    g.isArc = true;
    g.curvature = c.curvature;
    road.planView.push_back(g);
    std::string text;
    writeRoad(text, road);
    EXPECT_NE(text.find("        " + std::string(c.shape) + "\n      </geometry>"),
              std::string::npos)
        << c.curvature << ":\n"
        << text;
  }
  // A left turn, a straight, a left turn: the writer's own words of arcs.
  ORoad road;
  road.planView = turnArcs({0, 0, 0, 0, 0}, {20, 8, 0, 0, 0}, 3.0);
  // Makes sure there is a middle piece between the two turns; without it the search for a line
  // below would have nothing to find.
  ASSERT_EQ(road.planView.size(), 3u);
  std::string text;
  writeRoad(text, road);
  // The closing quote in the pattern matters: a curvature such as 0.25 also starts with 0 but does
  // not match.
  EXPECT_EQ(text.find("curvature=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("<line/>"), std::string::npos) << text;
}
