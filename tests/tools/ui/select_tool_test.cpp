#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "editor/editor.h"
#include "support/pick_map_editor.h"

using namespace tarvane;

namespace {

// The camera and the Select tool of a windowless Editor fed through Dear
// ImGui's input, without the rest of the frame.
struct SelectToolTest : PickMapEditorTest {
  // One frame with the mouse at a pixel, the buttons as given and wheel notches.
  void frame(vec2 mouse, bool left = false, bool right = false, float wheel = 0.0f) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 0.5f;  // far apart: no double clicks
    io.MousePos = ImVec2(mouse.x, mouse.y);
    io.MouseDown[0] = left;
    io.MouseDown[1] = right;
    io.MouseWheel = wheel;
    ui.beginFrame();
    editor->prevMousePos = editor->mousePos;
    editor->mousePos = mouse;
    editor->updateCamera(1.0f / 60.0f);
    if (editor->mode == ModeEdit && !editor->spaceHeld) {
      editor->hover = PickHit{};
      editor->selectToolInput();
    }
    ui.endFrame();
  }
  vec2 px(vec3 p) const {
    vec2 out(0.0f);
    EXPECT_TRUE(editor->worldToScreen(p, out));
    return out;
  }
};

}  // namespace

TEST_F(SelectToolTest, DraggingANodeMovesItWithOneStep) {
  const vec2 from = px(vec3(0.0f, 0.0f, 60.0f));
  const vec2 to = px(vec3(0.0f, 0.0f, 80.0f));
  frame(from);
  frame(from, true);
  EXPECT_TRUE(editor->drag.active);
  frame((from + to) * 0.5f, true);
  frame(to, true);
  frame(to, false);
  EXPECT_FALSE(editor->drag.active);
  const vec3 p = editor->network.findNode(map.south)->pos;
  EXPECT_NEAR(p.z, 80.0f, 0.05f);
  EXPECT_EQ(editor->undoStepCount(), 1u);
  EXPECT_EQ(editor->selected, (ItemRef{ItemNode, map.south, -1}));
  // The selected node shows the gizmo: its handle and its raise knob.
  frame(to + vec2(3.0f, 0.0f));
  EXPECT_EQ(editor->gizmoHover, 1);
  frame(to - vec2(0.0f, 46.0f));
  EXPECT_EQ(editor->gizmoHover, 2);
}

TEST_F(SelectToolTest, ARightClickAsksForTheMenuOnTheHoveredItem) {
  const vec2 at = px(map.onRoad(map.roadE, 45.0f, map.laneCentre(map.roadE, 0)));
  frame(at);
  frame(at, false, true);
  frame(at + vec2(1.0f, 1.0f), false, false);
  EXPECT_TRUE(editor->contextMenu.contextMenuRequest);
  EXPECT_EQ(editor->selected, (ItemRef{ItemRoad, map.roadE, -1}));
  // In the view mode the right button only pans.
  editor->mode = ModeView;
  frame(at, false, true);
  frame(at, false, false);
  EXPECT_FALSE(editor->contextMenu.contextMenuRequest);
}

TEST_F(SelectToolTest, TheWheelZoomsTowardsThePointUnderTheCursor) {
  const vec3 junction(0.0f);
  const vec2 at = px(junction);
  const float before = glm::length(editor->camera.target - junction);
  frame(at, false, false, 5.0f);
  EXPECT_LT(editor->camera.distance, 250.0f * 0.6f);
  EXPECT_LT(glm::length(editor->camera.target - junction), before);
  // The junction stays under the cursor.
  EXPECT_LT(glm::length(px(junction) - at), 1.0f);
}

TEST_F(SelectToolTest, ARubberBandSelectsThePointsInside) {
  frame(vec2(5.0f, 5.0f));
  frame(vec2(5.0f, 5.0f), true);
  EXPECT_TRUE(editor->boxSelecting);
  frame(vec2(1275.0f, 715.0f), true);
  frame(vec2(1275.0f, 715.0f), false);
  EXPECT_FALSE(editor->boxSelecting);
  EXPECT_GE(editor->selection.size(), 4u);
  EXPECT_EQ(editor->statusText, std::to_string(editor->selection.size()) + " point(s) selected");
}
