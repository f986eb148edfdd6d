// What a road can be: how far it climbs against its plan, how long its line
// runs against the file's length, how sharp it bends; a road beyond that is
// left out with words, and what is kept costs in proportion to its plan.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

}  // namespace

// A road beyond a bound is refused with the bound's words: the import fails
// with them when nothing is left, and notes them beside a road that stands.
TEST(OdrImportBounds, ARoadBeyondWhatARoadCanBeIsRefusedWithWords) {
  const std::string flat = boundsRoad("99", "", 200.0);
  const std::string widening =
      "<lanes><laneSection s=\"0\"><center><lane id=\"0\" type=\"none\"/></center><right>"
      "<lane id=\"-1\" type=\"driving\"><width sOffset=\"0\" a=\"6\" b=\"0\" c=\"5\" d=\"0\"/>"
      "</lane></right></laneSection></lanes>";
  const struct {
    const char* name;
    std::string text;
    std::string refusal;  // empty: imported
  } cases[] = {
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
       "road 1: a spiral turns 15 rad, more than a full circle"},
      {"a spiral that turns 5 rad",
       xodrDocument(
           boundsRoad("1", "", 0.0, boundsGeometry("<spiral curvStart=\"0.1\" curvEnd=\"0\"/>"))),
       ""},
      {"an arc of a 1 m radius",
       xodrDocument(boundsRoad("1", "", 0.0, boundsGeometry("<arc curvature=\"-1\"/>"))), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported alone = importText(c.text);
    if (c.refusal.empty()) {
      ASSERT_TRUE(alone.ok) << alone.error;
      EXPECT_EQ(alone.stats.roads, 1);
      EXPECT_TRUE(alone.stats.notes.empty());
      continue;
    }
    EXPECT_FALSE(alone.ok);
    EXPECT_EQ(alone.error, "no usable roads in t.xodr: " + c.refusal);
    // Beside a road that stands the refusal is a note, and the map keeps no
    // node of the road left out.
    std::string beside = c.text;
    beside.insert(beside.rfind("</OpenDRIVE>"), flat);
    const Imported r = importText(beside);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.stats.roads, 1);
    EXPECT_EQ(r.net.nodes.size(), 2u);
    ASSERT_FALSE(r.stats.notes.empty());
    EXPECT_EQ(r.stats.notes[0], "road 1 skipped: " + c.refusal.substr(c.refusal.find(": ") + 2));
  }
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
// left out before the split reads their lanes, and the trunk stands.
TEST(OdrImportBounds, ASplitOfEndlesslyWideningBranchesKeepsItsTrunk) {
  std::string error;
  Network net;
  OdrImportStats stats;
  ASSERT_TRUE(importOpenDrive(net,
                              std::string(TARVANE_SOURCE) + "/tests/fuzz/seeds/fuzz_xodr_reader/"
                                                            "direct_split_lane_past_profile.xodr",
                              &error, &stats))
      << error;
  EXPECT_EQ(stats.roads, 1);
  EXPECT_EQ(stats.skipped, 2);
  ASSERT_EQ(stats.notes.size(), 3u);
  EXPECT_EQ(stats.notes[0].rfind("road 2 skipped: its line runs ", 0), 0u) << stats.notes[0];
  EXPECT_EQ(stats.notes[2],
            "direct junction 8: a road of it was not imported; its lane links are not kept");
}
