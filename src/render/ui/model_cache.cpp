#include "render/ui/model_cache.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "render/asset_catalog.h"
#include "render/model_loader.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

constexpr int32_t kThumbSize = 128;
constexpr uint8_t kOpaqueAlpha = 250;

// Decodes and uploads one model texture; id 0 when it does not decode.
ModelCache::TextureEntry uploadModelTexture(const ModelTexture& texture, float anisotropy) {
  ModelCache::TextureEntry entry;
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  if (!texture.decodePixels(pixels, width, height) || width <= 0 || height <= 0) return entry;
  for (std::size_t i = 3; i < pixels.size(); i += 4)
    if (pixels[i] < kOpaqueAlpha) {
      entry.alphaTest = true;
      break;
    }
  glGenTextures(1, &entry.id);
  glBindTexture(GL_TEXTURE_2D, entry.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  setAnisotropy(GL_TEXTURE_2D, anisotropy);
  glBindTexture(GL_TEXTURE_2D, 0);
  return entry;
}

void describeModelVertex() {
  constexpr GLsizei stride = GLsizei(sizeof(ModelVertex));
  const struct {
    GLuint index;
    GLint size;
    std::size_t offset;
  } attributes[] = {{0, 3, offsetof(ModelVertex, position)},
                    {1, 3, offsetof(ModelVertex, normal)},
                    {2, 2, offsetof(ModelVertex, uv)},
                    {3, 3, offsetof(ModelVertex, colour)}};
  for (const auto& a : attributes) {
    glEnableVertexAttribArray(a.index);
    glVertexAttribPointer(a.index, a.size, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(a.offset));
  }
}

}  // namespace

const GpuModel* ModelCache::get(int32_t index) {
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  if (index < 0 || std::size_t(index) >= entries.size()) return nullptr;
  const auto found = gpuModels.find(index);
  if (found != gpuModels.end()) return found->second.loaded ? &found->second : nullptr;

  GpuModel& model = gpuModels[index];
  const AssetEntry& entry = entries[std::size_t(index)];
  LoadedModel loaded;
  std::string error;
  if (!loadModel(assetRoot + "/" + entry.filePath, assetRoot + "/" + entry.packFolder, loaded,
                 &error)) {
    std::fprintf(stderr, "model %s: %s\n", entry.filePath.c_str(), error.c_str());
    return nullptr;
  }

  std::vector<ModelVertex> vertices;
  std::vector<uint32_t> indices;
  for (const ModelMesh& mesh : loaded.meshes) {
    const auto base = uint32_t(vertices.size());
    for (ModelVertex v : mesh.vertices) {
      // Lit shading works in linear light.
      for (int c = 0; c < 3; ++c) v.colour[c] = std::pow(std::max(v.colour[c], 0.0f), 2.2f);
      vertices.push_back(v);
    }
    DrawPart part;
    part.firstIndex = uint32_t(indices.size());
    part.indexCount = uint32_t(mesh.indices.size());
    part.texture = whiteTexture;
    for (uint32_t i : mesh.indices) indices.push_back(i + base);
    if (mesh.texture >= 0 && std::size_t(mesh.texture) < loaded.textures.size()) {
      const ModelTexture& texture = loaded.textures[std::size_t(mesh.texture)];
      auto t = textures.find(texture.key);
      if (t == textures.end())
        t = textures.emplace(texture.key, uploadModelTexture(texture, anisotropy)).first;
      if (t->second.id != 0) {
        part.texture = t->second.id;
        part.alphaTest = t->second.alphaTest;
      }
    }
    model.parts.push_back(part);
  }

  glGenVertexArrays(1, &model.vao);
  glGenBuffers(1, &model.vbo);
  glGenBuffers(1, &model.ebo);
  fillIndexedBuffers(model.vao, model.vbo, model.ebo, vertices.data(),
                     vertices.size() * sizeof(ModelVertex), indices);
  describeModelVertex();
  bindInstanceAttributes(instanceBuffer, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  model.boundsMin = loaded.boundsMin;
  model.boundsMax = loaded.boundsMax;
  loaded.heightBandFootprints(model.footprintMin, model.footprintMax);
  model.triangleCount = indices.size() / 3;
  model.loaded = true;
  return &model;
}

uint32_t Renderer::modelThumbnail(int32_t index, int32_t& budget) {
  const auto cached = thumbnails.find(index);
  if (cached != thumbnails.end()) return cached->second;
  // Out of budget: asked again on a later frame.
  if (budget <= 0) return 0;
  --budget;
  thumbnails[index] = 0;
  const GpuModel* model = models.get(index);
  if (!model) return 0;

  if (thumbFramebuffer == 0) {
    glGenFramebuffers(1, &thumbFramebuffer);
    glGenRenderbuffers(1, &thumbDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, thumbDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kThumbSize, kThumbSize);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kThumbSize, kThumbSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  thumbnails[index] = texture;

  GLint previousFramebuffer = 0;
  GLint previousViewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glGetIntegerv(GL_VIEWPORT, previousViewport);
  glBindFramebuffer(GL_FRAMEBUFFER, thumbFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, thumbDepth);
  glViewport(0, 0, kThumbSize, kThumbSize);
  glClearColor(0.16f, 0.18f, 0.21f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);

  const glm::vec3 centre = 0.5f * (model->boundsMin + model->boundsMax);
  const float r = std::max(1e-4f, 0.5f * glm::length(model->boundsMax - model->boundsMin));
  const glm::vec3 camera = centre + 3.0f * r * glm::normalize(glm::vec3(1.0f, 0.75f, 1.2f));
  const glm::mat4 viewProj = glm::perspective(glm::radians(38.0f), 1.0f, 0.5f * r, 6.0f * r) *
                             glm::lookAt(camera, centre, glm::vec3(0.0f, 1.0f, 0.0f));

  glUseProgram(modelProgram);
  glUniformMatrix4fv(uniformLocation(modelProgram, "uVP"), 1, GL_FALSE, &viewProj[0][0]);
  setFrameUniforms(modelProgram, glm::normalize(glm::vec3(0.4f, 0.8f, 0.6f)), camera,
                   glm::mat4(1.0f), false, 0.0f);
  // The view's cut is a world height; the model stands at the origin here
  // and its picture is kept for the whole run, so it is never cut.
  glUniform1f(uniformLocation(modelProgram, "uClipY"), 1e9f);

  if (thumbInstanceBuffer == 0) glGenBuffers(1, &thumbInstanceBuffer);
  const PropInstance one;
  glBindBuffer(GL_ARRAY_BUFFER, thumbInstanceBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof one, &one, GL_STREAM_DRAW);
  glBindVertexArray(model->vao);
  bindInstanceAttributes(thumbInstanceBuffer, 0);
  glUniform1i(uniformLocation(modelProgram, "uTex"), 0);
  glActiveTexture(GL_TEXTURE0);
  for (const DrawPart& part : model->parts) {
    glBindTexture(GL_TEXTURE_2D, part.texture);
    glUniform1i(uniformLocation(modelProgram, "uAlphaTest"), part.alphaTest ? 1 : 0);
    glDrawElementsInstanced(
        GL_TRIANGLES, GLsizei(part.indexCount), GL_UNSIGNED_INT,
        reinterpret_cast<const void*>(uintptr_t(part.firstIndex) * sizeof(uint32_t)), 1);
  }

  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
  glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
  return texture;
}

}  // namespace tarvane
