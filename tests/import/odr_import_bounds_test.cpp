// What a road can be: how far it climbs against its plan, how long its line
// runs against the file's length, how sharp it bends; a road beyond that is
// left out with words, and what is kept costs in proportion to its plan.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "import/geo_projection.h"
#include "odr_import_fixtures.h"
#include "xodr_fixtures.h"

using namespace tarvane;

// Names of their own: the folder's tests build as one unit.
namespace {

std::string boundsFixture(const char* name) {
  std::ifstream in(std::string(TARVANE_SOURCE) + "/tests/import/xodr/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A 100 m road along +x at y, with the elevation records and lanes given.
std::string boundsRoad(const std::string& id, const std::string& elevations, double y = 0.0,
                       const std::string& planView = xodrLine(0, 0, 0, 0, 100),
                       const std::string& lanes = kTwoLanes) {
  const std::string profile =
      elevations.empty() ? "" : "<elevationProfile>" + elevations + "</elevationProfile>";
  std::string text = xodrRoad(id, 100, planView, lanes, profile);
  if (y != 0.0) text.replace(text.find("y=\"0.000000\""), 12, "y=\"" + std::to_string(y) + "\"");
  return text;
}

std::string boundsElevation(double s, const std::string& a, const std::string& d = "0") {
  return "<elevation s=\"" + std::to_string(s) + "\" a=\"" + a + "\" b=\"0\" c=\"0\" d=\"" + d +
         "\"/>";
}

std::string boundsGeometry(const std::string& shape) {
  return "<geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"100\">" + shape + "</geometry>";
}

// The saw-tooth fixture's road, n times under ids 1..n, 50 m apart.
std::string sawTeeth(int n) {
  const std::string text = boundsFixture("climb_saw_tooth.xodr");
  const size_t from = text.find("<road"), to = text.find("</road>") + 7;
  std::string roads;
  for (int i = 1; i <= n; ++i) {
    std::string one = text.substr(from, to - from);
    one.replace(one.find("id=\"1\""), 6, "id=\"" + std::to_string(i) + "\"");
    one.replace(one.find("y=\"0\""), 5, "y=\"" + std::to_string(50 * i) + "\"");
    roads += one;
  }
  return text.substr(0, from) + roads + text.substr(to);
}

// One road of the given length along one geometry record of that shape.
std::string shapeRoad(const std::string& shape, double length = 100.0) {
  return xodrDocument(xodrRoad("1", length,
                               "<geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" length=\"" +
                                   std::to_string(length) + "\">" + shape + "</geometry>"));
}

// A straight road of the given length climbing evenly at the grade given.
std::string shapeRoadClimbing(double length, const std::string& grade) {
  const std::string line = xodrLine(0, 0, 0, 0, length);
  return xodrDocument(xodrRoad("1", length, line, kTwoLanes,
                               "<elevationProfile><elevation s=\"0\" a=\"0\" b=\"" + grade +
                                   "\" c=\"0\" d=\"0\"/></elevationProfile>"));
}

// One driving lane whose height record starts at the height given.
std::string laneHigh(const std::string& height) {
  return "<lanes><laneSection s=\"0\"><center><lane id=\"0\" type=\"none\"/></center><right>"
         "<lane id=\"-1\" type=\"driving\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" c=\"0\" "
         "d=\"0\"/><height sOffset=\"0\" inner=\"" +
         height + "\" outer=\"" + height + "\"/></lane></right></laneSection></lanes>";
}

struct BoundCase {
  const char* name;
  std::string text;
  std::string refusal;  // empty: imported
};

// Alone the road is imported, or the import fails with the refusal's
// words; beside a road that stands the refusal is a note, and the map keeps
// no node of the road left out.
void expectBound(const BoundCase& c) {
  SCOPED_TRACE(c.name);
  const Imported alone = importText(c.text);
  if (c.refusal.empty()) {
    ASSERT_TRUE(alone.ok) << alone.error;
    EXPECT_EQ(alone.stats.roads, 1);
    EXPECT_TRUE(alone.stats.notes.empty());
    return;
  }
  EXPECT_FALSE(alone.ok);
  EXPECT_EQ(alone.error, "no usable roads in t.xodr: " + c.refusal);
  std::string beside = c.text;
  beside.insert(beside.rfind("</OpenDRIVE>"), boundsRoad("99", "", 200.0));
  const Imported r = importText(beside);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats.roads, 1);
  EXPECT_EQ(r.net.nodes.size(), 2u);
  ASSERT_FALSE(r.stats.notes.empty());
  EXPECT_EQ(r.stats.notes[0], "road 1 skipped: " + c.refusal.substr(c.refusal.find(": ") + 2));
}

}  // namespace

// A road beyond a bound is refused with the bound's words: the import fails
// with them when nothing is left, and notes them beside a road that stands.
TEST(OdrImportBounds, ARoadBeyondWhatARoadCanBeIsRefusedWithWords) {
  const std::string widening =
      "<lanes><laneSection s=\"0\"><center><lane id=\"0\" type=\"none\"/></center><right>"
      "<lane id=\"-1\" type=\"driving\"><width sOffset=\"0\" a=\"6\" b=\"0\" c=\"5\" d=\"0\"/>"
      "</lane></right></laneSection></lanes>";
  const BoundCase cases[] = {
      {"the step fixture", boundsFixture("climb_step.xodr"),
       "road 1: climbs 999999 m over 100 m: steeper than a grade of 200 %"},
      {"the saw-tooth fixture", boundsFixture("climb_saw_tooth.xodr"),
       "road 1: climbs 8999991 m over 100 m: steeper than a grade of 200 %"},
      {"ten saw-tooth roads", sawTeeth(10),
       "road 1: climbs 8999991 m over 100 m: steeper than a grade of 200 %"},
      {"a grade of 150 %",
       xodrDocument(boundsRoad("1", "<elevation s=\"0\" a=\"0\" b=\"1.5\" c=\"0\" d=\"0\"/>")), ""},
      {"a grade of 250 %",
       xodrDocument(boundsRoad("1", "<elevation s=\"0\" a=\"0\" b=\"2.5\" c=\"0\" d=\"0\"/>")),
       "road 1: climbs 250 m over 100 m: steeper than a grade of 200 %"},
      // A short road's climb is compared over at least 2 m of plan.
      {"a 1 m road climbing 3.99 m", shapeRoadClimbing(1.0, "3.99"), ""},
      {"a 1 m road climbing 4.01 m", shapeRoadClimbing(1.0, "4.01"),
       "road 1: climbs 4.01 m over 1 m: more than the 4 m of a grade of 200 % over at least 2 m"},
      {"a 3 m road climbing 6.03 m", shapeRoadClimbing(3.0, "2.01"),
       "road 1: climbs 6.03 m over 3 m: steeper than a grade of 200 %"},
      {"a lane 1e39 m high",
       xodrDocument(boundsRoad("1", "", 0.0, xodrLine(0, 0, 0, 0, 100), laneHigh("1e39"))),
       "road 1: lane -1: height 1e+39 m is beyond \u00b11000000 m"},
      {"a lane 1000000 m high",
       xodrDocument(boundsRoad("1", "", 0.0, xodrLine(0, 0, 0, 0, 100), laneHigh("1e6"))), ""},
      {"at the height bound, level", xodrDocument(boundsRoad("1", boundsElevation(0, "999999"))),
       ""},
      {"lanes that widen to 50 km",
       xodrDocument(boundsRoad("1", "", 0.0, xodrLine(0, 0, 0, 0, 100), widening)),
       "road 1: its line runs 25000.4 m in plan on 100 m of road"},
      {"an arc of a 1.4 mm radius",
       xodrDocument(boundsRoad("1", "", 0.0, boundsGeometry("<arc curvature=\"702\"/>"))),
       "road 1: curvature 702 /m is beyond \u00b11 /m"},
      {"a spiral from 702 /m",
       xodrDocument(
           boundsRoad("1", "", 0.0, boundsGeometry("<spiral curvStart=\"702\" curvEnd=\"0\"/>"))),
       "road 1: curvature 702 /m is beyond \u00b11 /m"},
      {"a spiral that turns 15 rad",
       xodrDocument(
           boundsRoad("1", "", 0.0, boundsGeometry("<spiral curvStart=\"0.1\" curvEnd=\"0.2\"/>"))),
       "road 1: a spiral turns 15 rad, more than a full circle (6.283 rad)"},
      {"a spiral that turns 5 rad",
       xodrDocument(
           boundsRoad("1", "", 0.0, boundsGeometry("<spiral curvStart=\"0.1\" curvEnd=\"0\"/>"))),
       ""},
  };
  for (const BoundCase& c : cases) expectBound(c);
}

// Every kind of reference line is held to one bound: a curvature of 1 /m
// (for cubics, what they turn within their sharpest metre) and a turn of a
// full circle within one record, and a curve that stands still (a cusp) is
// no road's. At each bound the road is imported; just past
// it the words name the value compared.
TEST(OdrImportBounds, EveryGeometryKindIsBoundedAlike) {
  auto poly3 = [](const char* a, const char* b, const char* c, const char* d) {
    return std::string("<poly3 a=\"") + a + "\" b=\"" + b + "\" c=\"" + c + "\" d=\"" + d + "\"/>";
  };
  // u and v as cubics of p; pRange normalized unless said.
  auto param = [](const std::string& u, const std::string& v, const char* range = "normalized") {
    return "<paramPoly3 " + u + " " + v + " pRange=\"" + range + "\"/>";
  };
  const BoundCase cases[] = {
      {"an arc of a 1 m radius, half a circle", shapeRoad("<arc curvature=\"-1\"/>", 3.0), ""},
      {"an arc just sharper", shapeRoad("<arc curvature=\"1.001\"/>", 3.0),
       "road 1: curvature 1.001 /m is beyond \u00b11 /m"},
      {"an arc of a 1 m radius over 100 m", shapeRoad("<arc curvature=\"1\"/>"),
       "road 1: an arc turns 100 rad, more than a full circle (6.283 rad)"},
      {"an arc of 0.999 /m over 100 km", shapeRoad("<arc curvature=\"0.999\"/>", 100000.0),
       "road 1: an arc turns 99900 rad, more than a full circle (6.283 rad)"},
      {"an arc turning 6.28 rad", shapeRoad("<arc curvature=\"0.0628\"/>"), ""},
      {"an arc turning 6.2832 rad", shapeRoad("<arc curvature=\"0.062832\"/>"),
       "road 1: an arc turns 6.2832 rad, more than a full circle (6.28319 rad)"},
      {"a poly3 of 1 /m at its start", shapeRoad(poly3("0", "0", "0.5", "0"), 3.0), ""},
      {"a poly3 of 1 /m amid it", shapeRoad(poly3("12.5", "-5", "0.5", "0"), 20.0), ""},
      {"a poly3 of 2e12 /m", shapeRoad(poly3("0", "0", "1e12", "0"), 10.0),
       "road 1: curvature 1.571 /m is beyond \u00b11 /m"},
      // Gentle at its start, 1.2 /m where it levels out 5 m on: 1.031 /m
      // over its sharpest metre.
      {"a poly3 sharpest amid it", shapeRoad(poly3("15", "-6", "0.6", "0"), 40.0),
       "road 1: curvature 1.031 /m is beyond \u00b11 /m"},
      {"a paramPoly3 of 1 /m at its start",
       shapeRoad(
           param("aU=\"0\" bU=\"3\" cU=\"0\" dU=\"0\"", "aV=\"0\" bV=\"0\" cV=\"4.5\" dV=\"0\""),
           3.0),
       ""},
      {"a paramPoly3 of 6.7 /m at its start",
       shapeRoad(
           param("aU=\"0\" bU=\"3\" cU=\"0\" dU=\"0\"", "aV=\"0\" bV=\"0\" cV=\"30\" dV=\"0\""),
           3.0),
       "road 1: curvature 1.275 /m is beyond \u00b11 /m"},
      // As a converter rounds a street corner: 2 /m at its start, 0.6 rad
      // over 1.5 m.
      {"a paramPoly3 rounding a corner",
       shapeRoad(param("aU=\"0\" bU=\"1.09552743\" cU=\"0.8908465\" dU=\"-0.65695425\"",
                       "aV=\"0\" bV=\"0\" cV=\"1.20029202\" dV=\"-0.59506706\""),
                 1.47513757),
       ""},
      {"a paramPoly3 with a cusp at its start",
       shapeRoad(
           param("aU=\"0\" bU=\"0\" cU=\"10\" dU=\"0\"", "aV=\"0\" bV=\"0\" cV=\"0\" dV=\"10\""),
           10.0),
       "road 1: a paramPoly3 stands still at p 0: a cusp, where it turns at once"},
      {"a paramPoly3 that runs back along itself",
       shapeRoad(param("aU=\"25\" bU=\"-100\" cU=\"100\" dU=\"0\"",
                       "aV=\"0\" bV=\"0\" cV=\"0\" dV=\"0\""),
                 50.0),
       "road 1: a paramPoly3 stands still at p 0.5: a cusp, where it turns at once"},
      {"a straight paramPoly3 setting off from rest",
       shapeRoad(
           param("aU=\"0\" bU=\"0\" cU=\"100\" dU=\"0\"", "aV=\"0\" bV=\"0\" cV=\"0\" dV=\"0\""),
           100.0),
       ""},
      {"a gentle paramPoly3 by its length",
       shapeRoad(param("aU=\"0\" bU=\"1\" cU=\"0\" dU=\"0\"",
                       "aV=\"0\" bV=\"0\" cV=\"0.001\" dV=\"0.00001\"", "arcLength"),
                 100.0),
       ""},
  };
  for (const BoundCase& c : cases) expectBound(c);
}

// A height is named as it was read, the number compared and not the bound,
// and so is one too great for the map's single precision.
TEST(OdrImportBounds, AHeightBeyondTheBoundIsNamedAsRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"1000001", "height 1000001 m is beyond \u00b11000000 m"},
      {"-1000000.5", "height -1000000.5 m is beyond \u00b11000000 m"},
      {"1e308", "height 1e+308 m is beyond \u00b11000000 m"},
  };
  for (const auto& [a, words] : cases) {
    SCOPED_TRACE(a);
    const Imported r = importText(xodrDocument(boundsRoad("1", boundsElevation(0, a))));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, std::string("no usable roads in t.xodr: road 1: ") + words);
  }
}

