#include <algorithm>
#include <cmath>

#include "model/profile.h"

namespace tarvane {

static constexpr float kMinTaper = 0.5f;
static constexpr float kSameDistance = 0.001f;  // closer distances share one width point

void Profile::shiftBoundaries(int32_t first, int32_t last, float s, float len, float from, float to,
                              uint8_t taperShape) {
  const int32_t n = int32_t(lanes.size());
  if (shape.size() != size_t(n) + 1) shape.resize(size_t(n) + 1);
  len = std::max(len, kMinTaper);
  const float end = s + len;
  for (int32_t k = std::max(first, 0); k <= std::min(last, n); ++k) {
    const std::vector<WidthPoint>& old = shape[size_t(k)];
    std::vector<float> xs;
    xs.reserve(old.size() + 2);
    for (const WidthPoint& p : old) xs.push_back(p.s);
    xs.push_back(s);
    xs.push_back(end);
    std::sort(xs.begin(), xs.end());
    std::vector<float> kept;
    for (float x : xs) {
      if (kept.empty() || !(x - kept.back() < kSameDistance)) kept.push_back(x);
    }
    // Offsets come from the boundary's points before this call, so all new
    // points are computed before any is stored.
    std::vector<WidthPoint> pts;
    pts.reserve(kept.size());
    for (float x : kept) {
      uint8_t byte = 0;
      if (std::fabs(x - end) < kSameDistance) {
        byte = taperShape;
      } else {
        // A point inside an existing stretch keeps that stretch's shape.
        for (const WidthPoint& p : old) {
          if (p.s >= x - kSameDistance) {
            byte = p.shape;
            break;
          }
        }
      }
      const float e = taperEase((x - s) / len, taperShape);
      pts.push_back({x, shapeOffsetAt(k, x) + from + e * (to - from), byte});
    }
    shape[size_t(k)] = std::move(pts);
  }
}

}  // namespace tarvane
