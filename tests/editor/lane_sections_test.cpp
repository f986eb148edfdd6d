/*
 * Checks the lane panel's helpers and the edits behind it. The first tests call the text, unit and
 * profile functions on bare profiles or a small network. Those on LaneEditTest go through an
 * Editor and check that an edit takes one undo step, marks the roads it touched and can be undone.
 * Lanes are addressed by road id and index, and the edits skip entries that no longer exist.
 * Boundaries count from 0 at the first lane's outer edge, so lane i lies between boundaries i and
 * i + 1.
 */
#include "editor/lane_sections.h"

#include <gtest/gtest.h>

#include <functional>

#include "editor/editor.h"
#include "model/country.h"
#include "model/enums.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// Two driving lanes whose middle boundary moves by `offset` between s0 and
// s1 along a straight taper.
Profile movedMiddle(float s0, float s1, float offset) {
  Profile p = driving(2);
  // Two lanes have three boundaries, 0 to 2. Only the middle one gets points, so the outer edges
  // stay put and what one lane loses the other gains.
  p.shape.resize(3);
  p.shape[1] = {WidthPoint{s0, 0.0f, TaperStraight}, WidthPoint{s1, offset, TaperStraight}};
  return p;
}

}  // namespace

TEST(LaneSectionsTest, WidthRunsAlongTheRoad) {
  const Profile drop = movedMiddle(20.0f, 40.0f, -1.0f);
  // The boundary moves by -1 m, towards lane 0. Lane 0 goes from 3.50 to 2.50 m, and lane 1 from
  // 3.50 to 4.50 m over the same stretch.
  const std::vector<LaneWidthRun> narrows = laneWidthRuns(drop, 0, 60.0f);
  ASSERT_EQ(narrows.size(), 1u);
  EXPECT_EQ(laneWidthRunText(narrows[0]), "Narrows at 20 - 40 m (3.50 to 2.50 m)");
  const std::vector<LaneWidthRun> widens = laneWidthRuns(drop, 1, 60.0f);
  ASSERT_EQ(widens.size(), 1u);
  EXPECT_EQ(laneWidthRunText(widens[0]), "Widens at 20 - 40 m (3.50 to 4.50 m)");

  // A taper still running at the road's end is not a listed change.
  EXPECT_TRUE(laneWidthRuns(movedMiddle(40.0f, 60.0f, -1.0f), 0, 60.0f).empty());
  EXPECT_TRUE(laneWidthRuns(driving(2), 0, 60.0f).empty());
  // The profile has lanes 0 and 1 only; an index past either end gives an empty list.
  EXPECT_TRUE(laneWidthRuns(drop, 2, 60.0f).empty());
  EXPECT_TRUE(laneWidthRuns(drop, -1, 60.0f).empty());
}

TEST(LaneSectionsTest, ManualTurnsKeepOneBit) {
  struct Case {
    uint8_t turns, bit, expected;
  };
  const Case cases[] = {
      {TurnStraight, TurnStraight, TurnStraight},  // the last bit stays
      {TurnStraight, TurnLeft, TurnStraight | TurnLeft},
      {TurnStraight | TurnLeft, TurnStraight, TurnLeft},
      {TurnU, TurnU, TurnU},
      {TurnLeft | TurnRight | TurnU, TurnRight, TurnLeft | TurnU},
  };
  // A set bit is cleared and a clear one is set, unless that would leave no turn at all. Toggling
  // TurnU on a lane that has only TurnU therefore returns TurnU.
  for (const Case& c : cases)
    EXPECT_EQ(toggledTurns(c.turns, c.bit), c.expected) << int(c.turns) << " " << int(c.bit);
}

TEST(LaneSectionsTest, DirectionTexts) {
  EXPECT_STREQ(laneDirectionText(-1), "against the road (B to A)");
  EXPECT_STREQ(laneDirectionText(0), "none / both");
  EXPECT_STREQ(laneDirectionText(1), "with the road (A to B)");
  // Only the sign counts: 7 reads like 1, and -5 like -1.
  EXPECT_STREQ(laneDirectionText(7), "with the road (A to B)");
  EXPECT_STREQ(laneDirectionText(-5), "against the road (B to A)");
}

