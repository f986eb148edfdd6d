// The Directions overlay of working junctions drawn without a window: the
// movements, the lane arrows, what the mouse is on, the tooltip and the
// lane-flow cards.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "kit/ui/theme.h"
#include "support/draw_list_probe.h"
#include "support/traffic_editor.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

struct DirectionsOverlayTest : testing::Test, UiFixture, TrafficEditor {
  explicit DirectionsOverlayTest(const CrossroadsMap& map = plainCrossroads())
      : TrafficEditor(map) {
    ui.buildFonts();
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
  }
  // One frame of the overlay; its draw list.
  const ImDrawList& overlay() {
    moveTo(editor->mousePos);  // the tooltip follows the pointer
    frame([&] { editor->drawDirectionsOverlay(ImGui::GetBackgroundDrawList()); });
    return *ImGui::GetBackgroundDrawList();
  }
  static DrawnColour drawnIn(const ImDrawList& list, ImU32 colour) {
    return drawnInColour(list, int(colour & 255), int(colour >> 8 & 255), int(colour >> 16 & 255),
                         int(colour >> 24));
  }
  static bool shows(std::string text) {
    std::erase(text, ' ');
    return drawn().find(text) != std::string::npos;
  }
};

// The T junction with lane 3 of road 6 going nowhere and road 7 unreachable.
struct FlaggedOverlayTest : DirectionsOverlayTest {
  static CrossroadsMap flagged() {
    CrossroadsMap m = teeJunction();
    m.net.findNode(m.node)->banned = {{6, 5}, {6, 7}, {5, 7}};
    return m;
  }
  FlaggedOverlayTest() : DirectionsOverlayTest(flagged()) {}
};

}  // namespace

TEST_F(DirectionsOverlayTest, TheHoveredArrowIsLitAndExplained) {
  const int32_t lane = arm(6).lanesIn.at(0);
  const vec2 arrow = arrowPixel(6, lane);
  ASSERT_TRUE(at(arrow));
  overlay();  // a new tooltip shows from its second frame
  const ImDrawList& list = overlay();
  const DrawnColour lit = drawnIn(list, passColour(1.0f));
  EXPECT_TRUE(lit.near(arrow, 4.0f));
  EXPECT_FALSE(lit.near(arrowPixel(7, arm(7).lanesIn.at(0)), 20.0f));
  const DrawnColour white = drawnInColour(list, 255, 255, 255, 215);
  EXPECT_TRUE(white.near(arrowPixel(7, arm(7).lanesIn.at(0)), 4.0f));
  // The dark underlay runs under the whole lit arrow.
  EXPECT_TRUE(drawnInColour(list, 12, 12, 14, 170).coversPath(arrowPath(6, lane)));
  EXPECT_TRUE(shows("Click: this lane leaves instead (up to the road's nearest point)"));
}

TEST_F(DirectionsOverlayTest, BannedMovementsShowOnlyInTheTrafficTool) {
  const LaneConnection banned = movement(6, 8);
  editor->network.findNode(node)->banned = {{6, 8}};
  const vec2 middle = movementPixel(banned);
  ASSERT_TRUE(at(middle));
  overlay();
  EXPECT_TRUE(drawnIn(overlay(), passColour(1.0f)).near(middle, 3.0f));
  EXPECT_TRUE(shows("not allowed from this road. Click: allow it"));
  ASSERT_FALSE(at(middle + vec2(0.0f, 300.0f)));
  EXPECT_TRUE(drawnIn(overlay(), failColour(0.47f)).near(middle, 3.0f));
  EXPECT_FALSE(shows("Click"));
  // A junction selected in the Select tool: the movements in force and the
  // arrows, no banned movement and no tooltip.
  editor->tool = ToolSelect;
  editor->selected = ItemRef{ItemNode, node, -1};
  const ImDrawList& select = overlay();
  EXPECT_FALSE(drawnIn(select, failColour(0.47f)).any());
  EXPECT_TRUE(drawnInColour(select, 255, 255, 255, 215).near(movementPixel(movement(6, 7)), 3.0f));
  EXPECT_TRUE(
      drawnInColour(select, 255, 255, 255, 215).near(arrowPixel(8, arm(8).lanesIn.at(0)), 4.0f));
  EXPECT_FALSE(shows("Click"));
  // Nothing in the project view.
  editor->mode = ModeProject;
  EXPECT_EQ(overlay().VtxBuffer.Size, 0);
}

TEST_F(FlaggedOverlayTest, FlaggedLanesTurnRedAndTheirProblemsHangAbove) {
  const ImDrawList& list = overlay();
  const DrawnColour red = drawnIn(list, failColour(1.0f));
  // Lane 3 of road 6 has nowhere to go; road 7 as a whole is flagged.
  EXPECT_TRUE(red.near(arrowPixel(6, 2), 4.0f));
  EXPECT_TRUE(red.near(arrowPixel(7, arm(7).lanesOut.at(0)), 4.0f));
  EXPECT_FALSE(red.near(arrowPixel(5, arm(5).lanesIn.at(0)), 4.0f));
  ASSERT_EQ(editor->markers.mapMarkers.size(), 2u);
  EXPECT_EQ(editor->markers.mapMarkers[0].key, "flag0");
  EXPECT_EQ(editor->markers.mapMarkers[1].key, "flag1");
  EXPECT_EQ(editor->markers.mapMarkers[1].text,
            "Nothing can drive into road 7 from this intersection.");
}

TEST_F(DirectionsOverlayTest, APanelUnderTheMouseEndsTheHoverInEveryFrame) {
  ASSERT_TRUE(at(arrowPixel(6, arm(6).lanesIn.at(0))));
  // The measure tool takes the viewport's input, so the Directions mode
  // does not run: the frame itself lets the hover go.
  editor->measure.on = true;
  const auto update = [&] { editor->update(1.0f / 60.0f); };
  moveTo(ImVec2(100.0f, 300.0f));  // over the tool panel
  frame(update);
  frame(update);
  ASSERT_TRUE(editor->uiHasMouse);
  EXPECT_EQ(editor->traffic.directionHover.kind, 0);
}
