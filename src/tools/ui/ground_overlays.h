#pragma once

#include <imgui.h>

#include <vector>

#include "model/types.h"

namespace tarvane {

class Editor;

// An outline draped over the ground (or the water), projected; samples off
// the screen are left out.
void drawGroundOutline(const Editor& editor, ImDrawList* list, const std::vector<vec2>& points,
                       bool closed, ImU32 colour, float thickness);
// A 2 px ring on the ground around a plan centre.
void drawGroundRing(const Editor& editor, ImDrawList* list, vec2 centre, float radius,
                    ImU32 colour);

}  // namespace tarvane
