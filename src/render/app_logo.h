#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "render/rgba_image.h"

namespace tarvane {

// The product logo as line drawing: a ground tile with a crossing of two
// roads and a base below, seen isometrically. Polylines in a 64 x 64 box (x
// right, y down), the drawing 54 units across and centred on (32, 32). A
// new vector on each call; the same lines every time.
std::vector<std::vector<glm::vec2>> logoLines();

// A size x size application icon. The art folder's "logo-<size>.png" when
// it has exactly that size; else the first square one of 32 .. 1024 pixels
// not smaller than size, box-filtered down; else the drawn logo, white on
// black. An empty art folder always draws.
RgbaImage renderAppIcon(int32_t size, const std::string& artFolder);

}  // namespace tarvane
