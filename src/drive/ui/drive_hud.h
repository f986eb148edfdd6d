#pragma once

#include "editor/editor.h"

namespace tarvane {

// The live scenario's title, collisions and criteria at the top left.
void drawHudScenario(Editor& editor, ImDrawList* list);

}  // namespace tarvane
