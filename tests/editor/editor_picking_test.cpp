/*
 * Simulates mouse picking and dragging on a shared test map without opening a window. A press
 * picks whatever lies under a projected world point and starts a drag, later frames move the mouse
 * with the button held, and one frame with the button up ends it. The tests then read the network,
 * the selection, the undo count and the drag state the editor leaves behind. World points are
 * built from the map's ids and turned into pixels by px.
 */
#include "editor/editor_picking.h"

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "files/map_file.h"
#include "support/pick_map.h"
#include "support/pick_map_view.h"

using namespace tarvane;

namespace {

// A windowless Editor on the picking map, looking at it from the fixed view.
struct DragTest : testing::Test, PickMapEditor {
  DragTest() : PickMapEditor(false) {}
  void SetUp() override { view(); }
  // The hover must be set before selectClick, because the click acts on editor.hover and not on
  // the mouse position alone. Tests that need a certain item write the hover themselves and skip
  // this helper.
  void press(vec2 at, bool shift = false, bool cmd = false, bool alt = false) {
    editor.mousePos = at;
    editor.hover = editor.pickAt(at);
    selectClick(editor, shift, cmd, alt);
  }
  // The first flag of dragFrame is the button state: true carries the drag on, and the false in
  // release finishes it.
  void moveTo(vec2 at, bool alt = false) {
    editor.mousePos = at;
    dragFrame(editor, true, alt);
  }
  void release() { dragFrame(editor, false, false); }
  // The node must exist. A merge removes one, and findNode then returns null.
  vec3 nodePos(uint32_t id) const { return editor.network.findNode(id)->pos; }
  void expectNear(vec3 a, vec3 b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  }
};

}  // namespace

TEST_F(DragTest, AClickThatBarelyMovesSelectsWithoutAStep) {
  const vec2 at = px(map.onRoad(map.roadE, 40.0f, map.laneCentre(map.roadE, 0)));
  press(at);
  // Two pixels each way is about 2.8 pixels from the press, too little to count as a drag.
  moveTo(at + vec2(2.0f, 2.0f));
  release();
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.selected, (ItemRef{ItemRoad, map.roadE, -1}));
  EXPECT_TRUE(editor.network.findRoad(map.roadE)->ctrl.empty());
  EXPECT_FALSE(editor.drag.active);
}

TEST_F(DragTest, APlainRoadDragBendsItAtTheGrab) {
  const vec3 onLine = map.onRoad(map.roadE, 40.0f, 0.0f);
  // The grab is 0.5 m to one side of the line and the drop 9.5 m to the other, a travel of 10 m.
  // The new point must sit 10 m from the line and not 9.5, so the bend follows the travel and not
  // the cursor itself.
  press(px(onLine + vec3(0.0f, 0.0f, 0.5f)));
  moveTo(px(onLine + vec3(0.0f, 0.0f, -9.5f)));
  release();
  EXPECT_EQ(editor.undoStepCount(), 1u);
  const Road& road = *editor.network.findRoad(map.roadE);
  ASSERT_EQ(road.ctrl.size(), 1u);
  expectNear(road.ctrl[0], onLine + vec3(0.0f, 0.0f, -10.0f), 0.05f);
  EXPECT_EQ(editor.selected, (ItemRef{ItemCurvePoint, map.roadE, 0}));
  // Undoing the bend takes the new curve point out of the selection.
  editor.selection = {ItemRef{ItemNode, map.east, -1}, ItemRef{ItemCurvePoint, map.roadE, 0}};
  editor.undo();
  EXPECT_TRUE(editor.network.findRoad(map.roadE)->ctrl.empty());
  // The single selected item was the curve point that undo removed, so it empties too, while the
  // node in the list still exists and stays.
  EXPECT_EQ(editor.selected, ItemRef{});
  EXPECT_EQ(editor.selection, (std::vector<ItemRef>{ItemRef{ItemNode, map.east, -1}}));
}

TEST_F(DragTest, ShiftMovesTheRoadInPlanAndAltRaisesIt) {
  const vec3 grab = map.onRoad(map.roadS, 52.0f, map.laneCentre(map.roadS, 1));  // past the area
  press(px(grab), true);
  moveTo(px(grab + vec3(10.0f, 0.0f, 5.0f)));
  release();
  // Both ends of the road get the same shift: south goes from (0, 0, 60) to (10, 0, 65) and centre
  // from the origin to (10, 0, 5).
  expectNear(nodePos(map.south), vec3(10.0f, 0.0f, 65.0f), 0.05f);
  expectNear(nodePos(map.centre), vec3(10.0f, 0.0f, 5.0f), 0.05f);
  EXPECT_EQ(editor.undoStepCount(), 1u);

  editor.geoCache.update(editor.network);
  const vec3 grab2 = map.onRoad(map.bridge, 60.0f, map.laneCentre(map.bridge, 1));
  const vec2 at = px(grab2);
  press(at, false, false, true);
  // Screen y grows downward, so minus 40 pixels is a drag upward. The rise in metres depends on
  // the view, so the checks ask for more than 1 m above the starting height of 8, the same at both
  // ends, and an unchanged x.
  moveTo(at - vec2(0.0f, 40.0f), true);
  release();
  const Road& bridge = *editor.network.findRoad(map.bridge);
  const float rise = nodePos(bridge.a).y - 8.0f;
  EXPECT_GT(rise, 1.0f);
  EXPECT_FLOAT_EQ(nodePos(bridge.b).y - 8.0f, rise);
  EXPECT_FLOAT_EQ(nodePos(bridge.a).x, -60.0f);
}

