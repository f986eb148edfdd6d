/*
 * Draws the Inspector for one selected road and then for two, to check that the section on several
 * roads appears only in the second case. Its button then gives the lanes of the reference road,
 * editor.selected, to the other one as a single undo step.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "editor/editor.h"
#include "kit/ui/theme.h"
#include "support/builders.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Two roads of different widths, selected together.
struct BulkRoadSectionUiTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t first = 0, second = 0;

  BulkRoadSectionUiTest() {
    ui.buildFonts();
    applyTheme(true, true);
    // Tall enough that the button can be clicked without scrolling.
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2000.0f);
    Network& net = editor.network;
    first = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(60.0f, 0.0f, 0.0f)),
                        driving(2, 3.0f));
    second = net.addRoad(net.addNode(vec3(0.0f, 0.0f, 40.0f)),
                         net.addNode(vec3(60.0f, 0.0f, 40.0f)), driving(3));
    editor.geoCache.update(net);
  }
  void drawFrame() override { editor.uiInspector(); }
};

}  // namespace

TEST_F(BulkRoadSectionUiTest, OnlyForSeveralRoadsAndTheReferenceLanesGoToTheOthers) {
  editor.selected = ItemRef{ItemRoad, first, -1};
  frame();
  EXPECT_EQ(drawn().find("roadsselected"), std::string::npos);

  editor.selectedRoads = {first, second};
  frame();
  EXPECT_NE(drawn().find("2roadsselected"), std::string::npos);
  ASSERT_TRUE(clickItem("Inspector/Give them all this road's lanes"));
  // The second road was built with driving(3), so two lanes of width 3.0 must have come from the
  // first.
  ASSERT_EQ(editor.network.findRoad(second)->profile.lanes.size(), 2u);
  EXPECT_EQ(editor.network.findRoad(second)->profile.lanes[0].width, 3.0f);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  // Two roads are selected, but the reference is not counted.
  EXPECT_EQ(editor.statusText, "Lanes applied to 1 road");
}
