/*
 * Turns placed models into one flat instance list plus batches that each name a contiguous run of
 * it. buildStaticProps clears both lists, sorts road, junction and map props into groups by model
 * and ground cell, and writes one batch per group. appendDynamicProps adds single-instance batches
 * behind whatever the lists hold, so it has to run after the static build when they share lists.
 * propStateKey lets a caller detect that the static inputs changed, and propDrawCount reduces a
 * batch's count by its size on screen.
 */
#include "render/prop_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <map>
#include <tuple>

#include "geometry/geo_cache.h"
#include "geometry/prop_placement.h"
#include "model/network.h"
#include "render/asset_catalog.h"
#include "render/fnv_hash.h"

namespace tarvane {

namespace {

// Running hash: each call continues from h, so the order of the calls is part of the result.
// Fields are fed one at a time, which keeps struct padding out of the key.
struct Fnv {
  uint64_t h = kFnvBasis;
  void bytes(const void* data, std::size_t size) { h = fnvBytes(h, data, size); }
  template <typename T>
  void value(T v) {
    bytes(&v, sizeof v);
  }
};

// Model index, cell x, cell z: the order the batches are built in.
using GroupKey = std::tuple<int32_t, int64_t, int64_t>;

void addToGroup(std::map<GroupKey, std::vector<PropInstance>>& groups, int32_t model,
                const glm::mat4& matrix, const glm::vec4& tint) {
  // floor rather than a plain cast, which would round towards zero and merge the cells on either
  // side of it: x = -5 falls in cell -1, x = 5 in cell 0 and x = 130 in cell 1. The cell comes
  // from the instance's origin alone, so its geometry may reach into neighbouring cells.
  const auto cx = int64_t(std::floor(matrix[3].x / kPropCellSize));
  const auto cz = int64_t(std::floor(matrix[3].z / kPropCellSize));
  groups[{model, cx, cz}].push_back({matrix, tint});
}

// Ids in ascending order, so that a rebuild gives the same instance order
// whatever the hash maps hold.
template <typename Map>
std::vector<uint32_t> sortedIds(const Map& map) {
  std::vector<uint32_t> ids;
  ids.reserve(map.size());
  for (const auto& [id, entry] : map) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

uint64_t propStateKey(const Network& network, uint64_t lineage, uint64_t generation,
                      const RenderSettings& settings, const Highlight& highlight) {
  Fnv f;
  // Another map's cache counts the same generations again.
  f.value(lineage);
  f.value(generation);
  f.value(uint8_t(settings.showProps ? 1 : 0));
  // Highlighting changes the tints stored in the instances, so a new selection or hover has to
  // change the key.
  f.value(highlight.selectedProp);
  f.value(highlight.hoveredProp);
  f.value(uint64_t(network.props.size()));
  for (const Prop& p : network.props) {
    f.value(p.id);
    f.value(p.pos.x);
    f.value(p.pos.y);
    f.value(p.pos.z);
    f.value(p.yaw);
    f.value(p.scale);
    f.bytes(p.model.data(), p.model.size());
  }
  return f.h;
}

void buildStaticProps(const Network& network, const GeoCache& cache, const Highlight& highlight,
                      bool showProps, const ModelBoundsFn& modelBounds,
                      std::vector<PropInstance>& instances, std::vector<PropBatch>& batches) {
  instances.clear();
  batches.clear();
  if (!showProps) return;

  // An ordered map, so batches come out sorted by model and then by cell, with those of one model
  // next to each other.
  std::map<GroupKey, std::vector<PropInstance>> groups;
  for (uint32_t id : sortedIds(cache.roads))
    for (const ModelInstance& m : cache.roads.at(id).mesh.instances)
      addToGroup(groups, m.model, m.transform, kPlainPropTint);
  for (uint32_t id : sortedIds(cache.junctions))
    for (const ModelInstance& m : cache.junctions.at(id).mesh.instances)
      addToGroup(groups, m.model, m.transform, kPlainPropTint);
  for (const Prop& p : network.props) {
    const int32_t model = AssetCatalog::find(p.model);
    if (model < 0) continue;
    glm::vec4 tint = kPlainPropTint;
    // Id 0 is never highlighted, even when the highlight fields are 0 too. A prop that is both
    // selected and hovered gets the selected tint.
    if (p.id != 0 && p.id == highlight.selectedProp)
      tint = kSelectedPropTint;
    else if (p.id != 0 && p.id == highlight.hoveredProp)
      tint = kHoveredPropTint;
    addToGroup(groups, model, propMatrix(p), tint);
  }

  for (const auto& [key, group] : groups) {
    const int32_t model = std::get<0>(key);
    glm::vec3 lo, hi;
    // Asked once per group and before anything is appended, so a model that does not load leaves
    // no gap in the instance list.
    if (!modelBounds(model, lo, hi)) continue;
    const glm::vec3 centre = 0.5f * (lo + hi);
    // Half the box diagonal: a 2 x 2 x 1 box has a diagonal of 3 and a radius of 1.5.
    const float radius = 0.5f * glm::length(hi - lo);
    PropBatch batch;
    batch.model = model;
    // Must be read before the group is inserted at the end of the loop, as it is the index its
    // first instance will get.
    batch.firstInstance = instances.size();
    batch.instanceCount = group.size();
    // Starts inside out, so that the first instance's sphere replaces both corners.
    batch.boundsMin = glm::vec3(1e30f);
    batch.boundsMax = glm::vec3(-1e30f);
    for (const PropInstance& inst : group) {
      const glm::mat4& m = inst.matrix;
      const glm::vec3 c = glm::vec3(m * glm::vec4(centre, 1.0f));
      // The matrix columns' lengths are the scales along the model's axes. Using the largest keeps
      // the sphere around a model that is rotated and unevenly scaled: 1.5 at scales 1, 1 and 2
      // becomes 3.
      const float scale = std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                                    glm::length(glm::vec3(m[2]))});
      const float r = radius * scale;
      batch.boundsMin = glm::min(batch.boundsMin, c - glm::vec3(r));
      batch.boundsMax = glm::max(batch.boundsMax, c + glm::vec3(r));
      batch.radius = std::max(batch.radius, r);
    }
    batches.push_back(batch);
    instances.insert(instances.end(), group.begin(), group.end());
  }
}

void appendDynamicProps(const std::vector<ModelInstance>* list, const glm::vec4& tint,
                        bool showProps, const ModelBoundsFn& modelBounds,
                        std::vector<PropInstance>& instances, std::vector<PropBatch>& batches) {
  if (!list || !showProps) return;
  for (const ModelInstance& m : *list) {
    glm::vec3 lo, hi;
    // Called only to learn whether the model loads; the bounds it returns are not used.
    if (!modelBounds(m.model, lo, hi)) continue;
    PropBatch batch;
    batch.model = m.model;
    batch.firstInstance = instances.size();
    batch.instanceCount = 1;
    // A box this large stands for "everywhere", so these instances need no bounds of their own.
    batch.boundsMin = glm::vec3(-1e30f);
    batch.boundsMax = glm::vec3(1e30f);
    batch.radius = kDynamicRadius;
    batches.push_back(batch);
    instances.push_back({m.transform, tint});
  }
}

uint64_t propDrawCount(const PropBatch& batch, float pixelsPerMetre, bool perspective,
                       const glm::vec3& eye, bool shadow) {
  uint64_t n = batch.instanceCount;
  // Catches kDynamicRadius before the bounds are used: squaring lengths near 1e30 would overflow a
  // float.
  if (batch.radius >= 1e8f) return n;
  float size = batch.radius * pixelsPerMetre;
  if (perspective) {
    const glm::vec3 centre = 0.5f * (batch.boundsMin + batch.boundsMax);
    const float half = glm::length(0.5f * (batch.boundsMax - batch.boundsMin));
    // Distance is measured to the sphere around the batch's box, so the size is that of the
    // largest instance at the nearest place it could be. It is 0 with the eye inside, and the
    // 0.001 floor then prevents a division by zero.
    size /= std::max(0.001f, std::max(0.0f, glm::length(eye - centre) - half));
  }
  // A shadow pass is not skipped for size, but the thinning below still applies to it.
  if (!shadow && size < 0.6f) return 0;
  if (perspective && size < 4.0f && n > 8) {
    // The share kept falls with the square of the size. With radius 2, 1000 pixels per metre and a
    // distance of 1000 the size is 2, so f = 0.5 and 100 instances become 25. At least one always
    // remains.
    const float f = size / 4.0f;
    n = uint64_t(std::max(1L, std::lround(double(n) * double(f * f))));
  }
  return n;
}

}  // namespace tarvane
