/*
 * Checks how signPose and decalPose turn an item's stored road, s and sideways offset into a world
 * position and directions. One straight road along x is built and cached before each test, so s
 * can be read off as x and the offset as z. Both functions report an unknown road by returning
 * false.
 */
#include "tools/item_pose.h"

#include <gtest/gtest.h>

using namespace tarvane;

namespace {

// A 40 m road along +x with its geometry cached.
struct PoseTest : testing::Test {
  Network network;
  GeoCache cache;
  uint32_t road = 0;

  void SetUp() override {
    cache.gpuUpload = false;
    road = network.addRoad(network.addNode(vec3(0.0f)), network.addNode(vec3(40.0f, 0.0f, 0.0f)),
                           Profile{});
    cache.update(network);
  }
};

void expectNear(vec3 a, vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

TEST_F(PoseTest, SignStandsBesideItsRoadFacingOncomingTraffic) {
  Sign sign;
  sign.road = road;
  sign.s = 55.0f;  // past the end: held at the end
  sign.lateral = 4.0f;
  vec3 pos, facing;
  ASSERT_TRUE(signPose(network, cache, sign, pos, facing));
  expectNear(pos, vec3(40.0f, 0.0f, 4.0f));
  // The default facing looks back along the road, towards traffic driving +x; -1 turns it round.
  expectNear(facing, vec3(-1.0f, 0.0f, 0.0f));
  sign.facing = -1;
  ASSERT_TRUE(signPose(network, cache, sign, pos, facing));
  expectNear(facing, vec3(1.0f, 0.0f, 0.0f));
  sign.road = 999;
  EXPECT_FALSE(signPose(network, cache, sign, pos, facing));
}

TEST_F(PoseTest, DecalAxesTurnWithItsRotation) {
  Decal free;
  free.pos = vec3(3.0f, 0.0f, 4.0f);
  free.rot = 90.0f;
  vec3 centre, along, across;
  float size = 0.0f;
  ASSERT_TRUE(decalPose(network, cache, free, centre, along, across, size));
  expectNear(centre, free.pos);
  // A quarter turn takes along from +x to +z and across from +z to -x.
  expectNear(along, vec3(0.0f, 0.0f, 1.0f));
  expectNear(across, vec3(-1.0f, 0.0f, 0.0f));
  EXPECT_GT(size, 0.0f);

  Decal onRoad;
  onRoad.road = road;
  onRoad.s = 10.0f;
  onRoad.t = 1.5f;
  ASSERT_TRUE(decalPose(network, cache, onRoad, centre, along, across, size));
  expectNear(along, vec3(1.0f, 0.0f, 0.0f));
  expectNear(across, vec3(0.0f, 0.0f, 1.0f));
  EXPECT_NEAR(centre.x, 10.0f, 1e-4f);
  EXPECT_NEAR(centre.z, 1.5f, 1e-4f);
  onRoad.road = 999;
  // Road 0 means a free decal; another id that is not found fails instead of falling back to pos.
  EXPECT_FALSE(decalPose(network, cache, onRoad, centre, along, across, size));
}
