#include "export/export_scene.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "export/gltf_writer.h"
#include "export/obj_writer.h"
#include "export/output_guard.h"
#include "export/scene_files.h"
#include "export/scene_instances.h"
#include "export/scene_model.h"
#include "export/scene_surfaces.h"
#include "export/semantics_file.h"
#include "export/usda_writer.h"
#include "files/replace_file.h"
#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

namespace {

// Turns every triangle to wind counter-clockwise seen from the side its
// vertex normals point to: viewers cull back faces.
void windToNormals(ExportPrimitive& p) {
  for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
    const uint32_t a = p.indices[i], b = p.indices[i + 1], c = p.indices[i + 2];
    const vec3 n = p.normals[a] + p.normals[b] + p.normals[c];
    const vec3 pa = p.positions[a];
    const vec3 face = glm::cross(p.positions[b] - pa, p.positions[c] - pa);
    if (glm::dot(n, face) < 0.0f) std::swap(p.indices[i + 1], p.indices[i + 2]);
  }
}

// Drops empty primitives, then nodes without primitives, then meshes no
// node uses, renumbering the nodes' mesh indices.
void dropEmpty(ExportScene& scene) {
  for (ExportMesh& mesh : scene.meshes)
    std::erase_if(mesh.primitives, [](const ExportPrimitive& p) { return p.indices.empty(); });
  std::erase_if(scene.nodes, [&](const ExportNode& n) {
    return scene.meshes[size_t(n.mesh)].primitives.empty();
  });
  std::vector<int32_t> renumber(scene.meshes.size(), -1);
  for (const ExportNode& n : scene.nodes) renumber[size_t(n.mesh)] = 0;
  std::vector<ExportMesh> kept;
  for (size_t i = 0; i < scene.meshes.size(); ++i) {
    if (renumber[i] < 0) continue;
    renumber[i] = int32_t(kept.size());
    kept.push_back(std::move(scene.meshes[i]));
  }
  scene.meshes = std::move(kept);
  for (ExportNode& n : scene.nodes) n.mesh = renumber[size_t(n.mesh)];
  scene.meshesByName.clear();
}

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

// The texture files of the export when the map lies in their folder, where
// one of them could replace it; none otherwise (their names need the images).
std::vector<std::string> texturesBesideMap(const ExportScene& scene, const std::string& path,
                                           const std::string& ext, const std::string& mapFile) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  if (mapFile.empty() || ext == ".glb") return paths;
  const fs::path mapFolder = fs::path(mapFile).parent_path();
  const std::string folder = besideOutput(path, textureFolderName(path));
  if (!sameExistingFile(mapFolder.empty() ? "." : mapFolder.string(), folder)) return paths;
  std::vector<std::string> relative;
  std::vector<FileText> files;
  sceneTextureFiles(scene, path, ext == ".gltf" ? TextureNaming::Indexed : TextureNaming::ByFile,
                    relative, files);
  for (const FileText& f : files) paths.push_back(f.path);
  return paths;
}

bool writeScene(const Network& network, const GeoCache& cache, const std::string& assetFolder,
                const std::string& path, const SceneOptions& options, std::string* error,
                SceneStats* stats) {
  const std::string ext = lowerExtension(path);
  if (!outputsSpareMap(options.mapFile, sceneFiles(path, options), error)) return false;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
  }
  // The sidecar comes first: when it fails, no scene file is written. It
  // only reads the map and the cache, as the build does, so both run at
  // once; it streams into its temporary file, which replaces the old one
  // once every file of the export is known.
  const std::string sidecarPath =
      std::filesystem::path(path).replace_extension(".semantics.json").string();
  std::optional<ReplacingFile> sidecarFile;
  std::future<std::string> sidecar;
  if (options.semantics && ext != ".obj") {
    sidecarFile.emplace(sidecarPath);
    sidecar = std::async(std::launch::async, [&network, &cache, &sidecarFile] {
      std::string why;
      // The scene is built meanwhile on the calling thread: a core stays its own.
      return streamSemantics(network, cache, *sidecarFile, &why, 1) ? std::string() : why;
    });
  }
  // The images' files are worked out on a thread of their own as the build
  // finds the images: decoding and encoding large textures takes about as
  // long as building a small map's scene.
  const bool writes = ext == ".glb" || ext == ".gltf" || ext == ".obj" || ext == ".usda";
  SceneImageFiles imageFiles(cache.threads);
  ExportScene scene = buildExportScene(
      network, cache, assetFolder, options,
      writes ? std::function<void(const ModelTexture&)>(
                   [&imageFiles](const ModelTexture& image) { imageFiles.add(image); })
             : nullptr);
  if (stats) *stats = sceneStats(scene);
  if (writes) scene.imageFiles = imageFiles.take();
  const bool spared =
      outputsSpareMap(options.mapFile, texturesBesideMap(scene, path, ext, options.mapFile), error);
  if (sidecar.valid()) {
    const std::string failure = sidecar.get();
    if (!spared) return false;
    if (!failure.empty()) {
      if (error) *error = failure;
      return false;
    }
    std::string why;
    if (!sidecarFile->commit(&why)) {
      if (error) *error = writeFailure(sidecarPath, why);
      return false;
    }
  }
  if (!spared) return false;
  if (ext == ".glb") return writeGltf(scene, path, true, error);
  if (ext == ".gltf") return writeGltf(scene, path, false, error);
  if (ext == ".obj") return writeObj(scene, path, error);
  if (ext == ".usda") return writeUsda(scene, path, error);
  if (error) *error = "unknown export format '" + ext + "' (use .glb, .gltf, .obj or .usda)";
  return false;
}

}  // namespace

