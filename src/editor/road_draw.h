#pragma once

#include "editor/editor.h"

namespace tarvane {

void roadDrawCursor(Editor& editor, bool alt);
void roadDrawClick(Editor& editor, bool shift, bool cmd);
void removeLastBendPoint(Editor& editor);

}  // namespace tarvane