// A lane split whose trunk lies at the height bound and whose branches lie
// on the ground: the branches would climb to its node, and are refused; the
// trunk stands, with piers in proportion to its plan.
TEST(OdrImportBounds, ADirectJunctionWithItsTrunkAtTheBoundKeepsItsCostsToThePlan) {
  std::string text = boundsFixture("direct_four_ends.xodr");
  const size_t trunk = text.find("<planView>");
  text.insert(trunk, "<elevationProfile>" + boundsElevation(0, "999999") + "</elevationProfile>");
  const Imported r = importText(text);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats.roads, 1);
  EXPECT_EQ(r.stats.skipped, 3);
  ASSERT_EQ(r.net.roads.size(), 1u);
  EXPECT_LT(r.net.buildRoadCurve(r.net.roads[0]).length, 110.0f);
  EXPECT_LE(r.net.piers.size(), 4u);
  ASSERT_GE(r.stats.notes.size(), 3u);
  EXPECT_EQ(r.stats.notes[0].rfind("road 2 skipped: climbs 999999 m over ", 0), 0u)
      << r.stats.notes[0];
}

// A lane split whose branches' lanes widen without end: the branches are
// left out before the split reads their lanes, and the trunk stands (a
// fuzzer's find, the trunk put back within the map's reach).
TEST(OdrImportBounds, ASplitOfEndlesslyWideningBranchesKeepsItsTrunk) {
  std::string error;
  Network net;
  OdrImportStats stats;
  ASSERT_TRUE(importOpenDrive(
      net, std::string(TARVANE_SOURCE) + "/tests/import/xodr/split_widening_branches.xodr", &error,
      &stats))
      << error;
  EXPECT_EQ(stats.roads, 2);
  EXPECT_EQ(stats.skipped, 1);
  ASSERT_EQ(stats.notes.size(), 2u);
  EXPECT_EQ(stats.notes[0].rfind("road 2 skipped: ", 0), 0u) << stats.notes[0];
  EXPECT_EQ(stats.notes[1],
            "direct junction 8: a road of it was not imported; its lane links are not kept");
}

