/*
 * Tests the undo list's labels, the named snapshots of a map and the comparison with an earlier
 * state. A step's label is found by comparing the maps before and after it, and its stamp ties the
 * newest label to the editor's edit counter, so the tests advance that counter by hand where a
 * running editor would do so per frame. Snapshots of a saved map are files in a folder beside it;
 * those of a new map stay in memory until its first save. A comparison keeps a base map, and
 * updateCompare works out the differences from the live one.
 */
#include "editor/snapshots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "document_fixture.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/scenario_edits.h"
#include "files/map_file.h"

using namespace tarvane;
namespace fs = std::filesystem;

namespace {

// Adds map and snapshot paths to the document fixture. The snapshot folder is the map's path with
// .snapshots in place of .json, so folder() only matches a map opened through openCity().
struct SnapshotTest : DocumentTest {
  std::string maps() const { return config.paths.maps; }
  // maps/city.json with three nodes, open and saved.
  std::string openCity() {
    const std::string path = writeMap(maps() + "/city.json", 3);
    EXPECT_TRUE(editor.openPath(path));
    return path;
  }
  std::string folder() const { return maps() + "/city.snapshots"; }
  // A frame's worth of change to the open map.
  void changed() { ++editor.editCounter; }
};

// Two roads through a middle point at (40, 0, 0): nodes 1, 2 and 3.
Network chainOfTwoRoads() {
  Network net;
  uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
  uint32_t b = net.addNode(vec3(40.0f, 0.0f, 0.0f));
  uint32_t c = net.addNode(vec3(80.0f, 0.0f, 0.0f));
  // Both roads share the middle node, so moving node 2 changes two roads and one point, the counts
  // the labels below expect.
  net.addRoad(a, b, Profile{});
  net.addRoad(b, c, Profile{});
  return net;
}

}  // namespace

// ---- Labels of the undo steps ----

TEST_F(SnapshotTest, AStepThatChangedNothingIsNoChange) {
  // The step is taken but nothing follows it, so the maps on both sides of it are equal.
  editor.pushUndo();
  EXPECT_EQ(editor.undoEntryLabel(0), "no change");
  EXPECT_EQ(editor.undoEntryLabel(1), "") << "an index equal to the count";
}

TEST_F(SnapshotTest, TheNewestLabelFollowsADragAndOlderLabelsStay) {
  editor.network = chainOfTwoRoads();
  edit();  // a point added
  changed();
  EXPECT_EQ(editor.undoEntryLabel(0), "1 point added");

  editor.pushUndo();  // the drag's one step
  changed();
  EXPECT_EQ(editor.undoEntryLabel(1), "no change");
  // The point moves to z = 2, 4 and 6 within one step. The wording stays the same each time, so
  // the stamp check is what shows the label keeping up with the counter.
  for (int frame = 1; frame <= 3; ++frame) {
    editor.network.findNode(2)->pos.z = 2.0f * float(frame);
    changed();
    EXPECT_EQ(editor.undoEntryLabel(1), "2 roads changed, 1 point changed") << frame;
    EXPECT_EQ(editor.undoEntries[1]->stamp, editor.editCounter);
  }
  // Step 0 ends where step 1 begins, so the drag, which changes only the live map, must not leak
  // into its label.
  EXPECT_EQ(editor.undoEntryLabel(0), "1 point added") << "kept as it was when it was newest";
}

TEST_F(SnapshotTest, UndoThenRedoKeepsTheLabel) {
  editor.network = chainOfTwoRoads();
  edit();
  changed();
  editor.undo();
  ASSERT_EQ(editor.redoEntries.size(), 1u);
  EXPECT_EQ(redoEntryLabel(editor, 0), "1 point added") << "made from the maps the redo list holds";
  EXPECT_EQ(redoEntryLabel(editor, 1), "");
  changed();
  editor.redo();
  // Redo returns the entry with stamp -2 instead of the current counter, and the label asked for
  // afterwards must still come out right.
  EXPECT_EQ(editor.undoEntries.back()->stamp, -2);
  changed();
  EXPECT_EQ(editor.undoEntryLabel(0), "1 point added");
}

TEST_F(SnapshotTest, UndoneStepsAreLabelledWhenShownAfterTheirLastChange) {
  editor.network = chainOfTwoRoads();
  edit();  // a point added
  changed();
  EXPECT_EQ(editor.undoEntryLabel(0), "1 point added");
  editor.pushUndo();  // a drag, labelled in its first frame, then moved on
  changed();
  EXPECT_EQ(editor.undoEntryLabel(1), "no change");
  // The move comes after the label was read as "no change", and the step is undone before anyone
  // asks again. The redo list must therefore not repeat the old text.
  editor.network.findNode(2)->pos.z = 4.0f;
  changed();
  editor.undo();
  editor.undo();
  ASSERT_EQ(editor.redoEntries.size(), 2u);
  // Newest undone first: the drag is redoEntries[0], the added point [1].
  EXPECT_EQ(redoEntryLabel(editor, 0), "2 roads changed, 1 point changed");
  EXPECT_EQ(redoEntryLabel(editor, 1), "1 point added");
  editor.redo();
  editor.redo();
  // Index 1 is the drag again: redo brings back the added point first and the drag second,
  // restoring the original order.
  EXPECT_EQ(editor.undoEntryLabel(1), "2 roads changed, 1 point changed");
}

