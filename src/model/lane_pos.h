#pragma once

#include <cstdint>

// A place on a lane: used by routes, scenarios, the simulator and driving.
struct LanePos {
  uint32_t road = 0;
  int32_t lane = -1;  // profile lane index; -1 none
  float s = 0.0f;
  float lateral = 0.0f;  // metres, positive to the right

  bool operator==(const LanePos&) const = default;
};
