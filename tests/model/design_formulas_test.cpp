/*
 * Checks the road design formulas for grade, curve radius and stopping distance, the choice of
 * lanes that count towards a road's lane speed, and the sight distance along a road. The formula
 * tests call functions with plain numbers. The sight tests put one road into a Network, build its
 * RoadCurve and ask how far the view reaches from a station on it. The curve has to be built again
 * after the road's control points change, whereas new terrain heights take effect with the curve
 * already built.
 */
#include "model/design_formulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/enums.h"
#include "model/network.h"

using namespace tarvane;

namespace {

ProfileLane laneWithSpeed(int32_t type, float width, int32_t dir = 0, float speed = 0.0f) {
  ProfileLane l;
  l.type = type;
  l.width = width;
  l.dir = dir;
  l.speed = speed;
  return l;
}

Profile markedTwoLanes() {
  Profile p;
  p.lanes = {laneWithSpeed(LaneDriving, 3.5f, -1), laneWithSpeed(LaneDriving, 3.5f, 1)};
  p.marks = {MarkSolidWhite, MarkDashedWhite, MarkSolidWhite};
  p.fitToLanes();
  return p;
}

// The control points are set on the stored road after it is added, so the curve is built only once
// this has returned. Without any, the road is straight.
uint32_t markedRoad(Network& net, vec3 a, vec3 b, std::vector<vec3> ctrl = {}) {
  const uint32_t id = net.addRoad(net.addNode(a), net.addNode(b), markedTwoLanes());
  net.findRoad(id)->ctrl = std::move(ctrl);
  return id;
}

}  // namespace

TEST(DesignFormulas, GradeForSpeed) {
  // Each limit belongs to the faster class: 100 still gives 0.05 and 99.9 already 0.06.
  const struct {
    float v, grade;
  } cases[] = {{130, 0.05f}, {100, 0.05f}, {99.9f, 0.06f}, {80, 0.06f}, {79.9f, 0.08f},
               {60, 0.08f},  {40, 0.10f},  {39.9f, 0.12f}, {30, 0.12f}, {0, 0.12f}};
  for (const auto& c : cases) EXPECT_EQ(maxGradeForSpeed(c.v), c.grade) << c.v;
}

TEST(DesignFormulas, CurveRadius) {
  // f = 0.113: R = 10000 / (127 x 0.173).
  EXPECT_NEAR(minCurveRadius(100.0f, 0.06f), 455.15f, 0.01f);
  // A negative second argument counts as 0. Otherwise it would be taken off the friction and
  // lengthen the radius.
  EXPECT_EQ(minCurveRadius(100.0f, -0.02f), minCurveRadius(100.0f, 0.0f));
  EXPECT_NEAR(minCurveRadius(100.0f, 0.0f), 10000.0f / (127.0f * 0.113f), 0.01f);
  // Side friction is clamped to 0.09 .. 0.18.
  EXPECT_NEAR(minCurveRadius(10.0f, 0.0f), 100.0f / (127.0f * 0.18f), 1e-4f);
  // 40000 / (127 x 0.09) is about 3500 m, so the tolerance is wider than for the small radii.
  EXPECT_NEAR(minCurveRadius(200.0f, 0.0f), 40000.0f / (127.0f * 0.09f), 0.05f);
  EXPECT_EQ(minCurveRadius(0.0f, 0.0f), 0.0f);
}