// Changes that no rebuild pass follows, each made after its step was first
// labelled "no change": the newest row, the same row once an older one and
// the undone row all name the change.
TEST_F(SnapshotTest, EveryRowNamesItsChangeWhateverTheRebuilds) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> change;  // after the step, with no rebuild
    const char* label;
  };
  const Case cases[] = {
      {"a typed scenario value",
       [](Editor& e) { setScenarioValue(e, 0, ValueEventDuration, 0, 4.25, true); },
       "1 scenario changed"},
      {"a dragged point, its roads queued",
       [](Editor& e) {
         e.network.findNode(2)->pos.z = 3.0f;
         e.markRoadDirty(1);
       },
       "2 roads changed, 1 point changed"},
      {"a road's field",
       [](Editor& e) {
         takeEditStep(e, true);
         e.network.roads[0].lightsLeft = !e.network.roads[0].lightsLeft;
       },
       "1 road changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty history, so its own step is always index 0.
    clearHistory(editor);
    editor.network = chainOfTwoRoads();
    // The scenario and its event are added before the step is taken; otherwise they would count as
    // part of the change being labelled.
    editor.network.scenarios.emplace_back().events.emplace_back();
    editor.pushUndo();  // a field's or a drag's step, taken as it starts
    EXPECT_EQ(editor.undoEntryLabel(0), "no change");
    c.change(editor);
    EXPECT_EQ(editor.undoEntryLabel(0), c.label) << "newest";
    // Recorded before edit() adds its point, so it can be compared with the map after a single
    // redo.
    const std::string after = mapToJsonText(editor.network, -1, false);
    edit();
    EXPECT_EQ(editor.undoEntryLabel(0), c.label) << "older";
    editor.undo();
    editor.undo();
    ASSERT_EQ(editor.redoEntries.size(), 2u);
    // The point from edit() was undone first and sits at index 0, which leaves the case's change
    // at index 1.
    EXPECT_EQ(redoEntryLabel(editor, 1), c.label) << "undone";
    // One redo brings back the step undone last, which is the case's own change, and leaves the
    // added point undone.
    editor.redo();
    EXPECT_EQ(mapToJsonText(editor.network, -1, false), after);
    EXPECT_EQ(editor.undoEntryLabel(0), c.label) << "redone";
  }
}

TEST_F(SnapshotTest, TwoHundredAndOneEditsLabelFromTheOldestKeptStep) {
  // One edit more than the 200 steps the history keeps, so the oldest step drops out.
  for (int i = 0; i < 201; ++i) edit();
  ASSERT_EQ(editor.undoEntries.size(), 200u);
  EXPECT_EQ(editor.undoEntryLabel(0), "1 point added");
  // Each step holds the map as it was before its edit. The empty map of the first edit is gone, so
  // the front one already has that edit's point.
  EXPECT_EQ(editor.undoSnapshots.front().nodes.size(), 1u) << "the first step fell out";
  EXPECT_EQ(editor.undoEntryLabel(200), "");
}

// ---- Snapshots ----

TEST_F(SnapshotTest, ASnapshotOfASavedMapIsAFileBesideIt) {
  openCity();
  EXPECT_EQ(editor.snapshotFolder(), folder());
  ASSERT_TRUE(editor.takeSnapshot("older"));
  ASSERT_TRUE(editor.takeSnapshot("before the roundabout"));
  const std::string file = folder() + "/before the roundabout.json";
  ASSERT_TRUE(fs::exists(file));
  // The list runs from newest to oldest, so the snapshot just taken is at the front.
  EXPECT_EQ(editor.snapshots.front().name, "before the roundabout");
  EXPECT_EQ(editor.snapshots.front().path, file);
  EXPECT_EQ(editor.statusText, "Snapshot \"before the roundabout\" taken");
  Network back;
  std::string error;
  ASSERT_TRUE(loadMapFile(back, file, &error)) << error;
  EXPECT_EQ(back.nodes.size(), 3u);
  EXPECT_FALSE(editor.dirty) << "a snapshot saves no map";

  // A second of the same name replaces the first, in the list and on disk.
  editor.network.addNode(vec3(9.0f));
  ASSERT_TRUE(editor.takeSnapshot("older"));
  ASSERT_EQ(editor.snapshots.size(), 2u);
  // The replaced snapshot also moves to the front, and its file now holds the three original nodes
  // plus the one just added.
  EXPECT_EQ(editor.snapshots[0].name, "older");
  ASSERT_TRUE(loadMapFile(back, folder() + "/older.json"));
  EXPECT_EQ(back.nodes.size(), 4u);
}

