/*
 * Checks the editor's command list: its names and order, when an entry is disabled and for what
 * reason, and what its action does. The first tests open a small map and look commands up by name,
 * building a new list for each lookup, because names, reasons and captured ids belong to the
 * moment the list was built. The last test builds a richer map, runs each listed command on a
 * newly opened copy of it, and compares the map text and the history counts before and after with
 * what a table row expects.
 */
#include "editor/command_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "document_fixture.h"
#include "editor/tool_table.h"
#include "export/export_formats.h"
#include "files/map_file.h"
#include "support/drive_maps.h"

using namespace tarvane;

namespace {

struct CommandListTest : DocumentTest {
  // The assertion is fatal only inside this helper: on failure it returns from here, and the
  // calling test goes on with the next statement.
  void openMap() { ASSERT_TRUE(editor.openPath(writeMap(home / "Documents/Maps/row.json", 3))); }
  std::vector<EditorCommand> list() { return editor.commands(); }
  // The command of that name; fails the test when there is none.
  EditorCommand named(const std::string& name) {
    // The list is built anew on each call, so the returned copy reflects the mode, selection and
    // history of this moment. A caller that changes state must call again to see the new reason.
    for (EditorCommand& c : editor.commands())
      if (c.name == name) return c;
    // A fatal assertion needs a function that returns void, so a missing name is recorded as a
    // non-fatal failure and an empty command goes back to the caller.
    ADD_FAILURE() << "no command " << name;
    return {};
  }
  // Each finding carries two fixes, the one that merely opens a tool first. The test below expects
  // one command per finding, named after the "Mend" fix, so the list has to look past the first
  // entry.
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
  // The map stays open here, so it is the mode alone that must give the commands the "Open a map
  // first" reason.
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
  // Counts the commands that gave the shared reason. Without the check after the loop, an empty or
  // very short list would pass with hardly anything compared.
  size_t common = 0;
  for (const EditorCommand& c : list()) {
    if (free.count(c.name)) {
      EXPECT_EQ(c.disabledReason, "") << c.name;
    } else if (!own.count(c.name)) {
      // A command in neither set must give exactly this text. A new command that works without a
      // map therefore has to be added to `free`, and one with its own reason to `own`.
      EXPECT_EQ(c.disabledReason, "Open a map first") << c.name;
      ++common;
    }
  }
  EXPECT_GT(common, 40u);

