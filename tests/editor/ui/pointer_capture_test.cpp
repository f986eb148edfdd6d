#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "files/map_file.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "model/enums.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Whole Editor frames, the interface and the tools, over an open map.
struct CaptureTest : DocumentTest, UiFixture {
  CaptureTest() {
    ui.buildFonts();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    applyTheme(config.settings.darkMode, config.settings.blueprintDark);
    config.settings.tourOffered = true;
  }
  void drawFrame() override { editor.update(ImGui::GetIO().DeltaTime); }
  void openMap() {
    ASSERT_TRUE(editor.openPath(writeMap(home / "Documents/Maps/row.json", 3)));
    editor.camera.target = vec3(30.0f, 0.0f, 0.0f);
    editor.camera.distance = 60.0f;
  }
  std::string mapText() const { return mapToJsonText(editor.network, -1, false); }
};

}  // namespace

TEST_F(CaptureTest, APressOnTheTourCardNeverReachesTheMap) {
  openMap();
  const struct {
    const char* name;
    int32_t tool;
  } cases[] = {{"Roads", ToolRoads}, {"Select", ToolSelect}, {"Delete", ToolDelete}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor.startTour();
    editor.selected = ItemRef{ItemNode, editor.network.nodes.front().id, -1};
    for (int32_t step = 0; step + 1 < kTourStepCount; ++step) {
      SCOPED_TRACE(step);
      editor.tool = c.tool;
      editor.mode = ModeEdit;
      frame();
      frame();
      const std::string before = mapText();
      const ItemRef selected = editor.selected;
      ASSERT_TRUE(clickItem("##tour/tournext/##b"));
      // The card moves on in the frames after the click; the pointer stays.
      for (int i = 0; i < 3; ++i) frame();
      EXPECT_EQ(editor.tour.step, step + 1);
      EXPECT_FALSE(editor.roadDraw.drawing);
      EXPECT_EQ(mapText(), before);
      EXPECT_EQ(editor.selected, selected);
    }
    editor.tour.active = false;
  }
}

TEST_F(CaptureTest, AClickReadAfterThePointerMovedOnLandsWhereItHappened) {
  // At one frame a second the pointer is elsewhere by the time the frame
  // reads a click on Next: the click still belongs to Next, not to the map.
  openMap();
  for (const int32_t tool : {ToolRoads, ToolSelect}) {
    SCOPED_TRACE(tool);
    editor.startTour();
    editor.tour.step = 2;
    editor.tool = tool;
    editor.selected = ItemRef{ItemNode, editor.network.nodes.front().id, -1};
    frame();
    frame();
    const std::optional<ImVec2> next = find("##tour/tournext/##b");
    ASSERT_TRUE(next);
    const std::string before = mapText();
    const ImVec2 onMap(next->x - 300.0f, next->y + 40.0f);
    ImGuiIO& io = ImGui::GetIO();
    noteMouseEvent(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0, next->x, next->y);
    noteMouseEvent(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0, next->x, next->y);
    moveTo(onMap);
    io.MouseDown[0] = true;  // the back end's press of the next frame
    frame(0.8f);
    io.MouseDown[0] = false;
    frame(0.8f);
    frame(0.8f);
    EXPECT_EQ(editor.tour.step, 3);
    EXPECT_FALSE(editor.roadDraw.drawing);
    EXPECT_EQ(mapText(), before);
    EXPECT_EQ(editor.selected.kind, ItemNode);
    editor.tour.active = false;
  }
}

namespace {

// What happens between two frames at one or two frames a second, as the
// window library reports it: the back end keeps a button's press for the
// next frame and queues the characters; keys go through the key latch.
struct Gap {
  bool ctrlDown = false;  // Ctrl goes down and stays down
  bool click = false;     // the left button goes down and up again
  bool ctrlUp = false;    // Ctrl is let go (after the click)
  char typed = 0;         // a key and its character
  bool enter = false;
  const char* text = nullptr;  // after those, more keys with their characters, in order;
                               // '\n' is Enter, '\x1b' Escape
};

struct SlowTypingTest : CaptureTest {
  bool ctrlHeld = false;
  bool released = true;  // the button's release waits for the frame after its press

