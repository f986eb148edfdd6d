/*
 * Drives the pin controls of the road inspector: the combo that chooses which line of the
 * cross-section is pinned, the shift field and the "On the line" button. Clicks and drags go
 * through the inspector, and the tests read the result back from the road's profile and from the
 * number of undo steps.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

#include "editor/editor.h"
#include "kit/ui/theme.h"
#include "support/builders.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The road view of a three-lane road, its last lane a sidewalk.
struct RoadPinSectionUiTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0;

  RoadPinSectionUiTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2400.0f);  // the whole road view in sight
    Network& net = editor.network;
    Profile p = driving(3);
    // Lane 2, the last of the three, gives the list two kinds of line: Driving|Driving and
    // Driving|Sidewalk.
    p.lanes[2] = laneOfType(LaneSidewalk, 2.0f, 0);
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(60.0f, 0.0f, 0.0f)), p);
    editor.geoCache.update(net);
    editor.selected = ItemRef{ItemRoad, road, -1};
  }
  void drawFrame() override { editor.uiInspector(); }
  Profile& profile() { return editor.network.findRoad(road)->profile; }
  bool choosePin(const char* name) {
    if (!clickItem("Inspector/##pin")) return false;
    // The popup's entries exist only once a frame has drawn it. "##Combo_00" is ImGui's name for
    // an outermost combo popup.
    frame();
    return clickItem(std::string("##Combo_00/") + name);
  }
};

}  // namespace

TEST_F(RoadPinSectionUiTest, FivePinsAndTheCurrentOneRecordsNothing) {
  frame();
  EXPECT_NE(drawn().find("Pinned:Middleofthecross-section"), std::string::npos);
  ASSERT_TRUE(clickItem("Inspector/##pin"));
  frame();
  EXPECT_TRUE(windowOpen("##Combo_00")) << drawn();
  for (const char* name : {"Middleofthecross-section", "Leftedge", "Line1:Driving|Driving",
                           "Line2:Driving|Sidewalk", "Rightedge"})
    EXPECT_NE(drawn().find(name), std::string::npos) << name;
  ASSERT_TRUE(clickItem("##Combo_00/Left edge"));
  EXPECT_EQ(profile().pin, 0);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  // The left edge is already pinned, so the count stays at 1.
  ASSERT_TRUE(choosePin("Left edge"));
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(RoadPinSectionUiTest, ShiftAndBackOnTheLine) {
  // Pin 0 is the left edge, so boundary(0) is the pinned line and can be compared with
  // pinnedOffset().
  profile().pin = 0;
  frame();
  const float before = profile().boundary(0);
  const std::optional<ImVec2> at = find("Inspector/##shift");
  ASSERT_TRUE(at);
  frameAt(*at, true);
  // Four moves of 15 px with the button held end 60 px to the right, where the next frame releases
  // it.
  for (int i = 1; i <= 4; ++i) frameAt(ImVec2(at->x + 15.0f * float(i), at->y), true);
  frameAt(ImVec2(at->x + 60.0f, at->y), false);
  frame();
  EXPECT_EQ(editor.undoStepCount(), 1u);  // one drag, one step
  const float shift = profile().boundary(0);
  EXPECT_GT(shift, before + 0.5f);
  EXPECT_NEAR(profile().pinnedOffset(), shift, 1e-4f);

  ASSERT_TRUE(clickItem("Inspector/On the line"));
  EXPECT_NEAR(profile().boundary(0), 0.0f, 1e-4f);
  EXPECT_EQ(editor.undoStepCount(), 2u);
  // The return value is left unchecked; what counts is that the undo count stays at 2.
  clickItem("Inspector/On the line");  // disabled now
  EXPECT_EQ(editor.undoStepCount(), 2u);
}
