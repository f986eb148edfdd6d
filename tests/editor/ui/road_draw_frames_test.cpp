#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "document_fixture.h"
#include "editor/history.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The Editor's whole frames on a new flat map of 1 km with the History
// open, as a user draws a road: 2D view, framed, the Roads tool, two clicks
// on the grass, Enter.
struct RoadDrawFramesTest : DocumentTest, UiFixture {
  RoadDrawFramesTest() {
    ui.buildFonts();
    // Room for the map between the tool panel and the History.
    ImGui::GetIO().DisplaySize = ImVec2(1920.0f, 1080.0f);
    config.settings.tourOffered = true;  // "No thanks"
    editor.historyOpen = true;
    editor.geoCache.gpuUpload = false;
  }
  void drawFrame() override { editor.update(ImGui::GetIO().DeltaTime); }

  void newFlatMap() {
    ASSERT_TRUE(editor.newMap(maps() + "/flat.json", 0, 1, vec2(1000.0f))) << editor.lastError;
    frame();
    if (!editor.topView) key(GLFW_KEY_B);
    key(GLFW_KEY_F);
    key(GLFW_KEY_2);
    ASSERT_TRUE(editor.topView);
    ASSERT_EQ(editor.tool, ToolRoads);
  }
  std::string maps() const { return config.paths.maps; }
  std::string newestLabel() {
    return editor.undoStepCount() ? editor.undoEntryLabel(editor.undoStepCount() - 1) : "";
  }
};

}  // namespace

// One road drawn is one step at any frame rate, its start included, and
// the new map's first road is kept.
TEST_F(RoadDrawFramesTest, ARoadDrawIsOneStepAtEveryFrameTime) {
  // Two points on the grass, left of the History window.
  const ImVec2 a(450.0f, 300.0f), b(700.0f, 800.0f);
  for (const float seconds : {1.0f / 5.0f, 1.0f / 10.0f, 1.0f / 30.0f, 1.0f / 60.0f})
    for (const bool jump : {false, true}) {
      SCOPED_TRACE(testing::Message() << seconds << (jump ? " s, jumping" : " s, gliding"));
      frameSeconds = seconds;
      newFlatMap();
      click(a);
      ASSERT_TRUE(editor.roadDraw.drawing);
      if (jump) {
        // A slow frame: the pointer lands and presses in one.
        frameAt(b, true);
        frameAt(b);
      } else {
        for (float f : {0.25f, 0.5f, 0.75f})
          frameAt(ImVec2(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f));
        click(b);
      }
      key(GLFW_KEY_ENTER);
      frame();
      EXPECT_FALSE(editor.roadDraw.drawing);
      ASSERT_EQ(editor.network.roads.size(), 1u);
      EXPECT_EQ(editor.network.nodes.size(), 2u);
      EXPECT_EQ(editor.undoStepCount(), 1u);
      EXPECT_EQ(newestLabel(), "2 points added, 1 road added");

      key({GLFW_KEY_Z, true});
      EXPECT_TRUE(editor.network.roads.empty());
      EXPECT_TRUE(editor.network.nodes.empty()) << "no lone start point";
      EXPECT_EQ(redoEntryLabel(editor, 0), "2 points added, 1 road added");
    }
}
