#pragma once

#include "editor/editor.h"

namespace tarvane {

// Free functions of the Editor, defined in ground_tools.cpp.

// Their brushes and outlines over the viewport (tools/ui/ground_tools.cpp).
void drawGroundToolOverlays(Editor& editor, ImDrawList* list);

}  // namespace tarvane
