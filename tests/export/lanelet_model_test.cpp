#include <gtest/gtest.h>

#include "export/lanelet_lanes.h"
#include "model/enums.h"

using namespace tarvane;

TEST(LaneletLanes, WhichLanesBecomeLanelets) {
  const struct {
    int32_t type;
    bool without;  // includeSidewalks false
    bool with;     // includeSidewalks true
  } cases[] = {
      {LaneDriving, true, true},
      {LaneBus, true, true},
      {LaneBike, true, true},
      {LaneCentreTurn, true, true},
      {LaneTram, true, true},
      {LaneSidewalk, false, true},
      {LaneParking, false, false},
      {LaneShoulder, false, false},
      {LaneHatched, false, false},
      {LaneMedian, false, false},
      {LaneVerge, false, false},
      {LaneBarrier, false, false},
      {-1, true, true},
      {kLaneTypeCount, true, true},  // clamped rows
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLaneletLane(c.type, false), c.without) << c.type;
    EXPECT_EQ(isLaneletLane(c.type, true), c.with) << c.type;
  }
}
