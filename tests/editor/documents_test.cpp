/*
 * Takes a document through its life without a window: opened, imported, edited, saved, created and
 * closed, with results checked in the editor's fields and by reading files back. The later tests
 * add the layer above, where postAppAction applies an action, holds it behind the prompt for
 * unsaved changes, or merely returns to a document that is already open. resolvePrompt then hands
 * back the action still to be done, and applyDocumentAction carries it out. One rule runs through
 * both layers: a step that fails leaves the document, its history and its edited mark as they
 * were, and puts the reason in an error text.
 */
#include "editor/documents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "document_fixture.h"
#include "editor/editor.h"
#include "geometry/terrain_gen.h"
#include "support/golden.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// One OpenDRIVE road of 30 m with a lane either side.
const char* const kOneRoadXodr =
    "<?xml version=\"1.0\"?>\n<OpenDRIVE><header revMajor=\"1\" revMinor=\"6\"/>"
    "<road id=\"1\" length=\"30\" junction=\"-1\"><planView><geometry s=\"0\" x=\"0\" "
    "y=\"0\" hdg=\"0\" length=\"30\"><line/></geometry></planView><lanes><laneSection "
    "s=\"0\"><left><lane id=\"1\" type=\"driving\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" "
    "c=\"0\" d=\"0\"/></lane></left><center><lane id=\"0\" type=\"none\"/></center><right>"
    "<lane id=\"-1\" type=\"driving\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" c=\"0\" "
    "d=\"0\"/></lane></right></laneSection></lanes></road></OpenDRIVE>\n";

}  // namespace

TEST_F(DocumentTest, OpeningAMapNamesItInTheStatusTitleAndRecentList) {
  const std::string path = writeMap(home / "maps/city.json", 3);
  ASSERT_TRUE(editor.openPath(path)) << editor.lastError;
  EXPECT_EQ(editor.statusText, "Opened city.json");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 4.0f);
  EXPECT_EQ(editor.windowTitle(), "city \u2014 Tarvane");
  EXPECT_TRUE(editor.hasDocument);
  EXPECT_FALSE(editor.dirty);
  EXPECT_EQ(editor.documentPath, path);
  EXPECT_EQ(editor.network.nodes.size(), 3u);
  EXPECT_TRUE(editor.geoCache.allDirty);
  EXPECT_TRUE(editor.geoCache.terrainDirty);

  edit();
  EXPECT_EQ(editor.windowTitle(), "city (edited) \u2014 Tarvane");

  // Two spellings of one file make one canonical entry.
  ScopedWorkingDir cwd(home.str());
  // The map is edited at this point and openPath still replaces it without asking. Holding back an
  // open that would lose changes is the work of postAppAction, not of openPath.
  ASSERT_TRUE(editor.openPath("maps/../maps/./city.json"));
  ASSERT_EQ(config.settings.recent.size(), 1u);
  EXPECT_EQ(config.settings.recent[0].path, path);
  EXPECT_FALSE(config.settings.recent[0].project);
  // Opening has already written the settings file; no separate save of the settings is needed for
  // the recent list to last.
  EXPECT_NE(readBytes(config.paths.settingsFile()).find("city.json"), std::string::npos);
}

// The name falls back to "Untitled map" even with nothing open, so the title has to look at
// whether there is a document and cannot be built from the name alone.
TEST_F(DocumentTest, WithoutADocumentTheTitleIsTheProductName) {
  EXPECT_EQ(editor.windowTitle(), "Tarvane");
  EXPECT_EQ(editor.documentName(), "Untitled map");
}

