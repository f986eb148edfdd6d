/*
 * Turns road and junction surfaces, the terrain grid and water into labelled primitives of an
 * ExportScene. For surfaces, triangleMaterials first gives each triangle a material, then
 * roomForCorners sizes the primitives, and only then are the corners appended.
 * reserveSurfaceMeshes runs the same first pass over many meshes, so it is of use only before the
 * addSurfaceMesh calls it prepares for. Both find materials again through the scene's
 * materialsByKey. Terrain and water are indexed grids, each with one material and a mesh of its
 * own.
 */
#include "export/scene_surfaces.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "export/scene_model.h"
#include "export/sensor_tables.h"
#include "export/text_number.h"
#include "geometry/geo_cache.h"
#include "geometry/tunnel_geo.h"
#include "model/enums.h"
#include "model/terrain.h"
#include "render/asset_catalog.h"

namespace tarvane {

namespace {

// The four kClass values are semantic class ids and the two kMaterial values sensor material ids,
// in the order semanticExtras takes them.
constexpr int32_t kClassBridge = 26;
constexpr int32_t kClassSidewalk = 2;
constexpr int32_t kClassTerrain = 10;
constexpr int32_t kClassWater = 23;
constexpr int32_t kMaterialGrass = 2;
constexpr int32_t kMaterialWater = 12;
// The terrain sits just below the road surfaces so they never fight.
constexpr float kTerrainDrop = 0.04f;
// World x and z are divided by these, so at 9.0 a vertex at x = 18 gets u = 2.
constexpr float kTerrainTextureScale = 9.0f;
constexpr float kWaterTextureScale = 10.0f;

// Room for at least `size` elements. The primitives are shared by every
// road: reserving the exact size each time would copy all the roads before
// on every road, so the room at least doubles.
template <typename T>
void reserveGrowing(std::vector<T>& v, size_t size) {
  // With a capacity of 100, a request for 110 reserves 200 and one for 500 reserves 500. A request
  // that fits changes nothing, so exact room made beforehand is kept.
  if (size > v.capacity()) v.reserve(std::max(size, 2 * v.capacity()));
}

// The distance is taken over all three channels together, and the limit itself still matches. A
// NaN channel makes the comparison false, so such a tint matches nothing.
bool near(vec3 tint, vec3 reference) { return glm::length(tint - reference) <= kTintMatch; }
bool near(vec3 tint, const float (&reference)[3]) {
  return near(tint, vec3(reference[0], reference[1], reference[2]));
}

// The first lane type row of that surface kind whose tint is the given one; -1 none.
int32_t laneTypeOfTint(int32_t surface, vec3 tint) {
  // Table order decides should two rows of one surface kind lie within the tolerance.
  for (int32_t i = 0; i < kLaneTypeCount; ++i) {
    const LaneType* row = laneType(i);
    if (int32_t(row->surface) == surface && near(tint, row->tint)) return i;
  }
  return -1;
}

// Tints that round to the same two decimals share a key and therefore a material; the underscores
// keep the numbers apart.
std::string surfaceKey(int32_t surface, vec3 tint) {
  std::string key = std::to_string(surface);
  for (int32_t i = 0; i < 3; ++i) {
    key += '_';
    appendFixed(key, double(tint[i]), 2);
  }
  return key;
}

// Structure tints are tested before the lane table, so a lane row with such a tint would still be
// labelled as structure. The surface kind decides only when no tint matches.
int32_t surfaceClass(int32_t surface, vec3 tint) {
  if (near(tint, kStructureTint) || near(tint, kUndersideTint)) return kClassBridge;
  if (near(tint, kKerbTint)) return kClassSidewalk;
  const int32_t lane = laneTypeOfTint(surface, tint);
  return lane >= 0 ? laneSemanticClass(lane) : surfaceSemanticClass(surface);
}

// The material value + 0.5 truncated and clamped to 0..2, by comparison so
// that no value (huge, NaN) reaches an integer conversion.
int32_t surfaceKindOf(float material) {
  // 0.4 gives 0.9 and kind 0, 0.5 gives 1.0 and kind 1, 1.7 gives 2.2 and kind 2. NaN fails both
  // comparisons and ends as 0.
  const float k = material + 0.5f;
  return k >= 2.0f ? 2 : k >= 1.0f ? 1 : 0;
}

// Planar texture coordinates along the axis the normal leans to most.
vec2 projectUv(vec3 p, vec3 n, float scale) {
  // Ties go to y first, then to x. On walls v is the negated height, so with a scale of 3.5 a
  // point at y = 7 gets v = -2.
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ay >= ax && ay >= az) return vec2(p.x / scale, p.z / scale);
  if (ax >= az) return vec2(p.z / scale, -p.y / scale);
  return vec2(p.x / scale, -p.y / scale);
}

}  // namespace

