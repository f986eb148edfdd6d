/*
 * Checks the edits behind the lane profile editor: dragging boundaries, changing lane types,
 * adding, moving and deleting lanes, and setting the lines between them. A profile holds its lanes
 * from left to right and one line for each boundary, outer edges included, so n lanes go with n +
 * 1 marks. The first tests call the plain functions on a profile. The last goes through the calls
 * that also take the editor, which add an undo step when the profile belongs to a road.
 */
#include "editor/profile_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/editor.h"
#include "editor/history.h"
#include "model/enums.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// fitToLanes() comes after the lanes are set because it adjusts the rest of the profile to them.
Profile lanesOf(const std::vector<ProfileLane>& lanes) {
  Profile p;
  p.lanes = lanes;
  p.fitToLanes();
  return p;
}

std::vector<float> widths(const Profile& p) {
  std::vector<float> w;
  for (const ProfileLane& l : p.lanes) w.push_back(l.width);
  return w;
}

}  // namespace

// Boundary i lies between lanes i - 1 and i, so with two lanes boundary 1 is the inner one and 2
// the right edge. An inner drag moves width from one lane to the other, while alone leaves the
// right lane as it is.
TEST(ProfileEditorEdits, BoundaryDrags) {
  struct Case {
    const char* name;
    std::vector<float> before;
    int32_t boundary;
    float metres;
    bool alone;
    std::vector<float> after;
  };
  // In the first case 5 m are asked for, but the right lane may shrink from 3.0 to 0.2 only, so
  // 2.8 m move and the left lane ends at 6.3. In the last two the lane that should shrink is
  // already below 0.2: it has nothing to give, and it must not be pulled up to 0.2 either.
  const std::vector<Case> cases = {
      {"inner boundary far right stops at the narrowest lane",
       {3.5f, 3.0f},
       1,
       5.0f,
       false,
       {6.3f, 0.2f}},
      {"inner boundary left", {3.5f, 3.0f}, 1, -1.0f, false, {2.5f, 4.0f}},
      {"right edge changes its lane alone", {3.5f, 3.0f}, 2, 1.5f, false, {3.5f, 4.5f}},
      {"Shift changes the left lane alone", {3.5f, 3.0f}, 1, 1.0f, true, {4.5f, 3.0f}},
      {"a lane alone never goes below the narrowest", {3.5f, 3.0f}, 2, -9.0f, false, {3.5f, 0.2f}},
      {"two lanes under the narrowest stay", {0.1f, 0.1f}, 1, 2.0f, false, {0.1f, 0.1f}},
      {"a narrow lane is never widened by a drag the other way",
       {0.1f, 3.0f},
       1,
       -1.0f,
       false,
       {0.1f, 3.0f}},
  };
  for (const Case& c : cases) {
    std::vector<ProfileLane> lanes;
    for (float w : c.before) lanes.push_back(laneOfType(LaneDriving, w, 1));
    Profile p = lanesOf(lanes);
    const float total = p.totalWidth();
    dragProfileBoundary(p, c.boundary, c.metres, c.alone);
    const std::vector<float> got = widths(p);
    // Stops the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.after.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.after[i], 1e-4f) << c.name;
    // Just an inner drag keeps the road as wide as it was; moving the right edge, or one lane
    // alone, changes the total.
    if (c.boundary < int32_t(c.before.size()) && !c.alone) {
      EXPECT_NEAR(p.totalWidth(), total, 1e-4f) << c.name;
    }
  }
}

TEST(ProfileEditorEdits, TypeChangeSetsHeightAndDirection) {
  Profile p = lanesOf({laneOfType(LaneDriving, 3.5f, 1)});
  setProfileLaneType(p, 0, LaneSidewalk);
  EXPECT_FLOAT_EQ(p.lanes[0].height, 0.15f);
  EXPECT_EQ(p.lanes[0].dir, 0);

  // Parking keeps the direction of travel it had, unlike a sidewalk, which has none.
  Profile q = lanesOf({laneOfType(LaneDriving, 3.5f, -1)});
  setProfileLaneType(q, 0, LaneParking);
  EXPECT_EQ(q.lanes[0].dir, -1);
  EXPECT_FLOAT_EQ(q.lanes[0].height, laneType(LaneParking)->height);
}

