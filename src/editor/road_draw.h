#pragma once

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in road_draw.cpp.

void roadDrawCursor(Editor& editor, bool alt);
void roadDrawClick(Editor& editor, bool shift, bool cmd);
void removeLastBendPoint(Editor& editor);

}  // namespace tarvane