  // The gap's events, then one frame.
  void slowFrame(const Gap& g, ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    moveTo(at);
    if (g.ctrlDown) {
      noteKeyEvent(GLFW_KEY_LEFT_CONTROL, GLFW_PRESS);
      ctrlHeld = true;
    }
    io.MouseDown[0] = false;
    if (g.click) {
      noteMouseEvent(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, ctrlHeld ? GLFW_MOD_CONTROL : 0, at.x,
                     at.y);
      noteMouseEvent(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0, at.x, at.y);
      io.MouseDown[0] = true;  // the back end's press of the next frame
    }
    if (g.ctrlUp) {
      noteKeyEvent(GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE);
      ctrlHeld = false;
    }
    if (g.typed) {
      noteKeyEvent(GLFW_KEY_0 + (g.typed - '0'), GLFW_PRESS);
      noteKeyEvent(GLFW_KEY_0 + (g.typed - '0'), GLFW_RELEASE);
      io.AddInputCharacter(unsigned(g.typed));
    }
    if (g.enter) {
      noteKeyEvent(GLFW_KEY_ENTER, GLFW_PRESS);
      noteKeyEvent(GLFW_KEY_ENTER, GLFW_RELEASE);
    }
    for (const char* c = g.text; c && *c; ++c) {
      const int code = *c == '\n'     ? GLFW_KEY_ENTER
                       : *c == '\x1b' ? GLFW_KEY_ESCAPE
                       : *c == '.'    ? GLFW_KEY_PERIOD
                                      : GLFW_KEY_0 + (*c - '0');
      noteKeyEvent(code, GLFW_PRESS);
      if (code != GLFW_KEY_ENTER && code != GLFW_KEY_ESCAPE) io.AddInputCharacter(unsigned(*c));
      noteKeyEvent(code, GLFW_RELEASE);
    }
    ui.held = ctrlHeld ? std::set<int>{GLFW_KEY_LEFT_CONTROL} : std::set<int>{};
    ui.ctrl = ctrlHeld;
    frame(0.6f);
  }
  // A new map of one road with one 3.5 m lane, selected in the Inspector;
  // the road's id.
  uint32_t laneMap() {
    editor.network = Network{};
    clearHistory(editor);
    const uint32_t a = editor.network.addNode(vec3(0.0f));
    const uint32_t b = editor.network.addNode(vec3(60.0f, 0.0f, 0.0f));
    Profile profile;
    ProfileLane lane;
    lane.type = LaneDriving;
    lane.width = 3.5f;
    profile.lanes = {lane};
    profile.fitToLanes();
    const uint32_t road = editor.network.addRoad(a, b, profile);
    editor.selected = ItemRef{ItemLane, road, 0};
    editor.tool = ToolSelect;
    editor.mode = ModeEdit;
    frame();
    return road;
  }
  // On a new lane map, the slow frames of the gaps on the lane's width field
  // and then `after` quiet ones; the width afterwards, or NaN without the field.
  float typeIntoWidth(const std::vector<Gap>& gaps, int after) {
    const uint32_t road = laneMap();
    const std::optional<ImVec2> at = find("Inspector/Width");
    if (!at) {
      ADD_FAILURE() << "no width field";
      return NAN;
    }
    frame();
    for (const Gap& g : gaps) slowFrame(g, *at);
    for (int i = 0; i < after; ++i) slowFrame(Gap{}, *at);
    return editor.network.findRoad(road)->profile.lanes[0].width;
  }
};

}  // namespace

TEST_F(SlowTypingTest, CtrlClickIntoALaneWidthThenTypingTakesTheNumber) {
  const struct {
    const char* name;
    std::vector<Gap> gaps;
  } cases[] = {
      {"Ctrl, click and its release in one gap",
       {{true, true, true}, {}, {false, false, false, '5'}, {false, false, false, 0, true}}},
      {"Ctrl let go in the gap of the click",
       {{true}, {false, true, true}, {}, {false, false, false, '5'}, {.enter = true}}},
      {"the digit in the gap of the click", {{true, true, true, '5'}, {}, {.enter = true}}},
      {"Ctrl held over frames",
       {{true}, {false, true}, {.ctrlUp = true}, {.typed = '5'}, {.enter = true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(typeIntoWidth(c.gaps, 2), 5.0f);
    EXPECT_EQ(editor.undoStepCount(), 1u);
    EXPECT_EQ(editor.tool, ToolSelect);
    EXPECT_FALSE(editor.typing);
  }
}

TEST_F(SlowTypingTest, EveryKeyBetweenTwoSlowFramesCountsOnceAndInOrder) {
  // At one or two frames a second a whole entry arrives between two frames.
  const struct {
    const char* name;
    std::vector<Gap> gaps;
    float width;   // afterwards
    size_t steps;  // in the History
  } cases[] = {
      {"the number and Enter in one gap", {{true, true, true}, {.text = "5\n"}}, 5.0f, 1},
      {"click, number and Enter in one gap", {{true, true, true, 0, false, "5\n"}}, 5.0f, 1},
      {"two digits and Enter", {{true, true, true}, {.text = "45\n"}}, 45.0f, 1},
      {"a decimal number", {{true, true, true}, {.text = "4.25\n"}}, 4.25f, 1},
      {"the number, then Enter a frame on",
       {{true, true, true}, {.text = "6"}, {.enter = true}},
       6.0f,
       1},
      {"the same number again changes nothing", {{true, true, true}, {.text = "3.5\n"}}, 3.5f, 0},
      {"opened and left with Escape", {{true, true, true}, {.text = "\x1b"}}, 3.5f, 0},
      {"opened, typed and left with Escape", {{true, true, true}, {.text = "7\x1b"}}, 3.5f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The frames after: nothing is left over to arrive late.
    EXPECT_FLOAT_EQ(typeIntoWidth(c.gaps, 4), c.width);
    EXPECT_EQ(editor.undoStepCount(), c.steps);
    EXPECT_FALSE(editor.typing);
    EXPECT_EQ(GImGui->ActiveId, 0u);
  }
}