TEST(ProfileEditorEdits, LaneButtons) {
  Profile one = lanesOf({laneOfType(LaneDriving, 3.25f, 1)});
  int32_t lane = 0;
  // The last lane cannot be deleted, so a profile keeps at least one.
  EXPECT_FALSE(deleteProfileLane(one, lane));
  EXPECT_EQ(one.lanes.size(), 1u);

  // false adds on the left. The new lane takes index 0 and the selection stays there, so it is the
  // new lane that is selected.
  addProfileLane(one, lane, false);
  ASSERT_EQ(one.lanes.size(), 2u);
  EXPECT_EQ(lane, 0);
  EXPECT_FLOAT_EQ(one.lanes[0].width, one.lanes[1].width);
  EXPECT_EQ(one.marks.size(), 3u);

  // true adds on the right: the new lane gets index 1 and the selection follows it.
  addProfileLane(one, lane, true);
  EXPECT_EQ(lane, 1);
  EXPECT_EQ(one.lanes.size(), 3u);
  EXPECT_EQ(one.marks[1], MarkNone);

  // Lane records move, the lines stay.
  Profile p = lanesOf({laneOfType(LaneDriving, 3.0f, 1), laneOfType(LaneBike, 1.5f, 1),
                       laneOfType(LaneSidewalk, 2.0f, 0)});
  // The marks to the left and right of the bike lane differ, so a move that carried them along
  // with the lane would show.
  p.marks = {MarkSolidWhite, MarkDashedWhite, MarkNone, MarkSolidWhite};
  lane = 1;
  moveProfileLane(p, lane, -1);
  EXPECT_EQ(lane, 0);
  EXPECT_EQ(p.lanes[0].type, LaneBike);
  EXPECT_EQ(p.marks,
            (std::vector<int32_t>{MarkSolidWhite, MarkDashedWhite, MarkNone, MarkSolidWhite}));
  moveProfileLane(p, lane, -1);  // nothing to its left
  EXPECT_EQ(lane, 0);
  // The last lane has nothing to its right, so this move changes nothing either.
  lane = 2;
  moveProfileLane(p, lane, 1);
  EXPECT_EQ(lane, 2);

  lane = 0;
  EXPECT_TRUE(deleteProfileLane(p, lane));
  // The index stays at 0 and now names the lane that moved up into the gap.
  EXPECT_EQ(lane, 0);
  EXPECT_EQ(p.lanes.size(), 2u);
  EXPECT_EQ(p.marks.size(), 3u);
}

TEST(ProfileEditorEdits, ClearAndAutoLines) {
  struct Case {
    const char* name;
    int32_t edge;  // the outer lanes' type
    std::vector<int32_t> marks;
  };
  // Four lanes have five boundaries. The middle one separates opposite directions and gets the
  // double yellow line in both cases. A driving lane gets a solid line beside a flat shoulder but
  // none beside a raised sidewalk, where the kerb marks the edge.
  const std::vector<Case> cases = {
      {"shoulders",
       LaneShoulder,
       {MarkNone, MarkSolidWhite, MarkDoubleYellow, MarkSolidWhite, MarkNone}},
      {"sidewalks are raised",
       LaneSidewalk,
       {MarkNone, MarkNone, MarkDoubleYellow, MarkNone, MarkNone}},
  };
  for (const Case& c : cases) {
    Profile p = lanesOf({laneOfType(c.edge, 2.0f, 0), laneOfType(LaneDriving, 3.5f, 1),
                         laneOfType(LaneDriving, 3.5f, -1), laneOfType(c.edge, 2.0f, 0)});
    autoProfileLines(p);
    EXPECT_EQ(p.marks, c.marks) << c.name;
    clearProfileLines(p);
    EXPECT_EQ(p.marks, std::vector<int32_t>(5, MarkNone)) << c.name;
  }
  // One way, or a lane without a direction, takes a dashed line.
  Profile same = lanesOf({laneOfType(LaneDriving, 3.5f, 1), laneOfType(LaneDriving, 3.5f, 1),
                          laneOfType(LaneDriving, 3.5f, 0), laneOfType(LaneMedian, 1.0f, 0)});
  // Lowered to road level so that the median does not count as raised; its boundary with the
  // driving lane then gets a solid line, as a shoulder's does.
  same.lanes[3].height = 0.0f;
  autoProfileLines(same);
  EXPECT_EQ(same.marks, (std::vector<int32_t>{MarkNone, MarkDashedWhite, MarkDashedWhite,
                                              MarkSolidWhite, MarkNone}));
}

