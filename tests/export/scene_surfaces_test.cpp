// Road and junction surfaces, their materials and labels, the terrain grid
// and water, and the winding of every surface of a built scene.
#include "export/scene_surfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "export/export_scene.h"
#include "export/scene_model.h"
#include "export/sensor_tables.h"
#include "geometry/geo_fixtures.h"
#include "model/catalog.h"

using namespace tarvane;

namespace {

// A triangle in the plane y = 0 (winding up), all three vertices alike.
void addFlat(MeshData& mesh, float material, vec3 tint, vec3 normal = vec3(0, 1, 0)) {
  // The vertex count before adding is both the base of the new indices and the shift of the new
  // corners, so a second triangle uses 3, 4, 5 and starts at (3, 3, 3). No two triangles of a mesh
  // coincide.
  const uint32_t first = uint32_t(mesh.solid.vertices.size());
  for (vec3 p : {vec3(0, 0, 0), vec3(0, 0, 1), vec3(1, 0, 0)}) {
    MeshVertex v;
    v.pos = p + vec3(float(first));
    v.normal = normal;
    v.tint = tint;
    v.material = material;
    mesh.solid.vertices.push_back(v);
  }
  for (uint32_t i = 0; i < 3; ++i) mesh.solid.indices.push_back(first + i);
}

// A missing key throws from at(), which ends the test at once, before a wrong material can be
// compared.
const ExportMaterial& materialOf(const ExportScene& scene, const std::string& key) {
  return scene.materials[size_t(scene.materialsByKey.at(key))];
}

// Reports a missing mesh and returns an empty one, static so that the reference outlives the call.
// Callers take primitives.at(0), which then throws instead of reading past the end.
const ExportMesh& meshOf(const ExportScene& scene, const std::string& name) {
  for (const ExportMesh& m : scene.meshes)
    if (m.name == name) return m;
  static const ExportMesh none;
  ADD_FAILURE() << "no mesh " << name;
  return none;
}

}  // namespace

