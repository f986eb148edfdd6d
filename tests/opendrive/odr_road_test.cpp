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
#include "opendrive/odr_curves.h"
#include "opendrive/odr_fit.h"
#include "opendrive/odr_shapes.h"
#include "opendrive/odr_text.h"

using namespace tarvane;

namespace {

std::vector<double> geometryLengths(const std::string& text) {
  pugi::xml_document doc;
  doc.load_string(text.c_str());
  std::vector<double> lengths;
  for (const pugi::xml_node& g :
       doc.child("OpenDRIVE").child("road").child("planView").children("geometry"))
    lengths.push_back(g.attribute("length").as_double());
  return lengths;
}

// Plan point of a geometry at the normalised parameter p.
void pointAt(const OGeometry& g, double p, double& x, double& y) {
  const double u = g.bU * p + g.cU * p * p + g.dU * p * p * p;
  const double v = g.bV * p + g.cV * p * p + g.dV * p * p * p;
  x = g.x + u * std::cos(g.hdg) - v * std::sin(g.hdg);
  y = g.y + u * std::sin(g.hdg) + v * std::cos(g.hdg);
}

}  // namespace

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

TEST(OdrRoad, StretchesAreCutIntoPiecesOfAtMost40Metres) {
  const struct {
    float length;
    std::vector<double> pieces;
  } cases[] = {
      {100.0f, {100.0 / 3, 100.0 / 3, 100.0 / 3}},
      {40.1f, {20.05, 20.05}},
      {40.0f, {40.0}},
      {12.0f, {12.0}},
  };
  for (const auto& c : cases) {
    const OdrExportResult r = exportToText(StraightRoad(c.length).net);
    const std::vector<double> lengths = geometryLengths(r.text);
    ASSERT_EQ(lengths.size(), c.pieces.size()) << c.length;
    for (size_t i = 0; i < lengths.size(); ++i) EXPECT_NEAR(lengths[i], c.pieces[i], 1e-4);
    EXPECT_LT(r.stats.maxDeviation, 1e-4) << c.length;
    // A straight piece is its first-degree term alone, to single-precision noise.
    pugi::xml_document doc;
    doc.load_string(r.text.c_str());
    for (const pugi::xml_node& g :
         doc.child("OpenDRIVE").child("road").child("planView").children("geometry"))
      for (const char* term : {"cU", "dU", "bV", "cV", "dV"})
        EXPECT_LT(std::fabs(g.child("paramPoly3").attribute(term).as_double()), 1e-4) << term;
  }
}

TEST(OdrRoad, TightCurvesAreHalvedUntilTheyFit) {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(30.0f, 0.0f, -30.0f));
  const uint32_t id = net.addRoad(a, b, presetNamed("2-lane street"));
  net.findRoad(id)->ctrl = {vec3(28.0f, 0.0f, 0.0f), vec3(30.0f, 0.0f, -2.0f)};
  GeoCache cache = windowlessCache();
  cache.update(net);
  const RoadCurve& curve = cache.findRoad(id)->curve;
  ORoad road;
  OdrStats stats;
  fitReferenceLine(curve, 0.0, curve.length, road, stats);
  ASSERT_GT(road.planView.size(), 2u);
  double sum = 0.0;
  for (size_t i = 0; i < road.planView.size(); ++i) {
    const OGeometry& g = road.planView[i];
    sum += g.length;
    double worst = 0.0;
    for (int k = 1; k < 8; ++k) {
      double x = 0.0, y = 0.0;
      pointAt(g, k / 8.0, x, y);
      float plan = 0.0f;
      curve.project(vec3(float(x), 0.0f, float(-y)), &plan);
      worst = std::max(worst, double(plan));
    }
    if (g.bU > 1.0) {
      EXPECT_LE(worst, 0.0205) << "piece " << i;
    }
    if (i + 1 < road.planView.size()) {
      double x = 0.0, y = 0.0;
      pointAt(g, 1.0, x, y);
      EXPECT_NEAR(x, road.planView[i + 1].x, 1e-3);
      EXPECT_NEAR(y, road.planView[i + 1].y, 1e-3);
    }
  }
  EXPECT_DOUBLE_EQ(road.length, sum);
  EXPECT_LE(stats.maxDeviation, 0.02);
  ASSERT_EQ(road.elevation.size(), road.planView.size());
  EXPECT_DOUBLE_EQ(road.elevation.back().s, sum - road.planView.back().length);
}

