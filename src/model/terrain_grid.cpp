#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

#include "model/road_curve.h"
#include "model/terrain.h"

namespace tarvane {

namespace {

constexpr float kNoWater = std::numeric_limits<float>::quiet_NaN();
constexpr float kCoverHeight = 2.5f;  // ground this far above the road counts as cover

// Cell sizes come from files; only a finite positive one maps points to samples.
bool usableCell(float cell) { return std::isfinite(cell) && cell > 0.0f; }

// An array the queries may read: a grid of at least 2 x 2 with every sample present.
bool readable(const Terrain& t, const SharedSamples& a) {
  return usableCell(t.cell) && t.resX >= 2 && t.resZ >= 2 &&
         a.size() >= static_cast<size_t>(t.resX) * static_cast<size_t>(t.resZ);
}

// Cell of a grid coordinate already known to lie in 0 .. res - 1. The index
// is held below res - 1 as well: on very wide grids res - 1.001 rounds to
// res - 1 in float and would reach past the last sample.
int cellIndex(float u, int32_t res) {
  return std::min(static_cast<int>(std::min(u, float(res) - 1.001f)), res - 2);
}

// Sample count along one axis for an extent in metres, in the range the map
// reader accepts, so a resized map opens again with its heights.
int32_t samplesFor(float extent, float cell) {
  const float n = std::round(extent / cell);  // halves away from zero
  if (!std::isfinite(n) || n < 1.0f) return 2;
  if (n >= float(kMaxTerrainSamples - 1)) return kMaxTerrainSamples;
  return static_cast<int32_t>(n) + 1;
}

}  // namespace

float Terrain::heightAt(float x, float z) const {
  if (!readable(*this, heights)) return 0.0f;
  const float u = (x - originX) / cell;
  const float v = (z - originZ) / cell;
  // Written so that NaN coordinates count as outside.
  if (!(u >= 0.0f && v >= 0.0f && u <= float(resX - 1) && v <= float(resZ - 1))) return 0.0f;
  const int i = cellIndex(u, resX);
  const int j = cellIndex(v, resZ);
  const float fu = std::min(u, float(resX) - 1.001f) - float(i);
  const float fv = std::min(v, float(resZ) - 1.001f) - float(j);
  const float* h = heights.data();
  const size_t row = static_cast<size_t>(j) * static_cast<size_t>(resX) + static_cast<size_t>(i);
  const size_t next = row + static_cast<size_t>(resX);
  return (1.0f - fv) * ((1.0f - fu) * h[row] + fu * h[row + 1]) +
         fv * ((1.0f - fu) * h[next] + fu * h[next + 1]);
}

vec3 Terrain::normalAt(float x, float z) const {
  const float c = cell;
  if (!usableCell(c)) return vec3(0.0f, 1.0f, 0.0f);
  const float dx = heightAt(x + c, z) - heightAt(x - c, z);
  const float dz = heightAt(x, z + c) - heightAt(x, z - c);
  const vec3 n(-dx, 2.0f * c, -dz);
  const float len = glm::length(n);
  return len > 0.0f ? n / len : vec3(0.0f, 1.0f, 0.0f);
}

float Terrain::waterAt(float x, float z) const {
  if (!readable(*this, water)) return kNoWater;
  const float u = (x - originX) / cell;
  const float v = (z - originZ) / cell;
  if (!(u >= 0.0f && v >= 0.0f && u <= float(resX - 1) && v <= float(resZ - 1))) return kNoWater;
  const size_t i = static_cast<size_t>(cellIndex(u, resX));
  const size_t j = static_cast<size_t>(cellIndex(v, resZ));
  const size_t w = static_cast<size_t>(resX);
  const float corners[4] = {water[j * w + i], water[j * w + i + 1], water[(j + 1) * w + i],
                            water[(j + 1) * w + i + 1]};
  float sum = 0.0f;
  int count = 0;
  for (float level : corners) {
    if (std::isnan(level)) continue;
    sum += level;
    ++count;
  }
  return count > 0 ? sum / float(count) : kNoWater;
}

void Terrain::resize(float extentX, float extentZ) {
  const Terrain old = *this;  // shares the arrays; the queries below read the old grid
  resX = samplesFor(extentX, cell);
  resZ = samplesFor(extentZ, cell);
  heights.reset();
  water.reset();
  const size_t w = static_cast<size_t>(resX);
  if (!old.heights.empty()) {
    float* h = mutableHeights();
    for (int32_t j = 0; j < resZ; ++j)
      for (int32_t i = 0; i < resX; ++i)
        h[size_t(j) * w + size_t(i)] =
            old.heightAt(originX + float(i) * cell, originZ + float(j) * cell);
  }
  if (!old.water.empty()) {
    float* level = mutableWater();
    for (int32_t j = 0; j < resZ; ++j)
      for (int32_t i = 0; i < resX; ++i)
        level[size_t(j) * w + size_t(i)] =
            old.waterAt(originX + float(i) * cell, originZ + float(j) * cell);
  }
  updateHeightRange();
}

bool Terrain::contains(float x, float z, float margin) const {
  const float x1 = originX + float(resX - 1) * cell;
  const float z1 = originZ + float(resZ - 1) * cell;
  return originX - margin <= x && x <= x1 + margin && originZ - margin <= z && z <= z1 + margin;
}

bool Terrain::nearEdge(vec2 p, float tol) const {
  const float x0 = originX, z0 = originZ;
  const float x1 = originX + float(resX - 1) * cell;
  const float z1 = originZ + float(resZ - 1) * cell;
  if (p.x < x0 - tol || p.x > x1 + tol || p.y < z0 - tol || p.y > z1 + tol) return false;
  return std::fabs(p.x - x0) <= tol || std::fabs(p.x - x1) <= tol || std::fabs(p.y - z0) <= tol ||
         std::fabs(p.y - z1) <= tol;
}

vec2 Terrain::snapToEdge(vec2 p, float limit) const {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !usableCell(cell)) return p;
  const float x0 = originX, z0 = originZ;
  const float x1 = originX + float(resX - 1) * cell;
  const float z1 = originZ + float(resZ - 1) * cell;
  vec2 c(std::clamp(p.x, x0, x1), std::clamp(p.y, z0, z1));
  const float d0 = std::fabs(c.x - x0), d1 = std::fabs(c.x - x1);
  const float d2 = std::fabs(c.y - z0), d3 = std::fabs(c.y - z1);
  const float m = std::min(std::min(d0, d1), std::min(d2, d3));
  if (!(glm::length(p - c) + m <= limit)) return p;  // also when any of it is NaN
  if (d0 == m)
    c.x = x0;
  else if (d1 == m)
    c.x = x1;
  else if (d2 == m)
    c.y = z0;
  else
    c.y = z1;
  return c;
}

float Terrain::coveredLength(const RoadCurve& curve, bool fromStart, float minLen) const {
  const float L = curve.length;
  float c = std::min(L - 1.0f, minLen + 3.0f);
  // Counted, since c += 2 stops growing on huge values and never ends from -inf.
  for (int32_t steps = 0; c < L - 2.0f && steps < kMaxRoadSteps; ++steps) {
    const CurveFrame f = curve.frameAt(fromStart ? c : L - c);
    if (!(heightAt(f.pos.x, f.pos.z) - f.pos.y > kCoverHeight)) break;
    c += 2.0f;
  }
  return std::max(1.0f, std::min(c, L - 0.5f));
}

}  // namespace tarvane
