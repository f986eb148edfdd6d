/*
 * Drives the decal, sign and prop tools and the arrow-key nudge one frame at a time, as the
 * editor's main loop would. A test aims the mouse at a world point, passes in the button and key
 * state, and checks the preview, selection, drag state and undo steps. A mouse gesture takes
 * several frames: a click frame arms it, held frames move the item, and a frame without buttons
 * ends it. A press and release on the spot must therefore leave no undo step.
 */
#include "tools/item_tools.h"

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/editor_deletes.h"
#include "editor/item_tools.h"
#include "support/pick_map.h"
#include "support/pick_map_view.h"

using namespace tarvane;

namespace {

// A windowless Editor on the picking map in edit mode, fed one frame of
// the Decals, Signs or Prop tool at a time.
struct ItemToolTest : testing::Test, PickMapEditor {
  ItemToolTest() : PickMapEditor(true) {}
  void SetUp() override { view(); }
  // One frame of a tool with the mouse over the point.
  template <typename Frame>
  void frameAt(Frame frame, vec3 at, ItemToolInput in = {}) {
    editor.previewVisible = false;
    editor.previewMesh.clear();
    editor.hover = PickHit{};
    editor.mousePos = px(at);
    frame(editor, in);
  }
  // The frame in which the button goes down has both flags set; later frames of the same press use
  // held(), and an input with neither flag is the release.
  static ItemToolInput click(bool alt = false) {
    ItemToolInput in;
    in.leftClicked = in.leftDown = true;
    in.alt = alt;
    return in;
  }
  static ItemToolInput held(bool alt = false) {
    ItemToolInput in;
    in.leftDown = true;
    in.alt = alt;
    return in;
  }
  // A point on the road at distance `s`, moved `dt` metres across from the centre of lane 1.
  vec3 laneSpot(uint32_t road, float s, float dt) const {
    return map.onRoad(road, s, map.laneCentre(road, 1) + dt);
  }
};

}  // namespace

TEST_F(ItemToolTest, APlacingClickIsOneStepAndSelectsTheDecal) {
  const auto decal = &decalToolFrame;
  // The cursor is 0.8 m off the lane centre. A plain click pulls the decal to the centre, while
  // Alt keeps the 0.8 m.
  const vec3 spot = laneSpot(map.roadS, 15.0f, 0.8f);
  frameAt(decal, spot);
  EXPECT_TRUE(editor.previewVisible);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  frameAt(decal, spot, click());
  ASSERT_EQ(editor.undoStepCount(), 1u);
  // This reference points into the decal list, so it must not be used after the second click
  // below, which adds to that list.
  const Decal& placed = editor.network.decals.back();
  EXPECT_EQ(editor.selected, (ItemRef{ItemDecal, placed.id, -1}));
  EXPECT_EQ(placed.road, map.roadS);
  EXPECT_NEAR(placed.t, map.laneCentre(map.roadS, 1), 1e-4f);
  EXPECT_EQ(placed.length, 5.0f);
  EXPECT_TRUE(editor.dirty);
  // With Alt it keeps the spot under the cursor across the road.
  editor.drag = DragState{};
  frameAt(decal, laneSpot(map.roadS, 50.0f, 0.8f), click(true));
  EXPECT_NEAR(editor.network.decals.back().t, map.laneCentre(map.roadS, 1) + 0.8f, 0.1f);
}

TEST_F(ItemToolTest, AClickOnADecalSelectsAndArmsItWithoutAStep) {
  const auto decal = &decalToolFrame;
  // A copy, so the position stays usable whatever the frames do to the decal list.
  const Decal old = *editor.network.findDecal(map.decal);
  const vec3 on = map.onRoad(map.roadE, old.s, old.t);
  frameAt(decal, on, click());
  EXPECT_EQ(editor.selected, (ItemRef{ItemDecal, map.decal, -1}));
  EXPECT_TRUE(editor.drag.active);
  EXPECT_FALSE(editor.previewVisible);
  frameAt(decal, on, ItemToolInput{});  // released where it was pressed
  EXPECT_FALSE(editor.drag.active);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.network.decals.size(), map.net.decals.size());
}

