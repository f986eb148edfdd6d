/*
 * Turns placements of catalogue models into nodes of an ExportScene. Furniture and props both go
 * through addModelInstance, which asks modelMesh for the mesh and appends a node with the
 * placement's matrix. modelMesh loads a model at its first placement and remembers the result,
 * failure included, in the caller's ModelMeshCache. That cache holds indices into scene.meshes, so
 * it belongs to one scene, and the meshes must not be reordered while it is in use.
 */
#include "export/scene_instances.h"

#include <algorithm>

#include "export/scene_model.h"
#include "export/sensor_tables.h"
#include "geometry/geo_cache.h"
#include "geometry/prop_placement.h"
#include "render/asset_catalog.h"
#include "render/model_loader.h"

namespace tarvane {

namespace {

// Alpha below this cuts the surface; near-opaque texels from compression
// or filtering do not.
constexpr uint8_t kOpaqueAlpha = 250;

// Walks the alpha byte of each RGBA texel and stops at the first below the limit: 249 makes the
// texture a cutout, 250 does not. A texture that cannot be decoded counts as opaque.
bool hasCutAlpha(const ModelTexture& texture) {
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  if (!texture.decodePixels(pixels, width, height)) return false;
  for (size_t i = 3; i < pixels.size(); i += 4)
    if (pixels[i] < kOpaqueAlpha) return true;
  return false;
}

}  // namespace

int32_t modelMesh(ExportScene& scene, ModelMeshCache& models, const std::string& assetFolder,
                  int32_t model) {
  if (const auto found = models.find(model); found != models.end()) return found->second;
  models[model] = -1;  // a model that fails is not loaded again
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  if (model < 0 || size_t(model) >= entries.size()) return -1;
  const AssetEntry& entry = entries[size_t(model)];
  LoadedModel loaded;
  if (!loadModel(assetFolder + "/" + entry.filePath, assetFolder + "/" + entry.packFolder, loaded))
    return -1;

  ExportMesh mesh;
  mesh.name = sanitizeName(entry.name);
  for (const ModelMesh& sub : loaded.meshes) {
    // The entry's id keeps equal sub-mesh names of two models apart. Within one model, sub-meshes
    // of the same name share the first one's material and so end up in one primitive.
    const std::string key = "model:" + entry.id + ":" + sub.name;
    int32_t material;
    if (const auto found = scene.materialsByKey.find(key); found != scene.materialsByKey.end()) {
      material = found->second;
    } else {
      ExportMaterial made;
      made.name = sanitizeName(entry.name + "_" + sub.name);
      made.baseColor = vec4(glm::clamp(sub.colour, vec3(0.0f), vec3(1.0f)), 1.0f);
      if (sub.texture >= 0 && size_t(sub.texture) < loaded.textures.size()) {
        const ModelTexture& texture = loaded.textures[size_t(sub.texture)];
        made.texture = scene.addImage(texture);
        made.alphaMask = hasCutAlpha(texture) ? 1 : 0;
      }
      material = scene.addMaterial(key, made);
    }
    ExportPrimitive& prim = mesh.primitiveFor(material);
    // The indices of a sub-mesh count from its own first vertex; when the primitive already holds
    // 24 vertices, index 0 has to become 24.
    const uint32_t base = uint32_t(prim.positions.size());
    for (const ModelVertex& v : sub.vertices) {
      prim.positions.push_back(v.position);
      prim.normals.push_back(v.normal);
      prim.uvs.push_back(v.uv);
    }
    for (uint32_t i : sub.indices) prim.indices.push_back(base + i);
  }
  // A shared mesh: placed only by instance nodes and never re-wound.
  scene.meshes.push_back(std::move(mesh));
  const int32_t index = int32_t(scene.meshes.size()) - 1;
  // Replaces the -1 set on entry, so later placements reuse this mesh.
  models[model] = index;
  return index;
}

void addModelInstance(ExportScene& scene, ModelMeshCache& models, const std::string& assetFolder,
                      int32_t model, const glm::mat4& matrix, const char* prefix) {
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  if (model < 0 || size_t(model) >= entries.size()) return;
  const int32_t mesh = modelMesh(scene, models, assetFolder, model);
  if (mesh < 0) return;
  ExportNode node;
  // The node count before the append is the suffix, so two placements of one model get different
  // names: with 12 nodes present, "Oak Tree" under "Prop" becomes "Prop_Oak_Tree_12".
  node.name = std::string(prefix) + "_" + sanitizeName(entries[size_t(model)].name) + "_" +
              std::to_string(scene.nodes.size());
  node.mesh = mesh;
  node.matrix = matrix;
  node.extras = semanticExtras(propSemanticClass(model), propSensorMaterial(model));
  scene.nodes.push_back(std::move(node));
}

void addSceneFurniture(ExportScene& scene, ModelMeshCache& models, const GeoCache& cache,
                       const std::string& assetFolder, const std::vector<uint32_t>& roadIds,
                       const std::vector<uint32_t>& nodeIds) {
  auto place = [&](const MeshData& mesh) {
    for (const ModelInstance& instance : mesh.instances)
      addModelInstance(scene, models, assetFolder, instance.model, instance.transform, "Furniture");
  };
  for (uint32_t id : roadIds)
    if (const RoadGeo* geo = cache.findRoad(id)) place(geo->mesh);
  for (uint32_t id : nodeIds)
    if (const JunctionMesh* junction = cache.findJunction(id)) place(junction->mesh);
}

void addSceneProps(ExportScene& scene, ModelMeshCache& models, const Network& network,
                   const std::string& assetFolder) {
  // A find result outside the catalogue is dropped by addModelInstance's range check, so such a
  // prop leaves no node.
  for (const Prop& prop : network.props)
    addModelInstance(scene, models, assetFolder, AssetCatalog::find(prop.model), propMatrix(prop),
                     "Prop");
}

}  // namespace tarvane