// Two edits after opening give two undo steps and 2 + 2 = 4 nodes, so an open that failed halfway
// through replacing the map would show in either count.
TEST_F(DocumentTest, FailedOpensKeepTheDocumentAndItsHistory) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  edit();
  const size_t nodes = editor.network.nodes.size();

  home.folder("plain");
  home.folder("proj");
  home.file("proj/project.json", "{ not json");
  home.file("x.OSM", "<osm/>");
  home.file("y.osm", "<osm/>");
  // The root element closes only at the very end, so half of the text is XML cut short. The
  // roadless file is well formed and fails later, for having nothing to import.
  const std::string xodr = kOneRoadXodr;
  home.file("cut.xodr", xodr.substr(0, xodr.size() / 2));
  home.file("roadless.xodr", "<OpenDRIVE><header/></OpenDRIVE>");
  // Opened once, since gone.
  config.settings.addRecent(fs::weakly_canonical(home / "was.json").string(), false);
  // Files that are gone give two messages: x.json was never opened and "does not exist", while
  // was.json is in the recent list and "no longer exists".
  const struct {
    std::string path;
    std::string error;  // exact, or a prefix when it ends in "…"
  } cases[] = {
      {home / "plain", "\"plain\" is not a Tarvane project (it has no project.json)."},
      {home / "plain/", "\"plain\" is not a Tarvane project (it has no project.json)."},
      {home / "x.OSM", "Couldn't open x.OSM: …"},
      {home / "x.json", "\"x.json\" does not exist."},
      {home / "gone", "\"gone\" does not exist."},
      {home / "was.json", "\"was.json\" no longer exists."},
      {home / "y.osm", "Couldn't import y.osm: …"},
      {home / "cut.xodr", "Couldn't import cut.xodr: could not read the OpenDRIVE file: …"},
      {home / "roadless.xodr",
       "Couldn't import roadless.xodr: no roads found in " + home / "roadless.xodr"},
      {home / "gone.xodr",
       "Couldn't import gone.xodr: could not read the OpenDRIVE file: cannot open …"},
      {home / "proj", "Couldn't open the project: …"},
      {home / "proj/project.json", "Couldn't open the project: …"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(editor.openPath(c.path));
    // Finds out which kind of text is expected. With a closing "…" the prefix ends where it
    // stands. Without one, rfind gives npos, substr returns the whole text, and the equal sizes
    // select the exact comparison.
    const std::string prefix = c.error.substr(0, c.error.rfind("…"));
    if (prefix.size() == c.error.size())
      EXPECT_EQ(editor.lastError, c.error);
    else
      EXPECT_EQ(editor.lastError.rfind(prefix, 0), 0u) << editor.lastError;
    EXPECT_EQ(editor.documentPath, path);
    EXPECT_EQ(editor.network.nodes.size(), nodes);
    EXPECT_EQ(editor.undoStepCount(), 2u);
    EXPECT_TRUE(editor.dirty);
  }
  // A map reader's error goes to the status line too.
  EXPECT_FALSE(editor.openPath(home / "x.OSM"));
  EXPECT_EQ(editor.statusText, editor.lastError);
  // Longer than the bare prefix, so the reader's own reason must follow it.
  EXPECT_GT(editor.lastError.size(), std::string("Couldn't open x.OSM: ").size());
}

TEST_F(DocumentTest, AnImportedOpenDriveFileIsAnUnsavedDocument) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  // A profile the user added to the open map's library has to come along into the imported
  // document.
  Profile mine;
  mine.name = "Mine";
  editor.network.library.push_back(mine);
  // Starts in the other mode, so the return to ModeEdit can be seen.
  editor.mode = ModeView;

  ASSERT_TRUE(editor.openPath(home.file("wo.xodr", kOneRoadXodr))) << editor.lastError;
  EXPECT_EQ(editor.lastError, "");
  EXPECT_EQ(editor.statusText, "Imported wo.xodr: 1 roads, 0 junctions. Save to keep it.");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 8.0f);
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.hasDocument);
  // The imported file does not become the document's path, so a later save cannot write a map over
  // it.
  EXPECT_TRUE(editor.documentPath.empty());
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.windowTitle(), "Untitled map (edited) \u2014 Tarvane");
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.network.roads.size(), 1u);
  EXPECT_TRUE(editor.geoCache.allDirty);
  EXPECT_TRUE(editor.geoCache.terrainDirty);
  ASSERT_FALSE(editor.network.library.empty());
  EXPECT_EQ(editor.network.library.back().name, "Mine");
}

