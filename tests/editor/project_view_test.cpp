/*
 * Checks the geometry of the project view, where maps lie on a plan measured in metres and are
 * drawn at a zoom given in pixels per metre. A canvas converts between plan and screen. Zooming,
 * grid spacing, hit tests, snapping and the laying out of new maps are plain functions on plan
 * points, so the tests need no window. In plan points the y of a vec2 is the map's z.
 */
#include "editor/project_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/network.h"

using namespace tarvane;

namespace {

// A loaded map of width x depth metres with its corner at the plan point.
ProjectMap planMap(vec2 corner, float width, float depth) {
  ProjectMap m;
  m.network = std::make_shared<Network>();
  Terrain& t = m.network->terrain;
  t.cell = 2.0f;
  t.originX = 0.0f;
  t.originZ = 0.0f;
  // Samples sit at both ends of each row, so there is one more than there are cells: 100 m at 2 m
  // a cell gives 51.
  t.resX = int32_t(std::lround(width / t.cell)) + 1;
  t.resZ = int32_t(std::lround(depth / t.cell)) + 1;
  m.offset = corner;
  return m;
}

TEST(ProjectView, PlanAndScreenMapBothWays) {
  // The view centre lands in the middle of the canvas: 360 + 1000 / 2 = 860 and 64 + 800 / 2 =
  // 464. A point 10 m further on is 20 pixels away at this zoom.
  const ProjectCanvas canvas{vec2(360.0f, 64.0f), vec2(1000.0f, 800.0f), vec2(50.0f, -20.0f), 2.0f};
  EXPECT_EQ(canvas.toScreen(vec2(50.0f, -20.0f)), vec2(860.0f, 464.0f));
  EXPECT_EQ(canvas.toScreen(vec2(60.0f, -10.0f)), vec2(880.0f, 484.0f));  // z grows downwards
  EXPECT_EQ(canvas.toPlan(vec2(880.0f, 484.0f)), vec2(60.0f, -10.0f));
}

TEST(ProjectView, ZoomKeepsThePointUnderTheMouseWithinItsLimits) {
  const ProjectCanvas canvas{vec2(0.0f), vec2(1000.0f, 800.0f), vec2(100.0f, 200.0f), 1.0f};
  // At the centre the centre stays.
  vec2 centre = canvas.viewCentre;
  float zoom = canvas.zoom;
  zoomProjectView(centre, zoom, canvas.toPlan(canvas.centrePixel()), 1.0f);
  EXPECT_EQ(centre, canvas.viewCentre);
  EXPECT_FLOAT_EQ(zoom, 1.15f);

  // At a corner the plan point there stays under it.
  const vec2 corner(0.0f, 0.0f);
  const vec2 under = canvas.toPlan(corner);
  centre = canvas.viewCentre;
  zoom = canvas.zoom;
  zoomProjectView(centre, zoom, under, -3.0f);
  // Built from the changed centre and zoom, to ask which plan point now lies under the same pixel.
  const ProjectCanvas after{canvas.origin, canvas.size, centre, zoom};
  EXPECT_NEAR(after.toPlan(corner).x, under.x, 1e-3f);
  EXPECT_NEAR(after.toPlan(corner).y, under.y, 1e-3f);

  const struct {
    // Five notches would carry either start past its limit, so the zoom has to stop at 20 and at
    // 0.005.
    float start, notches, expected;
  } limits[] = {{19.0f, 5.0f, 20.0f}, {0.006f, -5.0f, 0.005f}};
  for (const auto& c : limits) {
    float z = c.start;
    vec2 v(0.0f);
    zoomProjectView(v, z, vec2(0.0f), c.notches);
    EXPECT_FLOAT_EQ(z, c.expected);
  }
}

TEST(ProjectView, GridStepKeepsLinesFortyToOneHundredSixtyPixelsApart) {
  const struct {
    // The steps are 100 m doubled or halved until the lines are far enough apart. At zoom 0.3, 100
    // m would be 30 pixels, too close, so 200 m are used at 60 pixels. At zoom 2 they would be 200
    // pixels, too far, so 50 m are used at 100.
    float zoom, step;
  } cases[] = {{1.0f, 100.0f}, {0.3f, 200.0f}, {2.0f, 50.0f}, {0.005f, 12800.0f}, {20.0f, 6.25f}};
  for (const auto& c : cases) EXPECT_EQ(projectGridStep(c.zoom), c.step) << c.zoom;
}

TEST(ProjectView, TheLaterOfOverlappingMapsIsHit) {
  Project p;
  // The maps overlap from x = 50 to 100, so the point at x = 60 lies in both and the one with the
  // higher index wins.
  p.maps = {planMap(vec2(0.0f), 100, 100), planMap(vec2(50.0f, 0.0f), 100, 100)};
  EXPECT_EQ(projectMapAt(p, vec2(10.0f, 10.0f)), 0);
  EXPECT_EQ(projectMapAt(p, vec2(60.0f, 10.0f)), 1);
  EXPECT_EQ(projectMapAt(p, vec2(150.0f, 100.0f)), 1);  // edges included
  EXPECT_EQ(projectMapAt(p, vec2(151.0f, 10.0f)), -1);
}

TEST(ProjectView, ADraggedMapMeetsAnEdgeWithinTenPixelsUnlessFree) {
  Project p;
  p.maps = {planMap(vec2(0.0f), 100, 100), planMap(vec2(300.0f, 0.0f), 100, 100)};
  // At 0.5 px/m, 10 px are 20 m: a gap of 15 m closes, one of 25 m stays.
  EXPECT_EQ(draggedMapOffset(p, 1, vec2(115.0f, 0.0f), 0.5f, false), vec2(100.0f, 0.0f));
  EXPECT_EQ(draggedMapOffset(p, 1, vec2(125.0f, 0.0f), 0.5f, false), vec2(125.0f, 0.0f));
  // The last argument is the free flag: the same 15 m gap stays open when it is set.
  EXPECT_EQ(draggedMapOffset(p, 1, vec2(115.0f, 0.0f), 0.5f, true), vec2(115.0f, 0.0f));
}

TEST(ProjectView, AClickLaysOutAFreeAreaOfTheFirstMapsSize) {
  Project empty;
  PlanRect area;
  // Without a first map to copy the size from, the area is 512 m square.
  ASSERT_TRUE(clickedMapArea(empty, vec2(0.0f), area));
  EXPECT_FLOAT_EQ(area.maxX - area.minX, 512.0f);
  EXPECT_FLOAT_EQ(area.maxZ - area.minZ, 512.0f);

  // A small first map still lays out 128 m each way.
  Project p;
  p.maps = {planMap(vec2(0.0f), 64, 200)};
  ASSERT_TRUE(clickedMapArea(p, vec2(500.0f, 50.0f), area));
  EXPECT_FLOAT_EQ(area.maxX - area.minX, 128.0f);
  EXPECT_FLOAT_EQ(area.maxZ - area.minZ, 200.0f);

  // A gap of 6 m between two maps lays out nothing.
  p.maps = {planMap(vec2(0.0f), 100, 100), planMap(vec2(106.0f, 0.0f), 100, 100)};
  EXPECT_FALSE(clickedMapArea(p, vec2(103.0f, 50.0f), area));
  EXPECT_FALSE(clickedMapArea(p, vec2(50.0f, 50.0f), area));  // inside a map
}

TEST(ProjectView, ADraggedRectangleSpansBothCorners) {
  // The corners are given so that neither is the smaller on both axes; the minimum and maximum
  // have to be taken for x and z separately.
  const PlanRect r = spannedRect(vec2(10.0f, -5.0f), vec2(-20.0f, 30.0f));
  EXPECT_EQ(r.minX, -20.0f);
  EXPECT_EQ(r.minZ, -5.0f);
  EXPECT_EQ(r.maxX, 10.0f);
  EXPECT_EQ(r.maxZ, 30.0f);
}

}  // namespace
