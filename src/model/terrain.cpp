/*
 * Creates the height and water arrays on first write and keeps the height range, which callers
 * must update after changing heights.
 */
#include "model/terrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvane {

namespace {

size_t sampleCount(const Terrain& t) {
  if (t.resX <= 0 || t.resZ <= 0) return 0;
  return static_cast<size_t>(t.resX) * static_cast<size_t>(t.resZ);
}

}  // namespace

float* Terrain::mutableHeights() {
  if (heights.empty()) heights = SharedSamples::make(sampleCount(*this), 0.0f);
  return heights.mutableData();
}

float* Terrain::mutableWater() {
  if (water.empty())
    water = SharedSamples::make(sampleCount(*this), std::numeric_limits<float>::quiet_NaN());
  return water.mutableData();
}

void Terrain::updateHeightRange() {
  minHeight = 0.0f;
  maxHeight = 0.0f;
  const float* h = heights.data();
  // Absent heights have size 0, so the null pointer is never read. A NaN sample fails both
  // comparisons and leaves the range as it was.
  for (size_t i = 0, n = heights.size(); i < n; ++i) {
    maxHeight = std::max(maxHeight, h[i]);
    minHeight = std::min(minHeight, h[i]);
  }
}

}  // namespace tarvane
