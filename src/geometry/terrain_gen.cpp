/*
 * Fills a terrain with heights, and for some templates water, from a template number and a seed.
 * generateTerrain clears the grid, takes the template's parameters from one random engine and
 * evaluates warped gradient noise at each sample, with rows spread over threads. Rivers are carved
 * and lake levels measured after the heights are in place, and water is laid last because it is
 * compared with the finished ground. The draws come from a single sequence, so adding, removing or
 * reordering one changes the land that a seed gives.
 */
#include "geometry/terrain_gen.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "geometry/parallel.h"
#include "geometry/water_edit.h"

namespace tarvane {

namespace {

struct PresetText {
  const char* name;
  const char* description;
};

// The position in this table is the template number that generateTerrain switches on, so both must
// keep the same order.
constexpr PresetText kPresets[kTerrainPresetCount] = {
    {"Flat", "A level plane at height 0."},
    {"Water", "Open water: a sea covering the whole map over an uneven sea floor."},
    {"Plains", "Mostly level land with gentle, low undulations."},
    {"Hills", "Rolling hills, 10-30 m high, with softly rounded tops."},
    {"Mountains", "Ridged mountains up to ~150 m with valleys and foothills."},
    {"Islands", "Land masses and islands rising out of the sea."},
    {"Lakes", "Rolling land with several lakes filling the lowest ground."},
    {"River valley", "Hills with a winding river carved across the map."},
};

const PresetText& presetText(int32_t preset) {
  // Numbers outside the table take the nearest entry, so -1 reads as the first.
  return kPresets[std::clamp(preset, 0, kTerrainPresetCount - 1)];
}

constexpr uint32_t kSeedSpread = 0x9E3779B1u;
constexpr uint32_t kOctaveSeedStep = 0x11848965u;

// A lattice coordinate as an int. Points beyond int range clamp instead of
// overflowing; float has no fraction there, so only the hash changes.
int32_t latticeIndex(float floored) {
  // Converting a float outside int range is undefined, hence the test first. The upper bound is
  // strict because 2^31 itself does not fit; NaN fails all the comparisons and gives 0.
  if (floored >= -2147483648.0f && floored < 2147483648.0f) return static_cast<int32_t>(floored);
  if (floored > 0.0f) return INT_MAX;
  return floored < 0.0f ? INT_MIN : 0;
}

struct CornerGradient {
  float cos;
  float sin;
};

// The gradient of each of the 65,536 corner angles, worked out once with
// the same float calls a corner would make.
const CornerGradient* cornerGradients() {
  // A static local is initialised once even when threads race to it, and later calls just return
  // the finished table.
  static const std::vector<CornerGradient> table = [] {
    std::vector<CornerGradient> t(65536);
    for (uint32_t i = 0; i < 65536u; ++i) {
      // Maps the index to a full turn: 16384 is a quarter turn, a gradient of about (0, 1).
      const float a = static_cast<float>(i) * (1.0f / 65536.0f) * 6.2831855f;
      t[i] = {std::cos(a), std::sin(a)};
    }
    return t;
  }();
  return table.data();
}

// Gradient contribution of one lattice corner at offset (ox, oz) from it.
inline float cornerValue(const CornerGradient* gradients, uint32_t spread, uint32_t cx, uint32_t cz,
                         float ox, float oz) {
  // Unsigned arithmetic wraps by definition, which the hash depends on. The low 16 bits of the
  // result choose the gradient.
  uint32_t h = spread ^ (cx * 0x85EBCA77u) ^ (cz * 0xC2B2AE3Du);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  const CornerGradient& g = gradients[h & 0xFFFFu];
  // The dot product of gradient and offset, so a corner adds nothing at its own position.
  return g.cos * ox + g.sin * oz;
}

// Eases from 0 to 1 with zero slope and curvature at both ends, so neighbouring cells join without
// creases; 0.5 stays 0.5.
float fade(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }

// Gradient noise with an already spread seed.
float latticeNoise(float px, float pz, uint32_t spread) {
  const float floorX = std::floor(px);
  const float floorZ = std::floor(pz);
  const float fx = px - floorX;
  const float fz = pz - floorZ;
  // Held unsigned so that cx + 1 wraps at the largest int instead of overflowing.
  const uint32_t cx = static_cast<uint32_t>(latticeIndex(floorX));
  const uint32_t cz = static_cast<uint32_t>(latticeIndex(floorZ));
  const CornerGradient* g = cornerGradients();
  const float n00 = cornerValue(g, spread, cx, cz, fx, fz);
  const float n10 = cornerValue(g, spread, cx + 1u, cz, fx - 1.0f, fz);
  const float n01 = cornerValue(g, spread, cx, cz + 1u, fx, fz - 1.0f);
  const float n11 = cornerValue(g, spread, cx + 1u, cz + 1u, fx - 1.0f, fz - 1.0f);
  const float wx = fade(fx);
  const float wz = fade(fz);
  // With unit gradients the blend peaks near 0.707, so the factor stretches the noise to about -1
  // to 1.
  return 1.414f *
         ((n00 * (1.0f - wx) + n10 * wx) * (1.0f - wz) + (n01 * (1.0f - wx) + n11 * wx) * wz);
}

float fractal(float px, float pz, uint32_t seed, int32_t octaves, float gain) {
  // Without an octave the total weight would be 0 and the division below would give NaN.
  if (octaves <= 0) return 0.0f;
  uint32_t spread = seed * kSeedSpread;
  float sum = 0.0f, weight = 1.0f, total = 0.0f;
  for (int32_t k = 0; k < octaves; ++k) {
    sum += latticeNoise(px, pz, spread) * weight;
    total += weight;
    weight *= gain;
    // Slightly more than doubling, plus a shift, keeps the octaves' lattice points from lining up
    // and showing a grid.
    px = 2.03f * px + 17.3f;
    pz = 2.03f * pz - 9.1f;
    spread += kOctaveSeedStep;
  }
  // Dividing by the summed weights keeps the range of a single octave: three octaves at gain 0.5
  // divide by 1.75.
  return sum / total;
}

// The seed's random draws, in the order the templates make them.
struct Draws {
  std::mt19937 engine;
  explicit Draws(int32_t seed) : engine(static_cast<uint32_t>(seed)) {}
  // 24 random bits in [0, 1).
  float unit() { return static_cast<float>(static_cast<uint32_t>(engine()) >> 8) * 0x1p-24f; }
  // The span is taken in single precision: (0.3, 0.9) scales by 0.59999996.
  float uniform(float lo, float hi) {
    const float span = hi - lo;
    return unit() * span + lo;
  }
};

// The noise field every land template starts from: plan positions shifted by
// the seed's offsets, scaled, and domain-warped by two further noises.
struct WarpField {
  uint32_t seed;
  float offX, offZ, warp;

