/*
 * Runs the terrain, water and foliage tools one frame at a time on an Editor without a window,
 * then checks the ground, the undo steps, the status text and the roads marked for rebuilding.
 * Each frame starts from a world point, which is projected to a pixel, stored as the mouse
 * position and turned back into a cursor by groundInput(). The water tests wrap that input in a
 * WaterToolInput and pass a rising time, because a fill, a river or a pond takes several frames.
 * The last tests call the whole-terrain functions and scatter foliage with a fixed clock.
 */
#include "editor/ground_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "editor/editor.h"
#include "geometry/terrain_edit.h"
#include "render/asset_catalog.h"
#include "support/pick_map.h"
#include "support/pick_map_view.h"
#include "support/temp_folder.h"
#include "tools/terrain_tool.h"

namespace tarvane {
namespace {

// A windowless Editor on the pick map (a bridge on a pier, a road through a
// tunnel) seen from the map's fixed camera.
struct GroundToolsTest : testing::Test {
  Editor editor{nullptr};
  PickMap map{false};

  // The dirty flag is cleared after the map is set up, so a test that finds it true knows the tool
  // set it.
  void SetUp() override {
    viewPickMap(editor, map);
    editor.dirty = false;
  }
  // The frame's input with the mouse over a world point.
  GroundToolInput pointAt(vec3 p, bool clicked, bool down) {
    // The cursor in the result is what groundInput() finds under the pixel, not p itself. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    vec2 px;
    EXPECT_TRUE(editor.worldToScreen(p, px));
    editor.mousePos = px;
    return groundInput(editor, clicked, down, false, false);
  }
};

TEST_F(GroundToolsTest, RoadTargetLeavesTheGroundOverATunnel) {
  editor.terrainTool.terrainTarget = 2;
  terrainToolFrame(editor, pointAt(map.onRoad(map.tunnelRoad, 5.0f, 0.0f), true, true), 0.1f);
  EXPECT_EQ(editor.selected.kind, ItemRoad);
  EXPECT_EQ(editor.selected.id, map.tunnelRoad);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  const Terrain& t = editor.network.terrain;
  // The road's samples at x 105 and 195 lie on either side of the covered stretch and rise by 1 m,
  // while x 150 over the tunnel stays at 0. One click gives one undo step for the whole road.
  EXPECT_NEAR(t.heightAt(105.0f, -100.0f), 1.0f, 1e-3f);  // raised by one step
  EXPECT_NEAR(t.heightAt(195.0f, -100.0f), 1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(t.heightAt(150.0f, -100.0f), 0.0f);  // over the tunnel
  EXPECT_TRUE(editor.dirty);
}

TEST_F(GroundToolsTest, BrushNearAPierRebuildsItsRoad) {
  const vec3 foot = map.onRoad(map.bridge, 30.0f, 0.0f);
  editor.geoCache.dirtyRoads.clear();
  // The brush lands on the ground 6 m beside the bridge, so the road is marked because its pier
  // stands on ground that moved, not because the road was clicked.
  const vec3 ground(foot.x + 6.0f, 0.0f, foot.z);
  GroundToolInput in = pointAt(ground, true, true);
  ASSERT_TRUE(in.cursorValid);
  terrainToolFrame(editor, in, 0.1f);
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(map.bridge), 1u);
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(map.tunnelRoad), 0u);
  // Read under the cursor the tool was given, since that is where the brush worked.
  EXPECT_GT(editor.network.terrain.heightAt(in.cursor.x, in.cursor.z), 0.2f);
}

TEST_F(GroundToolsTest, NoCursorOverTheInterface) {
  // This must be set before pointAt(), which builds the input at once. The point still projects to
  // a pixel; only the cursor is refused.
  editor.uiHasMouse = true;
  const GroundToolInput in = pointAt(vec3(0.0f), true, true);
  EXPECT_FALSE(in.cursorValid);
  terrainToolFrame(editor, in, 0.1f);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_FALSE(editor.terrainTool.terrainCursorValid);
}

}  // namespace
}  // namespace tarvane

