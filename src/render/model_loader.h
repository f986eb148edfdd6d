#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/model_texture.h"

namespace tarvane {

// The vertex buffer layout of a model: 44 bytes, no padding.
struct ModelVertex {
  glm::vec3 position{0.0f};  // model units after import (FBX in metres)
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec2 uv{0.0f};      // flipped: v = 0 is the image's top row
  glm::vec3 colour{1.0f};  // mesh colour times the file's vertex colour
};
static_assert(sizeof(ModelVertex) == 44, "ModelVertex is uploaded as 44 packed bytes");

// One material's triangles.
struct ModelMesh {
  std::string name;  // the material's name, or "material" + its index when empty
  glm::vec3 colour{1.0f};
  int32_t texture = -1;  // into LoadedModel::textures
  std::vector<ModelVertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle
};

struct LoadedModel {
  std::vector<ModelMesh> meshes;  // one per material with triangles, in order of first use
  std::vector<ModelTexture> textures;
  glm::vec3 boundsMin{0.0f};
  glm::vec3 boundsMax{0.0f};
  bool hasMeshes = false;

  // Plan rectangles (x, z) of everything up to (k + 1) eighths of the
  // model's height, k = 0..7; bands below the lowest vertex stay at
  // (1e30, 1e30) / (-1e30, -1e30).
  void heightBandFootprints(glm::vec2 lo[8], glm::vec2 hi[8]) const;
};

// Loads an OBJ, glTF, GLB, FBX or Collada file. The pack folder (may be
// empty) is searched for texture files the model names but that are not
// where it says. Safe to call from several threads at once. False with the
// reason in error when nothing with triangles came out.
bool loadModel(const std::string& path, const std::string& packFolder, LoadedModel& model,
               std::string* error = nullptr);

// An existing file for a texture path as a material names it: beside the
// model, as written, or by file name (then by stem with an image extension)
// anywhere below the pack folder. Empty when none is found.
std::string resolveTexturePath(const std::string& texturePath, const std::string& modelFolder,
                               const std::string& packFolder);

// Lower-cased file name -> full path of the image files below a pack folder
// (first met wins). Built once per folder text and kept for the process.
const std::unordered_map<std::string, std::string>& packImageIndex(const std::string& packFolder);

}  // namespace tarvane
