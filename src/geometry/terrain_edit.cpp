/*
 * Changes terrain heights under a round brush, a plan polygon or a band along a road. Each
 * operation works out the sample range it could touch and gives editSamples two functions, one for
 * a sample's weight and one for its new height. The brush and the area share editHeights, which
 * copies the old heights first when smoothing. The road band has its own pair, because conforming
 * needs the place along the strip that the weight function has just found.
 */
#include "geometry/terrain_edit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "geometry/terrain_scan.h"
#include "model/road_curve.h"

namespace tarvane {

namespace {

// The heights of a sample range and its one-sample rim, copied before a
// smoothing pass so every sample averages the heights as they were.
struct HeightsBefore {
  // The copied window's first sample and row length; values holds the window row by row in z.
  int x0 = 0, z0 = 0, width = 0;
  std::vector<float> values;

  // Needs a range that is not empty. The rim is cut off at the grid's edge: samples 0 to 5 in x
  // copy 0 to 6.
  HeightsBefore(const Terrain& t, const float* heights, SampleRange r) {
    x0 = std::max(r.x0 - 1, 0);
    z0 = std::max(r.z0 - 1, 0);
    const int x1 = std::min(r.x1 + 1, t.resX - 1);
    const int z1 = std::min(r.z1 + 1, t.resZ - 1);
    width = x1 - x0 + 1;
    values.reserve(static_cast<size_t>(width) * static_cast<size_t>(z1 - z0 + 1));
    for (int z = z0; z <= z1; ++z) {
      const float* row = heights + sampleIndex(t, x0, z);
      values.insert(values.end(), row, row + width);
    }
  }

  // Mean of the four neighbours, indices clamped to the grid.
  float neighbourMean(const Terrain& t, int x, int z) const {
    // On the map's edge the missing neighbour becomes the sample itself, which then counts in its
    // own mean. (x, z) must lie in the copied range, or the index leaves the window.
    auto at = [&](int i, int j) {
      i = std::clamp(i, 0, t.resX - 1);
      j = std::clamp(j, 0, t.resZ - 1);
      return values[static_cast<size_t>(j - z0) * static_cast<size_t>(width) +
                    static_cast<size_t>(i - x0)];
    };
    return (at(x - 1, z) + at(x + 1, z) + at(x, z - 1) + at(x, z + 1)) / 4.0f;
  }
};

// Raise and lower, the operations every kernel has; any other leaves h.
float raisedOrLowered(TerrainOp op, float h, float w, float strength) {
  // Flatten and conform share the value 2, so callers must deal with that value before coming
  // here.
  if (op == kTerrainRaise) return h + w * strength;
  if (op == kTerrainLower) return h - w * strength;
  return h;
}

// The brush and the area: `weight`(px, pz) for every sample of the range.
template <class Weight>
TerrainChange editHeights(Terrain& t, SampleRange r, TerrainOp op, float strength, float target,
                          Weight weight) {
  // Must come before the copy, which relies on a range with samples in it.
  if (r.empty()) return {};
  std::optional<HeightsBefore> before;
  // Filled for smoothing alone, the one case below that reads it.
  if (op == kTerrainSmooth) before.emplace(t, t.mutableHeights(), r);
  return editSamples(
      t, r, [&](int, int, float px, float pz) { return weight(px, pz); },
      [&](int x, int z, float h, float w) {
        switch (op) {
          case kTerrainFlatten:
            // The clamp stops a strong brush from overshooting: from 10 towards 4, a product of
            // 0.5 gives 7, and a product of 3 gives 4, not -8.
            return h + (target - h) * std::clamp(w * strength, 0.0f, 1.0f);
          case kTerrainSmooth:
            return h + (before->neighbourMean(t, x, z) - h) * std::clamp(w * strength, 0.0f, 1.0f);
          default:
            return raisedOrLowered(op, h, w, strength);
        }
      });
}

}  // namespace

TerrainChange terrainBrushOp(Terrain& terrain, vec2 centre, float radius, TerrainOp op,
                             float strength, float target) {
  // With a radius of at least one cell, a brush centred on the grid always reaches a sample,
  // however small the radius asked for.
  const float r = std::max(radius, terrain.cell);
  const SampleRange range =
      sampleRange(terrain, centre.x - r, centre.x + r, centre.y - r, centre.y + r);
  return editHeights(terrain, range, op, strength, target, [&](float px, float pz) {
    const float dx = px - centre.x;
    const float dz = pz - centre.y;
    const float d = std::sqrt(dx * dx + dz * dz) / r;
    // Written as a negation so that a NaN distance also gets weight 0. Inside, d = 0.5 gives 0.75
    // squared, or 0.5625.
    if (!(d < 1.0f)) return 0.0f;
    const float e = 1.0f - d * d;
    return e * e;
  });
}

TerrainChange terrainAreaOp(Terrain& terrain, const std::vector<vec2>& polygon, float feather,
                            TerrainOp op, float strength, float target) {
  if (polygon.size() < 3) return {};
  // A negative feather must not shrink the box below the polygon itself.
  const float f = std::max(feather, 0.0f);
  float minX = polygon[0].x, maxX = polygon[0].x, minZ = polygon[0].y, maxZ = polygon[0].y;
  for (const vec2& p : polygon) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.y);
    maxZ = std::max(maxZ, p.y);
  }
  const SampleRange range = sampleRange(terrain, minX - f, maxX + f, minZ - f, maxZ + f);
  return editHeights(terrain, range, op, strength, target, [&](float px, float pz) {
    const float g = polygonDistance(polygon, vec2(px, pz));
    if (g <= 0.0f) return 1.0f;
    // Guards the division below, so a feather of zero gives a hard edge at the outline.
    if (!(feather > 0.0f)) return 0.0f;
    return smoothWeight(std::clamp(1.0f - g / feather, 0.0f, 1.0f));
  });
}