TEST(OdrRoad, ParamPoly3MeetsBothPoses) {
  const OPose a{10.0, 5.0, 0.0, 0.3, 0.0};
  const OPose b{40.0, 25.0, 0.0, 1.2, 0.0};
  const OGeometry g = paramPoly3Between(a, b, 30.0);
  EXPECT_NEAR(g.bU, 30.0, 1e-12);
  EXPECT_NEAR(g.bV, 0.0, 1e-12);
  double x = 0.0, y = 0.0;
  pointAt(g, 1.0, x, y);
  EXPECT_NEAR(x, b.x, 1e-9);
  EXPECT_NEAR(y, b.y, 1e-9);
  const double du = g.bU + 2 * g.cU + 3 * g.dU, dv = g.bV + 2 * g.cV + 3 * g.dV;
  EXPECT_NEAR(std::atan2(dv, du) + g.hdg, b.hdg, 1e-9);
  // A straight pose pair: the length is the distance.
  const OGeometry line = paramPoly3Between({0, 0, 0, 0, 0}, {25, 0, 0, 0, 0}, 25.0);
  EXPECT_NEAR(line.length, 25.0, 1e-9);
  const OPose left = shiftPoseLeft({1.0, 2.0, 3.0, M_PI / 2, 0.1}, 2.0);
  EXPECT_NEAR(left.x, -1.0, 1e-12);
  EXPECT_NEAR(left.y, 2.0, 1e-12);
  EXPECT_EQ(left.z, 3.0);
}

