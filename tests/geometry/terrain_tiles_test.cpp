#include "geometry/terrain_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "geo_fixtures.h"

using namespace tarvane;

namespace {

constexpr float kDry = std::numeric_limits<float>::quiet_NaN();
const vec3 kGrass(0.46f, 0.70f, 0.32f);
const vec3 kEarth(0.80f, 0.68f, 0.54f);

// resX x resZ samples, 1 m apart from the origin, with heights from f.
template <typename F>
Terrain gridOf(int32_t resX, int32_t resZ, F f) {
  Terrain t;
  t.resX = resX;
  t.resZ = resZ;
  t.cell = 1.0f;
  t.originX = t.originZ = 0.0f;
  float* h = t.mutableHeights();
  for (int32_t z = 0; z < resZ; ++z)
    for (int32_t x = 0; x < resX; ++x) h[size_t(z) * size_t(resX) + size_t(x)] = f(x, z);
  t.updateHeightRange();
  return t;
}

Terrain flatGrid(int32_t resX, int32_t resZ) {
  Terrain t;
  t.resX = resX;
  t.resZ = resZ;
  t.cell = 1.0f;
  t.originX = t.originZ = 0.0f;
  return t;
}

void setWater(Terrain& t, int32_t x, int32_t z, float level) {
  t.mutableWater()[size_t(z) * size_t(t.resX) + size_t(x)] = level;
}

// Plan-upward component of each triangle's winding normal.
std::vector<float> faceUps(const Mesh& m, size_t firstIndex, size_t endIndex) {
  std::vector<float> ups;
  for (size_t i = firstIndex; i + 2 < endIndex; i += 3) {
    const vec3 a = m.vertices[m.indices[i]].pos;
    const vec3 b = m.vertices[m.indices[i + 1]].pos;
    const vec3 c = m.vertices[m.indices[i + 2]].pos;
    ups.push_back(glm::cross(b - a, c - a).y);
  }
  return ups;
}

// GPU hooks that keep a copy of every upload, keyed by the mesh's id.
struct GpuCapture {
  static inline std::map<uint32_t, Mesh> meshes;
  static inline int uploads = 0;
  static inline uint32_t nextId = 1;

  GpuCapture() {
    meshes.clear();
    uploads = 0;
    GpuMeshHooks hooks;
    hooks.upload = [](GpuMesh& m, std::span<const MeshVertex> vertices,
                      std::span<const uint32_t> indices) {
      ++uploads;
      if (m.vao == 0) m.vao = nextId++;
      m.indexCount = int32_t(indices.size());
      Mesh& mesh = meshes[m.vao];
      mesh.vertices.assign(vertices.begin(), vertices.end());
      mesh.indices.assign(indices.begin(), indices.end());
    };
    hooks.uploadDecals = [](GpuMesh&, std::span<const DecalVertex>, std::span<const uint32_t>) {};
    hooks.release = [](GpuMesh& m) { m = GpuMesh{}; };
    setGpuMeshHooks(hooks);
  }
  ~GpuCapture() { setGpuMeshHooks(GpuMeshHooks{}); }

  static const Mesh& of(const GpuMesh& m) { return meshes.at(m.vao); }
};

// The tile grid the update pass chose for a terrain.
GeoCache cacheFor(const Network& net, bool gpu) {
  GeoCache cache;
  cache.gpuUpload = gpu;
  cache.update(net);
  return cache;
}

}  // namespace

