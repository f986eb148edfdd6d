/*
 * Tests profile helpers that give up, cut out and compare lanes. takeWidthFrom walks outward from
 * a lane and narrows the side lanes it meets by moving their boundaries, so its results are read
 * with laneWidthAt and boundaryAt at chosen distances. subProfile copies a run of lanes together
 * with its per-boundary lists, and stripsLineUp compares two cross-sections within a tolerance.
 * The profiles are built by a helper that sets the offset and then fits the lists to the lanes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/enums.h"
#include "model/profile.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

namespace {

Profile make(std::vector<ProfileLane> lanes, float offset = 0.0f) {
  Profile p;
  p.lanes = std::move(lanes);
  p.offset = offset;
  p.fitToLanes();
  return p;
}

}  // namespace

TEST(TakeWidthFrom, NothingBesideADrivingLane) {
  Profile p =
      make({lane(LaneDriving, 3.5f, 1), lane(LaneDriving, 3.5f, 1), lane(LaneShoulder, 2.0f)});
  // The stale text shows that the names are cleared even when no width is taken.
  std::string names = "stale";
  EXPECT_FLOAT_EQ(p.takeWidthFrom(0, 1, 2.0f, 0.0f, 20.0f, true, &names), 0.0f);
  EXPECT_EQ(names, "");
  EXPECT_TRUE(p.shape.empty());
}

TEST(TakeWidthFrom, WalksShoulderThenSidewalk) {
  Profile p = make({lane(LaneDriving, 3.5f, 1), lane(LaneShoulder, 1.5f),
                    lane(LaneSidewalk, 3.0f, 0, 0.15f), lane(LaneDriving, 3.5f, 1)});
  const float outer = p.boundary(3);
  std::string names;
  // Of the 2 m wanted, the shoulder gives its whole 1.5 m and the sidewalk the other 0.5 m,
  // leaving it 2.5 m. Boundary 2 therefore moves in by 1.5 m and boundary 3 by 2 m.
  EXPECT_FLOAT_EQ(p.takeWidthFrom(0, 1, 2.0f, 10.0f, 20.0f, true, &names), 2.0f);
  EXPECT_EQ(names, "Shoulder, Sidewalk");
  // Opening: untouched before the taper, narrowed after it.
  EXPECT_FLOAT_EQ(p.laneWidthAt(1, 10.0f), 1.5f);
  EXPECT_FLOAT_EQ(p.laneWidthAt(2, 10.0f), 3.0f);
  EXPECT_FLOAT_EQ(p.laneWidthAt(1, 30.0f), 0.0f);
  EXPECT_FLOAT_EQ(p.laneWidthAt(2, 30.0f), 2.5f);
  EXPECT_FLOAT_EQ(p.boundaryAt(3, 30.0f), outer - 2.0f);
  EXPECT_FLOAT_EQ(p.laneWidthAt(3, 30.0f), 3.5f);  // the walk ended at the sidewalk's far side
}

TEST(TakeWidthFrom, SidewalkKeepsOneAndAHalfMetres) {
  Profile p = make({lane(LaneSidewalk, 2.0f, 0, 0.15f), lane(LaneDriving, 3.5f, -1)});
  std::string names;
  // The sidewalk can spare 2.0 - 1.5 = 0.5 m of the 3 m asked for, and the return value reports
  // what was really taken.
  EXPECT_FLOAT_EQ(p.takeWidthFrom(1, -1, 3.0f, 0.0f, 10.0f, false, &names), 0.5f);
  EXPECT_EQ(names, "Sidewalk");
  // Closing: narrowed at the start, full width from the taper's end on.
  EXPECT_FLOAT_EQ(p.laneWidthAt(0, 0.0f), 1.5f);
  EXPECT_FLOAT_EQ(p.laneWidthAt(0, 10.0f), 2.0f);
  EXPECT_FLOAT_EQ(p.laneWidthAt(1, 0.0f), 3.5f);
}

TEST(TakeWidthFrom, StopsWhenLittleRemains) {
  Profile p = make({lane(LaneDriving, 3.5f, 1), lane(LaneShoulder, 2.0f)});
  // A request of 1 cm is too small to act on, so no shape is written. The names pointer may be
  // null.
  EXPECT_FLOAT_EQ(p.takeWidthFrom(0, 1, 0.01f, 0.0f, 10.0f, true, nullptr), 0.0f);
  EXPECT_TRUE(p.shape.empty());
  // A lane that has nothing to give is passed over without a name.
  Profile q = make({lane(LaneDriving, 3.5f, 1), lane(LaneSidewalk, 1.5f, 0, 0.15f),
                    lane(LaneVerge, 1.0f, 0, 0.1f)});
  std::string names;
  EXPECT_FLOAT_EQ(q.takeWidthFrom(0, 1, 2.0f, 0.0f, 10.0f, true, &names), 1.0f);
  EXPECT_EQ(names, "Verge");
}

TEST(SubProfile, KeepsLanesWhereTheyLay) {
  Profile p = make({lane(LaneSidewalk, 2.5f, 0, 0.15f), lane(LaneDriving, 3.5f, -1),
                    lane(LaneDriving, 3.5f, 1), lane(LaneSidewalk, 2.5f, 0, 0.15f)},
                   0.5f);
  p.name = "Street";
  p.marks = {0, 1, 9, 1, 0};
  p.pin = 2;
  p.easeA = {0.0f, 10.0f, {0, 0, 0, 0, 1.0f}, 0.0f};
  p.shape.resize(5);
  p.shape[3] = {{20.0f, 1.0f, 0}};
  p.spans.resize(5);
  p.spans[2] = {{0.0f, 5.0f, MarkSolidYellow}};

  // Lanes 2 and 3 have boundaries 2 to 4 of the original, so list entry i comes from entry i + 2:
  // shape 3 becomes 1 and spans 2 becomes 0. The centre of the kept lanes lies 3 m from the old
  // one, which the new offset must make up for keeping them in place. Pin and ease are reset.
  Profile sub = Profile::subProfile(p, 2, 3);
  EXPECT_EQ(sub.name, "Street");
  ASSERT_EQ(sub.lanes.size(), 2u);
  EXPECT_EQ(sub.lanes[0].dir, 1);
  EXPECT_EQ(sub.marks, (std::vector<int32_t>{9, 1, 0}));
  EXPECT_FLOAT_EQ(sub.boundary(0), p.boundary(2));
  EXPECT_FLOAT_EQ(sub.boundary(2), p.boundary(4));
  EXPECT_EQ(sub.pin, -1);
  EXPECT_EQ(sub.easeA.len, 0.0f);
  EXPECT_TRUE(sub.easeA.d.empty());
  ASSERT_EQ(sub.shape.size(), 3u);
  EXPECT_EQ(sub.shape[1].size(), 1u);
  ASSERT_EQ(sub.spans.size(), 3u);
  EXPECT_EQ(sub.spans[0].size(), 1u);

  // Lists that hold nothing are not carried over.
  Profile plain = p;
  plain.shape.assign(5, {});
  plain.spans.assign(5, {});
  plain.easeA = {};
  Profile sub2 = Profile::subProfile(plain, 0, 1);
  EXPECT_TRUE(sub2.shape.empty());
  EXPECT_TRUE(sub2.spans.empty());
}

TEST(StripsLineUp, ComparesPavedStripsOnly) {
  Profile a = make({lane(LaneDriving, 3.5f, -1), lane(LaneDriving, 3.5f, 1)});
  Profile b =
      make({lane(LaneDriving, 3.5f, -1), lane(LaneParking, 0.0f), lane(LaneDriving, 3.5f, 1)});
  EXPECT_TRUE(stripsLineUp(a, b, 0.02f));
  b.lanes[1].width = 0.01f;
  EXPECT_TRUE(stripsLineUp(a, b, 0.02f));  // still ignored, though it shifts by 5 mm
  b.lanes[1].width = 0.05f;
  EXPECT_FALSE(stripsLineUp(a, b, 0.02f));

  Profile c = a;
  c.offset = 0.015f;
  c.shape.resize(3);
  // The 2 m shape on the boundary between the two driving lanes does not count, while the plain
  // offset does: 0.015 is within the 0.02 tolerance and 0.03 is not.
  c.shape[1] = {{0.0f, 2.0f, 0}};
  EXPECT_TRUE(stripsLineUp(a, c, 0.02f));
  c.offset = 0.03f;
  EXPECT_FALSE(stripsLineUp(a, c, 0.02f));

  Profile kerb = make({lane(LaneSidewalk, 2.0f, 0, 0.15f)});
  Profile median = make({lane(LaneMedian, 2.0f, 0, 0.15f)});
  Profile bus = make({lane(LaneBus, 2.0f)});
  Profile drive = make({lane(LaneDriving, 2.0f)});
  EXPECT_FALSE(stripsLineUp(kerb, median, 0.02f));  // surfaces differ
  EXPECT_TRUE(stripsLineUp(bus, drive, 0.02f));
  // Bus and driving lanes match as surfaces, but a step of 0.02 m in height is enough to tell them
  // apart.
  drive.lanes[0].height = 0.02f;
  EXPECT_FALSE(stripsLineUp(bus, drive, 0.02f));
}

TEST(FormatOneDecimal, PrintsLikePrintf) {
  EXPECT_EQ(formatOneDecimal(2.0), "2.0");
  EXPECT_EQ(formatOneDecimal(1.75), "1.8");
  EXPECT_EQ(formatOneDecimal(0.5f), "0.5");
  EXPECT_EQ(formatOneDecimal(-3.04), "-3.0");
  // 1e20 has 21 digits, and the point and one decimal make 23 characters, so long values must not
  // be cut off.
  EXPECT_EQ(formatOneDecimal(1e20).size(), 23u);
}
