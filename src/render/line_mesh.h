#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

namespace tarvane {

// Guide lines drawn over the scene as triangles: one RGBA colour per
// position, three indices per triangle. The driving mode owns them and
// lends them to the renderer.
struct LineMesh {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec4> colours;
  std::vector<uint32_t> indices;
};

}  // namespace tarvane
