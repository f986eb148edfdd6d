#pragma once

#include <cstdint>

namespace tarvane {

struct RgbaImage;

// The picture as an RGBA texture, clamped at its edges and filtered
// linearly, with mipmaps when asked for. Texture 0 makes a new one; another
// is filled again.
uint32_t uploadRgbaTexture(const RgbaImage& image, uint32_t texture, bool mipmaps);

}  // namespace tarvane
