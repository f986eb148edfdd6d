#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in road_draw.cpp.

void roadDrawCursor(Editor& editor, bool alt);
void roadDrawClick(Editor& editor, bool shift, bool cmd);
void removeLastBendPoint(Editor& editor);

}  // namespace tarvane