  struct Point {
    float x, z;
  };
  // Takes a shifted plan position and returns noise units, already divided by scale. The two warp
  // noises use their own seeds and offsets, so x and z are displaced independently.
  Point warped(float wx, float wz, float scale) const {
    const float px = wx / scale;
    const float pz = wz / scale;
    const float a = fractal(px - 8.3f, pz + 1.9f, seed + 23u, 3, 0.5f);
    const float b = fractal(px + 3.1f, pz + 7.7f, seed + 11u, 3, 0.5f);
    return {px + warp * b, pz + warp * a};
  }
  float value(float wx, float wz, float scale, int32_t octaves) const {
    const Point q = warped(wx, wz, scale);
    return fractal(q.x, q.z, seed, octaves, 0.5f);
  }
};

float hillsHeight(const WarpField& f, float wx, float wz, float amp, float scale) {
  // Brings the noise to 0..1. Squaring then widens the low ground: noise 0 gives 0.25 * 1.4 = 0.35
  // of amp, noise 1 gives 1.4 of it.
  const float b = 0.5f + 0.5f * f.value(wx, wz, scale, 5);
  return amp * (b * b) * 1.4f;
}

float mountainHeight(const WarpField& f, float wx, float wz, float height, float scale) {
  const WarpField::Point q = f.warped(wx, wz, scale);
  // Decides where mountains stand. After the clamp below, noise under about -0.67 removes the
  // ridges and noise over about 0.44 leaves them at full height.
  const float mask = 0.6f + 0.9f * fractal(0.5f * q.x, 0.5f * q.z, f.seed + 5u, 3, 0.5f);
  float r[6];
  float px = q.x, pz = q.z;
  // Highest where the noise crosses zero, which draws crests as lines rather than round tops.
  float g = 1.0f - std::abs(latticeNoise(px, pz, f.seed * kSeedSpread));
  r[0] = g * g;
  for (uint32_t k = 1; k < 6; ++k) {
    px = 2.1f * px - 5.7f;
    pz = 2.1f * pz + 3.3f;
    g = 1.0f - std::abs(latticeNoise(px, pz, (f.seed + 7919u * k) * kSeedSpread));
    // Finer ridges fade where the coarser layer is low, which leaves valleys smoother than crests:
    // a previous value of 0.25 halves this one, and 0.5 or more passes it whole.
    r[k] = g * g * std::clamp(2.0f * r[k - 1], 0.0f, 1.0f);
  }
  // The divisor is the sum of the six weights, so the result stays within 0 to 1.
  const float ridges = (0.5f * r[0] + 0.25f * r[1] + 0.125f * r[2] + 0.0625f * r[3] +
                        0.03125f * r[4] + 0.015625f * r[5]) /
                       0.984375f;
  const float foothills =
      8.0f * (0.5f + 0.5f * fractal(2.0f * q.x, 2.0f * q.z, f.seed + 9u, 3, 0.5f));
  // The power pushes middling ridges down, 0.5 to about 0.22, and leaves the peaks. Foothills are
  // added outside the mask, so ground without mountains still rolls by up to about 8.
  return std::pow(ridges, 2.2f) * height * std::clamp(mask, 0.0f, 1.0f) + foothills;
}

float lerp(float a, float b, float t) { return t * b + (1.0f - t) * a; }

// Plan distance from (px, pz) to a polyline; 1e30 for fewer than 2 points.
float polylineDistance(const std::vector<vec2>& line, float px, float pz) {
  if (line.size() < 2) return 1e30f;
  float best = INFINITY;
  for (size_t i = 1; i < line.size(); ++i) {
    const vec2 a = line[i - 1];
    const float abx = line[i].x - a.x;
    const float abz = line[i].y - a.y;
    // The floor avoids dividing by zero when two points coincide; the segment then acts as a
    // single point.
    const float len2 = std::max(abx * abx + abz * abz, 1e-6f);
    const float s = std::clamp(((px - a.x) * abx + (pz - a.y) * abz) / len2, 0.0f, 1.0f);
    const float dx = px - (a.x + abx * s);
    const float dz = pz - (a.y + abz * s);
    // Squared distances are enough for comparing, so a single root at the end will do.
    best = std::min(best, dx * dx + dz * dz);
  }
  return std::sqrt(best);
}

// Level of the lakes: the height below which the drawn fraction of samples lies.
float lakeLevel(const Terrain& t, float fraction) {
  const size_t n = t.heights.size();
  if (n == 0) return 0.0f;
  // With 1000 samples and a fraction of 0.125 this is index 125; the cap keeps a fraction of 1
  // inside the array.
  const size_t k =
      std::min(static_cast<size_t>(std::floor(fraction * static_cast<float>(n))), n - 1);
  std::vector<float> sorted(t.heights.data(), t.heights.data() + n);
  // Puts just the k-th smallest height in its place, which is cheaper than a full sort. It
  // reorders a copy, since the terrain's own samples must stay where they are.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(k), sorted.end());
  return sorted[k];
}

// Deepens a valley along a course crossing the map and carves a river into it.
void carveRiverValley(Terrain& t, Draws& draws, const WarpField& f) {
  // These four draws, then the width and the depth further down, continue the seed's sequence in
  // this order.
  const bool alongX = draws.unit() < 0.5f;
  const float start = draws.uniform(0.25f, 0.75f);
  const float end = draws.uniform(0.25f, 0.75f);
  const float wiggle = draws.uniform(0.06f, 0.16f);

  const float x0 = t.originX;
  const float x1 = t.originX + static_cast<float>(t.resX - 1) * t.cell;
  const float z0 = t.originZ;
  const float z1 = t.originZ + static_cast<float>(t.resZ - 1) * t.cell;
  constexpr int kCoursePoints = 25;
  std::vector<vec2> course;
  course.reserve(kCoursePoints);
  for (int i = 0; i < kCoursePoints; ++i) {
    const float t01 = static_cast<float>(i) / static_cast<float>(kCoursePoints - 1);
    const float n =
        fractal(0.001f * f.offX + 3.0f * t01, 0.001f * f.offZ + 0.5f, f.seed + 31u, 3, 0.5f);
    // Kept away from the side edges so the whole river stays on the map.
    const float lateral =
        std::clamp(t01 * end + (1.0f - t01) * start + 2.0f * n * wiggle, 0.08f, 0.92f);
    if (alongX)
      course.push_back(vec2(lerp(x0, x1, t01), lerp(z0, z1, lateral)));
    else
      course.push_back(vec2(lerp(x0, x1, lateral), lerp(z0, z1, t01)));
  }

  const float width = draws.uniform(10.0f, 22.0f);
  float* h = t.mutableHeights();
  // A row writes its own samples and only reads the shared course, so rows can run in any order.
  forEachIndex(size_t(std::max(t.resZ, 0)), 0, [&](size_t row) {
    const float pz = t.originZ + static_cast<float>(int32_t(row)) * t.cell;
    float* out = h + row * size_t(t.resX);
    for (int32_t x = 0; x < t.resX; ++x) {
      const float px = t.originX + static_cast<float>(x) * t.cell;
      const float d = polylineDistance(course, px, pz) / (5.0f * width);
      // Scales heights towards 0 around the course: 0.15 of the height remains on the line, and
      // about 0.69 at five river widths away.
      out[x] *= 1.0f - 0.85f * std::exp(-(d * d));
    }
  });

  // The loop wrote through a raw pointer, so the height range is brought up to date before the
  // river is carved.
  t.updateHeightRange();
  const float depth = draws.uniform(1.5f, 3.0f);
  carveRiverCourse(t, course, width, depth, 0.8f * width);
}

// Water at the level on every sample whose 3 x 3 block reaches below it, so
// the surface runs one sample past the shore and meets the ground.
void fillWaterBelow(Terrain& t, float level) {
  const float* h = t.heights.data();
  float* water = t.mutableWater();
  forEachIndex(size_t(std::max(t.resZ, 0)), 0, [&](size_t row) {
    const int32_t z = int32_t(row);
    for (int32_t x = 0; x < t.resX; ++x) {
      bool wet = false;
      // Clipped to the grid, and both loops stop at the first sample below the level.
      for (int32_t bz = std::max(z - 1, 0); bz <= std::min(z + 1, t.resZ - 1) && !wet; ++bz)
        for (int32_t bx = std::max(x - 1, 0); bx <= std::min(x + 1, t.resX - 1) && !wet; ++bx)
          wet = level > h[static_cast<size_t>(bz) * t.resX + bx];
      // Samples that stay dry are not written and keep what the water layer held.
      if (wet) water[static_cast<size_t>(z) * t.resX + x] = level;
    }
  });
}

}  // namespace

const char* terrainPresetName(int32_t preset) { return presetText(preset).name; }

const char* terrainPresetDescription(int32_t preset) { return presetText(preset).description; }

int32_t randomSeed() {
  std::random_device device;
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Mixing in the clock varies the seed even on platforms where random_device repeats its
  // sequence.
  const uint32_t mixed = static_cast<uint32_t>(device()) ^ static_cast<uint32_t>(nanos.count());
  return static_cast<int32_t>(mixed);
}

// Gives the same value as fractalNoise with one octave.
float gradientNoise(vec2 p, uint32_t seed) { return latticeNoise(p.x, p.y, seed * kSeedSpread); }

float fractalNoise(vec2 p, uint32_t seed, int32_t octaves, float gain) {
  return fractal(p.x, p.y, seed, octaves, gain);
}

void generateTerrain(Terrain& t, int32_t preset, int32_t seed) {
  t.heights.reset();
  t.water.reset();
  t.updateHeightRange();
  // Level ground needs no draws, so the seed has no effect on this template.
  if (preset == 0) return;

  Draws draws(seed);
  WarpField field{static_cast<uint32_t>(seed), 0.0f, 0.0f, 0.0f};
  field.offZ = draws.unit() * 10000.0f - 5000.0f;  // z before x: the order is part of the result
  field.offX = draws.unit() * 10000.0f - 5000.0f;
  field.warp = draws.uniform(0.3f, 0.9f);

  float* h = t.mutableHeights();
  // NaN stands for no water, since 0 is a real level that the sea templates use.
  float waterLevel = NAN;
  cornerGradients();  // filled before the rows share it out
  // Each sample depends on its position alone: rows go to several threads.
  auto fill = [&](auto sampleHeight) {
    forEachIndex(size_t(std::max(t.resZ, 0)), 0, [&](size_t row) {
      const int32_t z = int32_t(row);
      const float wz = t.originZ + static_cast<float>(z) * t.cell + field.offZ;
      float* out = h + row * size_t(t.resX);
      for (int32_t x = 0; x < t.resX; ++x) {
        const float wx = t.originX + static_cast<float>(x) * t.cell + field.offX;
        out[x] = sampleHeight(wx, wz);
      }
    });
  };

  switch (preset) {
    case 1: {  // Water
      const float depth = draws.uniform(6.0f, 14.0f);
      const float amp = draws.uniform(1.5f, 4.0f);
      // The floor stays below the sea at 0 even at the extremes: the smallest depth, 6, with the
      // largest amp, 4, peaks near -2.
      fill([&](float wx, float wz) { return amp * field.value(wx, wz, 180.0f, 4) - depth; });
      waterLevel = 0.0f;
      break;
    }
    case 2: {  // Plains
      const float amp = draws.uniform(2.0f, 5.0f);
      const float scale = draws.uniform(250.0f, 450.0f);
      const uint32_t detailSeed = field.seed + 3u;
      fill([&](float wx, float wz) {
        // The broad swell runs from 0 to about amp, and the finer noise adds at most about 0.25
        // either way.
        return (0.5f + 0.5f * field.value(wx, wz, scale, 4)) * amp +
               0.25f * fractal(wx / 40.0f, wz / 40.0f, detailSeed, 2, 0.5f);
      });
      break;
    }
    case 3:    // Hills
    case 6:    // Lakes
    case 7: {  // River valley
      // Both branches take one draw, so the scale comes from the same place in the sequence for
      // all three templates.
      const float amp = preset == 3 ? draws.uniform(14.0f, 30.0f) : draws.uniform(8.0f, 16.0f);
      const float scale = draws.uniform(160.0f, 320.0f);
      fill([&](float wx, float wz) { return hillsHeight(field, wx, wz, amp, scale); });
      // Ranks the finished heights, so it has to follow the fill.
      if (preset == 6) waterLevel = lakeLevel(t, draws.uniform(0.10f, 0.22f));
      if (preset == 7) carveRiverValley(t, draws, field);
      break;
    }
    case 4: {  // Mountains
      const float height = draws.uniform(90.0f, 160.0f);
      const float scale = draws.uniform(350.0f, 600.0f);
      fill([&](float wx, float wz) { return mountainHeight(field, wx, wz, height, scale); });
      break;
    }
    case 5: {  // Islands
      const float amp = draws.uniform(18.0f, 35.0f);
      const float scale = draws.uniform(220.0f, 420.0f);
      // Lies between -0.15 and 0.10; a higher bias lifts more of the map above the sea.
      const float bias = draws.unit() * 0.25f - 0.15f;
      fill([&](float wx, float wz) {
        const float v = field.value(wx, wz, scale, 5) + bias;
        // Land rises from 0, while the sea floor starts at -0.5, so the shore steps clearly below
        // the water. The test also keeps negative bases out of pow, which would return NaN.
        return v > 0.0f ? std::pow(v, 1.3f) * amp : v * amp * 0.6f - 0.5f;
      });
      waterLevel = 0.0f;
      break;
    }
    default:  // unknown template: level ground, no water
      break;
  }

  // Heights were written through a raw pointer, so the stored range is refreshed once they are
  // final.
  t.updateHeightRange();
  if (!std::isnan(waterLevel)) fillWaterBelow(t, waterLevel);
}

}  // namespace tarvane
