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

// Catalogue model index -> its mesh in the scene, -1 when loading failed;
// lives for one scene build.
using ModelMeshCache = std::map<int32_t, int32_t>;

// The model's mesh, loaded and appended on first use; -1 when it cannot be.
int32_t modelMesh(ExportScene& scene, ModelMeshCache& cache, const std::string& assetFolder,
                  int32_t model);

// A node "<prefix>_<name>_<node count>" placing the model; nothing for a
// model outside the catalogue or one that does not load.
void addModelInstance(ExportScene& scene, ModelMeshCache& cache, const std::string& assetFolder,
                      int32_t model, const glm::mat4& matrix, const char* prefix);

// Furniture of every road (ids ascending as given), then of every junction,
// when furniture is set; the map's props in map order when props is set.
void addSceneInstances(ExportScene& scene, const Network& network, const GeoCache& cache,
                       const std::vector<uint32_t>& roadIds, const std::vector<uint32_t>& nodeIds,
                       const std::string& assetFolder, bool furniture, bool props);

}  // namespace tarvane
