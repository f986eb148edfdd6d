/*
 * Drives the start screen's modals and tile menu through simulated mouse and keyboard input, then
 * checks the menu's state, the files on disk and the action handed out. Each test fills a
 * temporary home, opens a menu on it and draws frames; whatever action a frame returns is kept for
 * the checks. Items are found by their ImGui IDs, by sweeping the mouse over a window until the
 * wanted ID is hovered. Some tests set request flags and buffers on the menu directly, and those
 * take effect in the frames drawn next.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "files/project.h"
#include "kit/ui/theme.h"
#include "shell/user_paths.h"
#include "startmenu/ui/start_menu.h"
#include "support/temp_folder.h"
#include "support/ui_fixture.h"

namespace tarvane {
namespace {

namespace fs = std::filesystem;

// The name of the first window drawn whose name begins with prefix.
std::string windowNamed(const std::string& prefix) {
  // ImGui keeps closed windows in this list, so Active is tested too. Child windows get a
  // generated suffix after their name, which is why callers know just the beginning.
  for (const ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string(w->Name).rfind(prefix, 0) == 0) return w->Name;
  return {};
}

// The start screen's modals and tile menu over a temporary home, its Trash
// inside it.
struct StartModals : testing::Test, UiFixture {
  // Members are built in this order and destroyed in reverse: data and the paths need home, and
  // menu holds a pointer to config, so it must go first.
  TempFolder home;
  ScopedEnv data{"XDG_DATA_HOME", home / "data"};
  AppConfig config;
  // The menu reads its clock through a lambda over this field, so time stands still unless a test
  // changes it.
  double now = 1000.0;
  MenuState state;
  // Frames that return ActionNone leave this alone, so an action survives the frames drawn after
  // it. Tests with several cases reset it themselves.
  AppAction last;
  std::unique_ptr<StartMenu> menu;

  StartModals() {
    ui.buildFonts();
    applyTheme(true, false);
    ImGui::GetIO().DisplaySize = ImVec2(1600.0f, 1000.0f);
    config.paths.root = home / "root";
    config.paths.documents = home.folder("Documents");
    config.paths.maps = home.folder("Documents/Maps");
    config.paths.projects = home.folder("Documents/Projects");
    config.paths.mapFolders = {config.paths.maps};
    config.paths.projectFolders = {config.paths.projects};
    config.paths.support = home.folder("Support");
    config.paths.previews = home / "Support/Previews";
    config.paths.autosave = home.folder("Support/Autosave");
  }
  void open() {
    // Starts over with a fresh menu. Config is passed by pointer, so what a test changes in it
    // later is seen by the menu as well.
    menu = std::make_unique<StartMenu>(&config, [this] { return now; });
  }
  void drawFrame() override {
    const AppAction a = menu->draw(state);
    if (a.type != ActionNone) last = a;
  }
  // Writes a map without roads and returns its path in canonical form, because tile IDs and
  // selections are compared with that exact text.
  std::string map(const std::string& name) {
    return canonicalPath(home.file("Documents/Maps/" + name + ".json", "{\"roads\": []}"));
  }
  // A point over the item of that id in the window, swept for as find does.
  std::optional<ImVec2> sweepTo(const std::string& windowName, ImGuiID id) {
    ImGuiWindow* w = ImGui::FindWindowByName(windowName.c_str());
    if (!w) return std::nullopt;
    // The coarse pass is quick, as each probe costs a whole frame; the second finds items narrower
    // than 24 px. Rows are 12 px apart in both, so a lower item can slip between them.
    for (const float step : {24.0f, 8.0f})
      for (float y = w->Pos.y + 4.0f; y < w->Pos.y + w->Size.y; y += 12.0f)
        for (float x = w->Pos.x + step * 0.5f; x < w->Pos.x + w->Size.x; x += step) {
          frameAt(ImVec2(x, y));
          if (GImGui->HoveredId == id) return ImVec2(x, y);
        }
    return std::nullopt;
  }
  // Right-clicks the entry's tile on the Maps page; the open menu's window name.
  std::string openTileMenu(const std::string& path) {
    const std::string content = windowNamed("##start/##content");
    ImGuiWindow* w = ImGui::FindWindowByName(content.c_str());
    if (!w) return {};
    // Repeats ImGui's ID stack by hand: the window's ID seeds "maps", that seeds the path, and
    // that seeds the tile's label. A changed ID scope in the page must be followed here, or the
    // sweep finds nothing.
    ImGuiID id = ImHashStr("maps", 0, w->ID);
    id = ImHashStr(path.c_str(), 0, id);
    id = ImHashStr("##tile", 0, id);
    const std::optional<ImVec2> at = sweepTo(content, id);
    if (!at) return {};
    // Button 1 is the right one. The extra frame lets the popup begin, since ImGui fills in the
    // stack entry's Window only then and it is read below.
    click(*at, 1);
    frame();
    return GImGui->OpenPopupStack.empty() ? std::string()
                                          : GImGui->OpenPopupStack.back().Window->Name;
  }
  // Sets a field's text from outside, as if it had been typed: a field
  // being edited would write its own text back.
  template <size_t N>
  void setText(char (&buffer)[N], const char* text) {
    ImGui::ClearActiveID();
    // N is deduced from the array, so a text that is too long is cut and still ends in a zero.
    snprintf(buffer, N, "%s", text);
  }
  // Queued characters reach whichever field is active in the next frame, so a field must already
  // have the keyboard focus.
  void type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame();
  }
};

TEST_F(StartModals, TheOpenDocumentsMenuRefusesChangesButDuplicates) {
  const std::string ring = map("Ring road");
  // A second map, so that the count of 3 at the end is these two plus the copy.
  map("Harbour");
  open();
  menu->setPage(PageMaps);
  state.documentOpen = true;
  state.documentPath = ring;
  frame();
  const std::string popup = openTileMenu(ring);
  ASSERT_FALSE(popup.empty());
  for (const char* item :
       {"Rename...", "Move to Trash...", "Add to project...", "Remove from recent"}) {
    // clickItem succeeds for a disabled item too, as it just has to find and press it. The proof
    // of refusal is the menu staying open and the request flags staying false.
    ASSERT_TRUE(clickItem(popup + "/" + item)) << item;
    EXPECT_TRUE(windowOpen(popup.c_str())) << item;  // a disabled item keeps the menu
  }
  EXPECT_FALSE(menu->renameRequested);
  EXPECT_FALSE(menu->trashRequested);
  EXPECT_FALSE(menu->addMapRequested);
  ASSERT_TRUE(clickItem(popup + "/Duplicate"));
  EXPECT_EQ(menu->toastText, "Duplicated \"Ring road\"");
  EXPECT_TRUE(fs::exists(home / "Documents/Maps/Ring road copy.json"));
  frame();
  EXPECT_EQ(menu->library.maps.size(), 3u);
}

TEST_F(StartModals, RemoveFromRecentDropsAnOtherRecentTile) {
  // Outside the map folders, so the file is listed through the recent list alone and lands in
  // otherRecent.
  const std::string away = canonicalPath(home.file("away/Far.json", "{}"));
  config.settings.recent.push_back({away, false, 1.7e9});
  open();
  menu->setPage(PageMaps);
  frame();
  ASSERT_EQ(menu->library.otherRecent.size(), 1u);
  const std::string popup = openTileMenu(away);
  ASSERT_FALSE(popup.empty());
  ASSERT_TRUE(clickItem(popup + "/Remove from recent"));
  frame();
  EXPECT_TRUE(menu->library.otherRecent.empty());
  EXPECT_TRUE(config.settings.recent.empty());
  // The entry is forgotten, but the file itself must stay.
  EXPECT_TRUE(fs::exists(away));
}

TEST_F(StartModals, RenameKeepsTheModalForABadNameAndSelectsTheRenamedTile) {
  const std::string ring = map("Ring road");
  map("Harbour");
  config.settings.recent.push_back({ring, false, 1.7e9});
  open();
  menu->setPage(PageMaps);
  // Sets the target and the request directly instead of going through the tile menu. The buffer is
  // emptied so that the typed text is the whole name.
  menu->tileTarget = ring;
  menu->renameBuffer[0] = '\0';
  menu->renameRequested = true;
  // The first frame takes the request and opens the modal; the second draws it once ImGui has
  // measured its contents. The other modal tests draw two frames for the same reason.
  frame();
  frame();
  ASSERT_TRUE(windowOpen("Rename"));
  type("Harbour");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(menu->toastText, "\"Harbour\" already exists.");
  EXPECT_TRUE(menu->toastIsError);
  EXPECT_TRUE(windowOpen("Rename"));

  // Cleared so that the last check shows the successful rename raises no toast, rather than
  // finding the old error.
  menu->toastText.clear();
  setText(menu->renameBuffer, "Loop");
  // The path reads as window, pushed ID, then label; "##b" is the label the buttons share, so the
  // ID before it tells them apart.
  ASSERT_TRUE(clickItem("Rename/ok/##b"));
  frame();
  EXPECT_FALSE(windowOpen("Rename"));
  const std::string loop = home / "Documents/Maps/Loop.json";
  EXPECT_TRUE(fs::exists(loop));
  EXPECT_EQ(menu->selectedPath, loop);
  // The recent entry has to follow the file, or it would point at a path that no longer exists.
  EXPECT_EQ(config.settings.recent.at(0).path, loop);
  EXPECT_TRUE(menu->toastText.empty());
}

TEST_F(StartModals, TrashModalMovesTheMapAndClearsTheSelection) {
  const std::string ring = map("Ring road");
  open();
  menu->setPage(PageMaps);
  menu->selectedPath = ring;
  menu->tileTarget = ring;
  menu->trashRequested = true;
  frame();
  frame();
  ASSERT_TRUE(windowOpen("Move to Trash"));
  // drawn() gives the text without spaces, so the expected strings are written without them.
  EXPECT_NE(drawn().find("Move\"Ringroad\"totheTrash?"), std::string::npos);
  ASSERT_TRUE(clickItem("Move to Trash/trash/##b"));
  frame();
  EXPECT_FALSE(windowOpen("Move to Trash"));
  EXPECT_FALSE(fs::exists(ring));
  // The Trash lies below XDG_DATA_HOME, which the fixture points into the temporary home, so the
  // real Trash is not touched.
  EXPECT_TRUE(fs::exists(home / "data/Trash/files/Ring road.json"));
  EXPECT_EQ(menu->toastText, "Moved \"Ring road\" to the Trash");
  EXPECT_TRUE(menu->selectedPath.empty());
  EXPECT_TRUE(menu->library.maps.empty());
}

TEST_F(StartModals, AddMapWithoutLooseMapsCannotAdd) {
  open();
  // "+" is the value for the New project row. With it and a valid name set, the lack of a map is
  // the one thing that blocks adding.
  menu->addProjectSelection = "+";
  setText(menu->addNewProjectName, "P");
  menu->addMapRequested = true;
  frame();
  frame();
  ASSERT_TRUE(windowOpen("Add map to project"));
  EXPECT_NE(drawn().find("Everymapisalreadyinaproject."), std::string::npos);
  key(GLFW_KEY_ENTER);
  // True means that the button was found and pressed, not that it did anything. Enter was tried
  // just before, so both ways in are covered.
  EXPECT_TRUE(clickItem("Add map to project/add/##b"));
  EXPECT_TRUE(windowOpen("Add map to project"));
  EXPECT_EQ(last.type, ActionNone);
  EXPECT_TRUE(fs::is_empty(config.paths.projects));
}

TEST_F(StartModals, TheOpenDocumentCannotMoveEvenWhenChosenBefore) {
  const std::string m = map("Meadow");
  open();
  state.documentOpen = true;
  state.documentPath = m;
  // Chosen without the list, so the refusal has to come from the modal's own check of the open
  // document.
  menu->addMapSelection = m;
  menu->addProjectSelection = "+";
  setText(menu->addNewProjectName, "P");
  menu->addMapRequested = true;
  frame();
  frame();
  EXPECT_NE(drawn().find("openintheeditor-closeitfirst"), std::string::npos);
  EXPECT_TRUE(clickItem("Add map to project/add/##b"));
  EXPECT_TRUE(windowOpen("Add map to project"));
  EXPECT_TRUE(fs::exists(m));
  // A refusal must come before any folder is made, or an empty project would be left behind.
  EXPECT_TRUE(fs::is_empty(config.paths.projects));
}

TEST_F(StartModals, AddMapProposesTheMapsNameAndShowsTheProjectAfterwards) {
  const std::string m = map("Meadow");
  open();
  menu->addMapRequested = true;
  frame();
  frame();
  const std::string projects = windowNamed("Add map to project/projects");
  ImGuiWindow* projectList = ImGui::FindWindowByName(projects.c_str());
  ASSERT_NE(projectList, nullptr);
  // Rows are keyed by what they stand for: the fixed text "New project" here, the map's full path
  // in the map list below.
  const std::optional<ImVec2> newRow =
      sweepTo(projects, ImHashStr("##row", 0, ImHashStr("New project", 0, projectList->ID)));
  ASSERT_TRUE(newRow);
  click(*newRow);
  EXPECT_EQ(menu->addProjectSelection, "+");
  const std::string maps = windowNamed("Add map to project/maps");
  ImGuiWindow* mapList = ImGui::FindWindowByName(maps.c_str());
  ASSERT_NE(mapList, nullptr);
  const std::optional<ImVec2> mapRow =
      sweepTo(maps, ImHashStr("##row", 0, ImHashStr(m.c_str(), 0, mapList->ID)));
  ASSERT_TRUE(mapRow);
  click(*mapRow);
  EXPECT_EQ(menu->addMapSelection, m);
  // The name field was never typed in, so picking the map fills it with the file's name without
  // folder and extension.
  EXPECT_STREQ(menu->addNewProjectName, "Meadow");
  // An empty map file has no terrain of its own: the default grid moves in.
  ASSERT_TRUE(clickItem("Add map to project/add/##b"));
  frame();
  EXPECT_FALSE(windowOpen("Add map to project"));
  const std::string folder = home / "Documents/Projects/Meadow";
  EXPECT_EQ(menu->toastText, "Moved \"Meadow\" into project \"Meadow\"");
  EXPECT_EQ(menu->page, PageProjects);
  EXPECT_EQ(menu->selectedPath, folder);
  EXPECT_FALSE(fs::exists(m));
  Project p;
  // Loading the folder proves that a readable project was written, not just that a folder was
  // made.
  ASSERT_TRUE(p.load(folder));
  EXPECT_EQ(p.maps.size(), 1u);
}

TEST_F(StartModals, NewMapPreviewsFollowSeedAndLookButNotTheTemplate) {
  open();
  frame();
  key({GLFW_KEY_N, true});
  ASSERT_TRUE(windowOpen("New map"));
  EXPECT_EQ(menu->templatePreviewRenders, 8);
  const std::string text = drawn();
  for (const char* part : {"Newmap", "Name", "Terrain", "Flat", "Hills", "Size", "512m", "Custom",
                           "Variation", "OpenStreetMap(.osm)...", "Savedin", "Createmap"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  struct Step {
    const char* what;
    std::function<void()> change;
    int32_t renders;
  };
  // The counts are running totals and the steps build on each other: 8 after opening, 16 after the
  // new seed, still 16 after the template change, 24 after the look changes, and no more when
  // nothing does.
  const Step steps[] = {
      {"new seed", [&] { menu->variationSeed += 1; }, 16},
      {"Flat", [&] { menu->terrainTemplate = 0; }, 16},
      {"look", [&] { config.settings.themeRevision += 1; }, 24},
      {"nothing", [] {}, 24},
  };
  for (const Step& s : steps) {
    s.change();
    frame();
    frame();
    EXPECT_EQ(menu->templatePreviewRenders, s.renders) << s.what;
  }
  EXPECT_EQ(drawn().find("Variation"), std::string::npos);  // Flat has none
}

TEST_F(StartModals, NewMapEnterCreatesWithTheSeedAndTheHeldCustomSize) {
  open();
  menu->openNewMapModal();
  frame();
  frame();
  menu->terrainTemplate = 0;
  // Above the largest int32_t, so it shows that the seed passes through the signed action field
  // with its bits kept: it arrives as -16.
  menu->variationSeed = 0xFFFFFFF0u;
  menu->sizeChoice = 4;
  menu->customSize[0] = 10.0f;
  menu->customSize[1] = 10000.0f;
  // Drawing writes the held sides back into the fields: 10 becomes 64 and 10000 becomes 8192. The
  // action below carries the same values.
  frame();
  EXPECT_EQ(menu->customSize[0], 64.0f);
  EXPECT_EQ(menu->customSize[1], 8192.0f);
  setText(menu->nameBuffer, " . ");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(menu->toastText, "Please give the map a name.");
  EXPECT_TRUE(windowOpen("New map"));
  EXPECT_EQ(last.type, ActionNone);
  setText(menu->nameBuffer, "a/b:c");
  // The keypad's Enter must confirm just as the main one did above.
  key(GLFW_KEY_KP_ENTER);
  EXPECT_FALSE(windowOpen("New map"));
  EXPECT_EQ(last.type, ActionNewMap);
  EXPECT_EQ(last.path, home / "Documents/Maps/a-b-c.json");
  EXPECT_EQ(last.templateIndex, 0);
  EXPECT_EQ(last.seed, int32_t(0xFFFFFFF0u));
  EXPECT_EQ(last.size.x, 64.0f);
  EXPECT_EQ(last.size.y, 8192.0f);
}

TEST_F(StartModals, ImportButtonsWithoutAFileDialogAskForThePath) {
  ScopedEnv noDialogs{"TARVANE_NO_DIALOGS", "1"};
  const std::string maps = home / "Documents/Maps";
  const struct {
    const char* button;
    const char* typed;
    const char* error;  // nullptr: the path opens
  } cases[] = {
      {"xodr", "/town.xodr", nullptr},
      {"osm", "/Streets.OSM", nullptr},
      {"xodr", "/height.png", "choose an OpenStreetMap (.osm) or OpenDRIVE (.xodr) file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + c.typed);
    last = AppAction{};
    open();
    menu->openNewMapModal();
    frame();
    frame();
    ASSERT_TRUE(clickItem(std::string("New map/") + c.button + "/##b"));
    frame();
    EXPECT_FALSE(windowOpen("New map"));
    ASSERT_TRUE(windowOpen("Import"));
    EXPECT_EQ(menu->importPathBuffer, config.paths.documents + "/");
    const std::string path = maps + c.typed;
    setText(menu->importPathBuffer, path.c_str());
    key(GLFW_KEY_ENTER);
    frame();
    if (c.error) {
      EXPECT_TRUE(windowOpen("Import"));
      EXPECT_EQ(last.type, ActionNone);
      EXPECT_NE(menu->importPathError.find(c.error), std::string::npos) << menu->importPathError;
      // After the refusal Escape closes the modal, and no action may come out of that either.
      key(GLFW_KEY_ESCAPE);
      frame();
      EXPECT_FALSE(windowOpen("Import"));
      EXPECT_EQ(last.type, ActionNone);
    } else {
      EXPECT_FALSE(windowOpen("Import"));
      EXPECT_EQ(last.type, ActionOpen);
      EXPECT_EQ(last.path, path);
    }
  }
}

// Without a file dialog, Open map, Open project and the folder links of the
// New map and New project modals ask for the path in a modal of their own.
TEST_F(StartModals, OpeningAndFolderLinksWithoutAFileDialogAskForThePath) {
  ScopedEnv noDialogs{"TARVANE_NO_DIALOGS", "1"};
  const std::string mapPath = map("Harbour");
  const std::string project = home.folder("Documents/Projects/Town");
  home.file("Documents/Projects/Town/project.json", "{}");
  const std::string elsewhere = home.folder("Elsewhere");
  const struct {
    const char* name;
    std::function<void(StartMenu&)> start;
    const char* under;  // the modal the path modal opens over, or none
    const char* link;   // clicked in it
    const char* modal;
    std::string startPath, typed;
    // A folder case expects a default AppAction, whose type is ActionNone: choosing a folder
    // changes the form and opens nothing.
    AppAction expected;  // the action taken, none for a folder
  } cases[] = {
      {"open map", [](StartMenu& m) { m.beginOpenMap(); }, nullptr, nullptr, "Open map",
       config.paths.maps + "/", mapPath, AppAction{ActionOpen, mapPath}},
      {"open project", [](StartMenu& m) { m.beginOpenProject(); }, nullptr, nullptr, "Open project",
       config.paths.projects + "/", project, AppAction{ActionOpen, project}},
      {"new map folder", [](StartMenu& m) { m.openNewMapModal(); }, "New map", "chdir", "Saved in",
       config.paths.maps, elsewhere, AppAction{}},
      {"new project folder", [](StartMenu& m) { m.openNewProjectModal(); }, "New project", "pchdir",
       "Saved in", config.paths.projects, elsewhere, AppAction{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    last = AppAction{};
    open();
    frame();
    c.start(*menu);
    frame();
    frame();
    if (c.under) {
      ASSERT_TRUE(clickItem(std::string(c.under) + "/" + c.link + "/##link"));
      frame();
    }
    ASSERT_TRUE(windowOpen(c.modal));
    // The field starts with the folder that fits the modal. The two opening modals add a slash so
    // that a name can follow; the folder modals show the bare path.
    EXPECT_EQ(menu->importPathBuffer, c.startPath);
    setText(menu->importPathBuffer, c.typed.c_str());
    key(GLFW_KEY_ENTER);
    frame();
    EXPECT_FALSE(windowOpen(c.modal));
    EXPECT_EQ(last.type, c.expected.type);
    EXPECT_EQ(last.path, c.expected.path);
    if (c.under) {
      // The modal below stays, with the folder typed, and the Enter was not its.
      EXPECT_TRUE(windowOpen(c.under));
      EXPECT_EQ(std::string(menu->folderBuffer), c.typed);
    }
  }
}

TEST_F(StartModals, NewProjectRefusesTakenAndEmptyNames) {
  home.folder("Documents/Projects/Town");
  open();
  menu->openNewProjectModal();
  frame();
  frame();
  ASSERT_TRUE(windowOpen("New project"));
  struct Case {
    const char* typed;
    const char* toast;
  };
  // ".." has nothing left once its dots are stripped, so it counts as empty. "Town" clashes with
  // the folder made above.
  const Case cases[] = {{"..", "Please give the project a name."},
                        {"Town", "A folder called \"Town\" already exists there."}};
  for (const Case& c : cases) {
    setText(menu->nameBuffer, c.typed);
    ASSERT_TRUE(clickItem("New project/create/##b")) << c.typed;
    EXPECT_EQ(menu->toastText, c.toast);
    EXPECT_TRUE(windowOpen("New project"));
  }
  // The refusals went through the button; the accepted name goes through Enter, so both are
  // covered with the modal still open from before.
  setText(menu->nameBuffer, "Village");
  key(GLFW_KEY_ENTER);
  EXPECT_EQ(last.type, ActionNewProject);
  EXPECT_EQ(last.path, home / "Documents/Projects/Village");
  EXPECT_EQ(last.name, "Village");
}

}  // namespace
}  // namespace tarvane
