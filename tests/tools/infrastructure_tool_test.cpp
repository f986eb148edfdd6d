/*
 * Checks the rules behind placing barriers, tunnels and other road infrastructure. barrierLayout
 * turns a road, two positions along it and the chosen placement into one or two barriers, which
 * the fixture's four-lane profile makes easy to check. The remaining tests call small functions
 * without a network: toggling ids in a list, deciding which of two hits a click means, refusing a
 * tunnel end, finding the underground stretches of a road and describing a span in text.
 */
#include "tools/infrastructure_tool.h"

#include <gtest/gtest.h>

#include "support/builders.h"

using namespace tarvane;

namespace {

// Two driving lanes between sidewalks: the curb edges lie at 2 m and 9 m.
struct BarrierLayoutTest : testing::Test {
  Network net;
  InfrastructureState options;
  uint32_t road = 0;

  void SetUp() override {
    Profile p;
    p.lanes = {laneOfType(LaneSidewalk, 2.0f, 0), laneOfType(LaneDriving, 3.5f, 1),
               laneOfType(LaneDriving, 3.5f, 1), laneOfType(LaneSidewalk, 2.0f, 0)};
    p.fitToLanes();
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(100.0f, 0.0f, 0.0f)), p);
  }
  // Looks the road up again on each call instead of keeping a reference into the network.
  const Profile& profile() { return net.findRoad(road)->profile; }
};

}  // namespace

TEST_F(BarrierLayoutTest, PlacementGivesLinesAndSides) {
  float left = 0.0f, right = 0.0f;
  profile().curbEdges(left, right);
  // The dividing line comes from curbEdges, so the cases below are placed relative to it and not
  // at fixed offsets.
  const float middle = 0.5f * (left + right);
  struct Case {
    int32_t placement;
    float t;
    std::vector<int32_t> lines;
  };
  // Only the two nearest placements depend on t. The others are given a t well off the middle to
  // show that it does not matter to them.
  const Case cases[] = {
      {PlaceNearestEdge, middle - 0.1f, {LineLeftEdge}},
      {PlaceNearestEdge, middle + 0.1f, {LineRightEdge}},
      {PlaceNearestEdge, middle, {LineLeftEdge}},  // the middle itself counts as left
      {PlaceBothEdges, middle + 3.0f, {LineLeftEdge, LineRightEdge}},
      {PlaceLeftEdge, middle + 3.0f, {LineLeftEdge}},
      {PlaceRightEdge, middle - 3.0f, {LineRightEdge}},
      {PlaceMedian, middle + 3.0f, {LineMedian}},
      {PlaceNearestCurb, middle - 1.0f, {LineLeftCurb}},
      {PlaceNearestCurb, middle + 1.0f, {LineRightCurb}},
  };
  options.barrierType = 2;
  for (const Case& c : cases) {
    options.barrierPlacement = c.placement;
    // The ends are passed in descending order, 70 then 20, and have to come back sorted as s0 = 20
    // and s1 = 70.
    const std::vector<Barrier> made = barrierLayout(net, options, road, 70.0f, 20.0f, c.t);
    ASSERT_EQ(made.size(), c.lines.size()) << c.placement;
    for (size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(made[i].line, c.lines[i]) << c.placement << " t " << c.t;
      // Id 0 means that no network id has been given to the barrier yet.
      EXPECT_EQ(made[i].id, 0u);
      EXPECT_EQ(made[i].road, road);
      EXPECT_EQ(made[i].kind, 2);
      EXPECT_FLOAT_EQ(made[i].s0, 20.0f);
      EXPECT_FLOAT_EQ(made[i].s1, 70.0f);
    }
  }
  EXPECT_TRUE(barrierLayout(net, options, road + 99, 0.0f, 10.0f, 0.0f).empty());
}

TEST_F(BarrierLayoutTest, InsetMovesBothEdgesInwards) {
  options.barrierPlacement = PlaceBothEdges;
  const std::vector<Barrier> flush = barrierLayout(net, options, road, 0.0f, 100.0f, 0.0f);
  options.barrierShift = 0.5f;
  const std::vector<Barrier> inset = barrierLayout(net, options, road, 0.0f, 100.0f, 0.0f);
  ASSERT_EQ(inset.size(), 2u);
  // The same shift moves the left line by +0.5 and the right line by -0.5, so both go towards the
  // middle of the road.
  EXPECT_NEAR(inset[0].lateralAt(profile(), 50.0f) - flush[0].lateralAt(profile(), 50.0f), 0.5f,
              1e-4f);
  EXPECT_NEAR(inset[1].lateralAt(profile(), 50.0f) - flush[1].lateralAt(profile(), 50.0f), -0.5f,
              1e-4f);
  options.barrierPlacement = PlaceMedian;
  // A median has no inward side, so its shift is 0 even though the option still holds 0.5.
  EXPECT_FLOAT_EQ(barrierLayout(net, options, road, 0.0f, 100.0f, 0.0f)[0].shift, 0.0f);
}

TEST(InfrastructureRules, ToggleIdAddsAndRemoves) {
  std::vector<uint32_t> list;
  toggleId(list, 4);
  toggleId(list, 7);
  // New ids go to the end, and removing one keeps the order of the rest.
  EXPECT_EQ(list, (std::vector<uint32_t>{4, 7}));
  toggleId(list, 4);
  EXPECT_EQ(list, (std::vector<uint32_t>{7}));
  toggleId(list, 7);
  EXPECT_TRUE(list.empty());
}

