#pragma once

#include <imgui.h>

#include <cstdint>
#include <vector>

#include "model/types.h"

namespace tarvane {

class Editor;

// The points as a dark-edged polyline with an arrowhead at the last one;
// points behind the camera are left out.
void drawTurnArrow(const Editor& editor, ImDrawList* list, const std::vector<vec3>& points,
                   uint32_t colour);

// A filled arrowhead of that size at the last of the screen points, pointing
// along the line's end (tools/ui/directions_overlay.cpp).
void drawArrowHead(ImDrawList* list, const std::vector<vec2>& points, ImU32 colour, float size);

// Text on a dark rounded plate; wrapped at wrap when it is above 0.
void drawTrafficLabel(ImDrawList* list, ImVec2 pos, const char* text, uint32_t colour, float wrap);

}  // namespace tarvane
