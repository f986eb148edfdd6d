/*
 * Checks picking against the small road map of PickMap: which item a pixel or a ray finds, at what
 * distance, and which item wins where several overlap. Tests either project a world point to a
 * pixel and go through the whole pick, or hand a ray straight to the pick function of one kind of
 * item. The fixture builds the scene once per test, and tests then change the network or the
 * scene's flags before picking again. The last tests cover the geometry underneath: projection,
 * ray against box and ray against a level plane.
 */
#include "tools/picking.h"

#include <gtest/gtest.h>

#include "support/pick_map.h"

using namespace tarvane;

namespace {

struct PickTest : testing::Test {
  PickMap map;
  PickScene scene;

  void SetUp() override {
    scene = map.scene();
    scene.propBounds = boxBounds;
  }
  // Uses EXPECT, since a gtest ASSERT cannot be used in a function that returns a value. A point
  // that does not project is reported here, and the test goes on.
  vec2 pixelOf(vec3 p) const {
    vec2 px(-1.0f);
    EXPECT_TRUE(worldToScreen(scene.camera, scene.viewport, p, px));
    return px;
  }
  // A ray straight down onto a plan point.
  static Ray down(vec3 p) { return Ray{vec3(p.x, 100.0f, p.z), vec3(0.0f, -1.0f, 0.0f)}; }
};

}  // namespace

TEST_F(PickTest, ScreenPointsPickTheItemsInPriorityOrder) {
  const float lane0 = map.laneCentre(map.roadW, 0);
  struct Case {
    const char* what;
    vec3 aim;
    bool edit;
    int32_t kind;
    uint32_t id;
  };
  // Rows that aim where items overlap fix the priority. The two aims at (-60, 0, 0) give the same
  // pixel, so only the edit flag decides between the node and the prop in front of it.
  const Case cases[] = {
      {"sign over its road", map.onRoad(map.roadW, 30.0f, lane0) + vec3(0, 0.6f, 0), true, ItemSign,
       map.sign},
      {"decal over its road", map.onRoad(map.roadE, 30.0f, lane0), true, ItemDecal, map.decal},
      {"area over its road", map.onRoad(map.roadS, 35.0f, lane0), true, ItemArea, map.area},
      {"plain road", map.onRoad(map.roadE, 45.0f, lane0), true, ItemRoad, map.roadE},
      {"end node behind a prop, edit", vec3(-60.0f, 0.0f, 0.0f), true, ItemNode, map.west},
      {"end node behind a prop, view", vec3(-60.0f, 0.0f, 0.0f), false, ItemProp, map.prop},
      {"junction surface, view", vec3(4.0f, 0.0f, 4.0f), false, ItemNode, map.centre},
      {"bridge over the lower road", map.onRoad(map.bridge, 60.0f, lane0), false, ItemRoad,
       map.bridge},
      {"pier under the bridge", vec3(-30.0f, 3.0f, -60.0f), false, ItemPier, map.pier},
      {"bare ground", vec3(-150.0f, 0.0f, 40.0f), true, ItemNone, 0},
  };
  for (const Case& c : cases) {
    scene.edit = c.edit;
    const PickHit hit = pickAt(scene, pixelOf(c.aim));
    EXPECT_EQ(hit.kind, c.kind) << c.what;
    EXPECT_EQ(hit.id, c.id) << c.what;
  }
}

TEST_F(PickTest, ItemsOverARoadBeatItByTheirAllowance) {
  const float lane0 = map.laneCentre(map.roadE, 0);
  const Ray ray = down(map.onRoad(map.roadE, 30.0f, lane0));
  // The last argument is the id of a road to leave out; 0 leaves none out.
  const PickHit road = pickRoad(scene, ray, 0);
  const PickHit decal = pickDecal(scene, ray);
  ASSERT_EQ(road.kind, ItemRoad);
  ASSERT_EQ(decal.kind, ItemDecal);
  // An item lying on a road reports a distance smaller than the road's, so a plain nearest-wins
  // comparison prefers it. The decal gains 0.3 m, the area below only 0.05 m.
  EXPECT_NEAR(road.dist - decal.dist, 0.3f, 1e-3f);
  const Ray overArea = down(map.onRoad(map.roadS, 35.0f, lane0));
  EXPECT_NEAR(pickRoad(scene, overArea, 0).dist - pickArea(scene, overArea).dist, 0.05f, 1e-4f);
  // Skipping the road finds nothing else there.
  EXPECT_EQ(pickRoad(scene, overArea, map.roadS).kind, ItemNone);
}

