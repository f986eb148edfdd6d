/*
 * Drags a decal by feeding cursor pixels to dragStep, and checks the rounding of DragSnap on its
 * own. The fixture projects world points to pixels, so a test can name the ground position under
 * the cursor.
 */
#include "tools/drag.h"

#include <gtest/gtest.h>

#include "support/pick_map.h"

using namespace tarvane;

namespace {

struct DecalDragTest : testing::Test {
  PickMap map{false};
  PickScene scene;
  DragState drag;

  void SetUp() override {
    scene = map.scene();
    Decal free;
    free.id = 500;
    free.rot = 30.0f;
    free.pos = vec3(-150.0f, 0.0f, 40.0f);
    map.net.decals.push_back(free);
    // The drag state is filled in by hand as already under way, so dragStep can be called without
    // a press before it.
    drag.active = drag.moved = true;
    drag.item = ItemRef{ItemDecal, 500, -1};
  }
  vec2 px(vec3 p) const {
    vec2 out(0.0f);
    EXPECT_TRUE(worldToScreen(scene.camera, scene.viewport, p, out));
    return out;
  }
  const Decal& decal() const { return *map.net.findDecal(500); }
};

}  // namespace

TEST_F(DecalDragTest, AFreeDecalOnARoadLosesItsTurnAndCentresInItsLane) {
  // The cursor is put 1 m off the lane's centre, which separates snapping to the centre from
  // keeping the offset.
  const float lane1 = map.laneCentre(map.roadE, 1);
  dragStep(map.net, map.cache, scene, drag, px(map.onRoad(map.roadE, 45.0f, lane1 + 1.0f)), false,
           DragSnap{});
  EXPECT_EQ(decal().road, map.roadE);
  EXPECT_EQ(decal().rot, 0.0f);
  EXPECT_NEAR(decal().s, 45.0f, 0.2f);
  EXPECT_NEAR(decal().t, lane1, 1e-4f);
  // With Alt it keeps the offset under the cursor.
  dragStep(map.net, map.cache, scene, drag, px(map.onRoad(map.roadE, 45.0f, lane1 + 1.0f)), true,
           DragSnap{});
  EXPECT_NEAR(decal().t, lane1 + 1.0f, 0.05f);
  // Off the roads it is free again, on the grid.
  dragStep(map.net, map.cache, scene, drag, px(vec3(-151.2f, 0.0f, 42.6f)), false,
           DragSnap{true, 5.0f});
  EXPECT_EQ(decal().road, 0u);
  // With a 5 m grid, -151.2 rounds to -150 and 42.6 to 45.
  EXPECT_EQ(decal().pos, vec3(-150.0f, 0.0f, 45.0f));
  EXPECT_TRUE(map.cache.decalsDirty);
}

TEST(DragSnapTest, GridAndHeightSteps) {
  const DragSnap off{false, 5.0f}, on{true, 5.0f}, zero{true, 0.0f};
  // 7.4 is nearer to 5 than to 10, and -7.6 nearer to -10 than to -5. A grid step of 0 leaves the
  // value as it is, just like snapping switched off.
  EXPECT_FLOAT_EQ(off.grid(7.4f), 7.4f);
  EXPECT_FLOAT_EQ(on.grid(7.4f), 5.0f);
  EXPECT_FLOAT_EQ(on.grid(-7.6f), -10.0f);
  EXPECT_FLOAT_EQ(zero.grid(7.4f), 7.4f);
  EXPECT_FLOAT_EQ(on.height(1.2f), 1.0f);
  EXPECT_FLOAT_EQ(off.height(1.2f), 1.2f);
}
