/*
 * Draws the inspector for a selected node, without a renderer, and checks what it says about the
 * roads meeting there. The order is fixed: build a small network, bring the geometry cache up to
 * date, select the node, draw a frame, then search the text from drawn(). That text comes without
 * spaces, which is why the expected strings run together. One fixture joins two roads end to end,
 * the other divides a trunk into two branches, and the loop test lays its own road.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "editor/editor.h"
#include "editor/fix_preview_lines.h"
#include "kit/ui/theme.h"
#include "support/builders.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Two roads end to end through `node`; the second's right edge steps in by
// `step` metres.
struct JoinSectionUiTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t node = 0, first = 0, second = 0;

  JoinSectionUiTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2000.0f);
  }
  void build(float step) {
    Network& net = editor.network;
    const uint32_t a = net.addNode(vec3(0.0f));
    node = net.addNode(vec3(50.0f, 0.0f, 0.0f));
    const uint32_t c = net.addNode(vec3(150.0f, 0.0f, 0.0f));
    first = net.addRoad(a, node, driving(2));
    Profile narrower = driving(2);
    // With a step of 0.5 the road is 6.5 m wide and shifted by -0.25 m, so its edges lie at -3.5
    // and 3.0. The left edge still meets the first road's and the right one takes the whole step.
    narrower.lanes[1].width = 3.5f - step;
    narrower.offset = -step * 0.5f;
    second = net.addRoad(node, c, narrower);
    editor.geoCache.update(net);
    editor.selected = ItemRef{ItemNode, node, -1};
  }
  void drawFrame() override { editor.uiInspector(); }
};

}  // namespace

// Five centimetres is within the tolerance: the section appears, but offers no fix.
TEST_F(JoinSectionUiTest, AStepOfFiveCentimetresIsInLine) {
  build(0.05f);
  frame();
  EXPECT_NE(drawn().find("Wheretheroadsmeet"), std::string::npos);
  EXPECT_NE(drawn().find("Inline:thelanescarrystraighton."), std::string::npos);
  EXPECT_EQ(drawn().find("Easeroad"), std::string::npos);
}

TEST_F(JoinSectionUiTest, OutOfLineOffersBothEasesAndPreviewsTheHoveredOne) {
  build(0.5f);
  frame();
  EXPECT_NE(drawn().find("Outofline:theedgesstepbyupto0.50m."), std::string::npos);
  const std::string one = "Easeroad" + std::to_string(second) + "intoroad" + std::to_string(first);
  const std::string two = "Easeroad" + std::to_string(first) + "intoroad" + std::to_string(second);
  EXPECT_NE(drawn().find(one), std::string::npos);
  EXPECT_NE(drawn().find(two), std::string::npos);

  const std::optional<ImVec2> at = find("Inspector/bj0/##fix");
  ASSERT_TRUE(at);
  EXPECT_EQ(editor.fixPreview.hoveredFix.id2, int32_t(second));
  frameAt(*at);
  // drawFrame runs just the inspector, so the test refreshes the preview itself, after the frame
  // that hovers the button.
  refreshFixPreview(editor, ImGui::GetFrameCount());
  EXPECT_TRUE(editor.fixPreview.fixPreviewValid);
  EXPECT_EQ(editor.fixPreview.fixPreviewLines.size(), 1u);  // only the stepping edge

  click(*at);
  frame();
  EXPECT_NE(drawn().find("Inline:thelanescarrystraighton."), std::string::npos);
  // Hovering and previewing add no undo step; the click adds one.
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

namespace {

// A four-lane trunk into `node` splitting into two two-lane branches whose
// driving lanes continue the trunk's; the left one may have a sidewalk
// facing the right one.
struct SplitSectionUiTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t node = 0, trunk = 0, left = 0, right = 0;

  SplitSectionUiTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2000.0f);
  }
  void build(bool sidewalk) {
    Network& net = editor.network;
    Profile leftProfile = driving(2);
    // driving(2) has lanes 0 and 1, so index 2 puts the sidewalk at the right-hand end, next to
    // the gore.
    if (sidewalk) leftProfile.insertLane(2, laneOfType(LaneSidewalk, 2.0f, 0), MarkNone);
    const uint32_t n0 = net.addNode(vec3(0.0f));
    node = net.addNode(vec3(100.0f, 0.0f, 0.0f));
    trunk = net.addRoad(n0, node, driving(4));
    left = net.addRoad(node, net.addNode(vec3(200.0f, 0.0f, -30.0f)), leftProfile);
    right = net.addRoad(node, net.addNode(vec3(200.0f, 0.0f, 30.0f)), driving(2));
    Node* split = net.findNode(node);
    split->split = true;
    split->trunk = trunk;
    // Subtracting boundary(0) puts the branch's outer edge at -7 m with or without the sidewalk.
    // Its two 3.5 m lanes then end at 0, where the right branch begins, and together they cover
    // the trunk's four lanes from -7 to 7.
    net.findRoad(left)->offA = -7.0f - leftProfile.boundary(0);
    net.findRoad(right)->offA = 0.0f - driving(2).boundary(0);
    editor.geoCache.update(net);
    editor.selected = ItemRef{ItemNode, node, -1};
  }
  void drawFrame() override { editor.uiInspector(); }
};

}  // namespace

TEST_F(SplitSectionUiTest, OneFacingEdgeOffersBothGoreFixes) {
  build(true);
  frame();
  EXPECT_NE(drawn().find("Lanesplit#" + std::to_string(node)), std::string::npos);
  EXPECT_NE(drawn().find("Road" + std::to_string(trunk) + "dividesintoroads" +
                         std::to_string(left) + "and" + std::to_string(right)),
            std::string::npos);
  EXPECT_NE(drawn().find("Open:theedgesfacingthegore"), std::string::npos);
  EXPECT_NE(drawn().find("Givetheroadwithoutoneanedge"), std::string::npos);
  EXPECT_NE(drawn().find("Fillthegore(andeasebothroadsintoline)"), std::string::npos);
}

TEST_F(SplitSectionUiTest, NoFacingEdgeNoGoreFix) {
  build(false);
  frame();
  EXPECT_NE(drawn().find("Neitherroadhasanedge"), std::string::npos);
  EXPECT_EQ(drawn().find("Fillthegore"), std::string::npos);
  EXPECT_EQ(drawn().find("Givetheroad"), std::string::npos);
}

TEST_F(JoinSectionUiTest, ALoopRoadGetsNoSection) {
  Network& net = editor.network;
  node = net.addNode(vec3(0.0f));
  const uint32_t loop = net.addRoad(node, node, driving(1));
  // Both ends sit on the same point, so the control points give the road its length.
  net.findRoad(loop)->ctrl = {vec3(30.0f, 0.0f, 30.0f), vec3(30.0f, 0.0f, -30.0f)};
  editor.geoCache.update(net);
  editor.selected = ItemRef{ItemNode, node, -1};
  frame();
  // An open window shows that the section itself is missing, not the whole inspector.
  EXPECT_TRUE(windowOpen("Inspector"));
  EXPECT_EQ(drawn().find("Wheretheroadsmeet"), std::string::npos) << drawn();
  EXPECT_EQ(drawn().find("Easeroad"), std::string::npos);
}
