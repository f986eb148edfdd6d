#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "editor/editor.h"
#include "kit/ui/theme.h"
#include "support/pick_map_editor.h"

using namespace tarvane;

namespace {

// The Roads tool's Draw mode of a windowless Editor fed through Dear
// ImGui's input, with the camera that turns right clicks into menu requests.
struct RoadDrawInputTest : PickMapEditorTest {
  const vec3 p1{-40.0f, 0.0f, 30.0f}, p2{-20.0f, 0.0f, 30.0f}, p3{-20.0f, 0.0f, 45.0f};

  void SetUp() override {
    PickMapEditorTest::SetUp();
    editor->tool = ToolRoads;
    frameSeconds = 0.5f;  // far apart: no double clicks
  }
  void drawFrame() override {
    editor->prevMousePos = editor->mousePos;
    editor->mousePos = vec2(pointer.x, pointer.y);
    editor->updateCamera(1.0f / 60.0f);
    editor->hover = PickHit{};
    editor->roadDrawInput();
    editor->geoCache.update(editor->network);
  }
  // The pixel of a point on the ground.
  vec2 px(vec3 at) const {
    vec2 mouse(0.0f);
    EXPECT_TRUE(editor->worldToScreen(at, mouse));
    return mouse;
  }
};

}  // namespace

TEST_F(RoadDrawInputTest, EnterOrARightClickEndsTheChainKeepingFinishedRoads) {
  const size_t roads = editor->network.roads.size();
  click(px(p1));
  click(px(p2));
  ASSERT_TRUE(editor->roadDraw.drawing);
  moveTo(px(p3));
  key(GLFW_KEY_ENTER);
  EXPECT_FALSE(editor->roadDraw.drawing);
  EXPECT_EQ(editor->network.roads.size(), roads + 1);

  click(px(p3));
  ASSERT_TRUE(editor->roadDraw.drawing);
  frameAt(px(p1), false, true);
  frameAt(px(p1));
  EXPECT_FALSE(editor->roadDraw.drawing);
  // The click was spent on the draw: no menu is asked for.
  EXPECT_FALSE(editor->contextMenu.contextMenuRequest);
  EXPECT_EQ(editor->network.roads.size(), roads + 1);
}

TEST_F(RoadDrawInputTest, ShiftBendsAndBackspaceTakesTheBendBack) {
  click(px(p1));
  ui.shift = true;
  click(px(p2));
  ui.shift = false;
  EXPECT_EQ(editor->roadDraw.drawPoints.size(), 1u);
  moveTo(px(p3));
  key(GLFW_KEY_BACKSPACE);
  EXPECT_TRUE(editor->roadDraw.drawPoints.empty());
  EXPECT_TRUE(editor->roadDraw.drawing);
  // Over the interface nothing is clicked.
  editor->uiHasMouse = true;
  const size_t steps = editor->undoStepCount();
  click(px(p3));
  EXPECT_EQ(editor->undoStepCount(), steps);
}

TEST_F(RoadDrawInputTest, TheActiveGuideIsDrawnDashedWithItsLabel) {
  applyTheme(true, false);
  ImU32 expected = 0;
  {
    ImVec4 c = themeColours().accent;
    c.w *= 0.85f;
    expected = ImGui::ColorConvertFloat4ToU32(c);
  }
  auto vertices = [&](bool drawing, bool active) {
    editor->roadDraw.drawing = drawing;
    editor->roadDraw.snapGuide =
        SnapGuide{active, vec3(0.0f, 0.0f, -20.0f), vec3(1.0f, 0.0f, 0.0f), 2};
    ui.beginFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int before = list->VtxBuffer.Size;
    editor->drawSnapGuide(list);
    int coloured = 0;
    for (int i = before; i < list->VtxBuffer.Size; ++i)
      // Anti-aliased fringes share the colour at zero alpha.
      if ((list->VtxBuffer[i].col & 0x00FFFFFFu) == (expected & 0x00FFFFFFu)) ++coloured;
    const int added = list->VtxBuffer.Size - before;
    ui.endFrame();
    EXPECT_EQ(coloured, added);
    return added;
  };
  EXPECT_EQ(vertices(false, true), 0);
  EXPECT_EQ(vertices(true, false), 0);
  // Many dashes of four corners each, and the label's glyphs.
  EXPECT_GT(vertices(true, true), 4 * 20);
  editor->roadDraw.drawing = false;
}
