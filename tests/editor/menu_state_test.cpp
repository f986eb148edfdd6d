/*
 * Checks the rules that decide which menu entries are shown, enabled or ticked, and what their
 * labels say. The functions under test read the editor's state and give back a flag, an id or a
 * text, so the tests change one part of that state and ask again. The last tests list the map
 * files of a real temporary folder.
 */
#include "editor/menu_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document_fixture.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

using MenuStateTest = DocumentTest;

// A node at the origin with `roads` roads running out of it.
uint32_t starNode(Network& net, int roads) {
  // Steps of 2.1 radians are close to a third of a circle, so up to three roads leave the centre
  // well apart, each to a new node of its own.
  const uint32_t centre = net.addNode(vec3(0.0f));
  for (int i = 0; i < roads; ++i) {
    const float angle = float(i) * 2.1f;
    const uint32_t end = net.addNode(vec3(std::cos(angle) * 40.0f, 0.0f, std::sin(angle) * 40.0f));
    net.addRoad(centre, end, Profile{});
  }
  return centre;
}

}  // namespace

TEST_F(MenuStateTest, OpenRecentNeedsTheSettingsAndIsOffWhenEmpty) {
  config.settings.recent.clear();
  // With settings but no recent files the entry stays visible and is merely off. The bare editor
  // below has no settings, so there the entry is hidden.
  EXPECT_TRUE(openRecentShown(editor));
  EXPECT_FALSE(openRecentEnabled(editor));
  config.settings.addRecent(home / "Documents/Maps/town.json", false);
  EXPECT_TRUE(openRecentEnabled(editor));
  EXPECT_TRUE(themeEntriesShown(editor));

  Editor bare(nullptr);
  EXPECT_FALSE(openRecentShown(bare));
  EXPECT_FALSE(openRecentEnabled(bare));
  EXPECT_FALSE(themeEntriesShown(bare));
}

TEST(MenuState, RecentLabelsNameTheLastElement) {
  const struct {
    const char* path;
    bool project;
    const char* label;
  } cases[] = {
      {"/home/u/Maps/town.json", false, "town.json"},
      {"/home/u/Projects/Valley", true, "[project] Valley"},
      {"/home/u/Projects/Valley/", true, "[project] Valley"},
      {"C:\\Users\\u\\Maps\\100%s.json", false, "100%s.json"},
      {"plain.json", false, "plain.json"},
  };
  // Both kinds of slash part the elements, a slash at the end is skipped, and a percent sign comes
  // through as plain text.
  for (const auto& c : cases) {
    RecentEntry entry;
    entry.path = c.path;
    entry.project = c.project;
    EXPECT_EQ(recentLabel(entry), c.label) << c.path;
  }
}

