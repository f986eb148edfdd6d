#pragma once

struct ImDrawList;

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in span_drag.cpp.

// The end handles of a selected tunnel or barrier (tools/ui/span_drag.cpp).
void drawSpanHandles(Editor& editor, ImDrawList* list);

}  // namespace tarvane
