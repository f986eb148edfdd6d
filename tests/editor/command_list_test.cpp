#include "editor/command_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "document_fixture.h"

using namespace tarvane;

namespace {

struct CommandListTest : DocumentTest {
  void openMap() { ASSERT_TRUE(editor.openPath(writeMap(home / "Documents/Maps/row.json", 3))); }
  std::vector<EditorCommand> list() { return editor.commands(); }
  // The command of that name; fails the test when there is none.
  EditorCommand named(const std::string& name) {
    for (EditorCommand& c : editor.commands())
      if (c.name == name) return c;
    ADD_FAILURE() << "no command " << name;
    return {};
  }
  static Finding fixable(int i) {
    Finding f;
    f.message = "finding " + std::to_string(i);
    f.fixes.push_back(makeFix(18, "Open the Traffic tool", 1));
    f.fixes.push_back(makeFix(3, "Mend " + std::to_string(i), 1));
    return f;
  }
};

}  // namespace

TEST_F(CommandListTest, ProjectModeLeavesOnlyTheCommandsThatNeedNoMap) {
  openMap();
  editor.mode = ModeProject;
  const std::set<std::string> free = {"Open map...",
                                      "New map...",
                                      "Main menu",
                                      "Import OpenStreetMap (.osm) as a new map...",
                                      "Import OpenDRIVE (.xodr) as a new map...",
                                      "Hide the UI",
                                      "Controls",
                                      "Interface size and accessibility..."};
  // Commands with a reason of their own about history or selection.
  const std::set<std::string> own = {"Undo",
                                     "Redo",
                                     "Delete selection",
                                     "Copy selected roads",
                                     "Reverse the selected road",
                                     "Match the neighbouring road's lanes",
                                     "Junction Editor"};
  size_t common = 0;
  for (const EditorCommand& c : list()) {
    if (free.count(c.name)) {
      EXPECT_EQ(c.disabledReason, "") << c.name;
    } else if (!own.count(c.name)) {
      EXPECT_EQ(c.disabledReason, "Open a map first") << c.name;
      ++common;
    }
  }
  EXPECT_GT(common, 40u);

  // Without any map the same holds outside the project view.
  editor.mode = ModeEdit;
  editor.closeDocument();
  EXPECT_EQ(named("Save").disabledReason, "Open a map first");
  EXPECT_EQ(named("Open map...").disabledReason, "");
}

TEST_F(CommandListTest, TheListRunsInItsOrderWithTheToolsFirst) {
  openMap();
  const std::vector<EditorCommand> all = list();
  ASSERT_GT(all.size(), 30u);
  EXPECT_EQ(all[0].name, "Select tool");
  EXPECT_STREQ(all[0].shortcut, "1");
  EXPECT_EQ(all[0].picture, 0);
  EXPECT_EQ(all[12].name, "Delete tool");
  EXPECT_STREQ(all[12].shortcut, "");
  EXPECT_EQ(all[13].name, "Save");
  EXPECT_EQ(all[21].name, "Export glTF binary (.glb)...");
  EXPECT_EQ(all[21].category, "Export");
  EXPECT_EQ(all[32].name, "Export OpenSCENARIO 2.0 (.osc)...");
  EXPECT_EQ(all[33].name, "Undo");
  EXPECT_EQ(all.back().name, "Interface size and accessibility...");
  EXPECT_EQ(all.back().category, "Settings");
}

TEST_F(CommandListTest, UndoAndRedoSayWhenThereIsNothing) {
  openMap();
  EXPECT_EQ(named("Undo").disabledReason, "Nothing to undo");
  EXPECT_EQ(named("Redo").disabledReason, "Nothing to redo");
  edit();
  EXPECT_EQ(named("Undo").disabledReason, "");
  named("Undo").action();
  EXPECT_EQ(named("Redo").disabledReason, "");
  EXPECT_EQ(named("Undo").disabledReason, "Nothing to undo");
}