const char* surfaceTextureFile(int32_t surface) {
  static const char* const files[3] = {"T_Concrete_Asphalt_BaseColor.png",
                                       "T_Concrete_BaseColor.png", "T_Dirt_BaseColor.png"};
  // The clamp keeps the index inside the table: -1 reads as 0 and 5 as 2.
  return files[std::clamp(surface, 0, 2)];
}

// The rows must stay in the order of surfaceTextureFile, since the same kind indexes both tables.
float surfaceTextureScale(int32_t surface) {
  static const float scales[3] = {7.0f, 3.5f, 9.0f};
  return scales[std::clamp(surface, 0, 2)];
}

std::string streetKitTexture(const std::string& assetFolder, const std::string& file) {
  // No separator is put between the folder and the file, so streetKitTexturesFolder() has to end
  // in one.
  return assetFolder + "/" + streetKitTexturesFolder() + file;
}

// Expects the raw tint: the kerb reference has channels above 1, and a tint scaled down to 1 would
// no longer lie within its tolerance. White on kind 0 is settled before the lane table is asked.
std::string surfaceMaterialName(int32_t surface, vec3 tint) {
  if (near(tint, kKerbTint)) return "Curb";
  if (near(tint, kStructureTint)) return "Structure";
  if (near(tint, kUndersideTint)) return "Underside";
  if (surface == 0 && near(tint, vec3(1.0f))) return "Asphalt";
  const int32_t lane = laneTypeOfTint(surface, tint);
  if (lane >= 0) {
    std::string name = laneType(lane)->name;
    if (surface == 0 && lane != 0) name += "_lane";
    return name;
  }
  static const char* const kinds[3] = {"Asphalt", "Concrete", "Ground"};
  return kinds[std::clamp(surface, 0, 2)];
}

