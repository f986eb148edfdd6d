/*
 * Turns the network's props, the tool's preview and the cars into instance records and batches,
 * uploads them to one shared buffer and draws them with the bound program. batchProps has to run
 * before drawProps in a frame: it rebuilds the static head of both lists when the state key
 * changes and replaces the dynamic tail behind it on every call. drawProps then walks those
 * batches, using firstInstance as each one's place in the buffer.
 */
#include <glad/gl.h>

#include <algorithm>

#include "export/sensor_tables.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

constexpr GLsizei kInstanceStride = GLsizei(sizeof(PropInstance));

// The returned function holds the cache by reference and may load a model when its bounds are
// asked for, so it needs the GL context. On false, lo and hi stay as they were.
ModelBoundsFn boundsFrom(ModelCache& models) {
  return [&models](int32_t model, glm::vec3& lo, glm::vec3& hi) {
    const GpuModel* m = models.get(model);
    if (!m) return false;
    lo = m->boundsMin;
    hi = m->boundsMax;
    return true;
  };
}

}  // namespace

// The offset stands in for a base instance, which GL 4.1 draws lack: a batch starting at instance
// 10 passes 800, so its matrix columns start at 800, 816, 832 and 848 and its tint at 864.
void bindInstanceAttributes(uint32_t buffer, uint64_t byteOffset) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (GLuint column = 0; column < 4; ++column) {
    glEnableVertexAttribArray(4 + column);
    glVertexAttribPointer(4 + column, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                          reinterpret_cast<const void*>(uintptr_t(byteOffset + 16 * column)));
    glVertexAttribDivisor(4 + column, 1);
  }
  glEnableVertexAttribArray(8);
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                        reinterpret_cast<const void*>(uintptr_t(byteOffset + 64)));
  glVertexAttribDivisor(8, 1);
}

void Renderer::addDynamicInstances(const std::vector<ModelInstance>* list, const glm::vec4& tint,
                                   bool showProps) {
  appendDynamicProps(list, tint, showProps, boundsFrom(models), instances, batches);
}

void Renderer::batchProps(const Network& network, const GeoCache& cache, const Highlight& highlight,
                          const RenderSettings& settings) {
  // Qualified because inside the class the bare name means the member.
  const uint64_t key =
      tarvane::propStateKey(network, cache.lineage, cache.generation, settings, highlight);
  const bool changed = key != propStateKey;
  if (changed) {
    propStateKey = key;
    buildStaticProps(network, cache, highlight, settings.showProps, boundsFrom(models), instances,
                     batches);
    staticInstanceCount = instances.size();
  }

  // Last frame's dynamic tail goes; this frame's comes.
  instances.resize(staticInstanceCount);
  // Dynamic batches start at or after the static count, so popping from the back stops at the last
  // static one.
  while (!batches.empty() && batches.back().firstInstance >= staticInstanceCount)
    batches.pop_back();
  addDynamicInstances(previewInstances, kPreviewPropTint, settings.showProps);
  addDynamicInstances(carInstances, kPlainPropTint, settings.showProps);

  const uint64_t count = instances.size();
  glBindBuffer(GL_ARRAY_BUFFER, models.instanceBuffer);
  if (changed || instanceCapacity < count) {
    // New storage has no contents, so this branch sends everything from 0. The 64 spare places let
    // the tail grow: 100 static and 10 dynamic instances give 174, and with the static part
    // unchanged only a 75th dynamic one forces new storage.
    instanceCapacity = std::max(count, staticInstanceCount) + 64;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity * sizeof(PropInstance)), nullptr,
                 GL_DYNAMIC_DRAW);
    if (count > 0)
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * sizeof(PropInstance)),
                      instances.data());
  } else if (count > staticInstanceCount) {
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(staticInstanceCount * sizeof(PropInstance)),
                    GLsizeiptr((count - staticInstanceCount) * sizeof(PropInstance)),
                    instances.data() + staticInstanceCount);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Renderer::drawProps(bool shadow, const FrustumPlanes& planes) {
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  const auto program = uint32_t(current);
  const bool linework = program != 0 && program == gbufModelProgram;
  glUniform1i(uniformLocation(program, "uTex"), 0);
  glActiveTexture(GL_TEXTURE0);
  // Start values that match no part, so the first one drawn sets both the texture and the alpha
  // test.
  uint32_t boundTexture = ~0u;
  int alphaTest = -1;

  for (const PropBatch& batch : batches) {
    if (!boxInFrustum(planes, batch.boundsMin, batch.boundsMax)) continue;
    const uint64_t n = propDrawCount(batch, pixelsPerMetre, !topView, eye, shadow);
    if (n == 0) continue;
    const GpuModel* model = models.get(batch.model);
    if (!model) continue;
    if (linework) {
      if (semanticTags.size() <= std::size_t(batch.model))
        semanticTags.resize(std::size_t(batch.model) + 1, -1);
      int32_t& tag = semanticTags[std::size_t(batch.model)];
      // Looked up once per model; -1 marks a tag not asked for yet.
      if (tag < 0) tag = int32_t(semanticClass(propSemanticClass(batch.model)).id);
      glUniform1i(uniformLocation(program, "uSem"), tag);
    }
    glBindVertexArray(model->vao);
    bindInstanceAttributes(models.instanceBuffer, batch.firstInstance * sizeof(PropInstance));
    for (const DrawPart& part : model->parts) {
      if (part.texture != boundTexture) {
        glBindTexture(GL_TEXTURE_2D, part.texture);
        boundTexture = part.texture;
      }
      if (int(part.alphaTest) != alphaTest) {
        alphaTest = int(part.alphaTest);
        glUniform1i(uniformLocation(program, "uAlphaTest"), alphaTest);
      }
      // The index argument is a byte offset: firstIndex 300 becomes 1200.
      glDrawElementsInstanced(
          GL_TRIANGLES, GLsizei(part.indexCount), GL_UNSIGNED_INT,
          reinterpret_cast<const void*>(uintptr_t(part.firstIndex) * sizeof(uint32_t)), GLsizei(n));
    }
  }
  glBindVertexArray(0);
}

}  // namespace tarvane
