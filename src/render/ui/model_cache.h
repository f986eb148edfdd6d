#pragma once

#include <cstdint>
#include <string>

namespace tarvane {

// The GPU side of the catalogue models. For now the parts the renderer's
// start creates: the white texture of untextured models, the asset root and
// the shared instance buffer.
struct ModelCache {
  uint32_t whiteTexture = 0;
  std::string assetRoot;
  uint32_t instanceBuffer = 0;
};

}  // namespace tarvane
