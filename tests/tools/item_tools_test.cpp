/*
 * Exercises the helpers behind placing, previewing, nudging and dragging signs, decals and props.
 * Placement turns a picked point on a road into stored values, previews build a mesh from those
 * values, and the add functions give the item an id. Expected numbers come from straight roads
 * along x or from the shared pick map. The cache has to be updated after the network is built, or
 * a sign on the road has no geometry to stand on.
 */
#include "tools/item_tools.h"

#include <gtest/gtest.h>

#include <glm/trigonometric.hpp>

#include "model/catalog.h"
#include "support/builders.h"
#include "support/pick_map.h"
#include "tools/drag.h"
#include "tools/selection.h"

using namespace tarvane;

namespace {

// The street of the sample maps: raised sidewalks, a lane each way.
Profile twoWayStreet() {
  Profile p;
  // Listed from left to right: 2.5 + 3.5 + 3.5 + 2.5 = 12 m, so the edges lie 6 m either side of
  // the axis.
  p.lanes = {laneOfType(LaneSidewalk, 2.5f, 0), laneOfType(LaneDriving, 3.5f, -1),
             laneOfType(LaneDriving, 3.5f, 1), laneOfType(LaneSidewalk, 2.5f, 0)};
  p.fitToLanes();
  return p;
}

Profile oneWayBackwards() {
  Profile p = driving(2);
  for (ProfileLane& lane : p.lanes) lane.dir = -1;
  return p;
}

// A straight road along +x from the origin with the profile.
struct StraightRoad {
  Network net;
  uint32_t road = 0;
  explicit StraightRoad(const Profile& profile) {
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(100.0f, 0.0f, 0.0f)), profile);
  }
  PickHit hitAt(float s, float t) const { return PickHit{ItemRoad, road, -1, vec3(0.0f), s, t}; }
};

}  // namespace

TEST(DecalTurn, FourTurnsOrTwentyFourWithShiftComeBackToZero) {
  struct Case {
    bool shift;
    int presses;
  };
  for (const Case c : {Case{false, 4}, Case{true, 24}}) {
    float rotation = 0.0f;
    for (int i = 0; i < c.presses; ++i) {
      // Equal steps that close the circle in 4 or 24 presses are 90 or 15 degrees. The sum has to
      // wrap to exactly 0, as the last check allows no tolerance.
      rotation = decalTurn(rotation, c.shift);
      if (i + 1 < c.presses) {
        EXPECT_GT(rotation, 0.0f) << c.presses;
      }
    }
    EXPECT_EQ(rotation, 0.0f) << c.presses;
  }
}

TEST(SignPlacement, SideKerbAndFacingFollowTheRoad) {
  struct Case {
    const char* what;
    Profile profile;
    float t;
    bool flip;
    float lateral;
    int32_t facing;
  };
  // In these cases t only picks the side: 5 becomes 5.55 and -1 becomes -5.55, both 0.45 m inside
  // the 6 m edge. Facing follows the traffic on that side, so a one-way road keeps its lanes'
  // direction on either side, and flip negates the result.
  const Case cases[] = {
      {"right of a two-way street, on the kerb", twoWayStreet(), 5.0f, false, 5.55f, 1},
      {"left of a two-way street", twoWayStreet(), -1.0f, false, -5.55f, -1},
      {"flipped", twoWayStreet(), 5.0f, true, 5.55f, -1},
      {"one-way running backwards", oneWayBackwards(), 2.0f, false, 4.1f, -1},
      {"no sidewalk: outside the edge", driving(2), -0.5f, false, -4.1f, 1},
  };
  for (const Case& c : cases) {
    StraightRoad map(c.profile);
    SignPlacement place;
    ASSERT_TRUE(signPlacement(map.net, map.hitAt(40.0f, c.t), c.flip, place)) << c.what;
    EXPECT_EQ(place.road, map.road) << c.what;
    EXPECT_FLOAT_EQ(place.s, 40.0f) << c.what;
    EXPECT_NEAR(place.lateral, c.lateral, 1e-4f) << c.what;
    EXPECT_EQ(place.facing, c.facing) << c.what;
  }
}

TEST(SignPlacement, ShiftedCrossSectionMeasuresFromItsOuterEdge) {
  Profile shifted = twoWayStreet();
  shifted.offset = 3.0f;  // the right edge at 9 m, the left at -3 m
  StraightRoad map(shifted);
  SignPlacement place;
  ASSERT_TRUE(signPlacement(map.net, map.hitAt(10.0f, 8.0f), false, place));
  // 9 - 0.45 on the right and -3 + 0.45 on the left: the inset is measured from the shifted edges,
  // not from the axis.
  EXPECT_NEAR(place.lateral, 8.55f, 1e-4f);
  ASSERT_TRUE(signPlacement(map.net, map.hitAt(10.0f, -2.0f), false, place));
  EXPECT_NEAR(place.lateral, -2.55f, 1e-4f);
  EXPECT_FALSE(signPlacement(map.net, PickHit{ItemRoad, 999, -1}, false, place));
}