// Both tools try to place an item when no id can be given out. The click must leave no trace
// except the status text: no step, no change mark and no new record.
TEST_F(ItemToolTest, WithNoIdLeftTheStepIsWithdrawn) {
  editor.network.nextId = Network::kLastId + 1;
  for (auto frame : {&decalToolFrame, &signToolFrame}) {
    frameAt(frame, laneSpot(map.roadS, 20.0f, 0.0f), click());
    EXPECT_EQ(editor.undoStepCount(), 0u);
    EXPECT_FALSE(editor.dirty);
    EXPECT_EQ(editor.statusText, editor.network.noIdLeftText());
  }
  EXPECT_EQ(editor.network.decals.size(), map.net.decals.size());
  EXPECT_EQ(editor.network.signs.size(), map.net.signs.size());
}

TEST_F(ItemToolTest, ASignGoesBesideTheClickedSideFacingItsTraffic) {
  const auto sign = &signToolFrame;
  editor.signKind = signKindIndex("speed_limit");
  editor.signValue = 80.0f;
  const vec3 spot = laneSpot(map.roadS, 25.0f, 0.5f);
  frameAt(sign, spot);
  EXPECT_TRUE(editor.previewVisible);
  EXPECT_FALSE(editor.previewMesh.overlay.vertices.empty());
  frameAt(sign, spot, click());
  ASSERT_EQ(editor.undoStepCount(), 1u);
  const Sign placed = editor.network.signs.back();
  EXPECT_EQ(editor.selected, (ItemRef{ItemSign, placed.id, -1}));
  EXPECT_EQ(placed.road, map.roadS);
  EXPECT_NEAR(placed.s, 25.0f, 0.1f);
  // Along the road the sign follows the cursor, but across it the cursor only picks the side: the
  // sign stands at 3.5 + 0.6 = 4.1 m, not at the point clicked.
  EXPECT_NEAR(placed.lateral, 3.5f + 0.6f, 1e-4f);
  EXPECT_EQ(placed.facing, 1);
  EXPECT_EQ(placed.kind, signKindIndex("speed_limit"));
  EXPECT_EQ(placed.value, 80.0f);
}

