#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#include "geometry/terrain_change.h"
#include "model/terrain.h"

namespace tarvane {

// The sample scan shared by the terrain and water edit kernels.

// A sample index bound. Bounds beyond int saturate on their own side, so a
// rectangle far off the grid covers no samples while one enclosing the whole
// grid still covers all of it.
inline int sampleBound(float v) {
  if (v < -2147483648.0f) return INT_MIN;
  if (v >= 2147483648.0f) return INT_MAX;
  return static_cast<int>(v);
}

struct SampleRange {
  int x0 = 0, x1 = -1, z0 = 0, z1 = -1;
  bool empty() const { return x0 > x1 || z0 > z1; }
};

// Both arrays are absent or hold exactly one value per sample; the kernels
// index them by sample and must not run past a mismatched array.
inline bool samplesMatchGrid(const Terrain& t) {
  if (t.resX < 1 || t.resZ < 1) return false;
  const size_t n = static_cast<size_t>(t.resX) * static_cast<size_t>(t.resZ);
  return (t.heights.empty() || t.heights.size() == n) && (t.water.empty() || t.water.size() == n);
}

// Samples covering the world rectangle [ax, bx] x [az, bz], kept `inset`
// samples away from the grid border (0: the whole grid). NaN covers nothing,
// and so does a grid whose arrays do not match its size.
inline SampleRange sampleRange(const Terrain& t, float ax, float bx, float az, float bz,
                               int inset = 0) {
  if (!samplesMatchGrid(t)) return {};
  const float u0 = std::floor((ax - t.originX) / t.cell);
  const float u1 = std::ceil((bx - t.originX) / t.cell);
  const float v0 = std::floor((az - t.originZ) / t.cell);
  const float v1 = std::ceil((bz - t.originZ) / t.cell);
  if (std::isnan(u0) || std::isnan(u1) || std::isnan(v0) || std::isnan(v1)) return {};
  return {std::max(inset, sampleBound(u0)), std::min(t.resX - 1 - inset, sampleBound(u1)),
          std::max(inset, sampleBound(v0)), std::min(t.resZ - 1 - inset, sampleBound(v1))};
}

inline float sampleX(const Terrain& t, int x) { return static_cast<float>(x) * t.cell + t.originX; }
inline float sampleZ(const Terrain& t, int z) { return static_cast<float>(z) * t.cell + t.originZ; }
inline size_t sampleIndex(const Terrain& t, int x, int z) {
  return static_cast<size_t>(z) * static_cast<size_t>(t.resX) + static_cast<size_t>(x);
}

// The smooth 0..1 ramp t^2 (3 - 2t) of an already clamped t.
inline float smoothWeight(float t) { return t * t * (3.0f - 2.0f * t); }

// Bounding box of the samples a kernel changed.
struct ChangeBox {
  bool any = false;
  float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;

  void add(float x, float z) {
    if (!any) {
      any = true;
      x0 = x1 = x;
      z0 = z1 = z;
      return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    z0 = std::min(z0, z);
    z1 = std::max(z1, z);
  }

  // The change, grown by `grow` on every side; unchanged when nothing was added.
  TerrainChange change(float grow) const {
    TerrainChange c;
    if (!any) return c;
    c.changed = true;
    c.x0 = x0 - grow;
    c.z0 = z0 - grow;
    c.x1 = x1 + grow;
    c.z1 = z1 + grow;
    return c;
  }
};

// Writes a new height and widens the terrain's height range to include it.
inline void writeHeight(Terrain& t, float* heights, size_t i, float h) {
  heights[i] = h;
  t.minHeight = std::min(t.minHeight, h);
  t.maxHeight = std::max(t.maxHeight, h);
}

// The scan of the edit kernels: every sample of the range, z outermost, gets
// its weight from `weight`(x, z, px, pz), and where that is above 0 its new
// height from `height`(x, z, h, w), written where it differs from h. The
// change covers the samples written.
template <class Weight, class Height>
TerrainChange editSamples(Terrain& t, SampleRange r, Weight weight, Height height) {
  if (r.empty()) return {};
  float* heights = t.mutableHeights();
  ChangeBox box;
  for (int z = r.z0; z <= r.z1; ++z) {
    const float pz = sampleZ(t, z);
    for (int x = r.x0; x <= r.x1; ++x) {
      const float px = sampleX(t, x);
      const float w = weight(x, z, px, pz);
      if (!(w > 0.0f)) continue;
      const size_t i = sampleIndex(t, x, z);
      const float h = heights[i];
      const float nh = height(x, z, h, w);
      if (nh != h) {
        writeHeight(t, heights, i, nh);
        box.add(px, pz);
      }
    }
  }
  return box.change(t.cell);
}

}  // namespace tarvane
