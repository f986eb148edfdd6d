#include <glad/gl.h>

#include "export/sensor_tables.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/ui/renderer.h"

namespace tarvane {

std::array<glm::vec3, 29> semanticPalette() {
  std::array<glm::vec3, 29> palette{};
  for (int32_t i = 0; i < 29; ++i) {
    const SemanticClass& c = semanticClass(i);
    palette[std::size_t(i)] = glm::vec3(c.colour[0], c.colour[1], c.colour[2]) / 255.0f;
  }
  return palette;
}

void Renderer::renderLinework(const Camera& camera, int32_t width, int32_t height,
                              const Network& network, const GeoCache& cache,
                              const RenderSettings& settings, const Highlight& highlight,
                              const glm::mat4& viewProj) {
  (void)camera, (void)width, (void)height, (void)network, (void)cache, (void)settings,
      (void)highlight, (void)viewProj;
}

}  // namespace tarvane
