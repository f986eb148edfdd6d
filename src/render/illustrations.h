#pragma once

#include <cstdint>

#include "model/network.h"
#include "render/rgba_image.h"

namespace tarvane {

// The start screen's pictures of what a map and a project are, drawn from
// small road networks built in code. Terrain and trees come from fixed
// seeds: the same size always gives the same picture.

// Sample network 0 (avenue crossing), 1 (country roads), 2 (street grid) or
// 3 (highway), larger variants taken modulo 4, over an area of sizeX by
// sizeZ metres centred on the origin, with generated terrain and 28 trees.
Network buildSampleNetwork(int32_t variant, float sizeX, float sizeZ);

// A plan picture of sample network 0, width x height pixels.
RgbaImage renderMapIllustration(int32_t width, int32_t height);

// A two by two sheet of sample maps 0 to 2 over a grid, the fourth place a
// dashed placeholder, width x height pixels.
RgbaImage renderProjectIllustration(int32_t width, int32_t height);

}  // namespace tarvane