// Connecting-road curves, read by the test's own evaluator: the pieces
// chain from pose to pose, both readings of s agree within 5 mm, lane
// borders as far to the side as the reach never turn back, and the curve
// takes no more pieces than two arcs through it need (fewer bytes).
TEST(OdrRoad, EvenCubicsChainAndRunEvenly) {
  const struct {
    const char* name;
    OPose a, b;
    double reach0, reach1;
    int most;  // pieces
  } cases[] = {
      {"straight", {0, 0, 0, 0, 0}, {30, 0, 0, 0, 0}, 1.75, 1.75, 1},
      {"quarter circle", {0, 0, 0, 0, 0}, {12, 12, 0, M_PI / 2, 0}, 1.75, 1.75, 2},
      {"wide quarter circle", {0, 0, 0, 0, 0}, {40, 40, 0, M_PI / 2, 0}, 1.75, 1.75, 2},
      {"lane change", {0, 0, 0, 0, 0}, {8, 3.5, 0, 0, 0}, 1.75, 1.75, 2},
      {"s bend", {0, 0, 0, 0, 0}, {25, 12, 0, 0, 0}, 1.75, 1.75, 2},
      {"turning back", {0, 0, 0, 0, 0}, {0, 14, 0, M_PI, 0}, 1.75, 1.75, 4},
      {"uneven turn", {0, 0, 0, 0.2, 0}, {30, 8, 0, 1.4, 0}, 1.75, 5.25, 3},
      {"long then sharp", {0, 0, 0, M_PI, 0}, {-31, -7.6, 0, -M_PI / 2, 0}, 1.75, 1.75, 3},
      {"wide lane turning", {0, 0, 0, -0.43, 0}, {4.35, -11.77, 0, -2.03, 0}, 6.0, 1.625, 2},
      // Too tight for arcs: the curve's own pieces.
      {"wide split", {0, 0, 0, 0, 0}, {6.2, -1.0, 0, -0.1, 0}, 9.9, 6.2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<OGeometry> pieces = evenParamPoly3(c.a, c.b, 0.5, c.reach0, c.reach1);
    ASSERT_FALSE(pieces.empty());
    EXPECT_LE(pieces.size(), size_t(c.most));
    double x = c.a.x, y = c.a.y, h = c.a.hdg, apart = 0.0, back = 0.0, total = 0.0, done = 0.0;
    for (const OGeometry& g : pieces) total += g.length;
    for (const OGeometry& g : pieces) {
      EXPECT_NEAR(g.x, x, 1e-6);
      EXPECT_NEAR(g.y, y, 1e-6);
      EXPECT_NEAR(std::sin(g.hdg - h), 0.0, 1e-6);
      LaneEvalGeometry e;
      e.x = g.x;
      e.y = g.y;
      e.hdg = g.hdg;
      e.length = g.length;
      e.kind = 2;
      const double u[4] = {0.0, g.bU, g.cU, g.dU}, v[4] = {0.0, g.bV, g.cV, g.dV};
      std::copy(u, u + 4, e.u);
      std::copy(v, v + 4, e.v);
      e.tabulate();
      EXPECT_NEAR(e.arcAt.back(), g.length, 1e-4);
      double last[2][2] = {};
      for (int k = 0; k <= 400; ++k) {
        const double ds = g.length * k / 400;
        double x0, y0, h0, x1, y1, h1;
        e.at(ds, false, x0, y0, h0);
        e.at(ds, true, x1, y1, h1);
        apart = std::max(apart, std::hypot(x1 - x0, y1 - y0));
        for (int side = 0; side < 2; ++side) {
          const double q = (done + ds) / total;
          const double t =
              (side == 0 ? 1.0 : -1.0) * (c.reach0 + (c.reach1 - c.reach0) * q * q * (3 - 2 * q));
          const double bx = x0 - std::sin(h0) * t, by = y0 + std::cos(h0) * t;
          if (k > 0) {
            const double along =
                (bx - last[side][0]) * std::cos(h0) + (by - last[side][1]) * std::sin(h0);
            back = std::max(back, -along);
          }
          last[side][0] = bx;
          last[side][1] = by;
        }
        x = x0;
        y = y0;
        h = h0;
      }
      done += g.length;
    }
    EXPECT_NEAR(x, c.b.x, 1e-6);
    EXPECT_NEAR(y, c.b.y, 1e-6);
    EXPECT_NEAR(std::sin(h - c.b.hdg), 0.0, 1e-6);
    EXPECT_LE(apart, 0.005);
    EXPECT_LE(back, 0.0);
  }
}

// The arcs and straights of a connecting road that swings wide: each word
// chains from pose to pose and ends on the far pose, never bends tighter
// than the radius, and is no longer than the way round a known path.
TEST(OdrRoad, TurnArcsMeetBothPosesAtTheRadius) {
  const struct {
    const char* name;
    OPose a, b;
    double radius, longest;  // an upper bound from a path of the same kind
  } cases[] = {
      {"straight ahead", {0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, 2.0, 10.0},
      {"quarter to the left", {0, 0, 0, 0, 0}, {3, 3, 0, M_PI / 2, 0}, 3.0, 3.0 * M_PI / 2},
      // Turning back: a half circle of radius 2 to the right and 1 m on.
      {"turning back", {0, 0, 0, 0, 0}, {-1, -4, 0, M_PI, 0}, 2.0, 1.0 + 2.0 * M_PI},
      // A right turn that ends left of its start, only by swinging out first.
      {"right turn ending left", {0, 0, 0, 0, 0}, {3.5, 0.6, 0, -2.33, 0}, 1.4, 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<OGeometry> path = turnArcs(c.a, c.b, c.radius);
    ASSERT_FALSE(path.empty());
    double x = c.a.x, y = c.a.y, h = c.a.hdg, length = 0.0;
    for (const OGeometry& g : path) {
      EXPECT_NEAR(g.x, x, 1e-9);
      EXPECT_NEAR(g.y, y, 1e-9);
      EXPECT_NEAR(std::remainder(g.hdg - h, 2 * M_PI), 0.0, 1e-9);
      EXPECT_TRUE(g.isArc);
      EXPECT_LE(std::fabs(g.curvature), 1.0 / c.radius + 1e-12);
      const double k = g.curvature, l = g.length;
      x = std::fabs(k) < 1e-12 ? x + l * std::cos(h) : x + (std::sin(h + k * l) - std::sin(h)) / k;
      y = std::fabs(k) < 1e-12 ? y + l * std::sin(h) : y - (std::cos(h + k * l) - std::cos(h)) / k;
      h += k * l;
      length += l;
    }
    EXPECT_NEAR(x, c.b.x, 1e-6);
    EXPECT_NEAR(y, c.b.y, 1e-6);
    EXPECT_NEAR(std::remainder(h - c.b.hdg, 2 * M_PI), 0.0, 1e-6);
    EXPECT_LE(length, c.longest + 1e-9);
    EXPECT_GE(length, std::hypot(c.b.x - c.a.x, c.b.y - c.a.y) - 1e-9);
  }
}

TEST(OdrRoad, SignalHeads) {
  ORoad road;
  road.length = 0.6;
  std::vector<int32_t> group;
  int32_t counter = 7;
  OdrStats stats;
  const OSignal first = addSignalHead(road, false, -3.5, "-", "Traffic light", "North", "1000001",
                                      2.0, 1.0, group, counter, stats);
  EXPECT_EQ(first.s, 0.0);  // 1 m back from an end shorter than 1 m
  EXPECT_EQ(first.id, 7);
  EXPECT_EQ(first.name, "Traffic light (North)");
  EXPECT_TRUE(first.dynamic);
  EXPECT_EQ(first.width, 0.3);
  const OSignal second = addSignalHead(road, true, 0.0, "+", "Pedestrian light", "", "1000002", 1.6,
                                       0.6, group, counter, stats);
  EXPECT_EQ(second.s, 1.0);
  EXPECT_EQ(second.name, "Pedestrian light");
  EXPECT_EQ(counter, 9);
  EXPECT_EQ(group, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(stats.signals, 2);
  EXPECT_EQ(road.signals.size(), 2u);
}

TEST(OdrRoad, RoadElementText) {
  ORoad road;
  road.id = 4;
  road.name = "A & B";
  road.length = 20.0;
  road.leftHand = true;
  road.predecessor = {"road", 3, "end"};
  road.successor = {"junction", 2, ""};
  road.planView.push_back(paramPoly3Between({0, 0, 0, 0, 0}, {20, 0, 0, 0, 0}, 20.0));
  road.elevation.push_back({0.0, 1.5, 0.0, 0.0, 0.0});
  road.laneOffsetStart = -1.75;
  OSignal standard;
  standard.type = "1000001";
  standard.orientation = "-";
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
  EXPECT_EQ(bare.find("<link>"), std::string::npos);
}

// Readers take an arc's radius as one over its curvature: the straight
// between two turns, and a curvature the number format writes as 0, are
// lines; the turns stay arcs.
TEST(OdrRoad, StraightPiecesAreLinesNeverArcsOfCurvatureZero) {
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
  ASSERT_EQ(road.planView.size(), 3u);
  std::string text;
  writeRoad(text, road);
  EXPECT_EQ(text.find("curvature=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("<line/>"), std::string::npos) << text;
}

// An S bend with lanes some 25 m wide either side, its centre shifted where
// a lane opens: the map curve's frames lie up to 8 m apart there. Cuts
// between two frames take a heading the chord between them does not have,
// and the pieces beside them must not bend the outer borders back.
TEST(OdrRoad, WideLanesThroughAnSBendKeepMovingForward) {
  auto lane = [](int id, const char* type, const std::string& widths) {
    return "<lane id=\"" + std::to_string(id) + "\" type=\"" + type + "\" level=\"false\">" +
           widths + "</lane>";
  };
  auto width = [](double s, double a, double c, double d) {
    return "<width sOffset=\"" + std::to_string(s) + "\" a=\"" + std::to_string(a) +
           "\" b=\"0\" c=\"" + std::to_string(c) + "\" d=\"" + std::to_string(d) + "\"/>";
  };
  const std::string lanes =
      "<lanes><laneSection s=\"0\"><left>" + lane(2, "none", width(0, 20, 0, 0)) +
      lane(1, "driving", width(0, 3, 0, 0)) +
      "</left><center><lane id=\"0\" type=\"none\" level=\"false\"/></center><right>" +
      lane(-1, "driving", width(0, 3, 0, 0)) +
      lane(-2, "driving",
           width(0, 0, 0, 0) + width(50, 0, 0.02625, -0.000875) + width(70, 3.5, 0, 0)) +
      lane(-3, "none", width(0, 20, 0, 0)) + "</right></laneSection></lanes>";
  // Mirrored across its first heading (sign -1) the bend turns the other
  // way first.
  auto bend = [](double sign) {
    auto geometry = [sign](double s, double x, double y, double hdg, double length,
                           const std::string& shape) {
      return "<geometry s=\"" + std::to_string(s) + "\" x=\"" + std::to_string(x) + "\" y=\"" +
             std::to_string(sign * y) + "\" hdg=\"" + std::to_string(sign * hdg) + "\" length=\"" +
             std::to_string(length) + "\">" + shape + "</geometry>";
    };
    const std::string k = std::to_string(0.02 * sign), minusK = std::to_string(-0.02 * sign);
    return geometry(0, 0, 0, 0.5, 20, "<arc curvature=\"" + k + "\"/>") +
           geometry(20, 15.195069, 12.798630, 0.9, 75,
                    "<spiral curvStart=\"" + k + "\" curvEnd=\"" + minusK + "\"/>") +
           geometry(95, 45.630417, 80.833567, 0.9, 20, "<arc curvature=\"" + minusK + "\"/>");
  };
  const struct {
    const char* name;
    std::string planView;
  } cases[] = {{"left, then right", bend(1.0)}, {"right, then left", bend(-1.0)}};
  for (const auto& c : cases) {
    Network net;
    std::string error;
    ASSERT_TRUE(importOpenDrive(
        net, readXodrText(xodrDocument(xodrRoad("1", 115.0, c.planView, lanes))), "test", &error))
        << error;
    const OdrExportResult r = exportToText(net);
    const LaneEvalDoc doc = readLaneEvalDoc(r.text);
    ASSERT_TRUE(doc.problem.empty()) << doc.problem;
    const LaneEvalBackwards back = laneEvalBackwardsEverywhere(doc);
    EXPECT_LE(back.run, 0.005) << c.name << ": " << back.at;
    EXPECT_LE(r.stats.maxDeviation, 0.02) << c.name;
  }
}

// A road up a slope, s running along it and the cubics in plan: a line,
// spirals and arcs of radius 75 m, lanes 11 m wide each side, imported
// from a file, at grades of 0 to 100 %. Each fits within 2 cm, its lanes
// moving forward, and nothing is noted.
TEST(OdrRoad, SteepSmoothRoadsFitWithinTwoCentimetres) {
  const std::string lanes =
      "<lanes><laneSection s=\"0\"><left><lane id=\"1\" type=\"driving\" level=\"false\"><width "
      "sOffset=\"0\" a=\"11\" b=\"0\" c=\"0\" d=\"0\"/></lane></left><center><lane id=\"0\" "
      "type=\"none\" level=\"false\"/></center><right><lane id=\"-1\" type=\"driving\" "
      "level=\"false\"><width sOffset=\"0\" a=\"11\" b=\"0\" c=\"0\" d=\"0\"/></lane></right>"
      "</laneSection></lanes>";
  // Each geometry starts where the one before ends, found by stepping
  // along its heading.
  double x = 0.0, y = 0.0, hdg = 0.0, s = 0.0;
  std::string planView;
  auto add = [&](double length, double k0, double k1) {
    char shape[96], text[320];
    if (k0 == 0.0 && k1 == 0.0)
      std::snprintf(shape, sizeof shape, "<line/>");
    else if (k0 == k1)
      std::snprintf(shape, sizeof shape, "<arc curvature=\"%.9f\"/>", k0);
    else
      std::snprintf(shape, sizeof shape, "<spiral curvStart=\"%.9f\" curvEnd=\"%.9f\"/>", k0, k1);
    std::snprintf(text, sizeof text,
                  "<geometry s=\"%.9f\" x=\"%.9f\" y=\"%.9f\" hdg=\"%.9f\" length=\"%.9f\">%s"
                  "</geometry>",
                  s, x, y, hdg, length, shape);
    planView += text;
    constexpr int kSteps = 20000;
    for (int i = 0; i < kSteps; ++i) {
      const double u = (i + 0.5) / kSteps * length;
      const double h = hdg + k0 * u + (k1 - k0) * u * u / (2.0 * length);
      x += std::cos(h) * length / kSteps;
      y += std::sin(h) * length / kSteps;
    }
    hdg += (k0 + k1) / 2.0 * length;
    s += length;
  };
  const double k = 1.0 / 75.0;
  add(50, 0, 0);
  add(40, 0, k);
  add(30, k, k);
  add(60, k, -k);
  add(30, -k, -k);
  add(40, -k, 0);
  add(50, 0, 0);
  for (const double grade : {0.0, 0.5, 1.0}) {
    const std::string elevation = "<elevationProfile><elevation s=\"0\" a=\"0\" b=\"" +
                                  std::to_string(grade) + "\" c=\"0\" d=\"0\"/></elevationProfile>";
    Network net;
    std::string error;
    ASSERT_TRUE(importOpenDrive(
        net, readXodrText(xodrDocument(xodrRoad("1", s, planView, elevation + lanes))), "steep",
        &error))
        << error;
    const OdrExportResult r = exportToText(net);
    EXPECT_LE(r.stats.maxDeviation, 0.02) << "grade " << grade;
    EXPECT_TRUE(r.stats.notes.empty()) << "grade " << grade << ": " << r.stats.notes.front();
    const LaneEvalDoc doc = readLaneEvalDoc(r.text);
    ASSERT_TRUE(doc.problem.empty()) << doc.problem;
    EXPECT_LE(laneEvalBackwardsEverywhere(doc).run, 0.005) << "grade " << grade;
  }
}

// A road with two control points at one place turns a corner of 53
// degrees there: no cubic follows it within 2 cm without folding the
// street's lanes back. The piece over the corner rounds it, and the report
// names the road and how far off its line is written; the straights on
// either side stay on the line.
TEST(OdrRoad, ACornerOfTheRoadsLineIsRoundedAndNoted) {
  Network net;
  const float c = std::cos(53.0f * 3.14159265f / 180.0f);
  const float s = std::sin(53.0f * 3.14159265f / 180.0f);
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(40.0f + 40.0f * c, 0.0f, 40.0f * s));
  net.addRoad(a, b, presetNamed("2-lane street"));
  net.roads.back().ctrl = {vec3(40.0f, 0.0f, 0.0f), vec3(40.0f, 0.0f, 0.0f)};
  const OdrExportResult r = exportToText(net);
  EXPECT_GT(r.stats.maxDeviation, 0.02);
  ASSERT_EQ(r.stats.notes.size(), 1u);
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "road %u: the reference line rounds a corner of the road's line, up to %.1f cm "
                "off it, where a closer fit would fold its lanes back",
                net.roads.back().id, r.stats.maxDeviation * 100.0);
  EXPECT_EQ(r.stats.notes.front(), expected);
  const LaneEvalDoc doc = readLaneEvalDoc(r.text);
  ASSERT_TRUE(doc.problem.empty()) << doc.problem;
  const LaneEvalRoad& road = doc.roads.begin()->second;
  double px, py, h;
  road.reference(5.0, false, px, py, h);
  EXPECT_NEAR(py, 0.0, 0.02);
  road.reference(road.length - 5.0, false, px, py, h);
  // The second leg runs along (c, -s) in the file's axes, y being minus the map's z.
  const double along = (px - 40.0) * c - py * s, off = (px - 40.0) * s + py * c;
  EXPECT_GT(along, 20.0);
  EXPECT_NEAR(off, 0.0, 0.02);
}