TEST(SceneSurfaces, MaterialNames) {
  const vec3 plain(1.0f);
  struct Case {
    int32_t surface;
    vec3 tint;
    const char* name;
  };
  // The kerb, structure and underside tints decide the name whatever the surface. Other tints are
  // looked up among the rows of their own surface with a small tolerance, so 1.005 still counts as
  // 1. A tint without a row gets the surface's general name: Asphalt for 0, Concrete for 1, Ground
  // for 2.
  const Case cases[] = {
      {0, kKerbTint, "Curb"},
      {2, kStructureTint, "Structure"},
      {1, kUndersideTint, "Underside"},
      {0, plain, "Asphalt"},
      {0, vec3(1.005f, 1.0f, 1.0f), "Asphalt"},
      {0, vec3(1.08f, 1.08f, 1.1f), "Parking_lane"},
      {0, vec3(1.55f, 0.62f, 0.55f), "Bus_lane"},
      {0, vec3(0.86f, 0.86f, 0.9f), "Tram_lane"},
      {1, plain, "Sidewalk"},  // the first concrete row with that tint
      {1, vec3(0.92f, 0.92f, 0.9f), "Barrier"},
      {2, vec3(0.55f, 0.72f, 0.38f), "Median"},
      {0, vec3(0.3f, 0.2f, 0.1f), "Asphalt"},
      {1, vec3(0.3f, 0.2f, 0.1f), "Concrete"},
      {2, vec3(0.3f, 0.2f, 0.1f), "Ground"},
      {2, plain, "Ground"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(surfaceMaterialName(c.surface, c.tint), c.name)
        << c.surface << " " << c.tint.x << " " << c.tint.y << " " << c.tint.z;
}

TEST(SceneSurfaces, WholeTrianglesOnly) {
  // Seven indices hold two triangles and one index over, which is dropped. With fewer than three
  // the scene must stay without a mesh, rather than get an empty one.
  for (auto [indices, triangles] : {std::pair{0u, 0u}, {2u, 0u}, {3u, 1u}, {7u, 2u}}) {
    MeshData mesh;
    addFlat(mesh, 0.0f, vec3(1.0f));
    addFlat(mesh, 0.0f, vec3(1.0f));
    addFlat(mesh, 0.0f, vec3(1.0f));
    // Cuts the nine indices of three triangles to the wanted number, while all the vertices stay.
    mesh.solid.indices.resize(indices);
    ExportScene scene;
    addSurfaceMesh(scene, mesh, "/a");
    if (triangles == 0) {
      EXPECT_TRUE(scene.meshes.empty()) << indices;
      continue;
    }
    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(scene.meshes[0].name, "Roads");
    // All the triangles have the same surface and tint, so they must share one primitive.
    ASSERT_EQ(scene.meshes[0].primitives.size(), 1u);
    const ExportPrimitive& p = scene.meshes[0].primitives[0];
    EXPECT_EQ(p.indices.size(), triangles * 3) << indices;
    EXPECT_EQ(p.positions.size(), triangles * 3) << indices;  // never shared
  }
}

TEST(SceneSurfaces, MaterialsByKindAndTint) {
  // The six triangles differ in the surface number, which is rounded and held to 0..2, and in the
  // tint, which is divided by its largest part when that exceeds 1. So (2, 1, 1) becomes (1, 0.5,
  // 0.5).
  MeshData mesh;
  addFlat(mesh, 0.0f, vec3(0.999f, 1.0f, 1.0f));
  addFlat(mesh, 0.2f, vec3(1.0f));               // rounds to asphalt
  addFlat(mesh, 0.0f, vec3(0.3f, 0.2f, 0.1f));   // no row, no structure
  addFlat(mesh, -4.0f, vec3(2.0f, 1.0f, 1.0f));  // clamped to asphalt, normalised
  addFlat(mesh, 1.0f, kKerbTint);
  addFlat(mesh, 7.0f, kStructureTint);  // clamped to ground
  ExportScene scene;
  addSurfaceMesh(scene, mesh, "/a");

  // Six triangles give five materials, as the first two fall together.
  EXPECT_EQ(scene.materialsByKey.size(), 5u);
  // The key is the surface and the tint to two decimals. 0.999 is written as 1.00, so the first
  // two triangles meet under it.
  const ExportMaterial& asphalt = materialOf(scene, "0_1.00_1.00_1.00");
  EXPECT_EQ(asphalt.name, "Asphalt");
  EXPECT_EQ(asphalt.baseColor, vec4(0.999f, 1.0f, 1.0f, 1.0f));  // the first triangle's
  EXPECT_EQ(asphalt.alphaMask, 0);
  EXPECT_EQ(asphalt.blend, 0);
  EXPECT_EQ(scene.images[size_t(asphalt.texture)].filePath,
            "/a/City Street Kit/Textures/T_Concrete_Asphalt_BaseColor.png");
  // The plain tint has a row, so its class comes from the lane type. The tint without a row
  // further down gets the general class of the surface.
  EXPECT_EQ(asphalt.extras,
            semanticExtras(laneSemanticClass(LaneDriving), surfaceSensorMaterial(0)));

  // Equal names get a number in order of arrival: Asphalt, Asphalt_1, Asphalt_2. The keys stay the
  // way to find a material.
  EXPECT_EQ(materialOf(scene, "0_0.30_0.20_0.10").name, "Asphalt_1");
  EXPECT_EQ(materialOf(scene, "0_0.30_0.20_0.10").extras,
            semanticExtras(surfaceSemanticClass(0), surfaceSensorMaterial(0)));
  // Normalised for the key and colour; named and labelled on the raw tint.
  const ExportMaterial& red = materialOf(scene, "0_1.00_0.50_0.50");
  EXPECT_EQ(red.name, "Asphalt_2");
  EXPECT_EQ(red.baseColor, vec4(1.0f, 0.5f, 0.5f, 1.0f));
  EXPECT_EQ(red.texture, asphalt.texture);

  const ExportMaterial& kerb = materialOf(scene, "1_1.00_1.00_0.98");
  // The name comes from the tint, while the texture and the sensor label follow surface 1.
  EXPECT_EQ(kerb.name, "Curb");
  EXPECT_EQ(kerb.extras["semantic"]["class"], "sidewalk");
  EXPECT_EQ(kerb.extras["sensor"]["material"], sensorMaterial(surfaceSensorMaterial(1)).name);
  EXPECT_EQ(scene.images[size_t(kerb.texture)].filePath,
            "/a/City Street Kit/Textures/T_Concrete_BaseColor.png");
  const ExportMaterial& structure = materialOf(scene, "2_0.78_0.78_0.76");
  EXPECT_EQ(structure.name, "Structure");
  // The tint also sets the class here: the triangle has the dirt texture of surface 2 but counts
  // as a bridge.
  EXPECT_EQ(structure.extras["semantic"]["class"], "bridge");
  EXPECT_EQ(scene.images[size_t(structure.texture)].filePath,
            "/a/City Street Kit/Textures/T_Dirt_BaseColor.png");
  // One image for each surface, shared by the materials that differ in tint alone.
  EXPECT_EQ(scene.images.size(), 3u);

  ASSERT_EQ(scene.meshes.size(), 1u);
  ASSERT_EQ(scene.meshes[0].primitives.size(), 5u);
  EXPECT_EQ(scene.meshes[0].primitives[0].indices.size(), 6u);  // both plain asphalt triangles
}

// Sized once for every mesh, the scene is the one the meshes give added in
// turn (materials, images and primitives in the same order), and no array
// holds more room than its elements.
TEST(SceneSurfaces, SizedOnceForAllMeshesTheScenesAreAlike) {
  std::vector<MeshData> meshes(4);
  // The kerb comes before the asphalt, so materials in order of first use differ from materials
  // sorted by surface.
  addFlat(meshes[0], 1.0f, kKerbTint);
  addFlat(meshes[0], 0.0f, vec3(1.0f));
  addFlat(meshes[0], 1.0f, kKerbTint);
  // The mesh has nine vertices, so index 99 names none and the triangle is left out. The counting
  // pass has to leave it out as well, or room would be kept for vertices that never come.
  meshes[0].solid.indices.push_back(99);  // a triangle naming a missing vertex
  meshes[0].solid.indices.push_back(0);
  meshes[0].solid.indices.push_back(1);
  addFlat(meshes[2], 2.0f, kStructureTint);  // meshes[1] is empty
  addFlat(meshes[2], 0.0f, vec3(1.0f));
  // i % 3 walks through the surfaces 0, 1, 2, 0, 1, so these five triangles add three materials,
  // two of them used twice.
  for (int32_t i = 0; i < 5; ++i) addFlat(meshes[3], float(i % 3), vec3(0.3f, 0.2f, 0.1f));
  std::vector<const MeshData*> all;
  for (const MeshData& m : meshes) all.push_back(&m);

  ExportScene inTurn, sized;
  for (const MeshData& m : meshes) addSurfaceMesh(inTurn, m, "/a");
  // Must come before the meshes are added and sees all of them together, because its totals span
  // the whole list.
  reserveSurfaceMeshes(sized, all, "/a");
  for (const MeshData& m : meshes) addSurfaceMesh(sized, m, "/a");

  ASSERT_EQ(sized.materials.size(), inTurn.materials.size());
  for (size_t i = 0; i < sized.materials.size(); ++i)
    EXPECT_EQ(sized.materials[i].name, inTurn.materials[i].name) << i;
  ASSERT_EQ(sized.images.size(), inTurn.images.size());
  for (size_t i = 0; i < sized.images.size(); ++i)
    EXPECT_EQ(sized.images[i].filePath, inTurn.images[i].filePath) << i;
  ASSERT_EQ(sized.meshes.size(), 1u);
  ASSERT_EQ(inTurn.meshes.size(), 1u);
  const auto& a = sized.meshes[0].primitives;
  const auto& b = inTurn.meshes[0].primitives;
  ASSERT_EQ(a.size(), b.size());
  // Kerb, plain asphalt and structure, then the unlisted tint on each of the three surfaces. The
  // repeats join primitives that are already there.
  EXPECT_EQ(a.size(), 6u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].material, b[i].material) << i;
    EXPECT_EQ(a[i].positions, b[i].positions) << i;
    EXPECT_EQ(a[i].normals, b[i].normals) << i;
    EXPECT_EQ(a[i].uvs, b[i].uvs) << i;
    EXPECT_EQ(a[i].indices, b[i].indices) << i;
    // Equal capacity and size mean that the count made beforehand was exact. A count too low would
    // make the vector grow and usually leave spare room, and one too high would leave room unused.
    EXPECT_EQ(a[i].positions.capacity(), a[i].positions.size()) << i;
    EXPECT_EQ(a[i].normals.capacity(), a[i].normals.size()) << i;
    EXPECT_EQ(a[i].uvs.capacity(), a[i].uvs.size()) << i;
    EXPECT_EQ(a[i].indices.capacity(), a[i].indices.size()) << i;
  }

  // No whole triangle: nothing is made.
  MeshData broken;
  addFlat(broken, 0.0f, vec3(1.0f));
  // Points the only triangle at a vertex that isn't there, as the mesh has three.
  broken.solid.indices[2] = 7;
  ExportScene none;
  reserveSurfaceMeshes(none, {&broken, &meshes[1]}, "/a");
  EXPECT_TRUE(none.meshes.empty());
  EXPECT_TRUE(none.materials.empty());
}

