#pragma once

#include <cstdint>

namespace tarvane {

class Editor;

// Free functions of the Editor, defined in inspector_panel.cpp.

// The Inspector's views (editor/ui/inspector_panel.cpp).
void uiRoadPointView(Editor& editor, uint32_t node);
void uiEdgeBinding(Editor& editor, uint32_t node);
void uiRoadView(Editor& editor, uint32_t road);
void uiDecalView(Editor& editor, uint32_t decal);
void uiPropView(Editor& editor, uint32_t prop);

}  // namespace tarvane
