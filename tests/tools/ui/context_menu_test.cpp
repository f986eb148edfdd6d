/*
 * Feeds simulated clicks and keys through complete editor updates and checks how road items are
 * removed: by the right-click menu, the Delete tool and the Delete key. After each update the
 * popup state is stored in the fixture, and the tests compare it with the network, the selection
 * and the undo count. A deletion has to count as one undo step, while opening or closing a menu
 * must add none.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "editor/editor.h"
#include "support/pick_map_editor.h"

using namespace tarvane;

namespace {

// Whole editor frames on the picking map, without a window: the right
// click, the menu popup, the Delete tool and the Delete key.
struct MenuFrameTest : PickMapEditorTest {
  bool menuOpen = false;  // the popup after the last frame

  void SetUp() override {
    PickMapEditorTest::SetUp();
    frameSeconds = 0.5f;  // far apart: no double clicks
  }
  void drawFrame() override {
    editor->update(1.0f / 60.0f);
    // Asked inside the frame, right after the update, because ImGui derives the popup's id from
    // the window that is current at the time of the call.
    menuOpen = ImGui::IsPopupOpen("##ctx");
  }
  // Not a void function, so a failed projection can only be reported with EXPECT; the test then
  // carries on with whatever out holds.
  vec2 px(vec3 p) const {
    vec2 out(0.0f);
    EXPECT_TRUE(editor->worldToScreen(p, out));
    return out;
  }
  vec2 onRoadE() const { return px(map.onRoad(map.roadE, 45.0f, map.laneCentre(map.roadE, 0))); }
  // The middle of the popup's last entry.
  vec2 lastEntry() const {
    // An open popup has no Window until it has been drawn once, so a frame must pass between
    // opening it and calling this.
    const ImGuiContext& g = *GImGui;
    EXPECT_FALSE(g.OpenPopupStack.empty());
    const ImGuiWindow* w = g.OpenPopupStack.back().Window;
    EXPECT_NE(w, nullptr);
    // Measured up from the bottom edge: a popup 200 px high with 8 px padding and a 13 px font
    // gives 200 - 8 - 6.5 = 185.5 px from its top.
    return vec2(w->Pos.x + w->Size.x * 0.5f,
                w->Pos.y + w->Size.y - g.Style.WindowPadding.y - g.FontSize * 0.5f);
  }
};

}  // namespace

TEST_F(MenuFrameTest, ARightClickOnARoadOpensItsMenuAndItsLastEntryDeletesIt) {
  const vec2 at = onRoadE();
  click(at, 1);
  EXPECT_TRUE(menuOpen);
  EXPECT_EQ(editor->contextMenu.contextTarget.kind, ItemRoad);
  EXPECT_EQ(editor->contextMenu.contextTarget.id, map.roadE);
  EXPECT_GT(editor->contextMenu.contextTarget.s, 30.0f);
  EXPECT_FALSE(editor->contextMenu.contextOpenRequest);
  frameAt(at);  // the popup takes its size
  click(lastEntry());
  EXPECT_FALSE(menuOpen);
  EXPECT_EQ(editor->network.findRoad(map.roadE), nullptr);
  EXPECT_EQ(editor->undoStepCount(), 1u);
}

TEST_F(MenuFrameTest, NothingOpensOnEmptyGroundAndSomeKindsCloseAtOnce) {
  click(px(vec3(-150.0f, 0.0f, 40.0f)), 1);
  EXPECT_FALSE(menuOpen);
  EXPECT_FALSE(editor->contextMenu.contextOpenRequest);

  struct Case {
    const char* name;
    int32_t kind;
    uint32_t id;
    int32_t index;
    bool opens;
  };
  const Case cases[] = {
      {"lane", ItemLane, map.roadE, 0, false},
      {"pier", ItemPier, map.pier, -1, false},
      {"tunnel", ItemTunnel, map.tunnel, -1, false},
      {"barrier", ItemBarrier, map.barrier, -1, false},
      {"area", ItemArea, map.area, -1, false},
      {"sign", ItemSign, map.sign, -1, true},
  };
  const vec2 away(5.0f, 700.0f);
  for (const Case& c : cases) {
    // The target and the request are set by hand, so each kind reaches the menu code without
    // having to be picked on the map.
    editor->contextMenu.contextTarget =
        PickHit{c.kind, c.id, c.index, vec3(0.0f), 10.0f, 0.0f, 1.0f};
    editor->contextMenu.contextOpenRequest = true;
    frameAt(away);
    EXPECT_EQ(menuOpen, c.opens) << c.name;
    // A second frame shows that an opened menu stays open and a refused one does not come up late.
    frameAt(away);
    EXPECT_EQ(menuOpen, c.opens) << c.name;
    // With no reference window this closes all popups, so the next case starts without one.
    ImGui::ClosePopupsOverWindow(nullptr, false);
  }
  EXPECT_EQ(editor->undoStepCount(), 0u);
}

TEST_F(MenuFrameTest, TheDeleteToolDeletesWhatItClicks) {
  editor->tool = ToolDelete;
  click(onRoadE());
  EXPECT_EQ(editor->network.findRoad(map.roadE), nullptr);
  EXPECT_EQ(editor->undoStepCount(), 1u);
  // A click on nothing records nothing.
  click(px(vec3(-150.0f, 0.0f, 40.0f)));
  EXPECT_EQ(editor->undoStepCount(), 1u);
}

TEST_F(MenuFrameTest, TheDeleteKeyDeletesTheSelectedRoad) {
  const vec2 at = onRoadE();
  click(at);
  ASSERT_EQ(editor->selected, (ItemRef{ItemRoad, map.roadE, -1}));
  key(GLFW_KEY_DELETE);
  EXPECT_EQ(editor->network.findRoad(map.roadE), nullptr);
  // The road's end node goes with it, yet both removals share a single undo step.
  EXPECT_EQ(editor->network.findNode(map.east), nullptr);
  EXPECT_EQ(editor->undoStepCount(), 1u);
  EXPECT_EQ(editor->selected, ItemRef{});
}

TEST_F(MenuFrameTest, EscapeClosesTheMenuBeforeItClearsTheSelection) {
  const vec2 at = onRoadE();
  click(at, 1);
  ASSERT_TRUE(menuOpen);
  const ItemRef road{ItemRoad, map.roadE, -1};
  // The right click has also selected the road, which gives the second Escape something to clear.
  ASSERT_EQ(editor->selected, road);
  key(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(menuOpen);
  EXPECT_EQ(editor->selected, road);
  // With the menu gone Escape clears the selection as before.
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(editor->selected, ItemRef{});
  EXPECT_NE(editor->network.findRoad(map.roadE), nullptr);
  EXPECT_EQ(editor->undoStepCount(), 0u);
}
