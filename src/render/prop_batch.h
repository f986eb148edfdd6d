#pragma once

#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "render/camera.h"

namespace tarvane {

class Network;
struct GeoCache;
struct ModelInstance;

// One model instance as the GPU reads it: 80 bytes, matrix columns then tint.
struct PropInstance {
  glm::mat4 matrix{1.0f};
  glm::vec4 tint{1.0f};
};
static_assert(sizeof(PropInstance) == 80, "PropInstance is uploaded as 80 packed bytes");

// One instanced draw over a run of the shared instance list.
struct PropBatch {
  int32_t model = -1;  // catalogue index
  uint64_t firstInstance = 0;
  uint64_t instanceCount = 0;
  glm::vec3 boundsMin{0.0f};
  glm::vec3 boundsMax{0.0f};
  float radius = 0.0f;  // largest world bounding-sphere radius; kDynamicRadius: never culled
};

inline constexpr float kDynamicRadius = 1e9f;
inline constexpr float kPropCellSize = 128.0f;

// Instance tints; the model shaders multiply the albedo by them.
inline constexpr glm::vec4 kSelectedPropTint{1.6f, 1.25f, 0.8f, 1.0f};
inline constexpr glm::vec4 kHoveredPropTint{1.2f, 1.35f, 1.6f, 1.0f};
inline constexpr glm::vec4 kPreviewPropTint{1.15f, 1.2f, 1.45f, 1.0f};
inline constexpr glm::vec4 kPlainPropTint{1.0f, 1.0f, 1.0f, 1.0f};

// Model-space bounds of a catalogue model; false when the model does not
// load (its instances are dropped).
using ModelBoundsFn =
    std::function<bool(int32_t model, glm::vec3& boundsMin, glm::vec3& boundsMax)>;

// Hash of everything the static instances are built from: the cache's
// lineage and generation (which cache, which pass), the map's props, the
// prop highlight and showProps. Equal inputs give equal keys.
uint64_t propStateKey(const Network& network, uint64_t lineage, uint64_t generation,
                      const RenderSettings& settings, const Highlight& highlight);

// The static part: the cache's road and junction instances and the map's
// props (names the catalogue does not know are skipped), grouped by model
// and 128 m cell, one batch per group of a model that loads. Clears both
// lists first; with showProps off they stay empty.
void buildStaticProps(const Network& network, const GeoCache& cache, const Highlight& highlight,
                      bool showProps, const ModelBoundsFn& modelBounds,
                      std::vector<PropInstance>& instances, std::vector<PropBatch>& batches);

// Appends one never-culled batch and one instance per entry whose model
// loads; nothing when the list is null or props are hidden.
void appendDynamicProps(const std::vector<ModelInstance>* list, const glm::vec4& tint,
                        bool showProps, const ModelBoundsFn& modelBounds,
                        std::vector<PropInstance>& instances, std::vector<PropBatch>& batches);

// How many of a batch's instances one pass draws: 0 skips it (too small in
// the normal pass), fewer than all thins a far batch in perspective.
// pixelsPerMetre is per metre at 1 m distance in perspective.
uint64_t propDrawCount(const PropBatch& batch, float pixelsPerMetre, bool perspective,
                       const glm::vec3& eye, bool shadow);

}  // namespace tarvane