TEST_F(PickTest, HandlesWinOnlyInEditAndNodesKeepEqualTies) {
  // A curve point of the bridge placed on the south node: same pixel.
  map.net.findRoad(map.bridge)->ctrl.push_back(vec3(0.0f, 0.0f, 60.0f));
  // The index -1 stands for the road as a whole. The curve point added above is found as index 0,
  // the first in the bridge's list.
  scene.selected = ItemRef{ItemRoad, map.bridge, -1};
  const vec2 px = pixelOf(vec3(0.0f, 0.0f, 60.0f));
  const PickHit hit = pickHandle(scene, px, 0);
  EXPECT_EQ(hit.ref(), (ItemRef{ItemNode, map.south, -1}));
  EXPECT_LT(hit.dist, 0.0f);  // outranks every ray hit
  // Skipping the node leaves the curve point.
  EXPECT_EQ(pickHandle(scene, px, map.south).ref(), (ItemRef{ItemCurvePoint, map.bridge, 0}));
  // Beyond 11 px nothing.
  EXPECT_EQ(pickHandle(scene, px + vec2(0.0f, 30.0f), 0).kind, ItemNone);
  // The end node of a road being drawn sits under the cursor and would win every pick there. It is
  // passed over although the skip argument is 0, which leaves the curve point on the same pixel.
  scene.drawing = true;
  scene.drawEndNode = map.south;
  EXPECT_EQ(pickHandle(scene, px, 0).kind, ItemCurvePoint);
}

TEST_F(PickTest, RaysAlongTheGroundMeetOnlyTheHill) {
  // The direction has no y part, so the ray never crosses the plane y = 0. Only the terrain, where
  // it rises to 5 m, can stop it.
  const Ray level{vec3(-100.0f, 5.0f, 300.0f), vec3(1.0f, 0.0f, 0.0f)};
  EXPECT_EQ(pickDecal(scene, level).kind, ItemNone);
  EXPECT_EQ(pickJunctionArea(scene, level).kind, ItemNone);
  EXPECT_EQ(pickRoad(scene, level, 0).kind, ItemNone);
  vec3 p;
  EXPECT_FALSE(rayAtHeight(level, 0.0f, p));
  ASSERT_TRUE(pickGround(map.net.terrain, level, p));
  EXPECT_NEAR(p.y, 5.0f, 0.05f);
  EXPECT_LT(p.x, 300.0f);
  // From inside the hill: no ground, not the plane y = 0 either.
  const Ray buried{vec3(300.0f, 20.0f, 300.0f), glm::normalize(vec3(0.3f, -1.0f, 0.0f))};
  EXPECT_FALSE(pickGround(map.net.terrain, buried, p));
  // Without heights the ground is y = 0.
  Terrain flat;
  // At 45 degrees the ray falls 10 m to the ground and moves 10 m along x meanwhile, from 1 to 11.
  ASSERT_TRUE(pickGround(flat, Ray{vec3(1.0f, 10.0f, 2.0f), glm::normalize(vec3(1, -1, 0))}, p));
  EXPECT_NEAR(p.x, 11.0f, 1e-4f);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
}

