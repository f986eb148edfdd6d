/*
 * Feeds pointer positions, buttons and wheel steps to an Editor frame by frame and checks what the
 * camera and the Select tool make of them. A frameAt() call stands for one frame, in which
 * drawFrame() runs the camera before the tool. A gesture is therefore a row of calls: hover,
 * press, move, release.
 */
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
  void SetUp() override {
    PickMapEditorTest::SetUp();
    frameSeconds = 0.5f;  // far apart: no double clicks
  }
  void drawFrame() override {
    // Must come before mousePos changes, or the movement between two frames would be zero.
    editor->prevMousePos = editor->mousePos;
    editor->mousePos = vec2(pointer.x, pointer.y);
    editor->updateCamera(1.0f / 60.0f);
    if (editor->mode == ModeEdit && !editor->spaceHeld) {
      editor->hover = PickHit{};
      editor->selectToolInput();
    }
  }
  // Holds for the camera as it is now; after a zoom or pan the pixel must be asked for again.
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
  frameAt(from);
  frameAt(from, true);
  EXPECT_TRUE(editor->drag.active);
  frameAt((from + to) * 0.5f, true);
  frameAt(to, true);
  frameAt(to, false);
  EXPECT_FALSE(editor->drag.active);
  const vec3 p = editor->network.findNode(map.south)->pos;
  EXPECT_NEAR(p.z, 80.0f, 0.05f);
  EXPECT_EQ(editor->undoStepCount(), 1u);
  EXPECT_EQ(editor->selected, (ItemRef{ItemNode, map.south, -1}));
  // The selected node shows the gizmo: its handle and its raise knob.
  frameAt(to + vec2(3.0f, 0.0f));
  EXPECT_EQ(editor->gizmoHover, 1);
  // Screen y grows downwards, so this is 46 px above the node, where the raise knob is.
  frameAt(to - vec2(0.0f, 46.0f));
  EXPECT_EQ(editor->gizmoHover, 2);
}

TEST_F(SelectToolTest, ARightClickAsksForTheMenuOnTheHoveredItem) {
  const vec2 at = px(map.onRoad(map.roadE, 45.0f, map.laneCentre(map.roadE, 0)));
  frameAt(at);
  frameAt(at, false, true);
  // The button comes up 1.4 px from where it went down, which still counts as a click and not as a
  // drag.
  frameAt(at + vec2(1.0f, 1.0f), false, false);
  EXPECT_TRUE(editor->contextMenu.contextMenuRequest);
  EXPECT_EQ(editor->selected, (ItemRef{ItemRoad, map.roadE, -1}));
  // In the view mode the right button only pans.
  editor->mode = ModeView;
  frameAt(at, false, true);
  frameAt(at, false, false);
  // The request was set above, so these frames have to clear it as well as not raise a new one.
  EXPECT_FALSE(editor->contextMenu.contextMenuRequest);
}

TEST_F(SelectToolTest, TheWheelZoomsTowardsThePointUnderTheCursor) {
  const vec3 junction(0.0f);
  const vec2 at = px(junction);
  const float before = glm::length(editor->camera.target - junction);
  frameAt(at, false, false, 5.0f);
  EXPECT_LT(editor->camera.distance, 250.0f * 0.6f);
  EXPECT_LT(glm::length(editor->camera.target - junction), before);
  // The junction stays under the cursor.
  EXPECT_LT(glm::length(px(junction) - at), 1.0f);
}

TEST_F(SelectToolTest, ARubberBandSelectsThePointsInside) {
  frameAt(vec2(5.0f, 5.0f));
  frameAt(vec2(5.0f, 5.0f), true);
  EXPECT_TRUE(editor->boxSelecting);
  frameAt(vec2(1275.0f, 715.0f), true);
  frameAt(vec2(1275.0f, 715.0f), false);
  EXPECT_FALSE(editor->boxSelecting);
  EXPECT_GE(editor->selection.size(), 4u);
  // The count is taken from the selection itself, as the check above gives just a lower bound for
  // it.
  EXPECT_EQ(editor->statusText, std::to_string(editor->selection.size()) + " point(s) selected");
}