TEST(TerrainTiles, TilesCoverTheGridWithSharedEdges) {
  struct Case {
    int32_t resX, resZ, size, tilesX, tilesZ;
  };
  const Case cases[] = {
      {513, 513, 32, 16, 16}, {2049, 2049, 96, 22, 22}, {43, 33, 32, 2, 1},
      {500, 70, 32, 16, 3},   {2, 2, 32, 1, 1},         {1, 40, 32, 0, 2},
  };
  for (const Case& c : cases) {
    Network net;
    net.terrain.resX = c.resX;
    net.terrain.resZ = c.resZ;
    const GeoCache cache = cacheFor(net, false);
    ASSERT_EQ(cache.tileSize, c.size) << c.resX;
    ASSERT_EQ(cache.tilesX, c.tilesX) << c.resX;
    ASSERT_EQ(cache.tilesZ, c.tilesZ) << c.resZ;
    if (c.tilesX == 0) {
      EXPECT_TRUE(terrainTileExtent(net.terrain, cache.tileSize, 0, 0).empty());
      continue;
    }
    for (int32_t j = 0; j < cache.tilesZ; ++j) {
      int32_t edge = 0;  // where the previous tile of the row ended
      for (int32_t i = 0; i < cache.tilesX; ++i) {
        const TileExtent e = terrainTileExtent(net.terrain, cache.tileSize, i, j);
        ASSERT_FALSE(e.empty()) << i << "," << j;
        EXPECT_EQ(e.x0, edge);
        EXPECT_EQ(e.z0, j * c.size);
        EXPECT_LE(e.x1 - e.x0, c.size);
        edge = e.x1;
      }
      EXPECT_EQ(edge, c.resX - 1) << "the last tile ends at the grid's edge";
    }
    const TileExtent last = terrainTileExtent(net.terrain, cache.tileSize, 0, cache.tilesZ - 1);
    EXPECT_EQ(last.z1, c.resZ - 1);
    // Off the grid: nothing, even where the sample index would not fit an int.
    EXPECT_TRUE(terrainTileExtent(net.terrain, cache.tileSize, cache.tilesX, 0).empty());
    EXPECT_TRUE(terrainTileExtent(net.terrain, cache.tileSize, 0, cache.tilesZ).empty());
    EXPECT_TRUE(terrainTileExtent(net.terrain, cache.tileSize, -1, 0).empty());
    EXPECT_TRUE(terrainTileExtent(net.terrain, cache.tileSize, 1 << 30, 0).empty());
  }
}

TEST(TerrainTiles, GroundTintFollowsTheSlope) {
  struct Case {
    float ny;
    vec3 tint;
  };
  const vec3 half = (kGrass + kEarth) * 0.5f;
  const Case cases[] = {{1.0f, kGrass}, {0.88f, kGrass}, {0.95f, kGrass}, {0.58f, kEarth},
                        {0.3f, kEarth}, {0.0f, kEarth},  {0.73f, half}};
  for (const Case& c : cases) {
    const vec3 n(std::sqrt(1.0f - c.ny * c.ny), c.ny, 0.0f);
    const vec3 t = groundTint(n);
    if (c.ny == 0.73f) {
      EXPECT_NEAR(t.x, c.tint.x, 1e-5f);
      EXPECT_NEAR(t.y, c.tint.y, 1e-5f);
      EXPECT_NEAR(t.z, c.tint.z, 1e-5f);
    } else {
      EXPECT_EQ(t, c.tint) << c.ny;  // exactly, not nearly
    }
  }
}