// What an import could not keep, what the reader noted of the file and the
// roads left out are counted on the status line and listed in the
// Validation window until another document comes: every line the command
// line prints.
TEST_F(DocumentTest, AnImportsNotesShowInTheValidationWindow) {
  // Builds a file with three roads out of the single one: road 1 is kept with a note, road 2 is
  // refused for its height and road 3 for its length.
  std::string roads = kOneRoadXodr;
  // Cuts out the whole road element: the length runs from "<road " to the start of "</road>" plus
  // the 7 characters of that tag.
  const std::string road =
      roads.substr(roads.find("<road "), roads.find("</road>") + 7 - roads.find("<road "));
  std::string high = road;
  high.replace(high.find("id=\"1\""), 6, "id=\"2\"");
  // An elevation in OpenDRIVE is a cubic in the distance along the road, here 1e9 times its cube.
  // One metre along, the height is already 1e9 m, far past the limit of 1000000 m.
  high.replace(high.find("<lanes>"), 0,
               "<elevationProfile><elevation s=\"0\" a=\"0\" b=\"0\" c=\"0\" "
               "d=\"1e9\"/></elevationProfile>");
  std::string empty = road;
  const std::string head = "id=\"1\" length=\"30\"";
  // Only the road's own length becomes 0; the geometry inside still says 30.
  empty.replace(empty.find(head), head.size(), "id=\"3\" length=\"0\"");
  roads.replace(roads.find("</OpenDRIVE>"), 0, high + empty);
  const std::string lane = "<lane id=\"-1\" type=\"driving\"";
  // Done after the other two roads were copied, and find stops at the first match, so only lane -1
  // of road 1 gets the empty direction.
  roads.replace(roads.find(lane), lane.size(), lane + " direction=\"\"");

  ASSERT_TRUE(editor.openPath(home.file("high.xodr", roads))) << editor.lastError;
  EXPECT_EQ(editor.statusText,
            "Imported high.xodr: 1 roads, 0 junctions, 3 notes (see the Validation window). Save "
            "to keep it.");
  // One note for the lane and one for each road left out. They are not in file order: road 3,
  // refused for its length, comes before road 2, refused for its height.
  ASSERT_EQ(editor.importNotes.size(), 3u);
  EXPECT_EQ(editor.importNotes[0], "road 1, lane -1: direction \"\" is read as standard");
  EXPECT_EQ(editor.importNotes[1], "road 3 skipped: no length");
  EXPECT_EQ(editor.importNotes[2].rfind("road 2 skipped: height ", 0), 0u) << editor.importNotes[2];
  EXPECT_NE(editor.importNotes[2].find(" m is beyond \u00b11000000 m"), std::string::npos);
  EXPECT_TRUE(editor.showValidation);

  // Put back to false so that an import without notes can be seen to leave the window closed.
  editor.showValidation = false;
  ASSERT_TRUE(editor.openPath(home.file("wo.xodr", kOneRoadXodr))) << editor.lastError;
  EXPECT_EQ(editor.statusText, "Imported wo.xodr: 1 roads, 0 junctions. Save to keep it.");
  EXPECT_TRUE(editor.importNotes.empty());
  EXPECT_FALSE(editor.showValidation);
}

TEST_F(DocumentTest, UntitledSavesTakeTheNextFreeName) {
  for (const char* expected : {"Untitled map.json", "Untitled map 2.json", "Untitled map 3.json"}) {
    // Closing empties the path, which makes the next save look for a free name instead of writing
    // to the file saved before. It also empties the network, so each file holds just the one node
    // of its own edit.
    editor.closeDocument();
    edit();
    ASSERT_TRUE(editor.saveDocument()) << editor.lastError;
    EXPECT_EQ(editor.documentPath, config.paths.maps + "/" + expected);
    EXPECT_EQ(editor.statusText, std::string("Saved ") + expected);
    EXPECT_FALSE(editor.dirty);
    EXPECT_TRUE(editor.hasDocument);
    Network back;
    EXPECT_TRUE(loadMapFile(back, editor.documentPath));
    EXPECT_EQ(back.nodes.size(), 1u);
  }
  // The newest entry stands at the front of the recent list.
  EXPECT_EQ(config.settings.recent.front().path, config.paths.maps + "/Untitled map 3.json");
}

