// Evaluation at s: sections, widths, borders, the 3D point and the surface.
#include <gtest/gtest.h>

#include <cmath>

#include "import/xodr_map.h"
#include "xodr_fixtures.h"

using namespace tarvane;

namespace {

// A straight 100 m road east from the origin: lane offset 0.5, two lanes a
// side in the first section, one a side from s = 50; rising 0.1 per metre
// from 2 m and rolled 0.1 rad to the right; lane 1 has a kerb-like height.
XodrRoad testRoad() {
  const std::string lanes =
      "<lanes><laneOffset s=\"0\" a=\"0.5\" b=\"0\" c=\"0\" d=\"0\"/>"
      "<laneSection s=\"0\">"
      "<left><lane id=\"2\" type=\"sidewalk\" level=\"true\"><width sOffset=\"0\" a=\"2\"/>"
      "<height sOffset=\"0\" inner=\"0.15\" outer=\"0.15\"/></lane>"
      "<lane id=\"1\" type=\"driving\"><width sOffset=\"0\" a=\"3\"/>"
      "<height sOffset=\"0\" inner=\"0.1\" outer=\"0.3\"/></lane></left>"
      "<center><lane id=\"0\"/></center>"
      "<right><lane id=\"-1\" type=\"driving\"><width sOffset=\"0\" a=\"3.5\"/></lane>"
      "<lane id=\"-2\" type=\"shoulder\"><width sOffset=\"0\" a=\"9\"/>"
      "<width sOffset=\"5\" a=\"1\" b=\"0.1\"/></lane></right></laneSection>"
      "<laneSection s=\"50\"><center><lane id=\"0\"/></center>"
      "<right><lane id=\"-1\"><width sOffset=\"0\" a=\"-1\" b=\"0\" c=\"0.01\"/></lane></right>"
      "</laneSection></lanes>";
  const std::string profiles =
      "<elevationProfile><elevation s=\"0\" a=\"2\" b=\"0.1\" c=\"0\" d=\"0\"/></elevationProfile>"
      "<lateralProfile><superelevation s=\"0\" a=\"0.1\" b=\"0\" c=\"0\" d=\"0\"/>"
      "</lateralProfile>";
  const XodrMap map =
      readXodrText(xodrDocument(xodrRoad("1", 100, xodrLine(0, 0, 0, 0, 100), lanes, profiles)));
  return map.roads.at("1");
}

}  // namespace

TEST(XodrEval, CubicsAndTheRecordInForce) {
  const std::vector<XodrPoly> polys = {{0, 1, 2, 3, 4}, {10, -1, 0, 0, 1}};
  EXPECT_EQ(polyAt(polys, 2), 1 + 4 + 12 + 32);
  EXPECT_EQ(polyAt(polys, 12), -1 + 8);
  EXPECT_EQ(polyAt(polys, -1), 1 - 2 + 3 - 4);  // before the first: the first
  EXPECT_EQ(polyAt({}, 5), 0.0);
  EXPECT_EQ(polys[0].slopeAt(1), 2 + 6 + 12);
}

TEST(XodrEval, SectionAtSAndItsEnd) {
  const XodrRoad road = testRoad();
  struct Case {
    double s;
    double section;  // start s, -1 for none
  };
  for (const Case& c : std::vector<Case>{
           {-0.1, -1}, {0, 0}, {49.9, 0}, {50, 50}, {100, 50}, {100.1, -1}, {NAN, -1}}) {
    const XodrLaneSection* sec = road.sectionAt(c.s);
    if (c.section < 0)
      EXPECT_EQ(sec, nullptr) << c.s;
    else
      EXPECT_TRUE(sec && sec->s == c.section) << c.s;
  }
  EXPECT_EQ(road.sectionEnd(0), 50);
  EXPECT_EQ(road.sectionEnd(50), 100);
}

TEST(XodrEval, LaneBordersAddUpFromTheLaneOffset) {
  const XodrRoad road = testRoad();
  const std::vector<XodrLaneBorder> b = laneBorders(road, 10);
  ASSERT_EQ(b.size(), 5u);
  const XodrLaneBorder want[] = {
      {-2, -3.0, -3.0 - 1.5}, {-1, 0.5, -3.0}, {0, 0.5, 0.5}, {1, 0.5, 3.5}, {2, 3.5, 5.5}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(b[i].id, want[i].id);
    EXPECT_NEAR(b[i].inner, want[i].inner, 1e-12) << want[i].id;
    EXPECT_NEAR(b[i].outer, want[i].outer, 1e-12) << want[i].id;
  }
  EXPECT_NEAR(laneOuterBorder(road, -2, 4), 0.5 - 3.5 - 9, 1e-12);
  EXPECT_TRUE(std::isnan(laneOuterBorder(road, 2, 60)));
  // A width that goes negative is given as it is.
  const XodrLaneSection& second = road.sections[1];
  EXPECT_NEAR(laneWidth(second, *second.lane(-1), 55), -1 + 0.25, 1e-12);
  EXPECT_TRUE(laneBorders(road, 101).empty());
}

TEST(XodrEval, RoadPointWithElevationAndSuperelevation) {
  const XodrRoad road = testRoad();
  const XodrPoint p = roadPoint(road, 10, 2, 0);
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 2 * std::cos(0.1), 1e-12);
  EXPECT_NEAR(p.z, 3 + 2 * std::sin(0.1), 1e-12);  // the left side is up
  const XodrPoint up = roadPoint(road, 10, 0, 1);
  EXPECT_NEAR(up.y, -std::sin(0.1), 1e-12);
  EXPECT_NEAR(up.z, 3 + std::cos(0.1), 1e-12);
  const XodrPoint end = roadPoint(road, 150, 0, 0);  // limited to the length
  EXPECT_NEAR(end.x, 100, 1e-12);
  EXPECT_NEAR(end.z, 12, 1e-12);
}

TEST(XodrEval, SurfacePointTakesTheLaneHeight) {
  const XodrRoad road = testRoad();
  // Lane 1 spans t 0.5..3.5 and rises from 0.1 to 0.3 across: 0.2 at 2.
  const XodrPoint p = surfacePoint(road, 10, 2);
  const XodrPoint want = roadPoint(road, 10, 2, 0.2);
  EXPECT_NEAR(p.x, want.x, 1e-12);
  EXPECT_NEAR(p.y, want.y, 1e-12);
  EXPECT_NEAR(p.z, want.z, 1e-12);
  // The level sidewalk stays flat from its inner border at 3.5.
  const XodrPoint kerb = roadPoint(road, 10, 3.5, 0);
  const XodrPoint walk = surfacePoint(road, 10, 5);
  EXPECT_NEAR(walk.z, kerb.z + 0.15, 1e-12);
  EXPECT_NEAR(walk.y, kerb.y + 1.5, 1e-12);
  // Without a lane height the surface is the road point.
  const XodrPoint right = surfacePoint(road, 10, -2);
  EXPECT_NEAR(right.z, roadPoint(road, 10, -2).z, 1e-12);
}
