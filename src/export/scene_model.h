#pragma once

#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/export_scene.h"
#include "model/types.h"
#include "render/model_texture.h"

namespace tarvane {

struct MeshData;
struct Terrain;
struct TunnelGeo;

// The neutral 3D scene handed to the scene writers. Geometry stays in the
// map's frame (metres, y up); texture coordinates have v = 0 at the image's
// top row. Built, written once and dropped within one export.

struct ExportMaterial {
  std::string name;
  glm::vec4 baseColor{1.0f};  // RGBA
  int32_t texture = -1;       // into ExportScene::images; -1 none
  uint8_t alphaMask = 0;      // the texture's alpha cuts the surface
  uint8_t blend = 0;          // blended with the baseColor alpha
  nlohmann::json extras;      // null, or the object of semanticExtras
};

struct ExportPrimitive {
  int32_t material = 0;
  std::vector<float> entityIds;  // one per vertex, or empty (markings only)
  std::vector<vec3> positions;
  std::vector<vec3> normals;      // one per position
  std::vector<vec2> uvs;          // one per position
  std::vector<uint32_t> indices;  // three per triangle, into this primitive
};

struct ExportMesh {
  std::string name;
  std::vector<ExportPrimitive> primitives;  // at most one per material

  // The primitive of that material; appended empty when missing.
  ExportPrimitive& primitiveFor(int32_t material);
};

struct ExportNode {
  std::string name;
  int32_t mesh = 0;
  glm::mat4 matrix{1.0f};  // column-major, translation in the last column
  nlohmann::json extras;   // null when none
};

// An image's file as sceneImageBytes gives it (scene_files.h).
struct SceneImageFile {
  bool ok = false;  // false: the image yields no bytes
  std::vector<uint8_t> bytes;
  std::string extension;
};

struct ExportScene {
  std::string attribution;
  std::vector<ModelTexture> images;  // identified by ModelTexture::key
  // One per image once worked out ahead (SceneImageFiles), else empty: the
  // writers then work each file out as they need it.
  std::vector<SceneImageFile> imageFiles;
  // Told of every image as it is appended, when set.
  std::function<void(const ModelTexture&)> imageAdded;
  std::vector<ExportMaterial> materials;
  std::vector<ExportMesh> meshes;
  std::vector<ExportNode> nodes;
  std::map<std::string, int32_t> imagesByName;
  std::map<std::string, int32_t> materialsByKey;
  // Meshes made by meshNamed; only while the scene is built, empty after.
  std::map<std::string, int32_t> meshesByName;

  // The index under the key; a new key appends a copy of the material.
  int32_t addMaterial(const std::string& key, const ExportMaterial& material);
  // The index of the image of that key; a new one appends a copy.
  int32_t addImage(const ModelTexture& texture);
  // addImage of a texture whose key and file path are both the path.
  int32_t addImageFile(const std::string& path);
  // The mesh of that name; a new name appends an empty mesh and a node of
  // the same name using it, with the identity matrix and no extras.
  ExportMesh& meshNamed(const std::string& name);
  // The water surface of the terrain's water levels (scene_surfaces.cpp).
  void addWaterMesh(const Terrain& terrain);
};

// Fills the scene from the geometry cache: terrain, water, road and junction
// surfaces, paint and markings, signs, furniture and props, then winds every
// triangle of the built meshes to face its normals and drops what is empty.
// imageAdded, when set, is told of each image as the scene takes it.
ExportScene buildExportScene(const Network& network, const GeoCache& cache,
                             const std::string& assetFolder, const SceneOptions& options,
                             const std::function<void(const ModelTexture&)>& imageAdded = {});

// The steps after the layers: winds every triangle of the meshes made by
// meshNamed counter-clockwise seen from its vertex normals' side, then drops
// empty primitives, nodes without primitives and meshes no node uses.
void finishExportScene(ExportScene& scene);

// The counts of a finished scene; a mesh counts once per node using it.
SceneStats sceneStats(const ExportScene& scene);

// Letters, digits, '_' and '-' stay; every other byte becomes '_'.
std::string sanitizeName(const std::string& text);

// {"semantic": {...}, "sensor": {...}} of a semantic class and a sensor
// material row (both clamped into their tables).
nlohmann::json semanticExtras(int32_t semanticClassIndex, int32_t sensorMaterialIndex);

// Whether every element is exactly that of the identity.
bool isIdentityMatrix(const glm::mat4& m);

// The layer builders buildExportScene calls, in its order. Roads and
// junctions are walked by ascending id (the lists given).
//
// Surfaces (scene_surfaces.cpp): the solid triangles of one cache entry into
// the mesh "Roads", and the terrain grid.
void addSurfaceMesh(ExportScene& scene, const MeshData& mesh, const std::string& assetFolder);
std::string surfaceMaterialName(int32_t surfaceKind, vec3 tint);
void addTerrainMesh(ExportScene& scene, const Terrain& terrain, const std::string& assetFolder,
                    const std::vector<TunnelGeo>& tunnels);
// Paint, markings and signs (scene_paint.cpp). The sign step runs only when
// the map has a sign; its atlas is an image with embedded PNG bytes.
void addScenePaint(ExportScene& scene, const Network& network, const GeoCache& cache,
                   const std::string& assetFolder, const std::vector<uint32_t>& roadIds,
                   const std::vector<uint32_t>& nodeIds);
void addSceneSigns(ExportScene& scene, const GeoCache& cache, const std::string& assetFolder,
                   const std::vector<uint32_t>& roadIds);
// Catalogue models: addSceneFurniture and addSceneProps (scene_instances.h)
// share one ModelMeshCache per build.

}  // namespace tarvane
