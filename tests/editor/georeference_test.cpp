#include "editor/georeference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "editor/editor.h"
#include "editor/ui_layout.h"

using namespace tarvane;

namespace {

struct GeoreferenceTest : testing::Test {
  Editor editor{nullptr};

  GeoreferenceTest() {
    editor.viewportSize = vec2(1000.0f, 800.0f);
    editor.showInspector = false;
  }
  // Straight down on the target, `perMetre` screen pixels to the metre.
  void topView(float perMetre) {
    editor.camera.topView = true;
    editor.camera.yaw = 0.0f;
    editor.camera.target = vec3(0.0f);
    editor.camera.orthoHalfHeight = editor.viewportSize.y / (2.0f * perMetre);
  }
};

}  // namespace

TEST_F(GeoreferenceTest, MovingTheOriginToTheMapsCentre) {
  const uint32_t node = editor.network.addNode(vec3(600.0f, 2.0f, 700.0f));
  editor.camera.target = vec3(600.0f, 1.0f, 700.0f);
  // The default grid is centred on the origin: nothing moves.
  editor.moveSimulationOrigin(vec3(0.0f), "at the map's centre");
  EXPECT_EQ(editor.network.findNode(node)->pos, vec3(600.0f, 2.0f, 700.0f));
  EXPECT_EQ(editor.camera.target, vec3(600.0f, 1.0f, 700.0f));
  EXPECT_EQ(editor.statusText, "The simulation origin is now at the map's centre");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 4.0f);

  // A grid from (0, 0): everything moves by (-512, 0, -512), the view too.
  editor.network.terrain.originX = editor.network.terrain.originZ = 0.0f;
  const Terrain& t = editor.network.terrain;
  const vec3 centre(t.originX + float(t.resX - 1) * t.cell / 2.0f, 0.0f,
                    t.originZ + float(t.resZ - 1) * t.cell / 2.0f);
  const size_t steps = editor.undoStepCount();
  editor.dirty = false;
  editor.geoCache.allDirty = editor.geoCache.terrainDirty = false;
  editor.moveSimulationOrigin(centre, "at the map's centre");
  EXPECT_EQ(editor.network.findNode(node)->pos, vec3(88.0f, 2.0f, 188.0f));
  EXPECT_EQ(editor.network.terrain.originX, -512.0f);
  EXPECT_EQ(editor.camera.target, vec3(88.0f, 1.0f, 188.0f));
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.geoCache.allDirty);
  EXPECT_TRUE(editor.geoCache.terrainDirty);
  editor.undo();
  EXPECT_EQ(editor.network.findNode(node)->pos, vec3(600.0f, 2.0f, 700.0f));
}

TEST_F(GeoreferenceTest, ScaleBarLengthsAndLabels) {
  struct Case {
    float perMetre;
    float metres;
    const char* label;
  } cases[] = {
      {0.5f, 200.0f, "200 m"}, {0.05f, 2000.0f, "2 km"},    {20.0f, 5.0f, "5 m"},
      {200.0f, 1.0f, "1 m"},   {0.001f, 10000.0f, "10 km"}, {1.0f, 100.0f, "100 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perMetre);
    EXPECT_EQ(scaleBarMetres(c.perMetre), c.metres);
    EXPECT_EQ(scaleBarLabel(c.metres), c.label);
    topView(c.perMetre);
    const NorthArrow a = northArrow(editor);
    ASSERT_TRUE(a.bar);
    EXPECT_NEAR(a.pixelsPerMetre, c.perMetre, c.perMetre * 1e-3f);
    EXPECT_EQ(a.metres, c.metres);
    EXPECT_EQ(a.label, c.label);
  }
  // A georeferenced map at scale 2: the same pixels stand for twice the metres.
  editor.network.geoOrigin.valid = true;
  editor.network.geoOrigin.lat = 48.0;
  editor.network.geoOrigin.scale = 2.0;
  topView(0.5f);
  const NorthArrow scaled = northArrow(editor);
  EXPECT_NEAR(scaled.pixelsPerMetre, 0.25f, 1e-4f);
  EXPECT_EQ(scaled.metres, 200.0f) << "100 px at 0.5 px a metre stand for 200 m";
  EXPECT_EQ(scaled.label, "200 m");
}

TEST_F(GeoreferenceTest, TheArrowPointsToNorthOnTheScreen) {
  const float display = 1000.0f, status = statusBarHeight();
  topView(1.0f);
  NorthArrow a = northArrow(editor);
  EXPECT_LT(glm::distance(a.north, vec2(0.0f, -1.0f)), 1e-4f) << "an unrotated top view";
  EXPECT_EQ(a.anchor, vec2(display - 24.0f, 800.0f - status - 24.0f));
  EXPECT_EQ(a.centre, a.anchor + vec2(-30.0f, -70.0f));
  editor.showInspector = true;
  EXPECT_EQ(northArrow(editor).anchor.x, display - sidePanelWidth() - 24.0f);

  // The map's up 90 degrees east of north: north is to the left.
  GeoOrigin& g = editor.network.geoOrigin;
  g.valid = true;
  g.lat = 48.0;
  g.lon = 11.0;
  g.north = 90.0;
  a = northArrow(editor);
  EXPECT_LT(glm::distance(a.north, vec2(-1.0f, 0.0f)), 1e-3f);

  // Looking north in 3D, from the south: up the screen.
  g.valid = false;
  editor.camera.topView = false;
  editor.camera.yaw = 0.0f;
  editor.camera.pitch = glm::radians(40.0f);
  editor.camera.distance = 90.0f;
  a = northArrow(editor);
  EXPECT_LT(glm::distance(a.north, vec2(0.0f, -1.0f)), 1e-3f);
  EXPECT_TRUE(a.bar);

  // Looking south from a metre away: north of the view centre lies behind
  // the camera, and the arrow points up.
  editor.camera.yaw = glm::radians(180.0f);
  editor.camera.pitch = glm::radians(5.0f);
  editor.camera.distance = 1.0f;
  EXPECT_EQ(northArrow(editor).north, vec2(0.0f, -1.0f));
}
