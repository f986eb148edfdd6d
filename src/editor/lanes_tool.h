#pragma once

#include "tools/lanes_state.h"

namespace tarvane {

class Editor;

// The Lanes tool on the map, one frame of input at a time, defined in
// lanes_tool.cpp; its rules without the Editor are in tools/lanes_tool.h.
void laneToolFrame(Editor& editor, const LaneToolInput& in);

}  // namespace tarvane
