/*
 * Checks the editor's undo history by making small edits to a map and comparing node counts, step
 * counts and flags after going back and forth. A step is a snapshot of the map that pushUndo takes
 * before an edit, so undo returns to the state just ahead of that edit. Entries run beside the
 * snapshots, which is why both sizes are compared. Later tests cover what surrounds a snapshot:
 * the selection, a road still being drawn, and steps dropped again.
 */
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/history.h"
#include "editor/traffic.h"

using namespace tarvane;

namespace {

// A windowless Editor whose map counts its edits in its nodes.
struct UndoTest : testing::Test {
  Editor editor{nullptr};

  // The snapshot must come first: it holds the map without the new node, so on an empty map the
  // first edit stores 0 nodes, the second 1, and each undo lowers the count by one.
  void edit() {
    editor.pushUndo();
    editor.network.addNode(vec3(float(editor.network.nodes.size()), 0.0f, 0.0f));
  }
  size_t nodes() const { return editor.network.nodes.size(); }
  void clearCacheFlags() {
    editor.geoCache.allDirty = false;
    editor.geoCache.terrainDirty = false;
  }
};

}  // namespace

TEST_F(UndoTest, TwoHundredStepsAreKept) {
  // The 201 snapshots would hold 0 to 200 nodes. The limit pushes out the oldest, the empty map,
  // so 200 undos end at one node.
  for (int i = 0; i < 201; ++i) edit();
  EXPECT_EQ(editor.undoStepCount(), 200u);
  EXPECT_EQ(editor.undoEntries.size(), 200u);
  for (int i = 0; i < 200; ++i) editor.undo();
  EXPECT_EQ(nodes(), 1u);  // the map after the first edit
  EXPECT_EQ(editor.redoStepCount(), 200u);
  editor.undo();
  EXPECT_EQ(nodes(), 1u);
  EXPECT_EQ(editor.undoStepCount(), 0u);
}

TEST_F(UndoTest, UndoWithNothingToUndoLeavesTheDocumentClean) {
  // With no step to take back, undo and redo must still end a drag, yet may not mark the document
  // dirty.
  editor.drag.active = true;
  editor.undo();
  editor.redo();
  EXPECT_FALSE(editor.dirty);
  EXPECT_FALSE(editor.drag.active);
}

TEST_F(UndoTest, UndoThenRedoRestoresTheMapAndRebuildsEverything) {
  edit();
  edit();
  editor.dirty = false;
  clearCacheFlags();
  editor.undo();
  EXPECT_EQ(nodes(), 1u);
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.geoCache.allDirty);
  EXPECT_TRUE(editor.geoCache.terrainDirty);
  ASSERT_EQ(editor.redoEntries.size(), 1u);

  clearCacheFlags();
  editor.redo();
  EXPECT_EQ(nodes(), 2u);
  EXPECT_TRUE(editor.geoCache.allDirty);
  EXPECT_TRUE(editor.geoCache.terrainDirty);
  EXPECT_EQ(editor.undoStepCount(), 2u);
  EXPECT_EQ(editor.redoStepCount(), 0u);
  ASSERT_EQ(editor.undoEntries.size(), 2u);
  EXPECT_EQ(editor.undoEntries.back()->stamp, -2);
}

TEST_F(UndoTest, AnEditAfterUndoEmptiesRedo) {
  edit();
  edit();
  editor.undo();
  ASSERT_EQ(editor.redoStepCount(), 1u);
  // The new step starts from the undone map, so the redo step no longer follows from it and goes,
  // together with its entry.
  edit();
  EXPECT_EQ(editor.redoStepCount(), 0u);
  EXPECT_TRUE(editor.redoEntries.empty());
}

TEST_F(UndoTest, UndoDropsSelectedItemsThatAreGone) {
  edit();
  const uint32_t first = editor.network.nodes.back().id;
  edit();
  const uint32_t second = editor.network.nodes.back().id;
  // The snapshot undone here holds only the first node. The single selection therefore falls back
  // to an empty ItemRef, and the list loses just its second item.
  editor.selected = ItemRef{ItemNode, second, -1};
  editor.selection = {ItemRef{ItemNode, first, -1}, ItemRef{ItemNode, second, -1}};
  editor.undo();
  EXPECT_EQ(editor.selected, ItemRef{});
  ASSERT_EQ(editor.selection.size(), 1u);
  EXPECT_EQ(editor.selection[0].id, first);
}