TEST(TerrainTiles, GroundWithoutHeightsIsFlatWithBorderSkirts) {
  const Terrain t = flatGrid(65, 65);  // two 32-cell tiles each way
  struct Case {
    int32_t i, j;
    int32_t skirtSides;
  };
  // Each tile touches the border on two sides.
  const Case cases[] = {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}};
  for (const Case& c : cases) {
    Mesh m;
    buildTileGround(t, terrainTileExtent(t, 32, c.i, c.j), m);
    const size_t surface = 33 * 33;
    ASSERT_EQ(m.vertices.size(), surface + size_t(c.skirtSides) * 32 * 4);
    ASSERT_EQ(m.indices.size(), 32u * 32 * 6 + size_t(c.skirtSides) * 32 * 6);
    for (size_t k = 0; k < surface; ++k) {
      EXPECT_EQ(m.vertices[k].pos.y, -0.04f);
      EXPECT_EQ(m.vertices[k].normal, vec3(0.0f, 1.0f, 0.0f));
      EXPECT_EQ(m.vertices[k].tint, kGrass);
      EXPECT_EQ(m.vertices[k].material, 2.0f);
    }
    float lowest = 0.0f;
    for (size_t k = surface; k < m.vertices.size(); ++k)
      lowest = std::min(lowest, m.vertices[k].pos.y);
    EXPECT_FLOAT_EQ(lowest, -1.54f);
    for (float up : faceUps(m, 0, 32u * 32 * 6)) EXPECT_GT(up, 0.0f) << "surface faces up";
  }
  // A tile inside a larger grid has no skirts.
  const Terrain big = flatGrid(129, 129);
  Mesh inner;
  buildTileGround(big, terrainTileExtent(big, 32, 1, 2), inner);
  EXPECT_EQ(inner.vertices.size(), 33u * 33);
  EXPECT_EQ(inner.vertices.front().pos, vec3(32.0f, -0.04f, 64.0f));
  EXPECT_EQ(inner.vertices.back().pos, vec3(64.0f, -0.04f, 96.0f));
}

