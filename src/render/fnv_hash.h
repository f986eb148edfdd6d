#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvane {

// 64-bit FNV-1a: the keys by which the renderer tells what changed.
inline constexpr uint64_t kFnvBasis = 14695981039346656037ull;
inline constexpr uint64_t kFnvPrime = 1099511628211ull;

inline uint64_t fnvBytes(uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

}  // namespace tarvane