TEST_F(DragTest, TheGridSnapsPointsAndMovesGroupsByWholeSteps) {
  editor.gridSnap = true;
  editor.gridSize = 5.0f;
  press(px(nodePos(map.south)));
  moveTo(px(vec3(13.2f, 0.0f, 71.9f)));
  release();
  // Each coordinate goes to the nearest multiple of 5: 13.2 / 5 is 2.64 and rounds to 3, giving
  // 15, and 71.9 / 5 is 14.38 and rounds to 14, giving 70.
  expectNear(nodePos(map.south), vec3(15.0f, 0.0f, 70.0f), 1e-3f);

  // Two off-grid nodes as a group.
  editor.network.findNode(map.west)->pos = vec3(-61.3f, 0.0f, 0.7f);
  editor.network.findNode(map.east)->pos = vec3(58.1f, 0.0f, -1.2f);
  // Writing pos directly queues nothing for rebuilding, so a node is entered in the dirty set by
  // hand before the update.
  editor.geoCache.dirtyNodes.insert(map.west);
  editor.geoCache.update(editor.network);
  editor.selection = {ItemRef{ItemNode, map.west, -1}, ItemRef{ItemNode, map.east, -1}};
  const vec3 e0 = nodePos(map.east), w0 = nodePos(map.west);
  press(px(e0));
  EXPECT_EQ(editor.drag.mode, DragMoveGroup);
  moveTo(px(e0 + vec3(7.6f, 0.0f, 3.1f)));
  release();
  // In a group the travel is snapped, not the positions: 7.6 becomes 10 and 3.1 becomes 5. The
  // nodes keep their off-grid remainders and their distance from each other.
  expectNear(nodePos(map.east) - e0, vec3(10.0f, 0.0f, 5.0f), 1e-3f);
  expectNear(nodePos(map.west) - w0, vec3(10.0f, 0.0f, 5.0f), 1e-3f);

  // Heights in 0.5 m steps.
  editor.selection.clear();
  press(px(nodePos(map.south)), false, false, true);
  EXPECT_EQ(editor.drag.mode, DragRaise);
  moveTo(editor.mousePos - vec2(0.0f, 23.0f), true);
  release();
  const float y = nodePos(map.south).y;
  EXPECT_GT(y, 0.0f);
  EXPECT_FLOAT_EQ(y, std::round(y * 2.0f) / 2.0f);
}

TEST_F(DragTest, ANodeDroppedOnANodeMergesUnlessAPlainRoadJoinsThem) {
  press(px(nodePos(map.east)));
  moveTo(px(nodePos(map.south) + vec3(0.8f, 0.0f, 0.0f)));
  // The target is already known while the button is held, but the merge happens on release. The
  // dragged node disappears and the target survives.
  EXPECT_EQ(editor.drag.mergeTarget, map.south);
  release();
  EXPECT_EQ(editor.network.findNode(map.east), nullptr);
  EXPECT_EQ(editor.selected, (ItemRef{ItemNode, map.south, -1}));
  EXPECT_EQ(editor.statusText, "Merged nodes");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 2.0f);

  editor.geoCache.update(editor.network);
  press(px(nodePos(map.west)));
  // This drop is even closer, 0.5 m from the centre node, but a road already joins the two, so no
  // target is offered and 0 stands for none.
  moveTo(px(vec3(0.5f, 0.0f, 0.0f)));
  EXPECT_EQ(editor.drag.mergeTarget, 0u);
  release();
  EXPECT_NE(editor.network.findNode(map.west), nullptr);
}

