/*
 * Checks how a road's cross-section is pinned to its line: the names of the lane boundaries, the
 * shift that brings the pinned boundary to a given offset, and the editor commands for both.
 * Boundaries run from 0 at the left edge to the lane count at the right edge, and -1 stands for
 * the middle. The last test goes through an Editor to check undo steps, the changed flag and
 * rebuild marks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "model/enums.h"
#include "support/builders.h"

using namespace tarvane;

TEST(RoadPinTest, BoundaryNames) {
  Profile p = driving(3);
  p.lanes[2] = laneOfType(LaneSidewalk, 2.0f, 0);
  const char* const expected[] = {"Middle of the cross-section", "Left edge",
                                  "Line 1: Driving | Driving", "Line 2: Driving | Sidewalk",
                                  "Right edge"};
  for (int32_t i = -1; i <= 3; ++i) EXPECT_EQ(boundaryName(p, i), expected[i + 1]) << i;
  // Numbers out of range are clamped: below -1 to the middle, above the lane count to the right
  // edge.
  EXPECT_EQ(boundaryName(p, -4), "Middle of the cross-section");
  EXPECT_EQ(boundaryName(p, 9), "Right edge");
}

TEST(RoadPinTest, ShiftPutsThePinnedBoundaryAtTheValue) {
  Profile p = driving(3);
  p.pin = 0;
  shiftPinnedTo(p, 1.5f);
  EXPECT_NEAR(p.boundary(0), 1.5f, 1e-5f);
  EXPECT_NEAR(p.pinnedOffset(), 1.5f, 1e-5f);
  shiftPinnedTo(p, 0.0f);
  EXPECT_NEAR(p.boundary(0), 0.0f, 1e-5f);
  p.pin = -1;
  shiftPinnedTo(p, -2.0f);
  EXPECT_NEAR(p.offset, -2.0f, 1e-5f);
}

// The pin list and "On the line": one step each; the pin alone rebuilds
// nothing, the shift rebuilds the road; both mark the map changed.
TEST(RoadPinTest, PinEditsAreOneStepEach) {
  Editor editor{nullptr};
  Network& net = editor.network;
  const uint32_t road =
      net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(60.0f, 0.0f, 0.0f)), driving(2));
  Profile& profile = net.findRoad(road)->profile;
  profile.pin = 0;
  shiftPinnedTo(profile, 1.5f);
  editor.geoCache.dirtyRoads.clear();
  editor.dirty = false;

  setRoadPin(editor, road, 2);
  EXPECT_EQ(editor.undoStepCount(), 1u);
  EXPECT_EQ(net.findRoad(road)->profile.pin, 2);
  EXPECT_TRUE(editor.dirty);
  EXPECT_TRUE(editor.geoCache.dirtyRoads.empty());

  editor.dirty = false;
  // Measured after the pin moved to the right edge, so it is no longer the 1.5 set above. It must
  // not be zero, or putting the road on the line would prove nothing.
  const float offset = net.findRoad(road)->profile.pinnedOffset();
  ASSERT_GT(std::fabs(offset), 0.001f);
  putRoadOnLine(editor, road);
  EXPECT_EQ(editor.undoStepCount(), 2u);
  EXPECT_NEAR(net.findRoad(road)->profile.pinnedOffset(), 0.0f, 1e-5f);
  EXPECT_TRUE(editor.dirty);
  EXPECT_EQ(editor.geoCache.dirtyRoads.count(road), 1u);

  editor.undo();
  EXPECT_NEAR(net.findRoad(road)->profile.pinnedOffset(), offset, 1e-5f);
  editor.undo();
  EXPECT_EQ(net.findRoad(road)->profile.pin, 0);
  setRoadPin(editor, 9999, 1);  // gone: no step
  putRoadOnLine(editor, 9999);
  EXPECT_EQ(editor.undoStepCount(), 0u);
}