namespace {

// The map road's length from node to node through its points.
double mapRoadLength(const Network& net, const Road& road) {
  std::vector<vec3> line{net.findNode(road.a)->pos};
  line.insert(line.end(), road.ctrl.begin(), road.ctrl.end());
  line.push_back(net.findNode(road.b)->pos);
  double length = 0.0;
  for (size_t i = 1; i < line.size(); ++i) length += double(glm::length(line[i] - line[i - 1]));
  return length;
}

// A road of 100 m of plan climbing 199 m, its reference line at (x, y).
std::string climbingRoadAt(const std::string& x, const std::string& y,
                           const std::string& laneOffset = "0",
                           const std::string& geoReference = "") {
  return "<OpenDRIVE><header revMajor=\"1\" revMinor=\"7\">" + geoReference +
         "</header><road length=\"100\" id=\"1\" junction=\"-1\"><planView><geometry s=\"0\" "
         "x=\"" +
         x + "\" y=\"" + y +
         "\" hdg=\"0\" length=\"100\"><line/></geometry></planView><elevationProfile>"
         "<elevation s=\"0\" a=\"0\" b=\"1.99\" c=\"0\" d=\"0\"/></elevationProfile><lanes>"
         "<laneOffset s=\"0\" a=\"" +
         laneOffset +
         "\" b=\"0\" c=\"0\" d=\"0\"/><laneSection s=\"0\"><center><lane id=\"0\" "
         "type=\"none\"/></center><right><lane id=\"-1\" type=\"driving\"><width sOffset=\"0\" "
         "a=\"3.5\" b=\"0\" c=\"0\" d=\"0\"/></lane></right></laneSection></lanes></road>"
         "</OpenDRIVE>";
}

}  // namespace

