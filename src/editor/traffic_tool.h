#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in traffic_tool.cpp.

// The hover search and a click without the interface; true when the mouse
// is on a lane arrow or a movement.
bool directionToolFrame(Editor& editor, const DirectionInput& in);

}  // namespace tarvane
