/*
 * Runs the lane editing helpers on small hand-made profiles and networks and compares the returned
 * value, text or changed profile. Profiles and roads come from the shared builders, where a
 * driving lane is 3.5 m wide. Lanes count from the left and boundary i is the left edge of lane i,
 * so three lanes have boundaries 0 to 3. The country set in the speed test is state outside the
 * call, so the order of the lines there matters.
 */
#include "tools/lane_sections.h"

#include <gtest/gtest.h>

#include "model/country.h"
#include "model/enums.h"
#include "support/builders.h"

using namespace tarvane;

TEST(LaneSectionsTest, WidthRunsAlongTheRoad) {
  // The middle boundary moves 1 m towards lane 0 from 20 to 40 m: lane 0 drops from 3.50 to 2.50 m
  // and lane 1 gains the same metre.
  const Profile drop = movedMiddle(20.0f, 40.0f, -1.0f);
  const std::vector<LaneWidthRun> narrows = laneWidthRuns(drop, 0, 60.0f);
  ASSERT_EQ(narrows.size(), 1u);
  EXPECT_EQ(laneWidthRunText(narrows[0]), "Narrows at 20 - 40 m (3.50 to 2.50 m)");
  const std::vector<LaneWidthRun> widens = laneWidthRuns(drop, 1, 60.0f);
  ASSERT_EQ(widens.size(), 1u);
  EXPECT_EQ(laneWidthRunText(widens[0]), "Widens at 20 - 40 m (3.50 to 4.50 m)");

  // A taper still running at the road's end is not a listed change.
  EXPECT_TRUE(laneWidthRuns(movedMiddle(40.0f, 60.0f, -1.0f), 0, 60.0f).empty());
  EXPECT_TRUE(laneWidthRuns(driving(2), 0, 60.0f).empty());
  // Lane 2 is one past the last of the two lanes; it gives an empty list, as does -1.
  EXPECT_TRUE(laneWidthRuns(drop, 2, 60.0f).empty());
  EXPECT_TRUE(laneWidthRuns(drop, -1, 60.0f).empty());
}

// The bit is flipped in the mask, unless that would leave no turn at all; then the mask stays as
// it was.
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
  for (const Case& c : cases)
    EXPECT_EQ(toggledTurns(c.turns, c.bit), c.expected) << int(c.turns) << " " << int(c.bit);
}

// Only the sign counts, so 7 reads like 1 and -5 like -1.
TEST(LaneSectionsTest, DirectionTexts) {
  EXPECT_STREQ(laneDirectionText(-1), "against the road (B to A)");
  EXPECT_STREQ(laneDirectionText(0), "none / both");
  EXPECT_STREQ(laneDirectionText(1), "with the road (A to B)");
  EXPECT_STREQ(laneDirectionText(7), "with the road (A to B)");
  EXPECT_STREQ(laneDirectionText(-5), "against the road (B to A)");
}

TEST(LaneSectionsTest, SpeedFromTheShownUnit) {
  setCurrentCountry("US");
  // 40 mph times 1.609 is 64.37 km/h. The shown value is rounded before the conversion, so 39.6
  // ends at the same speed.
  EXPECT_NEAR(laneSpeedFromDisplay(40.0f), 64.37f, 0.05f);
  EXPECT_NEAR(laneSpeedFromDisplay(39.6f), 64.37f, 0.05f);  // whole miles per hour
  EXPECT_EQ(laneSpeedFromDisplay(-3.0f), 0.0f);
  setCurrentCountry("");
  EXPECT_EQ(laneSpeedFromDisplay(49.7f), 50.0f);
}

// Distinct roads are counted, not lanes: 4, 9, 4 makes two. A single road is named by its id.
TEST(LaneSectionsTest, RoadsOfTheListedLanes) {
  EXPECT_EQ(laneRoadsText({{ItemLane, 4, 0}, {ItemLane, 4, 1}}), "on road #4");
  EXPECT_EQ(laneRoadsText({{ItemLane, 4, 0}, {ItemLane, 9, 1}, {ItemLane, 4, 2}}), "on 2 roads");
}

