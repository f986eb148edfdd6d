/*
 * Takes the heightmap import modal from the chosen file to the imported terrain, cancelled,
 * successful and failed. A faked dialog answer is polled until the editor asks for the modal,
 * frames are drawn, and the buttons are clicked by path. The tests then check the terrain, the
 * status text and the undo list, where a successful import adds one step and a cancelled or failed
 * one leaves no trace.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "editor/document_fixture.h"
#include "export/heightmap.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The modal of a windowless Editor, one frame at a time, with a 2 x 2
// heightmap of black and white corners beside the map.
struct HeightmapModalTest : DocumentTest, UiFixture {
  std::string png;

  HeightmapModalTest() {
    ui.buildFonts();
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    std::string bytes;
    // Samples go row by row, so the first row is black then white. The range test relies on this
    // to read the lowest and the highest value from the terrain's first row.
    EXPECT_TRUE(encodePng16(2, 2, {0, 65535, 65535, 0}, bytes));
    png = home.file("Documents/hm.png", bytes);
  }
  void drawFrame() override { editor.uiHeightmapImport(); }
  // Whether the modal currently offers the item, given its label inside the window.
  bool shown(const char* item) { return find(std::string("Import heightmap/") + item).has_value(); }
  // Opens the modal as the file dialog does when it returns the path.
  void chooseFile(const std::string& path) {
    ASSERT_TRUE(editor.fileDialog.start(7, [path] { return path; }));
    // The answer arrives asynchronously, so it is polled for at most 500 rounds of 2 ms, about a
    // second, before the ASSERT below gives up.
    for (int i = 0; i < 500 && !editor.heightmapImport.requested; ++i) {
      editor.pollFileDialog();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(editor.heightmapImport.requested);
    frame();
    // The second frame lets the newly opened modal be laid out before a test looks for its items.
    frame();
  }
};

}  // namespace

TEST_F(HeightmapModalTest, TheDialogOpensTheModalWithoutImporting) {
  chooseFile(png);
  EXPECT_EQ(editor.heightmapImport.path, png);
  EXPECT_TRUE(windowOpen("Import heightmap"));
  EXPECT_FALSE(editor.network.terrain.heights);
  EXPECT_NE(drawn().find("hm.png"), std::string::npos) << drawn();
  // The drawn text without its spaces.
  EXPECT_NE(drawn().find("Stretchedoverthewholemap(1024x1024m)."), std::string::npos) << drawn();
  EXPECT_TRUE(shown("Height of black"));
  EXPECT_TRUE(shown("Height of white"));
  // No .json file lies beside the image here, so there is no stored range to offer.
  EXPECT_FALSE(shown("Use the height range stored next to it (.json)"));
  ASSERT_TRUE(clickItem("Import heightmap/Cancel"));
  frame();
  EXPECT_FALSE(windowOpen("Import heightmap"));
  EXPECT_FALSE(editor.network.terrain.heights);
  EXPECT_EQ(editor.undoStepCount(), 0u);
}

TEST_F(HeightmapModalTest, TheSidecarRangeHidesTheDragFields) {
  // Shares the stem of hm.png, which is how the import finds it.
  home.file("Documents/hm.json", R"({"minHeight": -20.5, "maxHeight": 310})");
  for (bool useSidecar : {false, true}) {
    // Set before the modal opens, and expected to survive the opening.
    editor.heightmapImport.options.useSidecarRange = useSidecar;
    chooseFile(png);
    EXPECT_TRUE(shown("Use the height range stored next to it (.json)"));
    EXPECT_EQ(shown("Height of black"), !useSidecar);
    EXPECT_EQ(shown("Height of white"), !useSidecar);
    const size_t steps = editor.undoStepCount();
    ASSERT_TRUE(clickItem("Import heightmap/Import"));
    frame();
    EXPECT_FALSE(windowOpen("Import heightmap"));
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    EXPECT_EQ(editor.statusText, "Heightmap imported");
    const Terrain& t = editor.network.terrain;
    // Black takes the lower end of the range and white the upper: -20.5 and 310 from the sidecar,
    // 0 and 100 from the drag fields' defaults. The last sample of the first row is at resX - 1.
    EXPECT_FLOAT_EQ(t.heights.data()[0], useSidecar ? -20.5f : 0.0f);
    EXPECT_FLOAT_EQ(t.heights.data()[t.resX - 1], useSidecar ? 310.0f : 100.0f);
  }
}

TEST_F(HeightmapModalTest, AFailedImportTakesItsUndoStepBack) {
  std::string thin;
  // A valid PNG, so decoding succeeds and the width of 1 is what makes the import fail.
  ASSERT_TRUE(encodePng16(1, 5, {1, 2, 3, 4, 5}, thin));
  const std::string bad = home.file("Documents/thin.png", thin);
  edit();
  edit();
  // With one step left to undo and one to redo, a failed import that merely undid its own step but
  // lost the redo list would be noticed.
  editor.undo();  // one step to redo
  editor.dirty = false;
  const size_t steps = editor.undoStepCount(), redo = editor.redoStepCount();
  chooseFile(bad);
  ASSERT_TRUE(clickItem("Import heightmap/Import"));
  frame();
  EXPECT_FALSE(windowOpen("Import heightmap"));
  EXPECT_EQ(editor.statusText,
            "Heightmap import failed: a heightmap image must be at least 2 x 2 pixels");
  EXPECT_EQ(editor.undoStepCount(), steps);
  EXPECT_EQ(editor.redoStepCount(), redo);
  // The document was marked unchanged before the import and has to be so again.
  EXPECT_FALSE(editor.dirty);
  EXPECT_FALSE(editor.network.terrain.heights);
}