TEST(SignPreview, NeedsTheRoadsGeometry) {
  StraightRoad map(twoWayStreet());
  GeoCache cache;
  cache.gpuUpload = false;
  Sign sign{0, map.road, 40.0f, 5.55f, 1, 0, 50.0f};
  MeshData mesh;
  // The road is in the network but not yet in the cache, so the call fails and leaves the mesh
  // empty.
  EXPECT_FALSE(signPreview(map.net, cache, sign, mesh));
  EXPECT_TRUE(mesh.overlay.vertices.empty());
  cache.update(map.net);
  EXPECT_TRUE(signPreview(map.net, cache, sign, mesh));
  EXPECT_FALSE(mesh.overlay.vertices.empty());
}

TEST(DecalCandidate, CentresInTheLaneUnlessAltAndSnapsFreeDecalsToTheGrid) {
  PickMap map(true);
  const PickScene scene = map.scene();
  const float centre = map.laneCentre(map.roadE, 1);
  const vec3 aside = map.onRoad(map.roadE, 40.0f, centre + 1.0f);
  // Straight down from 50 m above a point 1 m off the lane centre, so a centred result and a
  // picked one differ by 1 m.
  const Ray onRoad{aside + vec3(0.0f, 50.0f, 0.0f), vec3(0.0f, -1.0f, 0.0f)};
  Decal decal;
  ASSERT_TRUE(decalCandidate(scene, onRoad, false, DragSnap{}, decal));
  EXPECT_EQ(decal.road, map.roadE);
  EXPECT_NEAR(decal.s, 40.0f, 0.05f);
  EXPECT_NEAR(decal.t, centre, 1e-4f);
  ASSERT_TRUE(decalCandidate(scene, onRoad, true, DragSnap{}, decal));
  EXPECT_NEAR(decal.t, centre + 1.0f, 0.05f);

  // Free on the hill's flank: on the grid in plan, on the terrain in height.
  const Ray onHill{vec3(262.0f, 200.0f, 287.0f), vec3(0.0f, -1.0f, 0.0f)};
  ASSERT_TRUE(decalCandidate(scene, onHill, false, DragSnap{true, 5.0f}, decal));
  EXPECT_EQ(decal.road, 0u);
  EXPECT_FLOAT_EQ(decal.pos.x, 260.0f);
  EXPECT_FLOAT_EQ(decal.pos.z, 285.0f);
  // 262 and 287 round to 260 and 285 on the 5 m grid. Height is read at the rounded point, as the
  // ray's own hit height would leave the decal above or below the slope.
  EXPECT_FLOAT_EQ(decal.pos.y, map.net.terrain.heightAt(260.0f, 285.0f));
  EXPECT_GT(decal.pos.y, 5.0f);

  MeshData mesh;
  decalPreview(map.net, map.cache, decal, mesh);
  ASSERT_FALSE(mesh.paint.vertices.empty());
  for (const DecalVertex& v : mesh.paint.vertices) EXPECT_EQ(v.tint, vec4(1.0f, 0.85f, 0.5f, 1.0f));
}

TEST(NewItems, TakeTheNextIdOrNothingWhenNoneIsLeft) {
  Network net;
  // Signs and decals draw from the same counter. The last id is still given out; after that both
  // functions return 0 and add nothing.
  net.nextId = Network::kLastId;
  EXPECT_EQ(addDecal(net, Decal{}), Network::kLastId);
  EXPECT_EQ(addSign(net, Sign{}), 0u);
  EXPECT_EQ(addDecal(net, Decal{}), 0u);
  EXPECT_EQ(net.decals.size(), 1u);
  EXPECT_TRUE(net.signs.empty());
}

TEST(SignPanelsText, TooltipsAndLimitSteps) {
  const std::vector<SignKind>& kinds = signKinds();
  EXPECT_EQ(signTooltip(kinds[size_t(signKindIndex("stop"))]),
            "Stop\nOpenDRIVE: country DE, type 206");
  EXPECT_EQ(signTooltip(kinds[size_t(signKindIndex("ahead_only"))]),
            "Ahead only\nOpenDRIVE: country DE, type 209, subtype 30");
  // Rounds to the nearest ten, 47 to 50 and 44 to 40, and holds the result between 10 and 130.
  const std::pair<int32_t, float> steps[] = {{47, 50.0f},   {44, 40.0f}, {10, 10.0f},
                                             {130, 130.0f}, {4, 10.0f},  {999, 130.0f}};
  for (const auto& [slider, stored] : steps) EXPECT_EQ(limitFromSlider(slider), stored) << slider;
}