  // Without any map the same holds outside the project view.
  editor.mode = ModeEdit;
  // Closing the document takes away the map while the mode is Edit, which is the other way to
  // reach the same reason.
  editor.closeDocument();
  EXPECT_EQ(named("Save").disabledReason, "Open a map first");
  EXPECT_EQ(named("Open map...").disabledReason, "");
}

TEST_F(CommandListTest, TheListRunsInItsOrderWithTheToolsFirst) {
  openMap();
  const std::vector<EditorCommand> all = list();
  ASSERT_GT(all.size(), 30u);
  // The positions are fixed on purpose: tools run from 0 to 12, Save follows at 13, exports run
  // from 21 to 32 and Undo comes at 33. Inserting a command before one of these shifts the later
  // numbers.
  EXPECT_EQ(all[0].name, "Select tool");
  // Shortcuts are compared as C strings, by content and not by pointer. This also means that a
  // tool without a key must give an empty string, since a null pointer would not compare equal to
  // "".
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
  // One edit gives exactly one undo step. Running Undo moves it to the redo side, so the two
  // reasons trade places, and each is read from a list built after the change.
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
  // This finding comes first and offers nothing but opening a tool. It must neither give a command
  // nor use up one of the thirty places, or the names below would no longer start at "Mend 0".
  editor.validation.findings.push_back(toolOnly);
  for (int i = 0; i < 40; ++i) editor.validation.findings.push_back(fixable(i));
  std::vector<std::string> fixes;
  for (const EditorCommand& c : list())
    if (c.category == "Fix") {
      fixes.push_back(c.name);
      EXPECT_EQ(c.icon, 31);
      EXPECT_EQ(c.disabledReason, "");
    }
  // Forty findings qualify and thirty are kept, so findings 30 to 39 are dropped. The size must be
  // asserted before the loop indexes up to 29.
  ASSERT_EQ(fixes.size(), 30u);
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(fixes[size_t(i)], "Mend " + std::to_string(i) + ": finding " + std::to_string(i));
}

TEST_F(CommandListTest, LongMessagesAreCutAtSeventyCharacters) {
  const std::string seventy(70, 'm');
  // Exactly 70 characters is still whole. With 71 the message keeps its first 70 and gains three
  // dots, so the shortened message is 73 characters long, not counting the "Fix: " in front.
  EXPECT_EQ(fixCommandName("Fix", seventy), "Fix: " + seventy);
  EXPECT_EQ(fixCommandName("Fix", seventy + "x"), "Fix: " + seventy + "...");
  EXPECT_EQ(fixCommandName("Fix", ""), "Fix: ");
}

TEST_F(CommandListTest, ReverseTakesTheRoadOfASelectedCurvePoint) {
  openMap();
  Road& road = editor.network.roads.front();
  // Written straight into the network, without passing through the history. That is why the single
  // undo step counted at the end can belong only to the reversal.
  road.ctrl.push_back(vec3(15.0f, 0.0f, 4.0f));
  // Copied as plain values, because the action edits the network and the road has to be looked up
  // again by its id afterwards.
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
  // Reversing swaps the end nodes while the road keeps its id, so what was stored as `b` is now
  // the start.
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
  // Each name tells what running the command would bring, not what is on now: with `topView` false
  // the entry reads "2D view", and with the interface hidden it reads "Show the UI". The loop
  // leaves the editor in the state of the last row, and the "Edit mode" lookup after it relies on
  // that row being in View mode.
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
  // The percent sign must reach the command name untouched. If the name were used as a format
  // string, the lookup of "Scenario: Cut-in %s" would not find it.
  editor.network.scenarios[1].name = "Cut-in %s";
  editor.network.routes.resize(1);
  editor.network.routes[0].name = "North";
  // Starting in View mode makes the later check for Edit mode meaningful, since the scenario
  // command has to switch it.
  editor.mode = ModeView;
  named("Scenario: Cut-in %s").action();
  EXPECT_EQ(editor.tool, ToolScenarios);
  EXPECT_EQ(editor.mode, ModeEdit);
  // Only the category is looked at here; starting the drive is left to the table test, which also
  // ends it.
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

namespace {

// A map on which every command can run: a junction at b with a road on to
// c and one to d, a road a-b that continues e-a (three lanes against two), a
// fixable finding, two scenarios and a route.
struct CommandTableTest : CommandListTest {
  uint32_t a = 0, b = 0, d = 0, roadAB = 0, roadBD = 0;
  // Held as a member so that it lives as long as the fixture and spans all the rounds in which the
  // table test calls `SetUp` again.
  ScopedEnv inAppDialogs{"TARVANE_SCRIPT", std::string("1")};
  std::vector<std::string> hooked;  // the interface hooks called, in order

  // Runs once before the test and again for each command in the table. Whatever a command changes
  // and the next one depends on must therefore be put back here or in `TearDown`.
  void SetUp() override {
    Network net;
    const uint32_t e = net.addNode(vec3(-60.0f, 0.0f, 0.0f));
    a = net.addNode(vec3(0.0f));
    b = net.addNode(vec3(60.0f, 0.0f, 0.0f));
    const uint32_t c = net.addNode(vec3(120.0f, 0.0f, 0.0f));
    d = net.addNode(vec3(60.0f, 0.0f, 60.0f));
    Profile wide = twoLaneRoad();
    // Repeating the last lane makes e-a one lane wider than a-b, the difference that the command
    // matching the neighbour's lanes needs. The profile is refitted once its lanes have changed.
    wide.lanes.push_back(wide.lanes.back());
    wide.fitToLanes();
    net.addRoad(e, a, wide);
    roadAB = net.addRoad(a, b, twoLaneRoad());
    const uint32_t roadBC = net.addRoad(b, c, twoLaneRoad());
    roadBD = net.addRoad(b, d, twoLaneRoad());
    net.scenarios.resize(2);
    net.scenarios[0].name = "Merge";
    net.scenarios[1].name = "Cut-in";
    Route route;
    route.name = "North";
    route.points = {LanePos{roadBC, 1, 5.0f, 0.0f}, LanePos{roadBC, 1, 50.0f, 0.0f}};
    net.routes.push_back(route);
    const std::string path = home / "Documents/Maps/table.json";
    std::string error;
    // The map goes through a file so that the document has a path to save to. The ids taken above
    // are used after loading too, so the tests rely on the file keeping them.
    ASSERT_TRUE(saveMapFile(net, path, &error)) << error;
    ASSERT_TRUE(editor.openPath(path)) << editor.lastError;
    Finding finding;
    finding.message = "lanes run against the road";
    finding.fixes.push_back(makeFix(4, "Turn the lanes", roadAB));
    // Set after opening and replacing the whole list, so the planted finding is the only source of
    // "Fix" commands and a single table row covers them.
    editor.validation.findings = {finding};

    // A static pointer lets the lambdas below record calls without capturing anything. It is aimed
    // at this fixture's vector on each `SetUp`, and the vector is emptied so that a hook row sees
    // just its own call.
    static std::vector<std::string>* calls = nullptr;
    hooked.clear();
    calls = &hooked;
    CommandHooks& hooks = commandHooks();
    // Answers yes without a real clipboard, because the table expects "Paste roads" to be enabled.
    hooks.clipboardHasRoads = [] { return true; };
    hooks.copyRoads = [](Editor&) { calls->push_back("copy"); };
    hooks.pasteRoads = [](Editor&) { calls->push_back("paste"); };
    hooks.toggleMeasure = [](Editor&) { calls->push_back("measure"); };
  }
  void TearDown() override {
    // The autopilot command leaves a drive running, which must end before the next map is opened.
    if (editor.drive) editor.endDrive();
    // The hooks are reached through a free function and outlive the fixture. Left in place, they
    // would write through a pointer to a vector that no longer exists.
    commandHooks() = CommandHooks{};
  }
};

// What a command does to the map and its history.
enum class MapEffect { None, OneStep, Undone, Redone };

// One row of the table. `setup` runs before the map text and history counts are taken, so edits
// made there do not count as the command's own, and `expect` runs after the action.
struct CommandCase {
  const char* name;  // a whole name, or the start of the names of a family ending in '*'
  std::function<void(CommandTableTest&)> setup;
  MapEffect map;
  std::function<void(CommandTableTest&)> expect;
};

// Besides a trailing star for a prefix, a leading star matches the end of a name: "* tool" covers
// "Roads tool" by comparing its last five characters with " tool". The length check comes first
// because a shorter name would make the subtraction wrap around.
bool covers(const CommandCase& c, const std::string& name) {
  const std::string pattern = c.name;
  if (!pattern.empty() && pattern.back() == '*')
    return name.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  if (!pattern.empty() && pattern.front() == '*')
    return name.size() >= pattern.size() - 1 &&
           name.compare(name.size() - (pattern.size() - 1), std::string::npos, pattern, 1) == 0;
  return name == pattern;
}

// Fills the places where a row needs no preparation or no further check, because calling an empty
// `std::function` would throw.
void nothing(CommandTableTest&) {}

void selectRoad(CommandTableTest& t) { t.editor.selected = ItemRef{ItemRoad, t.roadAB, -1}; }

void selectJunction(CommandTableTest& t) { t.editor.selected = ItemRef{ItemNode, t.b, -1}; }

}  // namespace

// The table must cover each command the list holds, so a new command fails here until it gets a
// row. Rows for a family share one check, and the loop then compares the tool or export format
// with the name itself.
TEST_F(CommandTableTest, EveryCommandDoesWhatItsNameSays) {
  const std::vector<CommandCase> cases = {
      {"* tool", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_EQ(t.editor.mode, ModeEdit); }},
      {"Save", [](CommandTableTest& t) { t.editor.dirty = true; }, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_FALSE(t.editor.dirty); }},
      {"Save as...", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.saveMapRequested); }},
      {"Open map...", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.openMapRequested); }},
      {"New map...", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_EQ(t.editor.request, RequestNewMap); }},
      {"Main menu", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_EQ(t.editor.request, RequestStartScreen); }},
      {"Import *", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.importModal.requested); }},
      {"Export *", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.exportPopupRequested); }},
      {"Undo", [](CommandTableTest& t) { t.edit(); }, MapEffect::Undone, nothing},
      {"Redo",
       [](CommandTableTest& t) {
         // The edit is made and taken back before the counts are read, so the command starts with
         // one step waiting to be redone.
         t.edit();
         t.editor.undo();
       },
       MapEffect::Redone, nothing},
      {"History and snapshots", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.historyOpen); }},
      {"Delete selection",
       [](CommandTableTest& t) {
         t.editor.selected = ItemRef{ItemRoad, t.roadBD, -1};
       },
       MapEffect::OneStep,
       [](CommandTableTest& t) { EXPECT_EQ(t.editor.network.findRoad(t.roadBD), nullptr); }},
      {"Copy selected roads", selectRoad, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_EQ(t.hooked, std::vector<std::string>{"copy"}); }},
      {"Paste roads", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_EQ(t.hooked, std::vector<std::string>{"paste"}); }},
      {"Reverse the selected road", selectRoad, MapEffect::OneStep,
       [](CommandTableTest& t) { EXPECT_EQ(t.editor.network.findRoad(t.roadAB)->a, t.b); }},
      {"Match the neighbouring road's lanes", selectRoad, MapEffect::OneStep,
       [](CommandTableTest& t) {
         // Node a joins only e-a and a-b, so the neighbour to match is e-a with its three lanes.
         EXPECT_EQ(t.editor.network.findRoad(t.roadAB)->profile.lanes.size(), 3u);
       }},
      {"2D view", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.topView); }},
      {"View mode", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_EQ(t.editor.mode, ModeView); }},
      {"Linework look", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.linework); }},
      {"Semantic look", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.semanticLook); }},
      {"Frame selection / all",
       [](CommandTableTest& t) {
         t.editor.selected = ItemRef{ItemNode, t.d, -1};
       },
       MapEffect::None,
       [](CommandTableTest& t) {
         // Node d lies at x 60, z 60, while the middle of the whole map is near x 30, z 30.
         // Framing everything instead of the selection would miss the tolerance of 1.
         EXPECT_NEAR(t.editor.camera.target.x, 60.0f, 1.0f);
         EXPECT_NEAR(t.editor.camera.target.z, 60.0f, 1.0f);
       }},
      {"Hide the UI", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_FALSE(t.editor.showInterface); }},
      {"Traffic overlay (every road)", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.trafficOverlay); }},
      {"Compare with a snapshot or map...", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.compareOpen); }},
      {"Georeference and underlays...", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.georeferenceOpen); }},
      {"Map size...", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.inspector.mapSizeRequest); }},
      {"Validation", nothing, MapEffect::None,
       [](CommandTableTest& t) {
         EXPECT_TRUE(t.editor.showValidation);
         // Opening the panel only marks the report as out of date, unlike the deep check in the
         // next row, which must leave it up to date.
         EXPECT_TRUE(t.editor.validationStale);
       }},
      {"Deep check now (OpenDRIVE)", [](CommandTableTest& t) { t.editor.validationStale = true; },
       MapEffect::None,
       [](CommandTableTest& t) {
         EXPECT_TRUE(t.editor.showValidation);
         // It ran: the report is the map's own, not the planted finding.
         EXPECT_FALSE(t.editor.validationStale);
         for (const Finding& f : t.editor.validation.findings)
           EXPECT_NE(f.message, "lanes run against the road");
       }},
      {"Junction Editor", selectJunction, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_EQ(t.editor.junctionEditor.node, t.b); }},
      {"OpenDRIVE inspector", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.showOdrInspector); }},
      {"Measure (ruler, grade, radius, sight distance)", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_EQ(t.hooked, std::vector<std::string>{"measure"}); }},
      {"Turn the lanes: *", nothing, MapEffect::OneStep,
       [](CommandTableTest& t) {
         EXPECT_EQ(t.editor.network.findRoad(t.roadAB)->profile.lanes[0].dir, 1);
       }},
      {"Scenario: Cut-in", nothing, MapEffect::None,
       [](CommandTableTest& t) {
         EXPECT_EQ(t.editor.tool, ToolScenarios);
         EXPECT_EQ(t.editor.mode, ModeEdit);
         // Scenarios are selected by position: "Cut-in" is the second one added in `SetUp`, so its
         // index is 1.
         EXPECT_EQ(t.editor.scenarioPanel.selectedScenario, 1);
       }},
      {"Scenario: Merge", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_EQ(t.editor.scenarioPanel.selectedScenario, 0); }},
      {"Drop a car and drive...", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.dropCarArmed); }},
      {"Routes: waypoints joined by the legal route", nothing, MapEffect::None,
       [](CommandTableTest& t) {
         EXPECT_EQ(t.editor.tool, ToolTraffic);
         EXPECT_EQ(t.editor.mode, ModeEdit);
         EXPECT_TRUE(t.editor.infrastructure.routesMode);
       }},
      {"Autopilot the route: North", nothing, MapEffect::None,
       [](CommandTableTest& t) {
         ASSERT_NE(t.editor.drive, nullptr);
         EXPECT_EQ(t.editor.navRouteIndex, 0);
       }},
      {"Controls", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.showControlsHelp); }},
      {"Take the tour", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.tour.active); }},
      {"Interface size and accessibility...", nothing, MapEffect::None,
       [](CommandTableTest& t) { EXPECT_TRUE(t.editor.showAccessibility); }},
  };

  // Every command of the list, each on the map as it was opened.
  std::vector<std::string> names;
  // Only the names are kept. The commands themselves may hold ids and state from the time they
  // were built, so each is looked up again once its map has been reopened and prepared.
  for (const EditorCommand& c : list()) names.push_back(c.name);
  ASSERT_GT(names.size(), 60u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const CommandCase* found = nullptr;
    // The search does not stop at the first hit, so the last matching row wins. A special row that
    // a family pattern also covers must stand after that family.
    for (const CommandCase& c : cases)
      if (covers(c, name)) found = &c;
    ASSERT_NE(found, nullptr) << "no row of the table covers the command";
    // Called by hand to start the command from a new map, with default hooks put back and no drive
    // running. The fixture and its `editor` stay the same objects throughout.
    TearDown();
    SetUp();
    const bool toolRow = covers(CommandCase{"* tool"}, name);
    const bool toolCommand =
        toolRow || name.rfind("Scenario: ", 0) == 0 || name.rfind("Routes: ", 0) == 0;
    if (toolCommand) editor.mode = ModeView;  // it must bring the Edit mode
    found->setup(*this);
    // Comparing the map as text shows a change anywhere in what is written out, not just in the
    // item the row looks at.
    const std::string before = mapToJsonText(editor.network, -1, false);
    const size_t undo = editor.undoStepCount(), redo = editor.redoStepCount();
    const EditorCommand command = named(name);
    // The map and the row's `setup` together must make the command available, otherwise the action
    // would run in a state the list forbids.
    ASSERT_EQ(command.disabledReason, "");
    command.action();
    // Catches a command that is listed and enabled but does no more than report this status.
    EXPECT_NE(editor.statusText, "Not available yet");
    const bool changed = mapToJsonText(editor.network, -1, false) != before;
    // The counts are compared with those from before the action. For Undo, one step goes from 1 to
    // 0 while the redo count goes from 0 to 1; an edit must cost exactly one step, so that one
    // undo takes it back.
    switch (found->map) {
      case MapEffect::None:
        EXPECT_FALSE(changed);
        EXPECT_EQ(editor.undoStepCount(), undo);
        break;
      case MapEffect::OneStep:
        EXPECT_TRUE(changed);
        EXPECT_EQ(editor.undoStepCount(), undo + 1);
        break;
      case MapEffect::Undone:
        EXPECT_TRUE(changed);
        EXPECT_EQ(editor.undoStepCount(), undo - 1);
        EXPECT_EQ(editor.redoStepCount(), redo + 1);
        break;
      case MapEffect::Redone:
        EXPECT_TRUE(changed);
        EXPECT_EQ(editor.redoStepCount(), redo - 1);
        break;
    }
    found->expect(*this);
    if (toolRow) {
      // One row serves all the tools, so the right tool is checked here: after "Roads tool" the
      // active tool's table name must be "Roads".
      EXPECT_EQ(std::string(toolInfo(editor.tool).name) + " tool", name);
    }
    if (name.rfind("Export ", 0) == 0) {
      // The format name carries the extension and the dots, as in "USD scene (.usda)...", and must
      // match the rest of the command name exactly.
      EXPECT_EQ(std::string("Export ") + exportFormatName(editor.exportFormat), name);
    }
  }
}