namespace tarvane {
namespace {

// Water tool frames: a click or a release at a world point, with keys.
struct WaterToolsTest : GroundToolsTest {
  WaterToolInput water(vec3 p, bool clicked, bool down) {
    WaterToolInput in;
    in.ground = pointAt(p, clicked, down);
    return in;
  }
  // The heights are written straight into the array, so updateHeightRange() has to follow to bring
  // the stored range in line with them.
  void setGround(float height) {
    Terrain& t = editor.network.terrain;
    float* h = t.mutableHeights();
    for (int32_t i = 0; i < t.resX * t.resZ; ++i) h[i] = height;
    t.updateHeightRange();
  }
};

TEST_F(WaterToolsTest, AltClickOnDryGroundSamplesItAbsolute) {
  setGround(2.5f);
  // The point is given at y 2.5, the height of the raised ground, so that its pixel falls on that
  // same spot of the surface.
  WaterToolInput in = water(vec3(0.0f, 2.5f, 0.0f), true, true);
  in.ground.alt = true;
  ASSERT_TRUE(in.ground.cursorValid);
  waterToolFrame(editor, in, 0.0);
  EXPECT_FALSE(editor.waterTool.waterRelative);
  EXPECT_FLOAT_EQ(editor.waterTool.waterLevel, 2.5f);
  EXPECT_EQ(editor.statusText, "Water level set to 2.5000 m");
  EXPECT_FALSE(editor.waterTool.fillActive);  // nothing else in that frame
}

TEST_F(WaterToolsTest, FillThatSpillsSaysSoAndEndsThePreview) {
  // The first click only opens the preview and adds no undo step; the second click applies the
  // fill as one step and empties the preview's cells and geometry.
  waterToolFrame(editor, water(vec3(0.0f), true, true), 0.0);
  ASSERT_TRUE(editor.waterTool.fillActive);
  EXPECT_FLOAT_EQ(editor.waterTool.fill.fillLevel, 1.0f);  // no rim: the ground + 1 m
  EXPECT_GT(editor.waterTool.fill.floodedCells, 0);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  waterToolFrame(editor, water(vec3(0.0f), true, true), 0.1);
  EXPECT_FALSE(editor.waterTool.fillActive);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.statusText, "Filled to 1.0000 m (up to the map edge)");
  // This spot is far from the click, which shows that the water spread over the flat ground.
  EXPECT_FLOAT_EQ(editor.network.terrain.waterAt(100.0f, 100.0f), 1.0f);
  EXPECT_EQ(editor.waterTool.fill.floodedCells, 0);
  EXPECT_TRUE(editor.waterTool.fill.blocks.solid.vertices.empty());
}

TEST_F(WaterToolsTest, EscapeOrRightClickCancelsTheFill) {
  for (bool escape : {true, false}) {
    waterToolFrame(editor, water(vec3(0.0f), true, true), 0.0);
    ASSERT_TRUE(editor.waterTool.fillActive);
    WaterToolInput in = water(vec3(0.0f), false, false);
    in.escape = escape;
    // Each pass uses one way to cancel: escape with no menu request, then a menu request with no
    // escape. In the second pass the tool has to clear the request itself.
    editor.contextMenu.contextMenuRequest = !escape;
    waterToolFrame(editor, in, 0.1);
    EXPECT_FALSE(editor.waterTool.fillActive);
    EXPECT_FALSE(editor.contextMenu.contextMenuRequest);  // spent: no menu opens
  }
  EXPECT_EQ(editor.undoStepCount(), 0u);
}

TEST_F(WaterToolsTest, FillSnapsToTheWaterOfNeighbouringMaps) {
  // A neighbour east of the map with a lake at 2.37 m just past the edge.
  ProjectNeighbour east;
  east.network = std::make_shared<Network>();
  Terrain& t = east.network->terrain;
  t.resX = t.resZ = 11;
  t.cell = 10.0f;
  t.originX = t.originZ = 0.0f;
  // With 11 samples to a row and 10 m cells, index 4 * 11 + 2 is row 4, column 2, so x 20 and z
  // 40. Adding the offset gives 20 + 512 = 532 and 40 - 40 = 0.
  t.mutableWater()[4 * 11 + 2] = 2.37f;  // sample (20, 40) of its own frame
  east.offset = vec2(512.0f, -40.0f);    // at (532, 0) here
  editor.neighbours.push_back(east);
  waterToolFrame(editor, water(vec3(0.0f), true, true), 0.0);
  ASSERT_TRUE(editor.waterTool.fillActive);
  const std::vector<float>& levels = editor.waterTool.fill.nearbyLevels;
  EXPECT_NE(std::find(levels.begin(), levels.end(), 2.37f), levels.end());
  editor.clearWaterPreview();
}

TEST_F(WaterToolsTest, OnePointRiverIsNotCarved) {
  editor.waterTool.waterMode = 3;
  waterToolFrame(editor, water(vec3(0.0f), true, true), 0.0);
  ASSERT_EQ(editor.waterTool.riverCourse.size(), 1u);
  WaterToolInput enter = water(vec3(0.0f), false, false);
  // Enter ends the course. With a single point the course is dropped and no undo step is left
  // behind.
  enter.enter = true;
  waterToolFrame(editor, enter, 0.1);
  EXPECT_TRUE(editor.waterTool.riverCourse.empty());
  EXPECT_EQ(editor.undoStepCount(), 0u);
  // Two points carve.
  waterToolFrame(editor, water(vec3(0.0f), true, true), 0.2);
  waterToolFrame(editor, water(vec3(40.0f, 0.0f, 20.0f), true, true), 0.3);
  waterToolFrame(editor, enter, 0.4);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.statusText, "River carved");
  // The point (20, 10) is halfway between the two clicks, so the bed was cut between them and not
  // only at its ends.
  EXPECT_LT(editor.network.terrain.heightAt(20.0f, 10.0f), -0.5f);
}

