/*
 * Checks how a sideways shift is written into a profile's boundary shape points. A three-lane
 * profile has four boundaries, so the shape list is expected to hold four point lists after a
 * call. A shift starts at s with the amount `from` and reaches `to` at the end of its taper, and
 * the tests read it back either as stored points or through shapeOffsetAt.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/enums.h"
#include "model/profile.h"

using namespace tarvane;

namespace {

Profile threeLanes() {
  Profile p;
  p.lanes.resize(3);
  p.fitToLanes();
  return p;
}

void expectPoint(const WidthPoint& p, float s, float offset, uint8_t shape) {
  EXPECT_FLOAT_EQ(p.s, s);
  EXPECT_FLOAT_EQ(p.offset, offset);
  EXPECT_EQ(p.shape, shape);
}

}  // namespace

TEST(ShiftBoundaries, EmptyBoundaryGetsTwoPoints) {
  Profile p = threeLanes();
  // The taper runs from 10 to 10 + 20 = 30. Halfway, at 20, the gentle end has covered 0.75 of the
  // 1.5 m between 0.5 and 2.
  p.shiftBoundaries(1, 1, 10.0f, 20.0f, 0.5f, 2.0f, TaperGentleEnd);
  ASSERT_EQ(p.shape.size(), 4u);
  ASSERT_EQ(p.shape[1].size(), 2u);
  expectPoint(p.shape[1][0], 10.0f, 0.5f, 0);
  expectPoint(p.shape[1][1], 30.0f, 2.0f, TaperGentleEnd);
  EXPECT_TRUE(p.shape[0].empty());
  EXPECT_TRUE(p.shape[2].empty());
  // The taper itself eases with the given shape.
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(1, 20.0f), 0.5f + 0.75f * 1.5f);
}

TEST(ShiftBoundaries, ShortTaperIsHalfAMetre) {
  Profile p = threeLanes();
  // A taper of 0 is raised to 0.5 m, so the two points stay apart at 5 and 5.5.
  p.shiftBoundaries(0, 0, 5.0f, 0.0f, 0.0f, 1.0f, TaperStraight);
  ASSERT_EQ(p.shape[0].size(), 2u);
  EXPECT_FLOAT_EQ(p.shape[0][1].s, 5.5f);
}

TEST(ShiftBoundaries, RangeIsClampedToTheBoundaries) {
  Profile p = threeLanes();
  p.shiftBoundaries(-3, 99, 0.0f, 10.0f, 0.0f, 1.0f, TaperSmooth);
  ASSERT_EQ(p.shape.size(), 4u);
  for (const auto& pts : p.shape) EXPECT_EQ(pts.size(), 2u);

  Profile q = threeLanes();
  // A range whose first boundary lies above its last adds no points, yet the list is still sized
  // to four.
  q.shiftBoundaries(2, 1, 0.0f, 10.0f, 0.0f, 1.0f, TaperSmooth);
  ASSERT_EQ(q.shape.size(), 4u);
  for (const auto& pts : q.shape) EXPECT_TRUE(pts.empty());
}

TEST(ShiftBoundaries, ExistingPointsMoveByTheEasedAmount) {
  Profile p = threeLanes();
  p.shape.resize(4);
  // A stretch from 0 to 40 that eases Gentle start from 0 to 4.
  p.shape[2] = {{0.0f, 0.0f, TaperSmooth}, {40.0f, 4.0f, TaperGentleStart}, {80.0f, 4.0f, 0}};
  const float before20 = p.shapeOffsetAt(2, 20.0f);
  p.shiftBoundaries(2, 2, 20.0f, 40.0f, 1.0f, -1.0f, TaperStraight);
  const std::vector<WidthPoint>& pts = p.shape[2];
  ASSERT_EQ(pts.size(), 5u);
  expectPoint(pts[0], 0.0f, 1.0f, TaperSmooth);                   // before s: moved by `from`
  expectPoint(pts[1], 20.0f, before20 + 1.0f, TaperGentleStart);  // keeps its stretch's shape
  expectPoint(pts[2], 40.0f, 4.0f + 0.0f, TaperGentleStart);      // halfway: from + 0.5 (to - from)
  expectPoint(pts[3], 60.0f, 4.0f - 1.0f, TaperStraight);         // taper end
  expectPoint(pts[4], 80.0f, 4.0f - 1.0f, 0);                     // after: moved by `to`
}

// The taper ends at 10 + 20 = 30, half a millimetre from the point at 30.0005. The two become one
// point, which takes the taper's position and shape.
TEST(ShiftBoundaries, TaperEndMergesWithANearPoint) {
  Profile p = threeLanes();
  p.shape.resize(4);
  p.shape[0] = {{10.0f, 0.0f, 0}, {30.0005f, 1.0f, TaperStraight}};
  p.shiftBoundaries(0, 0, 10.0f, 20.0f, 0.0f, 1.0f, TaperGentleEnd);
  ASSERT_EQ(p.shape[0].size(), 2u);
  expectPoint(p.shape[0][0], 10.0f, 0.0f, 0);
  EXPECT_FLOAT_EQ(p.shape[0][1].s, 30.0f);
  EXPECT_EQ(p.shape[0][1].shape, TaperGentleEnd);
}

TEST(ShiftBoundaries, ZeroShiftOnlyAddsPoints) {
  Profile p = threeLanes();
  p.shape.resize(4);
  p.shape[3] = {{0.0f, 0.0f, 0}, {50.0f, 2.0f, TaperStraight}};
  const Profile before = p;
  // Points at 10 and 20 split a straight stretch, so the curve must read the same, also at 70,
  // beyond the last point.
  p.shiftBoundaries(3, 3, 10.0f, 10.0f, 0.0f, 0.0f, TaperSmooth);
  ASSERT_EQ(p.shape[3].size(), 4u);
  for (float s : {0.0f, 10.0f, 20.0f, 50.0f, 70.0f}) {
    EXPECT_FLOAT_EQ(p.shapeOffsetAt(3, s), before.shapeOffsetAt(3, s)) << s;
  }
}
