/*
 * Runs the Editor's whole update inside ImGui frames without a window and checks what input does
 * to its state. A test sets fields, feeds keys or a mouse position through the fixture, which runs
 * frames that call editor->update, and then reads the fields back. Several tests walk a table of
 * cases; the shortcut and modal tests build a new Editor for each case, while others go on with
 * the same one and set again what matters. Usage counts are collected in a list shared by the
 * whole file, so the test that reads it clears it first.
 */
#include "editor/ui/editor_frame.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/drive_session.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "online/usage.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Shared by the file, since the counter is a plain function without access to the fixture. It
// fills up during other tests too.
std::vector<std::string> counted;
void recordUsage(const std::string& key, int32_t count) {
  // Reports with a count other than 1 are left out.
  if (count == 1) counted.push_back(key);
}

using Press = UiFixture::Key;

// The Editor's frames inside interface frames without a window.
struct FrameTest : testing::Test, UiFixture {
  // Held by pointer so that a test can replace it by a fresh Editor between cases.
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(nullptr);
  std::function<void()> draw;  // interface drawn before the update, every frame

  FrameTest() {
    ui.buildFonts();
    // Set on the fixture's first Editor only; the ones that tests create later get no counter.
    editor->usageCounter = recordUsage;
  }

  void drawFrame() override {
    // Drawn before the update, so that a text field has already taken the keyboard in this frame
    // when the Editor looks at its shortcuts.
    if (draw) draw();
    editor->update(ImGui::GetIO().DeltaTime);
  }
};

// The map has no node 7. The cases compare the reference alone, and the frames must leave it in
// place until a key or click clears it.
const ItemRef kNode{ItemNode, 7, -1};

}  // namespace