TEST_F(DocumentTest, AFailedSaveKeepsTheChangesMarked) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  home.file("blocker", "a file, not a folder");
  // Neither can be created: the first path runs through a plain file as if it were a folder, and
  // /proc takes no new files.
  std::vector<std::string> targets = {home / "blocker/city.json", "/proc/tarvane-test.json"};
  if (geteuid() != 0) {
    // Root writes into read-only folders anyway.
    const std::string locked = home.folder("locked");
    // Reading and entering are allowed but writing is not, so the folder can be reached and the
    // new file still fails.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    targets.push_back(locked + "/city.json");
  }
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    editor.saveMap(target);
    EXPECT_EQ(editor.statusText.rfind("Save failed: ", 0), 0u) << editor.statusText;
    // "Save failed: " is 13 characters long, so anything more is the reason.
    EXPECT_GT(editor.statusText.size(), 13u);
    EXPECT_FLOAT_EQ(editor.statusSeconds, 4.0f);
    EXPECT_TRUE(editor.dirty);
    EXPECT_EQ(editor.documentPath, path);
    EXPECT_EQ(editor.windowTitle(), "city (edited) \u2014 Tarvane");
    EXPECT_FALSE(fs::exists(target));
  }
  std::error_code ec;
  // Gives the rights back so that the temporary home can be removed. For root the folder was never
  // made; the error code takes that failure in place of an exception.
  fs::permissions(home / "locked", fs::perms::owner_all, ec);
}

TEST_F(DocumentTest, SavingWritesTheMapAndDropsTheAutosave) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  home.file("Support/Autosave/autosave.json", "{}");
  home.file("Support/Autosave/autosave.txt", "x\n");
  edit();
  // Saving to another path moves the document there, so the title and later saves follow
  // copy.json. The file holds 3 nodes, the 2 of city.json and the one edited in.
  editor.saveMap(home / "copy.json");
  EXPECT_FALSE(editor.dirty);
  EXPECT_EQ(editor.documentPath, home / "copy.json");
  EXPECT_EQ(editor.windowTitle(), "copy \u2014 Tarvane");
  EXPECT_FALSE(fs::exists(config.paths.autosaveFile()));
  EXPECT_FALSE(fs::exists(config.paths.autosaveNoteFile()));
  Network back;
  ASSERT_TRUE(loadMapFile(back, home / "copy.json"));
  EXPECT_EQ(back.nodes.size(), 3u);
  // Saving keeps the history.
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(DocumentTest, SavingDuringARoadDrawWritesNoHalfDrawnRoad) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  const uint32_t from = editor.network.nodes.front().id;
  // Sets up by hand what a drag in progress leaves in the network: an end node and a road that are
  // not yet the user's. That makes 3 nodes and 2 roads in memory. saveMap has to end the drawing
  // and take these out before it writes, since the file must come back with 2 nodes and 1 road.
  editor.roadDraw.drawing = true;
  editor.roadDraw.drawFrom = from;
  editor.roadDraw.drawEndNode = editor.network.addNode(vec3(0.0f, 0.0f, 40.0f));
  editor.roadDraw.drawRoad = editor.network.addRoad(from, editor.roadDraw.drawEndNode, Profile{});
  editor.saveMap(path);
  EXPECT_FALSE(editor.roadDraw.drawing);
  Network back;
  ASSERT_TRUE(loadMapFile(back, path));
  EXPECT_EQ(back.nodes.size(), 2u);
  EXPECT_EQ(back.roads.size(), 1u);
}

