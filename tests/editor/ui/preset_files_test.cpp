/*
 * Checks that lane presets survive the trip from a map's library to a JSON file and back, using
 * the buttons and path modals of the Roads tool's panel. The fixture gives each test one preset
 * and an empty folder, and every frame draws the panel and then the modals. Saving and cancelling
 * must leave the map unmodified; only an import that adds presets marks it dirty.
 */
#include "editor/preset_files.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include "editor/editor.h"
#include "files/map_file.h"
#include "kit/ui/theme.h"
#include "model/enums.h"
#include "support/builders.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// The Roads tool's Draw panel of a windowless Editor whose maps folder is a
// temporary one, without native dialogs: the buttons open the path modals.
struct PresetFileButtonsTest : testing::Test, UiFixture {
  TempFolder maps;
  // Members are built in order of declaration: the variable is set before the Editor exists, and
  // the folder before the path derived from it.
  ScopedEnv noDialogs{"TARVANE_NO_DIALOGS", std::string("1")};
  Editor editor{nullptr};
  std::string offered = maps / "lane-presets.json";

  PresetFileButtonsTest() {
    ui.buildFonts();
    applyTheme(true, true);
    // The extra height gives the panel's buttons room on screen, where a click can reach them.
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2000.0f);
    editor.mapsFolder = maps.str();
    editor.mode = ModeEdit;
    editor.tool = ToolRoads;
    editor.roadsMode = RoadsDraw;
    Profile bike = driving(2);
    bike.name = "Bike street";
    // One lane differs from the builder's result, so the import can be checked for lane contents
    // and not just for a preset's presence.
    bike.lanes[1].type = LaneBike;
    editor.network.library = {bike};
  }
  void drawFrame() override {
    editor.uiToolPanel();
    uiPresetFileModals(editor);
  }
  // Pass the text without spaces, as drawn() returns it: "Bikestreet" for "Bike street".
  bool shows(const std::string& text) { return drawn().find(text) != std::string::npos; }
  // Clicks the panel's button; true when its modal is up and settled.
  bool openModal(const char* button, const char* modal) {
    // ImGui hashes a window name only from "###" on, so this path doesn't depend on the panel's
    // visible title.
    if (!clickItem(std::string("###toolpanel/") + button)) return false;
    frame();
    frame();
    return windowOpen(modal);
  }
};

}  // namespace

TEST_F(PresetFileButtonsTest, ShareThenImportThroughTheModals) {
  // The panel has to be drawn once before its buttons can be found and clicked.
  frame();
  ASSERT_TRUE(openModal("Share presets...", "Save the lane presets"));
  EXPECT_EQ(std::string(editor.presetFiles.path), offered);
  ASSERT_TRUE(clickItem("Save the lane presets/Save"));
  frame();
  EXPECT_FALSE(windowOpen("Save the lane presets"));
  EXPECT_EQ(editor.statusText, "Presets saved to lane-presets.json");
  ASSERT_TRUE(std::filesystem::exists(offered));
  EXPECT_FALSE(editor.dirty);

  // With the library empty, the preset found after the import can only have come from the file.
  editor.network.library.clear();
  frame();
  EXPECT_FALSE(shows("Bikestreet"));
  ASSERT_TRUE(openModal("Import presets...", "Lane presets (.json)"));
  ASSERT_TRUE(clickItem("Lane presets (.json)/Import"));
  EXPECT_EQ(editor.statusText, "1 preset(s) added from lane-presets.json");
  ASSERT_EQ(editor.network.library.size(), 1u);
  EXPECT_EQ(editor.network.library[0].lanes[1].type, LaneBike);
  EXPECT_TRUE(editor.dirty);
  frame();
  EXPECT_TRUE(shows("Bikestreet"));  // a row of the list now
}

TEST_F(PresetFileButtonsTest, CancelWritesNothingAndAMissingFileIsReported) {
  frame();
  ASSERT_TRUE(openModal("Share presets...", "Save the lane presets"));
  ASSERT_TRUE(clickItem("Save the lane presets/Cancel"));
  frame();
  EXPECT_FALSE(windowOpen("Save the lane presets"));
  EXPECT_FALSE(std::filesystem::exists(offered));
  EXPECT_TRUE(editor.statusText.empty());

  // The import modal offers the same path as the save, and the cancelled save left no file there.
  ASSERT_TRUE(openModal("Import presets...", "Lane presets (.json)"));
  ASSERT_TRUE(clickItem("Lane presets (.json)/Import"));
  EXPECT_EQ(editor.statusText.rfind("Cannot read presets: cannot open ", 0), 0u)
      << editor.statusText;
  // The one preset is the fixture's own: a failed read neither adds to the library nor empties it.
  EXPECT_EQ(editor.network.library.size(), 1u);
  EXPECT_FALSE(editor.dirty);
}