TEST_F(FrameTest, Shortcuts) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> setup;
    // After the key code come the flags for Ctrl, Shift and Super, in that order: {GLFW_KEY_N,
    // false, false, true} is Super+N.
    std::vector<Press> presses;
    std::function<void(const Editor&)> expect;
  };
  const Case cases[] = {
      {"Ctrl+B, Ctrl+P and Ctrl+M do nothing",
       [](Editor&) {},
       {{GLFW_KEY_B, true}, {GLFW_KEY_P, true}, {GLFW_KEY_M, true}},
       [](const Editor& e) {
         // Without Ctrl, B would switch the 2D view; the modifier has to keep the plain shortcut
         // from acting.
         EXPECT_FALSE(e.topView);
         EXPECT_EQ(e.mode, ModeEdit);
         EXPECT_FALSE(e.measure.on);
       }},
      {"B toggles the 2D view",
       [](Editor&) {},
       {{GLFW_KEY_B}},
       [](const Editor& e) { EXPECT_TRUE(e.topView); }},
      {"3 during a road draw keeps Roads",
       [](Editor& e) {
         e.tool = ToolRoads;
         // A digit picks a tool in edit mode, but not while a road is being drawn, which would cut
         // the draw off.
         e.roadDraw.drawing = true;
       },
       {{GLFW_KEY_3}},
       [](const Editor& e) { EXPECT_EQ(e.tool, ToolRoads); }},
      {"digits pick tools in edit mode",
       [](Editor& e) { e.tool = ToolRoads; },
       {{GLFW_KEY_0}, {GLFW_KEY_3}},
       [](const Editor& e) { EXPECT_EQ(e.tool, ToolLanes); }},
      {"a tool key drops a pending first click of another tool",
       [](Editor& e) {
         e.tool = ToolBarriers;
         e.pendingSpan.active = false;
         // A road with active still false stands for a first click that waits for its second. Back
         // at 0 it means that nothing waits.
         e.pendingSpan.road = 4;
       },
       {{GLFW_KEY_1}},
       [](const Editor& e) {
         EXPECT_EQ(e.tool, ToolSelect);
         EXPECT_EQ(e.pendingSpan.road, 0u);
       }},
      {"digits do nothing in view mode",
       [](Editor& e) { e.mode = ModeView; },
       {{GLFW_KEY_2}},
       [](const Editor& e) { EXPECT_EQ(e.tool, ToolSelect); }},
      {"Escape during a draw ends it and keeps the selection",
       [](Editor& e) {
         e.roadDraw.drawing = true;
         e.selected = kNode;
         e.selection = {kNode};
       },
       {{GLFW_KEY_ESCAPE}},
       [](const Editor& e) {
         // The draw uses up the first Escape. The next case shows that it takes a second one to
         // reach the selection.
         EXPECT_FALSE(e.roadDraw.drawing);
         EXPECT_EQ(e.selected, kNode);
         EXPECT_EQ(e.selection.size(), 1u);
       }},
      {"a second Escape clears the selection",
       [](Editor& e) {
         e.roadDraw.drawing = true;
         e.selected = kNode;
         e.selection = {kNode};
         // Selected lanes are kept in a list of their own, which the second Escape has to empty as
         // well.
         e.laneSelection = {{ItemLane, 3, 0}, {ItemLane, 3, 1}};
       },
       {{GLFW_KEY_ESCAPE}, {GLFW_KEY_ESCAPE}},
       [](const Editor& e) {
         EXPECT_EQ(e.selected, ItemRef{});
         EXPECT_TRUE(e.selection.empty());
         EXPECT_TRUE(e.laneSelection.empty());
       }},
      {"Escape with river points pending keeps the selection",
       [](Editor& e) {
         e.tool = ToolWater;
         // Points of an unfinished river count as a draw, so Escape is spent on them before the
         // selection.
         e.waterTool.riverCourse = {vec2(0.0f), vec2(5.0f, 0.0f)};
         e.selected = kNode;
       },
       {{GLFW_KEY_ESCAPE}},
       [](const Editor& e) { EXPECT_EQ(e.selected, kNode); }},
      {"V with Semantic on turns it off and keeps Linework",
       [](Editor& e) {
         // With both on, V takes away just Semantic. Linework is switched by V only when Semantic
         // is off, as in the next case.
         e.semanticLook = true;
         e.linework = true;
       },
       {{GLFW_KEY_V}},
       [](const Editor& e) {
         EXPECT_FALSE(e.semanticLook);
         EXPECT_TRUE(e.linework);
       }},
      {"V toggles Linework",
       [](Editor&) {},
       {{GLFW_KEY_V}},
       [](const Editor& e) { EXPECT_TRUE(e.linework); }},
      {"Shift+V toggles Semantic",
       [](Editor&) {},
       {{GLFW_KEY_V, false, true}},
       [](const Editor& e) {
         EXPECT_TRUE(e.semanticLook);
         EXPECT_FALSE(e.linework);
       }},
      {"Tab toggles view and edit mode",
       [](Editor&) {},
       {{GLFW_KEY_TAB}},
       [](const Editor& e) { EXPECT_EQ(e.mode, ModeView); }},
      {"Tab in Project mode does nothing",
       [](Editor& e) { e.mode = ModeProject; },
       {{GLFW_KEY_TAB}},
       [](const Editor& e) { EXPECT_EQ(e.mode, ModeProject); }},
      {"P without a project does nothing",
       [](Editor&) {},
       {{GLFW_KEY_P}},
       [](const Editor& e) { EXPECT_EQ(e.mode, ModeEdit); }},
      {"Ctrl+W asks for the start screen",
       [](Editor& e) { e.requestPath = "/a/b.json"; },
       {{GLFW_KEY_W, true}},
       [](const Editor& e) {
         // The Editor just records the request. The path set beforehand must be emptied, or it
         // would go along with a request that has none.
         EXPECT_EQ(e.request, RequestStartScreen);
         EXPECT_TRUE(e.requestPath.empty());
       }},
      {"Ctrl+Shift+N asks for a new project",
       [](Editor&) {},
       {{GLFW_KEY_N, true, true}},
       [](const Editor& e) { EXPECT_EQ(e.request, RequestNewProject); }},
      {"Super+N asks for a new map",
       [](Editor&) {},
       {{GLFW_KEY_N, false, false, true}},
       [](const Editor& e) { EXPECT_EQ(e.request, RequestNewMap); }},
      {"G, H and F1 toggle their flags",
       [](Editor&) {},
       {{GLFW_KEY_G}, {GLFW_KEY_H}, {GLFW_KEY_F1}},
       [](const Editor& e) {
         // A new Editor starts with the grid and the help off and the interface on, so one press
         // turns each to the opposite.
         EXPECT_TRUE(e.gridSnap);
         EXPECT_FALSE(e.showInterface);
         EXPECT_TRUE(e.showControlsHelp);
       }},
      {"Ctrl+G is no grid key",
       [](Editor&) {},
       {{GLFW_KEY_G, true}},
       [](const Editor& e) { EXPECT_FALSE(e.gridSnap); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Editor per case, so that no tool, mode or selection carries over from the one
    // before.
    editor = std::make_unique<Editor>(nullptr);
    c.setup(*editor);
    for (const Press& p : c.presses) key(p);
    c.expect(*editor);
  }
}

TEST_F(FrameTest, NoShortcutWhileATextFieldHasTheKeyboard) {
  char text[64] = {};
  bool focus = true;
  draw = [&] {
    ImGui::Begin("field");
    // Asked for once, in the first frame: asking again in later frames would keep resetting the
    // field.
    if (focus) ImGui::SetKeyboardFocusHere();
    focus = false;
    ImGui::InputText("##name", text, sizeof text);
    ImGui::End();
  };
  // ImGui gives the requested focus to the field in a later frame, so a few pass before keys are
  // tried.
  for (int i = 0; i < 3; ++i) frame();
  editor->tool = ToolRoads;
  key(GLFW_KEY_1);
  EXPECT_TRUE(editor->typing);
  EXPECT_EQ(editor->tool, ToolRoads);
  // The field holds back shortcuts with Ctrl too, not just the keys that would type a character.
  key({GLFW_KEY_W, true});
  EXPECT_EQ(editor->request, RequestNone);
}

TEST_F(FrameTest, UndoAndRedoKeysWithCtrlOrSuper) {
  // The undo step is stored before the change, so it holds the empty network: undo gives 0 nodes
  // and redo 1.
  editor->pushUndo();
  editor->network.addNode(vec3(1.0f, 0.0f, 0.0f));
  struct Step {
    Press press;
    size_t nodes;
  };
  // Each step goes on from the one before. The counts run 0, 1, 0, 1, and the last stays at 1
  // because Z alone does nothing.
  const Step steps[] = {
      {{GLFW_KEY_Z, false, false, true}, 0},  // Super as Ctrl
      {{GLFW_KEY_Y, true}, 1},
      {{GLFW_KEY_Z, true}, 0},
      {{GLFW_KEY_Z, true, true}, 1},
      {{GLFW_KEY_Z}, 1},  // Z alone is no undo
  };
  for (const Step& s : steps) {
    key(s.press);
    EXPECT_EQ(editor->network.nodes.size(), s.nodes) << s.press.code;
  }
}

TEST_F(FrameTest, NoShortcutBehindAModalPopup) {
  // The modal drawn before the Editor's frame, and after it as the shell's
  // prompt is: both keep the keys from the Editor.
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "modal before" : "modal after");
    editor = std::make_unique<Editor>(nullptr);
    editor->pushUndo();
    editor->network.addNode(vec3(1.0f, 0.0f, 0.0f));
    bool open = true, close = false;
    auto modal = [&] {
      // OpenPopup is called once; the popup then stays open as long as it is drawn in each frame.
      if (open) ImGui::OpenPopup("Driving side");
      open = false;
      if (ImGui::BeginPopupModal("Driving side")) {
        // ImGui closes the current popup, so the call has to stand between BeginPopupModal and
        // EndPopup.
        if (close) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    };
    // Calls update itself instead of going through drawFrame, so that the modal can be placed on
    // either side of it.
    auto frameWithModal = [&] {
      frame([&] {
        if (before) modal();
        editor->update(1.0f / 60.0f);
        if (!before) modal();
      });
    };
    // Opens the modal before a key goes down; the keys that follow meet it already open.
    frameWithModal();
    ui.held = {GLFW_KEY_Z};
    ui.ctrl = true;
    frameWithModal();
    ui.held = {GLFW_KEY_B};
    ui.ctrl = false;
    frameWithModal();
    ui.held.clear();
    frameWithModal();
    // The node is still there, so Ctrl+Z did not undo, and B did not switch the view.
    EXPECT_EQ(editor->network.nodes.size(), 1u);
    EXPECT_FALSE(editor->topView);
    // Closed again, the keys reach the Editor.
    close = true;
    frameWithModal();
    // The modal is closed and no longer drawn, so the same Ctrl+Z now removes the node.
    key({GLFW_KEY_Z, true});
    EXPECT_EQ(editor->network.nodes.size(), 0u);
  }
}

