#pragma once

#include <bit>
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace tarvane {

// Plan geometry is metres with y up; the ground plan is (x, z).
using vec2 = glm::vec2;
using vec3 = glm::vec3;

inline constexpr float kPi = 3.14159265f;
inline constexpr float kTwoPi = 2.0f * kPi;
inline constexpr float kRadiansPerDegree = kPi / 180.0f;
inline constexpr double kPiD = 3.14159265358979323846;

// The value that stands for "no value" in records that need one.
inline constexpr float kNoValue = 1e9f;

// Bit for bit, unlike ==, which holds 0 and -0 one and NaN unlike itself.
inline bool sameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
inline bool sameBits(vec3 a, vec3 b) {
  return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

}  // namespace tarvane
