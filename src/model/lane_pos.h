#pragma once

#include <cstdint>

namespace tarvane {

// A place on a lane: used by routes, scenarios, the simulator and driving.
struct LanePos {
  uint32_t road = 0;
  int32_t lane = -1;  // profile lane index; -1 none
  float s = 0.0f;
  float lateral = 0.0f;  // metres, positive to the right

  bool operator==(const LanePos&) const = default;
};

// ---- Moving positions with their road ----
// A lane index names a lane only within 0..count-1; any other value, such as
// a lane left beyond the lanes of a joined road, reads as no lane.
inline bool namesLane(int32_t lane, int32_t count) { return lane >= 0 && lane < count; }
// The lane, or -1 when it names none of the road's count lanes.
inline int32_t laneOrNone(int32_t lane, int32_t count) {
  return namesLane(lane, count) ? lane : -1;
}
// The same lane counted from the other side of a road turned around; a value
// that names no lane is kept as it is, so turning twice restores it.
inline int32_t mirroredLane(int32_t lane, int32_t count) {
  return namesLane(lane, count) ? count - 1 - lane : lane;
}

// Where positions on two roads A and B that meet at a node land on the road
// J joined from them: along A, then along B, either one possibly turned
// around to run that way.
struct JoinMapping {
  float lengthA = 0.0f;
  float lengthB = 0.0f;
  bool flipA = false;  // A was turned around for the join
  bool flipB = false;
  int32_t lanes = 0;  // J's lane count

  float mapA(float s) const { return flipA ? lengthA - s : s; }
  float mapB(float s) const { return lengthA + (flipB ? lengthB - s : s); }
};

}  // namespace tarvane