TEST_F(DocumentTest, NewMapIsGeneratedSavedAndNamed) {
  // Neither folder exists yet; newMap has to create both on the way to the file.
  const std::string path = home / "new/deeper/plan.json";
  ASSERT_TRUE(editor.newMap(path, 1, 7, vec2(300.0f, 200.0f))) << editor.lastError;
  EXPECT_EQ(editor.statusText, std::string("New ") + terrainPresetName(1) + " map \"plan\"");
  EXPECT_FALSE(editor.dirty);
  EXPECT_TRUE(editor.hasDocument);
  EXPECT_EQ(editor.documentPath, path);
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.tool, ToolSelect);
  const Terrain& t = editor.network.terrain;
  // The terrain is centred on the world's origin, so it starts at minus half its size: 300 / 2 =
  // 150 and 200 / 2 = 100.
  EXPECT_FLOAT_EQ(t.originX, -150.0f);
  EXPECT_FLOAT_EQ(t.originZ, -100.0f);
  Network back;
  ASSERT_TRUE(loadMapFile(back, path));
  EXPECT_EQ(back.terrain.resX, t.resX);
  EXPECT_EQ(back.terrain.resZ, t.resZ);
}

TEST_F(DocumentTest, BuildingANewMapNamesItsTemplateAndSize) {
  // The status line cuts the size to whole metres and does not round it: 512.9 shows as 512.
  editor.buildNewMap(0, 1, vec2(512.9f, 256.0f));
  EXPECT_EQ(editor.statusText, std::string("New ") + terrainPresetName(0) + " map, 512 x 256 m");
  EXPECT_TRUE(editor.geoCache.terrainDirty);
  EXPECT_FALSE(editor.dirty);
}

// The map is built before it is saved, so a failed save still leaves a document open. It has no
// path and is marked as edited, and so counts as unsaved work.
TEST_F(DocumentTest, NewMapThatCannotBeSavedFailsAndStaysMarked) {
  home.file("blocker", "a file, not a folder");
  EXPECT_FALSE(editor.newMap(home / "blocker/plan.json", 0, 1, vec2(256.0f, 256.0f)));
  EXPECT_EQ(editor.lastError.rfind("Save failed: ", 0), 0u) << editor.lastError;
  EXPECT_EQ(editor.statusText, editor.lastError);
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.hasDocument);
  EXPECT_EQ(editor.windowTitle(), "Untitled map (edited) \u2014 Tarvane");
}

// The profile library is the one part of the network that outlives a close. Everything else set up
// here, from the selection to the autosave, has to go.
TEST_F(DocumentTest, ClosingEmptiesTheEditorButKeepsTheProfiles) {
  const std::string path = writeMap(home / "city.json", 3);
  ASSERT_TRUE(editor.openPath(path));
  Profile mine;
  mine.name = "Mine";
  editor.network.library.push_back(mine);
  edit();
  editor.selected = ItemRef{ItemNode, editor.network.nodes.front().id, -1};
  // Moved away from 90, the distance a closed editor returns to, so the reset can be seen.
  editor.camera.distance = 500.0f;
  home.file("Support/Autosave/autosave.json", "{}");
  editor.closeDocument();
  EXPECT_FALSE(editor.hasDocument);
  EXPECT_TRUE(editor.documentPath.empty());
  EXPECT_FALSE(editor.dirty);
  EXPECT_TRUE(editor.network.nodes.empty());
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.selected, ItemRef{});
  EXPECT_FLOAT_EQ(editor.camera.distance, 90.0f);
  ASSERT_FALSE(editor.network.library.empty());
  EXPECT_EQ(editor.network.library.back().name, "Mine");
  EXPECT_FALSE(fs::exists(config.paths.autosaveFile()));
}

// Saving copies the editor's view into the settings and loading copies it back. The sun elevation
// is changed in the settings alone, so it can reach the editor only through the load.
TEST_F(DocumentTest, ViewPreferencesGoBothWays) {
  editor.renderSettings.fog = 0.25f;
  editor.linework = true;
  editor.saveViewPrefs();
  EXPECT_FLOAT_EQ(config.settings.fog, 0.25f);
  EXPECT_TRUE(config.settings.linework);
  config.settings.sunElevation = 12.0f;
  editor.loadViewPrefs();
  EXPECT_FLOAT_EQ(editor.renderSettings.sunElevation, 12.0f);
}

// ---- Actions and the prompt, without a window ----

