#pragma once

#include <cstdint>

#include "model/types.h"

struct ImDrawList;

namespace tarvane {

// A filled triangle with its tip at the pixel, 4 px long and 6.4 px wide.
void drawArrowhead(ImDrawList* draw, vec2 tip, vec2 dir, uint32_t colour);

}  // namespace tarvane