TEST(LaneSectionsTest, MixedValuesAcrossRoads) {
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f)), b = net.addNode(vec3(50.0f, 0.0f, 0.0f));
  const uint32_t c = net.addNode(vec3(0.0f, 0.0f, 50.0f));
  const uint32_t r1 = net.addRoad(a, b, driving(2));
  const uint32_t r2 = net.addRoad(a, c, driving(2));
  net.findRoad(r2)->profile.lanes[1].width = 3.25f;
  const Profile& p1 = net.findRoad(r1)->profile;
  // A copy, whereas p1 refers into the network; no road is added after this, so p1 stays valid.
  const ProfileLane ref = p1.lanes[0];
  const int32_t left = p1.marks[0], right = p1.marks[1];

  const std::vector<ItemRef> same = {{ItemLane, r1, 0}, {ItemLane, r2, 0}};
  const LaneMixed none = mixedLanes(net, same, ref, left, right);
  EXPECT_FALSE(none.width || none.type || none.height || none.speed || none.leftMark ||
               none.rightMark);

  // The second lane of the second road is narrower; a gone entry is skipped.
  const std::vector<ItemRef> mixed = {
      {ItemLane, r1, 0}, {ItemLane, r2, 1}, {ItemLane, 999, 0}, {ItemLane, r1, 7}};
  const LaneMixed m = mixedLanes(net, mixed, ref, left, right);
  EXPECT_TRUE(m.width);
  EXPECT_FALSE(m.type);
  EXPECT_FALSE(m.height);
  EXPECT_TRUE(m.leftMark && m.rightMark);  // dashed-solid against solid-dashed
  EXPECT_EQ(listedLane(net, {ItemLane, 999, 0}), nullptr);
  EXPECT_EQ(listedLane(net, {ItemLane, r1, 2}), nullptr);
  // Compares addresses: the result points at the lane inside the network, so writing through it
  // edits the road.
  EXPECT_EQ(listedLane(net, {ItemLane, r1, 1}), &net.findRoad(r1)->profile.lanes[1]);
}

TEST(LaneSectionsTest, WidthChangeKeepsThePinnedBoundary) {
  Profile p = driving(3);
  p.pin = 3;  // the right edge
  const float right = p.boundary(3);
  setLaneWidthPinned(p, 0, 5.0f);
  EXPECT_FLOAT_EQ(p.lanes[0].width, 5.0f);
  EXPECT_NEAR(p.boundary(3), right, 1e-4f);
  // The lanes now add up to 5 + 3.5 + 3.5 = 12 m, and with the right edge held the whole gain goes
  // to the left.
  EXPECT_NEAR(p.boundary(0), right - 12.0f, 1e-4f);
}

TEST(LaneSectionsTest, AddAndDeleteLanes) {
  Profile p = driving(1);
  p.lanes[0].lightsLeft = p.lanes[0].treesRight = true;
  p.lanes[0].speed = 50.0f;
  EXPECT_EQ(deleteLaneAt(p, 0), -1);  // a road keeps its last lane
  ASSERT_EQ(p.lanes.size(), 1u);

  // The result is the index of the new lane, or -1 when the clicked lane does not exist. The new
  // lane takes over the speed but not the lights or trees at the edges.
  EXPECT_EQ(addLaneBeside(p, 0, true), 1);
  ASSERT_EQ(p.lanes.size(), 2u);
  EXPECT_EQ(p.lanes[1].speed, 50.0f);
  EXPECT_FALSE(p.lanes[1].lightsLeft || p.lanes[1].treesRight);
  EXPECT_TRUE(p.lanes[0].lightsLeft);
  // One mark for each boundary, so always one more than there are lanes.
  EXPECT_EQ(p.marks.size(), 3u);

  EXPECT_EQ(addLaneBeside(p, 0, false), 0);
  EXPECT_EQ(p.lanes.size(), 3u);
  EXPECT_FALSE(p.lanes[0].lightsLeft);
  EXPECT_TRUE(p.lanes[1].lightsLeft);  // the original moved right
  EXPECT_EQ(addLaneBeside(p, 5, false), -1);

  EXPECT_EQ(deleteLaneAt(p, 2), 1);  // the last lane: the selection steps back
  // The lane after the deleted one moves into its slot, so index 0 stays selected.
  EXPECT_EQ(deleteLaneAt(p, 0), 0);
  EXPECT_EQ(p.lanes.size(), 1u);
}
