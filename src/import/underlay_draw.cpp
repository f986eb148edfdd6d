/*
 * Turns underlay data into plain vertex, index and colour buffers on the CPU. The functions keep
 * no state between calls: they read their arguments and return new vectors, so a result goes stale
 * once the terrain, the affine or the source data changes. The hillshade comes out in the same
 * four-byte pixel layout that the downscaling takes, so one can feed the other. Point colours are
 * chosen point by point, with the height ramp as the common fallback.
 */
#include "import/underlay_draw.h"

#include <algorithm>
#include <cmath>

#include "model/terrain.h"

namespace tarvane {

namespace {

struct ClassColour {
  uint8_t code, r, g, b;
};
// Class code first, then red, green and blue. Codes missing from the table are drawn in the grey
// of kOtherClass.
constexpr ClassColour kClassColours[] = {
    {2, 166, 124, 82}, {3, 140, 200, 110}, {4, 80, 170, 70},    {5, 30, 120, 40},
    {6, 220, 80, 70},  {9, 70, 130, 230},  {11, 120, 120, 125}, {17, 230, 170, 60},
};
constexpr uint8_t kOtherClass = 205;

// The height ramp, low to high.
constexpr float kRamp[5][3] = {
    {0.27f, 0.00f, 0.33f}, {0.23f, 0.32f, 0.55f}, {0.13f, 0.57f, 0.55f},
    {0.37f, 0.79f, 0.38f}, {0.99f, 0.91f, 0.14f},
};

// Expects f within 0..1, since k is clamped but t is not. f = 0.6 gives 2.4, so k = 2 and t = 0.4:
// 60% of stop 2 and 40% of stop 3. For f = 1 the clamp keeps k at 3 with t = 1, which yields the
// last stop without reading past the table.
void rampColour(float f, uint8_t* out) {
  const int k = std::clamp(int(std::floor(4.0f * f)), 0, 3);
  const float t = 4.0f * f - float(k);
  for (int c = 0; c < 3; ++c)
    out[c] = uint8_t((kRamp[k][c] * (1.0f - t) + kRamp[k + 1][c] * t) * 255.0f);
}

}  // namespace

DrapedGrid drapeUnderlayGrid(const Terrain& terrain, int32_t width, int32_t height,
                             const std::array<double, 6>& a) {
  DrapedGrid g;
  // 1000 pixels give 125 cells, while 2000 would give 250 and are held at 160.
  g.cols = std::clamp(width / 8, kDrapeMinCells, kDrapeMaxCells);
  g.rows = std::clamp(height / 8, kDrapeMinCells, kDrapeMaxCells);
  const size_t vertices = size_t(g.rows + 1) * size_t(g.cols + 1);
  g.positions.reserve(vertices);
  g.uvs.reserve(vertices);
  for (int32_t r = 0; r <= g.rows; ++r)
    for (int32_t c = 0; c <= g.cols; ++c) {
      // The fractions serve as texture coordinates and also give the pixel position. They reach 1
      // at the last vertex, so the grid spans the outer edges of the raster, not the centres of
      // its border pixels.
      const double u = double(c) / g.cols, v = double(r) / g.rows;
      const double col = u * width, row = v * height;
      const double x = a[0] + a[1] * col + a[2] * row;
      const double z = a[3] + a[4] * col + a[5] * row;
      const float y = terrain.heightAt(float(x), float(z)) + kDrapeLift;
      g.positions.emplace_back(float(x), y, float(z));
      g.uvs.emplace_back(float(u), float(v));
    }
  g.indices.reserve(size_t(g.rows) * size_t(g.cols) * 6);
  for (int32_t r = 0; r < g.rows; ++r)
    for (int32_t c = 0; c < g.cols; ++c) {
      // Vertices lie row by row, g.cols + 1 to a row. With 8 columns, the cell in row 1, column 2
      // has v = 11 and next = 9, giving the triangles 11, 12, 21 and 11, 21, 20, which share the
      // diagonal.
      const uint32_t v = uint32_t(r * (g.cols + 1) + c);
      const uint32_t next = uint32_t(g.cols + 1);
      g.indices.insert(g.indices.end(), {v, v + 1, v + next + 1, v, v + next + 1, v + next});
    }
  return g;
}

std::vector<uint8_t> hillshadeElevation(const UnderlayRaster& raster, double pixelSize) {
  const int32_t w = raster.width, h = raster.height;
  // Filled with zeros, so pixels skipped below keep alpha 0, and a raster with too few heights
  // returns fully transparent.
  std::vector<uint8_t> out(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4, 0);
  if (w <= 0 || h <= 0 || raster.heights.size() < size_t(w) * size_t(h)) return out;
  const double e = std::max(pixelSize, 0.001);
  // Normalises the direction towards the light, (-1, 1.4, -1); 1.96 is 1.4 squared.
  const double ln = std::sqrt(1.0 + 1.96 + 1.0);
  const double lx = -1.0 / ln, ly = 1.4 / ln, lz = -1.0 / ln;
  // Clamping lets border pixels stand in for their missing neighbours.
  auto at = [&](int32_t row, int32_t col) {
    row = std::clamp(row, 0, h - 1);
    col = std::clamp(col, 0, w - 1);
    return double(raster.heights[size_t(row) * size_t(w) + size_t(col)]);
  };
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col) {
      if (std::isnan(at(row, col))) continue;
      double dzdx = (at(row, col + 1) - at(row, col - 1)) / (2.0 * e);
      double dzdy = (at(row + 1, col) - at(row - 1, col)) / (2.0 * e);
      // A no-data neighbour makes the difference NaN; that axis is then taken as level, so the
      // pixel is still shaded.
      if (std::isnan(dzdx)) dzdx = 0.0;
      if (std::isnan(dzdy)) dzdy = 0.0;
      const double nl = std::sqrt(dzdx * dzdx + 1.0 + dzdy * dzdy);
      // Dot product of the unit surface normal and the light. On level ground it is ly, about
      // 0.70, so the shade is about 0.75 and the grey value 190.
      const double dot = (-dzdx * lx + ly - dzdy * lz) / nl;
      const double shade = std::clamp(0.85 * dot + 0.15, 0.0, 1.0);
      uint8_t* p = &out[(size_t(row) * size_t(w) + size_t(col)) * 4];
      p[0] = p[1] = p[2] = uint8_t(shade * 255.0);
      p[3] = 255;
    }
  return out;
}