struct ActionTest : DocumentTest {
  // Holds the action that waits behind the prompt. Tests assign a fresh HeldAction to forget a
  // prompt left open.
  HeldAction held;
  // Starts as true, so a return to the editor shows as a change to false.
  bool showStart = true;
  // The actions that were let through, in order. They are only recorded, so a test can tell
  // "applied" from "held" without anything being opened.
  std::vector<AppAction> applied;

  // Stands in for the shell: passes the action on with a callback that notes it in applied instead
  // of carrying it out.
  void post(const AppAction& action) {
    postAppAction(editor, held, action, showStart,
                  [&](const AppAction& a) { applied.push_back(a); });
  }
  // The remaining fields keep their defaults; a test that needs one, such as the size of a new
  // map, sets it afterwards.
  AppAction action(int32_t type, const std::string& path = {}) {
    AppAction a;
    a.type = type;
    a.path = path;
    return a;
  }
};

// The document has edits, yet no prompt opens: nothing would be lost, because nothing is opened
// again. The path is compared as a file and not as text, so the relative spelling counts as the
// same document once the working folder is home.
TEST_F(ActionTest, OpeningTheOpenDocumentOnlyReturnsToTheEditor) {
  const std::string path = writeMap(home / "maps/city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  ScopedWorkingDir cwd(home.str());
  for (const std::string& spelling : {path, std::string("./maps/../maps/city.json")}) {
    showStart = true;
    post(action(ActionOpen, spelling));
    EXPECT_FALSE(showStart);
    EXPECT_FALSE(held.promptOpen);
    EXPECT_TRUE(applied.empty());
  }
  EXPECT_TRUE(editor.dirty);
}

TEST_F(ActionTest, ChangesHoldTheActionsThatWouldLoseThem) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  // These are the actions that put another document in place or end the run.
  for (int32_t type : {ActionOpen, ActionNewMap, ActionNewProject, ActionRestore, ActionQuit}) {
    // Cleared for every type, so the prompt seen is the one this action raised.
    held = HeldAction{};
    post(action(type, home / "other.json"));
    EXPECT_TRUE(held.promptOpen) << type;
    EXPECT_TRUE(held.promptOpenRequested);
    EXPECT_EQ(held.pendingAction.type, type);
  }
  EXPECT_TRUE(applied.empty());
  held = HeldAction{};
  // Leaving the start screen and discarding the recovery files do not touch the open document, so
  // they pass at once even with edits pending.
  for (int32_t type : {ActionLeaveStart, ActionDiscardRecovery}) post(action(type));
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_FALSE(held.promptOpen);

  // Without a document nothing waits, even with changes reported.
  editor.hasDocument = false;
  post(action(ActionQuit));
  // The earlier two and now the quit: the edited mark alone does not hold an action, there must
  // also be a document.
  EXPECT_EQ(applied.size(), 3u);
  EXPECT_FALSE(held.promptOpen);
}

TEST_F(ActionTest, CancelKeepsEverythingAsItWas) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  post(action(ActionQuit));
  std::string error;
  // ActionNone tells the caller that nothing is left to do, so the quit is forgotten and not
  // merely put off.
  const AppAction next = resolvePrompt(editor, held, PromptCancel, error);
  EXPECT_EQ(next.type, ActionNone);
  EXPECT_FALSE(held.promptOpen);
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.network.nodes.size(), 3u);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(ActionTest, SaveWritesAnUntitledMapThenHandsTheActionOn) {
  edit();
  editor.hasDocument = true;
  post(action(ActionOpen, home / "next.json"));
  ASSERT_TRUE(held.promptOpen);
  std::string error;
  // Saves first, under the next free name as the map has no path, and then returns the held action
  // with its path. It does not open anything itself, so it does not matter that next.json was
  // never made.
  const AppAction next = resolvePrompt(editor, held, PromptSave, error);
  EXPECT_EQ(next.type, ActionOpen);
  EXPECT_EQ(next.path, home / "next.json");
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(fs::exists(config.paths.maps + "/Untitled map.json"));
  EXPECT_FALSE(held.promptOpen);
}

