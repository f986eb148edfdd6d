#pragma once

#include <cstdint>
#include <string>

#include "render/rgba_image.h"

namespace tarvane {

// Every sign picture in one square texture: cells of the sign catalogue's
// kinds (drawn with the value 50), then "speed_limit" and "end_speed_limit"
// at every speed, the rest transparent. Cells are found with signAtlasRect
// (model/catalog.h).
using SignAtlas = RgbaImage;

// Draws the atlas with square cells of cellSize pixels. The texts come from
// the font file; without it (missing, damaged or no font) the signs have no
// texts, and one log line says so.
SignAtlas buildSignAtlas(const std::string& fontPath, int32_t cellSize);

}  // namespace tarvane
