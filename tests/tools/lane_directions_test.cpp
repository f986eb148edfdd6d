/*
 * Checks the pieces that draw and explain lane arrows at a junction: the distance from a point to
 * a polyline, the shape of the arrow head, the tooltip for what a click would do, and the 3D path
 * an arrow follows along a lane. The path test derives its expected end points from the road's own
 * curve and profile, so it needs the cached geometry of the map fixture.
 */
#include "tools/lane_directions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/topology_fixtures.h"
#include "model/enums.h"

using namespace tarvane;

TEST(DistanceToPolyline, ClampsToTheSegmentsAndSkipsDegenerateOnes) {
  struct Case {
    const char* name;
    std::vector<vec2> points;
    vec2 p;
    float expected;
  };
  // A line needs two points; with fewer the result is 1e9, far beyond a real distance. Past an end
  // the distance runs to the end point: 4 along and 3 aside give 5.
  const Case cases[] = {
      {"no points", {}, vec2(0.0f), 1e9f},
      {"one point", {vec2(1.0f)}, vec2(1.0f), 1e9f},
      {"beside the middle", {vec2(0.0f), vec2(10.0f, 0.0f)}, vec2(5.0f, 3.0f), 3.0f},
      {"beyond the end", {vec2(0.0f), vec2(10.0f, 0.0f)}, vec2(14.0f, 3.0f), 5.0f},
      {"before the start", {vec2(0.0f), vec2(10.0f, 0.0f)}, vec2(-3.0f, -4.0f), 5.0f},
      {"the nearer of two",
       {vec2(0.0f), vec2(10.0f, 0.0f), vec2(10.0f, 10.0f)},
       vec2(12.0f, 6.0f),
       2.0f},
      // A segment of no length counts as its first point.
      {"degenerate", {vec2(2.0f, 0.0f), vec2(2.0f, 0.0005f)}, vec2(2.0f, 4.0f), 4.0f},
  };
  // The tolerance also tells the two ends of the degenerate segment apart: 4 from the first point,
  // 3.9995 from the second.
  for (const Case& c : cases)
    EXPECT_NEAR(distanceToPolyline(c.points, c.p), c.expected, 1e-4f) << c.name;
}

TEST(ArrowHeadShape, PointsAlongTheLastStretchLongerThanThreePixels) {
  // The last two points lie 1 px apart: the direction comes from the one
  // before, straight down.
  const ArrowHeadShape head =
      arrowHeadShape({vec2(0.0f, 0.0f), vec2(0.0f, 20.0f), vec2(0.0f, 21.0f)}, 10.0f);
  // The tip lies 0.4 of the size past the last point, 21 + 4 = 25; the base lies a full size back,
  // 21 - 10 = 11, and is 1.2 sizes wide.
  ASSERT_TRUE(head.drawn);
  EXPECT_NEAR(head.tip.x, 0.0f, 1e-4f);
  EXPECT_NEAR(head.tip.y, 25.0f, 1e-4f);
  EXPECT_NEAR(head.left.y, 11.0f, 1e-4f);
  EXPECT_NEAR(head.right.y, 11.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(head.left.x - head.right.x), 12.0f, 1e-4f);
  // Every point close to the last: the first one gives the direction.
  const ArrowHeadShape close = arrowHeadShape({vec2(0.0f), vec2(2.0f, 0.0f)}, 10.0f);
  ASSERT_TRUE(close.drawn);
  EXPECT_NEAR(close.tip.x, 6.0f, 1e-4f);
  // Nothing to point along.
  EXPECT_FALSE(arrowHeadShape({vec2(3.0f), vec2(3.0f)}, 10.0f).drawn);
  EXPECT_FALSE(arrowHeadShape({}, 10.0f).drawn);
}

