#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <map>
#include <string>
#include <vector>

namespace tarvane {

class Network;
struct ExportScene;
struct GeoCache;

// Catalogue models placed in a scene: each model becomes one shared mesh,
// each placement a node with its own matrix.

// Catalogue model index -> its mesh in the scene, -1 when loading failed.
// One per scene build, shared by furniture and props so a model placed by
// both is loaded once and has one mesh.
using ModelMeshCache = std::map<int32_t, int32_t>;

// The model's mesh, loaded and appended on first use; -1 when it cannot be.
int32_t modelMesh(ExportScene& scene, ModelMeshCache& models, const std::string& assetFolder,
                  int32_t model);

// A node "<prefix>_<name>_<node count>" placing the model; nothing for a
// model outside the catalogue or one that does not load.
void addModelInstance(ExportScene& scene, ModelMeshCache& models, const std::string& assetFolder,
                      int32_t model, const glm::mat4& matrix, const char* prefix);

// The cache's furniture instances of every road, then of every junction (ids
// ascending as given).
void addSceneFurniture(ExportScene& scene, ModelMeshCache& models, const GeoCache& cache,
                       const std::string& assetFolder, const std::vector<uint32_t>& roadIds,
                       const std::vector<uint32_t>& nodeIds);
// The map's props in map order.
void addSceneProps(ExportScene& scene, ModelMeshCache& models, const Network& network,
                   const std::string& assetFolder);

}  // namespace tarvane