TEST_F(FrameTest, PageKeysChangeTheDrawHeightAndRepeat) {
  key(GLFW_KEY_PAGE_UP);
  // One press is half a metre: up once gives 0.5, then down twice gives -0.5.
  EXPECT_FLOAT_EQ(editor->roadDraw.drawHeight, 0.5f);
  key(GLFW_KEY_PAGE_DOWN);
  key(GLFW_KEY_PAGE_DOWN);
  EXPECT_FLOAT_EQ(editor->roadDraw.drawHeight, -0.5f);
  // Held for a second: the first press, then repeats after the delay.
  ui.held = {GLFW_KEY_PAGE_UP};
  // From -0.5 the height passes 1.0 only after at least four steps of 0.5, so the first press
  // alone would not do.
  for (int i = 0; i < 60; ++i) frame();
  ui.held.clear();
  frame();
  EXPECT_GT(editor->roadDraw.drawHeight, 1.0f);
}

TEST_F(FrameTest, StatusMessageHidesAfterItsTimeOfFrames) {
  setStatus(*editor, "Saved m", 3.0f);
  // 62.5 ms frames add up to 3 s exactly.
  for (int i = 0; i < 47; ++i) frame(0.0625f);
  // After 47 frames one frame's 0.0625 s is left, and the 48th uses it up.
  EXPECT_GT(editor->statusSeconds, 0.0f);
  frame(0.0625f);
  EXPECT_LE(editor->statusSeconds, 0.0f);

  // Slow frames arrive clamped to 0.1 s; steps of 0.1 leave a float residue
  // of a microsecond at most.
  setStatus(*editor, "Saved m", 3.0f);
  for (int i = 0; i < 29; ++i) frame(0.1f);
  // 29 frames of 0.1 s take 2.9 of the 3 s, leaving about 0.1. The bound of 0.05 allows for
  // rounding.
  EXPECT_GT(editor->statusSeconds, 0.05f);
  frame(0.1f);
  EXPECT_LT(editor->statusSeconds, 1e-6f);
  frame(0.1f);
  EXPECT_LE(editor->statusSeconds, 0.0f);
  // Just the time runs out; the text itself is not cleared.
  EXPECT_EQ(editor->statusText, "Saved m");
}