std::vector<uint8_t> downscaleRgba(const std::vector<uint8_t>& pixels, int32_t w, int32_t h,
                                   int32_t limit, int32_t& outWidth, int32_t& outHeight) {
  const int32_t longest = std::max(w, h);
  // Division rounded up, so that the longest side fits: 5000 x 3000 with limit 2048 gives f = 3
  // and a result of 1666 x 1000. A limit of 0 or less turns the reduction off.
  const int32_t f = limit > 0 ? std::max(1, (longest + limit - 1) / limit) : 1;
  // A side shorter than f would round down to 0, so one pixel is kept.
  outWidth = std::max(w / f, 1);
  outHeight = std::max(h / f, 1);
  if (f == 1) {
    outWidth = w;
    outHeight = h;
    return pixels;
  }
  std::vector<uint8_t> out(size_t(outWidth) * size_t(outHeight) * 4, 0);
  for (int32_t y = 0; y < outHeight; ++y)
    for (int32_t x = 0; x < outWidth; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      uint32_t n = 0;
      for (int32_t j = 0; j < f; ++j)
        for (int32_t i = 0; i < f; ++i) {
          const int32_t sx = x * f + i, sy = y * f + j;
          // A block can reach past a side shorter than f; n counts just the pixels really added,
          // so the mean stays right.
          if (sx >= w || sy >= h) continue;
          const uint8_t* p = &pixels[(size_t(sy) * size_t(w) + size_t(sx)) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
          ++n;
        }
      n = std::max(n, 1u);
      uint8_t* o = &out[(size_t(y) * size_t(outWidth) + size_t(x)) * 4];
      for (int c = 0; c < 4; ++c) o[c] = uint8_t(sum[c] / n);
    }
  return out;
}

std::vector<uint8_t> underlayPointColours(const PointCloud& cloud,
                                          const std::vector<vec3>& positions, int32_t mode) {
  // The range comes from the placed positions, whose y is the height, not from the cloud's own
  // coordinates.
  float low = 1e9f, high = -1e9f;
  for (const vec3& p : positions) {
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  // Starting at 1 avoids dividing by zero when the intensities are all 0.
  uint16_t top = 1;
  for (uint16_t i : cloud.intensities) top = std::max(top, i);
  std::vector<uint8_t> out(positions.size() * 3);
  for (size_t j = 0; j < positions.size(); ++j) {
    uint8_t* o = &out[j * 3];
    // The array lengths are tested for the point at hand, so a short colour, intensity or class
    // array sends just the points beyond its end to the height ramp.
    if (mode == 3 && cloud.hasColours && cloud.colours.size() >= j * 3 + 3) {
      std::copy_n(&cloud.colours[j * 3], 3, o);
      continue;
    }
    if (mode == 1 && j < cloud.intensities.size()) {
      // The square root lifts dark values: intensity 100 with a top of 1600 gives a quarter of
      // full scale, 63, instead of 15.
      const double grey = std::sqrt(double(cloud.intensities[j]) / top) * 255.0;
      o[0] = o[1] = o[2] = uint8_t(std::clamp(grey, 0.0, 255.0));
      continue;
    }
    if (mode == 2 && j < cloud.classes.size()) {
      o[0] = o[1] = o[2] = kOtherClass;
      for (const ClassColour& c : kClassColours)
        if (c.code == cloud.classes[j]) {
          o[0] = c.r;
          o[1] = c.g;
          o[2] = c.b;
        }
      continue;
    }
    // A level cloud has no range to divide by and takes the middle of the ramp.
    rampColour(low < high ? (positions[j].y - low) / (high - low) : 0.5f, o);
  }
  return out;
}

}  // namespace tarvane