TEST_F(SnapshotTest, TypedNamesBecomeFileStems) {
  const struct {
    const char* typed;
    const char* stem;
  } cases[] = {
      {"a/b:c", "a_b_c"},
      {"\xC3\xBC", "__"},
      {"Plan B - v2_final", "Plan B - v2_final"},
      {"..", "__"},
  };
  // Characters are replaced byte by byte: the second name is one letter of two UTF-8 bytes and
  // gives two underscores. Dots are replaced too, so ".." cannot name the parent folder, while
  // spaces, hyphens and underscores stay.
  for (const auto& c : cases) EXPECT_EQ(snapshotFileStem(c.typed), c.stem) << c.typed;

  openCity();
  ASSERT_TRUE(editor.takeSnapshot(""));
  // The made-up name varies from run to run, so only its shape is checked; "Snapshot 14_05_09"
  // would match.
  EXPECT_TRUE(std::regex_match(editor.snapshots.front().name,
                               std::regex("Snapshot [0-9]{2}_[0-9]{2}_[0-9]{2}")))
      << editor.snapshots.front().name;
  EXPECT_TRUE(fs::exists(editor.snapshots.front().path));
}

TEST_F(SnapshotTest, RestoringIsAnUndoableEdit) {
  openCity();
  ASSERT_TRUE(editor.takeSnapshot("three"));
  edit();
  edit();
  // Cleared first so that the checks below can only pass if the restore itself sets the flags.
  editor.geoCache.allDirty = editor.geoCache.terrainDirty = editor.geoCache.decalsDirty = false;
  restoreSnapshot(editor, 0);
  EXPECT_EQ(editor.network.nodes.size(), 3u);
  EXPECT_EQ(editor.statusText, "Back to snapshot \"three\" (undo to return)");
  EXPECT_TRUE(editor.geoCache.allDirty);
  EXPECT_TRUE(editor.geoCache.terrainDirty);
  editor.undo();
  // One undo takes back the whole restore and returns to the map with both edits, 3 + 2 = 5 nodes.
  EXPECT_EQ(editor.network.nodes.size(), 5u);
}

TEST_F(SnapshotTest, ListingTakesJsonFilesNewestFirstAndSkipsWhatItCannotRead) {
  const std::string doc = openCity();
  fs::create_directories(folder());
  home.file("Documents/Maps/city.snapshots/notes.txt");
  writeMap(folder() + "/old.json", 2);
  writeMap(folder() + "/new.json", 2);
  // Both files were written moments apart, so one is dated back to make the order by time certain.
  fs::last_write_time(folder() + "/old.json",
                      fs::file_time_type::clock::now() - std::chrono::hours(2));
  // A link to nothing: its time cannot be read.
  fs::create_symlink(folder() + "/gone.json", folder() + "/broken.json");
  editor.refreshSnapshots();
  ASSERT_EQ(editor.snapshots.size(), 2u);
  EXPECT_EQ(editor.snapshots[0].name, "new");
  EXPECT_EQ(editor.snapshots[1].name, "old");
  EXPECT_EQ(editor.snapshotListPath, doc);

  // The list is not refreshed here, so its first entry still points at the removed file when
  // deleteSnapshot gets it.
  fs::remove(folder() + "/new.json");
  deleteSnapshot(editor, 0);  // already gone: no message
  ASSERT_EQ(editor.snapshots.size(), 1u);
  EXPECT_EQ(editor.snapshots[0].name, "old");
}

TEST_F(SnapshotTest, AnUnwritableFolderKeepsTheListAndSaysWhy) {
  openCity();
  ASSERT_TRUE(editor.takeSnapshot("kept"));
  fs::remove_all(folder());
  // A plain file at the folder's path makes the write fail without relying on file permissions.
  home.file("Documents/Maps/city.snapshots");  // a file where the folder should be
  EXPECT_FALSE(editor.takeSnapshot("lost"));
  EXPECT_EQ(editor.statusText.rfind("Snapshot not saved: cannot open ", 0), 0u)
      << editor.statusText;
  EXPECT_NE(editor.statusText.find("for writing"), std::string::npos) << editor.statusText;
  EXPECT_FLOAT_EQ(editor.statusSeconds, 5.0f);
  // The failed attempt neither adds "lost" nor rereads the disk, so "kept" is still listed
  // although its file was removed above.
  ASSERT_EQ(editor.snapshots.size(), 1u);
  EXPECT_EQ(editor.snapshots[0].name, "kept");
}

