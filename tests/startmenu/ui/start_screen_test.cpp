/*
 * Checks the tile layout, sorting and search functions directly, then drives a StartMenu frame by
 * frame over a temporary home folder. The fixture hands the same MenuState to each draw and keeps
 * the last action that came back. Tests put files in the home, call open(), then run frames, keys
 * or clicks and look at the drawn text, the menu's own fields and that action. Drawn text is
 * matched without its spaces. Toasts and rescans follow the fixture's movable clock, while the
 * times of recent entries are wall-clock seconds.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/ui/theme.h"
#include "shell/user_paths.h"
#include "startmenu/ui/start_menu.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

double wallNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A start screen over a temporary home, on a clock the test moves.
struct StartScreen : testing::Test, UiFixture {
  // Declared first, so it is destroyed last, after the menu and the config that point into it.
  TempFolder home;
  AppConfig config;
  double now = 1000.0;
  MenuState state;
  AppAction last;  // the last action any frame returned
  // Null until open() is called; a frame drawn before that would dereference it.
  std::unique_ptr<StartMenu> menu;

  StartScreen() {
    ui.buildFonts();
    applyTheme(true, true);
    config.paths.root = home / "root";
    config.paths.maps = home.folder("Documents/Maps");
    config.paths.projects = home.folder("Documents/Projects");
    config.paths.mapFolders = {config.paths.maps};
    config.paths.projectFolders = {config.paths.projects};
    config.paths.previews = home / "Support/Previews";
    config.paths.autosave = home.folder("Support/Autosave");
  }
  void open() {
    // The lambda reads the field on each call, so a test moves the menu's time just by assigning
    // to now.
    menu = std::make_unique<StartMenu>(&config, [this] { return now; });
  }
  void drawFrame() override {
    const AppAction a = menu->draw(state);
    // Frames without an action leave the earlier one in place, so an action survives later frames.
    // A test that expects a new action, or none, has to reset last first.
    if (a.type != ActionNone) last = a;
  }
  std::string map(const std::string& name) {
    return home.file("Documents/Maps/" + name + ".json", "{}");
  }
};

TEST(TileLayout, ColumnsAndSizes) {
  // Four tiles of 236 take 944 of the 1000 px, which leaves 56 for the three gaps; a fifth column
  // at 230 would already need 1150.
  const TileLayout wide = tileLayout(1000.0f, 230.0f);
  EXPECT_EQ(wide.columns, 4);
  EXPECT_EQ(wide.tileWidth, 236.0f);
  EXPECT_EQ(wide.previewHeight, 151.0f);
  EXPECT_EQ(wide.tileHeight, 209.0f);
  // Less room than the wanted 230 still gives one column, shrunk to the 200 px there are.
  const TileLayout narrow = tileLayout(200.0f, 230.0f);
  EXPECT_EQ(narrow.columns, 1);
  EXPECT_EQ(narrow.tileWidth, 200.0f);
}

TEST(LibraryView, SortOrders) {
  const double t = 1.7e9;
  std::vector<LibraryEntry> entries = {
      {"/a", "beta", "", false, t - 60.0, 0.0},                // modified a minute ago
      {"/b", "Alpha", "", false, t - 1e6, t - 365 * 86400.0},  // opened a year ago
      {"/c", "alpha", "", false, t - 10.0, 0.0},
  };
  struct Case {
    int32_t order;
    std::vector<std::string> paths;
  };
  // Order 0 puts opened entries first and the rest by latest change, so /c (10 s ago) comes before
  // /a (60 s ago). Order 1 goes by name and needs a stable sort, as "Alpha" and "alpha" tie. Order
  // 2 goes by change time alone, newest first. The unknown order 7 must still give a full list.
  const Case cases[] = {
      {0, {"/b", "/c", "/a"}},  // ever opened first
      {1, {"/b", "/c", "/a"}},  // equal lower-case names keep the scan's order
      {2, {"/c", "/a", "/b"}},
      {7, {"/b", "/c", "/a"}},
  };
  for (const Case& c : cases) {
    // Rebuilt in the scan's order for each case, so ties don't depend on the sort before. The view
    // points into entries, which therefore must not grow while it is in use.
    std::vector<const LibraryEntry*> view;
    for (const LibraryEntry& e : entries) view.push_back(&e);
    sortLibrary(view, c.order);
    std::vector<std::string> paths;
    for (const LibraryEntry* e : view) paths.push_back(e->path);
    EXPECT_EQ(paths, c.paths) << "order " << c.order;
  }
}

TEST(LibraryView, SearchIgnoresAsciiCaseOnly) {
  std::vector<LibraryEntry> entries = {{"/1", "Ring road"}, {"/2", "Harbour"}, {"/3", "ÉTANG"}};
  std::vector<const LibraryEntry*> view;
  for (const LibraryEntry& e : entries) view.push_back(&e);
  // The caller lower-cases the search text; the filter takes care of the names.
  filterByName(view, lowerCase("ROAD"));
  ASSERT_EQ(view.size(), 1u);
  EXPECT_EQ(view[0]->name, "Ring road");
  view = {&entries[2]};
  // Only ASCII letters are folded, so the UTF-8 bytes of "é" and "É" stay different and the name
  // doesn't match, although "tang" alone would.
  filterByName(view, lowerCase("étang"));
  EXPECT_TRUE(view.empty());
}

TEST_F(StartScreen, HomeGreetsByTheRecentList) {
  open();
  frame();
  EXPECT_NE(drawn().find("WelcometoTarvane"), std::string::npos);
  EXPECT_NE(drawn().find("Mapsandprojectsyouopenwillappearhere."), std::string::npos);
  const std::string ring = map("Ring road");
  config.settings.recent.push_back({ring, false, wallNow() - 300.0});
  // The test clock stands still, so the timed rescan would not pick up the new map and recent
  // entry.
  menu->rescan();
  frame();
  const std::string text = drawn();
  EXPECT_NE(text.find("Welcomeback"), std::string::npos);
  EXPECT_NE(text.find("Ringroad"), std::string::npos);
  EXPECT_NE(text.find("opened5minutesago"), std::string::npos);
  for (const char* part : {"Tarvane", "Home", "Maps1", "Projects0", "Settings", "About&credits",
                           "Quit", "Version0.9.0"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(StartScreen, MapsPageHeaderAndTiles) {
  map("Ring road");
  map("Harbour");
  open();
  menu->setPage(PageMaps);
  frame();
  const std::string text = drawn();
  for (const char* part :
       {"2maps", "eachisasinglepieceofland", "Searchmaps", "Sortby", "ShowinFinder", "Newmap",
        "Startfromaterraintemplate", "Ringroad", "Harbour", "MAP"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // Holds the two maps that the arrow keys walk; the new-map tile is not among them.
  EXPECT_EQ(menu->navPaths.size(), 2u);
  snprintf(menu->searchText, sizeof menu->searchText, "%s", "zzz");
  frame();
  EXPECT_NE(drawn().find("Nothingmatches\"zzz\"."), std::string::npos);
  EXPECT_EQ(drawn().find("Startfromaterraintemplate"), std::string::npos);  // no new tile
  EXPECT_NE(drawn().find("2maps"), std::string::npos);  // the count stays the library's
}

TEST_F(StartScreen, AThousandPixelPageHoldsFourTilesARow) {
  // 232 px of sidebar and 40 px of padding each side leave 1000 px.
  ImGui::GetIO().DisplaySize = ImVec2(232.0f + 80.0f + 1000.0f, 900.0f);
  for (int i = 0; i < 5; ++i) map("m" + std::to_string(i));
  open();
  menu->setPage(PageMaps);
  frame();
  EXPECT_EQ(menu->gridColumns, 4);
  // 512 px in all leave 200 px for tiles, and the next frame works out the columns afresh.
  ImGui::GetIO().DisplaySize = ImVec2(232.0f + 80.0f + 200.0f, 900.0f);
  frame();
  EXPECT_EQ(menu->gridColumns, 1);
}

TEST_F(StartScreen, OpenDocumentTileIsMarked) {
  const std::string ring = map("Ring road");
  open();
  menu->setPage(PageMaps);
  state.documentOpen = true;
  // The same file spelled with "..", so the match can't be a plain comparison of strings.
  state.documentPath = home / "Documents/Maps/../Maps/Ring road.json";
  frame();
  EXPECT_NE(drawn().find("OPEN"), std::string::npos);
  state.documentDirty = true;
  frame();
  EXPECT_NE(drawn().find("EDITED"), std::string::npos);
  // The path and the dirty flag stay set, so the mark has to depend on documentOpen as well.
  state.documentOpen = false;
  frame();
  EXPECT_EQ(drawn().find("EDITED"), std::string::npos);
}

TEST_F(StartScreen, EscapeStepsBackOneThingAtATime) {
  map("Ring road");
  open();
  menu->setPage(PageMaps);
  state.documentOpen = true;
  // This frame fills the list of tiles that the arrow key then selects from.
  frame();
  key(GLFW_KEY_RIGHT);
  ASSERT_FALSE(menu->selectedPath.empty());
  snprintf(menu->searchText, sizeof menu->searchText, "%s", "ring");
  // Each Escape undoes one thing, in a fixed order: search text, selection, page, and at last the
  // start screen itself.
  key(GLFW_KEY_ESCAPE);
  EXPECT_STREQ(menu->searchText, "");
  EXPECT_FALSE(menu->selectedPath.empty());
  key(GLFW_KEY_ESCAPE);
  EXPECT_TRUE(menu->selectedPath.empty());
  EXPECT_EQ(menu->page, PageMaps);
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(menu->page, PageHome);
  EXPECT_EQ(last.type, ActionNone);
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(last.type, ActionLeaveStart);
  last = {};
  // With no document to go back to, Escape on Home has nothing left to do.
  state.documentOpen = false;
  key(GLFW_KEY_ESCAPE);
  EXPECT_EQ(last.type, ActionNone);
}

TEST_F(StartScreen, ArrowsWalkTheTilesAndEnterOpens) {
  for (int i = 0; i < 10; ++i) map("m" + std::to_string(i));
  open();
  menu->setPage(PageMaps);
  frame();
  ASSERT_EQ(menu->navPaths.size(), 10u);
  EXPECT_GT(menu->gridColumns, 1);
  menu->gridColumns = 4;
  key(GLFW_KEY_RIGHT);  // nothing selected: the first
  const std::vector<std::string> paths = menu->navPaths;
  EXPECT_EQ(menu->selectedPath, paths[0]);
  menu->selectedPath = paths[9];
  // Set again because each frame writes the count that fits the window. Down moves by one row, so
  // from index 9 it aims at 13 and is clamped to 9, the last of ten.
  menu->gridColumns = 4;
  key(GLFW_KEY_DOWN);  // clamped to the last
  EXPECT_EQ(menu->selectedPath, paths[9]);
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(last.type, ActionOpen);
  EXPECT_EQ(last.path, paths[9]);
  // A selection no longer drawn: Enter does nothing, an arrow starts over.
  last = {};
  menu->selectedPath = "/elsewhere.json";
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(last.type, ActionNone);
  key(GLFW_KEY_LEFT);
  EXPECT_EQ(menu->selectedPath, paths[0]);
}

TEST_F(StartScreen, ShortcutsSwitchPages) {
  open();
  frame();
  // From Home this goes to Maps, but on Projects, below, it stays on that page.
  key({GLFW_KEY_F, true});
  EXPECT_EQ(menu->page, PageMaps);
  menu->setPage(PageProjects);
  key({GLFW_KEY_F, true});
  EXPECT_EQ(menu->page, PageProjects);
  key({GLFW_KEY_1, true});
  EXPECT_EQ(menu->page, PageHome);
  key({GLFW_KEY_3, false, false, true});
  EXPECT_EQ(menu->page, PageProjects);
  key({GLFW_KEY_COMMA, true});
  EXPECT_EQ(menu->page, PageSettings);
  key({GLFW_KEY_N, true});
  EXPECT_TRUE(windowOpen("New map"));  // the request is taken in the same frame
  EXPECT_STREQ(menu->nameBuffer, "Untitled map");
}

// The alpha of the toast's box, the first shape on the foreground list; -1 when nothing is drawn.
int toastAlpha() {
  const ImDrawList* fg = ImGui::GetForegroundDrawList();
  // No vertices means that no toast was drawn, which is kept apart from an alpha of 0.
  if (fg->VtxBuffer.empty()) return -1;
  return int((fg->VtxBuffer[0].col >> IM_COL32_A_SHIFT) & 0xFF);
}

TEST_F(StartScreen, ToastFadesOverItsLastHalfSecond) {
  open();
  struct Case {
    bool error;
    double at;
    int alpha;
  };
  // A plain toast lasts 3.5 s and an error 6 s. Fading starts half a second before the end, so at
  // 3.25 s half of it is left: 0.25 / 0.5 * 255 is about 127.
  const Case cases[] = {
      {false, 2.9, 255}, {false, 3.25, 127}, {false, 3.5, -1},
      {true, 5.4, 255},  {true, 5.75, 127},  {true, 6.0, -1},
  };
  for (const Case& c : cases) {
    // The clock goes back before toast() is called, because the toast's age counts from the time
    // of that call.
    now = 1000.0;
    menu->toast("Saved", c.error);
    now = 1000.0 + c.at;
    frame();
    const int alpha = toastAlpha();
    if (c.alpha < 0)
      EXPECT_EQ(alpha, -1) << c.at;
    else
      EXPECT_NEAR(alpha, c.alpha, 2) << c.at;
  }
}

TEST_F(StartScreen, ProjectDialogNeedsAProjectFile) {
  open();
  frame();
  const std::string dir = home.folder("dir");
  // The function stands in for the folder picker and returns its answer at once; the menu takes
  // the result up in a later frame.
  menu->dialog.start(2, [dir] { return dir; });
  // Waits for at most 500 rounds of about 2 ms. The test clock doesn't move meanwhile, so the
  // toast can't run out before it is read.
  for (int i = 0; i < 500 && menu->toastText.empty(); ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(menu->toastText, "\"dir\" is not a Tarvane project (it has no project.json).");
  EXPECT_TRUE(menu->toastIsError);
  EXPECT_EQ(last.type, ActionNone);

  // The same folder is accepted once it holds project.json, and the action carries the folder's
  // path, not the file's.
  home.file("dir/project.json", "{}");
  menu->dialog.start(2, [dir] { return dir; });
  for (int i = 0; i < 500 && last.type == ActionNone; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(last.type, ActionOpen);
  EXPECT_EQ(last.path, dir);
}

// The sidebar child window, whose name the library derives from its id.
std::string sidebarName() {
  // ImGui adds a suffix made from the id to a child window's name, so only the start is compared.
  // A window is listed once it has been drawn, hence the frame needed before this call.
  for (const ImGuiWindow* w : GImGui->Windows)
    if (std::string(w->Name).rfind("##start/##sidebar", 0) == 0) return w->Name;
  return {};
}

TEST_F(StartScreen, SidebarButtonsActAndSwitchPages) {
  open();
  state.documentOpen = true;
  state.documentName = "Ring road";
  state.documentDirty = true;
  frame();
  EXPECT_NE(drawn().find("Openintheeditor"), std::string::npos);
  const std::string sidebar = sidebarName();
  ASSERT_FALSE(sidebar.empty());
  struct Case {
    const char* item;
    int32_t action;
    int32_t page;
  };
  // The cases build on each other: the page chosen by the second stays for the last two, whose
  // buttons return an action without switching pages.
  const Case cases[] = {
      {"Projects/##nav", ActionNone, PageProjects},
      {"About & credits/##nav", ActionNone, PageAbout},
      {"resume/##b", ActionLeaveStart, PageAbout},
      {"quit/##b", ActionQuit, PageAbout},
  };
  for (const Case& c : cases) {
    last = {};
    ASSERT_TRUE(clickItem(sidebar + "/" + c.item)) << c.item;
    EXPECT_EQ(last.type, c.action) << c.item;
    EXPECT_EQ(menu->page, c.page) << c.item;
  }
  state.documentOpen = false;
  frame();
  EXPECT_EQ(drawn().find("Openintheeditor"), std::string::npos);
}

TEST_F(StartScreen, RescansEveryThreeSeconds) {
  open();
  frame();
  map("Late");
  // 2.9 s after the first scan the new map is still unseen; the next step makes it 3.1 s, past the
  // interval.
  now += 2.9;
  frame();
  EXPECT_TRUE(menu->library.maps.empty());
  now += 0.2;
  frame();
  EXPECT_EQ(menu->library.maps.size(), 1u);
}

}  // namespace
}  // namespace tarvane