namespace {

// The material of a surface kind and raw tint, made on first use.
int32_t surfaceMaterial(ExportScene& scene, int32_t surface, vec3 tint,
                        const std::string& assetFolder) {
  // The divisor is at least 1, so only tints with a channel above 1 are scaled: the kerb tint
  // (1.05, 1.05, 1.03) becomes about (1, 1, 0.98). The key and base colour use this value, while
  // name and class below need the raw one.
  const vec3 normalised = tint / std::max({tint.x, tint.y, tint.z, 1.0f});
  const std::string key = surfaceKey(surface, normalised);
  // The first tint to reach a key settles name, texture and extras for later tints that round to
  // the same key.
  if (const auto found = scene.materialsByKey.find(key); found != scene.materialsByKey.end())
    return found->second;
  ExportMaterial made;
  made.name = surfaceMaterialName(surface, tint);
  // Different tints can get the same name, so a repeated one takes the current material count as
  // suffix: with 5 materials in the scene a second "Concrete" becomes "Concrete_5".
  for (const ExportMaterial& other : scene.materials)
    if (other.name == made.name) made.name += "_" + std::to_string(scene.materials.size());
  made.baseColor = vec4(normalised, 1.0f);
  made.texture = scene.addImageFile(streetKitTexture(assetFolder, surfaceTextureFile(surface)));
  made.extras = semanticExtras(surfaceClass(surface, tint), surfaceSensorMaterial(surface));
  return scene.addMaterial(key, made);
}

// Each whole triangle's material, made on first use (-1 for a triangle
// that names a missing vertex), and the triangles per material; false when
// no triangle is whole.
bool triangleMaterials(ExportScene& scene, const MeshData& mesh, const std::string& assetFolder,
                       std::vector<int32_t>& materials, std::vector<size_t>& perMaterial) {
  const auto& vertices = mesh.solid.vertices;
  const auto& indices = mesh.solid.indices;
  // One slot for each whole triangle; 8 indices give 2 slots and the last two indices are ignored.
  materials.assign(indices.size() / 3, -1);
  // Runs of triangles share their material; the key is formatted once per run.
  bool havePrevious = false;
  float previousKind = 0.0f;
  vec3 previousTint(0.0f);
  int32_t material = -1;
  for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
    // A skipped triangle keeps its -1 and leaves the run state alone, so the next whole triangle
    // can still continue the run.
    if (indices[t] >= vertices.size() || indices[t + 1] >= vertices.size() ||
        indices[t + 2] >= vertices.size())
      continue;
    // The first corner's tint and surface kind stand for the whole triangle.
    const MeshVertex& first = vertices[indices[t]];
    const vec3 tint = first.tint;
    // Exact comparison is enough, since a missed match only costs another key lookup. havePrevious
    // matters for the first triangle: its values could equal the initial zeros while material is
    // still -1, which must not be used as an index.
    const bool same = havePrevious && first.material == previousKind && tint == previousTint;
    havePrevious = true;
    previousKind = first.material;
    previousTint = tint;
    if (!same) material = surfaceMaterial(scene, surfaceKindOf(first.material), tint, assetFolder);
    materials[t / 3] = material;
    // Indexed by scene material. Counts are added to what is there, which lets
    // reserveSurfaceMeshes sum over several meshes.
    if (size_t(material) >= perMaterial.size()) perMaterial.resize(size_t(material) + 1, 0);
    ++perMaterial[size_t(material)];
  }
  return havePrevious;
}

// The primitives of "Roads" in the order of their first triangle, each
// given room for `extra[m]` more corners (reserve: exactly that much,
// else at least doubling); extra is zeroed.
void roomForCorners(ExportMesh& roads, const std::vector<int32_t>& materials,
                    std::vector<size_t>& extra, bool exact) {
  for (const int32_t m : materials) {
    // A zeroed count marks a primitive as already sized, so repeated entries in the list cost
    // nothing.
    if (m < 0 || extra[size_t(m)] == 0) continue;
    ExportPrimitive& prim = roads.primitiveFor(m);
    // One total serves all four arrays because addSurfaceMesh pushes one index, position, normal
    // and uv per corner. Corners already present are included, as reserve takes a total.
    const size_t corners = prim.positions.size() + extra[size_t(m)];
    if (exact) {
      prim.indices.reserve(corners);
      prim.positions.reserve(corners);
      prim.normals.reserve(corners);
      prim.uvs.reserve(corners);
    } else {
      reserveGrowing(prim.indices, corners);
      reserveGrowing(prim.positions, corners);
      reserveGrowing(prim.normals, corners);
      reserveGrowing(prim.uvs, corners);
    }
    extra[size_t(m)] = 0;
  }
}

}  // namespace

void reserveSurfaceMeshes(ExportScene& scene, const std::vector<const MeshData*>& meshes,
                          const std::string& assetFolder) {
  std::vector<size_t> perMaterial;
  std::vector<int32_t> materials, firstSeen;  // materials in the order of their first triangle
  std::vector<bool> seen;
  for (const MeshData* mesh : meshes) {
    if (mesh->solid.indices.size() < 3) continue;
    triangleMaterials(scene, *mesh, assetFolder, materials, perMaterial);
    // perMaterial may have grown with this mesh, and seen has to cover every index it handed out.
    seen.resize(perMaterial.size(), false);
    for (const int32_t m : materials)
      if (m >= 0 && !seen[size_t(m)]) {
        seen[size_t(m)] = true;
        firstSeen.push_back(m);
      }
  }
  // Without a whole triangle in the meshes, "Roads" is not asked for and so not made here.
  if (firstSeen.empty()) return;
  // From triangles to corners: 40 triangles need room for 120.
  for (size_t& n : perMaterial) n *= 3;
  // Looked up after the materials, as addSurfaceMesh does.
  roomForCorners(scene.meshNamed("Roads"), firstSeen, perMaterial, true);
}