TerrainChange terrainRoadOp(Terrain& terrain, const RoadCurve& strip, float halfWidth,
                            float falloff, TerrainOp op, float strength) {
  if (strip.frames.size() < 2) return {};
  const float reach = halfWidth + std::max(falloff, 0.0f);
  float minX = strip.frames[0].pos.x, maxX = minX;
  float minZ = strip.frames[0].pos.z, maxZ = minZ;
  for (const CurveFrame& f : strip.frames) {
    minX = std::min(minX, f.pos.x);
    maxX = std::max(maxX, f.pos.x);
    minZ = std::min(minZ, f.pos.z);
    maxZ = std::max(maxZ, f.pos.z);
  }
  // Covers the whole strip; the marks below use this range's corner and width for their index.
  const SampleRange r =
      sampleRange(terrain, minX - reach, maxX + reach, minZ - reach, maxZ + reach);
  if (r.empty()) return {};

  // The box of a long diagonal road holds far more samples than the band, and
  // projecting a sample walks the whole strip: only samples within a cell of
  // some segment's box grown by the reach can have a weight, so mark those
  // first and project only them.
  const int width = r.x1 - r.x0 + 1;
  std::vector<uint8_t> candidate(static_cast<size_t>(width) * static_cast<size_t>(r.z1 - r.z0 + 1),
                                 0);
  const float margin = reach + terrain.cell;
  for (size_t i = 1; i < strip.frames.size(); ++i) {
    const vec3 a = strip.frames[i - 1].pos;
    const vec3 b = strip.frames[i].pos;
    SampleRange seg = sampleRange(terrain, std::min(a.x, b.x) - margin, std::max(a.x, b.x) + margin,
                                  std::min(a.z, b.z) - margin, std::max(a.z, b.z) + margin);
    // A segment's margin can stick out past the range, and an unclipped index would write outside
    // the mask.
    seg.x0 = std::max(seg.x0, r.x0);
    seg.x1 = std::min(seg.x1, r.x1);
    seg.z0 = std::max(seg.z0, r.z0);
    seg.z1 = std::min(seg.z1, r.z1);
    for (int z = seg.z0; z <= seg.z1; ++z)
      for (int x = seg.x0; x <= seg.x1; ++x)
        candidate[static_cast<size_t>(z - r.z0) * static_cast<size_t>(width) +
                  static_cast<size_t>(x - r.x0)] = 1;
  }

  float s = 0.0f;  // the weighed sample's place along the strip
  return editSamples(
      terrain, r,
      [&](int x, int z, float px, float pz) {
        // A weight of 0 leaves the height as it was in both functions, so an s left over from an
        // earlier sample does no harm.
        if (!candidate[static_cast<size_t>(z - r.z0) * static_cast<size_t>(width) +
                       static_cast<size_t>(x - r.x0)])
          return 0.0f;
        float q = 0.0f;
        s = strip.project(vec3(px, 0.0f, pz), &q);
        // How far the sample lies beyond the full-weight band. With half width 4 and falloff 6, a
        // distance of 7 gives e = 3 and 0.5 going into smoothWeight.
        const float e = q - halfWidth;
        if (e <= 0.0f) return 1.0f;
        if (falloff > 0.0f) return smoothWeight(std::clamp(1.0f - e / falloff, 0.0f, 1.0f));
        return 0.0f;
      },
      [&](int, int, float h, float w) {
        // Relies on s belonging to this very sample, so its weight has to be worked out
        // immediately before, and samples cannot be spread over threads. With h = 10, the line at
        // 12 and w = 0.5 the result is 10.96.
        if (op == kTerrainConform) return h + w * (strip.frameAt(s).pos.y - 0.08f - h);
        return raisedOrLowered(op, h, w, strength);
      });
}

}  // namespace tarvane
