#pragma once

#include <cstdint>
#include <string>

#include "model/profile.h"

namespace tarvane {

// The name of a boundary a cross-section can be pinned by: -1 (and below)
// the middle, 0 the left edge, the lane count (and above) the right edge,
// else "Line i: <type> | <type>".
std::string boundaryName(const Profile& profile, int32_t index);

// Moves the whole cross-section so that its pinned boundary lies `at`
// metres right of the road's line.
void shiftPinnedTo(Profile& profile, float at);

}  // namespace tarvane