TEST(InfrastructureRules, WinnersOfAClick) {
  auto hit = [](int32_t kind, float dist) {
    PickHit h;
    h.kind = kind;
    h.dist = dist;
    return h;
  };
  const PickHit none;
  // A pier just behind the road surface still wins; one well behind does not.
  EXPECT_TRUE(itemBeatsRoad(hit(ItemPier, 50.8f), hit(ItemRoad, 50.0f), 1.0f));
  // The last argument is how far behind the road an item may lie and still win: with 1.0 a road at
  // 50 loses to a pier at 50.8 but not to one at 51.2. Without a road hit the item wins at any
  // distance, and without an item hit the road is kept.
  EXPECT_FALSE(itemBeatsRoad(hit(ItemPier, 51.2f), hit(ItemRoad, 50.0f), 1.0f));
  EXPECT_FALSE(itemBeatsRoad(hit(ItemBarrier, 50.6f), hit(ItemRoad, 50.0f), 0.5f));
  EXPECT_TRUE(itemBeatsRoad(hit(ItemBarrier, 500.0f), none, 0.5f));
  EXPECT_FALSE(itemBeatsRoad(none, hit(ItemRoad, 50.0f), 0.5f));

  struct Case {
    PickHit node, road;
    bool roadWins;
  };
  // The nearer hit wins by its dist. For node handles that value is the distance from the eye less
  // 1000, so a handle at 850 m has -150 and beats a road at 80, while one at 1100 m has 100 and
  // loses.
  const Case cases[] = {
      {none, hit(ItemRoad, 80.0f), true},
      {none, none, false},
      {hit(ItemNode, 40.0f), none, false},
      {hit(ItemNode, 40.0f), hit(ItemRoad, 80.0f), false},    // junction in front
      {hit(ItemNode, 120.0f), hit(ItemRoad, 80.0f), true},    // junction behind
      {hit(ItemNode, -150.0f), hit(ItemRoad, 80.0f), false},  // handle 850 m from the eye
      {hit(ItemNode, 100.0f), hit(ItemRoad, 80.0f), true},    // handle 1100 m from the eye
  };
  for (const Case& c : cases)
    EXPECT_EQ(trafficRoadWins(c.node, c.road), c.roadWins) << c.node.dist << " " << c.road.dist;
}

TEST(InfrastructureRules, TunnelEndRefusals) {
  EXPECT_STREQ(tunnelEndRefusal(3, 50.0f, 4, 80.0f), "End the tunnel on the same road");
  EXPECT_STREQ(tunnelEndRefusal(3, 50.0f, 3, 47.0f), "A tunnel is at least 4 m long");
  // Exactly 4 m is long enough, and a null result means that the end is accepted. The end may also
  // lie before the start, as in the next check.
  EXPECT_EQ(tunnelEndRefusal(3, 50.0f, 3, 46.0f), nullptr);
  EXPECT_EQ(tunnelEndRefusal(3, 80.0f, 3, 20.0f), nullptr);
}

TEST(InfrastructureRules, UndergroundRunsNeedEightMetres) {
  struct Case {
    float length, from, to;  // samples with from <= t <= to are under ground
    std::vector<vec2> runs;
  };
  // A run is widened by 2 m at each end and clamped to the road, so 100 to 110 becomes 98 to 112.
  // The minimum of 8 m applies before widening: 100 to 106 is 6 m and is dropped, although it
  // would be 10 m once widened.
  const Case cases[] = {
      {300.0f, 100.0f, 106.0f, {}},
      {300.0f, 100.0f, 110.0f, {vec2(98.0f, 112.0f)}},
      {300.0f, 0.0f, 20.0f, {vec2(0.0f, 22.0f)}},        // clamped at the start
      {300.0f, 280.0f, 400.0f, {vec2(278.0f, 300.0f)}},  // still under at the end
      {301.0f, 290.0f, 400.0f, {vec2(288.0f, 301.0f)}},  // the last sample sits on the end
      {300.0f, 400.0f, 500.0f, {}},
  };
  for (const Case& c : cases) {
    const std::vector<vec2> runs =
        undergroundRuns(c.length, [&](float t) { return t >= c.from && t <= c.to; });
    ASSERT_EQ(runs.size(), c.runs.size()) << c.from << " " << c.to;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_FLOAT_EQ(runs[i].x, c.runs[i].x) << c.from;
      EXPECT_FLOAT_EQ(runs[i].y, c.runs[i].y) << c.from;
    }
  }
  // A road without length has no runs, even if the test function says yes everywhere.
  EXPECT_TRUE(undergroundRuns(0.0f, [](float) { return true; }).empty());
}

TEST(InfrastructureRules, SpanSummaryOrdersTheEnds) {
  EXPECT_EQ(spanSummary(80.0f, 20.0f), "60 m long, from 20.0 to 80.0 m along the road");
  // The length is rounded to whole metres, 7.5 to 8, while the ends keep one decimal.
  EXPECT_EQ(spanSummary(2.5f, 10.0f), "8 m long, from 2.5 to 10.0 m along the road");
}
