#pragma once

// What the underlays draw as, without GL: a raster's grid draped over the
// terrain, the hillshade of an elevation model, a box-filtered reduction of
// a picture, and the colours of a point cloud.

#include <array>
#include <cstdint>
#include <vector>

#include "import/underlay_records.h"
#include "model/types.h"

namespace tarvane {

struct Terrain;

// Cells a side of a draped grid: a cell per 8 pixels, 8 to 160.
inline constexpr int32_t kDrapeMinCells = 8;
inline constexpr int32_t kDrapeMaxCells = 160;
// Lifts the drape off the ground so that it does not flicker into it.
inline constexpr float kDrapeLift = 0.04f;

struct DrapedGrid {
  int32_t cols = 0;
  int32_t rows = 0;
  std::vector<vec3> positions;  // row by row from the raster's top
  std::vector<vec2> uvs;
  std::vector<uint32_t> indices;  // two triangles a cell
};

// The grid over a width x height raster placed by affine (x = a0 + a1 col +
// a2 row, z = a3 + a4 col + a5 row), each vertex on the terrain.
DrapedGrid drapeUnderlayGrid(const Terrain& terrain, int32_t width, int32_t height,
                             const std::array<double, 6>& affine);

// Grey RGBA of the heights lit from the north-west; no-data stays transparent.
std::vector<uint8_t> hillshadeElevation(const UnderlayRaster& raster, double pixelSize);

// The picture reduced by a whole factor until no side exceeds limit, each
// pixel the mean of its block; unchanged when it fits.
std::vector<uint8_t> downscaleRgba(const std::vector<uint8_t>& pixels, int32_t width,
                                   int32_t height, int32_t limit, int32_t& outWidth,
                                   int32_t& outHeight);

// R, G, B a point. mode 0 height, 1 intensity, 2 class, 3 the file's own
// colours; what a point lacks falls back to its height colour.
std::vector<uint8_t> underlayPointColours(const PointCloud& cloud,
                                          const std::vector<vec3>& positions, int32_t mode);

}  // namespace tarvane
