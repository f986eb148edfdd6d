/*
 * Draws the tool panel for the terrain, water and foliage tools and clicks its buttons by their
 * item paths. The tests set tool state directly, run a frame, then compare the drawn text, the
 * undo step count and the network's terrain. The foliage tests also depend on the asset catalogue,
 * which is static and filled by the fixture from a temporary folder of model files. A click on a
 * button that should be disabled is left unasserted, and the unchanged undo count is the proof.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "kit/ui/theme.h"
#include "render/asset_catalog.h"
#include "support/builders.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The tool panel of a windowless Editor on one straight road, with a
// catalogue of loose models and one pack whose name holds "oak".
struct GroundPanelsTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  TempFolder assets;
  uint32_t road = 0;

  GroundPanelsTest() {
    ui.buildFonts();
    applyTheme(true, true);
    // The height of 2000 px keeps the long panels in sight, so that their items can be found and
    // clicked.
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2000.0f);
    for (const char* file : {"tree_oak.obj", "tree_pine.obj", "Oakwood/Rock_03.obj",
                             "Oakwood/Stump.obj", "Bushes/bush_a.obj"})
      assets.file(file);
    // The switch is static like the catalogue, so it is turned off again right after the scan.
    AssetCatalog::setAllowUnverified(true);
    AssetCatalog::scan(assets.str());
    AssetCatalog::setAllowUnverified(false);
    Network& net = editor.network;
    road = net.addRoad(net.addNode(vec3(-40.0f, 0.0f, 0.0f)), net.addNode(vec3(40.0f, 0.0f, 0.0f)),
                       driving(2));
    editor.geoCache.update(net);
    editor.mode = ModeEdit;
  }
  // Runs while the temporary folder still exists, as members are destroyed after this body.
  // Scanning a subfolder that the fixture does not create keeps this test's models from reaching
  // the next one.
  ~GroundPanelsTest() override { AssetCatalog::scan(assets / "none"); }
  void drawFrame() override { editor.uiToolPanel(); }
  bool shown(const char* path) { return find(std::string("###toolpanel/") + path).has_value(); }
  // Whether the asset browser's header of that pack is open.
  static bool headerOpen(const std::string& pack) {
    // The browser's grid is a child window, and Dear ImGui builds a child's name from its parent's
    // name, a slash and its own, so it is searched for by a part of the name.
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string(w->Name).find("/assetgrid_") != std::string::npos)
        return w->StateStorage.GetInt(ImHashStr(("###" + pack).c_str(), 0, w->ID), 0) != 0;
    return false;
  }
  // Text as drawn() reports it: without blanks.
  static std::string squeezed(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
  }
  // Gives the position in the catalogue, which is also what scatterSet holds, or -1 for an unknown
  // name. The search test uses the result as an index unchecked, so its names must be among the
  // fixture's files.
  int32_t indexOf(const char* name) const {
    const std::vector<AssetEntry>& e = AssetCatalog::entries();
    for (size_t i = 0; i < e.size(); ++i)
      if (e[i].name == name) return int32_t(i);
    return -1;
  }
};

}  // namespace

TEST_F(GroundPanelsTest, RoadTargetShowsRaiseAndLowerOnly) {
  editor.tool = ToolTerrain;
  editor.terrainTool.terrainOp = 2;  // Flatten
  editor.terrainTool.terrainTarget = 2;
  frame();
  EXPECT_TRUE(shown("Raise"));
  EXPECT_FALSE(shown("Flatten"));
  EXPECT_FALSE(shown("Smooth"));
  EXPECT_EQ(editor.terrainTool.terrainOp, 2);  // kept
  // The road buttons wait for a selected road.
  clickItem("###toolpanel/road/Raise under road");
  EXPECT_EQ(editor.undoStepCount(), 0u);
  // A selected curve point is enough to name the road; the road item itself need not be selected.
  editor.selected = ItemRef{ItemCurvePoint, road, 0};
  ASSERT_TRUE(clickItem("###toolpanel/road/Raise under road"));
  EXPECT_EQ(editor.undoStepCount(), 1u);
  // The road runs from x -40 to 40 at z 0, so the origin lies under its middle.
  EXPECT_NEAR(editor.network.terrain.heightAt(0.0f, 0.0f), 1.0f, 1e-3f);
}

TEST_F(GroundPanelsTest, AreaButtonsEnableAtThreePoints) {
  editor.tool = ToolTerrain;
  editor.terrainTool.terrainTarget = 1;
  editor.terrainTool.terrainArea = {vec2(0, 0), vec2(20, 0)};
  frame();
  clickItem("###toolpanel/area/Raise");
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(drawn().find("points"), std::string::npos);
  // The third point makes a triangle with the bounds 20 x 10 that the readout below gives.
  editor.terrainTool.terrainArea.push_back(vec2(20, 10));
  ASSERT_TRUE(clickItem("###toolpanel/area/Raise"));
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.terrainTool.terrainOp, 0);  // the radio stayed as it was
  // At x 14 the slanted side is at 14 / 2 = 7, so z 3 is well inside the triangle.
  EXPECT_GT(editor.network.terrain.heightAt(14.0f, 3.0f), 0.9f);
  frame();
  EXPECT_NE(drawn().find("Area20x10m,3points"), std::string::npos);
}

TEST_F(GroundPanelsTest, RemoveAllWaterNeedsWaterAndAModeSwitchEmptiesTheRiver) {
  editor.tool = ToolWater;
  frame();
  clickItem("###toolpanel/Remove all water");
  EXPECT_EQ(editor.undoStepCount(), 0u);
  // One wet sample is enough to enable the button.
  editor.network.terrain.mutableWater()[300] = 1.0f;
  ASSERT_TRUE(clickItem("###toolpanel/Remove all water"));
  EXPECT_FALSE(editor.network.terrain.water);
  EXPECT_EQ(editor.undoStepCount(), 1u);

  ASSERT_TRUE(clickItem("###toolpanel/River"));
  frame();
  EXPECT_NE(drawn().find("0point(s)"), std::string::npos);
  EXPECT_FALSE(shown("Carve now"));
  editor.waterTool.riverCourse = {vec2(0, 0), vec2(10, 0)};
  frame();
  EXPECT_NE(drawn().find("2point(s)"), std::string::npos);
  EXPECT_TRUE(shown("Carve now"));
  // Going to Brush and back must drop the two course points set above.
  ASSERT_TRUE(clickItem("###toolpanel/Brush"));
  ASSERT_TRUE(clickItem("###toolpanel/River"));
  EXPECT_TRUE(editor.waterTool.riverCourse.empty());
}

TEST_F(GroundPanelsTest, PresetsFillTheSetOrWarnWhenEmpty) {
  editor.tool = ToolFoliage;
  frame();
  ASSERT_TRUE(clickItem("###toolpanel/Deciduous"));
  // The pack label does not count here: Rock_03 and Stump lie in Oakwood, yet only tree_oak is
  // picked.
  ASSERT_EQ(editor.foliageTool.scatterSet, std::vector<int32_t>{indexOf("tree_oak")});
  frame();
  EXPECT_NE(drawn().find("1model(s).Right-clickonetoremoveit."), std::string::npos);
  EXPECT_FALSE(shown("Tropical"));
  // A preset replaces the set. Autumn matches none of the models, so tree_oak goes too and the
  // panel shows its hint.
  ASSERT_TRUE(clickItem("###toolpanel/Autumn"));
  EXPECT_TRUE(editor.foliageTool.scatterSet.empty());
  frame();
  EXPECT_NE(drawn().find("Empty:pickapresetoraddassets."), std::string::npos);
}

TEST_F(GroundPanelsTest, BrowserSearchOpensHeadersThatStayOpen) {
  editor.tool = ToolFoliage;
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  const std::string oakwood = entries[size_t(indexOf("Stump"))].packLabel;
  const std::string loose = entries[size_t(indexOf("tree_oak"))].packLabel;
  const std::string bushes = entries[size_t(indexOf("bush_a"))].packLabel;
  frame();
  EXPECT_FALSE(headerOpen(oakwood));  // closed at first
  EXPECT_NE(drawn().find(squeezed(oakwood + "  (2)")), std::string::npos);
  // Upper case on purpose: the search has to ignore case to match "Oakwood" and "tree_oak".
  std::snprintf(editor.assetFilter, sizeof editor.assetFilter, "%s", "OAK");
  frame();
  // Both of the pack labelled with oak match, and tree_oak of the loose models.
  EXPECT_NE(drawn().find(squeezed(oakwood + "  (2)")), std::string::npos);
  EXPECT_NE(drawn().find(squeezed(loose + "  (1)")), std::string::npos);
  EXPECT_EQ(drawn().find(squeezed(bushes)), std::string::npos);  // no match: no header
  EXPECT_TRUE(headerOpen(oakwood));
  // An empty filter brings back the full counts, while the headers that the search opened keep
  // their state. Bushes had no match, so it was not opened.
  editor.assetFilter[0] = 0;
  frame();
  EXPECT_NE(drawn().find(squeezed(loose + "  (2)")), std::string::npos);
  EXPECT_TRUE(headerOpen(oakwood));
  EXPECT_TRUE(headerOpen(loose));
  EXPECT_FALSE(headerOpen(bushes));
}
