#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

namespace tarvane {

struct ExportScene;
struct MeshData;
struct Terrain;
struct TunnelGeo;

// The solid layers of a scene: road and junction surfaces, terrain and
// water. Surfaces get one material per surface kind and tint, named after
// the lane type or structure the tint belongs to.

// The tints the mesh builders give to structure, recognised within this
// distance of the RGB triple.
inline constexpr float kTintMatch = 0.01f;
inline const vec3 kKerbTint{1.05f, 1.05f, 1.03f};
inline const vec3 kStructureTint{0.78f, 0.78f, 0.76f};
inline const vec3 kUndersideTint{0.55f, 0.55f, 0.55f};

// The surface texture file of a surface kind (0 asphalt, 1 concrete, 2
// ground; clamped) and its metres per texture repeat.
const char* surfaceTextureFile(int32_t surface);
float surfaceTextureScale(int32_t surface);

// asset folder + "/" + the street kit's textures folder + file.
std::string streetKitTexture(const std::string& assetFolder, const std::string& file);

// Appends the whole triangles of the mesh's solid layer to the mesh "Roads";
// vertices are never shared.
void addSurfaceMesh(ExportScene& scene, const MeshData& mesh, const std::string& assetFolder);

// Sizes the primitives of "Roads" once for what addSurfaceMesh of each of
// the meshes, in turn, appends: grown road by road, the arrays of a large
// map would hold up to twice their room, and briefly a copy as they grow.
// Makes the materials and primitives in the order addSurfaceMesh does.
void reserveSurfaceMeshes(ExportScene& scene, const std::vector<const MeshData*>& meshes,
                          const std::string& assetFolder);

// "Curb", "Structure", "Underside", "Asphalt", a lane type's name (with
// "_lane" for asphalt lanes but the first) or the surface kind's name.
std::string surfaceMaterialName(int32_t surface, vec3 tint);

// The terrain grid as the mesh "Terrain": its four corners when flat and
// without tunnels, else every sample with the tunnels' holes cut out.
void addTerrainMesh(ExportScene& scene, const Terrain& terrain, const std::string& assetFolder,
                    const std::vector<TunnelGeo>& tunnels);

}  // namespace tarvane