TEST_F(ActionTest, AFailedSaveDropsTheActionWithItsMessage) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  home.file("blocker", "x");
  // Points the open document at a path inside a plain file, which makes the save behind the prompt
  // fail. The quit must then be dropped, or the edits would be lost with it.
  editor.documentPath = home / "blocker/city.json";
  post(action(ActionQuit));
  std::string error;
  const AppAction next = resolvePrompt(editor, held, PromptSave, error);
  EXPECT_EQ(next.type, ActionNone);
  EXPECT_EQ(error.rfind("Save failed: ", 0), 0u) << error;
  EXPECT_FALSE(held.promptOpen);
  EXPECT_TRUE(editor.dirty);
}

TEST_F(ActionTest, DontSaveClosesAndHandsTheActionOn) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  home.file("Support/Autosave/autosave.json", "{}");
  post(action(ActionQuit));
  std::string error;
  // For a quit the document is closed here already and its autosave deleted. The file on disk
  // keeps its 2 nodes, as the third was never written.
  const AppAction next = resolvePrompt(editor, held, PromptDontSave, error);
  EXPECT_EQ(next.type, ActionQuit);
  EXPECT_FALSE(editor.hasDocument);
  EXPECT_FALSE(fs::exists(config.paths.autosaveFile()));
  Network back;
  ASSERT_TRUE(loadMapFile(back, path));
  EXPECT_EQ(back.nodes.size(), 2u);
}

// The steps share one editor and build on each other: a failed open is judged by the document
// opened before it, and the restore starts from the new map.
TEST_F(ActionTest, AppliedActionsOpenCreateAndRestore) {
  const std::string path = writeMap(home / "city.json", 2);
  EXPECT_TRUE(applyDocumentAction(editor, action(ActionOpen, path), showStart));
  EXPECT_FALSE(showStart);
  EXPECT_EQ(editor.documentPath, path);

  // A failed open keeps the document and the editor, and says why there.
  EXPECT_FALSE(applyDocumentAction(editor, action(ActionOpen, home / "gone.json"), showStart));
  EXPECT_FALSE(showStart);
  EXPECT_TRUE(editor.hasDocument);
  EXPECT_EQ(editor.documentPath, path);
  EXPECT_EQ(editor.lastError, "\"gone.json\" does not exist.");
  EXPECT_EQ(editor.statusText, editor.lastError);

  AppAction create = action(ActionNewMap, home / "fresh.json");
  create.size = vec2(128.0f, 128.0f);
  EXPECT_TRUE(applyDocumentAction(editor, create, showStart));
  EXPECT_FALSE(showStart);
  EXPECT_TRUE(fs::exists(home / "fresh.json"));

  // The recovery files name the document they came from.
  writeMap(config.paths.recoveredMapFile(), 4);
  // The map comes from the recovery file and its path from this note. Four nodes against the 2 in
  // city.json show which file was read, and the result is marked as edited because city.json does
  // not hold it yet.
  home.file("Support/Autosave/recovered.txt", path + "\n");
  showStart = true;
  EXPECT_TRUE(applyDocumentAction(editor, action(ActionRestore), showStart));
  EXPECT_FALSE(showStart);
  EXPECT_EQ(editor.documentPath, path);
  EXPECT_EQ(editor.network.nodes.size(), 4u);
  EXPECT_TRUE(editor.dirty);
  // A restore that worked uses up both recovery files, so the same work is not offered again.
  EXPECT_FALSE(fs::exists(config.paths.recoveredMapFile()));
  EXPECT_FALSE(fs::exists(config.paths.recoveredNoteFile()));

  // Discarding deletes them; a restore without them fails.
  writeMap(config.paths.recoveredMapFile(), 1);
  EXPECT_TRUE(applyDocumentAction(editor, action(ActionDiscardRecovery), showStart));
  EXPECT_FALSE(fs::exists(config.paths.recoveredMapFile()));
  EXPECT_FALSE(applyDocumentAction(editor, action(ActionRestore), showStart));
  EXPECT_EQ(editor.lastError.rfind("The recovery file couldn't be read: ", 0), 0u);
}

