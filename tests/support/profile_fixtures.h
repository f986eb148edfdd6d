#pragma once

#include <cstdint>
#include <vector>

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

// The lane boundaries of p at station s.
inline std::vector<float> boundsAt(const Profile& p, float s) {
  std::vector<float> b;
  p.boundariesAt(s, b);
  return b;
}

}  // namespace tarvane
