#include "editor/road_pin.h"

#include <gtest/gtest.h>

#include "model/enums.h"
#include "support/builders.h"

using namespace tarvane;

TEST(RoadPinTest, BoundaryNames) {
  Profile p = driving(3);
  p.lanes[2] = laneOf(LaneSidewalk, 2.0f, 0);
  const char* const expected[] = {"Middle of the cross-section", "Left edge",
                                  "Line 1: Driving | Driving", "Line 2: Driving | Sidewalk",
                                  "Right edge"};
  for (int32_t i = -1; i <= 3; ++i) EXPECT_EQ(boundaryName(p, i), expected[i + 1]) << i;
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