TEST_F(FrameTest, UsageCountsEachToolAndModeChangeOnce) {
  // Counting remembers across the run: start from a known tool and mode.
  editor->tool = ToolRoads;
  frame();
  editor->mode = ModeView;
  frame();
  // Drops what the two frames above counted, so the list holds just the changes that follow.
  counted.clear();

  editor->mode = ModeEdit;
  editor->tool = ToolSelect;
  frame();
  frame();
  // The tool comes before the mode within one frame, and the second frame adds nothing because
  // nothing changed.
  EXPECT_EQ(counted, (std::vector<std::string>{"tool.select", "mode.edit"}));

  counted.clear();
  editor->tool = ToolWater;
  frame();
  editor->mode = ModeView;
  // The mode has already left edit when this frame runs, so the change of tool goes unreported
  // though both happen together.
  editor->tool = ToolDelete;  // not counted outside edit mode
  frame();
  editor->mode = ModeProject;
  frame();
  EXPECT_EQ(counted, (std::vector<std::string>{"tool.water", "mode.view", "mode.project"}));
}

TEST_F(FrameTest, FrameReadsTheInterfaceInput) {
  frameAt(ImVec2(200.0f, 150.0f));
  EXPECT_EQ(editor->mousePos, vec2(200.0f, 150.0f));
  EXPECT_EQ(editor->viewportSize, vec2(1280.0f, 720.0f));
  EXPECT_EQ(editor->thumbnailBudget, 3);
  // No pointer over the window: the last position stays.
  frameAt(ImVec2(-FLT_MAX, -FLT_MAX));
  // ImGui reports a missing pointer as -FLT_MAX. Taking that over would make a huge jump in
  // position, so the last place is kept, and the previous position equals it.
  EXPECT_EQ(editor->mousePos, vec2(200.0f, 150.0f));
  EXPECT_EQ(editor->prevMousePos, vec2(200.0f, 150.0f));
}

TEST_F(FrameTest, ViewModeClickSelectsWhatIsUnderTheMouseUnlessItMoved) {
  struct Case {
    float moved;
    bool cleared;
  };
  for (const Case c : {Case{2.0f, true}, Case{3.0f, false}}) {
    SCOPED_TRACE(c.moved);
    editor->mode = ModeView;
    editor->selected = kNode;
    // Where the button went down; the distance from here to the release decides between a click
    // and a drag. 2 px still count as a click, 3 px no longer do.
    editor->pressPos = vec2(400.0f, 300.0f);
    frameAt(ImVec2(400.0f, 300.0f), true);
    // The button is up again in this frame, which is when the click takes effect.
    frameAt(ImVec2(400.0f + c.moved, 300.0f));
    // Nothing lies under the mouse on an empty map.
    EXPECT_EQ(editor->selected == ItemRef{}, c.cleared);
  }
}