TEST_F(MenuStateTest, SaveAsksForAPathOnlyForANeverSavedMap) {
  EXPECT_TRUE(saveAsksForPath(editor));
  const std::string path = writeMap(home / "Documents/Maps/town.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  EXPECT_FALSE(saveAsksForPath(editor));
}

TEST_F(MenuStateTest, EditEntriesFollowTheHistoriesAndTheSelection) {
  EXPECT_FALSE(undoEnabled(editor));
  EXPECT_FALSE(redoEnabled(editor));
  EXPECT_FALSE(deleteSelectionEnabled(editor));
  edit();
  EXPECT_TRUE(undoEnabled(editor));
  editor.undo();
  EXPECT_FALSE(undoEnabled(editor));
  EXPECT_TRUE(redoEnabled(editor));
  // The list of chosen items and the single selected item each suffice, so the list is cleared
  // before the second is tried.
  editor.selection.push_back(ItemRef{ItemNode, 1, -1});
  EXPECT_TRUE(deleteSelectionEnabled(editor));
  editor.selection.clear();
  editor.selected = ItemRef{ItemRoad, 1, -1};
  EXPECT_TRUE(deleteSelectionEnabled(editor));
}

TEST_F(MenuStateTest, TheJunctionEditorWantsASelectedJunction) {
  // Both centres lie at the origin, so only id and road count tell them apart. The candidate is
  // the selected node even with two roads; to enable the editor the node must also exist, not be
  // split, and have more than two roads.
  const uint32_t two = starNode(editor.network, 2);
  const uint32_t three = starNode(editor.network, 3);
  EXPECT_EQ(junctionEditorCandidate(editor), 0u);
  EXPECT_FALSE(junctionEditorEnabled(editor));

  editor.selected = ItemRef{ItemNode, two, -1};
  EXPECT_EQ(junctionEditorCandidate(editor), two);
  EXPECT_FALSE(junctionEditorEnabled(editor));

  editor.selected = ItemRef{ItemNode, three, -1};
  EXPECT_TRUE(junctionEditorEnabled(editor));
  editor.network.findNode(three)->split = true;
  EXPECT_FALSE(junctionEditorEnabled(editor));

  // A road selected is no node; a node since deleted is none.
  editor.selected = ItemRef{ItemRoad, editor.network.roads.front().id, -1};
  EXPECT_EQ(junctionEditorCandidate(editor), 0u);
  editor.selected = ItemRef{ItemNode, 999999, -1};
  EXPECT_FALSE(junctionEditorEnabled(editor));

  // Without a selected node, the Traffic tool's only chosen node; two are none.
  editor.selected = ItemRef{};
  editor.traffic.nodes = {three};
  EXPECT_EQ(junctionEditorCandidate(editor), three);
  editor.traffic.nodes = {three, two};
  EXPECT_EQ(junctionEditorCandidate(editor), 0u);
}

TEST_F(MenuStateTest, TheModesSwitchEntriesAndTheLabel) {
  // Project mode shares the edit label but not the tick, and it turns the other entries off.
  const struct {
    int32_t mode;
    bool enabled;
    bool editTicked;
    const char* label;
  } cases[] = {
      {ModeView, true, false, "  VIEW MODE  "},
      {ModeEdit, true, true, "  EDIT MODE  "},
      {ModeProject, false, false, "  EDIT MODE  "},
  };
  for (const auto& c : cases) {
    editor.mode = c.mode;
    EXPECT_EQ(mapMenuEnabled(editor), c.enabled) << c.mode;
    EXPECT_EQ(checkMenuEnabled(editor), c.enabled) << c.mode;
    EXPECT_EQ(heightmapImportEnabled(editor), c.enabled) << c.mode;
    EXPECT_EQ(viewEntriesEnabled(editor), c.enabled) << c.mode;
    EXPECT_EQ(editModeTicked(editor), c.editTicked) << c.mode;
    EXPECT_STREQ(modeLabel(editor), c.label) << c.mode;
  }
}

TEST_F(MenuStateTest, LineworkIsTickedOnlyWithoutTheSemanticLook) {
  EXPECT_FALSE(lineworkTicked(editor));
  editor.linework = true;
  EXPECT_TRUE(lineworkTicked(editor));
  editor.semanticLook = true;
  EXPECT_FALSE(lineworkTicked(editor));
}

TEST_F(MenuStateTest, TheTitleKeepsPercentSignsAndMarksEdits) {
  const std::string path = writeMap(home / "Documents/Maps/100%s.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  EXPECT_EQ(menuBarTitle(editor), "100%s");
  edit();
  editor.dirty = true;
  EXPECT_EQ(menuBarTitle(editor), "100%s *");
  // Samples stand on both edges, so 257 of them make 256 cells of 2 m, or 512 m, and 129 make 256
  // m. The summary leaves out the star although the map is marked as changed.
  editor.network.terrain.resX = 257;
  editor.network.terrain.resZ = 129;
  editor.network.terrain.cell = 2.0f;
  EXPECT_EQ(mapSummary(editor), "100%s: 512 x 256 m");
}

TEST_F(MenuStateTest, ProjectEntriesNeedAnOpenProject) {
  EXPECT_FALSE(projectEntriesEnabled(editor));
  EXPECT_FALSE(addOpenMapEnabled(editor));
  // Clearing this flag alone turns the tour off, and setting it turns the tour on with no project
  // open.
  editor.hasDocument = false;
  EXPECT_FALSE(tourEnabled(editor));
  editor.hasDocument = true;
  EXPECT_TRUE(tourEnabled(editor));
}

TEST(MapFileList, ListsExactlyJsonFilesInPathOrder) {
  TempFolder maps;
  // The names are created out of order. A capital ending, a longer ending and a folder with a
  // fitting name must be left out, and digits sort before letters, so 100%s.json comes first.
  for (const char* name : {"c.json", "a.json", "B.JSON", "d.txt", "e.json.bak", "100%s.json"})
    maps.file(name);
  maps.folder("folder.json");
  const std::vector<std::string> files = listMapFiles(maps.str());
  const std::vector<std::string> expected = {maps / "100%s.json", maps / "a.json", maps / "c.json"};
  EXPECT_EQ(files, expected);
}

TEST(MapFileList, AMissingOrUnreadableFolderListsNothing) {
  TempFolder maps;
  EXPECT_TRUE(listMapFiles(maps / "missing").empty());
  EXPECT_TRUE(listMapFiles("").empty());
  const std::string locked = maps.folder("locked");
  maps.file("locked/a.json");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  // Root reads any folder: the lock holds only for others.
  if (geteuid() != 0) {
    EXPECT_TRUE(listMapFiles(locked).empty());
  }
  // Access is given back so that the same folder can be listed again, now with its file.
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(listMapFiles(locked), std::vector<std::string>{maps / "locked/a.json"});
}
