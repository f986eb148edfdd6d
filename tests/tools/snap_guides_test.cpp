#include "tools/snap_guides.h"

#include <gtest/gtest.h>

#include <glm/trigonometric.hpp>

#include "support/builders.h"

using namespace tarvane;

namespace {

// Roads on flat ground under a camera looking almost straight down: about
// 0.2 m a pixel around the origin.
struct GuideMap {
  Network net;
  GeoCache cache;
  PickScene scene;

  GuideMap() {
    cache.gpuUpload = false;
    scene.network = &net;
    scene.cache = &cache;
    scene.camera.target = vec3(0.0f, 0.0f, 40.0f);
    scene.camera.yaw = 0.0f;
    scene.camera.pitch = glm::radians(85.0f);
    scene.camera.distance = 150.0f;
    scene.viewport = vec2(1280.0f, 720.0f);
  }
  uint32_t road(vec3 a, vec3 b) { return net.addRoad(net.addNode(a), net.addNode(b), driving(2)); }
  uint32_t roadTo(vec3 a, uint32_t b) { return net.addRoad(net.addNode(a), b, driving(2)); }
  void build() { cache.update(net); }
};

}  // namespace

TEST(SnapGuidesTest, ParallelGuidesOnlyFromTwoToEightyMetres) {
  struct Case {
    const char* what;
    float offset;  // the cursor's distance from the road
    bool snaps;
  };
  const Case cases[] = {
      {"nearer than 2 m", 1.5f, false},
      {"30 m away", 30.0f, true},
      {"farther than 80 m", 85.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuideMap m;
    m.road(vec3(-50.0f, 0.0f, 0.0f), vec3(50.0f, 0.0f, 0.0f));
    m.build();
    const vec3 origin(-20.0f, 0.0f, c.offset - 0.4f);
    vec3 point(0.0f, 0.0f, c.offset);
    SnapGuide guide;
    guide.active = true;
    EXPECT_EQ(snapToGuides(m.scene, GuideSource{}, origin, point, guide), c.snaps);
    EXPECT_EQ(guide.active, c.snaps);
    EXPECT_NEAR(point.z, c.snaps ? origin.z : c.offset, 1e-4f);
    EXPECT_NEAR(point.x, 0.0f, 1e-4f);
    if (c.snaps) {
      EXPECT_EQ(guide.kind, 2);
      EXPECT_EQ(guide.origin, origin);
      EXPECT_NEAR(guide.direction.x, 1.0f, 1e-5f);
    }
  }
}

TEST(SnapGuidesTest, TangentGuidesContinueTheRoadsAtTheStart) {
  // Two roads end at n: one along +x, one slightly turned; both
  // continuations pass within 9 px of a cursor 20 m ahead. A third road
  // keeps the two from sharing their tangent.
  for (const bool straightFirst : {true, false}) {
    SCOPED_TRACE(straightFirst ? "straight road first" : "turned road first");
    GuideMap m;
    const uint32_t n = m.net.addNode(vec3(0.0f));
    const vec3 straight(-40.0f, 0.0f, 0.0f), turned(-40.0f, 0.0f, 2.0f);
    m.roadTo(straightFirst ? straight : turned, n);
    m.roadTo(straightFirst ? turned : straight, n);
    m.roadTo(vec3(0.0f, 0.0f, 40.0f), n);
    m.build();
    vec3 point(20.0f, 0.0f, -0.5f);
    SnapGuide guide;
    ASSERT_TRUE(snapToGuides(m.scene, GuideSource{n, 0, false}, vec3(0.0f), point, guide));
    EXPECT_EQ(guide.kind, 1);
    // The first road in road order wins.
    EXPECT_NEAR(point.z, straightFirst ? 0.0f : -1.0f, 0.02f);
    EXPECT_NEAR(point.x, 20.0f, 0.05f);
  }
}

TEST(SnapGuidesTest, TangentGuidesNeedNoBendPointAndOneMetreAhead) {
  GuideMap m;
  const uint32_t n = m.net.addNode(vec3(0.0f));
  // A short road: behind the start the cursor is off it.
  const uint32_t r = m.roadTo(vec3(-3.0f, 0.0f, 0.0f), n);
  m.build();
  SnapGuide guide;

  vec3 ahead(20.0f, 0.0f, 0.6f);
  ASSERT_TRUE(snapToGuides(m.scene, GuideSource{n, 0, false}, vec3(0.0f), ahead, guide));
  EXPECT_EQ(guide.kind, 1);
  EXPECT_NEAR(ahead.z, 0.0f, 1e-4f);

  // The provisional road is never a guide.
  vec3 skipped(20.0f, 0.0f, 0.6f);
  EXPECT_FALSE(snapToGuides(m.scene, GuideSource{n, r, false}, vec3(0.0f), skipped, guide));
  EXPECT_FALSE(guide.active);

  // With a bend point only the parallel guide is left, from the bend point.
  const vec3 bend(5.0f, 0.0f, 0.0f);
  vec3 bent(20.0f, 0.0f, 0.6f);
  ASSERT_TRUE(snapToGuides(m.scene, GuideSource{n, 0, true}, bend, bent, guide));
  EXPECT_EQ(guide.kind, 2);
  EXPECT_EQ(guide.origin, bend);

  // Behind the start: no tangent snap, but the parallel guide points back.
  vec3 behind(-15.0f, 0.0f, 0.6f);
  ASSERT_TRUE(snapToGuides(m.scene, GuideSource{n, 0, false}, vec3(0.0f), behind, guide));
  EXPECT_EQ(guide.kind, 2);
  EXPECT_NEAR(guide.direction.x, -1.0f, 1e-5f);
  EXPECT_NEAR(behind.z, 0.0f, 1e-4f);

  // Less than 1 m ahead with no parallel guide near: nothing.
  vec3 close(0.5f, 0.0f, 0.3f);
  EXPECT_FALSE(snapToGuides(m.scene, GuideSource{n, 0, false}, vec3(0.0f), close, guide));
  EXPECT_EQ(close, vec3(0.5f, 0.0f, 0.3f));

  // Too far from the line on the screen: nothing.
  vec3 wide(20.0f, 0.0f, 4.0f);
  EXPECT_FALSE(snapToGuides(m.scene, GuideSource{n, 0, false}, vec3(0.0f), wide, guide));
  EXPECT_EQ(wide.z, 4.0f);
}
