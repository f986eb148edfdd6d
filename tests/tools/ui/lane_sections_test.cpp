/*
 * Drives the Inspector's lane section through interface frames and checks both the text it draws
 * and what it does to the roads. A test puts a lane into `editor.selected`, or several into
 * `laneSelection`, draws a frame, then clicks or drags an item by its path and reads the profile,
 * the selection and the undo count. Expected texts are written without spaces, so "Lane 1 of 1" is
 * searched as "Lane1of1". A text check after a change needs a frame drawn after that change.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "kit/ui/theme.h"
#include "model/country.h"
#include "support/builders.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The Inspector on two roads: `road` of two lanes and `single` of one.
struct LaneSectionUiTest : testing::Test, UiFixture {
  Editor editor{nullptr};
  uint32_t road = 0, single = 0;

  // The roads get four nodes of their own, 80 m apart, so they never meet. The cache is updated
  // last, once both roads are in the network.
  LaneSectionUiTest() {
    ui.buildFonts();
    applyTheme(true, true);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2000.0f);  // the whole section in sight
    Network& net = editor.network;
    const uint32_t a = net.addNode(vec3(0.0f)), b = net.addNode(vec3(60.0f, 0.0f, 0.0f));
    road = net.addRoad(a, b, driving(2));
    const uint32_t c = net.addNode(vec3(0.0f, 0.0f, 80.0f));
    const uint32_t d = net.addNode(vec3(60.0f, 0.0f, 80.0f));
    single = net.addRoad(c, d, driving(1));
    editor.geoCache.update(net);
  }
  // The country is set through a free function and not held by the fixture, so without this reset
  // the "US" of the speed test would reach the tests that run after it.
  ~LaneSectionUiTest() override { setCurrentCountry(""); }
  void drawFrame() override { editor.uiInspector(); }

  // Returns a reference into the road's own lane list. Fetch it again after an edit that adds or
  // removes lanes, as the list may have moved. The road must exist and the index must be in range.
  ProfileLane& lane(uint32_t r, int32_t i) {
    return editor.network.findRoad(r)->profile.lanes[size_t(i)];
  }
  // Drags a field sideways by dx pixels over several frames.
  bool drag(const char* path, float dx) {
    const std::optional<ImVec2> at = find(path);
    if (!at) return false;
    // The press comes first, then four equal moves with the button held, then the release at the
    // far end: for dx = 40 the pointer passes +10, +20, +30 and +40. The last frame draws the
    // values the drag left behind.
    frameAt(*at, true);
    for (int i = 1; i <= 4; ++i) frameAt(ImVec2(at->x + dx * float(i) / 4.0f, at->y), true);
    frameAt(ImVec2(at->x + dx, at->y), false);
    frame();
    return true;
  }
};

}  // namespace

TEST_F(LaneSectionUiTest, OneLaneRoadKeepsItsLaneAndAddRightSelectsTheNewLane) {
  editor.selected = ItemRef{ItemLane, single, 0};
  frame();
  EXPECT_NE(drawn().find("Lane1of1"), std::string::npos);
  // The click's result is left unchecked; the lane count and the undo count decide. A road keeps
  // its last lane, and a refused delete records no step.
  clickItem("Inspector/Delete lane");  // disabled
  EXPECT_EQ(editor.network.findRoad(single)->profile.lanes.size(), 1u);
  EXPECT_EQ(editor.undoStepCount(), 0u);

  ASSERT_TRUE(clickItem("Inspector/Add lane right"));
  EXPECT_EQ(editor.network.findRoad(single)->profile.lanes.size(), 2u);
  // Adding to the right of index 0 puts the new lane at 0 + 1 = 1, which the text, counting from
  // one, calls lane 2.
  EXPECT_EQ(editor.selected, (ItemRef{ItemLane, single, 1}));
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_TRUE(editor.dirty);
  frame();
  EXPECT_NE(drawn().find("Lane2of2"), std::string::npos);

  ASSERT_TRUE(clickItem("Inspector/Delete lane"));
  EXPECT_EQ(editor.network.findRoad(single)->profile.lanes.size(), 1u);
  // Index 1 no longer exists after the delete, so the selection has to fall back to 0.
  EXPECT_EQ(editor.selected, (ItemRef{ItemLane, single, 0}));
}

TEST_F(LaneSectionUiTest, ManualTurnsStartStraightAndKeepTheirLastTurn) {
  editor.selected = ItemRef{ItemLane, road, 0};
  frame();
  ASSERT_TRUE(clickItem("Inspector/Automatic turns"));
  // A mask of 0 means automatic, as the last check shows, so manual turns have to start with a bit
  // set.
  EXPECT_EQ(lane(road, 0).turns, TurnStraight);
  frame();
  // Straight is the one bit left. Clearing it would give 0 and turn the lane back to automatic, so
  // the click lands but changes nothing.
  ASSERT_TRUE(clickItem("Inspector/Straight"));
  EXPECT_EQ(lane(road, 0).turns, TurnStraight);
  EXPECT_EQ(editor.undoStepCount(), 1u);  // the refused click records nothing
  ASSERT_TRUE(clickItem("Inspector/Left"));
  EXPECT_EQ(lane(road, 0).turns, TurnStraight | TurnLeft);
  ASSERT_TRUE(clickItem("Inspector/Automatic turns"));
  EXPECT_EQ(lane(road, 0).turns, 0);
}

TEST_F(LaneSectionUiTest, SpeedShowsNoneAndStoresTheCountrysUnit) {
  setCurrentCountry("US");
  editor.selected = ItemRef{ItemLane, road, 0};
  frame();
  EXPECT_NE(drawn().find("none"), std::string::npos);
  ASSERT_TRUE(drag("Inspector/Speed limit", 40.0f));
  // The stored speed is turned into miles per hour, rounded and turned back. The two agree only if
  // the drag stored a whole number of miles per hour, such as 25 mph kept as about 40.23 km/h.
  const float mph = std::round(kmhToDisplay(lane(road, 0).speed));
  EXPECT_GT(mph, 0.0f);
  EXPECT_NEAR(lane(road, 0).speed, displayToKmh(mph), 0.01f);  // whole miles per hour
  EXPECT_EQ(editor.undoStepCount(), 1u);                       // one drag, one step
  EXPECT_NE(drawn().find("mph"), std::string::npos);
}

TEST_F(LaneSectionUiTest, WidthChangesAlongTheRoadAreListed) {
  editor.selected = ItemRef{ItemLane, road, 0};
  frame();
  EXPECT_NE(drawn().find("Fullwidthalltheway."), std::string::npos);  // no change at all

  Profile& p = editor.network.findRoad(road)->profile;
  // Two lanes have three boundaries, 0 to 2, and `shape` holds a list of points for each. Boundary
  // 1 is the line between the lanes: moving it from 0 at 20 m to -1 m at 40 m takes lane 0 from
  // 3.50 to 2.50 m.
  p.shape.resize(3);
  p.shape[1] = {WidthPoint{20.0f, 0.0f, TaperStraight}, WidthPoint{40.0f, -1.0f, TaperStraight}};
  frame();
  EXPECT_NE(drawn().find("Narrowsat20-40m(3.50to2.50m)"), std::string::npos);
  EXPECT_EQ(drawn().find("Fullwidthalltheway."), std::string::npos);
  ASSERT_TRUE(clickItem("Inspector/Remove every lane change on this road"));
  EXPECT_FALSE(editor.network.findRoad(road)->profile.varies());
  frame();
  EXPECT_NE(drawn().find("Fullwidthalltheway."), std::string::npos);
}

TEST_F(LaneSectionUiTest, PaintedStretchRemoved) {
  Profile& p = editor.network.findRoad(road)->profile;
  p.setMarkSpan(1, 10.0f, 30.0f, MarkSolidWhite);
  editor.selected = ItemRef{ItemLane, road, 0};
  frame();
  // Boundary 1 is the right line of lane 0. Its own style stays dashed and applies outside the
  // painted 10 to 30 m.
  EXPECT_NE(drawn().find("Rightline(Dashedwhiteelsewhere)"), std::string::npos);
  EXPECT_NE(drawn().find("Solidwhite10-30m"), std::string::npos);
  ASSERT_TRUE(clickItem("Inspector/span1.0/remove"));
  EXPECT_FALSE(editor.network.findRoad(road)->profile.hasSpans());
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(LaneSectionUiTest, SeveralLanesShowMixedAndOneDragSetsAll) {
  lane(single, 0).width = 3.25f;
  editor.laneSelection = {{ItemLane, road, 0}, {ItemLane, single, 0}};
  editor.selected = ItemRef{ItemLane, road, 0};
  frame();
  EXPECT_NE(drawn().find("2lanes"), std::string::npos);
  EXPECT_NE(drawn().find("on2roads"), std::string::npos);
  // With widths of 3.50 and 3.25 m the field shows that of `selected`, marked as mixed. The
  // heights agree, so Height carries no such mark.
  EXPECT_NE(drawn().find("3.50mWidth(mixed)"), std::string::npos);
  EXPECT_EQ(drawn().find("Height(mixed)"), std::string::npos);

  ASSERT_TRUE(drag("Inspector/Width", 30.0f));
  EXPECT_EQ(lane(road, 0).width, lane(single, 0).width);
  EXPECT_GT(lane(road, 0).width, 3.5f);
  // Lane 1 of the same road is not in the list and keeps its width.
  EXPECT_EQ(lane(road, 1).width, 3.5f);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(drawn().find("Width(mixed)"), std::string::npos);
  EXPECT_NE(drawn().find("Rightmarking(mixed)"), std::string::npos);  // an edge against a lane line
}

TEST_F(LaneSectionUiTest, SelectTheRoadEndsTheSection) {
  editor.selected = ItemRef{ItemLane, road, 1};
  frame();
  ASSERT_TRUE(clickItem("Inspector/Select the road"));
  EXPECT_EQ(editor.selected, (ItemRef{ItemRoad, road, -1}));
  EXPECT_EQ(editor.tool, int32_t(ToolSelect));
}
