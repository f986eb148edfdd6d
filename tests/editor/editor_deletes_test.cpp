#include "editor/editor_deletes.h"

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "support/builders.h"
#include "support/pick_map.h"

using namespace tarvane;

namespace {

// A windowless Editor on the picking map with one step to redo and no
// unsaved change, so that every check of the history starts alike.
struct DeletesTest : testing::Test {
  Editor editor{nullptr};
  PickMap map{false};

  void SetUp() override {
    editor.network = map.net;
    editor.geoCache.update(editor.network);
    editor.pushUndo();
    editor.network.findNode(map.east)->pos.y = 1.0f;
    editor.undo();
    editor.dirty = false;
  }
  void open(int32_t kind, uint32_t id, int32_t index = -1, float s = 0.0f) {
    editor.contextMenu.contextTarget = PickHit{kind, id, index, vec3(0.0f), s, 0.0f, 1.0f};
  }
  // Runs the target's entry with that label; false when the menu has none.
  bool choose(const std::string& label) {
    for (const MenuEntry& e : contextMenuEntries(editor))
      if (e.label == label && e.type == EntryItem) {
        runMenuEntry(editor, e);
        return true;
      }
    return false;
  }
  void expectHistory(size_t undo, size_t redo, bool dirty) {
    EXPECT_EQ(editor.undoStepCount(), undo);
    EXPECT_EQ(editor.redoStepCount(), redo);
    EXPECT_EQ(editor.dirty, dirty);
  }
};

}  // namespace

TEST_F(DeletesTest, ARefusedDissolveLeavesTheHistoryAsItWas) {
  // The bridge's end node has one road: the join is refused.
  const uint32_t end = editor.network.findRoad(map.bridge)->a;
  editor.network.addRoad(editor.network.addNode(vec3(-60, 8, -120)), end, driving(2));
  ASSERT_EQ(editor.network.nodeDegree(end), 2);
  editor.network.findNode(end)->split = true;  // splits are never joined
  open(ItemNode, end);
  ASSERT_TRUE(choose("Dissolve (join roads)"));
  expectHistory(0, 1, false);
  EXPECT_NE(editor.network.findNode(end), nullptr);

  // Once it works it is one step and the selection is emptied.
  editor.network.findNode(end)->split = false;
  editor.selected = ItemRef{ItemNode, end, -1};
  editor.selection = {editor.selected};
  ASSERT_TRUE(choose("Dissolve (join roads)"));
  expectHistory(1, 0, true);
  EXPECT_EQ(editor.network.findNode(end), nullptr);
  EXPECT_EQ(editor.selected, ItemRef{});
  EXPECT_TRUE(editor.selection.empty());
}

TEST_F(DeletesTest, DeletingTheOnlyLaneRecordsAStepAndChangesNothing) {
  const uint32_t lone =
      editor.network.addRoad(editor.network.addNode(vec3(0, 0, 200)),
                             editor.network.addNode(vec3(50, 0, 200)), driving(1));
  editor.deleteItem(ItemRef{ItemLane, lone, 0});
  expectHistory(1, 0, true);
  EXPECT_EQ(editor.network.findRoad(lone)->profile.lanes.size(), 1u);
}

TEST_F(DeletesTest, DeleteWithNothingSelectedRecordsNothing) {
  editor.deleteSelection();
  expectHistory(0, 1, false);
  editor.deleteItem(ItemRef{});
  expectHistory(0, 1, false);
}