TEST_F(UndoTest, ASnapshotDuringARoadDrawLeavesTheDrawOut) {
  Network& net = editor.network;
  const uint32_t a = net.addNode(vec3(0.0f));
  const uint32_t b = net.addNode(vec3(50.0f, 0.0f, 0.0f));
  net.addRoad(a, b, Profile{});
  editor.roadDraw.drawing = true;
  editor.roadDraw.drawFrom = b;
  // The unfinished road and its end node are already in the map, known by their ids in roadDraw.
  // The map thus has 3 nodes and 2 roads, while the snapshot must have 2 and 1.
  editor.roadDraw.drawEndNode = net.addNode(vec3(90.0f, 0.0f, 0.0f));
  editor.roadDraw.drawRoad = net.addRoad(b, editor.roadDraw.drawEndNode, Profile{});

  editor.pushUndo();
  const Network& snapshot = editor.undoSnapshots.back();
  EXPECT_EQ(snapshot.nodes.size(), 2u);
  EXPECT_EQ(snapshot.roads.size(), 1u);
  EXPECT_EQ(snapshot.findRoad(editor.roadDraw.drawRoad), nullptr);
  EXPECT_EQ(snapshot.findNode(editor.roadDraw.drawEndNode), nullptr);
  EXPECT_NE(snapshot.findNode(b), nullptr);
  // The draw itself goes on in the map.
  EXPECT_EQ(net.roads.size(), 2u);

  // Undo ends the draw first.
  editor.undo();
  EXPECT_FALSE(editor.roadDraw.drawing);
  EXPECT_EQ(net.roads.size(), 1u);
  EXPECT_EQ(net.nodes.size(), 2u);
}

TEST_F(UndoTest, DroppingTheLastStepTakesItBackExactly) {
  const struct {
    const char* name;
    int editsBefore;
    int undosBefore;
    bool dirtyBefore;
  } cases[] = {
      {"empty history, clean", 0, 0, false},    {"after edits", 3, 0, true},
      {"with redo steps", 4, 2, false},         {"at the limit", 200, 0, true},
      {"at the limit with redo", 201, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor fresh(nullptr);
    Editor& e = fresh;
    for (int i = 0; i < c.editsBefore; ++i) {
      e.pushUndo();
      e.network.addNode(vec3(float(i), 0.0f, 0.0f));
    }
    for (int i = 0; i < c.undosBefore; ++i) e.undo();
    e.dirty = c.dirtyBefore;
    const size_t undo = e.undoStepCount();
    const size_t redo = e.redoStepCount();
    const size_t undoEntries = e.undoEntries.size();
    const size_t redoEntries = e.redoEntries.size();
    const size_t oldest = e.undoSnapshots.empty() ? 0 : e.undoSnapshots.front().nodes.size();
    const size_t newestRedo = e.redoSnapshots.empty() ? 0 : e.redoSnapshots.back().nodes.size();

    // The push empties redo and, at the limit, loses the oldest snapshot; the drop must restore
    // both. After 200 edits the oldest is the empty map, so without its return the front would
    // hold one node instead of none.
    e.pushUndo();
    e.dropLastUndo();
    EXPECT_EQ(e.undoStepCount(), undo);
    EXPECT_EQ(e.redoStepCount(), redo);
    EXPECT_EQ(e.undoEntries.size(), undoEntries);
    EXPECT_EQ(e.redoEntries.size(), redoEntries);
    EXPECT_EQ(e.dirty, c.dirtyBefore);
    if (undo) {
      EXPECT_EQ(e.undoSnapshots.front().nodes.size(), oldest);
    }
    if (redo) {
      EXPECT_EQ(e.redoSnapshots.back().nodes.size(), newestRedo);
    }

    // The history works on as if the step had never been taken.
    if (redo) {
      // After 4 edits and 2 undos the map has 2 nodes and the newest redo snapshot 3, so this redo
      // must give 3.
      e.redo();
      EXPECT_EQ(e.network.nodes.size(), newestRedo);
    }
  }
}

// The first drop takes back the push just made. The second finds no such push and removes the step
// of the second edit, so 3 steps end as 1.
TEST_F(UndoTest, ASecondDropTakesTheNewestSnapshotAndItsEntry) {
  edit();
  edit();
  editor.pushUndo();
  editor.dropLastUndo();
  editor.dropLastUndo();
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(editor.undoEntries.size(), 1u);
}

TEST_F(UndoTest, AFieldLetGoKeepsItsStepForWhatTheMapComparisonLeavesOut) {
  // Underlays and routes are not compared, but a field that changed one
  // changed the map: its step must stay, or Ctrl+Z takes back the edit before.
  editor.network.underlays.push_back(Underlay{});
  editor.network.routes.push_back(Route{});
  struct Case {
    const char* name;
    void (*edit)(Editor&);
    bool (*same)(const Network&, const Network&);
  } cases[] = {
      {"underlay placed", [](Editor& e) { e.network.underlays[0].affine[0] = 25.0; },
       [](const Network& a, const Network& b) {
         return a.underlays[0].affine == b.underlays[0].affine;
       }},
      {"route renamed", [](Editor& e) { renameRoute(e, 0, "To the harbour", true); },
       [](const Network& a, const Network& b) { return a.routes[0].name == b.routes[0].name; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Network before = editor.network;
    const size_t steps = editor.undoStepCount();
    editor.pushUndo();  // as the field does when it activates
    c.edit(editor);
    // False means that the step was kept, which the count one higher confirms; true below means
    // that it was dropped.
    EXPECT_FALSE(dropStepIfNothingChanged(editor, editor.historyMoves));
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    editor.undo();
    EXPECT_TRUE(c.same(editor.network, before));
    // Grabbed and let go unchanged: no step.
    editor.pushUndo();
    EXPECT_TRUE(dropStepIfNothingChanged(editor, editor.historyMoves));
    EXPECT_EQ(editor.undoStepCount(), steps);
  }
}