TEST(SceneSurfaces, TextureCoordinatesByNormal) {
  struct Case {
    float material;
    vec3 normal;
    vec2 uv;  // of the point (1, 2, 3) times the scale
  };
  // The axis where the normal is longest is dropped: y leaves (x, z), x leaves (z, -y) and z
  // leaves (x, -y). The sign of the normal makes no difference. For (1, 2, 3) and a normal along x
  // that is (3, -2), which on asphalt is divided by 7.
  const Case cases[] = {
      {0.0f, {0, 1, 0}, {1, 3}},
      {0.0f, {0, -1, 0}, {1, 3}},
      {0.0f, {1, 0, 0}, {3, -2}},
      {1.0f, {-1, 0, 0}, {3, -2}},
      {2.0f, {0, 0, 1}, {1, -2}},
      {0.0f, {0.6f, 0.6f, 0.5f}, {1, 3}},    // y wins ties
      {0.0f, {-0.8f, 0.1f, 0.8f}, {3, -2}},  // x wins ties with z
  };
  for (const Case& c : cases) {
    MeshData mesh;
    addFlat(mesh, c.material, vec3(1.0f), c.normal);
    // The triangle's own plane is the same in each case, so the results can differ only through
    // the normals stored in its vertices.
    mesh.solid.vertices[0].pos = vec3(1, 2, 3);
    ExportScene scene;
    addSurfaceMesh(scene, mesh, "/a");
    const float s = surfaceTextureScale(int32_t(c.material));
    const vec2 uv = scene.meshes[0].primitives[0].uvs[0];
    EXPECT_NEAR(uv.x, c.uv.x / s, 1e-6f) << c.normal.x << c.normal.y << c.normal.z;
    EXPECT_NEAR(uv.y, c.uv.y / s, 1e-6f) << c.normal.x << c.normal.y << c.normal.z;
  }
  EXPECT_EQ(surfaceTextureScale(0), 7.0f);
  EXPECT_EQ(surfaceTextureScale(1), 3.5f);
  EXPECT_EQ(surfaceTextureScale(2), 9.0f);
}