TEST_F(PickTest, LanesStopJustInsideAJunction) {
  const RoadGeo& geo = *map.cache.findRoad(map.roadW);  // ends at the junction
  ASSERT_GT(geo.endSetback, 1.0f);
  // The distance along road W at which the junction's setback begins. The two probes below lie 0.2
  // m and 0.3 m past it, so the overlap of lane and junction must end between them.
  const float edge = geo.curve.length - geo.endSetback;
  const float lane1 = map.laneCentre(map.roadW, 1);
  const PickHit inside = pickLane(scene, down(map.onRoad(map.roadW, edge + 0.2f, lane1)));
  EXPECT_EQ(inside.ref(), (ItemRef{ItemLane, map.roadW, 1}));
  EXPECT_EQ(pickLane(scene, down(map.onRoad(map.roadW, edge + 0.3f, lane1))).kind, ItemNone);
}

TEST_F(PickTest, LineObjectsNeedHeightAndTheRightSide) {
  // The bridge's pier and barrier are picked from the side.
  const Ray atPier{vec3(-30.0f, 3.0f, 0.0f), vec3(0.0f, 0.0f, -1.0f)};
  EXPECT_EQ(pickPier(scene, atPier).id, map.pier);
  vec3 end;
  ASSERT_TRUE(spanEndHandle(map.net, map.cache, ItemBarrier, map.barrier, true, end));
  // Starts 10 m from the end handle along x, 0.6 m lower and 30 m to the side, then looks level
  // across the barrier.
  const PickHit b = pickBarrier(scene, Ray{end + vec3(-10.0f, -0.6f, 30.0f), vec3(0, 0, -1)});
  EXPECT_EQ(b.kind, ItemBarrier);
  // Ends given the other way round: the same stretch.
  std::swap(map.net.barriers[0].s0, map.net.barriers[0].s1);
  EXPECT_EQ(pickBarrier(scene, Ray{end + vec3(-10.0f, -0.6f, 30.0f), vec3(0, 0, -1)}).kind,
            ItemBarrier);
  // A pier under a road at ground level is too short to pick.
  map.net.piers.push_back(Pier{900, map.roadE, 30.0f, 0.0f, 1.0f});
  const vec3 low = map.onRoad(map.roadE, 30.0f, 0.0f);
  // The ray runs 0.7 m below the road surface, through the place of the new pier. Id 0 means
  // nothing was picked.
  EXPECT_EQ(pickPier(scene, Ray{low + vec3(0.0f, -0.7f, 20.0f), vec3(0, 0, -1)}).id, 0u);
  // A tunnel is picked on its roof, never from below.
  const vec3 mid = map.onRoad(map.tunnelRoad, 50.0f, 0.0f);
  EXPECT_EQ(pickTunnel(scene, down(mid)).kind, ItemTunnel);
  EXPECT_EQ(pickTunnel(scene, Ray{mid + vec3(0, -20, 0), vec3(0, 1, 0)}).kind, ItemNone);
}

TEST_F(PickTest, TheTopViewHidesWhatStandsAboveItsLevel) {
  // The bridge crosses the lower road here, so a ray from above meets the bridge first until the
  // plan level hides it.
  const Ray crossing = down(vec3(0.0f, 0.0f, -60.0f));
  EXPECT_EQ(pickRoad(scene, crossing, 0).id, map.bridge);
  scene.topView = true;
  scene.planLevel = 1.0f;
  EXPECT_EQ(pickRoad(scene, crossing, 0).id, map.under);
  // This ray runs at height 3, above the plan level of 1, and still finds the pier. The tunnel
  // roof, pickable from above in the normal view, is gone.
  EXPECT_EQ(pickPier(scene, Ray{vec3(-30.0f, 3.0f, 0.0f), vec3(0, 0, -1)}).kind, ItemPier);
  EXPECT_EQ(pickTunnel(scene, down(map.onRoad(map.tunnelRoad, 50.0f, 0.0f))).kind, ItemNone);
}