TEST(DirectionTooltip, NamesTheTurnAndTheLane) {
  EXPECT_STREQ(turnName(TurnLeft), "left turn");
  EXPECT_STREQ(turnName(TurnStraight), "straight on");
  EXPECT_STREQ(turnName(TurnRight), "right turn");
  EXPECT_STREQ(turnName(TurnU), "U-turn");
  // 3 combines two bits and 0 holds none, so neither has a name; 16 is a single bit outside the
  // four turns and gets the general word.
  EXPECT_STREQ(turnName(3), "");
  EXPECT_STREQ(turnName(0), "");
  EXPECT_STREQ(turnName(16), "turn");

  struct Case {
    DirectionHover hover;
    const char* expected;
  };
  // Lane index 2 reads as lane 3. A movement not allowed from the road offers only to allow it,
  // without naming the lane.
  const Case cases[] = {
      {DirectionHover{}, ""},
      {DirectionHover{1, 2, 6, 0, 2, 0, 1, 1, 1},
       "Click: this lane leaves instead (up to the road's nearest point)"},
      {DirectionHover{1, 2, 6, 0, 1, 0, 1, 0, 1},
       "Click: this lane arrives instead (up to the road's nearest point)"},
      {DirectionHover{2, 2, 6, 8, 2, TurnLeft, 1, 0, 1},
       "left turn from lane 3. Click: this lane stops making it  |  Alt+click: ban it for the "
       "whole road"},
      {DirectionHover{2, 2, 6, 8, 2, TurnRight, 1, 0, 0},
       "right turn: lane 3 does not make it. Click: it may  |  Alt+click: ban it for the whole "
       "road"},
      {DirectionHover{2, 2, 6, 6, 2, TurnU, 0, 0, 0},
       "U-turn: not allowed from this road. Click: allow it"},
  };
  for (const Case& c : cases) EXPECT_EQ(directionTooltip(c.hover), c.expected);
}

TEST(LaneArrowPath, RunsTowardsTheNodeForArrivingLanes) {
  TopologyMap m = crossMap();
  const std::vector<JunctionArm> arms = junctionArms(m.net, m.cache, m.node);
  // Will point into arms, so arms has to stay unchanged while it is used.
  const JunctionArm* west = nullptr;
  for (const JunctionArm& a : arms)
    if (a.road == 6) west = &a;
  ASSERT_NE(west, nullptr);
  ASSERT_TRUE(west->atEnd);
  const RoadGeo* geo = m.cache.findRoad(6);
  const Profile& p = m.net.findRoad(6)->profile;
  ASSERT_EQ(west->lanesIn.size(), 1u);
  ASSERT_EQ(west->lanesOut.size(), 1u);
  struct Case {
    int32_t lane;
    float from, to;  // s of the first and last point
  };
  // The road ends at the node, so s falls away from it: the arriving arrow runs up the last 12 m
  // to the node, the leaving one back over the same stretch.
  const Case cases[] = {{west->lanesIn[0], west->s - 12.0f, west->s},
                        {west->lanesOut[0], west->s, west->s - 12.0f}};
  for (const Case& c : cases) {
    const std::vector<vec3> path = laneArrowPath(m.net, m.cache, *west, c.lane);
    ASSERT_EQ(path.size(), 9u);
    for (int32_t k : {0, 8}) {
      const float s = k == 0 ? c.from : c.to;
      const float t = p.laneCenterOffset(c.lane, s);
      const vec3 expected = geo->curve.pointAt(s, t, p.laneHeightAt(s, t) + 0.15f);
      EXPECT_NEAR(glm::length(path[size_t(k)] - expected), 0.0f, 1e-3f) << c.lane << " " << k;
    }
  }
  // A short road reaches 0.45 of its open length.
  TopologyMap shortArms = crossMap(presetNamed("2-lane street"), 20.0f);
  for (const JunctionArm& a : junctionArms(shortArms.net, shortArms.cache, shortArms.node)) {
    const RoadGeo* g = shortArms.cache.findRoad(a.road);
    const float open = g->curve.length - g->startSetback - g->endSetback;
    // Makes sure the 0.45 share, not the 12 m length, is the limit in force: even 20 m of open
    // road would give only 9 m.
    ASSERT_LT(0.45f * open, 12.0f);
    const std::vector<vec3> path = laneArrowPath(shortArms.net, shortArms.cache, a, a.lanesIn[0]);
    ASSERT_EQ(path.size(), 9u);
    EXPECT_NEAR(glm::length(path.front() - path.back()), 0.45f * open, 0.05f);
  }
  // No road, no lane, no geometry: nothing.
  JunctionArm gone = *west;
  // The rest of the arm stays valid, so the empty path is due to the road id.
  gone.road = 99;
  EXPECT_TRUE(laneArrowPath(m.net, m.cache, gone, 1).empty());
  EXPECT_TRUE(laneArrowPath(m.net, m.cache, *west, 7).empty());
  EXPECT_TRUE(laneArrowPath(m.net, windowlessCache(), *west, 1).empty());
}
