/*
 * Draws tiling asphalt, concrete and dirt images from integer-hashed gradient noise. Each pixel
 * becomes a position (u, v) in 0..1, layers of noise at several frequencies are summed there, and
 * the result is written as a tinted colour or, by differencing neighbouring heights, as a normal.
 * Tiling rests on one rule: the factor that scales u and v equals the period passed with them. The
 * seeds keep the layers of a texture apart, and repeating a seed with the same arguments
 * reproduces the same pattern in colour and relief.
 */
#include "assetgen/ground_textures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvane {

namespace {

// Unsigned arithmetic wraps on overflow, so the same coordinates and seed give the same hash on
// every platform.
uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

// 0..1 from a hash, for per-pixel grain.
float unit(uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

// Eight fixed directions: no trigonometry, so no libm differences.
constexpr float kDiagonal = 0.70710678f;
constexpr float kGradients[8][2] = {{1, 0},
                                    {-1, 0},
                                    {0, 1},
                                    {0, -1},
                                    {kDiagonal, kDiagonal},
                                    {-kDiagonal, kDiagonal},
                                    {kDiagonal, -kDiagonal},
                                    {-kDiagonal, -kDiagonal}};

// The quintic 6t^5 - 15t^4 + 10t^3 runs from 0 to 1 with zero first and second derivatives at both
// ends, so neighbouring noise cells join without a visible crease.
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// The remainder in C++ takes the sign of the dividend, so negatives are shifted up: with period 6,
// -1 gives 5 and 6 gives 0.
int32_t wrap(int32_t i, int32_t period) {
  const int32_t m = i % period;
  return m < 0 ? m + period : m;
}

// Contribution of one lattice point: its gradient dotted with the offset (fx, fy) from that point.
// Wrapping the indices before hashing gives opposite edges of the tile the same gradients.
float lattice(int32_t ix, int32_t iy, float fx, float fy, int32_t period, uint32_t seed) {
  const float* g = kGradients[hash3(static_cast<uint32_t>(wrap(ix, period)),
                                    static_cast<uint32_t>(wrap(iy, period)), seed) &
                              7];
  return g[0] * fx + g[1] * fy;
}

// A field sampled once per pixel, so normal maps can take differences.
struct Field {
  int32_t size = 0;
  std::vector<float> v;
  float at(int32_t x, int32_t y) const {
    // Wrapping lets callers ask for x = -1 or x = size, so differences taken across the border
    // match the neighbouring tile.
    return v[static_cast<size_t>(wrap(y, size)) * size + wrap(x, size)];
  }
};

// Calls f once per pixel, row by row, with the pixel indices and its centre in 0..1; for size 4
// the first centre is 0.125.
template <typename F>
Field sampleField(int32_t size, F f) {
  Field field;
  field.size = size;
  field.v.resize(static_cast<size_t>(size) * size);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x)
      field.v[static_cast<size_t>(y) * size + x] =
          f(x, y, (static_cast<float>(x) + 0.5f) / size, (static_cast<float>(y) + 0.5f) / size);
  return field;
}

// Adding 0.5 rounds to nearest, and the clamp stops values outside 0..1 from wrapping: 0.5 becomes
// 128, 1.2 becomes 255.
uint8_t toByte(float v) {
  return static_cast<uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
}

RgbaImage colourImage(int32_t size, const float tint[3], const Field& value) {
  RgbaImage image = RgbaImage::filled(size, size, 0, 0, 0);
  for (size_t i = 0; i < value.v.size(); ++i)
    for (int c = 0; c < 3; ++c) image.pixels[i * 4 + c] = toByte(value.v[i] * tint[c]);
  return image;
}

// Tangent-space normals of a height field (heights in pixels of relief):
// red along +x, green along +y (down the image), blue up.
RgbaImage normalImage(const Field& height, float strength) {
  RgbaImage image = RgbaImage::filled(height.size, height.size, 128, 128, 255);
  for (int32_t y = 0; y < height.size; ++y)
    for (int32_t x = 0; x < height.size; ++x) {
      // Central difference over two pixels, hence the half. Ground rising towards +x tilts the
      // normal towards -x: a scaled slope of 1 gives red 37, while flat ground gives (128, 128,
      // 255).
      const float dx = (height.at(x + 1, y) - height.at(x - 1, y)) * 0.5f * strength;
      const float dy = (height.at(x, y + 1) - height.at(x, y - 1)) * 0.5f * strength;
      const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * height.size + x) * 4];
      p[0] = toByte((-dx / len) * 0.5f + 0.5f);
      p[1] = toByte((-dy / len) * 0.5f + 0.5f);
      p[2] = toByte((1.0f / len) * 0.5f + 0.5f);
    }
  return image;
}

// Pore or pebble mask: 1 where a fine noise rises above the threshold,
// smoothed over a narrow band.
float spots(float u, float v, int32_t period, uint32_t seed, float threshold) {
  // The factor 8 makes the soft edge 0.125 wide: with threshold 0.3 the mask is 0 up to 0.3 and 1
  // from 0.425.
  const float n = periodicFractal(u * period, v * period, period, 2, seed);
  return std::clamp((n - threshold) * 8.0f, 0.0f, 1.0f);
}

// Pores are subtracted, so they sink into the surface. concreteBaseColor and concreteNormal both
// use this height, which makes the dents darker in the colour image at the same places.
float concreteHeight(float u, float v) {
  return 0.5f * periodicFractal(u * 6, v * 6, 6, 4, 21) - 0.8f * spots(u, v, 180, 22, 0.38f) +
         0.15f * periodicNoise(u * 700, v * 700, 700, 23);
}

