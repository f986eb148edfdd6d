#include "opendrive/odr_lanes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "odr_fixtures.h"

using namespace tarvane;

namespace {

std::vector<int32_t> ids(const std::vector<OLane>& lanes) {
  std::vector<int32_t> out;
  for (const OLane& l : lanes) out.push_back(l.id);
  return out;
}

std::string laneText(const OLane& lane, double roadLength = 50.0) {
  ORoad road;
  road.length = roadLength;
  std::string out;
  writeLane(out, road, lane);
  return out;
}

}  // namespace

TEST(OdrLanes, CubicThroughTakesTheFourValues) {
  auto f = [](double x) { return 2.0 - 0.5 * x + 0.25 * x * x - 0.01 * x * x * x; };
  const OPoly p = cubicThrough(f, 10.0, 40.0);
  for (const double ds : {0.0, 7.0, 22.5, 30.0}) {
    const double v = p.a + p.b * ds + p.c * ds * ds + p.d * ds * ds * ds;
    EXPECT_NEAR(v, f(10.0 + ds), 1e-9) << ds;
  }
  const OPoly flat = cubicThrough(f, 5.0, 5.0 + 1e-7);
  EXPECT_EQ(flat.a, f(5.0));
  EXPECT_EQ(flat.b, 0.0);
  EXPECT_EQ(flat.c, 0.0);
  EXPECT_EQ(flat.d, 0.0);
}

TEST(OdrLanes, CentreBoundaryAndLaneIds) {
  const struct {
    const char* name;
    std::vector<ProfileLane> lanes;
    float offset;
    std::vector<int32_t> left;
    std::vector<int32_t> right;
    double laneOffset;
  } cases[] = {
      {"symmetric",
       {laneOf(LaneDriving, 3.5f, 0, -1), laneOf(LaneDriving, 3.5f)},
       0.0f,
       {1},
       {-1},
       0.0},
      // The leftmost boundary lies on the reference line: right lanes only.
      {"all right",
       {laneOf(LaneDriving, 3.0f), laneOf(LaneDriving, 3.0f)},
       3.0f,
       {},
       {-1, -2},
       0.0},
      // No boundary on the line: the nearest (at t 0.5 right) is moved onto it.
      {"nearest",
       {laneOf(LaneDriving, 3.0f, 0, -1), laneOf(LaneDriving, 3.0f)},
       0.5f,
       {1},
       {-1},
       -0.5},
      // Two boundaries equally near: the left one wins.
      {"tie",
       {laneOf(LaneShoulder, 3.0f, 0, 0), laneOf(LaneDriving, 3.0f)},
       1.5f,
       {},
       {-1, -2},
       1.5},
      // One-way roads centred on their reference line: every traffic lane
      // goes to the side whose lanes run its way, lane 0 moved to its edge.
      {"one way along",
       {laneOf(LaneDriving, 3.0f), laneOf(LaneDriving, 3.0f)},
       0.0f,
       {},
       {-1, -2},
       3.0},
      {"one way against",
       {laneOf(LaneDriving, 3.0f, 0, -1), laneOf(LaneDriving, 3.0f, 0, -1)},
       0.0f,
       {1, 2},
       {},
       -3.0},
      {"one way with walks",
       {laneOf(LaneSidewalk, 2.0f, 0.15f, 0), laneOf(LaneDriving, 3.0f), laneOf(LaneBus, 3.0f),
        laneOf(LaneSidewalk, 2.0f, 0.15f, 0)},
       0.0f,
       {1},
       {-1, -2, -3},
       3.0},
      // Two-way roads with a wide strip on one side: lane 0 parts the two
      // ways, not the strip from the traffic, wherever the curve lies.
      {"two way beside a walk",
       {laneOf(LaneSidewalk, 10.0f, 0.15f, 0), laneOf(LaneDriving, 3.5f, 0, -1),
        laneOf(LaneDriving, 3.5f)},
       0.0f,
       {1, 2},
       {-1},
       -5.0},
      {"two way beside parking",
       {laneOf(LaneDriving, 3.5f, 0, -1), laneOf(LaneDriving, 3.5f, 0, -1),
        laneOf(LaneDriving, 3.5f), laneOf(LaneParking, 12.0f)},
       0.0f,
       {1, 2},
       {-1, -2},
       4.25},
      // Driven on the left: the lanes along the reference direction go left.
      {"left-hand two way beside a walk",
       {laneOf(LaneDriving, 3.5f), laneOf(LaneDriving, 3.5f, 0, -1),
        laneOf(LaneSidewalk, 10.0f, 0.15f, 0)},
       0.0f,
       {1},
       {-1, -2},
       5.0},
      // Ways that no boundary parts: the nearest boundary, as ever.
      {"interleaved ways",
       {laneOf(LaneDriving, 3.0f, 0, -1), laneOf(LaneDriving, 3.0f),
        laneOf(LaneDriving, 3.0f, 0, -1)},
       0.0f,
       {1},
       {-1, -2},
       1.5},
      // Lanes without a direction say nothing about the way.
      {"no traffic",
       {laneOf(LaneSidewalk, 2.0f, 0.0f, 0), laneOf(LaneSidewalk, 2.0f, 0.0f, 0)},
       0.0f,
       {1},
       {-1},
       0.0},
  };
  for (const auto& c : cases) {
    Profile p = profileOf(c.lanes);
    p.offset = c.offset;
    ORoad road;
    buildLanes(p, road, 0.0, 50.0);
    EXPECT_EQ(ids(road.left), c.left) << c.name;
    EXPECT_EQ(ids(road.right), c.right) << c.name;
    EXPECT_NEAR(road.laneOffsetStart, c.laneOffset, 1e-6) << c.name;
    EXPECT_TRUE(road.laneOffsets.empty()) << c.name;
    for (size_t i = 0; i < c.lanes.size(); ++i) EXPECT_NE(road.laneIds[i], 0) << c.name;
  }
}

