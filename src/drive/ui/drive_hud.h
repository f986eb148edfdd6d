#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in drive_hud.cpp.

// The live scenario's title, collisions and criteria at the top left.
void drawHudScenario(Editor& editor, ImDrawList* list);

}  // namespace tarvane
