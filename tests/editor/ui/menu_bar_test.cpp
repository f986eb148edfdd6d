/*
 * Works the menu bar, the map dialogs and the command palette through simulated clicks and keys,
 * with no window. Every frame draws the whole interface root, and the tests then read the drawn
 * text, the editor's fields or the files under the fixture's home folder. A dialog is asked for by
 * setting a flag, which the next frame takes up and clears. Opening a map goes no further here
 * than request and requestPath, while saving happens within the frames and writes the file.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include "document_fixture.h"
#include "kit/ui/theme.h"
#include "support/ui_fixture.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// The interface root of a windowless Editor, one frame at a time.
struct RootTest : DocumentTest, UiFixture {
  RootTest() {
    ui.buildFonts();
    // The text fields' own keys, as the window back end maps them.
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    // The theme starts as the settings have it, so the dark mode test can expect no write before
    // its click.
    applyTheme(config.settings.darkMode, config.settings.blueprintDark);
  }

  void drawFrame() override { editor.uiRoot(); }
  // The open-map modal's file list region.
  ImGuiWindow* fileList() {
    // ImGui names a child window after its parent and its own label plus a generated id, so only
    // the start of the name can be matched. Active leaves out a list that earlier frames drew and
    // this one did not.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string(w->Name).rfind("Open map/files_", 0) == 0 && w->Active) return w;
    return nullptr;
  }
};

}  // namespace

TEST_F(RootTest, TheBarShowsTheNameAsItIsAndTheMode) {
  // A name holding %s would come out changed if it were used as a format string.
  const std::string path = writeMap(home / "Documents/Maps/100%s.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  editor.mode = ModeView;
  frame();
  EXPECT_NE(drawn().find("100%s"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("VIEWMODE"), std::string::npos) << drawn();
  editor.dirty = true;
  editor.mode = ModeProject;
  frame();
  // The star follows the name directly, so the bar leaves out the .json extension.
  EXPECT_NE(drawn().find("100%s*"), std::string::npos) << drawn();
  EXPECT_NE(drawn().find("EDITMODE"), std::string::npos) << drawn();
  for (const char* title : {"File", "Edit", "View", "Map", "Check", "Project", "Help"})
    EXPECT_NE(drawn().find(title), std::string::npos) << title;
}

TEST_F(RootTest, DarkModeSwitchesTheThemeAndWritesTheSettingsOnce) {
  const std::string file = config.paths.settingsFile();
  // With the file gone, its return is proof of a write.
  fs::remove(file);
  const bool dark = config.settings.darkMode;
  frame();
  ASSERT_TRUE(openMenu("View"));
  EXPECT_FALSE(fs::exists(file)) << "an unchanged theme is not written";
  ASSERT_TRUE(clickEntry("Dark mode"));
  EXPECT_EQ(config.settings.darkMode, !dark);
  EXPECT_EQ(isDarkTheme(), !dark);
  EXPECT_EQ(config.settings.themeRevision, 1);
  EXPECT_TRUE(fs::exists(file));
  Settings back;
  ASSERT_TRUE(back.read(file));
  EXPECT_EQ(back.darkMode, !dark);

  fs::remove(file);
  ASSERT_TRUE(openMenu("View"));
  // The menu stays open for several frames without a click; a write made on every frame would
  // bring the file back.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(config.settings.themeRevision, 1);
}

TEST_F(RootTest, TheTrafficOverlayEntryTogglesTheLayer) {
  frame();
  ASSERT_TRUE(openMenu("View"));
  ASSERT_TRUE(clickEntry("Traffic overlay (every road)"));
  EXPECT_TRUE(editor.trafficOverlay);
  ASSERT_TRUE(openMenu("View"));
  ASSERT_TRUE(clickEntry("Traffic overlay (every road)"));
  EXPECT_FALSE(editor.trafficOverlay);
  ASSERT_TRUE(openMenu("Help"));
  ASSERT_TRUE(clickEntry("About Tarvane & credits"));
  // The entry just records the request, and drawing the root does not carry it out.
  EXPECT_EQ(editor.request, RequestAbout);
}

TEST_F(RootTest, OpenMapListsJsonFilesAndOpensOnADoubleClick) {
  const std::string maps = home.folder("Listed");
  // Created out of order to show the sorting. B.JSON is left out because the extension has to
  // match in lower case.
  for (const char* name : {"c.json", "a.json", "B.JSON", "d.txt"})
    home.file(std::string("Listed/") + name);
  editor.mapsFolder = maps;
  editor.openMapRequested = true;
  frame();
  frame();
  EXPECT_FALSE(editor.openMapRequested);
  ASSERT_TRUE(windowOpen("Open map"));
  const size_t a = drawn().find("a.json"), c = drawn().find("c.json");
  EXPECT_NE(a, std::string::npos) << drawn();
  EXPECT_NE(c, std::string::npos) << drawn();
  EXPECT_LT(a, c);
  EXPECT_EQ(drawn().find("B.JSON"), std::string::npos);
  EXPECT_EQ(drawn().find("d.txt"), std::string::npos);
  EXPECT_NE(drawn().find(maps), std::string::npos) << "the folder heads the list";

  ImGuiWindow* list = fileList();
  ASSERT_NE(list, nullptr);
  const ImVec2 firstRow(list->Pos.x + 40.0f,
                        list->Pos.y + ImGui::GetStyle().WindowPadding.y + 4.0f);
  // A single click only copies the path into the field.
  click(firstRow);
  EXPECT_STREQ(editor.pathBuffer, (maps + "/a.json").c_str());
  EXPECT_EQ(editor.request, RequestNone);
  ImGuiIO& io = ImGui::GetIO();
  // This second press makes a double click with the one above. ImGui wants both close together in
  // time and place, so no mouse move or long wait may come between them.
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  EXPECT_EQ(editor.request, RequestOpen);
  EXPECT_EQ(editor.requestPath, maps + "/a.json");
  frame();
  EXPECT_FALSE(windowOpen("Open map"));
}

TEST_F(RootTest, OpenMapOfAFolderItCannotReadSaysNoMapsYet) {
  editor.mapsFolder = home / "missing";
  editor.openMapRequested = true;
  frame();
  frame();
  EXPECT_NE(drawn().find("Nomapssavedyet."), std::string::npos) << drawn();
  key(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(windowOpen("Open map"));
  EXPECT_EQ(editor.request, RequestNone);
}

TEST_F(RootTest, OpenMapShowsAPercentNameAndOpensTheTypedPathOnEnter) {
  const std::string maps = home.folder("Odd");
  home.file("Odd/100%s.json");
  editor.mapsFolder = maps;
  editor.openMapRequested = true;
  frame();
  frame();
  EXPECT_NE(drawn().find("100%s.json"), std::string::npos) << drawn();
  // The file x.json was not created: Enter passes the typed path on without needing it in the
  // list.
  std::snprintf(editor.pathBuffer, sizeof editor.pathBuffer, "%s", (maps + "/x.json").c_str());
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(editor.request, RequestOpen);
  EXPECT_EQ(editor.requestPath, maps + "/x.json");
}

TEST_F(RootTest, SaveMapStartsAtTheDocumentPathAndSavesOnEnter) {
  const std::string path = writeMap(home / "Documents/Maps/100%s.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  // Set by hand, so that finding it false later shows the save cleared it.
  editor.dirty = true;
  editor.saveMapRequested = true;
  frame();
  EXPECT_FALSE(editor.saveMapRequested);
  EXPECT_STREQ(editor.pathBuffer, path.c_str());
  ASSERT_TRUE(windowOpen("Save map"));
  frame();
  EXPECT_NE(ImGui::GetActiveID(), 0u) << "the path field has the keyboard";
  key(GLFW_KEY_ENTER);
  frame();
  EXPECT_FALSE(windowOpen("Save map"));
  EXPECT_FALSE(editor.dirty);
  EXPECT_EQ(editor.statusText, "Saved 100%s.json");
  // Reading into a fresh Network checks what reached the disk, not what the editor holds in
  // memory.
  Network back;
  ASSERT_TRUE(loadMapFile(back, path));
  EXPECT_EQ(back.nodes.size(), 3u);
}

TEST_F(RootTest, SaveMapEscapeSavesNothing) {
  edit();
  editor.dirty = true;
  std::snprintf(editor.pathBuffer, sizeof editor.pathBuffer, "%s",
                (home / "Documents/Maps/new.json").c_str());
  editor.saveMapRequested = true;
  frame();
  frame();
  key(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_FALSE(windowOpen("Save map"));
  EXPECT_TRUE(editor.dirty);
  EXPECT_FALSE(fs::exists(home / "Documents/Maps/new.json"));
}

// Each read of the clipboard is a round trip to the window system, and an
// empty clipboard answers it with an error line: an open palette or Edit
// menu reads it when it opens, not every frame.
TEST_F(RootTest, ThePaletteAndTheEditMenuReadTheClipboardWhenTheyOpen) {
  // ImGui takes a plain function pointer here, so the lambda cannot capture and the counter has to
  // be static. It keeps its value if the test is repeated in one process, hence the reset.
  static int reads = 0;
  reads = 0;
  ImGui::GetIO().GetClipboardTextFn = [](void*) -> const char* {
    ++reads;
    return nullptr;
  };
  ASSERT_TRUE(editor.openPath(writeMap(home / "Documents/Maps/row.json", 3)));
  frame();
  // Reads made before the palette opens do not count.
  const int before = reads;
  editor.openCommandPalette();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(reads - before, 1);
  editor.paletteOpen = false;
  // This frame lets the interface see the palette closed, so the next call counts as a new
  // opening.
  frame();
  editor.openCommandPalette();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(reads - before, 2);  // opened again: the clipboard may have changed
  editor.paletteOpen = false;
  frame();

  ASSERT_TRUE(openMenu("Edit"));
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(reads - before, 3);
  key(GLFW_KEY_ESCAPE);
  for (int i = 0; i < 5; ++i) frame();
  // Closing the menu and drawing on without it adds no read.
  EXPECT_EQ(reads - before, 3);
}
