/*
 * Checks how a road id, lane index, distance along the road and lateral offset turn into a world
 * point and a travel direction. The tests build a small network, fill a GeoCache from it and
 * compare the results with each other or with the road's own curve frame. The cache does not
 * follow the network by itself, so update has to run once the roads are in place and before a
 * position is converted.
 */
#include "geometry/lane_position.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "geo_fixtures.h"

using namespace tarvane;

namespace {

// A built straight road of three 3.5 m lanes (dir -1, 0, +1) rising 10 m
// over 200 m.
struct RisingRoad {
  Network net;
  GeoCache cache = windowlessCache();
  uint32_t road = 0;

  RisingRoad() {
    const uint32_t a = net.addNode(vec3(0.0f));
    const uint32_t b = net.addNode(vec3(200.0f, 10.0f, 0.0f));
    // Lane centres lie at -3.5, 0 and +3.5 m across the road, so the middle lane runs on the
    // road's curve itself.
    road = net.addRoad(
        a, b,
        profileOf({laneOf(LaneDriving, 3.5f, 0.0f, -1), laneOf(LaneDriving, 3.5f, 0.0f, 0),
                   laneOf(LaneDriving, 3.5f, 0.0f, 1)}));
    cache.update(net);
  }

  // A failed conversion is reported but does not end the test; the caller then gets (-1, -1, -1),
  // as outputs stay untouched on failure.
  vec3 at(LanePos p, vec3* dir = nullptr) const {
    vec3 point(-1.0f);
    EXPECT_TRUE(lanePositionToWorld(net, cache, p, point, dir));
    return point;
  }
};

void expectNear(vec3 a, vec3 b, const char* what) {
  EXPECT_NEAR(glm::distance(a, b), 0.0f, 1e-4f) << what;
}

}  // namespace

TEST(LanePosition, ClampsLaneAndDistance) {
  RisingRoad m;
  const float length = m.cache.findRoad(m.road)->curve.length;
  expectNear(m.at({m.road, -1, 50.0f, 0.0f}), m.at({m.road, 0, 50.0f, 0.0f}), "lane -1");
  expectNear(m.at({m.road, 7, 50.0f, 0.0f}), m.at({m.road, 2, 50.0f, 0.0f}), "lane past the last");
  expectNear(m.at({m.road, 1, -5.0f, 0.0f}), m.at({m.road, 1, 0.0f, 0.0f}), "s -5");
  expectNear(m.at({m.road, 1, length + 40.0f, 0.0f}), m.at({m.road, 1, length, 0.0f}),
             "past the end");
}

TEST(LanePosition, PointsAndDirections) {
  RisingRoad m;
  const CurveFrame f = m.cache.findRoad(m.road)->curve.frameAt(60.0f);
  // Lane 2's centre lies 3.5 m right of the middle lane's; lateral adds to it.
  expectNear(m.at({m.road, 1, 60.0f, 0.0f}), f.pos, "middle lane");
  expectNear(m.at({m.road, 2, 60.0f, 1.0f}), f.pos + f.lateral * 4.5f, "lateral 1 m");
  vec3 dir(0.0f);
  m.at({m.road, 0, 60.0f, 0.0f}, &dir);
  // The tangent points from a to b, uphill, so the dir -1 lane heads downhill.
  expectNear(dir, -f.tangent, "dir -1");
  EXPECT_GT(f.tangent.y, 0.0f);  // the slope is kept, not flattened
  m.at({m.road, 1, 60.0f, 0.0f}, &dir);
  expectNear(dir, f.tangent, "dir 0");
  m.at({m.road, 2, 60.0f, 0.0f}, &dir);
  expectNear(dir, f.tangent, "dir +1");
}

TEST(LanePosition, RaisedLaneAddsItsHeight) {
  StraightRoad r(100.0f, profileOf({laneOf(LaneDriving, 3.5f, 0.0f, 1),
                                    laneOf(LaneSidewalk, 2.0f, 0.15f, 0)}));
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  vec3 walk(0.0f);
  vec3 drive(0.0f);
  ASSERT_TRUE(lanePositionToWorld(r.net, cache, {r.road, 1, 50.0f, 0.0f}, walk));
  ASSERT_TRUE(lanePositionToWorld(r.net, cache, {r.road, 0, 50.0f, 0.0f}, drive));
  // Both points share the same distance along the road, so its own height cancels out and only the
  // sidewalk's 0.15 m remains.
  EXPECT_NEAR(walk.y - drive.y, 0.15f, 1e-5f);
}

TEST(LanePosition, FailsWithoutRoadGeometryOrLanes) {
  RisingRoad m;
  const vec3 sentinel(7.0f, 8.0f, 9.0f);
  vec3 point = sentinel;
  vec3 dir = sentinel;
  EXPECT_FALSE(lanePositionToWorld(m.net, m.cache, {999, 0, 1.0f, 0.0f}, point, &dir));
  // A road added after the last update has no cache entry yet.
  const uint32_t fresh = m.net.addRoad(m.net.roads[0].a, m.net.roads[0].b, m.net.roads[0].profile);
  EXPECT_FALSE(lanePositionToWorld(m.net, m.cache, {fresh, 0, 1.0f, 0.0f}, point, &dir));
  // The cache still holds this road's geometry, so here the failure comes from the empty profile
  // alone.
  m.net.findRoad(m.road)->profile = Profile{};
  EXPECT_FALSE(lanePositionToWorld(m.net, m.cache, {m.road, 0, 1.0f, 0.0f}, point, &dir));
  // Checked once after all three failures: a write by any of them would show here.
  EXPECT_EQ(point, sentinel);
  EXPECT_EQ(dir, sentinel);
}
