#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/rgba_image.h"

namespace tarvane {

using Rgba = std::array<int, 4>;

// The RGBA channels of one pixel, as ints for readable comparisons.
inline Rgba pixelAt(const RgbaImage& image, int x, int y) {
  const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace tarvane