TEST_F(WaterToolsTest, AreaShorterThanFourPixelsMakesNoPond) {
  editor.waterTool.waterMode = 2;
  // A pond takes three frames: press, drag with the button held, release. The drag here covers 0.2
  // m each way, too few pixels on the screen to count.
  waterToolFrame(editor, water(vec3(0.0f), true, true), 0.0);
  waterToolFrame(editor, water(vec3(0.2f, 0.0f, 0.2f), false, true), 0.1);
  waterToolFrame(editor, water(vec3(0.2f, 0.0f, 0.2f), false, false), 0.2);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_TRUE(editor.waterTool.waterArea.empty());
  // The refused drag must not even create the water layer.
  EXPECT_FALSE(editor.network.terrain.water);
  // A real drag makes one.
  waterToolFrame(editor, water(vec3(0.0f), true, true), 0.3);
  waterToolFrame(editor, water(vec3(30.0f, 0.0f, 30.0f), false, true), 0.4);
  waterToolFrame(editor, water(vec3(30.0f, 0.0f, 30.0f), false, false), 0.5);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_FALSE(std::isnan(editor.network.terrain.waterAt(15.0f, 15.0f)));
}

TEST_F(GroundToolsTest, WholeTerrainButtonsRefreshAndKeepTheHillOverATunnel) {
  Terrain& t = editor.network.terrain;
  float* h = t.mutableHeights();
  for (int32_t i = 0; i < t.resX * t.resZ; ++i) h[i] = 30.0f;
  t.updateHeightRange();
  conformTerrainToAllRoads(editor);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  // All ground starts at 30 m. Conforming cuts it down to the road at x 105 but leaves the hill
  // standing at x 150, where the road runs in its tunnel.
  EXPECT_FLOAT_EQ(t.heightAt(150.0f, -100.0f), 30.0f);  // over the tunnel
  EXPECT_LT(t.heightAt(105.0f, -100.0f), 1.0f);
  // Reset rebuilds the bridge on its pier too, not only the tiles.
  editor.geoCache.dirtyRoads.clear();
  resetTerrainToFlat(editor);
  EXPECT_EQ(editor.undoStepCount(), 2u);
  // Flat ground is stored as no height array at all, so the pointer is empty after the reset.
  EXPECT_FALSE(t.heights);
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(map.bridge), 1u);
  EXPECT_FLOAT_EQ(t.maxHeight, 0.0f);
  // No water layer: nothing to remove, no step.
  removeAllWater(editor);
  EXPECT_EQ(editor.undoStepCount(), 2u);
}

TEST_F(GroundToolsTest, FoliageClockIsTheSeam) {
  TempFolder assets;
  assets.file("tree_oak.obj");
  // The catalogue is static, shared by all tests in the process, so the switch is turned on for
  // this one scan and off again straight after.
  AssetCatalog::setAllowUnverified(true);
  AssetCatalog::scan(assets.str());
  AssetCatalog::setAllowUnverified(false);
  ASSERT_EQ(AssetCatalog::entries().size(), 1u);
  std::vector<Prop> runs[2];
  for (std::vector<Prop>& run : runs) {
    // Both runs start from the same map, a new tool state and the same clock value 4242, so the
    // trees must land in the same places. Anything carried over from the first run would make them
    // differ.
    editor.network = map.net;
    editor.foliageTool = FoliageToolState{};
    editor.foliageTool.scatterSet = {0};
    foliageToolFrame(editor, pointAt(vec3(-30.0f, 0.0f, 30.0f), true, true), 0.5f, 4242);
    run = editor.network.props;
  }
  // Without a fair number of trees the comparison below would prove little.
  ASSERT_GT(runs[0].size(), 5u);
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i) EXPECT_EQ(runs[0][i].pos, runs[1][i].pos);
  EXPECT_EQ(runs[0].back().model, AssetCatalog::entries()[0].id);
  EXPECT_TRUE(editor.dirty);
  // Scans a folder that was never created, so that no later test meets this test's tree in the
  // shared catalogue.
  AssetCatalog::scan(assets / "none");
}

}  // namespace
}  // namespace tarvane