TEST_F(CommandListTest, FortyFixableFindingsGiveThirtyFixesInOrder) {
  openMap();
  Finding toolOnly;
  toolOnly.message = "only a tool";
  toolOnly.fixes.push_back(makeFix(19, "Open the Scenarios tool", 1));
  editor.validation.findings.push_back(toolOnly);
  for (int i = 0; i < 40; ++i) editor.validation.findings.push_back(fixable(i));
  std::vector<std::string> fixes;
  for (const EditorCommand& c : list())
    if (c.category == "Fix") {
      fixes.push_back(c.name);
      EXPECT_EQ(c.icon, 31);
      EXPECT_EQ(c.disabledReason, "");
    }
  ASSERT_EQ(fixes.size(), 30u);
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(fixes[size_t(i)], "Mend " + std::to_string(i) + ": finding " + std::to_string(i));
}

TEST_F(CommandListTest, LongMessagesAreCutAtSeventyCharacters) {
  const std::string seventy(70, 'm');
  EXPECT_EQ(fixCommandName("Fix", seventy), "Fix: " + seventy);
  EXPECT_EQ(fixCommandName("Fix", seventy + "x"), "Fix: " + seventy + "...");
  EXPECT_EQ(fixCommandName("Fix", ""), "Fix: ");
}

TEST_F(CommandListTest, ReverseTakesTheRoadOfASelectedCurvePoint) {
  openMap();
  Road& road = editor.network.roads.front();
  road.ctrl.push_back(vec3(15.0f, 0.0f, 4.0f));
  const uint32_t id = road.id, a = road.a, b = road.b;
  EXPECT_EQ(named("Reverse the selected road").disabledReason, "Select a road first");

  editor.selected = ItemRef{ItemCurvePoint, id, 0};
  const EditorCommand reverse = named("Reverse the selected road");
  ASSERT_EQ(reverse.disabledReason, "");
  // The id was taken when the list was built: a later selection change is not followed.
  editor.selected = ItemRef{};
  reverse.action();
  const Road* after = editor.network.findRoad(id);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->a, b);
  EXPECT_EQ(after->b, a);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(CommandListTest, ViewNamesFollowTheState) {
  openMap();
  const struct {
    bool top;
    int32_t mode;
    bool interface;
    const char* view;
    const char* modeName;
    const char* ui;
  } cases[] = {
      {false, ModeEdit, true, "2D view", "View mode", "Hide the UI"},
      {true, ModeView, false, "3D view", "Edit mode", "Show the UI"},
  };
  for (const auto& c : cases) {
    editor.topView = c.top;
    editor.mode = c.mode;
    editor.showInterface = c.interface;
    std::set<std::string> names;
    for (const EditorCommand& command : list()) names.insert(command.name);
    EXPECT_TRUE(names.count(c.view)) << c.view;
    EXPECT_TRUE(names.count(c.modeName)) << c.modeName;
    EXPECT_TRUE(names.count(c.ui)) << c.ui;
  }
  // The mode command turns View into Edit.
  named("Edit mode").action();
  EXPECT_EQ(editor.mode, ModeEdit);
}

TEST_F(CommandListTest, ScenariosRoutesAndToolsAct) {
  openMap();
  editor.network.scenarios.resize(2);
  editor.network.scenarios[1].name = "Cut-in %s";
  editor.network.routes.resize(1);
  editor.network.routes[0].name = "North";
  editor.mode = ModeView;
  named("Scenario: Cut-in %s").action();
  EXPECT_EQ(editor.tool, ToolScenarios);
  EXPECT_EQ(editor.mode, ModeEdit);
  const EditorCommand autopilot = named("Autopilot the route: North");
  EXPECT_EQ(autopilot.category, "Drive");
  named("Roads tool").action();
  EXPECT_EQ(editor.tool, ToolRoads);
  // An export command opens the popup on its format.
  named("Export USD scene (.usda)...").action();
  EXPECT_EQ(editor.exportFormat, 10);
  EXPECT_TRUE(editor.exportPopupRequested);
  named("Controls").action();
  EXPECT_TRUE(editor.showControlsHelp);
  named("Interface size and accessibility...").action();
  EXPECT_TRUE(editor.showAccessibility);
}