TEST_F(ItemToolTest, ABareClickOnASignRecordsNothingAndRTurnsTheSelectedSign) {
  const auto sign = &signToolFrame;
  const Sign old = *editor.network.findSign(map.sign);
  const vec3 on = map.onRoad(map.roadW, old.s, old.lateral) + vec3(0.0f, 1.5f, 0.0f);
  frameAt(sign, on, click());
  EXPECT_EQ(editor.selected, (ItemRef{ItemSign, map.sign, -1}));
  EXPECT_TRUE(editor.drag.active);
  frameAt(sign, on, ItemToolInput{});
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_FALSE(editor.dirty);

  ItemToolInput r;
  // R has two meanings. With a sign selected it turns that sign, which is an edit and takes a
  // step; the setting for new signs must stay as it is.
  r.turnKey = true;
  frameAt(sign, vec3(40.0f, 0.0f, 40.0f), r);
  EXPECT_EQ(editor.network.findSign(map.sign)->facing, -old.facing);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_FALSE(editor.signFlip);
  // With no sign selected R changes how new signs face.
  editor.selected = ItemRef{};
  frameAt(sign, vec3(40.0f, 0.0f, 40.0f), r);
  // With nothing selected only a tool setting flips. No record changes, so the step count stays at
  // 1.
  EXPECT_TRUE(editor.signFlip);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(ItemToolTest, PropToolOnEmptyGroundChangesNothing) {
  frameAt(&propToolFrame, vec3(30.0f, 0.0f, 30.0f), click());
  EXPECT_EQ(editor.selected, ItemRef{});
  EXPECT_FALSE(editor.drag.active);
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_FALSE(editor.dirty);
}

TEST_F(ItemToolTest, PropDraggedWithAltChangesOnlyItsHeight) {
  const auto prop = &propToolFrame;
  const vec3 start = editor.network.findProp(map.prop)->pos;
  const vec3 grab = start + vec3(0.0f, 1.0f, 0.0f);
  frameAt(prop, grab, click(true));
  ASSERT_EQ(editor.selected, (ItemRef{ItemProp, map.prop, -1}));
  // Screen y grows downwards, so taking away 40 pixels moves the mouse up.
  editor.mousePos = px(grab) - vec2(0.0f, 40.0f);
  // The tool is called directly here because frameAt() would put the mouse back over a world
  // point. The held frame does the move and the empty one after it ends the drag, together one
  // step.
  propToolFrame(editor, held(true));
  propToolFrame(editor, ItemToolInput{});
  const vec3 moved = editor.network.findProp(map.prop)->pos;
  EXPECT_EQ(moved.x, start.x);
  EXPECT_EQ(moved.z, start.z);
  EXPECT_GT(moved.y, start.y + 1.0f);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(ItemToolTest, ARightClickOnAPropOffersItsDelete) {
  // Stands in for the right click; the tool answers it by filling in the target and asking for the
  // menu to open.
  editor.contextMenu.contextMenuRequest = true;
  frameAt(&propToolFrame, editor.network.findProp(map.prop)->pos + vec3(0, 1.0f, 0));
  ASSERT_TRUE(editor.contextMenu.contextOpenRequest);
  EXPECT_EQ(editor.contextMenu.contextTarget.ref(), (ItemRef{ItemProp, map.prop, -1}));
  // Shows whether the menu offered the entry at all, as distinct from an entry that ran without
  // deleting the prop.
  bool deleted = false;
  for (const MenuEntry& entry : contextMenuEntries(editor))
    if (entry.label == "Delete prop") {
      runMenuEntry(editor, entry);
      deleted = true;
    }
  EXPECT_TRUE(deleted);
  EXPECT_EQ(editor.network.findProp(map.prop), nullptr);
}

TEST_F(ItemToolTest, ArrowKeysNudgeOneStepPerPress) {
  NudgeKeys up;
  up.up = true;
  // The camera is turned by 70 degrees before the top view is set. Up must still move the node
  // straight along -z, 1 m per press, so two presses give -2 m and leave x unchanged.
  editor.camera.yaw = glm::radians(70.0f);
  editor.setTopView(true);
  editor.selected = ItemRef{ItemNode, map.south, -1};
  const vec3 before = editor.network.findNode(map.south)->pos;
  nudgeFrame(editor, up);
  nudgeFrame(editor, up);
  const vec3 after = editor.network.findNode(map.south)->pos;
  EXPECT_NEAR(after.x, before.x, 1e-4f);
  EXPECT_NEAR(after.z, before.z - 2.0f, 1e-4f);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(editor.undoStepCount(), 2u);
  EXPECT_TRUE(editor.dirty);

  // Grid 5 with Shift: 50 m, the selected list as a group in one step.
  editor.gridSnap = true;
  editor.gridSize = 5.0f;
  // Both listed nodes move by the same 50 m and share one step, which brings the count from 2 to
  // 3.
  editor.selection = {ItemRef{ItemNode, map.south, -1}, ItemRef{ItemNode, map.east, -1}};
  const vec3 east = editor.network.findNode(map.east)->pos;
  NudgeKeys right;
  right.right = right.shift = true;
  nudgeFrame(editor, right);
  EXPECT_NEAR(editor.network.findNode(map.south)->pos.x, after.x + 50.0f, 1e-3f);
  EXPECT_NEAR(editor.network.findNode(map.east)->pos.x, east.x + 50.0f, 1e-3f);
  EXPECT_EQ(editor.undoStepCount(), 3u);
}

TEST_F(ItemToolTest, NudgeHoldsBackWhileTypingWithCmdOutsideEditOrUnderNavigation) {
  editor.selected = ItemRef{ItemProp, map.prop, -1};
  const vec3 before = editor.network.findProp(map.prop)->pos;
  struct Case {
    const char* what;
    bool typing, cmd, nav;
    int32_t mode;
  };
  const Case cases[] = {{"typing", true, false, false, ModeEdit},
                        {"cmd", false, true, false, ModeEdit},
                        {"navigation", false, false, true, ModeEdit},
                        {"view mode", false, false, false, ModeView}};
  // Each case sets just one of the conditions, so each must be enough by itself to block the
  // nudge.
  for (const Case& c : cases) {
    editor.typing = c.typing;
    editor.mode = c.mode;
    NudgeKeys keys;
    keys.up = true;
    keys.cmd = c.cmd;
    keys.navHoldsKeyboard = c.nav;
    nudgeFrame(editor, keys);
    EXPECT_EQ(editor.network.findProp(map.prop)->pos, before) << c.what;
    EXPECT_EQ(editor.undoStepCount(), 0u) << c.what;
  }
  // A sign is not nudged.
  editor.typing = false;
  // The last case left the editor in view mode, where nudging is blocked anyway. Without this
  // reset the sign check would pass without testing signs at all.
  editor.mode = ModeEdit;
  editor.selected = ItemRef{ItemSign, map.sign, -1};
  NudgeKeys keys;
  keys.left = true;
  nudgeFrame(editor, keys);
  EXPECT_EQ(editor.undoStepCount(), 0u);
}