void addSurfaceMesh(ExportScene& scene, const MeshData& mesh, const std::string& assetFolder) {
  const auto& vertices = mesh.solid.vertices;
  const auto& indices = mesh.solid.indices;
  if (indices.size() < 3) return;
  // First each triangle's material, so that every primitive's arrays are
  // sized once.
  std::vector<int32_t> materials;
  std::vector<size_t> perMaterial;
  if (!triangleMaterials(scene, mesh, assetFolder, materials, perMaterial)) return;
  for (size_t& n : perMaterial) n *= 3;
  // Looked up after the materials: meshNamed may grow the mesh list.
  ExportMesh& roads = scene.meshNamed("Roads");
  // Where reserveSurfaceMeshes has already made the room, this finds enough capacity and does not
  // reallocate.
  roomForCorners(roads, materials, perMaterial, false);
  for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
    const int32_t m = materials[t / 3];
    // Skipping the triangles marked -1 keeps the vertex reads below in range.
    if (m < 0) continue;
    ExportPrimitive& prim = roads.primitiveFor(m);
    // Taken from the same corner that chose the material, so texture and repeat length belong
    // together.
    const float scale = surfaceTextureScale(surfaceKindOf(vertices[indices[t]].material));
    for (int32_t k = 0; k < 3; ++k) {
      const MeshVertex& v = vertices[indices[t + k]];
      // The count before the push is the index of the position added next; this line has to stay
      // ahead of it.
      prim.indices.push_back(uint32_t(prim.positions.size()));
      prim.positions.push_back(v.pos);
      prim.normals.push_back(v.normal);
      prim.uvs.push_back(projectUv(v.pos, v.normal, scale));
    }
  }
}

