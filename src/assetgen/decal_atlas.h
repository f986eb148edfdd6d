#pragma once

#include <string>

#include "render/rgba_image.h"

namespace tarvane {

// The street-decal texture "T_Street_Decals.png": 1024 x 1024, white paint
// on transparent white (the yellow band yellow), with the line bands, the
// crosswalk stripe and every road-marking symbol at the rectangles the road
// paint and the decal table point to. Texts are set in the given bold font.
// False with a reason when the font cannot be read.
bool makeDecalAtlas(const std::string& boldFontPath, RgbaImage& atlas, std::string* error);

inline constexpr int kDecalAtlasSize = 1024;

}  // namespace tarvane