// Files lie at projected coordinates, millions of metres from their origin:
// a road keeps its shape and length wherever it lies, read about an origin
// amid the file's roads that the map's georeference keeps.
TEST(OdrImportBounds, ARoadKeepsItsLengthWhereverItLies) {
  const double length = std::hypot(100.0, 199.0);
  const struct {
    const char* x;
    const char* y;
    const char* laneOffset;
  } places[] = {{"0", "0", "0"},      {"5e6", "0", "0"},     {"0", "5e6", "0"},
                {"1e7", "-1e7", "0"}, {"1e9", "0", "0"},     {"-1e15", "3e14", "0"},
                {"0", "0", "1e9"},    {"1e7", "1e7", "-1e7"}};
  for (const auto& at : places) {
    SCOPED_TRACE(std::string(at.x) + ", " + at.y + ", lane offset " + at.laneOffset);
    const Imported r = importText(climbingRoadAt(at.x, at.y, at.laneOffset));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.net.roads.size(), 1u);
    EXPECT_NEAR(mapRoadLength(r.net, r.net.roads[0]), length, 0.01 * length);
    // The map lies about its own origin.
    for (const Node& n : r.net.nodes) EXPECT_LT(glm::length(glm::vec2(n.pos.x, n.pos.z)), 2000.0f);
  }
  // Near its own origin a file keeps it, without a word.
  const Imported near = importText(climbingRoadAt("9e4", "-9e4"));
  ASSERT_TRUE(near.ok) << near.error;
  EXPECT_TRUE(near.stats.notes.empty());
  EXPECT_NEAR(near.net.nodes[0].pos.x, 9e4, 1.0);
}

