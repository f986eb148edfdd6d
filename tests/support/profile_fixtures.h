#pragma once

#include <cstdint>
#include <vector>

#include "model/enums.h"
#include "model/profile.h"

namespace tarvane {

// A lane of the given type and width, built field by field for tests.
inline ProfileLane lane(int32_t type, float width, int32_t dir = 0, float height = 0.0f) {
  ProfileLane l;
  l.type = type;
  l.width = width;
  l.dir = dir;
  l.height = height;
  return l;
}

// Lanes of the given widths and speed, every other field at its default.
inline Profile lanesOfWidths(std::vector<float> widths, float speed = 0.0f) {
  Profile p;
  for (float w : widths) {
    ProfileLane lane;
    lane.width = w;
    lane.speed = speed;
    p.lanes.push_back(lane);
  }
  return p;
}

// Two 3.5 m driving lanes, one each way, about the given offset.
inline Profile twoLanes(float offset = 0.0f) {
  Profile p;
  p.lanes = {lane(LaneDriving, 3.5f, -1), lane(LaneDriving, 3.5f, 1)};
  p.offset = offset;
  p.fitToLanes();
  return p;
}

// The lane boundaries of p at station s.
inline std::vector<float> boundsAt(const Profile& p, float s) {
  std::vector<float> b;
  p.boundariesAt(s, b);
  return b;
}

}  // namespace tarvane
