/*
 * Lets tests hold a built road curve against expected values, within a tolerance for single
 * vectors and exactly for whole frames.
 */
#pragma once

// Helpers of the road curve tests: angles, frame comparisons and the curve
// a road would have without banking.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <string>

#include "model/network.h"

namespace tarvane {

inline constexpr float kDegree = 0.017453293f;

inline float angleBetween(vec3 a, vec3 b) {
  // Both vectors must be of unit length; rounding can still push their dot product just past 1,
  // where acos would give NaN.
  return std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
}

inline void expectNear(vec3 got, vec3 want, float tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

inline void expectSameFrames(const RoadCurve& got, const RoadCurve& want) {
  // A fatal assertion returns from this helper, so the loop never indexes past the shorter list;
  // the calling test runs on.
  ASSERT_EQ(got.frames.size(), want.frames.size());
  EXPECT_EQ(got.length, want.length);
  for (size_t i = 0; i < got.frames.size(); ++i) {
    EXPECT_EQ(got.frames[i].pos, want.frames[i].pos) << i;
    EXPECT_EQ(got.frames[i].tangent, want.frames[i].tangent) << i;
    EXPECT_EQ(got.frames[i].s, want.frames[i].s) << i;
    EXPECT_EQ(got.frames[i].bank, want.frames[i].bank) << i;
  }
}

// Junction approaches stay unflattened here too.
inline RoadCurve unbankedCurve(const Network& net, const Road& r) {
  vec3 ha, hb;
  const bool hasA = net.endHandle(r, r.a, ha);
  const bool hasB = net.endHandle(r, r.b, hb);
  // A null handle makes the sampler mirror the neighbouring point: from (0,0,0) towards (100,0,0)
  // the outer point becomes (-100,0,0).
  return sampleCurve(net.controlPolygon(r), hasA ? &ha : nullptr, hasB ? &hb : nullptr);
}

}  // namespace tarvane
