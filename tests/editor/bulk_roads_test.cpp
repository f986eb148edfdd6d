/*
 * Checks edits that reach several roads at once: copying a lane profile, setting a speed, matching
 * a neighbour's lanes and reversing. Each test gets its own Editor with three roads, calls the
 * edit by road id, then reads the network back. The undo step count shows that one call records
 * one step however many roads it changes, and none when there is nothing to do.
 */
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "model/country.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

// Three parallel roads; the first two have as many lanes as the reference.
struct BulkRoadsTest : testing::Test {
  Editor editor{nullptr};
  uint32_t reference = 0, same = 0, other = 0;

  BulkRoadsTest() {
    Network& net = editor.network;
    // Each call makes two nodes of its own, so no road here joins another until a test adds one
    // that does.
    auto road = [&net](float z, const Profile& p) {
      return net.addRoad(net.addNode(vec3(0.0f, 0.0f, z)), net.addNode(vec3(60.0f, 0.0f, z)), p);
    };
    Profile ref = driving(2, 3.25f);
    ref.name = "Reference";
    reference = road(0.0f, ref);
    Profile carved = driving(2);
    // The shape list is one longer than the lanes: 3 for two lanes here, 4 for three below.
    carved.shape.resize(3);
    carved.shape[1] = {WidthPoint{30.0f, 0.5f, TaperStraight}};
    carved.setMarkSpan(1, 10.0f, 20.0f, MarkSolidWhite);
    same = road(40.0f, carved);
    Profile wide = driving(3);
    wide.shape.resize(4);
    wide.shape[2] = {WidthPoint{30.0f, 0.5f, TaperStraight}};
    other = road(80.0f, wide);
  }
  // The current country is not part of the Editor, so it is set back here, even after a failed
  // ASSERT, to keep one test's choice from the next.
  ~BulkRoadsTest() override { setCurrentCountry(""); }
  const Profile& profile(uint32_t id) { return editor.network.findRoad(id)->profile; }
};

}  // namespace

TEST_F(BulkRoadsTest, SameLaneCountKeepsItsWidthPointsTheOtherLosesThem) {
  editor.applyLanes(profile(reference), {same, other});
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(profile(same).name, "Reference");
  EXPECT_EQ(profile(same).lanes[0].width, 3.25f);
  EXPECT_TRUE(profile(same).varies());
  EXPECT_TRUE(profile(same).hasSpans());
  // Three lanes became two, so the width point set on this road has to be gone.
  ASSERT_EQ(profile(other).lanes.size(), 2u);
  EXPECT_FALSE(profile(other).varies());
  EXPECT_TRUE(editor.dirty);
  editor.applyLanes(profile(reference), {});
  EXPECT_EQ(editor.undoStepCount(), 1u);  // nothing listed, nothing recorded
}

TEST_F(BulkRoadsTest, SpeedOnDrivableLanesBothWays) {
  Profile mixed = driving(2);
  mixed.lanes[0].dir = -1;
  // Inserting at 0 moves the driving lanes to indexes 1 and 2; parking then goes in at 3.
  mixed.insertLane(0, laneOfType(LaneSidewalk, 2.0f, 0), MarkNone);
  mixed.insertLane(3, laneOfType(LaneParking, 2.5f, 1), MarkNone);
  editor.network.findRoad(other)->profile = mixed;
  setCurrentCountry("US");
  // With the US current, 30 is read as miles per hour: 30 x 1.609 = 48.28 km/h, the value the
  // lanes store.
  setBulkSpeed(editor, {other, same}, 30.0f);
  const Profile& p = profile(other);
  EXPECT_NEAR(p.lanes[1].speed, 48.28f, 0.05f);
  EXPECT_NEAR(p.lanes[2].speed, 48.28f, 0.05f);
  EXPECT_EQ(p.lanes[0].speed, 0.0f);  // the sidewalk
  EXPECT_EQ(p.lanes[3].speed, 0.0f);  // parking
  EXPECT_NEAR(profile(same).lanes[0].speed, 48.28f, 0.05f);
  EXPECT_EQ(editor.undoStepCount(), 1u);
}

TEST_F(BulkRoadsTest, NeighbourLanesOrNothing) {
  editor.matchNeighbourLanes(reference);  // continues nothing
  EXPECT_EQ(editor.undoStepCount(), 0u);
  EXPECT_EQ(editor.statusText, "No neighbouring road continues this one");

  Network& net = editor.network;
  // Starting the new road at the reference's end node is what makes them neighbours.
  const uint32_t end = net.findRoad(reference)->b;
  const uint32_t next = net.addRoad(end, net.addNode(vec3(120.0f, 0.0f, 0.0f)), driving(3));
  editor.matchNeighbourLanes(next);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(profile(next).lanes.size(), 2u);
  EXPECT_EQ(profile(next).lanes[0].width, 3.25f);
  EXPECT_EQ(editor.statusText, "Lanes matched to road " + std::to_string(reference));
}

// "Reverse them all" and the road view's "Reverse": one step for every road
// listed, each road marked; undo turns them back.
TEST_F(BulkRoadsTest, ReverseIsOneStepForAllTheRoads) {
  Network& net = editor.network;
  const uint32_t startOfSame = net.findRoad(same)->a;
  const uint32_t startOfOther = net.findRoad(other)->a;
  // Building the roads may have left marks; clearing them ties the counts below to the reversal.
  editor.geoCache.dirtyRoads.clear();
  reverseRoads(editor, {same, other});
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(net.findRoad(same)->b, startOfSame);
  EXPECT_EQ(net.findRoad(other)->b, startOfOther);
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(same), 1u);
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(other), 1u);
  editor.undo();
  EXPECT_EQ(net.findRoad(same)->a, startOfSame);
  EXPECT_EQ(net.findRoad(other)->a, startOfOther);
}
