#include "opendrive/odr_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <pugixml.hpp>

#include "import/odr_import.h"
#include "import/xodr_fixtures.h"
#include "import/xodr_map.h"
#include "odr_fixtures.h"
#include "odr_lane_eval.h"
#include "odr_structure.h"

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

}  // namespace

TEST(OdrFit, StretchesAreCutIntoPiecesOfAtMost40Metres) {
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

TEST(OdrFit, TightCurvesAreHalvedUntilTheyFit) {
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
      planPointAt(g, k / 8.0, x, y);
      float plan = 0.0f;
      curve.project(vec3(float(x), 0.0f, float(-y)), &plan);
      worst = std::max(worst, double(plan));
    }
    if (g.bU > 1.0) {
      EXPECT_LE(worst, 0.0205) << "piece " << i;
    }
    if (i + 1 < road.planView.size()) {
      double x = 0.0, y = 0.0;
      planPointAt(g, 1.0, x, y);
      EXPECT_NEAR(x, road.planView[i + 1].x, 1e-3);
      EXPECT_NEAR(y, road.planView[i + 1].y, 1e-3);
    }
  }
  EXPECT_DOUBLE_EQ(road.length, sum);
  EXPECT_LE(stats.maxDeviation, 0.02);
  ASSERT_EQ(road.elevation.size(), road.planView.size());
  EXPECT_DOUBLE_EQ(road.elevation.back().s, sum - road.planView.back().length);
}

// An S bend with lanes some 25 m wide either side, its centre shifted where
// a lane opens: the map curve's frames lie up to 8 m apart there. Cuts
// between two frames take a heading the chord between them does not have,
// and the pieces beside them must not bend the outer borders back.
TEST(OdrFit, WideLanesThroughAnSBendKeepMovingForward) {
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
TEST(OdrFit, SteepSmoothRoadsFitWithinTwoCentimetres) {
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
TEST(OdrFit, ACornerOfTheRoadsLineIsRoundedAndNoted) {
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
