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

class Editor;

// The road view's pin edits, each one undo step. The pinned boundary changes
// no geometry: the road is not rebuilt.
void setRoadPin(Editor& editor, uint32_t road, int32_t pin);
// "On the line": the pinned boundary back on the road's line.
void putRoadOnLine(Editor& editor, uint32_t road);

}  // namespace tarvane