TEST(LaneSectionsTest, SpeedFromTheShownUnit) {
  setCurrentCountry("US");
  // Under US the input is miles per hour and the result km/h: 40 * 1.609 is about 64.37.
  EXPECT_NEAR(laneSpeedFromDisplay(40.0f), 64.37f, 0.05f);
  // Rounding comes before the conversion. 39.6 becomes 40 and then 64.37, where converting first
  // would give about 63.7.
  EXPECT_NEAR(laneSpeedFromDisplay(39.6f), 64.37f, 0.05f);  // whole miles per hour
  EXPECT_EQ(laneSpeedFromDisplay(-3.0f), 0.0f);
  // The country is shared state that outlasts this test, so US must not stay set. Without miles
  // 49.7 is just rounded to 50.
  setCurrentCountry("");
  EXPECT_EQ(laneSpeedFromDisplay(49.7f), 50.0f);
}

TEST(LaneSectionsTest, RoadsOfTheListedLanes) {
  EXPECT_EQ(laneRoadsText({{ItemLane, 4, 0}, {ItemLane, 4, 1}}), "on road #4");
  // Three lanes, but road 4 is listed twice. Distinct roads are counted, and an id is shown only
  // when there is just one.
  EXPECT_EQ(laneRoadsText({{ItemLane, 4, 0}, {ItemLane, 9, 1}, {ItemLane, 4, 2}}), "on 2 roads");
}

TEST(LaneSectionsTest, MixedValuesAcrossRoads) {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f)), b = net.addNode(vec3(50.0f, 0.0f, 0.0f));
  const uint32_t c = net.addNode(vec3(0.0f, 0.0f, 50.0f));
  const uint32_t r1 = net.addRoad(a, b, driving(2));
  const uint32_t r2 = net.addRoad(a, c, driving(2));
  // Only lane 1 of the second road is narrowed, so a list with lane 0 of both roads still agrees
  // in everything.
  net.findRoad(r2)->profile.lanes[1].width = 3.25f;
  const Profile& p1 = net.findRoad(r1)->profile;
  const ProfileLane ref = p1.lanes[0];
  // Lane 0 has mark 0 on its left and mark 1 on its right.
  const int32_t left = p1.marks[0], right = p1.marks[1];

  const std::vector<ItemRef> same = {{ItemLane, r1, 0}, {ItemLane, r2, 0}};
  const LaneMixed none = mixedLanes(net, same, ref, left, right);
  EXPECT_FALSE(none.width || none.type || none.height || none.speed || none.leftMark ||
               none.rightMark);

  // The second lane of the second road is narrower; a gone entry is skipped.
  const std::vector<ItemRef> mixed = {
      {ItemLane, r1, 0}, {ItemLane, r2, 1}, {ItemLane, 999, 0}, {ItemLane, r1, 7}};
  // Lane 1 lies between marks 1 and 2, so both of its marks are compared with the other pair, 0
  // and 1. The entries for road 999 and lane 7 have nothing to compare and must not count as a
  // difference.
  const LaneMixed m = mixedLanes(net, mixed, ref, left, right);
  EXPECT_TRUE(m.width);
  EXPECT_FALSE(m.type);
  EXPECT_FALSE(m.height);
  EXPECT_TRUE(m.leftMark && m.rightMark);  // dashed-solid against solid-dashed
  EXPECT_EQ(listedLane(net, {ItemLane, 999, 0}), nullptr);
  EXPECT_EQ(listedLane(net, {ItemLane, r1, 2}), nullptr);
  // The result points into the network's own lane and is not a copy.
  EXPECT_EQ(listedLane(net, {ItemLane, r1, 1}), &net.findRoad(r1)->profile.lanes[1]);
}

TEST(LaneSectionsTest, WidthChangeKeepsThePinnedBoundary) {
  Profile p = driving(3);
  p.pin = 3;  // the right edge
  const float right = p.boundary(3);
  // With boundary 3 pinned, the extra 1.5 m has to push the left edge outwards. The lanes then
  // measure 5 + 3.5 + 3.5 = 12 m, which is the distance checked below.
  setLaneWidthPinned(p, 0, 5.0f);
  EXPECT_FLOAT_EQ(p.lanes[0].width, 5.0f);
  EXPECT_NEAR(p.boundary(3), right, 1e-4f);
  EXPECT_NEAR(p.boundary(0), right - 12.0f, 1e-4f);
}