std::vector<std::string> sceneFiles(const std::string& path, const SceneOptions& options) {
  const std::string ext = lowerExtension(path);
  const std::string stem = std::filesystem::path(path).stem().string();
  std::vector<std::string> files = {path};
  if (ext == ".gltf") files.push_back(besideOutput(path, stem + ".bin"));
  if (ext == ".obj") files.push_back(besideOutput(path, stem + ".mtl"));
  if (options.semantics && ext != ".obj")
    files.push_back(std::filesystem::path(path).replace_extension(".semantics.json").string());
  return files;
}

SceneStats sceneStats(const ExportScene& scene) {
  SceneStats stats;
  stats.meshes = int32_t(scene.meshes.size());
  stats.materials = int32_t(scene.materials.size());
  stats.textures = int32_t(scene.images.size());
  stats.nodes = int32_t(scene.nodes.size());
  for (const ExportNode& node : scene.nodes)
    for (const ExportPrimitive& p : scene.meshes[size_t(node.mesh)].primitives) {
      stats.vertices += p.positions.size();
      stats.triangles += p.indices.size() / 3;
    }
  return stats;
}

ExportScene buildExportScene(const Network& network, const GeoCache& cache,
                             const std::string& assetFolder, const SceneOptions& options,
                             const std::function<void(const ModelTexture&)>& imageAdded) {
  ExportScene scene;
  scene.imageAdded = imageAdded;
  scene.attribution = network.attribution;
  std::vector<uint32_t> roadIds, nodeIds;
  for (const auto& entry : cache.roads) roadIds.push_back(entry.first);
  for (const auto& entry : cache.junctions) nodeIds.push_back(entry.first);
  std::sort(roadIds.begin(), roadIds.end());
  std::sort(nodeIds.begin(), nodeIds.end());

  if (options.terrain) addTerrainMesh(scene, network.terrain, assetFolder, cache.tunnels);
  if (options.water) scene.addWaterMesh(network.terrain);
  std::vector<const MeshData*> surfaces;
  for (uint32_t id : roadIds) surfaces.push_back(&cache.roads.at(id).mesh);
  for (uint32_t id : nodeIds) surfaces.push_back(&cache.junctions.at(id).mesh);
  reserveSurfaceMeshes(scene, surfaces, assetFolder);
  for (uint32_t id : roadIds) addSurfaceMesh(scene, cache.roads.at(id).mesh, assetFolder);
  for (uint32_t id : nodeIds) addSurfaceMesh(scene, cache.junctions.at(id).mesh, assetFolder);
  if (options.paint) addScenePaint(scene, network, cache, assetFolder, roadIds, nodeIds);
  if (options.furniture && !network.signs.empty())
    addSceneSigns(scene, cache, assetFolder, roadIds);
  // One model placed as furniture and as a prop loads once and has one mesh.
  ModelMeshCache models;
  if (options.furniture) addSceneFurniture(scene, models, cache, assetFolder, roadIds, nodeIds);
  if (options.props) addSceneProps(scene, models, network, assetFolder);

  finishExportScene(scene);
  scene.imageAdded = nullptr;
  return scene;
}

void finishExportScene(ExportScene& scene) {
  // Models keep the winding of their files.
  for (const auto& entry : scene.meshesByName)
    for (ExportPrimitive& p : scene.meshes[size_t(entry.second)].primitives) windToNormals(p);
  dropEmpty(scene);
}

bool exportScene(const Network& network, const GeoCache& cache, const std::string& assetFolder,
                 const std::string& path, const SceneOptions& options, std::string* error,
                 SceneStats* stats) {
  // The writers return their failures; what a library throws (memory, text
  // it cannot encode) must end this export, not the program.
  try {
    return writeScene(network, cache, assetFolder, path, options, error, stats);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  } catch (...) {
    if (error) *error = "unexpected failure";
  }
  return false;
}

}  // namespace tarvane
