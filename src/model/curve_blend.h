#pragma once

// How a curve is read between its frames, shared by RoadCurve::frameAt and
// CurveWalk so that both give the same bits.

#include <algorithm>
#include <cstddef>
#include <glm/geometric.hpp>
#include <vector>

#include "model/road_curve.h"

namespace tarvane::curve_blend {

// The frame frameAt(s) finds for s inside the curve: the first whose s is
// past it, or the last frame where a hand-made curve does not span its length.
inline size_t frameAfter(const std::vector<CurveFrame>& frames, float s) {
  auto bIt = std::upper_bound(frames.begin(), frames.end(), s,
                              [](float v, const CurveFrame& fr) { return v < fr.s; });
  if (bIt == frames.end()) --bIt;
  return size_t(bIt - frames.begin());
}

// How far s lies from the frame before frame b to frame b, 0 to 1.
inline float fractionAt(const std::vector<CurveFrame>& frames, size_t b, float s) {
  const CurveFrame& fa = frames[b == 0 ? 0 : b - 1];
  const float span = frames[b].s - fa.s;
  return span > 1e-6f ? std::clamp((s - fa.s) / span, 0.0f, 1.0f) : 0.0f;
}

inline vec3 blendPosition(const std::vector<CurveFrame>& frames, size_t b, float f) {
  const CurveFrame& fa = frames[b == 0 ? 0 : b - 1];
  return fa.pos + (frames[b].pos - fa.pos) * f;
}

inline vec3 blendTangent(const std::vector<CurveFrame>& frames, size_t b, float f) {
  const CurveFrame& fa = frames[b == 0 ? 0 : b - 1];
  const vec3 t = fa.tangent + (frames[b].tangent - fa.tangent) * f;
  const float tl = glm::length(t);
  return tl > 1e-6f ? t / tl : fa.tangent;
}

}  // namespace tarvane::curve_blend