TEST(SceneSurfaces, FlatTerrainIsFourCorners) {
  Terrain terrain;  // 513 x 513, flat
  ExportScene scene;
  addTerrainMesh(scene, terrain, "/a", {});
  const ExportMaterial& m = materialOf(scene, "terrain");
  EXPECT_EQ(m.name, "Terrain");
  EXPECT_EQ(m.baseColor, vec4(0.46f, 0.7f, 0.32f, 1.0f));
  EXPECT_EQ(scene.images[size_t(m.texture)].filePath,
            "/a/City Street Kit/Textures/T_Dirt_BaseColor.png");
  EXPECT_EQ(m.extras, semanticExtras(10, 2));
  const ExportPrimitive& p = meshOf(scene, "Terrain").primitives.at(0);
  // The corners run along x first and then z: 0 and 1 on the near edge, 2 and 3 on the far one.
  // The whole surface lies 0.04 below the terrain's height of 0.
  EXPECT_EQ(
      p.positions,
      (std::vector<vec3>{
          {-512, -0.04f, -512}, {512, -0.04f, -512}, {-512, -0.04f, 512}, {512, -0.04f, 512}}));
  // From corner 0 along z to 2 and then across to 3 turns so that the face points up.
  EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 2, 3, 0, 3, 1}));
  EXPECT_EQ(p.normals, std::vector<vec3>(4, vec3(0, 1, 0)));
  // The coordinates are the position over 9, the texture scale of ground.
  EXPECT_EQ(p.uvs[3], vec2(512.0f / 9.0f, 512.0f / 9.0f));

  // Any tunnel makes every sample count.
  TunnelGeo far;
  // The tunnel lies far outside the terrain, which ends at x 512, so it cuts no hole and the
  // triangle count below is that of the full grid.
  far.axis = {vec3(5000, 0, 0), vec3(5002, 0, 0)};
  far.across = {vec3(0, 0, 1), vec3(0, 0, 1)};
  far.radius = 4.0f;
  ExportScene fine;
  addTerrainMesh(fine, terrain, "/a", {far});
  const ExportPrimitive& q = meshOf(fine, "Terrain").primitives.at(0);
  EXPECT_EQ(q.positions.size(), 513u * 513u);
  // 513 samples a side make 512 cells a side, each with two triangles and so six indices.
  EXPECT_EQ(q.indices.size(), 512u * 512u * 6u);
}