TEST(TerrainTiles, GroundFollowsTheHeights) {
  // A ramp up along x, gentle then steep: grass below x = 8, earth above.
  Terrain t =
      gridOf(17, 17, [](int32_t x, int32_t) { return x < 8 ? 0.5f * x : 4.0f * x - 28.0f; });
  t.originX = 100.0f;
  t.originZ = -50.0f;
  t.cell = 2.0f;
  Mesh m;
  const TileExtent e = terrainTileExtent(t, 32, 0, 0);
  ASSERT_EQ(e.x1, 16);
  buildTileGround(t, e, m);
  auto at = [&](int32_t x, int32_t z) { return m.vertices[size_t(z) * 17 + size_t(x)]; };
  EXPECT_EQ(at(3, 5).pos, vec3(106.0f, 1.5f - 0.04f, -40.0f));
  EXPECT_EQ(at(3, 5).tint, kGrass);
  EXPECT_EQ(at(12, 5).tint, kEarth);
  // Interior: central difference over two cells.
  const vec3 n = at(3, 5).normal;
  EXPECT_NEAR(n.x, -1.0f / std::sqrt(17.0f), 1e-6f);
  EXPECT_NEAR(n.y, 4.0f / std::sqrt(17.0f), 1e-6f);
  // Border: the clamped side counts as level.
  const vec3 edge = at(0, 5).normal;
  EXPECT_NEAR(edge.x, -0.5f / std::sqrt(16.25f), 1e-6f);
  // Skirts: after the surface, the low-z side first, each quad top p, top q,
  // bottom q, bottom p, reaching 1.5 m below the lower of 0 and the ground.
  const MeshVertex* s = &m.vertices[17 * 17];
  EXPECT_EQ(s[0].normal, vec3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(s[0].tint, vec3(0.46f, 0.38f, 0.30f));
  EXPECT_EQ(s[0].pos.y, -0.04f);
  EXPECT_EQ(s[1].pos.y, 0.5f - 0.04f);
  EXPECT_FLOAT_EQ(s[2].pos.y, -1.54f);
  EXPECT_EQ(s[2].pos.x, s[1].pos.x);
  EXPECT_EQ(s[3].pos.x, s[0].pos.x);
  const MeshVertex* highX = &m.vertices[17 * 17 + 3 * 16 * 4];
  EXPECT_EQ(highX[0].normal, vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(highX[0].pos.y, 36.0f - 0.04f);
  EXPECT_FLOAT_EQ(highX[2].pos.y, -1.5f) << "high ground: down to 1.5 m below 0";
}

TEST(TerrainTiles, CoarseLatticeEndsAtTheTileEdge) {
  const Terrain t = flatGrid(43, 33);  // the second tile of a row holds 10 cells
  struct Case {
    int32_t i;
    std::vector<float> xs;
  };
  const Case cases[] = {{0, {0, 4, 8, 12, 16, 20, 24, 28, 32}}, {1, {32, 36, 40, 42}}};
  for (const Case& c : cases) {
    Mesh m;
    buildTileCoarse(t, terrainTileExtent(t, 32, c.i, 0), m);
    const size_t cols = c.xs.size();
    const size_t rows = 9;
    const size_t lattice = cols * rows;
    const size_t skirtQuads = 2 * (cols - 1) + 2 * (rows - 1);
    ASSERT_EQ(m.vertices.size(), lattice + 4 * skirtQuads);
    ASSERT_EQ(m.indices.size(), (cols - 1) * (rows - 1) * 6 + 12 * skirtQuads);
    for (size_t k = 0; k < cols; ++k) {
      EXPECT_EQ(m.vertices[k].pos.x, c.xs[k]);
      EXPECT_EQ(m.vertices[lattice - cols + k].pos.z, 32.0f) << "last row at the far edge";
    }
    EXPECT_EQ(m.vertices[0].pos.y, -0.04f);
    for (float up : faceUps(m, 0, (cols - 1) * (rows - 1) * 6)) EXPECT_GT(up, 0.0f);
    // Skirts hang 2 m and are closed from both sides.
    const MeshVertex* s = &m.vertices[lattice];
    EXPECT_EQ(s[2].pos, s[1].pos - vec3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(s[3].pos, s[0].pos - vec3(0.0f, 2.0f, 0.0f));
    const uint32_t* q = &m.indices[(cols - 1) * (rows - 1) * 6];
    const uint32_t n = uint32_t(lattice);
    const std::vector<uint32_t> quad(q, q + 12);
    EXPECT_EQ(quad, (std::vector<uint32_t>{n, n + 1, n + 2, n, n + 2, n + 3, n, n + 2, n + 1, n,
                                           n + 3, n + 2}));
  }
}

TEST(TerrainTiles, CoarseGroundTakesTheLowestNearbySample) {
  // A pit at (6, 4) and a spike at (12, 4): the coarse lattice must not hide
  // the pit nor rise with the spike.
  const Terrain t = gridOf(33, 33, [](int32_t x, int32_t z) {
    if (x == 6 && z == 4) return -3.0f;
    if (x == 12 && z == 4) return 5.0f;
    return 1.0f;
  });
  Mesh m;
  buildTileCoarse(t, terrainTileExtent(t, 32, 0, 0), m);
  auto at = [&](int32_t x, int32_t z) { return m.vertices[size_t(z / 4) * 9 + size_t(x / 4)]; };
  EXPECT_FLOAT_EQ(at(4, 4).pos.y, -3.04f);
  EXPECT_FLOAT_EQ(at(8, 4).pos.y, -3.04f);
  EXPECT_FLOAT_EQ(at(0, 4).pos.y, 0.96f);
  EXPECT_FLOAT_EQ(at(12, 4).pos.y, 0.96f);
  // Normals from samples four away: the spike leans the vertex beside it.
  EXPECT_EQ(at(12, 4).normal, vec3(0.0f, 1.0f, 0.0f));
  EXPECT_LT(at(8, 4).normal.x, 0.0f);
}

TEST(TerrainTiles, WaterQuadsOverWetCells) {
  struct Case {
    const char* name;
    float levels[4];  // corners (0,0), (1,0), (1,1), (0,1) of the one cell
    float ground;
    bool quad;
    float heights[4];
  };
  const Case cases[] = {
      {"dry", {kDry, kDry, kDry, kDry}, 0.0f, false, {}},
      {"one wet corner", {kDry, kDry, 2.0f, kDry}, 0.0f, true, {2.0f, 2.0f, 2.0f, 2.0f}},
      {"two wet", {1.0f, kDry, 3.0f, kDry}, 0.0f, true, {1.0f, 2.0f, 3.0f, 2.0f}},
      {"all wet", {1.0f, 2.0f, 3.0f, 4.0f}, 0.0f, true, {1.0f, 2.0f, 3.0f, 4.0f}},
      {"below ground", {1.0f, 1.0f, 1.0f, 1.0f}, 3.0f, true, {1.0f, 1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Terrain t = gridOf(2, 2, [&](int32_t, int32_t) { return c.ground; });
    t.cell = 2.0f;
    t.originX = 10.0f;
    setWater(t, 0, 0, c.levels[0]);
    setWater(t, 1, 0, c.levels[1]);
    setWater(t, 1, 1, c.levels[2]);
    setWater(t, 0, 1, c.levels[3]);
    std::vector<MeshVertex> v;
    std::vector<uint32_t> idx;
    t.buildWaterMesh(0, 0, 1, 1, v, idx);
    if (!c.quad) {
      EXPECT_TRUE(v.empty() && idx.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(v.size(), 4u) << c.name;
    EXPECT_EQ(idx, (std::vector<uint32_t>{0, 3, 2, 0, 2, 1})) << c.name;
    const vec2 plan[4] = {{10, 0}, {12, 0}, {12, 2}, {10, 2}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(v[k].pos, vec3(plan[k].x, c.heights[k], plan[k].y)) << c.name << k;
      EXPECT_EQ(v[k].normal, vec3(0.0f, 1.0f, 0.0f));
      EXPECT_EQ(v[k].tint, vec3(c.heights[k] - c.ground, 0.0f, 0.0f)) << c.name << k;
      EXPECT_EQ(v[k].material, 0.0f);
    }
    Mesh m;
    m.vertices.assign(v.begin(), v.end());
    m.indices.assign(idx.begin(), idx.end());
    for (float up : faceUps(m, 0, idx.size())) EXPECT_GT(up, 0.0f) << c.name;
  }
}

TEST(TerrainTiles, WaterMeshAppendsAndStaysOnTheGrid) {
  Terrain t = flatGrid(6, 5);  // 5 x 4 cells, no heights: depth is the level
  t.mutableWater();
  setWater(t, 5, 4, 1.5f);       // far corner: one cell
  setWater(t, 0, 0, 0.5f);       // near corner: one cell
  std::vector<MeshVertex> v(3);  // something already in the mesh
  std::vector<uint32_t> idx{0, 1, 2};
  t.buildWaterMesh(0, 0, 3, 3, v, idx);
  ASSERT_EQ(v.size(), 3u + 4u);
  EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 2, 3, 6, 5, 3, 5, 4}));
  EXPECT_EQ(v[3].tint.x, 0.5f);
  // A request wider than the grid is held to it; no request reads past it.
  const int32_t huge = std::numeric_limits<int32_t>::max();
  const int32_t tiny = std::numeric_limits<int32_t>::min();
  struct Range {
    int32_t x0, z0, x1, z1;
    size_t quads;
  };
  const Range ranges[] = {{-10, -10, 100, 100, 2}, {tiny, tiny, huge, huge, 2},
                          {4, 3, 5, 4, 1},         {0, 0, 5, 0, 0},
                          {3, 3, 1, 4, 0},         {0, 4, 5, 9, 0}};
  for (const Range& r : ranges) {
    std::vector<MeshVertex> w;
    std::vector<uint32_t> wi;
    t.buildWaterMesh(r.x0, r.z0, r.x1, r.z1, w, wi);
    EXPECT_EQ(w.size(), 4 * r.quads) << r.x0 << "," << r.z0;
    EXPECT_EQ(wi.size(), 6 * r.quads);
  }
  // No water, or a water array that does not fit the grid: nothing.
  Terrain none = flatGrid(6, 5);
  Terrain stale = t;
  stale.resX = 40;
  for (const Terrain* u : {&none, &stale}) {
    std::vector<MeshVertex> w;
    std::vector<uint32_t> wi;
    u->buildWaterMesh(0, 0, u->resX - 1, u->resZ - 1, w, wi);
    EXPECT_TRUE(w.empty());
  }
}

TEST(TerrainTiles, HeadlessCacheRecordsOnlyWaterCounts) {
  GpuCapture gpu;
  Network net;
  net.terrain = flatGrid(65, 65);  // 2 x 2 tiles of 32 cells
  net.terrain.mutableWater();
  for (int32_t z = 40; z <= 50; ++z)
    for (int32_t x = 40; x <= 50; ++x) setWater(net.terrain, x, z, 1.0f);
  GeoCache cache = cacheFor(net, false);
  EXPECT_EQ(gpu.uploads, 0);
  const int32_t wetCells = 12 * 12;  // every cell with a wet corner
  EXPECT_EQ(cache.waterTiles[3].indexCount, wetCells * 6);
  for (int32_t k : {0, 1, 2}) EXPECT_EQ(cache.waterTiles[k].indexCount, 0) << k;
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(cache.groundTiles[k].indexCount, 0);
    EXPECT_EQ(cache.groundLodTiles[k].indexCount, 0);
  }

  // Draining the water and marking its rectangle rebuilds that tile alone.
  net.terrain.clearWater();
  setWater(net.terrain, 10, 10, 2.0f);
  cache.markTerrainDirty(net.terrain, 40.0f, 40.0f, 50.0f, 50.0f);
  cache.update(net);
  EXPECT_EQ(cache.waterTiles[3].indexCount, 0);
  EXPECT_EQ(cache.waterTiles[0].indexCount, 0) << "tile 0 was not marked";
  cache.terrainDirty = true;
  cache.update(net);
  EXPECT_EQ(cache.waterTiles[0].indexCount, 4 * 6);
}

TEST(TerrainTiles, CacheUploadsTheThreeMeshesOfEachTile) {
  GpuCapture gpu;
  Network net;
  net.terrain = gridOf(65, 40, [](int32_t x, int32_t z) { return 0.1f * float(x + z); });
  setWater(net.terrain, 32, 32, 5.0f);
  const GeoCache cache = cacheFor(net, true);
  ASSERT_EQ(cache.tilesX, 2);
  ASSERT_EQ(cache.tilesZ, 2);
  EXPECT_EQ(gpu.uploads, 3 * 4);
  for (int32_t j = 0; j < 2; ++j) {
    for (int32_t i = 0; i < 2; ++i) {
      const size_t index = size_t(j) * 2 + size_t(i);
      const TileExtent e = terrainTileExtent(net.terrain, 32, i, j);
      Mesh ground;
      Mesh coarse;
      buildTileGround(net.terrain, e, ground);
      buildTileCoarse(net.terrain, e, coarse);
      const Mesh& g = GpuCapture::of(cache.groundTiles[index]);
      const Mesh& c = GpuCapture::of(cache.groundLodTiles[index]);
      ASSERT_EQ(g.vertices.size(), ground.vertices.size());
      EXPECT_EQ(g.indices, ground.indices);
      EXPECT_EQ(g.vertices.back().pos, ground.vertices.back().pos);
      EXPECT_EQ(c.indices, coarse.indices);
      // The water sample sits on the corner shared by all four tiles.
      EXPECT_EQ(cache.waterTiles[index].indexCount, 6) << index;
    }
  }
  // The narrow bottom row of tiles (7 cells) still gets a coarse mesh that
  // ends at the grid's edge.
  const Mesh& c = GpuCapture::of(cache.groundLodTiles[2]);
  EXPECT_EQ(c.vertices[9 * 3 - 1].pos.z, 39.0f);
}

TEST(TerrainTiles, SmallTilesHaveNoCoarseMesh) {
  GpuCapture gpu;
  const Terrain t = flatGrid(20, 20);
  GeoCache cache;
  cache.tileSize = 8;  // the update pass never chooses this; the builder must cope
  cache.tilesX = cache.tilesZ = 3;
  cache.groundTiles.assign(9, GpuMesh{});
  cache.groundLodTiles.assign(9, GpuMesh{});
  cache.waterTiles.assign(9, GpuMesh{});
  cache.buildTerrainTile(t, 2, 2);
  EXPECT_GT(cache.groundTiles[8].indexCount, 0);
  EXPECT_EQ(cache.groundLodTiles[8].vao, 0u);
  // Tiles off the tile grid are ignored.
  const int before = gpu.uploads;
  const std::pair<int32_t, int32_t> offGrid[] = {{3, 0}, {0, 3}, {-1, 0}, {0, -1}};
  for (auto [i, j] : offGrid) cache.buildTerrainTile(t, i, j);
  EXPECT_EQ(gpu.uploads, before);
}

TEST(TerrainTiles, TinyGridMakesOneClosedTile) {
  GpuCapture gpu;
  Network net;
  net.terrain = flatGrid(2, 2);
  setWater(net.terrain, 0, 0, kDry);
  setWater(net.terrain, 1, 1, 0.25f);
  const GeoCache cache = cacheFor(net, true);
  ASSERT_EQ(cache.tilesX * cache.tilesZ, 1);
  const Mesh& g = GpuCapture::of(cache.groundTiles[0]);
  EXPECT_EQ(g.vertices.size(), 4u + 4u * 4u) << "one cell and a skirt on every side";
  const Mesh& c = GpuCapture::of(cache.groundLodTiles[0]);
  EXPECT_EQ(c.vertices.size(), 4u + 4u * 4u);
  const Mesh& w = GpuCapture::of(cache.waterTiles[0]);
  ASSERT_EQ(w.vertices.size(), 4u);
  for (const MeshVertex& v : w.vertices) EXPECT_EQ(v.pos.y, 0.25f);
}

TEST(TerrainTiles, RegriddedTerrainRebuildsEveryTile) {
  GpuCapture gpu;
  Network net;  // 513 x 513, 2 m cells
  net.terrain.mutableWater();
  setWater(net.terrain, 256, 256, 1.0f);
  GeoCache cache = cacheFor(net, false);
  ASSERT_EQ(cache.tilesX, 16);
  const auto wetTiles = [&] {
    int n = 0;
    for (const GpuMesh& m : cache.waterTiles) n += m.indexCount > 0;
    return n;
  };
  EXPECT_EQ(wetTiles(), 4);

  // Fewer samples, same cells and origin: a new tile grid, built whole.
  net.terrain.resize(256.0f, 128.0f);
  ASSERT_EQ(net.terrain.resX, 129);
  cache.terrainDirty = true;
  cache.update(net);
  EXPECT_EQ(cache.tilesX, 4);
  EXPECT_EQ(cache.tilesZ, 2);
  EXPECT_EQ(wetTiles(), 0) << "the wet sample now lies beyond the grid";

  // A grid of the same tile count: only the owner's mark says it changed.
  net.terrain.resize(254.0f, 128.0f);
  ASSERT_EQ(net.terrain.resX, 128);
  net.terrain.mutableWater();
  setWater(net.terrain, 127, 0, 3.0f);
  cache.terrainDirty = true;
  cache.update(net);
  EXPECT_EQ(cache.tilesX, 4);
  EXPECT_EQ(cache.waterTiles[3].indexCount, 6);

  // Sample counts changed without their arrays: read as level and dry,
  // never past the arrays' end.
  net.terrain.mutableHeights()[0] = 7.0f;
  net.terrain.resX = net.terrain.resZ = 300;
  cache.terrainDirty = true;
  cache.update(net);
  EXPECT_EQ(wetTiles(), 0);
  GeoCache drawn;
  drawn.update(net);
  EXPECT_EQ(GpuCapture::of(drawn.groundTiles[0]).vertices[0].pos.y, -0.04f);
}
