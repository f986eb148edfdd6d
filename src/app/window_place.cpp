#include "app/window_place.h"

#include <cstddef>

namespace tarvane {

int32_t workAreaForPosition(int32_t x, int32_t y, const std::vector<WorkArea>& areas) {
  if (x < 0 || y < 0) return -1;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const WorkArea& a = areas[i];
    // 64-bit sums: a work area read from the system is not trusted not to overflow.
    if (x >= a.x && y >= a.y && int64_t(x) < int64_t(a.x) + a.w - 80 &&
        int64_t(y) < int64_t(a.y) + a.h - 80)
      return int32_t(i);
  }
  return -1;
}

}  // namespace tarvane