// A far file's georeference moves with the map's origin, and what no one
// map can hold, roads 3000 km apart, is left out with words.
TEST(OdrImportBounds, AFarFileKeepsItsPlaceOnEarthAndNamesWhatNoMapHolds) {
  const std::string geo =
      "<geoReference><![CDATA[+proj=tmerc +lat_0=48 +lon_0=11 +k=1 +x_0=0 +y_0=0 "
      "+ellps=WGS84]]></geoReference>";
  const Imported r = importText(climbingRoadAt("3e5", "5e6", "0", geo));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.stats.notes.size(), 1u);
  EXPECT_EQ(r.stats.notes[0], "the map's origin lies at x 300000 m, y 5000000 m of the file");
  ASSERT_TRUE(r.net.geoOrigin.valid);
  const GeoPair back =
      transverseMercatorForward(r.net.geoOrigin.lat, r.net.geoOrigin.lon, 48.0, 11.0, 1.0, 0, 0);
  EXPECT_NEAR(back.a, 3e5, 1e-3);
  EXPECT_NEAR(back.b, 5e6, 1e-3);

  // Read from a file the same, the georeference too.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "tarvane_far_bounds_test.xodr";
  std::ofstream(path) << climbingRoadAt("3e5", "5e6", "0", geo);
  Network fromFile;
  OdrImportStats fileStats;
  ASSERT_TRUE(importOpenDrive(fromFile, path.string(), nullptr, &fileStats));
  std::filesystem::remove(path);
  EXPECT_EQ(fileStats.notes, r.stats.notes);
  EXPECT_EQ(fromFile.geoOrigin.lat, r.net.geoOrigin.lat);
  EXPECT_EQ(fromFile.nodes[0].pos, r.net.nodes[0].pos);

  // Two roads near the file's origin and one 3000 km out.
  std::string three = climbingRoadAt("0", "0");
  for (const auto& [id, x] : {std::pair{"2", "200"}, std::pair{"3", "3e6"}}) {
    std::string road = climbingRoadAt(x, "0");
    road = road.substr(road.find("<road"), road.find("</road>") + 7 - road.find("<road"));
    road.replace(road.find("id=\"1\""), 6, std::string("id=\"") + id + "\"");
    three.insert(three.find("</OpenDRIVE>"), road);
  }
  const Imported spread = importText(three);
  ASSERT_TRUE(spread.ok) << spread.error;
  EXPECT_EQ(spread.net.roads.size(), 2u);
  // Amid the roads lies the file's own origin, kept.
  ASSERT_EQ(spread.stats.notes.size(), 1u);
  EXPECT_EQ(spread.stats.notes[0],
            "road 3 skipped: lies 3000000 m from the map's origin, beyond 1000000 m");
}
