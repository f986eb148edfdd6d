#pragma once

#include <cstdint>
#include <vector>

namespace tarvane {

// A monitor's work area in screen pixels.
struct WorkArea {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

// The first work area, in the window system's order, that holds the stored
// window position with at least 80 px to its right and bottom edges; -1
// when none does or the position is negative (the system places the window).
int32_t workAreaForPosition(int32_t x, int32_t y, const std::vector<WorkArea>& areas);

}  // namespace tarvane