TEST(SceneSurfaces, TerrainHeightsAndTunnelHoles) {
  Terrain terrain;
  // Five samples of cell 2 from -4 reach to 4 each way, which puts sample 12 at the origin, the
  // middle of the grid.
  terrain.resX = 5;
  terrain.resZ = 5;
  terrain.cell = 2.0f;
  terrain.originX = -4.0f;
  terrain.originZ = -4.0f;
  float* h = terrain.mutableHeights();
  // Each height is different, so a swapped row and column would show up. The middle sample gets 12
  // * 0.1 = 1.2.
  for (int32_t i = 0; i < 25; ++i) h[i] = float(i) * 0.1f;
  // The heights are written through a plain pointer, so the range has to be brought up to date by
  // hand.
  terrain.updateHeightRange();
  ExportScene scene;
  addTerrainMesh(scene, terrain, "/a", {});
  const ExportPrimitive& p = meshOf(scene, "Terrain").primitives.at(0);
  ASSERT_EQ(p.positions.size(), 25u);
  // 4 * 4 cells with two triangles each are 32.
  EXPECT_EQ(p.indices.size(), 32u * 3u);
  // Sample 7 is 1 * 5 + 2, so x is -4 + 2 * 2 = 0 and z is -4 + 1 * 2 = -2.
  EXPECT_EQ(p.positions[7], vec3(0.0f, 0.7f - 0.04f, -2.0f));  // row 1, column 2
  EXPECT_EQ(p.normals[7], terrain.normalAt(0.0f, -2.0f));

  // A short tube around the centre sample (height 1.2) takes the six
  // triangles that use it.
  TunnelGeo tube;
  // The axis runs through the middle sample at its own height. With radius 0.5 the tube holds that
  // sample and no other, as the next ones are 2 away.
  tube.axis = {vec3(-0.5f, 1.2f, 0), vec3(0.5f, 1.2f, 0)};
  tube.across = {vec3(0, 0, 1), vec3(0, 0, 1)};
  tube.radius = 0.5f;
  tube.minX = -2.0f;
  tube.maxX = 2.0f;
  tube.minZ = -1.5f;
  tube.maxZ = 1.5f;
  ExportScene holed;
  addTerrainMesh(holed, terrain, "/a", {tube});
  const ExportPrimitive& q = meshOf(holed, "Terrain").primitives.at(0);
  EXPECT_EQ(q.positions.size(), 25u);
  // 32 triangles less the six that meet at the middle sample. The sample itself stays in the
  // positions, so the numbering of the others doesn't shift.
  EXPECT_EQ(q.indices.size(), 26u * 3u);
  for (uint32_t i : q.indices) EXPECT_NE(i, 12u);
}

TEST(SceneSurfaces, Water) {
  Terrain terrain;
  terrain.resX = 4;
  terrain.resZ = 3;
  terrain.cell = 10.0f;
  terrain.originX = 0.0f;
  terrain.originZ = 0.0f;
  ExportScene none;
  // Both calls must leave the scene untouched, so one scene serves for the two cases.
  none.addWaterMesh(terrain);  // no water levels
  terrain.mutableWater();      // all dry
  none.addWaterMesh(terrain);
  EXPECT_TRUE(none.materials.empty());
  EXPECT_TRUE(none.meshes.empty());

  // Sample 0 is a corner of the grid and touches a single cell, so one wet sample gives one square
  // of water.
  terrain.mutableWater()[0] = 1.5f;
  ExportScene scene;
  scene.addWaterMesh(terrain);
  const ExportMaterial& m = materialOf(scene, "water");
  EXPECT_EQ(m.name, "Water");
  EXPECT_EQ(m.baseColor, vec4(0.08f, 0.3f, 0.34f, 0.75f));
  // -1 means no texture. The look comes from the colour alone, whose alpha of 0.75 needs blend.
  EXPECT_EQ(m.texture, -1);
  EXPECT_EQ(m.blend, 1);
  EXPECT_EQ(m.extras, semanticExtras(23, 12));
  const ExportPrimitive& p = meshOf(scene, "Water").primitives.at(0);
  ASSERT_EQ(p.positions.size(), 4u);  // the one cell with a wet corner
  EXPECT_EQ(p.indices.size(), 6u);
  EXPECT_EQ(p.normals, std::vector<vec3>(4, vec3(0, 1, 0)));
  for (size_t i = 0; i < 4; ++i) {
    // All four corners take the level of the wet one, so the square is flat although its other
    // three samples are dry.
    EXPECT_EQ(p.positions[i].y, 1.5f);
    EXPECT_EQ(p.uvs[i], vec2(p.positions[i].x / 10.0f, p.positions[i].z / 10.0f));
  }
}

