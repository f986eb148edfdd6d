#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvane {

// One draw range of a model: its triangles with one texture.
struct DrawPart {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  uint32_t texture = 0;
  bool alphaTest = false;
};

// A catalogue model on the GPU. loaded false records a failed load.
struct GpuModel {
  uint32_t vao = 0, vbo = 0, ebo = 0;
  std::vector<DrawPart> parts;
  glm::vec3 boundsMin{0.0f};
  glm::vec3 boundsMax{0.0f};
  // Plan footprints of the model's lowest k + 1 eighths, k = 0..7.
  glm::vec2 footprintMin[8]{};
  glm::vec2 footprintMax[8]{};
  uint64_t triangleCount = 0;
  bool loaded = false;
};

// Catalogue models by index, loaded on first use and kept (failures too)
// until the context ends. Pointers stay valid: the map never moves values.
struct ModelCache {
  struct TextureEntry {
    uint32_t id = 0;  // 0: the image did not decode
    bool alphaTest = false;
  };

  ModelCache() = default;
  ModelCache(const ModelCache&) = delete;
  ModelCache& operator=(const ModelCache&) = delete;

  // Null for an index outside the catalogue (nothing cached) or a model
  // that failed to load (never retried). Needs the GL context.
  const GpuModel* get(int32_t index);

  uint32_t whiteTexture = 0;
  uint32_t instanceBuffer = 0;  // the shared PropInstance buffer
  float anisotropy = 1.0f;      // the renderer's, for the model textures
  std::string assetRoot;
  std::unordered_map<int32_t, GpuModel> gpuModels;
  std::unordered_map<std::string, TextureEntry> textures;  // by ModelTexture key
};

}  // namespace tarvane
