#include "geometry/river_carve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace {

// Bilinear ground height at a plan point, 0 outside the grid or without
// heights. Hook: this is the model's terrain height query, kept here until
// Terrain::heightAt exists; both must read the grid the same way.
float groundHeightAt(const Terrain& t, float x, float z) {
  const float* h = t.heights.data();
  if (!h || t.resX < 1 || t.resZ < 1) return 0.0f;
  float u = (x - t.originX) / t.cell;
  float v = (z - t.originZ) / t.cell;
  if (!(u >= 0.0f && v >= 0.0f && u <= static_cast<float>(t.resX - 1) &&
        v <= static_cast<float>(t.resZ - 1)))
    return 0.0f;
  u = std::min(u, static_cast<float>(t.resX) - 1.001f);
  v = std::min(v, static_cast<float>(t.resZ) - 1.001f);
  int i = std::max(0, static_cast<int>(u));
  int j = std::max(0, static_cast<int>(v));
  float fu = u - static_cast<float>(i);
  float fv = v - static_cast<float>(j);
  int i1 = std::min(i + 1, t.resX - 1);
  int j1 = std::min(j + 1, t.resZ - 1);
  auto at = [&](int a, int b) { return h[static_cast<size_t>(b) * t.resX + a]; };
  return (1.0f - fv) * ((1.0f - fu) * at(i, j) + fu * at(i1, j)) +
         fv * ((1.0f - fu) * at(i, j1) + fu * at(i1, j1));
}

// A sample index bound; one beyond int (or NaN) counts as the lowest int, so
// a rectangle far off the grid covers no samples.
int boundToInt(float v) {
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT_MIN;
  return static_cast<int>(v);
}

struct SampleRange {
  int x0, x1, z0, z1;
  bool empty() const { return x0 > x1 || z0 > z1; }
};

// Samples covering the world rectangle [ax, bx] x [az, bz].
SampleRange sampleRange(const Terrain& t, float ax, float bx, float az, float bz) {
  return {std::max(0, boundToInt(std::floor((ax - t.originX) / t.cell))),
          std::min(t.resX - 1, boundToInt(std::ceil((bx - t.originX) / t.cell))),
          std::max(0, boundToInt(std::floor((az - t.originZ) / t.cell))),
          std::min(t.resZ - 1, boundToInt(std::ceil((bz - t.originZ) / t.cell)))};
}

}  // namespace

TerrainChange carveRiverCourse(Terrain& terrain, const std::vector<vec2>& course, float width,
                               float depth, float bankWidth) {
  TerrainChange change;
  if (course.size() < 2) return change;

  // The level never rises along the course, so a climbing stretch stays flat.
  std::vector<float> levels(course.size());
  for (size_t i = 0; i < course.size(); ++i) {
    levels[i] = groundHeightAt(terrain, course[i].x, course[i].y) - 0.3f;
    if (i > 0) levels[i] = std::min(levels[i], levels[i - 1]);
  }

  const float cell = terrain.cell;
  const float half = width / 2.0f;
  const float reach = std::max(bankWidth, 0.0f) + half + cell;
  float minX = course[0].x, maxX = course[0].x, minZ = course[0].y, maxZ = course[0].y;
  for (const vec2& p : course) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.y);
    maxZ = std::max(maxZ, p.y);
  }

  float* water = terrain.mutableWater();
  SampleRange r = sampleRange(terrain, minX - reach, maxX + reach, minZ - reach, maxZ + reach);
  if (!r.empty()) {
    float* heights = terrain.mutableHeights();
    for (int z = r.z0; z <= r.z1; ++z) {
      for (int x = r.x0; x <= r.x1; ++x) {
        const float px = static_cast<float>(x) * cell + terrain.originX;
        const float pz = static_cast<float>(z) * cell + terrain.originZ;
        // Nearest segment; the first one wins a tie.
        float q = INFINITY;
        float level = levels[0];
        for (size_t i = 1; i < course.size(); ++i) {
          const vec2 a = course[i - 1];
          const float abx = course[i].x - a.x;
          const float abz = course[i].y - a.y;
          const float len2 = abx * abx + abz * abz;
          float s = 0.0f;
          if (len2 > 1e-9f)
            s = std::clamp(((px - a.x) * abx + (pz - a.y) * abz) / len2, 0.0f, 1.0f);
          const float dx = px - (a.x + abx * s);
          const float dz = pz - (a.y + abz * s);
          const float d = std::sqrt(dx * dx + dz * dz);
          if (d < q) {
            q = d;
            level = levels[i - 1] + (levels[i] - levels[i - 1]) * s;
          }
        }

        const size_t idx = static_cast<size_t>(z) * terrain.resX + x;
        const float h = heights[idx];
        float nh = h;
        if (q <= half) {
          nh = std::min(h, level - depth);
        } else if (bankWidth > 0.0f) {
          const float t = std::clamp(1.0f - (q - half) / bankWidth, 0.0f, 1.0f);
          const float w = t * t * (3.0f - 2.0f * t);
          if (w > 0.0f) nh = std::min(h, h + (level - depth - h) * w);
        }
        if (nh != h) {
          heights[idx] = nh;
          terrain.minHeight = std::min(terrain.minHeight, nh);
          terrain.maxHeight = std::max(terrain.maxHeight, nh);
        }
        if (q <= half + cell) water[idx] = level;
      }
    }
  }

  const float grow = reach + cell;
  change.changed = true;
  change.x0 = minX - grow;
  change.z0 = minZ - grow;
  change.x1 = maxX + grow;
  change.z1 = maxZ + grow;
  return change;
}