// On a road each button that acts, and each list choice, records one undo step;
// on the draw template none; a button that cannot act changes and records nothing.
TEST(ProfileEditorEdits, ButtonsAndListsRecordTheirStepOnARoadOnly) {
  Editor editor{nullptr};
  for (const bool roadMode : {true, false}) {
    SCOPED_TRACE(roadMode ? "road" : "draw template");
    // Both rounds share one editor, so the steps of the road round have to go before the template
    // round counts from 0.
    clearHistory(editor);
    Profile p = lanesOf({laneOfType(LaneDriving, 3.0f, 1), laneOfType(LaneBike, 1.5f, 1)});
    int32_t lane = 0;
    // The first lane cannot move left nor the last one right, so both calls return false and must
    // leave no step behind.
    EXPECT_FALSE(applyProfileButton(editor, p, lane, ProfileButton::MoveLeft, roadMode));
    lane = 1;
    EXPECT_FALSE(applyProfileButton(editor, p, lane, ProfileButton::MoveRight, roadMode));
    EXPECT_EQ(editor.undoStepCount(), 0u);
    EXPECT_EQ(p.lanes[0].type, LaneDriving);

    EXPECT_TRUE(applyProfileButton(editor, p, lane, ProfileButton::MoveLeft, roadMode));
    EXPECT_EQ(lane, 0);
    EXPECT_EQ(p.lanes[0].type, LaneBike);
    EXPECT_TRUE(applyProfileButton(editor, p, lane, ProfileButton::AddRight, roadMode));
    EXPECT_EQ(lane, 1);
    EXPECT_EQ(p.lanes.size(), 3u);
    EXPECT_TRUE(applyProfileButton(editor, p, lane, ProfileButton::AutoLines, roadMode));
    EXPECT_TRUE(applyProfileButton(editor, p, lane, ProfileButton::ClearLines, roadMode));
    // Three lanes at this point, hence four marks.
    EXPECT_EQ(p.marks, std::vector<int32_t>(4, MarkNone));
    EXPECT_TRUE(applyProfileButton(editor, p, lane, ProfileButton::Delete, roadMode));
    EXPECT_TRUE(applyProfileButton(editor, p, lane, ProfileButton::Delete, roadMode));
    // Two deletes have brought three lanes down to one, and this third is refused. The steps
    // counted below are therefore six: one move, one add, two for the lines and two deletes.
    EXPECT_FALSE(applyProfileButton(editor, p, lane, ProfileButton::Delete, roadMode));
    EXPECT_EQ(p.lanes.size(), 1u);
    EXPECT_EQ(editor.undoStepCount(), roadMode ? 6u : 0u);

    // A lane's type and a boundary's line chosen from their lists.
    ASSERT_NE(p.lanes[0].type, LaneSidewalk);
    // A copy changed by the plain function supplies the expected height, so the list choice is
    // held to the same result.
    Profile typed = p;
    setProfileLaneType(typed, 0, LaneSidewalk);
    chooseProfileLaneType(editor, p, 0, LaneSidewalk, roadMode);
    EXPECT_EQ(p.lanes[0].type, LaneSidewalk);
    EXPECT_EQ(p.lanes[0].height, typed.lanes[0].height);
    // With one lane left, boundary 1 is its right edge. This choice and the one before it bring
    // the count from 6 to 8.
    chooseProfileLine(editor, p, 1, MarkDoubleYellow, roadMode);
    EXPECT_EQ(p.marks[1], MarkDoubleYellow);
    EXPECT_EQ(editor.undoStepCount(), roadMode ? 8u : 0u);
  }
}