TEST_F(DragTest, SignsStayNearRoadsAndLineObjectsNeverMove) {
  const Sign before = editor.network.signs[0];
  // Aiming 0.6 m above the lane hits the sign and not the road below it. The assertion makes sure
  // of that before the drag.
  press(px(map.onRoad(map.roadW, 30.0f, map.laneCentre(map.roadW, 0)) + vec3(0, 0.6f, 0)));
  ASSERT_EQ(editor.drag.item.kind, ItemSign);
  moveTo(px(vec3(-150.0f, 0.0f, 40.0f)));  // 40 m from every road
  release();
  EXPECT_EQ(editor.network.signs[0].road, before.road);
  EXPECT_EQ(editor.network.signs[0].s, before.s);
  press(px(map.onRoad(map.roadW, 30.0f, map.laneCentre(map.roadW, 0)) + vec3(0, 0.6f, 0)));
  moveTo(px(map.onRoad(map.roadS, 20.0f, 6.0f)));
  release();
  EXPECT_EQ(editor.network.signs[0].road, map.roadS);
  EXPECT_NEAR(editor.network.signs[0].s, 20.0f, 0.5f);

  const Pier pier = editor.network.piers[0];
  // The hit is written by hand, so the click takes the pier whatever else lies under that pixel.
  editor.hover = PickHit{ItemPier, pier.id, -1, vec3(-30, 3, -60), 0, 0, 10};
  editor.mousePos = px(vec3(-30, 3, -60));
  selectClick(editor, false, false, false);
  moveTo(editor.mousePos + vec2(60.0f, 20.0f));
  release();
  EXPECT_EQ(editor.network.piers[0].s, pier.s);
  EXPECT_EQ(editor.network.piers[0].lateral, pier.lateral);
}

TEST_F(DragTest, LanesAndLineObjectsStayWhereTheyAre) {
  const float lane0 = map.laneCentre(map.roadE, 0);
  const PickHit hits[] = {
      {ItemLane, map.roadE, 0, map.onRoad(map.roadE, 40.0f, lane0), 40.0f, lane0, 10.0f},
      {ItemPier, map.pier, -1, vec3(-30.0f, 3.0f, -60.0f), 0.0f, 0.0f, 10.0f},
      {ItemTunnel, map.tunnel, -1, map.onRoad(map.tunnelRoad, 50.0f, 0.0f) + vec3(0, 5, 0), 0.0f,
       0.0f, 10.0f},
      {ItemBarrier, map.barrier, -1, map.onRoad(map.bridge, 90.0f, 0.0f), 90.0f, 0.0f, 10.0f},
      {ItemArea, map.area, -1, map.onRoad(map.roadS, 35.0f, lane0), 35.0f, lane0, 10.0f},
  };
  // Comparing the whole map as text catches a change to any saved item, not only to the one being
  // dragged.
  const std::string before = mapToJsonText(editor.network, 0, false);
  for (const PickHit& hit : hits) {
    editor.hover = hit;
    editor.mousePos = px(hit.point);
    selectClick(editor, false, false, false);
    ASSERT_EQ(editor.drag.item, hit.ref()) << hit.kind;
    moveTo(editor.mousePos + vec2(60.0f, 20.0f));
    // The second move holds Alt, so neither a plain drag nor a raise may alter the map.
    moveTo(editor.mousePos + vec2(-30.0f, 90.0f), true);
    release();
    EXPECT_EQ(mapToJsonText(editor.network, 0, false), before) << hit.kind;
  }
}

TEST_F(DragTest, AGroupOperationRecordsAStepEvenWhenNothingChanges) {
  editor.network.findNode(map.west)->pos = vec3(5, 1, 5);
  editor.network.findNode(map.east)->pos = vec3(5, 7, 5);
  editor.selection = {ItemRef{ItemNode, map.west, -1}, ItemRef{ItemNode, map.east, -1}};
  // The nodes share x and z and differ only in height, so this operation leaves them in place, yet
  // it still counts as an undo step.
  editor.applyPointOp(4, 0.0f, vec3(0.0f));
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(nodePos(map.east), vec3(5, 7, 5));
  editor.selection.clear();
  editor.applyPointOp(0, 1.0f, vec3(0.0f));
  EXPECT_EQ(editor.undoStepCount(), 1u);  // nothing selected: no step
}

// A dead end dropped on a neighbouring map's road end lands on it and binds;
// the junction's node, with three roads, only moves there.
TEST_F(DragTest, ADroppedDeadEndBindsToANeighboursRoadEnd) {
  const struct {
    bool junction;
    bool binds;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SetUp();
    // Each round takes a different node and reads its position afresh, so the first drop does not
    // decide the start of the second.
    const uint32_t node = c.junction ? map.centre : map.east;
    const vec3 from = nodePos(node);
    NeighbourEnd end;
    end.position = from + vec3(6.0f, 0.5f, 4.0f);
    end.file = "east.json";
    end.name = "East";
    end.end.node = 4;
    editor.neighbourEnds = {end};
    press(px(from));
    moveTo(px(from + vec3(3.0f, 0.0f, 2.0f)));
    // The mouse stops 3 pixels beside the neighbour's end, yet the node must land on it exactly,
    // including the 0.5 m of height.
    moveTo(px(end.position) + vec2(3.0f, 0.0f));
    EXPECT_EQ(editor.bindCandidate, 0);
    release();
    EXPECT_EQ(nodePos(node), end.position) << c.junction;
    EXPECT_EQ(editor.network.findNode(node)->bindWorld, c.binds ? "east.json" : "") << c.junction;
  }
}
