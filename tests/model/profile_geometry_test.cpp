/*
 * Checks how a Profile is read at a distance s along the road. The nominal boundaries come from
 * the lane widths laid out about the offset; width points and the two end eases shift them, and
 * boundaries that cross are then brought together so that no lane has a negative width. Lane
 * widths, heights and full-width checks build on that result, while marks and runs come from the
 * per-boundary marks and spans. Most tests use twoLanes(), two 3.5 m lanes with boundaries at
 * -3.5, 0 and 3.5.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/enums.h"
#include "model/profile.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

TEST(ProfileGeometry, TaperEaseShapesAndClamp) {
  // At x = 0.25 the curves give x, x² = 0.0625, 1 - 0.75² = 0.4375 and 3x² - 2x³ = 0.15625. An
  // unknown shape such as 17 falls back to the smooth curve, and x is clamped to 0..1 first.
  struct Case {
    float x;
    uint8_t shape;
    float want;
  } cases[] = {
      {0.25f, TaperStraight, 0.25f},
      {0.25f, TaperGentleStart, 0.0625f},
      {0.25f, TaperGentleEnd, 0.4375f},
      {0.25f, TaperSmooth, 0.15625f},
      {0.25f, 17, 0.15625f},
      {-1.0f, TaperStraight, 0.0f},
      {2.0f, TaperGentleEnd, 1.0f},
      {2.0f, TaperSmooth, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(taperEase(c.x, c.shape), c.want) << "x " << c.x << " shape " << int(c.shape);
  }
}

TEST(ProfileGeometry, StandardTaperLengthIsClamped) {
  EXPECT_FLOAT_EQ(standardTaperLength(1.0f), 12.0f);
  // This is the one width here whose taper lies between the two limits.
  EXPECT_FLOAT_EQ(standardTaperLength(3.5f), 28.0f);
  EXPECT_FLOAT_EQ(standardTaperLength(10.0f), 60.0f);
}

TEST(ProfileGeometry, NominalBoundariesFollowOffset) {
  // Without width points or eases the position along the road makes no difference, even before its
  // start.
  for (float s : {-10.0f, 0.0f, 55.5f, 1e4f}) {
    EXPECT_EQ(boundsAt(twoLanes(), s), (std::vector<float>{-3.5f, 0.0f, 3.5f}));
    EXPECT_EQ(boundsAt(twoLanes(1.0f), s), (std::vector<float>{-2.5f, 1.0f, 4.5f}));
  }
  Profile p = twoLanes();
  EXPECT_FLOAT_EQ(p.totalWidth(), 7.0f);
  // Boundary numbers outside the profile are clamped to the nearest outer edge.
  EXPECT_FLOAT_EQ(p.boundary(-1), -3.5f);
  EXPECT_FLOAT_EQ(p.boundary(2 + 5), 3.5f);
  EXPECT_FLOAT_EQ(p.boundaryAt(-1, 3.0f), -3.5f);
  EXPECT_FLOAT_EQ(p.boundaryAt(2 + 5, 3.0f), 3.5f);
  EXPECT_FLOAT_EQ(p.boundaryAt(1, 3.0f), 0.0f);

  Profile empty;
  // No lanes still means one boundary, at the reference line.
  EXPECT_EQ(boundsAt(empty, 0.0f), (std::vector<float>{0.0f}));
  EXPECT_FLOAT_EQ(empty.laneHeightAt(0.0f, 0.0f), 0.0f);
}

TEST(ProfileGeometry, WidthPointsInterpolateWithTheirShape) {
  Profile p = twoLanes();
  p.shape.resize(3);
  p.shape[1] = {{50.0f, 1.0f, TaperSmooth}};
  // A single point holds its offset along the whole road, before and after it.
  for (float s : {0.0f, 49.0f, 50.0f, 200.0f}) EXPECT_FLOAT_EQ(p.shapeOffsetAt(1, s), 1.0f);
  // A boundary without points has no shift, and neither has one outside the profile. boundaryAt
  // clamps such a number instead.
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(0, 50.0f), 0.0f);
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(-1, 50.0f), 0.0f);
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(3, 50.0f), 0.0f);

  p.shape[1] = {{0.0f, 0.0f, TaperSmooth}, {20.0f, 2.0f, TaperStraight}};
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(1, 10.0f), 1.0f);
  // A quarter of the way from 0 to 2 m gives 0.5 on the straight shape. With the smooth one below
  // it gives 2 * 0.15625 = 0.3125.
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(1, 5.0f), 0.5f);
  p.shape[1][1].shape = TaperSmooth;
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(1, 10.0f), 1.0f);
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(1, 5.0f), 0.3125f);
  // The stretch into a point eases with that point's shape, not the first's.
  p.shape[1][0].shape = TaperStraight;
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(1, 5.0f), 0.3125f);

  // Points closer than 1e-4 m are a step to the second point.
  p.shape[1] = {{10.0f, 0.0f, 0}, {10.00005f, 3.0f, 0}, {20.0f, 3.0f, 0}};
  EXPECT_FLOAT_EQ(p.shapeOffsetAt(1, 10.00002f), 3.0f);
}

// An s that is no number, or a point that is none, find no piece between
// two points: an end's offset, never a read past the points.
TEST(ProfileGeometry, WidthPointsNoPieceHoldsIsReadAtAnEnd) {
  Profile p = twoLanes();
  p.shape.resize(3);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // In each case no pair of neighbouring points encloses s, and the last point's offset is the
  // answer.
  const struct {
    std::vector<WidthPoint> points;
    float s;
    float offset;  // the end's that holds
  } cases[] = {
      {{{0.0f, 1.0f, 0}, {20.0f, 2.0f, 0}}, nan, 2.0f},
      {{{0.0f, 1.0f, 0}, {nan, 5.0f, 0}, {20.0f, 2.0f, 0}}, 10.0f, 2.0f},
      {{{0.0f, 1.0f, 0}, {5.0f, 2.0f, 0}, {nan, 3.0f, 0}}, 10.0f, 3.0f},
  };
  for (const auto& c : cases) {
    // Room for one more point past the last, holding a far one: a read past
    // the end finds it rather than whatever lies there.
    std::vector<WidthPoint>& points = p.shape[1];
    points.clear();
    // Reserved before the copy, so that the copy and the extra point fit in one block and the far
    // point stays just past the end after pop_back.
    points.reserve(c.points.size() + 1);
    points = c.points;
    points.push_back({1e6f, 1000.0f, 0});
    points.pop_back();
    // Compared exactly, because the offset is one point's own value and not an interpolated one.
    EXPECT_EQ(p.shapeOffsetAt(1, c.s), c.offset) << c.s;
  }
}

TEST(ProfileGeometry, SqueezedLaneHasZeroWidthButShiftStaysRaw) {
  Profile p = twoLanes();
  p.shape.resize(3);
  // Puts boundary 1 at -5, past the left edge at -3.5. It stops there, lane 0 closes and lane 1
  // spans the full 7 m, while boundaryShiftAt still gives the -5 that was asked for.
  p.shape[1] = {{0.0f, -5.0f, 0}};
  EXPECT_EQ(boundsAt(p, 10.0f), (std::vector<float>{-3.5f, -3.5f, 3.5f}));
  EXPECT_FLOAT_EQ(p.laneWidthAt(0, 10.0f), 0.0f);
  EXPECT_FLOAT_EQ(p.laneWidthAt(1, 10.0f), 7.0f);
  EXPECT_FLOAT_EQ(p.boundaryAt(1, 10.0f), -3.5f);
  EXPECT_FLOAT_EQ(p.boundaryShiftAt(1, 10.0f), -5.0f);
  EXPECT_FLOAT_EQ(p.laneWidthAt(2, 10.0f), 0.0f);
  EXPECT_FLOAT_EQ(p.laneWidthAt(-1, 10.0f), 0.0f);
}

// Crossed boundaries close the lane the moved boundary squeezes, on either
// side of the road: a profile turned round gives the mirrored boundaries.
TEST(ProfileGeometry, CrossedBoundariesCloseTheSameLaneInTheMirror) {
  // Shoulder, two 3.7 m lanes, shoulder: boundaries -6.2 -3.7 0 3.7 6.2.
  auto road = [] {
    Profile p = lanesOfWidths({2.5f, 3.7f, 3.7f, 2.5f});
    p.fitToLanes();
    p.shape.resize(5);
    return p;
  };
  // Takes one shift per boundary. A zero leaves the boundary without points, so it counts as not
  // moved.
  auto moved = [&road](std::vector<float> shift) {
    Profile p = road();
    for (size_t i = 0; i < shift.size(); ++i)
      if (shift[i] != 0.0f) p.shape[i] = {{0.0f, shift[i], TaperSmooth}};
    return p;
  };
  Profile eased = road();
  // At 50 m this ease holds its full offsets, the same shifts as in the first case, so both ways
  // of moving a boundary must give the same result.
  eased.easeB = {0.0f, 10.0f, {0.0f, 0.0f, 0.0f, -6.0f, -6.2f}, 0.0f};
  struct Case {
    const char* name;
    Profile profile;
    std::vector<float> want;
  } cases[] = {
      {"the right lane squeezed past its left edge",
       moved({0, 0, 0, -6.0f, -6.2f}),
       {-6.2f, -3.7f, 0.0f, 0.0f, 0.0f}},
      {"a boundary moved past two lanes' edges",
       moved({0, 0, 0, -9.0f, 0}),
       {-6.2f, -3.7f, 0.0f, 0.0f, 6.2f}},
      {"a lane closed from both sides, halfway",
       moved({0, 3.0f, -3.0f, 0, 0}),
       {-6.2f, -1.85f, -1.85f, 3.7f, 6.2f}},
      {"the right lane squeezed by an ease", eased, {-6.2f, -3.7f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Profile mirror = c.profile;
    mirror.reverse();
    const std::vector<float> got = boundsAt(c.profile, 50.0f);
    std::vector<float> mirrored = boundsAt(mirror, 50.0f);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    ASSERT_EQ(mirrored.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_NEAR(got[i], c.want[i], 1e-5f) << c.name << ", boundary " << i;
      // Boundary i matches the mirror's boundary n - i with its sign changed, where n is the
      // number of lanes.
      EXPECT_NEAR(-mirrored[c.want.size() - 1 - i], c.want[i], 1e-5f)
          << c.name << ", mirrored, boundary " << i;
    }
  }

  // Random crossings: the mirror's boundaries are the original's mirrored.
  std::mt19937 random(7u);
  std::uniform_real_distribution<float> width(0.0f, 4.0f), shift(-8.0f, 8.0f);
  for (int32_t k = 0; k < 500; ++k) {
    // Profiles of two to seven lanes.
    std::vector<float> widths(size_t(2 + k % 6));
    for (float& w : widths) w = width(random);
    Profile p = lanesOfWidths(widths);
    p.fitToLanes();
    p.shape.resize(widths.size() + 1);
    for (std::vector<WidthPoint>& pts : p.shape)
      if (random() % 2 == 0) pts = {{0.0f, std::round(shift(random)), TaperSmooth}};
    Profile mirror = p;
    mirror.reverse();
    const std::vector<float> got = boundsAt(p, 1.0f);
    const std::vector<float> mirrored = boundsAt(mirror, 1.0f);
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_NEAR(-mirrored[got.size() - 1 - i], got[i], 1e-4f)
          << "profile " << k << ", boundary " << i;
  }
}

TEST(ProfileGeometry, EndEasesUseTheSmoothCurve) {
  Profile p = twoLanes();
  // The near ease holds its full offsets up to a, here 0, and fades to nothing at a + len = 20. A
  // quarter of the way in, 1 - 0.15625 of the offset is left.
  p.easeA = {0.0f, 20.0f, {0.0f, 0.5f, 1.0f}, 0.0f};
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, -5.0f), 1.0f);
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, 10.0f), 0.5f);
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, 20.0f), 0.0f);
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, 90.0f), 0.0f);
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, 5.0f), 1.0f - 0.15625f);
  EXPECT_FLOAT_EQ(p.easeOffsetAt(3, 0.0f), 0.0f);
  EXPECT_TRUE(p.varies());

  // A length of zero switches the ease off even though its offsets are still stored, so the
  // profile no longer counts as varying.
  p.easeA.len = 0.0f;
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, 0.0f), 0.0f);
  EXPECT_FALSE(p.varies());

  // The far ease runs the other way: nothing at 80 m, the full 2 m from 100 m on. The right edge
  // ends at 3.5 + 2 = 5.5.
  p.easeB = {80.0f, 20.0f, {0.0f, 0.0f, 2.0f}, 0.0f};
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, 80.0f), 0.0f);
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, 90.0f), 1.0f);
  EXPECT_FLOAT_EQ(p.easeOffsetAt(2, 150.0f), 2.0f);
  EXPECT_FLOAT_EQ(p.boundaryAt(2, 150.0f), 5.5f);
}

TEST(ProfileGeometry, LaneHeightUnderAPoint) {
  Profile p;
  p.lanes = {lane(LaneSidewalk, 2.0f, 0, 0.15f), lane(LaneDriving, 3.0f, 1),
             lane(LaneVerge, 1.0f, 0, 0.1f)};
  p.fitToLanes();
  // Boundaries -3, -1, 2, 3.
  EXPECT_FLOAT_EQ(p.laneHeightAt(0.0f, -10.0f), 0.15f);
  EXPECT_FLOAT_EQ(p.laneHeightAt(0.0f, 10.0f), 0.1f);
  EXPECT_FLOAT_EQ(p.laneHeightAt(0.0f, -2.0f), 0.15f);
  EXPECT_FLOAT_EQ(p.laneHeightAt(0.0f, -1.0f), 0.15f);  // first lane wins on its edge
  EXPECT_FLOAT_EQ(p.laneHeightAt(0.0f, 0.0f), 0.0f);
  // A lane squeezed to nothing is skipped.
  p.shape.resize(4);
  // Moves boundary 1 from -1 to -3, onto the left edge. The sidewalk has no width left, so at -3
  // the driving lane gives the height although the sidewalk comes first.
  p.shape[1] = {{0.0f, -2.0f, 0}};
  EXPECT_FLOAT_EQ(p.laneHeightAt(5.0f, -3.0f), 0.0f);
}

TEST(ProfileGeometry, MarkingsAndRuns) {
  Profile p = twoLanes();
  p.marks = {MarkSolidWhite, MarkDashedWhite, MarkSolidWhite};
  p.spans.resize(3);
  p.spans[1] = {{10.0f, 20.0f, MarkDoubleYellow}};
  // A span holds its start but not its end, so of two spans that touch just one applies at the
  // shared point.
  EXPECT_EQ(p.markAt(1, 10.0f), MarkDoubleYellow);
  EXPECT_EQ(p.markAt(1, 19.9f), MarkDoubleYellow);
  EXPECT_EQ(p.markAt(1, 20.0f), MarkDashedWhite);
  EXPECT_EQ(p.markAt(1, 9.9f), MarkDashedWhite);
  EXPECT_EQ(p.markAt(-1, 15.0f), MarkNone);
  EXPECT_EQ(p.markAt(3, 15.0f), MarkNone);
  EXPECT_TRUE(p.hasSpans());

  p.spans[1] = {{40.0f, 60.0f, MarkSolidYellow}};
  // Runs cover the asked range without gaps: where no span lies, the boundary's own mark fills in.
  std::vector<MarkSpan> runs = p.markRuns(1, 0.0f, 100.0f);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].s0, 0.0f);
  EXPECT_EQ(runs[0].s1, 40.0f);
  EXPECT_EQ(runs[0].mark, MarkDashedWhite);
  EXPECT_EQ(runs[1].s0, 40.0f);
  EXPECT_EQ(runs[1].s1, 60.0f);
  EXPECT_EQ(runs[1].mark, MarkSolidYellow);
  EXPECT_EQ(runs[2].s0, 60.0f);
  EXPECT_EQ(runs[2].s1, 100.0f);
  EXPECT_EQ(runs[2].mark, MarkDashedWhite);

  // Clipped to the asked range.
  runs = p.markRuns(1, 50.0f, 55.0f);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].s0, 50.0f);
  EXPECT_EQ(runs[0].s1, 55.0f);
  EXPECT_EQ(runs[0].mark, MarkSolidYellow);

  // A span with the boundary's own mark changes nothing visible, so the three pieces merge into
  // one run.
  p.spans[1][0].mark = MarkDashedWhite;
  runs = p.markRuns(1, 0.0f, 100.0f);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].s0, 0.0f);
  EXPECT_EQ(runs[0].s1, 100.0f);

  // An empty range and a boundary that does not exist both give no runs.
  EXPECT_TRUE(p.markRuns(1, 10.0f, 10.0f).empty());
  EXPECT_TRUE(p.markRuns(5, 0.0f, 10.0f).empty());
  runs = p.markRuns(0, 0.0f, 10.0f);  // no spans on this boundary
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].mark, MarkSolidWhite);
}

TEST(ProfileGeometry, MarkRunsFillGapsAndMergeTouchingRuns) {
  struct Run {
    float s0, s1;
    int32_t mark;
  };
  struct Case {
    const char* name;
    std::vector<MarkSpan> spans;
    float a, b;
    std::vector<Run> want;
  };
  // The mark of the boundary itself, expected wherever no span applies.
  const int32_t own = MarkDashedWhite;
  const Case cases[] = {
      {"two touching spans of one mark are one run",
       {{10, 20, MarkSolidYellow}, {20, 30, MarkSolidYellow}},
       0,
       100,
       {{0, 10, own}, {10, 30, MarkSolidYellow}, {30, 100, own}}},
      {"a gap under 1e-4 m is no run and the spans merge",
       {{10, 20, MarkSolidYellow}, {20.00005f, 30, MarkSolidYellow}},
       0,
       100,
       {{0, 10, own}, {10, 30, MarkSolidYellow}, {30, 100, own}}},
      {"different marks stay apart",
       {{10, 20, MarkSolidYellow}, {20, 30, MarkSolidWhite}},
       0,
       40,
       {{0, 10, own}, {10, 20, MarkSolidYellow}, {20, 30, MarkSolidWhite}, {30, 40, own}}},
      {"a span from the start and one to the end",
       {{0, 10, MarkSolidYellow}, {90, 100, MarkSolidYellow}},
       0,
       100,
       {{0, 10, MarkSolidYellow}, {10, 90, own}, {90, 100, MarkSolidYellow}}},
      {"spans outside the range are skipped",
       {{0, 10, MarkSolidYellow}, {60, 70, MarkSolidYellow}},
       20,
       50,
       {{20, 50, own}}},
      {"a range inside one span", {{10, 90, MarkSolidYellow}}, 30, 40, {{30, 40, MarkSolidYellow}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile p = twoLanes();
    p.marks = {MarkSolidWhite, own, MarkSolidWhite};
    p.spans.resize(3);
    p.spans[1] = c.spans;
    const std::vector<MarkSpan> runs = p.markRuns(1, c.a, c.b);
    ASSERT_EQ(runs.size(), c.want.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      // Starts and ends may be off by rounding, but the marks must match exactly.
      EXPECT_FLOAT_EQ(runs[i].s0, c.want[i].s0) << i;
      EXPECT_FLOAT_EQ(runs[i].s1, c.want[i].s1) << i;
      EXPECT_EQ(runs[i].mark, c.want[i].mark) << i;
    }
  }
}

TEST(ProfileGeometry, CurbEdgesAndLaneSides) {
  Profile street;
  street.lanes = {lane(LaneSidewalk, 2.5f, 0, 0.15f), lane(LaneDriving, 3.5f, -1),
                  lane(LaneDriving, 3.5f, 1), lane(LaneSidewalk, 2.5f, 0, 0.15f)};
  street.offset = 1.0f;
  street.fitToLanes();
  float l = 0.0f;
  float r = 0.0f;
  // The carriageway is 7 m wide about the offset of 1, so its edges lie at -2.5 and 4.5. The
  // result is 4.5, here the edge further from the reference line.
  EXPECT_FLOAT_EQ(street.curbEdges(l, r), 4.5f);
  EXPECT_FLOAT_EQ(l, -2.5f);
  EXPECT_FLOAT_EQ(r, 4.5f);
  EXPECT_EQ(street.laneSide(0), -1);
  EXPECT_EQ(street.laneSide(1), -1);
  EXPECT_EQ(street.laneSide(2), 1);
  EXPECT_EQ(street.laneSide(3), 1);
  // Numbers outside the profile count as the right side.
  EXPECT_EQ(street.laneSide(-1), 1);
  EXPECT_EQ(street.laneSide(4), 1);

  // Width points do not move the kerbs.
  street.shape.resize(5);
  // Moves the left kerb's boundary by 3 m, yet curbEdges goes on reading the nominal widths.
  street.shape[1] = {{0.0f, -3.0f, 0}};
  street.curbEdges(l, r);
  EXPECT_FLOAT_EQ(l, -2.5f);

  // Without a carriageway the edges are the whole nominal width about the
  // reference line, not shifted by the offset.
  Profile footpath;
  footpath.lanes = {lane(LaneSidewalk, 2.5f, 0, 0.15f)};
  footpath.offset = 3.0f;
  footpath.fitToLanes();
  EXPECT_FLOAT_EQ(footpath.curbEdges(l, r), 1.25f);
  EXPECT_FLOAT_EQ(l, -1.25f);
  EXPECT_FLOAT_EQ(r, 1.25f);
  EXPECT_EQ(footpath.laneSide(0), 1);
}

TEST(ProfileGeometry, PinnedBoundaryAlignment) {
  Profile a = twoLanes();
  EXPECT_FLOAT_EQ(a.pinnedOffset(), 0.0f);
  a.pin = 2;
  // The position of the pinned boundary: 3.5 for the right edge of this profile, and 0 above where
  // nothing is pinned.
  EXPECT_FLOAT_EQ(a.pinnedOffset(), 3.5f);
  a.pin = 9;  // clamped to the right edge
  EXPECT_FLOAT_EQ(a.pinnedOffset(), 3.5f);

  Profile b;
  b.lanes = {lane(LaneDriving, 3.0f, 1)};
  b.pin = 1;
  b.fitToLanes();
  Profile unpinned = b;
  unpinned.pin = -1;
  // Without a pin there is nothing to line up, so the offset stays.
  unpinned.alignPinTo(a);
  EXPECT_FLOAT_EQ(unpinned.offset, 0.0f);
  // The right edge of the single 3 m lane lies at 1.5. Bringing it to a's pinned edge at 3.5 takes
  // an offset of 2.
  b.alignPinTo(a);
  EXPECT_FLOAT_EQ(b.boundary(1), 3.5f);
  EXPECT_FLOAT_EQ(b.offset, 2.0f);
}

TEST(ProfileGeometry, SectionBreaksMergeNearValues) {
  Profile p = twoLanes();
  p.shape.resize(3);
  // The boundaries are given out of order along the road, 30 before 10, and the breaks must still
  // come out sorted.
  p.shape[0] = {{30.0f, 1.0f, 0}};
  p.shape[2] = {{10.0f, 0.0f, 0}, {10.0005f, 1.0f, 0}};
  p.easeB = {80.0f, 20.0f, {0.0f, 0.0f, 1.0f}, 0.0f};
  // 10 and 10.0005 are near enough to be one break, and easeB adds its start at 80 and its end at
  // 100.
  EXPECT_EQ(p.sectionBreaks(), (std::vector<float>{10.0f, 30.0f, 80.0f, 100.0f}));
  // An ease without offsets is no transition.
  p.easeA = {0.0f, 15.0f, {}, 0.0f};
  EXPECT_EQ(p.sectionBreaks().size(), 4u);
  EXPECT_TRUE(twoLanes().sectionBreaks().empty());
}

TEST(ProfileGeometry, Predicates) {
  Profile p = twoLanes();
  EXPECT_FALSE(p.varies());
  EXPECT_FALSE(p.hasSpans());
  p.shape.resize(3);
  p.spans.resize(3);
  EXPECT_FALSE(p.varies());  // empty lists hold nothing
  EXPECT_FALSE(p.hasSpans());
  p.shape[2] = {{20.0f, 1.0f, 0}};
  EXPECT_TRUE(p.varies());
  EXPECT_TRUE(p.hasWidthPointBetween(10.0f, 30.0f));
  // The one point lies at 20 m. Neither end of the range counts as between.
  EXPECT_FALSE(p.hasWidthPointBetween(20.0f, 30.0f));
  EXPECT_FALSE(p.hasWidthPointBetween(10.0f, 20.0f));
  p.clearShape();
  EXPECT_TRUE(p.shape.empty());
  p.spans[0] = {{0.0f, 5.0f, MarkSolidWhite}};
  EXPECT_TRUE(p.hasSpans());
  p.clearSpans();
  EXPECT_TRUE(p.spans.empty());
}

TEST(ProfileGeometry, LaneAtFullWidthSamplesEveryTwoMetres) {
  Profile p = twoLanes();
  p.shape.resize(3);
  // Lane 1 narrows by 1 m between 10 and 20 m.
  p.shape[2] = {{10.0f, 0.0f, TaperStraight}, {20.0f, -1.0f, TaperStraight}};
  EXPECT_TRUE(p.laneAtFullWidth(1, 0.0f, 10.0f));
  EXPECT_TRUE(p.laneAtFullWidth(1, 0.0f, 11.0f));   // 3.5 - 0.1 still above 97 %
  EXPECT_FALSE(p.laneAtFullWidth(1, 0.0f, 13.0f));  // the last sample is taken at s1
  EXPECT_FALSE(p.laneAtFullWidth(1, 12.0f, 30.0f));
  EXPECT_TRUE(p.laneAtFullWidth(0, 0.0f, 100.0f));
  EXPECT_TRUE(p.laneAtFullWidth(0, 5.0f, 4.0f));  // no sample at all
  // A lane that does not exist is not at full width, even on a stretch where the real lanes are.
  EXPECT_FALSE(p.laneAtFullWidth(2, 0.0f, 10.0f));

  // Ranges from outside input that are no number or longer than any road
  // are refused rather than walked.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Lane 0 keeps its width all along, so a false here can come just from the range.
  const float ranges[][2] = {
      {0.0f, kInf}, {0.0f, kNaN}, {kNaN, 10.0f}, {-kInf, 0.0f}, {0.0f, 1e30f}};
  for (const auto& r : ranges)
    EXPECT_FALSE(p.laneAtFullWidth(0, r[0], r[1])) << r[0] << ".." << r[1];
}

TEST(ProfileGeometry, SameLanesComparesTheCrossSectionOnly) {
  Profile a = twoLanes();
  a.marks = {0, 9, 0};
  Profile b = a;
  b.name = "Other";
  b.pin = 1;
  // Half a millimetre of offset or width is within the tolerance, while the 0.01 m change of
  // offset below is not. Name, pin, speed and width points are not compared.
  b.offset = 0.0005f;
  b.lanes[0].width = 3.5005f;
  b.lanes[0].speed = 50.0f;
  b.shape.resize(3);
  b.shape[1] = {{5.0f, 1.0f, 0}};
  EXPECT_TRUE(a.sameLanes(b));
  // Lambdas without captures convert to plain function pointers, so each change can sit in the
  // table beside its name.
  struct Change {
    const char* what;
    void (*apply)(Profile&);
  } changes[] = {
      {"offset", [](Profile& p) { p.offset = 0.01f; }},
      {"width", [](Profile& p) { p.lanes[1].width = 3.6f; }},
      {"height", [](Profile& p) { p.lanes[1].height = 0.15f; }},
      {"type", [](Profile& p) { p.lanes[1].type = LaneBus; }},
      {"dir", [](Profile& p) { p.lanes[1].dir = -1; }},
      {"mark", [](Profile& p) { p.marks[1] = 1; }},
      {"lanes",
       [](Profile& p) {
         p.lanes.pop_back();
         p.fitToLanes();
       }},
  };
  for (const Change& c : changes) {
    // Starts again from a, so that each failure to notice a change points to that one change.
    Profile d = a;
    c.apply(d);
    EXPECT_FALSE(a.sameLanes(d)) << c.what;
  }
}
