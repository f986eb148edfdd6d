#pragma once

struct ImDrawList;

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in ground_tools.cpp.

// Their brushes and outlines over the viewport (tools/ui/ground_tools.cpp).
void drawGroundToolOverlays(Editor& editor, ImDrawList* list);

}  // namespace tarvane
