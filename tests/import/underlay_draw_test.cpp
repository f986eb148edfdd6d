/*
 * Checks the geometry and the pixels made for showing underlays: the grid draped over the terrain,
 * the shading of elevation rasters, the reduction of large images and the colours of point clouds.
 * The functions are called directly on small inputs whose results can be worked out by hand. An
 * affine of six numbers places a raster, giving x from the first three and z from the last three,
 * as offset, share per column and share per row.
 */
#include "import/underlay_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <vector>

#include "model/terrain.h"

using namespace tarvane;

namespace {

// A 3 x 3 grid of 10 m cells rising 1 m per metre in x.
Terrain slopeTerrain() {
  Terrain t;
  t.resX = t.resZ = 4;
  t.cell = 10.0f;
  t.originX = t.originZ = 0.0f;
  t.heights = SharedSamples::make(16, 0.0f);
  float* h = t.mutableHeights();
  // The height equals x between 0 and 30, so a draped point is expected at its own x plus
  // kDrapeLift.
  for (int z = 0; z < 4; ++z)
    for (int x = 0; x < 4; ++x) h[z * 4 + x] = float(x) * 10.0f;
  return t;
}

// Heights go row by row and should number w * h; a NaN marks a hole.
UnderlayRaster heightRaster(int32_t w, int32_t h, std::vector<float> heights) {
  UnderlayRaster r;
  r.width = w;
  r.height = h;
  r.heights = std::move(heights);
  return r;
}

// One distance lets a single tolerance cover all three coordinates.
float gridGap(vec3 a, vec3 b) { return glm::distance(a, b); }

// Four bytes per pixel, rows from the top: (1, 1) in a raster 3 wide starts at byte (1 * 3 + 1) *
// 4 = 16. The pointer is valid as long as the vector is left alone.
const uint8_t* pixelAt(const std::vector<uint8_t>& p, int32_t w, int32_t x, int32_t y) {
  return &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
}

}  // namespace

TEST(UnderlayDraw, GridCellsFollowThePixelCount) {
  struct Case {
    int32_t w, h, cols, rows;
  } cases[] = {{40, 30, 8, 8}, {10000, 2000, 160, 160}, {100, 2000, 12, 160}, {1, 1, 8, 8}};
  const Terrain flat;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const DrapedGrid g = drapeUnderlayGrid(flat, c.w, c.h, {0.0, 1.0, 0.0, 0.0, 0.0, 1.0});
    EXPECT_EQ(g.cols, c.cols);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.positions.size(), size_t((c.cols + 1) * (c.rows + 1)));
    EXPECT_EQ(g.uvs.size(), g.positions.size());
    EXPECT_EQ(g.indices.size(), size_t(c.cols * c.rows * 6));
  }
  const DrapedGrid small = drapeUnderlayGrid(flat, 40, 30, {0.0, 1.0, 0.0, 0.0, 0.0, 1.0});
  // 8 x 8 cells have 9 x 9 corners and two triangles each.
  EXPECT_EQ(small.positions.size(), 81u);
  EXPECT_EQ(small.indices.size() / 3, 128u);
  const std::vector<uint32_t> firstCell(small.indices.begin(), small.indices.begin() + 6);
  // A row has 9 corners, so the cell's lower corners are 9 and 10. Both triangles share the
  // diagonal from 0 to 10.
  EXPECT_EQ(firstCell, (std::vector<uint32_t>{0, 1, 10, 0, 10, 9}));
  // The last cell starts at corner 7 * 9 + 7 = 70, and its final index is the corner one row
  // below, 79.
  EXPECT_EQ(small.indices.back(), 79u);
}

TEST(UnderlayDraw, TheGridLiesOnTheTerrainWhereTheAffinePutsIt) {
  const Terrain t = slopeTerrain();
  // 16 x 16 pixels of 1 m from (5, 2), columns along x, rows along z.
  const DrapedGrid g = drapeUnderlayGrid(t, 16, 16, {5.0, 1.0, 0.0, 2.0, 0.0, 1.0});
  // Makes index 8 the end of the top row, which the checks below depend on. It is 16 pixels from
  // the start, at x = 5 + 16 = 21.
  ASSERT_EQ(g.cols, 8);
  EXPECT_LT(gridGap(g.positions.front(), vec3(5.0f, 5.0f + kDrapeLift, 2.0f)), 1e-4f);
  EXPECT_LT(gridGap(g.positions[8], vec3(21.0f, 21.0f + kDrapeLift, 2.0f)), 1e-4f)
      << "the top row's end";
  EXPECT_LT(gridGap(g.positions.back(), vec3(21.0f, 21.0f + kDrapeLift, 18.0f)), 1e-4f);
  EXPECT_EQ(g.uvs[8], vec2(1.0f, 0.0f));
  EXPECT_EQ(g.uvs.back(), vec2(1.0f, 1.0f));
  // A turned raster: columns along +z.
  const DrapedGrid turned = drapeUnderlayGrid(t, 16, 16, {5.0, 0.0, -1.0, 2.0, 1.0, 0.0});
  // Here x = 5 - row and z = 2 + column, so the end of the top row keeps x = 5, and with it the
  // height, while z reaches 18.
  EXPECT_LT(gridGap(turned.positions[8], vec3(5.0f, 5.0f + kDrapeLift, 18.0f)), 1e-4f);
}

