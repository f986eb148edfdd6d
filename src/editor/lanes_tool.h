#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in lanes_tool.cpp.

void laneToolFrame(Editor& editor, const LaneToolInput& in);

}  // namespace tarvane