TEST_F(PickTest, ProjectionRoundTripsAndReportsTheFarPlane) {
  const vec3 p(12.0f, 3.0f, -40.0f);
  const vec2 px = pixelOf(p);
  const Ray ray = screenRay(scene.camera, scene.viewport, px);
  // The point of the ray nearest to p, which relies on a direction of length 1. Comparing p with
  // it tests the ray without needing the depth lost in projection.
  const vec3 q = ray.origin + ray.dir * glm::dot(p - ray.origin, ray.dir);
  EXPECT_LT(glm::length(q - p), 0.01f);
  // Beyond the far plane: the pixel is written but the answer is false.
  vec2 far(-1.0f);
  const vec3 ahead = glm::normalize(scene.camera.target - scene.camera.eye());
  EXPECT_FALSE(
      worldToScreen(scene.camera, scene.viewport, scene.camera.eye() + ahead * 8000.0f, far));
  EXPECT_NE(far, vec2(-1.0f));
  // Behind the camera: nothing written.
  vec2 behind(-1.0f);
  EXPECT_FALSE(worldToScreen(scene.camera, scene.viewport, vec3(0.0f, 500.0f, 500.0f), behind));
  EXPECT_EQ(behind, vec2(-1.0f));
  // A ray through the box or past it.
  EXPECT_TRUE(rayHitsBox(Ray{vec3(0, 5, 0), vec3(0, -1, 0)}, vec3(-1), vec3(1), 0.0f, 10.0f));
  // The top of the box is 4 m from the origin, so a reach of 3 m falls short.
  EXPECT_FALSE(rayHitsBox(Ray{vec3(0, 5, 0), vec3(0, -1, 0)}, vec3(-1), vec3(1), 0.0f, 3.0f));
  // The margin widens the box on every side: 0.5 brings its face to x = 1.5, still short of the
  // ray at x = 2. A margin of 1 in the next check reaches it exactly, and touching counts as a
  // hit.
  EXPECT_FALSE(rayHitsBox(Ray{vec3(2, 5, 0), vec3(0, -1, 0)}, vec3(-1), vec3(1), 0.5f, 10.0f));
  EXPECT_TRUE(rayHitsBox(Ray{vec3(2, 5, 0), vec3(0, -1, 0)}, vec3(-1), vec3(1), 1.0f, 10.0f));
  // With its corners swapped the box is empty. It must stay so even though a margin of 5 would
  // turn -1..1 reversed into the valid range -4..6.
  EXPECT_FALSE(rayHitsBox(Ray{vec3(0, 5, 0), vec3(0, -1, 0)}, vec3(1), vec3(-1), 5.0f, 10.0f));
}

TEST(RayAtHeight, CrossesOnlyAheadAndNeverWhenLevel) {
  struct Case {
    vec3 origin, dir;
    float height;
    bool hits;
    vec3 point;
  };
  const vec3 down45 = glm::normalize(vec3(1.0f, -1.0f, 0.0f));
  // In the first row the ray falls from 10 to 4 and so moves 6 m along x. The level ray lies in
  // the plane it is asked about and still has no crossing, while a start on the plane counts as
  // one at distance 0.
  const Case cases[] = {
      {vec3(0.0f, 10.0f, 0.0f), down45, 4.0f, true, vec3(6.0f, 4.0f, 0.0f)},
      {vec3(0.0f, 10.0f, 0.0f), down45, 12.0f, false, vec3(0.0f)},  // behind the origin
      {vec3(0.0f, -2.0f, 3.0f), vec3(0.0f, 1.0f, 0.0f), 5.0f, true, vec3(0.0f, 5.0f, 3.0f)},
      {vec3(0.0f, 10.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f), 10.0f, false, vec3(0.0f)},  // level
      {vec3(1.0f, 3.0f, 2.0f), down45, 3.0f, true, vec3(1.0f, 3.0f, 2.0f)},         // at the origin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << " dir.y " << c.dir.y);
    // A value no row expects, so a write on a miss shows up.
    vec3 p(-99.0f);
    const Ray ray{c.origin, c.dir};
    EXPECT_EQ(ray.atHeight(c.height, p), c.hits);
    if (c.hits) {
      EXPECT_NEAR(p.x, c.point.x, 1e-4f);
      EXPECT_NEAR(p.y, c.point.y, 1e-4f);
      EXPECT_NEAR(p.z, c.point.z, 1e-4f);
    } else {
      EXPECT_EQ(p, vec3(-99.0f));  // left as it was
    }
  }
}