TEST_F(ActionTest, AFailedOpenKeepsTheMapItsHistoryAndSelection) {
  const std::string path = writeMap(home / "city.json", 3);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  edit();
  const ItemRef first{ItemNode, editor.network.nodes.front().id, -1};
  const ItemRef second{ItemNode, editor.network.nodes[1].id, -1};
  editor.selected = second;
  editor.selection = {first, second};
  // The whole network as text, so a change to any part that is written out shows after a failed
  // open, not just a different count.
  const std::string before = mapToJsonText(editor.network, 1, true);

  const std::string json = readBytes(path);
  const struct {
    std::string name;
    std::string path;
    std::string error;  // the start of lastError
  } cases[] = {
      {"missing", home / "missing.json", "\"missing.json\" does not exist."},
      {"truncated", home.file("cut.json", json.substr(0, json.size() / 2)),
       "Couldn't open cut.json: "},
      {"an array", home.file("list.json", "[" + json + "]"), "Couldn't open list.json: "},
  };
  for (const bool fromStart : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (fromStart ? " from the start screen" : " from the editor"));
      // Tried from both screens, since a failed open must leave the user where they were; only an
      // open that works turns the start screen off.
      showStart = fromStart;
      // Emptied so that a message from the case before cannot pass for this one.
      editor.statusText.clear();
      EXPECT_FALSE(applyDocumentAction(editor, action(ActionOpen, c.path), showStart));
      EXPECT_EQ(showStart, fromStart);
      EXPECT_EQ(editor.lastError.rfind(c.error, 0), 0u) << editor.lastError;
      EXPECT_EQ(mapToJsonText(editor.network, 1, true), before);
      EXPECT_EQ(editor.undoStepCount(), 2u);
      EXPECT_EQ(editor.selected, second);
      EXPECT_EQ(editor.selection, (std::vector<ItemRef>{first, second}));
      EXPECT_EQ(editor.documentPath, path);
      EXPECT_TRUE(editor.hasDocument);
      EXPECT_TRUE(editor.dirty);
      // In the editor the status line says why; the start screen toasts it.
      if (!fromStart) {
        EXPECT_EQ(editor.statusText, editor.lastError);
      }
    }
  }
}

TEST_F(ActionTest, DontSaveBeforeAFailedOpenKeepsTheEditsAndTheirAutosave) {
  const std::string path = writeMap(home / "city.json", 2);
  ASSERT_TRUE(editor.openPath(path));
  edit();
  home.file("Support/Autosave/autosave.json", "{}");
  showStart = false;
  post(action(ActionOpen, home / "gone.json"));
  ASSERT_TRUE(held.promptOpen);
  std::string error;
  // Before an open, "don't save" does not close the document yet, unlike before a quit. The edits
  // and their autosave are given up only when the open has worked, so a missing file costs
  // nothing.
  const AppAction next = resolvePrompt(editor, held, PromptDontSave, error);
  ASSERT_EQ(next.type, ActionOpen);
  EXPECT_FALSE(applyDocumentAction(editor, next, showStart));
  EXPECT_FALSE(showStart);
  EXPECT_TRUE(editor.hasDocument);
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.network.nodes.size(), 3u);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_TRUE(fs::exists(config.paths.autosaveFile()));

  // The same choice before an open that works: the new map, no autosave.
  const std::string other = writeMap(home / "other.json", 4);
  // The map still counts as edited after the failed open, which is why the prompt comes up a
  // second time.
  post(action(ActionOpen, other));
  ASSERT_TRUE(held.promptOpen);
  EXPECT_EQ(resolvePrompt(editor, held, PromptDontSave, error).type, ActionOpen);
  EXPECT_TRUE(applyDocumentAction(editor, action(ActionOpen, other), showStart));
  EXPECT_EQ(editor.documentPath, other);
  EXPECT_EQ(editor.network.nodes.size(), 4u);
  EXPECT_FALSE(editor.dirty);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_FALSE(fs::exists(config.paths.autosaveFile()));
  Network back;
  // The first map's file still has its 2 nodes: the edit was dropped, as chosen, and not saved on
  // the way out.
  ASSERT_TRUE(loadMapFile(back, path));
  EXPECT_EQ(back.nodes.size(), 2u);
}
