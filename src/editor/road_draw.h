#pragma once

#include "tools/road_draw_state.h"

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in road_draw.cpp.

void roadDrawCursor(Editor& editor, bool alt);
void roadDrawClick(Editor& editor, bool shift, bool cmd);
void removeLastBendPoint(Editor& editor);
// Ends an unfinished draw (Editor::cancelRoadDraw). A draw that finished no
// road yet takes its first click's step back when nothing else moved the
// history; true when it did.
bool cancelRoadDrawStep(Editor& editor);

// What the road draw does with one frame's input. The windowed input reads
// from these, so they test without an interface.

// A left click away from the interface goes to the draw.
bool roadDrawTakesClick(const Editor& editor, const RoadDrawInput& in);
// Backspace, away from the interface and any text field, removes the
// running draw's last bend point.
bool roadDrawRemovesBendPoint(const Editor& editor, const RoadDrawInput& in);
// Enter (not while typing) or a right click ends the running chain away
// from the interface; the finished roads stay and the right click is spent.
bool roadDrawEndsChain(const Editor& editor, const RoadDrawInput& in);

}  // namespace tarvane