TEST(UnderlayDraw, HillshadeLightsFromTheNorthWestAndLeavesHoles) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Flat, a hole, and slopes: one rising to the east faces the light.
  const UnderlayRaster flat = heightRaster(3, 3, std::vector<float>(9, 7.0f));
  const std::vector<uint8_t> f = hillshadeElevation(flat, 1.0);
  // n = up: 0.85 L.y + 0.15 with L = (-1, 1.4, -1) normalised.
  const uint8_t level = uint8_t((0.85 * 1.4 / std::sqrt(3.96) + 0.15) * 255.0);
  EXPECT_EQ(pixelAt(f, 3, 1, 1)[0], level);
  EXPECT_EQ(pixelAt(f, 3, 1, 1)[3], 255);

  const UnderlayRaster holed = heightRaster(3, 1, {7.0f, nan, 7.0f});
  const std::vector<uint8_t> h = hillshadeElevation(holed, 1.0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(pixelAt(h, 3, 1, 0)[c], 0) << "transparent hole";
  EXPECT_EQ(pixelAt(h, 3, 0, 0)[0], level) << "a difference across the hole counts as flat";

  const UnderlayRaster east = heightRaster(3, 1, {0.0f, 1.0f, 2.0f});
  const UnderlayRaster west = heightRaster(3, 1, {2.0f, 1.0f, 0.0f});
  // Byte 4 is the red of the middle pixel, which has a neighbour on both sides. The light comes
  // from -x, so ground rising towards +x leans its normal to the light and ends up brighter than
  // flat ground.
  EXPECT_GT(hillshadeElevation(east, 1.0)[4], level);
  EXPECT_LT(hillshadeElevation(west, 1.0)[4], level);
  // The same slope over larger pixels is gentler.
  EXPECT_LT(hillshadeElevation(east, 10.0)[4], hillshadeElevation(east, 1.0)[4]);
  // The slope is a height difference divided by the pixel size, so a size of 0 needs this lower
  // bound.
  EXPECT_EQ(hillshadeElevation(east, 0.0), hillshadeElevation(east, 0.001))
      << "the pixel size is at least 1 mm";
}

TEST(UnderlayDraw, DownscaleByWholeFactors) {
  struct Case {
    int32_t w, h, limit, outW, outH;
  } cases[] = {
      {8, 8, 8, 8, 8}, {9, 2, 8, 4, 1}, {100, 60, 41, 33, 20}, {2, 9, 4, 1, 3}, {5, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " to " +
                 std::to_string(c.limit));
    std::vector<uint8_t> pixels(size_t(c.w * c.h * 4));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> out = downscaleRgba(pixels, c.w, c.h, c.limit, w, h);
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
    EXPECT_EQ(out.size(), size_t(w * h * 4));
    // An image within the limit must come back byte for byte.
    if (w == c.w && h == c.h) {
      EXPECT_EQ(out, pixels);
    }
  }
  // Each pixel the mean of its block; a block cut by the edge averages what is inside.
  std::vector<uint8_t> row = {0, 0, 0, 255, 10, 20, 30, 255, 101, 0, 0, 0};
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> half = downscaleRgba(row, 3, 1, 2, w, h);
  ASSERT_EQ(w, 1);
  // The factor is 2, so the block covers the first two pixels: (0 + 10) / 2 = 5, and so on. The
  // row below lies outside and isn't counted, and the third pixel has no block of its own.
  EXPECT_EQ(half, (std::vector<uint8_t>{5, 10, 15, 255}));
  std::vector<uint8_t> column = {0, 0, 0, 0, 9, 9, 9, 9, 4, 4, 4, 4};
  const std::vector<uint8_t> two = downscaleRgba(column, 1, 3, 2, w, h);
  EXPECT_EQ(two, (std::vector<uint8_t>{4, 4, 4, 4})) << "the rows 0 and 1, truncated";
}

TEST(UnderlayDraw, PointColoursByMode) {
  PointCloud cloud;
  // Attributes for two points against three positions: the third point is the one that lacks them.
  cloud.intensities = {100, 400};
  cloud.classes = {2, 42};
  cloud.colours = {1, 2, 3, 4, 5, 6};
  cloud.hasColours = true;
  const std::vector<vec3> positions = {vec3(0.0f, 10.0f, 0.0f), vec3(0.0f, 30.0f, 0.0f),
                                       vec3(0.0f, 20.0f, 0.0f)};
  using Rgb = std::vector<uint8_t>;
  auto point = [](const Rgb& all, size_t j) {
    return Rgb(all.begin() + 3 * j, all.begin() + 3 * j + 3);
  };
  const Rgb low = {68, 0, 84}, high = {252, 232, 35}, middle = {33, 145, 140};
  struct Case {
    int32_t mode;
    Rgb first, second, third;
  } cases[] = {
      {0, low, high, middle},
      {1, {127, 127, 127}, {255, 255, 255}, middle},
      {2, {166, 124, 82}, {205, 205, 205}, middle},
      {3, {1, 2, 3}, {4, 5, 6}, middle},
      {7, low, high, middle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Rgb colours = underlayPointColours(cloud, positions, c.mode);
    ASSERT_EQ(colours.size(), 9u);
    EXPECT_EQ(point(colours, 0), c.first);
    EXPECT_EQ(point(colours, 1), c.second);
    EXPECT_EQ(point(colours, 2), c.third) << "what the point lacks falls back to its height";
  }
  // The colours are still in the cloud, but the flag decides.
  cloud.hasColours = false;
  EXPECT_EQ(point(underlayPointColours(cloud, positions, 3), 0), low);
  // A cloud of one height sits in the middle of the ramp.
  const std::vector<vec3> level(2, vec3(0.0f, 4.0f, 0.0f));
  // The height range is zero here, so a position within it can't be computed by division.
  EXPECT_EQ(point(underlayPointColours(PointCloud{}, level, 0), 1), middle);
}