TEST(LaneSectionsTest, AddAndDeleteLanes) {
  Profile p = driving(1);
  p.lanes[0].lightsLeft = p.lanes[0].treesRight = true;
  p.lanes[0].speed = 50.0f;
  EXPECT_EQ(deleteLaneAt(p, 0), -1);  // a road keeps its last lane
  ASSERT_EQ(p.lanes.size(), 1u);

  // Returns the index of the new lane: true puts it to the right of lane 0, at 1. It takes over
  // the neighbour's speed but not its lights or trees, which would otherwise appear twice.
  EXPECT_EQ(addLaneBeside(p, 0, true), 1);
  ASSERT_EQ(p.lanes.size(), 2u);
  EXPECT_EQ(p.lanes[1].speed, 50.0f);
  EXPECT_FALSE(p.lanes[1].lightsLeft || p.lanes[1].treesRight);
  EXPECT_TRUE(p.lanes[0].lightsLeft);
  // There is one mark per boundary, so two lanes need three; adding a lane has to add a mark too.
  EXPECT_EQ(p.marks.size(), 3u);

  // A lane put on the left takes index 0 itself and shifts the others up by one.
  EXPECT_EQ(addLaneBeside(p, 0, false), 0);
  EXPECT_EQ(p.lanes.size(), 3u);
  EXPECT_FALSE(p.lanes[0].lightsLeft);
  EXPECT_TRUE(p.lanes[1].lightsLeft);  // the original moved right
  EXPECT_EQ(addLaneBeside(p, 5, false), -1);

  EXPECT_EQ(deleteLaneAt(p, 2), 1);  // the last lane: the selection steps back
  // The result is the index to select next. Deleting 0 of two lanes leaves the other one at 0.
  EXPECT_EQ(deleteLaneAt(p, 0), 0);
  EXPECT_EQ(p.lanes.size(), 1u);
}

namespace {

// A windowless Editor with two straight two-lane roads; the first has a lane
// change and a line stretch on its middle boundary.
struct LaneEditTest : testing::Test {
  Editor editor{nullptr};
  uint32_t first = 0, second = 0;

  void SetUp() override {
    Network& net = editor.network;
    const uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
    const uint32_t b = net.addNode(vec3(60.0f, 0.0f, 0.0f));
    const uint32_t c = net.addNode(vec3(60.0f, 0.0f, 60.0f));
    Profile shaped = movedMiddle(20.0f, 40.0f, -1.0f);
    shaped.fitToLanes();
    // The same boundary and range that the "line stretch" case later removes.
    shaped.setMarkSpan(1, 10.0f, 30.0f, MarkNone);
    first = net.addRoad(a, b, shaped);
    second = net.addRoad(b, c, driving(2));
    editor.geoCache.update(net);
    // Building the roads may have left marks behind. They are cleared so that a test sees only
    // those of its own edit.
    editor.geoCache.dirtyRoads.clear();
    editor.dirty = false;
  }
  // Looks the road up on each call, so a check after an edit or an undo reads the profile as it is
  // then.
  const Profile& profile(uint32_t road) { return editor.network.findRoad(road)->profile; }
};

}  // namespace

