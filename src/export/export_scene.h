#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

class Network;
struct GeoCache;

// The layers of a 3D scene export; all on by default.
struct SceneOptions {
  bool terrain = true;
  bool water = true;
  bool paint = true;      // lane markings and decals
  bool furniture = true;  // signs and street furniture
  bool props = true;      // placed props
  bool semantics = true;  // the ".semantics.json" sidecar (never beside .obj)
  // The map file the scene is made from: no file of the export may replace
  // it. Empty when the map has no file.
  std::string mapFile;
};

// The counts of an exported scene. Vertices and triangles are summed over the
// nodes, so a mesh placed by several nodes counts once per node.
struct SceneStats {
  int32_t meshes = 0;
  int32_t materials = 0;
  int32_t textures = 0;
  int32_t nodes = 0;
  uint64_t vertices = 0;
  uint64_t triangles = 0;
};

// The files beside the textures that exportScene writes for the path: the
// output, its ".bin" (.gltf) or ".mtl" (.obj), and the semantics sidecar.
std::vector<std::string> sceneFiles(const std::string& path, const SceneOptions& options);

// Writes the map as a 3D scene: ".glb", ".gltf", ".obj" or ".usda", chosen by
// the path's extension in any letter case. Models and textures are looked up
// under the asset folder. The semantics sidecar (when on, and not for .obj)
// is written first, to the path with ".semantics.json" in place of the
// extension. Before anything is written, every file of the export, textures
// included, is checked against the map file (outputsSpareMap). Never throws:
// every failure is false with its reason in error.
bool exportScene(const Network& network, const GeoCache& cache, const std::string& assetFolder,
                 const std::string& path, const SceneOptions& options, std::string* error = nullptr,
                 SceneStats* stats = nullptr);

}  // namespace tarvane
