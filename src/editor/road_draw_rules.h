#pragma once

// What the road draw does with one frame's input, as plain functions of the
// Editor. The windowed input reads from these, so they test without an
// interface.

#include "tools/road_draw_state.h"

namespace tarvane {

class Editor;

// A left click away from the interface goes to the draw.
bool roadDrawTakesClick(const Editor& editor, const RoadDrawInput& in);
// Backspace, away from the interface and any text field, removes the
// running draw's last bend point.
bool roadDrawRemovesBendPoint(const Editor& editor, const RoadDrawInput& in);
// Enter (not while typing) or a right click ends the running chain away
// from the interface; the finished roads stay and the right click is spent.
bool roadDrawEndsChain(const Editor& editor, const RoadDrawInput& in);

}  // namespace tarvane