// Every lane edit is one undo step that changes the lane and marks its road
// for rebuilding; undo puts the lane back.
TEST_F(LaneEditTest, EachEditIsOneStepMarkingTheRoad) {
  // The "type" case is judged by lane height, so it needs a type whose height differs from the
  // present one; with equal heights the edit would look as if it had done nothing.
  int32_t otherType = 0;
  while (laneType(otherType)->height == profile(first).lanes[0].height) ++otherType;
  // Any mark but the current one will do, since setting the same mark again would leave the probe
  // unchanged.
  const int32_t otherMark = profile(first).marks[1] == MarkNone ? MarkNone + 1 : MarkNone;
  using Edit = std::function<void(Editor&, const std::vector<ItemRef>&)>;
  struct Case {
    const char* name;
    Edit edit;
    // Reduces the field under test to one float, so that a single loop can compare it before the
    // edit, after it and after undo.
    std::function<float(const Profile&)> probe;
  };
  const Case cases[] = {
      {"type", [&](Editor& e, auto& l) { setLanesType(e, l, otherType); },
       [](const Profile& p) { return p.lanes[0].height; }},
      {"width", [](Editor& e, auto& l) { setLanesWidth(e, l, 4.25f, false); },
       [](const Profile& p) { return p.lanes[0].width; }},
      {"height", [](Editor& e, auto& l) { setLanesHeight(e, l, 0.3f, false); },
       [](const Profile& p) { return p.lanes[0].height; }},
      {"speed", [](Editor& e, auto& l) { setLanesSpeed(e, l, 70.0f, false); },
       [](const Profile& p) { return p.lanes[0].speed; }},
      {"mark", [&](Editor& e, auto& l) { setLanesMark(e, l, 1, otherMark); },
       [](const Profile& p) { return float(p.marks[1]); }},
      {"control",
       [](Editor& e, auto& l) {
         // Control 2 is the crosswalk. The new value is the opposite of the current one, so the
         // edit always changes something.
         setLanesControl(e, l, 2, !listedLane(e.network, l[0])->crosswalk);
       },
       [](const Profile& p) { return float(p.lanes[0].crosswalk); }},
      {"turns", [](Editor& e, auto& l) { setLanesTurns(e, l, TurnLeft | TurnU); },
       [](const Profile& p) { return float(p.lanes[0].turns); }},
      {"line stretch", [](Editor& e, auto& l) { removeLineStretch(e, l[0].id, 1, 10.0f, 30.0f); },
       [](const Profile& p) { return float(p.spans[1].size()); }},
      {"lane changes", [](Editor& e, auto& l) { clearLaneChanges(e, l[0].id); },
       [](const Profile& p) { return float(p.varies()); }},
      {"add", [](Editor& e, auto& l) { addLaneNextTo(e, l[0].id, 0, true); },
       [](const Profile& p) { return float(p.lanes.size()); }},
      {"delete", [](Editor& e, auto& l) { deleteLaneOf(e, l[0].id, 1); },
       [](const Profile& p) { return float(p.lanes.size()); }},
  };
  for (const Case& c : cases) {
    // Adds the case's name to failure messages, which would otherwise all point at the same lines
    // of the loop.
    SCOPED_TRACE(c.name);
    const float before = c.probe(profile(first));
    const size_t steps = editor.undoStepCount();
    // Cleared for each case, because the edit and undo of the case before may have marked roads as
    // well.
    editor.geoCache.dirtyRoads.clear();
    editor.dirty = false;
    c.edit(editor, {ItemRef{ItemLane, first, 0}});
    EXPECT_EQ(editor.undoStepCount(), steps + 1);
    EXPECT_NE(c.probe(profile(first)), before);
    EXPECT_EQ(editor.geoCache.dirtyRoads.count(first), 1u);
    EXPECT_EQ(editor.geoCache.dirtyRoads.count(second), 0u);
    EXPECT_TRUE(editor.dirty);
    // Also hands the next case the profile it expects: "delete" starts from two lanes again after
    // "add" made three.
    editor.undo();
    EXPECT_EQ(c.probe(profile(first)), before);
  }
}

TEST_F(LaneEditTest, ListedLanesAndFieldSteps) {
  editor.selected = ItemRef{ItemLane, first, 0};
  addLaneNextTo(editor, first, 0, true);
  EXPECT_EQ(editor.selected.index, 1);  // the new lane is selected
  // Three lanes become two. The selected lane 1 lies before the deleted one, so its index stays
  // valid.
  deleteLaneOf(editor, first, 2);
  EXPECT_EQ(editor.selected.index, 1);

  // One edit over lanes of both roads marks both; entries off the map are
  // skipped.
  const std::vector<ItemRef> lanes = {
      {ItemLane, first, 1}, {ItemLane, second, 0}, {ItemLane, second, 7}, {ItemLane, 999, 0}};
  editor.geoCache.dirtyRoads.clear();
  const size_t steps = editor.undoStepCount();
  setLanesSpeed(editor, lanes, 30.0f, false);
  // Two lanes on two roads change, but the whole list is one action and one undo brings both back.
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_EQ(profile(first).lanes[1].speed, 30.0f);
  EXPECT_EQ(profile(second).lanes[0].speed, 30.0f);
  EXPECT_EQ(editor.geoCache.dirtyRoads.size(), 2u);

  // A field's drag took its step when it began: its edits take none.
  setLanesWidth(editor, lanes, 3.0f, true);
  // The last argument says that the step has already been taken. Passing false here would add an
  // undo step for each movement of the drag.
  setLanesWidth(editor, lanes, 3.1f, true);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
  EXPECT_FLOAT_EQ(profile(second).lanes[0].width, 3.1f);

  // A road that is gone takes no step.
  removeLineStretch(editor, 999, 1, 0.0f, 10.0f);
  clearLaneChanges(editor, 999);
  EXPECT_EQ(editor.undoStepCount(), steps + 1);
}
