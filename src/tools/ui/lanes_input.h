#pragma once

#include "tools/lanes_tool.h"

namespace tarvane {

class Editor;

// What the Lanes tool's frame, its area edit and the lane edits work on,
// lent by the Editor for one call: its map, pointer, selection, undo
// history, rebuild marks and status line.
LaneToolContext laneToolContext(Editor& editor);

}  // namespace tarvane