// Pebbles are added, so they stand out of the soil. Their spots arguments must stay the same as in
// dirtBaseColor, or the stone colour would drift off the bumps.
float dirtHeight(float u, float v) {
  return 0.9f * periodicFractal(u * 5, v * 5, 5, 5, 31) + 1.2f * spots(u, v, 90, 32, 0.3f) +
         0.3f * periodicNoise(u * 400, v * 400, 400, 33);
}

}  // namespace

float periodicNoise(float x, float y, int32_t period, uint32_t seed) {
  // A period below 1 would make wrap divide by zero or use a negative period.
  period = std::max(period, 1);
  // Flooring, unlike a cast, rounds negative coordinates down too, so fx and fy stay in the cell's
  // 0..1 range.
  const float flx = std::floor(x), fly = std::floor(y);
  const int32_t ix = static_cast<int32_t>(flx), iy = static_cast<int32_t>(fly);
  const float fx = x - flx, fy = y - fly;
  const float n00 = lattice(ix, iy, fx, fy, period, seed);
  const float n10 = lattice(ix + 1, iy, fx - 1, fy, period, seed);
  const float n01 = lattice(ix, iy + 1, fx, fy - 1, period, seed);
  const float n11 = lattice(ix + 1, iy + 1, fx - 1, fy - 1, period, seed);
  const float u = fade(fx), v = fade(fy);
  const float a = n00 + (n10 - n00) * u;
  const float b = n01 + (n11 - n01) * u;
  // At a cell's centre four unit gradients pointing inward average 0.7071; the factor 1.4142
  // brings that peak to about 1.
  return (a + (b - a) * v) * 1.4142f;
}

// The period grows with the coordinates, so every octave still repeats over the same tile: period
// 5 with five octaves uses 5, 10, 20, 40 and 80. Dividing by the summed weights, here 1.9375,
// keeps the range independent of the octave count; zero octaves return 0.
float periodicFractal(float x, float y, int32_t period, int32_t octaves, uint32_t seed) {
  float sum = 0.0f, weight = 0.0f, amplitude = 1.0f, scale = 1.0f;
  for (int32_t o = 0; o < octaves; ++o) {
    sum += amplitude * periodicNoise(x * scale, y * scale, period * static_cast<int32_t>(scale),
                                     seed + static_cast<uint32_t>(o) * 101u);
    weight += amplitude;
    amplitude *= 0.5f;
    scale *= 2.0f;
  }
  return weight > 0.0f ? sum / weight : 0.0f;
}

RgbaImage asphaltBaseColor(int32_t size) {
  const Field value = sampleField(size, [&](int32_t x, int32_t y, float u, float v) {
    const float patches = 0.035f * periodicFractal(u * 3, v * 3, 3, 3, 11);
    const float mottle = 0.03f * periodicFractal(u * 40, v * 40, 40, 3, 12);
    // Two stone layers brighten and one darkens, each with its own period and seed so that they do
    // not coincide.
    const float stones = 0.13f * spots(u, v, 340, 13, 0.28f) + 0.07f * spots(u, v, 520, 16, 0.3f) -
                         0.08f * spots(u, v, 260, 14, 0.32f);
    const float grain =
        0.05f * (unit(hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 15)) - 0.5f);
    return 0.30f + patches + mottle + stones + grain;
  });
  const float tint[3] = {1.0f, 1.0f, 1.03f};
  return colourImage(size, tint, value);
}

RgbaImage concreteBaseColor(int32_t size) {
  const Field value = sampleField(size, [&](int32_t x, int32_t y, float u, float v) {
    const float grain =
        0.035f * (unit(hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 24)) - 0.5f);
    return 0.60f + 0.06f * concreteHeight(u, v) + 0.04f * periodicFractal(u * 2, v * 2, 2, 2, 25) +
           grain;
  });
  const float tint[3] = {1.0f, 0.985f, 0.95f};
  return colourImage(size, tint, value);
}

// Soil and stone differ in hue, so the three channels are blended separately instead of tinting
// one brightness field.
RgbaImage dirtBaseColor(int32_t size) {
  RgbaImage image = RgbaImage::filled(size, size, 0, 0, 0);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / size,
                  v = (static_cast<float>(y) + 0.5f) / size;
      const float soil = 0.5f + 0.5f * periodicFractal(u * 4, v * 4, 4, 5, 34);
      const float pebble = spots(u, v, 90, 32, 0.3f);
      const float grain =
          0.06f * (unit(hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 35)) - 0.5f);
      const float dark[3] = {0.30f, 0.24f, 0.17f}, light[3] = {0.50f, 0.41f, 0.29f};
      const float stone[3] = {0.55f, 0.52f, 0.47f};
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const float earth = dark[c] + (light[c] - dark[c]) * soil;
        // With soil at 0.5 the red of the earth is 0.40; a full pebble moves it 80 percent of the
        // way to 0.55, giving 0.52 before grain.
        p[c] = toByte(earth + (stone[c] - earth) * pebble * 0.8f + grain);
      }
    }
  return image;
}

RgbaImage concreteNormal(int32_t size) {
  const float texel = static_cast<float>(kGroundTextureSize) / size;
  return normalImage(
      sampleField(size, [](int32_t, int32_t, float u, float v) { return concreteHeight(u, v); }),
      1.5f * texel);
}

RgbaImage dirtNormal(int32_t size) {
  const float texel = static_cast<float>(kGroundTextureSize) / size;
  return normalImage(
      sampleField(size, [](int32_t, int32_t, float u, float v) { return dirtHeight(u, v); }),
      2.0f * texel);
}

}  // namespace tarvane
