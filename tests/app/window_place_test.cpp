/*
 * Checks that a stored position finds the work area it lies in only with more than 80 pixels left
 * rightward and downward: x 1839 fits a 1920 wide area, 1840 does not.
 */
#include "app/window_place.h"

#include <gtest/gtest.h>

using namespace tarvane;

TEST(WindowPlace, StoredPositionNeedsRoomOnAMonitor) {
  const std::vector<WorkArea> areas = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
  struct Case {
    int32_t x, y, expected;
  };
  const Case cases[] = {{-1, -1, -1},   {-1, 100, -1},   {0, 0, 0},
                        {1839, 959, 0}, {1840, 500, -1}, {1920, 500, 1},
                        {3119, 943, 1}, {3120, 100, -1}, {100, 960, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(workAreaForPosition(c.x, c.y, areas), c.expected) << c.x << "," << c.y;
  EXPECT_EQ(workAreaForPosition(10, 10, {}), -1);
}
