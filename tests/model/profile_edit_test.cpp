/*
 * Checks the methods that edit a Profile, a cross-section made of lanes with one boundary more
 * than it has lanes. Marks, width points (shape), mark spans and the offsets of the two end eases
 * are kept per boundary, so an edit that adds, drops or mirrors a lane has to treat them all
 * alike. Most tests start from street(), make an edit, and compare either the stored lists or the
 * boundary positions that boundsAt computes from them. Refused edits must leave the profile
 * exactly as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/enums.h"
#include "model/lane_presets.h"
#include "model/profile.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

namespace {

// The expected values below rest on this preset: widths 2.5, 3.5, 3.5 and 2.5 m, boundaries at -6,
// -3.5, 0, 3.5 and 6, and marks {0, 0, 9, 0, 0}. Changing the preset breaks most of these tests.
// Each call gives a fresh copy to edit.
Profile street() { return builtinLanePresets()[0]; }  // "2-lane street"

void expectBounds(const Profile& p, float s, const std::vector<float>& want) {
  const std::vector<float> got = boundsAt(p, s);
  // The sizes must match before the loop indexes both lists. A failed ASSERT leaves this helper,
  // but the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << "s " << s;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-5f) << "s " << s << " i " << i;
}

// Every stored member, so "unchanged" means unchanged.
void expectSame(const Profile& a, const Profile& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.offset, b.offset);
  EXPECT_EQ(a.pin, b.pin);
  EXPECT_EQ(a.marks, b.marks);
  ASSERT_EQ(a.lanes.size(), b.lanes.size());
  for (size_t i = 0; i < a.lanes.size(); ++i) {
    const ProfileLane& p = a.lanes[i];
    const ProfileLane& q = b.lanes[i];
    // Joined into one check, so a failure names the lane but not the member. A member added to
    // ProfileLane has to be listed here as well, or a change to it goes unseen.
    EXPECT_TRUE(p.type == q.type && p.width == q.width && p.dir == q.dir && p.height == q.height &&
                p.arrows == q.arrows && p.stopLine == q.stopLine && p.crosswalk == q.crosswalk &&
                p.lightsLeft == q.lightsLeft && p.lightsRight == q.lightsRight &&
                p.treesLeft == q.treesLeft && p.treesRight == q.treesRight && p.turns == q.turns &&
                p.speed == q.speed)
        << "lane " << i;
  }
  ASSERT_EQ(a.shape.size(), b.shape.size());
  for (size_t i = 0; i < a.shape.size(); ++i) {
    ASSERT_EQ(a.shape[i].size(), b.shape[i].size()) << "boundary " << i;
    for (size_t k = 0; k < a.shape[i].size(); ++k) {
      EXPECT_EQ(a.shape[i][k].s, b.shape[i][k].s);
      EXPECT_EQ(a.shape[i][k].offset, b.shape[i][k].offset);
      EXPECT_EQ(a.shape[i][k].shape, b.shape[i][k].shape);
    }
  }
  ASSERT_EQ(a.spans.size(), b.spans.size());
  for (size_t i = 0; i < a.spans.size(); ++i) {
    ASSERT_EQ(a.spans[i].size(), b.spans[i].size()) << "boundary " << i;
    for (size_t k = 0; k < a.spans[i].size(); ++k) {
      EXPECT_EQ(a.spans[i][k].s0, b.spans[i][k].s0);
      EXPECT_EQ(a.spans[i][k].s1, b.spans[i][k].s1);
      EXPECT_EQ(a.spans[i][k].mark, b.spans[i][k].mark);
    }
  }
  // Pairs of pointers let both eases run through the same checks without being copied.
  for (auto [e, f] : {std::pair{&a.easeA, &b.easeA}, std::pair{&a.easeB, &b.easeB}}) {
    EXPECT_EQ(e->a, f->a);
    EXPECT_EQ(e->len, f->len);
    EXPECT_EQ(e->d, f->d);
    EXPECT_EQ(e->gore, f->gore);
  }
}

}  // namespace

TEST(ProfileEdit, InsertLaneKeepsListsInStep) {
  Profile p = street();
  p.pin = 4;  // right edge
  // Index 99 is clamped to the end. The new mark goes in before the last one, so the outer edge
  // keeps its own mark, and a pin on the right edge moves along from 4 to 5.
  p.insertLane(99, lane(LaneVerge, 1.0f), MarkSolidWhite);
  ASSERT_EQ(p.lanes.size(), 5u);
  EXPECT_EQ(p.lanes[4].type, LaneVerge);
  EXPECT_EQ(p.marks, (std::vector<int32_t>{0, 0, 9, 0, 1, 0}));
  EXPECT_EQ(p.pin, 5);

  Profile q = street();
  q.pin = 2;
  // At an inner boundary the new mark takes index 2 and the old centre line moves to 3. The pin
  // keeps its number here, unlike the pin on the right edge above.
  q.insertLane(2, lane(LaneBus, 3.0f), MarkDashedWhite);
  EXPECT_EQ(q.pin, 2);  // now the new lane's left edge
  EXPECT_EQ(q.marks, (std::vector<int32_t>{0, 0, 2, 9, 0, 0}));
  // A negative index is clamped to 0, and the pin moves up with the boundary it names.
  q.insertLane(-4, lane(LaneVerge, 1.0f), MarkNone);
  EXPECT_EQ(q.lanes[0].type, LaneVerge);
  EXPECT_EQ(q.pin, 3);

  Profile r = street();
  r.shape.resize(5);
  r.shape[2] = {{10.0f, 1.0f, TaperStraight}};
  r.spans.resize(5);
  r.spans[2] = {{0.0f, 5.0f, MarkSolidYellow}};
  r.easeB = {50.0f, 10.0f, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}, 0.0f};
  // The width points of boundary 2 are copied to both edges of the new lane, and its ease offset
  // 0.2 is doubled too. Both edges then shift by the same amount and the lane keeps its 3 m. Spans
  // are not copied: they move on to boundary 3 with the old line.
  r.insertLane(2, lane(LaneBus, 3.0f), MarkDashedWhite);
  ASSERT_EQ(r.shape.size(), 6u);
  ASSERT_EQ(r.shape[2].size(), 1u);
  ASSERT_EQ(r.shape[3].size(), 1u);
  EXPECT_EQ(r.shape[2][0].offset, 1.0f);
  ASSERT_EQ(r.spans.size(), 6u);
  EXPECT_TRUE(r.spans[2].empty());
  EXPECT_EQ(r.spans[3].size(), 1u);
  EXPECT_EQ(r.easeB.d, (std::vector<float>{0.0f, 0.1f, 0.2f, 0.2f, 0.3f, 0.4f}));
}

TEST(ProfileEdit, RemoveLaneTakesOneEdge) {
  // Four lanes leave three, so four marks. Taking lane 1 drops the centre mark 9, while lanes 0
  // and 3 keep it. Lanes 4 and -1 do not exist and change nothing.
  struct Case {
    int32_t lane;
    std::vector<int32_t> marks;
  } cases[] = {
      {0, {0, 9, 0, 0}},    {1, {0, 0, 0, 0}},     {3, {0, 0, 9, 0}},
      {4, {0, 0, 9, 0, 0}}, {-1, {0, 0, 9, 0, 0}},
  };
  for (const Case& c : cases) {
    Profile p = street();
    p.removeLane(c.lane);
    EXPECT_EQ(p.marks, c.marks) << "lane " << c.lane;
    EXPECT_EQ(p.marks.size(), p.lanes.size() + 1);
  }
  Profile p = street();
  p.pin = 2;
  // The pinned boundary itself goes away here, and the pin falls back to the one before it.
  p.removeLane(1);  // removes boundary 2
  EXPECT_EQ(p.pin, 1);
  p.pin = 0;
  p.removeLane(0);
  EXPECT_EQ(p.pin, 0);
  Profile q = street();
  q.shape.resize(5);
  q.shape[2] = {{5.0f, 1.0f, 0}};
  q.easeA = {0.0f, 5.0f, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, 0.0f};
  // The width points and the ease offset of boundary 2 go with it: {0, 1, 2, 3, 4} becomes {0, 1,
  // 3, 4}.
  q.removeLane(1);
  EXPECT_EQ(q.shape.size(), 4u);
  EXPECT_TRUE(q.shape[2].empty());
  EXPECT_EQ(q.easeA.d, (std::vector<float>{0.0f, 1.0f, 3.0f, 4.0f}));
}

TEST(ProfileEdit, AddLanesBesideKeepsExistingLanesInPlace) {
  Profile p = street();
  // Set on the source lane to show what is not copied: the new lane takes over type, width and
  // direction, but neither the lights nor the turns.
  p.lanes[2].lightsRight = true;
  p.lanes[2].turns = TurnRight;
  int32_t index = 2;
  int32_t first = 0;
  int32_t last = 0;
  // The last two arguments return the range of new lanes, and index is updated to follow the
  // picked lane.
  p.addLanesBeside(index, 1, 1, first, last);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(p.lanes[3].type, LaneDriving);
  EXPECT_EQ(p.lanes[3].width, 3.5f);
  EXPECT_EQ(p.lanes[3].dir, 1);
  EXPECT_FALSE(p.lanes[3].lightsRight);
  EXPECT_EQ(p.lanes[3].turns, 0);
  EXPECT_EQ(p.marks, (std::vector<int32_t>{0, 0, 9, 2, 0, 0}));
  // Boundaries are laid out about the offset, so 3.5 m more on the right needs half of that, 1.75
  // m, to hold the left edge at -6: 1.75 - 15.5 / 2 = -6.
  EXPECT_FLOAT_EQ(p.offset, 1.75f);
  expectBounds(p, 0.0f, {-6.0f, -3.5f, 0.0f, 3.5f, 7.0f, 9.5f});

  Profile q = street();
  q.spans.resize(5);
  q.spans[1] = {{0.0f, 9.0f, MarkSolidWhite}};
  index = 1;
  // On the left the new lane takes index 1 and the picked lane moves to 2. The offset goes the
  // other way, so the right edge stays at 6.
  q.addLanesBeside(index, -1, 1, first, last);
  EXPECT_EQ(q.marks, (std::vector<int32_t>{0, 0, 2, 9, 0, 0}));
  EXPECT_FLOAT_EQ(q.offset, -1.75f);
  expectBounds(q, 0.0f, {-9.5f, -7.0f, -3.5f, 0.0f, 3.5f, 6.0f});
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(q.spans[1].size(), 1u);  // the outer edge keeps its spans
  EXPECT_TRUE(q.spans[2].empty());

  // Two at once on the left; a lane without traffic gets unmarked edges.
  Profile r = street();
  index = 0;
  r.addLanesBeside(index, -1, 2, first, last);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(r.marks, (std::vector<int32_t>{0, 0, 0, 0, 9, 0, 0}));
  // The old left edge is now boundary 2 and must still lie at -6.
  EXPECT_FLOAT_EQ(r.boundary(2), -6.0f);
}

TEST(ProfileEdit, TaperLanesDrawsInOneSide) {
  Profile p = street();
  // Lane 2 closes over 10 to 30 m towards its left edge. Boundary 3 moves in by 3.5 m and boundary
  // 4 moves by the same amount, so the lane outside it keeps its 2.5 m. Halfway, at 20 m, both
  // have moved 1.75 m.
  p.taperLanes(2, 2, 1, 10.0f, 20.0f, false, TaperStraight);
  expectBounds(p, 10.0f, {-6.0f, -3.5f, 0.0f, 3.5f, 6.0f});
  expectBounds(p, 20.0f, {-6.0f, -3.5f, 0.0f, 1.75f, 4.25f});
  expectBounds(p, 30.0f, {-6.0f, -3.5f, 0.0f, 0.0f, 2.5f});
  EXPECT_TRUE(p.shape[0].empty());  // boundaries that do not move get no points
  EXPECT_TRUE(p.shape[2].empty());

  Profile q = street();
  // With true the lanes open instead of closing. At 0 m lanes 1 and 2 both lie folded against
  // boundary 3 at 3.5, and the left edge is 7 m in, at -6 + 7 = 1.
  q.taperLanes(1, 2, -1, 10.0f, 20.0f, true, TaperSmooth);
  expectBounds(q, 0.0f, {1.0f, 3.5f, 3.5f, 3.5f, 6.0f});
  expectBounds(q, 40.0f, {-6.0f, -3.5f, 0.0f, 3.5f, 6.0f});

  // A profile without lanes has nothing to taper and must not gain a shape list.
  Profile none;
  none.taperLanes(0, 0, 1, 0.0f, 10.0f, true, 0);
  EXPECT_TRUE(none.shape.empty());
}

TEST(ProfileEdit, LaneChangeUsesTheStandardTaper) {
  struct Case {
    float width;
    // A 3.5 m lane gets 28 m, which is 8 m per metre of width. At that rate 1 m would give 8 m and
    // 10 m would give 80 m, but the limits of 12 and 60 m hold.
    float taper;
  } cases[] = {{3.5f, 28.0f}, {1.0f, 12.0f}, {10.0f, 60.0f}};
  for (const Case& c : cases) {
    Profile p;
    p.lanes = {lane(LaneDriving, c.width, 1), lane(LaneDriving, 3.5f, 1)};
    p.fitToLanes();
    // A change that fits as asked must clear an old note, not leave it standing.
    std::string note = "stale";
    ASSERT_TRUE(
        p.addLaneChange(LaneEnds, 0, -1, 100.0f, 0.0f, 300.0f, nullptr, TaperSmooth, &note));
    EXPECT_EQ(note, "");
    ASSERT_EQ(p.shape[0].size(), 2u);
    // The taper is centred on the given point: 28 m about 100 runs from 86 to 114.
    EXPECT_FLOAT_EQ(p.shape[0][0].s, 100.0f - c.taper / 2.0f);
    EXPECT_FLOAT_EQ(p.shape[0][1].s, 100.0f + c.taper / 2.0f);
    EXPECT_FLOAT_EQ(p.laneWidthAt(0, 100.0f - c.taper / 2.0f), c.width);
    EXPECT_FLOAT_EQ(p.laneWidthAt(0, 100.0f + c.taper / 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(p.laneWidthAt(1, 200.0f), 3.5f);
  }
}

TEST(ProfileEdit, LaneChangeFitsOnTheRoad) {
  Profile p = street();
  std::string note;
  // Centred on 0 the 28 m taper would start at -14. It is shifted whole and keeps 1 m clear of the
  // road's end, so it runs from 1 to 29.
  ASSERT_TRUE(p.addLaneChange(LaneEnds, 2, 1, 0.0f, 0.0f, 100.0f, nullptr, TaperSmooth, &note));
  EXPECT_EQ(note, "moved to fit on the road");
  EXPECT_FLOAT_EQ(p.shape[3][0].s, 1.0f);
  EXPECT_FLOAT_EQ(p.shape[3][1].s, 29.0f);

  Profile late = street();
  ASSERT_TRUE(late.addLaneChange(LaneEnds, 2, 1, 99.0f, 0.0f, 100.0f, nullptr, TaperSmooth, &note));
  EXPECT_EQ(note, "moved to fit on the road");
  EXPECT_FLOAT_EQ(late.shape[3][1].s, 99.0f);

  // A 20 m road less 1 m at each end leaves 18 m for a 28 m taper. It fills that stretch wherever
  // s lies, and a success leaves the error text as it was.
  for (float s : {0.0f, 10.0f, 20.0f}) {
    Profile q = street();
    std::string error = "untouched";
    ASSERT_TRUE(q.addLaneChange(LaneEnds, 2, 1, s, 0.0f, 20.0f, &error, TaperSmooth, &note));
    EXPECT_EQ(note, "taper shortened to 18 m to fit the road") << "s " << s;
    EXPECT_EQ(error, "untouched");
    EXPECT_FLOAT_EQ(q.shape[3][0].s, 1.0f);
    EXPECT_FLOAT_EQ(q.shape[3][1].s, 19.0f);
  }
}

TEST(ProfileEdit, LaneChangeRefusalsLeaveTheProfileAlone) {
  Profile base = street();
  // A first change: lane 2 ends over 36..64 m on a 200 m road.
  ASSERT_TRUE(base.addLaneChange(LaneEnds, 2, 1, 50.0f, 0.0f, 200.0f));
  // Copied after the first change, so it carries that change too.
  Profile narrow = base;
  narrow.lanes[1].width = 0.45f;

  // Lane 2 is closed from 64 m on, so at 100 m it can neither end, begin, nor have a new lane open
  // beside it. Lane 1 at 70 m would taper over 56 to 84 m and run into the first change. On a 3.9
  // m road the 1 m kept at each end leaves 1.9 m.
  struct Case {
    const char* message;
    const Profile* profile;
    int32_t kind;
    int32_t index;
    float s;
    float roadLength;
  } cases[] = {
      {"No such lane.", &base, LaneEnds, -1, 100.0f, 200.0f},
      {"No such lane.", &base, LaneEnds, 4, 100.0f, 200.0f},
      {"The lane is too narrow to change.", &narrow, LaneEnds, 1, 150.0f, 200.0f},
      {"The road is too short for a lane change.", &base, LaneEnds, 1, 1.0f, 3.9f},
      {"Another lane change overlaps this one: move it along the road.", &base, LaneEnds, 1, 70.0f,
       200.0f},
      {"The lane is not there before this point.", &base, LaneEnds, 2, 100.0f, 200.0f},
      {"The lane is not there after this point.", &base, LaneBegins, 2, 100.0f, 200.0f},
      {"The lane is not at full width where the new lane would open beside it.", &base,
       NewLaneBegins, 2, 100.0f, 200.0f},
  };
  for (const Case& c : cases) {
    Profile p = *c.profile;
    std::string error;
    std::string note = "untouched";
    EXPECT_FALSE(p.addLaneChange(c.kind, c.index, 1, c.s, 0.0f, c.roadLength, &error, TaperSmooth,
                                 &note, true));
    EXPECT_EQ(error, c.message);
    // A refusal sets the error but must not write the note.
    EXPECT_EQ(note, "untouched");
    expectSame(p, *c.profile);
  }
  // Width points less than 0.5 m inside the new stretch do not clash.
  Profile p = base;
  // Centred on 77.6 m the taper starts at 63.6, so the old point at 64 lies 0.4 m inside it.
  EXPECT_TRUE(p.addLaneChange(LaneEnds, 1, -1, 64.0f + 14.0f - 0.4f, 0.0f, 200.0f));
}

TEST(ProfileEdit, NewLaneTakesRoomFromTheEdge) {
  Profile p;
  p.lanes = {lane(LaneDriving, 3.5f, 1), lane(LaneShoulder, 2.5f)};
  p.marks = {1, 1, 0};
  p.fitToLanes();
  std::string note;
  ASSERT_TRUE(
      p.addLaneChange(NewLaneBegins, 0, 1, 10.0f, 0.0f, 20.0f, nullptr, TaperSmooth, &note, true));
  EXPECT_EQ(note, "taper shortened to 18 m to fit the road; 2.5 m taken from the Shoulder");
  ASSERT_EQ(p.lanes.size(), 3u);
  EXPECT_EQ(p.marks, (std::vector<int32_t>{1, 2, 1, 0}));
  // Before the taper nothing has moved; after it the new lane is open and
  // the shoulder gave its width.
  expectBounds(p, 0.0f, {-3.0f, 0.5f, 0.5f, 3.0f});
  expectBounds(p, 20.0f, {-3.0f, 0.5f, 4.0f, 4.0f});

  // Without room taking the outer lanes move out by the whole lane.
  Profile q;
  q.lanes = {lane(LaneDriving, 3.5f, 1), lane(LaneShoulder, 2.5f)};
  q.fitToLanes();
  // NewLaneEnds is open at the start and closed after the taper, so the wide boundaries are the
  // ones at 0.
  ASSERT_TRUE(q.addLaneChange(NewLaneEnds, 0, 1, 50.0f, 0.0f, 100.0f, nullptr, TaperSmooth, &note));
  EXPECT_EQ(note, "");
  expectBounds(q, 0.0f, {-3.0f, 0.5f, 4.0f, 6.5f});
  expectBounds(q, 100.0f, {-3.0f, 0.5f, 0.5f, 3.0f});

  // On the left the picked lane's index moves up; kinds outside the list do nothing.
  Profile r = street();
  ASSERT_TRUE(r.addLaneChange(NewLaneBegins, 1, -1, 50.0f, 0.0f, 100.0f));
  EXPECT_EQ(r.lanes.size(), 5u);
  expectBounds(r, 0.0f, {-6.0f, -3.5f, -3.5f, 0.0f, 3.5f, 6.0f});
  expectBounds(r, 100.0f, {-9.5f, -7.0f, -3.5f, 0.0f, 3.5f, 6.0f});
  Profile s = street();
  // An unknown kind still returns true, so the result alone does not show that a lane changed.
  EXPECT_TRUE(s.addLaneChange(7, 1, 1, 50.0f, 0.0f, 100.0f));
  expectSame(s, street());
}

TEST(ProfileEdit, WidthPointsAddAndRemove) {
  Profile p = street();
  // Side -1 moves the lane's left edge and the boundary outside it together, so the lane beyond
  // keeps its width.
  p.addWidthPoint(1, -1, 20.0f, 0.5f, TaperStraight);  // boundaries 0 and 1
  ASSERT_EQ(p.shape.size(), 5u);
  EXPECT_EQ(p.shape[0].size(), 1u);
  EXPECT_EQ(p.shape[1].size(), 1u);
  EXPECT_TRUE(p.shape[2].empty());
  // A point 0.03 m away counts as the same place: 0.5 + 0.25 = 0.75, and the first point's shape
  // stays.
  p.addWidthPoint(1, -1, 20.03f, 0.25f, TaperSmooth);  // same place: the offset grows
  ASSERT_EQ(p.shape[1].size(), 1u);
  EXPECT_FLOAT_EQ(p.shape[1][0].offset, 0.75f);
  EXPECT_EQ(p.shape[1][0].shape, TaperStraight);
  // Before the first point its offset already holds, so the new point starts from 0.75 and adding
  // 0 leaves the boundary where it was.
  p.addWidthPoint(1, -1, 10.0f, 0.0f, TaperGentleEnd);  // inserted in order, nothing moves
  ASSERT_EQ(p.shape[1].size(), 2u);
  EXPECT_FLOAT_EQ(p.shape[1][0].s, 10.0f);
  EXPECT_FLOAT_EQ(p.shape[1][0].offset, 0.75f);
  p.addWidthPoint(2, 1, 40.0f, -1.0f, TaperSmooth);  // boundaries 3 and 4
  EXPECT_EQ(p.shape[3].size(), 1u);
  EXPECT_EQ(p.shape[4].size(), 1u);
  EXPECT_TRUE(p.shape[2].empty());
  // There is no lane 9, so no boundary gets a point.
  p.addWidthPoint(9, 1, 40.0f, -1.0f, TaperSmooth);
  EXPECT_EQ(p.shape[4].size(), 1u);

  p.removeWidthPoints(2, 1, 40.04f);
  EXPECT_TRUE(p.shape[3].empty());
  // Side 0 takes the point off the boundaries on both sides. The shape list can be empty at the
  // end because boundary 0 lost its point too.
  p.removeWidthPoints(1, 0, 20.0f);
  EXPECT_EQ(p.shape[1].size(), 1u);
  p.removeWidthPoints(1, 0, 10.0f);
  EXPECT_TRUE(p.shape.empty());  // nothing varies any more

  Profile q = street();
  q.easeA = {0.0f, 10.0f, {1.0f}, 0.0f};
  q.fitToLanes();
  q.addWidthPoint(0, 1, 5.0f, 1.0f, 0);
  q.removeWidthPoints(0, 1, 5.0f);
  EXPECT_EQ(q.shape.size(), 5u);  // the ease still varies, so the lists stay
}

TEST(ProfileEdit, MarkSpans) {
  Profile p = street();
  // Spans hold the stretches where a boundary differs from its own mark, here the double yellow
  // centre line. The ends may come in either order and are stored rising.
  p.setMarkSpan(2, 40.0f, 10.0f, MarkSolidYellow);  // swapped
  ASSERT_EQ(p.spans.size(), 5u);
  ASSERT_EQ(p.spans[2].size(), 1u);
  EXPECT_EQ(p.spans[2][0].s0, 10.0f);
  EXPECT_EQ(p.spans[2][0].s1, 40.0f);

  p.setMarkSpan(2, 40.0f, 60.0f, MarkSolidYellow);  // touching, same mark: merged
  ASSERT_EQ(p.spans[2].size(), 1u);
  EXPECT_EQ(p.spans[2][0].s1, 60.0f);

  p.setMarkSpan(2, 20.0f, 30.0f, MarkDashedYellow);  // cuts the span in three
  ASSERT_EQ(p.spans[2].size(), 3u);
  EXPECT_EQ(p.spans[2][0].s1, 20.0f);
  EXPECT_EQ(p.spans[2][1].mark, MarkDashedYellow);
  EXPECT_EQ(p.spans[2][2].s0, 30.0f);

  p.setMarkSpan(2, 25.0f, 25.04f, MarkNone);  // too short: nothing
  EXPECT_EQ(p.spans[2].size(), 3u);
  // Filling the gap with the mark of its neighbours must leave one span from 10 to 60, not three
  // that touch.
  p.setMarkSpan(2, 20.0f, 30.0f, MarkSolidYellow);  // joins its neighbours again
  ASSERT_EQ(p.spans[2].size(), 1u);
  EXPECT_EQ(p.spans[2][0].s0, 10.0f);
  EXPECT_EQ(p.spans[2][0].s1, 60.0f);
  p.setMarkSpan(7, 0.0f, 10.0f, MarkSolidWhite);     // no such boundary
  p.setMarkSpan(2, 0.0f, 100.0f, MarkDoubleYellow);  // own mark over all: the last span goes
  EXPECT_TRUE(p.spans.empty());
}

TEST(ProfileEdit, ReverseTwiceIsIdentity) {
  Profile p = street();
  p.lanes[1].lightsLeft = true;
  p.lanes[3].treesRight = true;
  p.offset = 0.7f;
  p.pin = 0;
  // Unequal on purpose: a symmetric list would read the same after a reversal that forgot it.
  p.marks = {0, 1, 9, 2, 0};
  p.shape.resize(5);
  p.shape[1] = {{5.0f, 0.5f, TaperGentleStart}};
  p.spans.resize(5);
  p.spans[3] = {{1.0f, 2.0f, MarkSolidWhite}};
  p.easeA = {0.0f, 8.0f, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}, 1.5f};

  Profile r = p;
  // Mirrors left and right but not the distance along the road. Boundary i becomes 4 - i and
  // offsets change sign, while s values, taper shapes and the gore stay as they are.
  r.reverse();
  EXPECT_EQ(r.pin, 4);
  EXPECT_EQ(r.marks, (std::vector<int32_t>{0, 2, 9, 1, 0}));
  EXPECT_EQ(r.lanes[2].dir, 1);
  EXPECT_TRUE(r.lanes[2].lightsRight);
  EXPECT_TRUE(r.lanes[0].treesLeft);
  EXPECT_EQ(r.offset, -0.7f);
  EXPECT_EQ(r.shape[3][0].offset, -0.5f);
  EXPECT_EQ(r.shape[3][0].shape, TaperGentleStart);
  EXPECT_EQ(r.spans[1].size(), 1u);
  EXPECT_EQ(r.easeA.d, (std::vector<float>{-0.4f, -0.3f, -0.2f, -0.1f, -0.0f}));
  EXPECT_EQ(r.easeA.gore, 1.5f);
  // Mirrored geometry: boundary i of the reversed profile is -(boundary n - i).
  for (float s : {0.0f, 4.0f, 20.0f}) {
    const std::vector<float> a = boundsAt(p, s);
    const std::vector<float> b = boundsAt(r, s);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], -a[a.size() - 1 - i], 1e-5f);
  }
  r.reverse();
  expectSame(r, p);
}

TEST(ProfileEdit, SliceAtGivesAConstantCrossSection) {
  Profile p = street();
  p.spans.resize(5);
  p.spans[2] = {{10.0f, 20.0f, MarkSolidYellow}};
  // A span holds its start but not its end, so at 20 m the boundary's own mark counts and at 10 m
  // the span's does.
  Profile at20 = p.sliceAt(20.0f);
  EXPECT_EQ(at20.marks[2], MarkDoubleYellow);
  EXPECT_TRUE(at20.spans.empty());
  Profile at10 = p.sliceAt(10.0f);
  EXPECT_EQ(at10.marks[2], MarkSolidYellow);
  EXPECT_EQ(at10.lanes[1].width, 3.5f);
  EXPECT_EQ(at10.offset, 0.0f);

  ASSERT_TRUE(p.addLaneChange(LaneEnds, 2, 1, 50.0f, 0.0f, 200.0f));
  p.easeB = {150.0f, 10.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 2.0f};
  p.pin = 1;
  // Halfway through the 36 to 64 m taper, so the slice has to store a lane width that no list held
  // before.
  Profile mid = p.sliceAt(50.0f);
  EXPECT_TRUE(mid.shape.empty());
  EXPECT_EQ(mid.easeB.len, 0.0f);
  EXPECT_TRUE(mid.easeB.d.empty());
  EXPECT_EQ(mid.easeB.gore, 0.0f);
  EXPECT_EQ(mid.pin, 1);
  EXPECT_FALSE(mid.varies());
  expectBounds(mid, 0.0f, boundsAt(p, 50.0f));
  Profile end = p.sliceAt(170.0f);
  // At 170 m lane 2 is closed and easeB has reached its full 1 m. The right edge is 6 - 3.5 + 1 =
  // 3.5.
  expectBounds(end, 0.0f, {-5.0f, -2.5f, 1.0f, 1.0f, 3.5f});
}

TEST(ProfileEdit, BakeEaseKeepsTheGeometry) {
  Profile p = street();
  // Full offset up to 5 m, fading to none at 25 m. Baking turns it into two width points per moved
  // boundary and clears len and d, but a and gore stay.
  p.easeA = {5.0f, 20.0f, {0.0f, 0.0f, 0.0f, -1.0f, -1.0f}, 3.0f};
  Profile baked = p;
  baked.bakeEase(false);
  EXPECT_EQ(baked.easeA.len, 0.0f);
  EXPECT_TRUE(baked.easeA.d.empty());
  EXPECT_EQ(baked.easeA.a, 5.0f);
  EXPECT_EQ(baked.easeA.gore, 3.0f);
  EXPECT_TRUE(baked.shape[0].empty());  // boundaries without offset get no points
  EXPECT_EQ(baked.shape[3].size(), 2u);
  for (float s : {0.0f, 5.0f, 9.0f, 15.0f, 24.0f, 40.0f}) {
    const std::vector<float> a = boundsAt(p, s);
    const std::vector<float> b = boundsAt(baked, s);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << s;
  }

  Profile q = street();
  // The far ease grows from none at 80 m to 2 m at 100 m and holds beyond. The argument true picks
  // it, and false picks easeA.
  q.easeB = {80.0f, 20.0f, {0.0f, 0.0f, 0.0f, 0.0f, 2.0f}, 0.0f};
  Profile bakedB = q;
  bakedB.bakeEase(true);
  EXPECT_TRUE(bakedB.easeB.d.empty());
  for (float s : {70.0f, 85.0f, 90.0f, 120.0f}) {
    EXPECT_NEAR(q.boundaryAt(4, s), bakedB.boundaryAt(4, s), 1e-5f) << s;
  }

  Profile r = street();
  // An ease of no length moves nothing, so baking drops its offsets and adds no points.
  r.easeA = {0.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 0.0f};
  r.bakeEase(false);
  EXPECT_TRUE(r.easeA.d.empty());
  EXPECT_TRUE(r.shape.empty());
}
