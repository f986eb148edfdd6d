/*
 * Holds the built-in lane presets to literal tables: one pass over the whole list checks names,
 * order, lane counts, total widths and the fields a preset leaves neutral, then a few presets are
 * checked lane by lane or mark by mark. Those later checks pick presets by index, so reordering
 * the list breaks them as well as the name check. The last test covers who owns the returned list
 * and how addLanePreset pads missing marks.
 */
#include "model/lane_presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/enums.h"

using namespace tarvane;

TEST(LanePresets, SixteenInTheirOrder) {
  struct Row {
    const char* name;
    size_t lanes;
    float totalWidth;
  } rows[] = {
      {"2-lane street", 4, 12.0f},
      {"Residential + parking", 6, 15.0f},
      {"Avenue 4-lane divided", 7, 22.5f},
      {"One-way 2-lane", 4, 12.0f},
      {"Highway 3+3", 11, 29.8f},
      {"Country road", 6, 10.6f},
      {"Bike boulevard", 6, 15.0f},
      {"Bus corridor", 7, 21.2f},
      {"Ramp 1-lane", 3, 6.0f},
      {"3-lane with centre turn", 5, 15.4f},
      {"Tram street", 6, 19.4f},
      {"Alley", 1, 4.5f},
      {"Driveway", 1, 3.0f},
      {"Parking aisle", 3, 16.0f},
      {"Tram track", 3, 4.8f},
      {"Footpath", 1, 3.0f},
  };
  const std::vector<Profile> presets = builtinLanePresets();
  // Stops here on a count mismatch, since the loop below uses the preset's index on rows and would
  // run past its sixteen entries.
  ASSERT_EQ(presets.size(), std::size(rows));
  for (size_t i = 0; i < presets.size(); ++i) {
    const Profile& p = presets[i];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.name, rows[i].name);
    EXPECT_EQ(p.lanes.size(), rows[i].lanes);
    // Marks sit on lane boundaries, so there is one more mark than lanes: the one-lane Alley has
    // 2, the eleven-lane highway 12.
    EXPECT_EQ(p.marks.size(), p.lanes.size() + 1);
    EXPECT_NEAR(p.totalWidth(), rows[i].totalWidth, 1e-4f);
    EXPECT_EQ(p.offset, 0.0f);
    EXPECT_EQ(p.pin, -1);
    EXPECT_TRUE(p.shape.empty());
    EXPECT_TRUE(p.spans.empty());
    EXPECT_FALSE(p.varies());
    EXPECT_TRUE(p.easeA.d.empty() && p.easeB.d.empty());
    for (const ProfileLane& lane : p.lanes) {
      // Height follows the lane type's table entry, unlike width, which a preset sets for itself.
      EXPECT_EQ(lane.height, laneType(lane.type)->height);
      EXPECT_TRUE(lane.arrows && lane.stopLine && lane.crosswalk);
      EXPECT_FALSE(lane.lightsLeft || lane.lightsRight || lane.treesLeft || lane.treesRight);
      EXPECT_EQ(lane.turns, 0);
      EXPECT_EQ(lane.speed, 0.0f);
    }
  }
}

TEST(LanePresets, TableWidthsNotTypeDefaults) {
  const std::vector<Profile> presets = builtinLanePresets();
  const Profile& street = presets[0];
  const int32_t types[] = {LaneSidewalk, LaneDriving, LaneDriving, LaneSidewalk};
  const float widths[] = {2.5f, 3.5f, 3.5f, 2.5f};
  const int32_t dirs[] = {0, -1, 1, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(street.lanes[i].type, types[i]);
    EXPECT_EQ(street.lanes[i].width, widths[i]);
    EXPECT_EQ(street.lanes[i].dir, dirs[i]);
  }
  EXPECT_EQ(street.lanes[0].height, 0.15f);
  EXPECT_EQ(street.marks, (std::vector<int32_t>{0, 0, 9, 0, 0}));

  const Profile& highway = presets[4];
  // The marks mirror around the barrier, which is lane 5 between marks 5 and 6.
  EXPECT_EQ(highway.marks, (std::vector<int32_t>{0, 1, 2, 2, 7, 0, 0, 7, 2, 2, 1, 0}));
  EXPECT_EQ(highway.lanes[5].type, LaneBarrier);
  EXPECT_EQ(highway.lanes[5].height, 0.85f);
  EXPECT_EQ(highway.lanes[1].width, 3.7f);
  EXPECT_EQ(highway.lanes[0].width, 2.5f);  // the Shoulder type default is 1.5

  const Profile& avenue = presets[2];
  EXPECT_EQ(avenue.lanes[3].type, LaneMedian);
  EXPECT_EQ(avenue.lanes[3].width, 2.5f);  // the Median type default is 2.0
  EXPECT_EQ(presets[9].marks, (std::vector<int32_t>{0, 1, 10, 11, 1, 0}));
  EXPECT_EQ(presets[7].lanes[3].type, LaneHatched);
}

TEST(LanePresets, FreshListOnEveryCallAndAppendHelper) {
  std::vector<Profile> a = builtinLanePresets();
  a[0].lanes.clear();
  EXPECT_EQ(builtinLanePresets()[0].lanes.size(), 4u);

  std::vector<Profile> list;
  ProfileLane lane;
  // Two lanes have three boundaries but one mark is given: it goes first and the other two become
  // 0.
  addLanePreset(list, "Mine", {lane, lane}, {1});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Mine");
  EXPECT_EQ(list[0].marks, (std::vector<int32_t>{1, 0, 0}));
}
