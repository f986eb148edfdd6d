#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvane {

// 64-bit FNV-1a: the keys by which the renderer tells what changed.
inline constexpr uint64_t kFnvBasis = 14695981039346656037ull;
inline constexpr uint64_t kFnvPrime = 1099511628211ull;

inline uint64_t fnvBytes(uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

// The same kind of key eight bytes a step, for arrays read every frame
// (instances, guide lines); the tail goes byte by byte.
inline uint64_t fnvWords(uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * kFnvPrime;
    h ^= h >> 29;
  }
  return fnvBytes(h, p + i, size - i);
}

}  // namespace tarvane