TEST_F(DeletesTest, DeleteKeyCases) {
  // One selected road: one step, the road and its lone end node go.
  editor.selected = ItemRef{ItemRoad, map.roadE, -1};
  editor.hover = PickHit{ItemRoad, map.roadE, -1, vec3(0.0f), 3.0f, 0.0f, 1.0f};
  editor.deleteSelection();
  expectHistory(1, 0, true);
  EXPECT_EQ(editor.network.findRoad(map.roadE), nullptr);
  EXPECT_EQ(editor.network.findNode(map.east), nullptr);
  EXPECT_EQ(editor.selected, ItemRef{});
  EXPECT_EQ(editor.hover.kind, ItemNone);

  // Several points: one step for all of them.
  editor.network.findRoad(map.roadS)->ctrl = {vec3(0, 0, 20), vec3(0, 0, 40)};
  editor.selection = {
      {ItemCurvePoint, map.roadS, 0}, {ItemNode, map.west, -1}, {ItemCurvePoint, map.roadS, 1}};
  editor.selected = editor.selection.back();
  editor.rangeRoads = {map.roadS};
  editor.deleteSelection();
  EXPECT_EQ(editor.undoStepCount(), 2u);
  EXPECT_TRUE(editor.network.findRoad(map.roadS)->ctrl.empty());
  EXPECT_EQ(editor.network.findRoad(map.roadW), nullptr);
  EXPECT_TRUE(editor.selection.empty());
  EXPECT_TRUE(editor.rangeRoads.empty());
  EXPECT_EQ(editor.selected, ItemRef{});

  // Several lanes: the selected lanes go, each road keeps one.
  editor.selected = ItemRef{ItemLane, map.roadS, 0};
  editor.laneSelection = {
      {ItemLane, map.roadS, 0}, {ItemLane, map.roadS, 1}, {ItemLane, map.bridge, 1}};
  editor.deleteSelection();
  EXPECT_EQ(editor.undoStepCount(), 3u);
  EXPECT_EQ(editor.network.findRoad(map.roadS)->profile.lanes.size(), 1u);
  EXPECT_EQ(editor.network.findRoad(map.bridge)->profile.lanes.size(), 1u);
  EXPECT_TRUE(editor.laneSelection.empty());
  EXPECT_EQ(editor.selected, ItemRef{});
}

TEST_F(DeletesTest, MenuEntriesRecordOneStepEach) {
  const uint32_t road = map.roadE;
  open(ItemRoad, road, -1, 25.0f);
  ASSERT_TRUE(choose("Add curve point here"));
  EXPECT_EQ(editor.selected, (ItemRef{ItemCurvePoint, road, 0}));
  ASSERT_EQ(editor.network.findRoad(road)->ctrl.size(), 1u);
  EXPECT_NEAR(editor.network.findRoad(road)->ctrl[0].x, 25.0f, 0.5f);
  ASSERT_TRUE(choose("Straighten"));
  EXPECT_TRUE(editor.network.findRoad(road)->ctrl.empty());
  ASSERT_TRUE(choose("Reverse direction"));
  EXPECT_EQ(editor.network.findRoad(road)->a, map.east);
  EXPECT_EQ(editor.undoStepCount(), 3u);

  // The draw profile is taken without a step, and given back with one.
  editor.network.findRoad(road)->profile.name = "taken";
  ASSERT_TRUE(choose("Use as draw profile"));
  EXPECT_EQ(editor.drawProfile().name, "taken");
  EXPECT_EQ(editor.undoStepCount(), 3u);
  open(ItemRoad, map.roadS);
  ASSERT_TRUE(choose("Apply draw profile"));
  EXPECT_EQ(editor.network.findRoad(map.roadS)->profile.name, "taken");
  EXPECT_EQ(editor.undoStepCount(), 4u);

  open(ItemRoad, road, -1, 20.0f);
  ASSERT_TRUE(choose("Split here"));
  EXPECT_EQ(editor.selected.kind, ItemNode);
  EXPECT_EQ(editor.network.nodeDegree(editor.selected.id), 2);
  EXPECT_EQ(editor.undoStepCount(), 5u);

  open(ItemNode, map.centre);
  ASSERT_TRUE(choose("Detach roads"));
  EXPECT_EQ(editor.network.nodeDegree(map.centre), 1);
  EXPECT_EQ(editor.undoStepCount(), 6u);
  ASSERT_TRUE(choose("Delete point"));
  EXPECT_EQ(editor.network.findNode(map.centre), nullptr);
  EXPECT_EQ(editor.undoStepCount(), 7u);

  // A group: Raise by the step, then deselect.
  editor.selection = {{ItemNode, map.south, -1}, {ItemNode, map.east, -1}};
  open(ItemNode, map.south);
  editor.pointStep = 2.0f;
  ASSERT_TRUE(choose("Raise 2.00 m"));
  EXPECT_EQ(editor.network.findNode(map.south)->pos.y, 2.0f);
  EXPECT_EQ(editor.undoStepCount(), 8u);
  ASSERT_TRUE(choose("Deselect"));
  EXPECT_TRUE(editor.selection.empty());
  EXPECT_EQ(editor.undoStepCount(), 8u);
}