TEST(Nudge, MovesAlongTheViewInStepsOfTheGrid) {
  Camera camera;
  camera.yaw = glm::radians(0.0f);
  struct Case {
    const char* what;
    bool topView;
    float yawDegrees;
    int32_t forward, sideways;
    vec3 move;
  };
  // At yaw 0 forward is -z and right is +x; a yaw of 90 degrees turns forward to -x. The top view
  // ignores yaw, so up stays -z at 130 degrees.
  const Case cases[] = {
      {"up, looking north", false, 0.0f, 1, 0, vec3(0.0f, 0.0f, -1.0f)},
      {"right, looking north", false, 0.0f, 0, 1, vec3(1.0f, 0.0f, 0.0f)},
      {"up, looking west", false, 90.0f, 1, 0, vec3(-1.0f, 0.0f, 0.0f)},
      {"up in the top view, turned", true, 130.0f, 1, 0, vec3(0.0f, 0.0f, -1.0f)},
      {"down and left in the top view", true, 40.0f, -1, -1, vec3(-1.0f, 0.0f, 1.0f)},
  };
  for (const Case& c : cases) {
    camera.topView = c.topView;
    camera.yaw = glm::radians(c.yawDegrees);
    const vec3 move = nudgeDisplacement(camera, c.forward, c.sideways, 1.0f);
    EXPECT_NEAR(move.x, c.move.x, 1e-5f) << c.what;
    EXPECT_EQ(move.y, 0.0f) << c.what;
    EXPECT_NEAR(move.z, c.move.z, 1e-5f) << c.what;
  }
  // The last argument multiplies by ten: 5 becomes 50. Without snapping, or with a grid of 0, the
  // base step is 1, so the third call gives 10.
  EXPECT_EQ(nudgeStep(true, 5.0f, true), 50.0f);
  EXPECT_EQ(nudgeStep(false, 5.0f, false), 1.0f);
  EXPECT_EQ(nudgeStep(true, 0.0f, true), 10.0f);
}

TEST(Nudge, AFloatingPropLandsOnTheTerrain) {
  PickMap map(true);
  Prop* prop = map.net.findProp(map.prop);
  prop->pos = vec3(250.0f, 60.0f, 300.0f);
  ASSERT_TRUE(nudgeItem(map.net, map.cache, ItemRef{ItemProp, map.prop, -1}, vec3(5.0f, 0, 0)));
  EXPECT_FLOAT_EQ(prop->pos.x, 255.0f);
  EXPECT_FLOAT_EQ(prop->pos.y, map.net.terrain.heightAt(255.0f, 300.0f));
  EXPECT_FALSE(nudgeItem(map.net, map.cache, ItemRef{ItemProp, 999, -1}, vec3(1.0f)));
  // Signs are refused by kind; they are stored by road, s and lateral, not by a free position.
  EXPECT_FALSE(nudgeItem(map.net, map.cache, ItemRef{ItemSign, map.sign, -1}, vec3(1.0f)));
}

// A prop grabbed on its crown moves in the plane of its foot and stays under
// the cursor instead of jumping by the crown's height.
TEST(PropDrag, AModelGrabbedHighStaysUnderTheCursor) {
  Network net;
  Prop prop;
  prop.id = net.nextId++;
  prop.model = "tall";
  net.props.push_back(prop);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  PickScene scene;
  scene.network = &net;
  scene.cache = &cache;
  scene.camera.target = vec3(0.0f);
  scene.camera.yaw = 0.0f;
  scene.camera.pitch = glm::radians(38.0f);
  scene.camera.distance = 60.0f;
  scene.viewport = vec2(1280.0f, 720.0f);
  vec2 crown;
  // The ray through the crown's pixel meets the ground behind the prop, so moving the foot to that
  // ground point would make it jump.
  ASSERT_TRUE(worldToScreen(scene.camera, scene.viewport, vec3(0.0f, 8.0f, 0.0f), crown));
  const PickHit hit{ItemProp, prop.id, -1, vec3(0.0f, 8.0f, 0.0f), 0.0f, 0.0f, 50.0f};
  DragState drag = armDrag(net, cache, hit, {}, crown,
                           screenRay(scene.camera, scene.viewport, crown), ClickModifiers{});
  const vec2 to = crown + vec2(5.0f, 0.0f);
  dragStep(net, cache, scene, drag, to, false, DragSnap{});
  const vec3 moved = net.findProp(prop.id)->pos;
  vec3 under;
  ASSERT_TRUE(rayAtHeight(screenRay(scene.camera, scene.viewport, to), 0.0f, under));
  vec3 expected(0.0f);
  // Ground points under the new and the old cursor are subtracted, which cancels the offset
  // between crown and foot.
  ASSERT_TRUE(rayAtHeight(screenRay(scene.camera, scene.viewport, crown), 0.0f, expected));
  expected = under - expected;  // the foot moves as the point under the cursor does
  EXPECT_NEAR(moved.x, expected.x, 1e-3f);
  EXPECT_NEAR(moved.z, expected.z, 1e-3f);
  EXPECT_LT(std::abs(moved.z), 0.01f);
  EXPECT_EQ(moved.y, 0.0f);
}