TEST_F(SnapshotTest, SnapshotsOfANewMapGoBesideItOnTheFirstSave) {
  editor.resetDocument();
  editor.refreshSnapshots();
  ASSERT_TRUE(editor.takeSnapshot("first"));
  // An empty path marks a snapshot held in memory, as a map that was never saved has no folder to
  // put it in.
  ASSERT_TRUE(editor.snapshots.front().path.empty());
  const double taken = editor.snapshots.front().time;
  edit();
  editor.refreshSnapshots();  // nothing on disk: the list stays
  ASSERT_EQ(editor.snapshots.size(), 1u);
  Network held;
  ASSERT_TRUE(editor.readSnapshot(editor.snapshots[0], held));
  // readSnapshot also works for a snapshot without a file. It holds the map from before edit(), so
  // it has one node fewer.
  EXPECT_EQ(held.nodes.size() + 1, editor.network.nodes.size());

  // The first save gives the map a path, and the held snapshot is written to the matching folder,
  // keeping its name and its time to within a second.
  editor.saveMap(maps() + "/town.json");
  const std::string file = maps() + "/town.snapshots/first.json";
  ASSERT_TRUE(fs::exists(file));
  ASSERT_EQ(editor.snapshots.size(), 1u);
  EXPECT_EQ(editor.snapshots[0].path, file);
  EXPECT_NEAR(editor.snapshots[0].time, taken, 1.0);
  EXPECT_EQ(editor.snapshotListPath, editor.documentPath);
}

TEST_F(SnapshotTest, AFirstSaveThatCannotKeepTheSnapshotsSaysSo) {
  editor.resetDocument();
  editor.refreshSnapshots();
  ASSERT_TRUE(editor.takeSnapshot("first"));
  // Blocks the snapshot folder of the coming save, while town.json itself can still be written.
  home.file("Documents/Maps/town.snapshots");
  editor.saveMap(maps() + "/town.json");
  EXPECT_FALSE(editor.dirty) << "the map itself is saved";
  EXPECT_EQ(editor.statusText.rfind("Snapshot not saved: ", 0), 0u) << editor.statusText;
}

TEST_F(SnapshotTest, OpeningAnotherMapDropsTheSnapshotsHeldInMemory) {
  editor.resetDocument();
  editor.refreshSnapshots();
  ASSERT_TRUE(editor.takeSnapshot("first"));
  // Held snapshots belong to the map being left; if they stayed, the next map's first save would
  // write them beside the wrong file.
  editor.resetDocument();
  EXPECT_TRUE(editor.snapshots.empty());
}

// ---- Comparison state ----

TEST_F(SnapshotTest, TheSessionStartFollowsEditsAndUndo) {
  editor.network = chainOfTwoRoads();
  // The session's start is taken from the undo history, so before the first step there is nothing
  // to compare with and no base is set.
  EXPECT_FALSE(compareWithSessionStart(editor)) << "no history yet";
  EXPECT_FALSE(editor.compareBase);
  editor.pushUndo();
  editor.network.findNode(2)->pos.z = 5.0f;
  changed();
  ASSERT_TRUE(compareWithSessionStart(editor));
  EXPECT_TRUE(editor.compareOpen && editor.compareShowOnMap);
  EXPECT_EQ(editor.compareLabel, "the start of this session");
  updateCompare(editor);
  // The three changes are the moved node and the two roads that meet there.
  EXPECT_EQ(editor.compareDiff.changes.size(), 3u);
  EXPECT_EQ(editor.compareStamp, editor.editCounter);
  editor.undo();
  // Moves the counter past compareStamp, so the next update faces a newer map than the one it last
  // compared.
  changed();
  updateCompare(editor);
  // The base is unaffected by undo, and the live map now equals it again.
  EXPECT_EQ(editor.compareDiff.summary(), "no change");
  stopCompare(editor);
  EXPECT_FALSE(editor.compareBase);
  EXPECT_TRUE(editor.compareDiff.changes.empty());
}

TEST_F(SnapshotTest, AnotherMapIsNamedByItsFileOrSaysWhyNot) {
  const std::string other = writeMap(maps() + "/other.json", 2);
  ASSERT_TRUE(compareWithFile(editor, other));
  EXPECT_EQ(editor.compareLabel, "other.json");
  const std::string bad = maps() + "/broken.json";
  home.file("Documents/Maps/broken.json");
  EXPECT_FALSE(compareWithFile(editor, bad));
  // The message names the full path and then the reason, while the label of a successful
  // comparison shows the file name alone.
  EXPECT_EQ(editor.statusText.rfind("Cannot read " + bad + ": ", 0), 0u) << editor.statusText;
  EXPECT_FLOAT_EQ(editor.statusSeconds, 5.0f);
  EXPECT_EQ(editor.compareLabel, "other.json") << "the comparison stays";
}
