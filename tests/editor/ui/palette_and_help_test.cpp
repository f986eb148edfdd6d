/*
 * Drives a windowless Editor's interface one frame at a time and checks both the text it draws and
 * the state it leaves in the editor, the settings and the settings file. Tests on HelpUiTest draw
 * the interface root alone, while those on PaletteTypingTest run the whole editor update, so that
 * key events pass through the latch before the shortcuts read them. The usual path is to open a
 * map, ask for a window, draw frames until it has settled, then send input and look at the result.
 * State that outlives a frame, such as the recent commands or a typed path, has to be reset by the
 * tests that loop over cases.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "editor/ui_layout.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "support/ui_fixture.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// The palette, the driving-side question, the settings window, the tour and
// the Controls window through the interface root of a windowless Editor.
struct HelpUiTest : DocumentTest, UiFixture {
  // ImGui finds its named keys through KeyMap, so Enter, Escape and Backspace have no effect in
  // its widgets until they point at the GLFW codes the tests send.
  HelpUiTest() {
    ui.buildFonts();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    applyTheme(config.settings.darkMode, config.settings.blueprintDark);
    // Keeps the tour's offer off the screen; the two tests about the offer set this back to false
    // before their first frame.
    config.settings.tourOffered = true;
  }
  void drawFrame() override { editor.uiRoot(); }

  // The assertion leaves only this helper: after a failed open the failure is recorded, but the
  // calling test runs on. Tests with several cases call it again to start each one from a newly
  // opened map.
  void openMap(int nodes = 3) {
    ASSERT_TRUE(editor.openPath(writeMap(home / "Documents/Maps/row.json", nodes)));
  }
  // The first frame creates the window, the second lets its size and keyboard focus settle, so
  // text typed after this call has a field to go to.
  void openPalette() {
    editor.openCommandPalette();
    frame();
    frame();
  }
  // Queues characters without any key presses, then draws one frame to consume them. Each byte
  // becomes one character, so the text has to be plain ASCII.
  void type(const char* text) {
    for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(unsigned(*c));
    frame();
  }
  // Null until the window has been drawn once. ImGui keeps a window's record after it closes, so a
  // result that isn't null doesn't show that it is open; callers check Active for that.
  static ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }
};

}  // namespace

// A newly opened map has no undo step, which makes Undo a command that is listed but can't run.
// Choosing it must leave the palette up and must not add it to the recent commands.
TEST_F(HelpUiTest, ADisabledCommandSaysWhyAndThePaletteStays) {
  openMap();
  openPalette();
  type("undo");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(editor.statusText, "Undo: Nothing to undo");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 3.0f);
  EXPECT_TRUE(editor.paletteOpen);
  EXPECT_TRUE(editor.palette.recent.empty());
  // The expected text is run together because drawn() gives the text without its spaces.
  EXPECT_NE(drawn().find("Nothingtoundo"), std::string::npos) << drawn();
}

TEST_F(HelpUiTest, EnterRunsTheHighlightedCommandAndClosesThePalette) {
  openMap();
  openPalette();
  type("roads tool");
  key(GLFW_KEY_ENTER);
  EXPECT_FALSE(editor.paletteOpen);
  EXPECT_EQ(editor.tool, ToolRoads);
  ASSERT_EQ(editor.palette.recent.size(), 1u);
  EXPECT_EQ(editor.palette.recent.front(), "Roads tool");
  // The flag falls while the frame with Enter runs; the window itself is only gone from a frame
  // drawn after that.
  frame();
  EXPECT_FALSE(windowOpen("##palette"));
}

TEST_F(HelpUiTest, ARowOpensItsDialogAliveByEnterAndByClick) {
  // The Enter that chose the row is not the dialog's Enter as well.
  for (const bool byClick : {false, true}) {
    SCOPED_TRACE(byClick ? "click" : "Enter");
    openMap();
    const Terrain terrain = editor.network.terrain;
    // Counted after the map is opened again, so the comparisons below see only what the dialog
    // does: neither opening it nor confirming an unchanged size may add a step.
    const size_t steps = editor.undoStepCount();
    openPalette();
    type("map size");
    if (byClick) {
      ImGuiWindow* palette = window("##palette");
      ASSERT_NE(palette, nullptr);
      // Rebuilds the row's ID the way ImGui does: the index 0 is hashed onto the window's ID, and
      // that result seeds the hash of the label. Another row would need its own index here.
      ASSERT_TRUE(clickItem(palette, ImHashStr("##row", 0, intId(palette->ID, 0))));
    } else {
      key(GLFW_KEY_ENTER);
    }
    frame();
    EXPECT_FALSE(editor.paletteOpen);
    EXPECT_TRUE(windowOpen("Map size"));
    EXPECT_EQ(editor.undoStepCount(), steps);
    // Its own Enter with the size unchanged closes it, still without a step.
    key(GLFW_KEY_ENTER);
    frame();
    EXPECT_FALSE(windowOpen("Map size"));
    EXPECT_EQ(editor.undoStepCount(), steps);
    EXPECT_EQ(editor.network.terrain.resX, terrain.resX);
    EXPECT_EQ(editor.network.terrain.originX, terrain.originX);
  }
}

TEST_F(HelpUiTest, ArrowsStayOnTheRowsAndTypingGoesBackToTheFirst) {
  openMap();
  openPalette();
  // More presses than there are rows, to show that the row stops at the end without wrapping or
  // counting on: one Up afterwards gives kPaletteRows - 2 at once.
  for (int i = 0; i < 20; ++i) key(GLFW_KEY_DOWN);
  EXPECT_EQ(editor.palette.row, int32_t(kPaletteRows) - 1);
  key(GLFW_KEY_UP);
  EXPECT_EQ(editor.palette.row, int32_t(kPaletteRows) - 2);
  type("s");
  EXPECT_EQ(editor.palette.row, 0);
  key(GLFW_KEY_UP);
  EXPECT_EQ(editor.palette.row, 0);
  // This adds to the letter already typed, so the query is now "sqqqq", which no command matches.
  type("qqqq");
  EXPECT_NE(drawn().find("Nothingmatches."), std::string::npos) << drawn();
  key(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(editor.paletteOpen);
}

TEST_F(HelpUiTest, AClickOutsideClosesThePalette) {
  openMap();
  openPalette();
  ASSERT_TRUE(windowOpen("##palette"));
  click(ImVec2(20.0f, 700.0f));
  EXPECT_FALSE(editor.paletteOpen);
}

namespace {

// Whole Editor frames, the shortcuts included, in slow frames: what the
// window's callbacks report between two frames goes through the key latch.
struct PaletteTypingTest : HelpUiTest {
  // Replaces the base's interface-only frame, since Ctrl+K is read in the editor's update and not
  // by a widget.
  void drawFrame() override { editor.update(ImGui::GetIO().DeltaTime); }
  // Both events come before the next frame, so a check of which keys are down during that frame
  // would miss the tap; only the latch still knows of it.
  static void tapKey(int code) {
    noteKeyEvent(code, GLFW_PRESS);
    noteKeyEvent(code, GLFW_RELEASE);
  }
  // The keys in order, then a frame of a quarter second: '^' is Ctrl+K in
  // one Ctrl tap, '\n' Enter, a letter its key and its character.
  void slowFrame(const char* typed) {
    for (const char* c = typed; *c; ++c) {
      if (*c == '^') {
        // Ctrl is up again before the frame is drawn, so the shortcut has to be recognised from
        // Ctrl's state when K went down.
        noteKeyEvent(GLFW_KEY_LEFT_CONTROL, GLFW_PRESS);
        tapKey(GLFW_KEY_K);
        noteKeyEvent(GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE);
      } else if (*c == '\n') {
        tapKey(GLFW_KEY_ENTER);
      } else {
        // Counts from 'a', so 'u' gives GLFW_KEY_A + 20, which is GLFW_KEY_U. Only lowercase
        // letters work here.
        noteKeyEvent(GLFW_KEY_A + (*c - 'a'), GLFW_PRESS);
        ImGui::GetIO().AddInputCharacter(unsigned(*c));
        noteKeyEvent(GLFW_KEY_A + (*c - 'a'), GLFW_RELEASE);
      }
    }
    frame(0.25f);
  }
};

}  // namespace

TEST_F(PaletteTypingTest, EveryLetterTypedAfterCtrlKReachesTheField) {
  // The field takes the keyboard in the frame that reads Ctrl+K: letters of
  // that frame and the next are the query's first ones, once each.
  const struct {
    const char* name;
    std::vector<const char*> frames;
  } cases[] = {
      {"in the frame of Ctrl+K", {"^undo"}},
      {"a letter a frame from the next", {"^", "u", "n", "d", "o"}},
      {"all in the next frame", {"^", "undo"}},
      {"two and two", {"^un", "do"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openMap();
    // Without this, the "Undo" left by the previous case could satisfy the check on the recent
    // commands.
    editor.palette.recent.clear();
    const size_t nodes = editor.network.nodes.size();
    // The step is stored before the node is added, so a working Undo brings the node count back to
    // the value taken above.
    editor.pushUndo();
    editor.network.addNode(vec3(10.0f, 0.0f, 40.0f));
    frame();
    for (const char* typed : c.frames) slowFrame(typed);
    // A quiet frame for letters still on their way. A lost first letter would show as "ndo", one
    // taken twice as "uundo".
    slowFrame("");
    EXPECT_TRUE(editor.paletteOpen);
    EXPECT_STREQ(editor.palette.query, "undo");
    slowFrame("\n");
    slowFrame("");
    EXPECT_FALSE(editor.paletteOpen);
    ASSERT_FALSE(editor.palette.recent.empty());
    EXPECT_EQ(editor.palette.recent.front(), "Undo");
    EXPECT_EQ(editor.network.nodes.size(), nodes);
  }
}

TEST_F(HelpUiTest, TheDrivingSideQuestionKeepsOrSwapsTheLanes) {
  openMap();
  Road& road = editor.network.roads.front();
  // The different widths tell a real swap from a mere change of sign: swapping must put the 3.5 m
  // lane with direction +1 first, whereas flipping directions would leave 3.0 m there.
  road.profile.lanes = {ProfileLane{0, 3.0f, -1}, ProfileLane{0, 3.5f, +1}};
  road.profile.marks = {0, 2, 0};
  const Network before = editor.network;
  editor.setCountry("GB");
  frame();
  frame();
  ASSERT_TRUE(windowOpen("Driving side"));
  // The flag is only the request for the window and is already down while the window is up.
  EXPECT_FALSE(editor.drivingSidePrompt);
  EXPECT_NE(drawn().find("Thiscountrydrivesontheleft."), std::string::npos) << drawn();
  ASSERT_TRUE(clickItem("Driving side/keep/##b"));
  frame();
  EXPECT_FALSE(windowOpen("Driving side"));
  EXPECT_EQ(editor.network.roads.front().profile.lanes[0].dir, -1);
  EXPECT_EQ(editor.network.country, "GB");

  editor.setCountry("US");
  frame();
  frame();
  ASSERT_TRUE(clickItem("Driving side/swap/##b"));
  frame();
  EXPECT_FALSE(windowOpen("Driving side"));
  const Road& swapped = editor.network.roads.front();
  EXPECT_EQ(swapped.profile.lanes[0].dir, +1);
  EXPECT_FLOAT_EQ(swapped.profile.lanes[0].width, 3.5f);
  EXPECT_EQ(editor.network.country, "US");
}

TEST_F(HelpUiTest, SizeButtonsWriteAtOnceAndTheSliderOnRelease) {
  openMap();
  const std::string file = config.paths.settingsFile();
  // With the file gone, its existence later proves that a write took place. It is removed again
  // before the drag for the same reason.
  fs::remove(file);
  editor.showAccessibility = true;
  frame();
  frame();
  ASSERT_TRUE(clickItem("Interface and accessibility/150%"));
  EXPECT_FLOAT_EQ(config.settings.uiScale, 1.5f);
  EXPECT_TRUE(fs::exists(file));
  frame();
  EXPECT_NE(drawn().find("150%"), std::string::npos);

  fs::remove(file);
  const std::optional<ImVec2> at = find("Interface and accessibility/##scale");
  ASSERT_TRUE(at);
  frameAt(*at, true);
  // Drags in steps of 60 pixels, up to 360, with the button held; the release at 400 is the first
  // frame allowed to write.
  for (int i = 1; i <= 6; ++i) {
    frameAt(ImVec2(at->x + 60.0f * float(i), at->y), true);
    EXPECT_FALSE(fs::exists(file)) << "written while dragging";
  }
  frameAt(ImVec2(at->x + 400.0f, at->y), false);
  EXPECT_FLOAT_EQ(config.settings.uiScale, 2.0f);
  EXPECT_TRUE(fs::exists(file));
  // Reading the file back shows that the final value was saved, not only kept in memory.
  Settings back;
  ASSERT_TRUE(back.read(file));
  EXPECT_FLOAT_EQ(back.uiScale, 2.0f);
}

TEST_F(HelpUiTest, TheOfferStandsClearOfTheInspector) {
  openMap();
  config.settings.tourOffered = false;
  const float w = ImGui::GetIO().DisplaySize.x;
  const struct {
    bool inspector;
    // The right edge keeps 20 pixels from the display's edge, or from the side panel when the
    // inspector is shown.
    float right;
  } cases[] = {{false, w - 20.0f}, {true, w - sidePanelWidth() - 20.0f}};
  for (const auto& c : cases) {
    editor.showInspector = c.inspector;
    frame();
    frame();
    ImGuiWindow* offer = window("##touroffer");
    ASSERT_TRUE(offer && offer->Active);
    EXPECT_FLOAT_EQ(offer->Pos.x + offer->Size.x, c.right) << c.inspector;
  }
  editor.mode = ModeProject;
  frame();
  EXPECT_FALSE(windowOpen("##touroffer"));
}

TEST_F(HelpUiTest, SkippingEndsTheTourForGood) {
  openMap();
  config.settings.tourOffered = false;
  frame();
  frame();
  ASSERT_TRUE(clickItem("##touroffer/tourgo/##b"));
  EXPECT_TRUE(editor.tour.active);
  // Set as soon as the tour starts, which is why the offer doesn't return after the tour is
  // skipped.
  EXPECT_TRUE(config.settings.tourOffered);
  frame();
  frame();
  ASSERT_TRUE(clickItem("##tour/tournext/##b"));
  EXPECT_EQ(editor.tour.step, 1);
  frame();
  ASSERT_TRUE(clickItem("##tour/tourskip/##b"));
  EXPECT_FALSE(editor.tour.active);
  frame();
  EXPECT_FALSE(windowOpen("##tour"));
  EXPECT_FALSE(windowOpen("##touroffer"));
}

TEST_F(HelpUiTest, ControlsShowCtrlAndKeepTheDollar) {
  // Tall enough for every row: the window never grows past the display.
  ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 2000.0f);
  editor.showControlsHelp = true;
  frame();
  frame();
  const std::string text = drawn();
  for (const char* row : {"Ctrl+Z/Ctrl+Shift+Z", "Ctrl+S/Ctrl+O", "Select:Shift/Ctrl+click",
                          "Scenarios:$buttons", "Terrain(9)", "Water(0)/Foliage"})
    EXPECT_NE(text.find(row), std::string::npos) << row;
  EXPECT_EQ(text.find("Cmd+Z"), std::string::npos);
  ImGuiWindow* controls = window("Controls");
  ASSERT_TRUE(controls && controls->Active);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The display is 1280 wide, so the middle of the window must lie within a pixel of 640.
  EXPECT_NEAR(controls->Pos.x + controls->Size.x * 0.5f, display.x * 0.5f, 1.0f);
}

TEST_F(HelpUiTest, WithoutAFileDialogTheImportCommandsAskForATypedPath) {
  ScopedEnv noDialogs("TARVANE_NO_DIALOGS", std::string("1"));
  openMap();
  // A path no import reads keeps the modal open and says why.
  editor.importDialog(5);
  frame();
  frame();
  ASSERT_TRUE(windowOpen("Import"));
  type("/data/notes.txt");
  key(GLFW_KEY_ENTER);
  frame();
  EXPECT_TRUE(windowOpen("Import"));
  // Compares only the start of the message: rfind from position 0 can match nowhere else.
  EXPECT_EQ(editor.statusText.rfind("Can't import", 0), 0u) << editor.statusText;
  key(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_FALSE(windowOpen("Import"));

  const struct {
    const char* command;
    const char* typed;
    int32_t request;
    bool heightmap;
  } cases[] = {
      {"Import OpenStreetMap (.osm) as a new map...", "/data/town.osm", RequestOpen, false},
      {"Import OpenDRIVE (.xodr) as a new map...", "/data/ring.xodr", RequestOpen, false},
      {"Import a heightmap onto this map...", "/data/hills.png", RequestNone, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Clears what the previous case left behind, including the text in the modal's field, so that
    // the typed path stands alone.
    editor.request = RequestNone;
    editor.requestPath.clear();
    editor.importModal.path[0] = 0;
    // Runs the command by its exact name without going through the palette. A name that matches
    // nothing runs nothing, and the check for the Import window then fails.
    for (const EditorCommand& command : editor.commands())
      if (command.name == c.command) command.action();
    frame();
    frame();
    ASSERT_TRUE(windowOpen("Import"));
    type(c.typed);
    key(GLFW_KEY_ENTER);
    frame();
    EXPECT_FALSE(windowOpen("Import"));
    EXPECT_EQ(editor.request, c.request);
    // A path goes to one place only: the two map formats become a request to open a document,
    // while the heightmap is kept for the current map and makes no request.
    EXPECT_EQ(editor.requestPath, c.request == RequestOpen ? c.typed : "");
    EXPECT_EQ(editor.heightmapImport.path, c.heightmap ? c.typed : "");
  }
}