TEST(DesignFormulas, SpeedForRadius) {
  const float r50 = minCurveRadius(50.0f, 0.0f);
  // The answer moves in steps of 10 from 10 to 200. The radius for 50 gives 50, and one centimetre
  // less drops to 40. With 0.08 as second argument the same radius carries 60, while a negative
  // one counts as 0. Zero and negative radii give the lowest speed.
  const struct {
    float r, e, v;
  } cases[] = {
      {1.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 10.0f},        {100000.0f, 0.0f, 200.0f},
      {r50, 0.0f, 50.0f},  {r50 - 0.01f, 0.0f, 40.0f}, {r50, 0.08f, 60.0f},
      {r50, -0.5f, 50.0f}, {-5.0f, 0.0f, 10.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(maxSpeedForRadius(c.r, c.e), c.v) << c.r << " " << c.e;
}

TEST(DesignFormulas, StoppingSightDistance) {
  EXPECT_NEAR(stoppingSightDistance(50.0f, 0.0f), 63.15f, 0.01f);
  // The grade is clamped to -0.2 .. 0.2, so 0.5 gives the same as 0.2. Within that range uphill
  // shortens the distance and downhill lengthens it.
  EXPECT_EQ(stoppingSightDistance(50.0f, 0.5f), stoppingSightDistance(50.0f, 0.2f));
  EXPECT_EQ(stoppingSightDistance(50.0f, -0.9f), stoppingSightDistance(50.0f, -0.2f));
  EXPECT_LT(stoppingSightDistance(100.0f, 0.05f), stoppingSightDistance(100.0f, 0.0f));
  EXPECT_GT(stoppingSightDistance(100.0f, -0.05f), stoppingSightDistance(100.0f, 0.0f));
  EXPECT_EQ(stoppingSightDistance(0.0f, 0.0f), 0.0f);
}

TEST(DrivableLanes, DrivableAndMaxLaneSpeed) {
  EXPECT_TRUE(laneWithSpeed(LaneDriving, 3.5f, 1).isDrivable());
  EXPECT_TRUE(laneWithSpeed(LaneBus, 3.5f, -1).isDrivable());
  EXPECT_FALSE(laneWithSpeed(LaneDriving, 3.5f, 0).isDrivable());
  EXPECT_FALSE(laneWithSpeed(LaneBike, 1.5f, 1).isDrivable());
  EXPECT_FALSE(laneWithSpeed(LaneCentreTurn, 3.5f, 1).isDrivable());

  Road r;
  EXPECT_EQ(r.maxLaneSpeed(), 0.0f);
  r.profile.lanes = {
      laneWithSpeed(LaneSidewalk, 2.0f, 0, 120.0f), laneWithSpeed(LaneDriving, 3.5f, 0, 110.0f),
      laneWithSpeed(LaneDriving, 3.5f, -1, 50.0f), laneWithSpeed(LaneBus, 3.5f, 1, 70.0f),
      laneWithSpeed(LaneBike, 1.5f, 1, 90.0f)};
  // Of the five lanes only two are drivable, with 50 and 70. The faster 110 belongs to a driving
  // lane without a direction, which does not count.
  EXPECT_EQ(r.maxLaneSpeed(), 70.0f);
  r.profile.lanes[2].speed = r.profile.lanes[3].speed = 0.0f;
  EXPECT_EQ(r.maxLaneSpeed(), 0.0f);
  EXPECT_EQ(r.designSpeed(), 120.0f);  // unlike the design speed, drivable lanes only
}

TEST(SightDistance, StraightLevelRoadSeesToItsEnd) {
  Network net;
  const uint32_t id = markedRoad(net, {0, 0, 0}, {100, 0, 0});
  const RoadCurve curve = net.buildRoadCurve(*net.findRoad(id));
  ASSERT_NEAR(curve.length, 100.0f, 0.01f);
  // The view is measured in steps of 2 m that must fit before the road's end and within the limit.
  // From 10.5 there are 89.5 m left, which gives 44 steps or 88 m. A limit of 51 gives 50, and
  // with 1 m of road left the answer is 0. Direction -1 looks back towards the start.
  const struct {
    float s, t;
    int32_t dir;
    float limit, want;
  } cases[] = {
      {10, 1.75f, 1, 500, 90}, {10, -1.75f, -1, 500, 10}, {10.5f, 1.75f, 1, 500, 88},
      {10, 1.75f, 1, 51, 50},  {10, 1.75f, 1, 50, 50},    {10, 1.75f, 1, 1, 0},
      {99, 1.75f, 1, 500, 0},  {1, 1.75f, -1, 500, 0},    {0, 0, 1, 2, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(net.sightDistance(curve, c.s, c.t, c.dir, c.limit), c.want)
        << "s " << c.s << " dir " << c.dir << " limit " << c.limit;
}

TEST(SightDistance, LongRoadIsCappedAtTheLimit) {
  Network net;
  net.terrain.resX = net.terrain.resZ = 1001;  // keep the road on the grid
  const uint32_t id = markedRoad(net, {-900, 0, 0}, {900, 0, 0});
  const RoadCurve curve = net.buildRoadCurve(*net.findRoad(id));
  // 1790 m of road lie ahead, so only the limit can end the view.
  EXPECT_EQ(net.sightDistance(curve, 10.0f, 0.0f, 1, 500.0f), 500.0f);
}

TEST(SightDistance, CrestHidesTheRoadBeyond) {
  Network net;
  const uint32_t id = markedRoad(net, {0, 0, 0}, {300, 0, 0}, {{150, 15, 0}});
  const RoadCurve curve = net.buildRoadCurve(*net.findRoad(id));
  // The exact distance depends on the shape of the crest, so the test only bounds it, well short
  // of the 240 m to the road's end.
  const float seen = net.sightDistance(curve, 60.0f, 1.75f, 1, 500.0f);
  EXPECT_GT(seen, 20.0f);
  EXPECT_LT(seen, 200.0f);
  EXPECT_EQ(std::fmod(seen, 2.0f), 0.0f);
  // The same road without its crest is seen to its end.
  net.findRoad(id)->ctrl[0].y = 0.0f;
  const RoadCurve flat = net.buildRoadCurve(*net.findRoad(id));
  EXPECT_EQ(net.sightDistance(flat, 60.0f, 1.75f, 1, 500.0f), 240.0f);
}

TEST(SightDistance, CuttingBesideTheRoadBlocks) {
  Network net;
  const uint32_t id = markedRoad(net, {0, 0, 0}, {100, 0, 0});
  const RoadCurve curve = net.buildRoadCurve(*net.findRoad(id));
  float* h = net.terrain.mutableHeights();
  // The road lies at height 0, so ground at 3 m everywhere stands in the way of each sight line
  // that is tested.
  for (int32_t i = 0; i < net.terrain.resX * net.terrain.resZ; ++i) h[i] = 3.0f;
  // Only the 2 m step has no point in between to test.
  EXPECT_EQ(net.sightDistance(curve, 10.0f, 0.0f, 1, 500.0f), 2.0f);
}

TEST(SightDistance, HillInsideABendBlocksOnlyFarAway) {
  Network net;
  // A quarter circle of radius 60 about (0, 0) from (60, 0) to (0, 60).
  const float c = 60.0f * std::cos(0.7853982f);
  const uint32_t id = markedRoad(net, {60, 0, 0}, {0, 0, 60}, {{c, 0, c}});
  const RoadCurve curve = net.buildRoadCurve(*net.findRoad(id));
  const float open = net.sightDistance(curve, 5.0f, 0.0f, 1, 500.0f);
  // 5 m are used up by the starting station and up to 2 m by the last incomplete step.
  EXPECT_GE(open, curve.length - 7.0f);  // nothing in the way: nearly to the end

  // A hill 3 m high inside the bend, 8 m from the road.
  Terrain& t = net.terrain;
  float* h = t.mutableHeights();
  for (int32_t z = 0; z < t.resZ; ++z)
    for (int32_t x = 0; x < t.resX; ++x) {
      const float px = t.originX + float(x) * t.cell, pz = t.originZ + float(z) * t.cell;
      // 60 - 8 = 52. A sight line dips inside that radius once it spans about 60 degrees of the
      // bend, as 60 x cos 30 is about 52. That is some 63 m of road, so nearer points stay in
      // view.
      if (std::sqrt(px * px + pz * pz) < 52.0f) h[z * t.resX + x] = 3.0f;
    }
  const float hidden = net.sightDistance(curve, 5.0f, 0.0f, 1, 500.0f);
  EXPECT_GT(hidden, 20.0f);
  EXPECT_LT(hidden, open - 20.0f);
}

TEST(SightDistance, GroundOffTheGridNeverBlocks) {
  Network net;
  // Below the level the grid reports outside its extent (0), far off the grid.
  const uint32_t id = markedRoad(net, {2000, -10, 0}, {2100, -10, 0});
  const RoadCurve curve = net.buildRoadCurve(*net.findRoad(id));
  // If the 0 reported outside the grid counted as ground, it would stand 10 m above this road and
  // hide it.
  EXPECT_EQ(net.sightDistance(curve, 0.0f, 0.0f, 1, 500.0f), 100.0f);
}