void addTerrainMesh(ExportScene& scene, const Terrain& terrain, const std::string& assetFolder,
                    const std::vector<TunnelGeo>& tunnels) {
  if (terrain.resX < 1 || terrain.resZ < 1) return;
  ExportMaterial made;
  made.name = "Terrain";
  made.baseColor = vec4(0.46f, 0.7f, 0.32f, 1.0f);
  made.texture = scene.addImageFile(streetKitTexture(assetFolder, "T_Dirt_BaseColor.png"));
  made.extras = semanticExtras(kClassTerrain, kMaterialGrass);
  const int32_t material = scene.addMaterial("terrain", made);
  ExportPrimitive& prim = scene.meshNamed("Terrain").primitiveFor(material);

  const size_t samples = size_t(terrain.resX) * size_t(terrain.resZ);
  // Heights that do not match the grid size are ignored and the ground is taken as flat at 0,
  // which keeps the lookup below in range.
  const float* heights = terrain.heights.size() == samples ? terrain.heights.data() : nullptr;
  const bool fine = heights || !tunnels.empty();
  // A flat grid of 101 columns gets a step of 100 and keeps columns 0 and 100. The lower limit of
  // 1 keeps the loops advancing when there is a single column or row.
  const int32_t stepX = fine ? 1 : std::max(terrain.resX - 1, 1);
  const int32_t stepZ = fine ? 1 : std::max(terrain.resZ - 1, 1);

  // The number of samples the loops visit: (101 - 1) / 100 + 1 = 2. With a single row or column
  // the index count below is 0, and no triangle is made.
  const size_t columns = size_t((terrain.resX - 1) / stepX + 1);
  const size_t rowCount = size_t((terrain.resZ - 1) / stepZ + 1);
  prim.positions.reserve(prim.positions.size() + columns * rowCount);
  prim.normals.reserve(prim.normals.size() + columns * rowCount);
  prim.uvs.reserve(prim.uvs.size() + columns * rowCount);
  prim.indices.reserve(prim.indices.size() + 6 * (columns - 1) * (rowCount - 1));
  std::vector<uint8_t> hole;
  if (!tunnels.empty()) hole.reserve(columns * rowCount);
  int32_t perRow = 0;
  for (int32_t row = 0; row < terrain.resZ; row += stepZ) {
    perRow = 0;
    for (int32_t col = 0; col < terrain.resX; col += stepX, ++perRow) {
      const float x = terrain.originX + terrain.cell * float(col);
      const float z = terrain.originZ + terrain.cell * float(row);
      const float h = heights ? heights[size_t(row) * size_t(terrain.resX) + size_t(col)] : 0.0f;
      prim.positions.push_back(vec3(x, h - kTerrainDrop, z));
      prim.normals.push_back(terrain.normalAt(x, z));
      prim.uvs.push_back(vec2(x / kTerrainTextureScale, z / kTerrainTextureScale));
      // One flag per vertex, in the order of the positions. The undropped height is tested.
      if (!tunnels.empty()) hole.push_back(insideTunnel(tunnels, vec3(x, h, z)) ? 1 : 0);
    }
  }
  // Rows are derived from all the positions and the indices start at 0, so this needs the
  // "Terrain" primitive to be empty on entry.
  const uint32_t rows = uint32_t(prim.positions.size()) / uint32_t(std::max(perRow, 1));
  const uint32_t cols = uint32_t(perRow);
  auto holed = [&](uint32_t v) { return !hole.empty() && hole[v]; };
  for (uint32_t r = 1; r < rows; ++r) {
    for (uint32_t c = 1; c < cols; ++c) {
      // The corners of one cell: with 3 columns, r = c = 1 gives a = 0, b = 3, c2 = 4 and d = 1.
      // Both triangles are wound counter-clockwise seen from above.
      const uint32_t a = (r - 1) * cols + (c - 1), b = r * cols + (c - 1), c2 = r * cols + c,
                     d = (r - 1) * cols + c;
      // One corner in a tunnel drops a triangle, but the halves are tested apart: if only b is
      // holed, a, c2, d stays.
      if (!holed(a) && !holed(b) && !holed(c2)) prim.indices.insert(prim.indices.end(), {a, b, c2});
      if (!holed(a) && !holed(c2) && !holed(d)) prim.indices.insert(prim.indices.end(), {a, c2, d});
    }
  }
}

void ExportScene::addWaterMesh(const Terrain& terrain) {
  if (terrain.water.empty()) return;
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  terrain.buildWaterMesh(0, 0, terrain.resX - 1, terrain.resZ - 1, vertices, indices);
  // Returning before the material is made keeps an unused "Water" material and mesh out of the
  // scene.
  if (indices.empty()) return;
  ExportMaterial made;
  made.name = "Water";
  made.baseColor = vec4(0.08f, 0.3f, 0.34f, 0.75f);
  made.blend = 1;
  made.extras = semanticExtras(kClassWater, kMaterialWater);
  const int32_t material = addMaterial("water", made);
  ExportPrimitive& prim = meshNamed("Water").primitiveFor(material);
  for (const MeshVertex& v : vertices) {
    prim.positions.push_back(v.pos);
    // The surface is lit as level: the normals of the built vertices are not used.
    prim.normals.push_back(vec3(0.0f, 1.0f, 0.0f));
    prim.uvs.push_back(vec2(v.pos.x / kWaterTextureScale, v.pos.z / kWaterTextureScale));
  }
  // The indices are copied without an offset, so the "Water" primitive must have held no vertices
  // before this call.
  prim.indices.insert(prim.indices.end(), indices.begin(), indices.end());
}

}  // namespace tarvane