// Every triangle of every surface faces the side its normals point to, and
// every normal is a unit vector.
TEST(SceneSurfaces, EverySurfaceWindsToItsNormals) {
  TJunction map;
  Network& net = map.net;
  Terrain& terrain = net.terrain;
  // 41 samples of cell 4 from -80 reach to 80.
  terrain.resX = terrain.resZ = 41;
  terrain.cell = 4.0f;
  terrain.originX = terrain.originZ = -80.0f;
  float* h = terrain.mutableHeights();
  float* w = terrain.mutableWater();
  for (int32_t z = 0; z < 41; ++z)
    for (int32_t x = 0; x < 41; ++x) {
      const float px = -80.0f + 4.0f * float(x), pz = -80.0f + 4.0f * float(z);
      // East of x 10 the ground is a ridge along x: 12 high at z 0 and 12 / e, about 4.4, at z 20.
      // Elsewhere it lies at -1, so the surface has both slopes and flat parts.
      h[z * 41 + x] = px > 10.0f ? 12.0f * std::exp(-(pz * pz) / 400.0f) : -1.0f;
      // The water stands in one corner at -0.5, half a unit above the ground there.
      if (px < -60.0f && pz < -60.0f) w[z * 41 + x] = -0.5f;
    }
  terrain.updateHeightRange();
  Tunnel tunnel;
  tunnel.id = net.nextId++;
  tunnel.road = map.east;
  tunnel.s0 = 20.0f;
  tunnel.s1 = 45.0f;
  net.tunnels.push_back(tunnel);
  Sign sign;
  sign.id = net.nextId++;
  sign.road = map.west;
  sign.s = 20.0f;
  sign.lateral = 5.0f;
  sign.kind = signKindIndex("stop");
  net.signs.push_back(sign);
  Decal arrow;
  arrow.id = net.nextId++;
  arrow.road = map.west;
  arrow.s = 30.0f;
  arrow.t = -1.75f;
  net.decals.push_back(arrow);
  GeoCache cache = windowlessCache();
  cache.update(net);
  // The map must really have a tunnel and a junction surface, or the loop below would pass without
  // having seen either.
  ASSERT_FALSE(cache.tunnels.empty());
  ASSERT_FALSE(cache.findJunction(map.centre)->mesh.solid.indices.empty());

  const ExportScene scene = buildExportScene(net, cache, "/a", SceneOptions{});
  std::vector<std::string> names;
  for (const ExportMesh& mesh : scene.meshes) {
    names.push_back(mesh.name);
    for (const ExportPrimitive& p : mesh.primitives) {
      for (const vec3& n : p.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f) << mesh.name;
      int32_t flat = 0;
      for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
        const vec3 a = p.positions[p.indices[i]], b = p.positions[p.indices[i + 1]],
                   c = p.positions[p.indices[i + 2]];
        // The sum of the three normals is enough, since only the sign of its dot product with the
        // face is used.
        const vec3 n =
            p.normals[p.indices[i]] + p.normals[p.indices[i + 1]] + p.normals[p.indices[i + 2]];
        // The cross product follows the order of the corners, so swapping two of them turns it
        // round. Its length is twice the triangle's area.
        const vec3 face = glm::cross(b - a, c - a);
        // A triangle without area has no side to face, so it is counted instead of checked.
        if (glm::length(face) < 1e-9f) {
          ++flat;
          continue;
        }
        ASSERT_GT(glm::dot(n, face), 0.0f) << mesh.name << " triangle " << i / 3;
      }
      // At most one triangle in ten may be without area, and a primitive of fewer than ten may
      // have none. Otherwise a surface that collapsed would escape the check above.
      EXPECT_LE(flat * 10, int32_t(p.indices.size()) / 3) << mesh.name;  // hardly any
    }
  }
  // Each layer must be present by name, as a layer that was missing would have passed the loop
  // unchecked.
  for (const char* expected :
       {"Terrain", "Water", "Roads", "Markings_centre_line", "Markings_arrow", "Signs"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}