TEST_F(FrameTest, GeometryUpkeepRunsOnlyWithWorkQueued) {
  frame();  // the fresh cache's first pass
  // Read after the first pass, which is due to the new cache, so that the later comparisons see
  // just the work queued here.
  const int32_t counter = editor->editCounter;
  frame();
  EXPECT_EQ(editor->editCounter, counter);
  const uint32_t a = editor->network.addNode(vec3(0.0f));
  const uint32_t b = editor->network.addNode(vec3(60.0f, 0.0f, 0.0f));
  const uint32_t road = editor->network.addRoad(a, b, Profile{});
  // Cleared by hand, so that finding it set again proves that the upkeep marked the flow as out of
  // date.
  editor->flowStale = false;
  editor->markRoadDirty(road);
  frame();
  EXPECT_EQ(editor->editCounter, counter + 1);
  EXPECT_TRUE(editor->flowStale);
  EXPECT_EQ(editor->lastRebuild.roads, 1);
  EXPECT_NE(editor->geoCache.findRoad(road), nullptr);
  EXPECT_FALSE(editor->geoCache.needsRebuild());
}

TEST_F(FrameTest, WhileADriveRunsOnlyTheGeometryIsKeptUp) {
  // A paused drive: the frame hands it its input and keeps only the geometry.
  DriveSession session;
  session.paused = true;
  // The Editor holds a plain pointer to a session on this test's stack, so it is set back to null
  // below before the session ends.
  editor->drive = &session;
  // Left from before the drive; a driving frame has to clear it.
  editor->hover = PickHit{ItemRoad, 3, -1};
  const uint32_t a = editor->network.addNode(vec3(0.0f));
  const uint32_t b = editor->network.addNode(vec3(50.0f, 0.0f, 0.0f));
  const uint32_t road = editor->network.addRoad(a, b, Profile{});
  editor->markRoadDirty(road);
  key(GLFW_KEY_B);
  EXPECT_FALSE(editor->topView);
  EXPECT_EQ(editor->hover.kind, ItemNone);
  EXPECT_NE(editor->geoCache.findRoad(road), nullptr);
  EXPECT_EQ(editor->editCounter, 0);  // the upkeep of the editor did not run
  editor->drive = nullptr;
  // The same key acts again once the drive is gone, so it was the drive that held it back.
  key(GLFW_KEY_B);
  EXPECT_TRUE(editor->topView);
}

TEST_F(FrameTest, AKeyTappedBetweenTwoFramesActsOnce) {
  frame();
  // The key goes down and up between two frames, so looking at its state during a frame alone
  // would miss it.
  tap(GLFW_KEY_B);
  EXPECT_TRUE(editor->topView);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(editor->topView);
  // Taps in two gaps in a row are two presses.
  tap(GLFW_KEY_B);
  tap(GLFW_KEY_B);
  frame();
  // Two presses cancel out: the view goes from 2D to 3D and back. A single one, or none after the
  // first, would show a tap merged or lost.
  EXPECT_TRUE(editor->topView);
  tap(GLFW_KEY_F1);
  frame();
  EXPECT_TRUE(editor->showControlsHelp);
}

TEST_F(FrameTest, FillPreviewLastsOnlyInTheFillMode) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t tool;
    int32_t waterMode;
    bool kept;
  };
  // Each case after the first differs from it in one value, so each condition for keeping the
  // preview is tested alone.
  const Case cases[] = {{"filling", ModeEdit, ToolWater, 0, true},
                        {"the brush mode", ModeEdit, ToolWater, 1, false},
                        {"another tool", ModeEdit, ToolTerrain, 0, false},
                        {"the view mode", ModeView, ToolWater, 0, false}};
  for (const Case& c : cases) {
    editor->mode = c.mode;
    editor->tool = c.tool;
    editor->waterTool.waterMode = c.waterMode;
    // Filled again for each case, since the same Editor runs them all and a case that drops the
    // preview also empties its result.
    editor->waterTool.fillActive = true;
    editor->waterTool.fill.floodedCells = 10;
    frame();
    EXPECT_EQ(editor->waterTool.fillActive, c.kept) << c.name;
    if (!c.kept) {
      EXPECT_EQ(editor->waterTool.fill.floodedCells, 0) << c.name;
    }
  }
}