TEST(OdrLanes, TrafficRuleCountsTheRightLanes) {
  // Ways that lane 0 cannot part stay on the right and are counted; ways it
  // parts leave one way on the right, which gives the rule.
  const struct {
    std::vector<int32_t> dirs;  // of the Driving lanes after a walk
    bool leftHand;
  } cases[] = {
      {{-1, 1, -1}, true}, {{1, -1, 1}, false}, {{-1, -1, 1}, false}, {{1, -1}, true},
      {{-1, 1}, false},    {{1}, false},        {{0, -1}, false},     {{}, false},
  };
  for (const auto& c : cases) {
    std::vector<ProfileLane> lanes = {laneOf(LaneSidewalk, 2.0f, 0.15f, 0)};
    for (const int32_t d : c.dirs) lanes.push_back(laneOf(LaneDriving, 3.0f, 0.0f, d));
    Profile p = profileOf(lanes);
    p.offset = p.totalWidth() / 2.0f - 2.0f;  // boundary 1 on the reference line
    ORoad road;
    buildLanes(p, road, 0.0, 30.0);
    EXPECT_EQ(road.leftHand, c.leftHand) << c.dirs.size();
  }
}

// The lanes that take traffic at each end are those a reader drives the way
// the map does: on the side the road's rule drives along the reference line
// for the lanes along it, on the other for those against it. One-way roads
// keep to the side of the map's traffic.
TEST(OdrLanes, EndListsFollowTheRoadsRule) {
  const struct {
    const char* name;
    std::vector<int32_t> dirs;  // of 3 m Driving lanes, left to right
    bool mapLeftHand;
    bool leftHand;
    std::vector<int32_t> arrivingAtEnd, arrivingAtStart;
  } cases[] = {
      {"two-way, keeping right", {-1, 1}, false, false, {-1}, {1}},
      {"two-way, keeping left", {1, -1}, true, true, {1}, {-1}},
      {"two-way kept right where traffic keeps left", {-1, 1}, true, false, {-1}, {1}},
      {"two-way kept left where traffic keeps right", {1, -1}, false, true, {1}, {-1}},
      {"one-way, keeping right", {1, 1}, false, false, {-1, -2}, {}},
      {"one-way, keeping left", {1, 1}, true, true, {1, 2}, {}},
      {"one-way against, keeping right", {-1, -1}, false, false, {}, {1, 2}},
      {"one-way against, keeping left", {-1, -1}, true, true, {}, {-1, -2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ProfileLane> lanes;
    for (const int32_t d : c.dirs) lanes.push_back(laneOf(LaneDriving, 3.0f, 0.0f, d));
    ORoad road;
    buildLanes(profileOf(lanes), road, 0.0, 30.0, PlanLength(), c.mapLeftHand);
    EXPECT_EQ(road.leftHand, c.leftHand);
    std::vector<int32_t> atEnd, atStart, leavingEnd, leavingStart;
    for (const OLaneRef& l : road.arrivingAtEnd) atEnd.push_back(l.lane);
    for (const OLaneRef& l : road.arrivingAtStart) atStart.push_back(l.lane);
    for (const OLaneRef& l : road.leavingAtEnd) leavingEnd.push_back(l.lane);
    for (const OLaneRef& l : road.leavingAtStart) leavingStart.push_back(l.lane);
    EXPECT_EQ(atEnd, c.arrivingAtEnd);
    EXPECT_EQ(atStart, c.arrivingAtStart);
    // Who arrives at one end leaves at the other.
    EXPECT_EQ(leavingStart, c.arrivingAtEnd);
    EXPECT_EQ(leavingEnd, c.arrivingAtStart);
  }
}

// From OpenDRIVE 1.8 on each lane may name its way: every road takes the
// map's rule, and the lanes that run against their side are marked.
TEST(OdrLanes, KeepRuleMarksTheLanesAgainstTheirSide) {
  Profile p = profileOf({laneOf(LaneSidewalk, 2.0f, 0.15f, 0), laneOf(LaneDriving, 3.0f, 0.0f, 1),
                         laneOf(LaneDriving, 3.0f, 0.0f, -1)});
  ORoad road;
  buildLanes(p, road, 0.0, 30.0);
  ASSERT_TRUE(road.leftHand);
  ORoad right = road, left = road;
  keepRule(right, false);
  keepRule(left, true);
  EXPECT_FALSE(right.leftHand);
  EXPECT_TRUE(left.leftHand);
  for (const ORoad* r : {&right, &left})
    for (const std::vector<OLane>* side : {&r->left, &r->right})
      for (const OLane& l : *side)
        EXPECT_EQ(l.reversed, r == &right && l.type == LaneDriving) << l.id;
  EXPECT_NE(laneText(right.left[0]).find("direction=\"reversed\""), std::string::npos);
  EXPECT_EQ(laneText(left.left[0]).find("direction"), std::string::npos);
}

TEST(OdrLanes, WidthPointSplitsTheStretch) {
  Profile p = profileOf({laneOf(LaneDriving, 3.5f, 0, -1), laneOf(LaneDriving, 3.5f)});
  p.addWidthPoint(1, 1, 30.0f, 1.0f, TaperStraight);
  ORoad road;
  buildLanes(p, road, 10.0, 80.0);
  ASSERT_EQ(road.laneOffsets.size(), 2u);
  EXPECT_EQ(road.laneOffsets[0].s, 0.0);
  EXPECT_EQ(road.laneOffsets[1].s, 20.0);
  for (const OLane& lane : road.right) {
    ASSERT_EQ(lane.widths.size(), 2u);
    EXPECT_EQ(lane.widths[0].s, 0.0);
    EXPECT_EQ(lane.widths[1].s, 20.0);
  }
  // A break within 1 mm of an end is no break.
  ORoad near;
  buildLanes(p, near, 29.9995, 80.0);
  EXPECT_EQ(near.laneOffsets.size(), 1u);
}

TEST(OdrLanes, NarrowLanesStayOutOfTheEndLists) {
  Profile p = profileOf(
      {laneOf(LaneDriving, 3.5f, 0, -1), laneOf(LaneDriving, 3.5f), laneOf(LaneDriving, 3.5f)});
  // The outer right lane closes to 0.2 m by 40 m.
  p.addWidthPoint(2, 1, 20.0f, 0.0f, TaperStraight);
  p.addWidthPoint(2, 1, 40.0f, -3.3f, TaperStraight);
  p.offset = 1.75f;  // boundary 1 on the reference line
  ORoad road;
  buildLanes(p, road, 0.0, 60.0);
  ASSERT_EQ(ids(road.right), (std::vector<int32_t>{-1, -2}));
  EXPECT_NEAR(road.right[1].endWidth, 0.2, 1e-5);
  ASSERT_EQ(road.leavingAtStart.size(), 2u);
  ASSERT_EQ(road.arrivingAtEnd.size(), 1u);
  EXPECT_EQ(road.arrivingAtEnd[0].lane, -1);
  ASSERT_EQ(road.arrivingAtStart.size(), 1u);
  EXPECT_EQ(road.arrivingAtStart[0].lane, 1);
  EXPECT_EQ(road.leavingAtEnd.size(), 1u);
}

TEST(OdrLanes, MarkRuns) {
  Profile p = profileOf({laneOf(LaneDriving, 3.5f, 0, -1), laneOf(LaneDriving, 3.5f)});
  p.marks = {MarkSolidWhite, MarkDoubleYellow, MarkSolidWhite};
  p.setMarkSpan(1, 20.0f, 30.0f, MarkShortDashWhite);
  p.setMarkSpan(2, 0.0f, 50.0f, MarkDashedWhite);  // one run over the whole stretch
  ORoad road;
  buildLanes(p, road, 0.0, 50.0);
  road.length = 50.0;
  ASSERT_EQ(road.centreMarkRuns.size(), 3u);
  std::string centre;
  writeRoadMarks(centre, road, road.centreMark, road.centreMarkRuns, "  ");
  EXPECT_EQ(centre,
            "  <roadMark sOffset=\"0\" type=\"solid solid\" weight=\"standard\" color=\"yellow\" "
            "width=\"0.15\"/>\n"
            "  <roadMark sOffset=\"20\" type=\"broken\" weight=\"standard\" color=\"white\" "
            "width=\"0.15\"/>\n"
            "  <roadMark sOffset=\"30\" type=\"solid solid\" weight=\"standard\" color=\"yellow\" "
            "width=\"0.15\"/>\n");
  // A single run says no more than the lane's own mark.
  EXPECT_TRUE(road.right[0].markRuns.empty());
  EXPECT_EQ(road.right[0].mark, MarkDashedWhite);
  // Runs from the road's end on are not written.
  road.length = 30.0005;
  std::string shorter;
  writeRoadMarks(shorter, road, road.centreMark, road.centreMarkRuns, "");
  EXPECT_EQ(std::count(shorter.begin(), shorter.end(), '\n'), 2);
}

TEST(OdrLanes, LaneText) {
  OLane lane;
  lane.id = -1;
  lane.width = double(3.2f);
  lane.speed = 50.0;
  lane.mark = MarkDashedWhite;
  lane.predecessor = -2;
  EXPECT_EQ(laneText(lane),
            "          <lane id=\"-1\" type=\"driving\" level=\"false\">\n"
            "            <link><predecessor id=\"-2\"/></link>\n"
            "            <width sOffset=\"0\" a=\"3.20000005\" b=\"0\" c=\"0\" d=\"0\"/>\n"
            "            <roadMark sOffset=\"0\" type=\"broken\" weight=\"standard\" "
            "color=\"white\" width=\"0.15\"/>\n"
            "            <material sOffset=\"0\" surface=\"asphalt\" friction=\"0.800000012\"/>\n"
            "            <speed sOffset=\"0\" max=\"50\" unit=\"km/h\"/>\n"
            "          </lane>\n");

  const struct {
    int32_t type;
    const char* typeName;
    const char* material;  // null: no material line
  } cases[] = {
      {LaneSidewalk, "sidewalk", "surface=\"concrete\" friction=\"0.75\""},
      {LaneBarrier, "border", "surface=\"concrete\" friction=\"0.75\""},
      {LaneMedian, "median", "surface=\"grass\" friction=\"0.349999994\""},
      {LaneVerge, "border", "surface=\"grass\" friction=\"0.349999994\""},
      {LaneHatched, "restricted", "surface=\"asphalt\" friction=\"0.800000012\""},
      {LaneCentreTurn, "bidirectional", "surface=\"asphalt\""},
  };
  for (const auto& c : cases) {
    OLane l;
    l.type = c.type;
    l.height = 0.15;
    const std::string text = laneText(l);
    EXPECT_NE(text.find(std::string("type=\"") + c.typeName + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(c.material), std::string::npos) << text;
    EXPECT_NE(text.find("<height sOffset=\"0\" inner=\"0.15\" outer=\"0.15\"/>"),
              std::string::npos);
  }
  EXPECT_STREQ(odrLaneTypeName(12), "none");
  EXPECT_STREQ(roadMarkStyle(MarkShortDashWhite).type, "broken");
  EXPECT_STREQ(roadMarkStyle(MarkDashedSolidYellow).type, "broken solid");
  EXPECT_STREQ(roadMarkStyle(MarkDashedSolidYellow).colour, "yellow");
  EXPECT_STREQ(roadMarkStyle(40).type, "none");

  // A width changing over the whole road as one cubic; negative record widths clamp to 0.
  OLane tapering;
  tapering.width = 3.0;
  tapering.widthEnd = 1.0;
  EXPECT_NE(laneText(tapering, 10.0).find("a=\"3\" b=\"0\" c=\"-0.06\" d=\"0.004\""),
            std::string::npos);
  OLane pieces;
  pieces.widths = {{0.0, -1e-4, 0.1, 0.0, 0.0}};
  EXPECT_NE(laneText(pieces).find("<width sOffset=\"0\" a=\"0\" b=\"0.1\""), std::string::npos);
}
