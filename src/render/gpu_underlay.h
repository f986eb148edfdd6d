#pragma once

#include <cstdint>

namespace tarvane {

// One underlay layer on the GPU as plain ids (a georeferenced image or a
// point cloud). The Editor keeps them in a vector and sets the display
// fields; the renderer uploads, draws and releases them.
struct GpuUnderlay {
  uint8_t kind = 0;  // 0 image, 1 point cloud
  bool visible = true;
  uint32_t texture = 0;  // image texture, 0 for points
  uint32_t vao = 0;
  uint32_t vbo = 0;
  uint32_t ebo = 0;   // none for points
  int32_t count = 0;  // index count (image) or point count (points)
  float opacity = 1.0f;
  float pointSize = 2.0f;  // pixels
};

}  // namespace tarvane
