/*
 * Builds small networks, runs the geometry cache's update pass on them and checks what was
 * rebuilt, uploaded, released or dropped. A typical test makes one full pass, edits the network,
 * leaves marks in the cache's dirty sets and runs a second pass, whose returned counts show how
 * far the rebuild spread. Edits to the network are invisible to the cache until something is
 * marked, so the mark has to come before the second pass. GPU traffic is observed through counting
 * hooks that stand in for a real graphics context. The last tests check tunnel comparison and mesh
 * tags without a cache.
 */
#include "geometry/geo_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geo_fixtures.h"
#include "geometry/gpu_mesh.h"

using namespace tarvane;

namespace {

// Counts the GPU calls the cache makes; installed for one test.
struct GpuCounter {
  // The hooks capture nothing, so their counters are static. Only one GpuCounter should be alive
  // at a time, since constructing another zeroes the counts and replaces the hooks.
  static inline int uploads = 0;
  static inline int decalUploads = 0;
  static inline int releases = 0;
  // Starts at 1 because a vao of 0 means a mesh without a GPU object. The constructor does not
  // reset it, so ids are not reused from one test to the next.
  static inline uint32_t nextId = 1;

  GpuCounter() {
    uploads = decalUploads = releases = 0;
    GpuMeshHooks hooks;
    hooks.upload = [](GpuMesh& m, std::span<const MeshVertex>, std::span<const uint32_t> indices) {
      ++uploads;
      // A mesh that is uploaded again keeps its id. A new id therefore proves that the mesh was
      // reset in between.
      if (m.vao == 0) m.vao = nextId++;
      m.indexCount = int32_t(indices.size());
    };
    hooks.uploadDecals = [](GpuMesh& m, std::span<const DecalVertex>,
                            std::span<const uint32_t> indices) {
      ++decalUploads;
      if (m.vao == 0) m.vao = nextId++;
      m.indexCount = int32_t(indices.size());
    };
    hooks.release = [](GpuMesh& m) {
      // Only a mesh that holds an id counts, and it is emptied afterwards, so releasing it twice
      // adds one, not two.
      if (m.vao != 0) ++releases;
      m = GpuMesh{};
    };
    setGpuMeshHooks(hooks);
  }
  ~GpuCounter() { setGpuMeshHooks(GpuMeshHooks{}); }
};

// Removes the road from the network only. Its nodes stay and the cache is not told, so the caller
// must mark the id dirty; an unknown id changes nothing.
void eraseRoad(Network& net, uint32_t id) {
  net.roads.erase(std::remove_if(net.roads.begin(), net.roads.end(),
                                 [id](const Road& r) { return r.id == id; }),
                  net.roads.end());
}

}  // namespace

TEST(GeoCache, StartsEmptyAndAllDirty) {
  const GeoCache cache;
  EXPECT_EQ(cache.uploadSerial, 0);
  EXPECT_EQ(cache.tileSize, 32);
  EXPECT_TRUE(cache.allDirty);
  EXPECT_TRUE(cache.decalsDirty);
  EXPECT_TRUE(cache.terrainDirty);
  EXPECT_TRUE(cache.gpuUpload);
  EXPECT_EQ(cache.generation, 1u);
  EXPECT_EQ(cache.tilesX, 0);
  EXPECT_TRUE(cache.needsRebuild());
  EXPECT_EQ(cache.findRoad(1), nullptr);
  EXPECT_EQ(cache.findJunction(1), nullptr);
}

// The T has three roads and four nodes: the centre and three far ends. Generation rises from 1 to
// 2 with the first pass and must stay there when nothing is marked.
TEST(GeoCache, FirstPassBuildsEverythingAndAnIdlePassDoesNothing) {
  TJunction t;
  GeoCache cache = windowlessCache();
  const GeoCacheStats first = cache.update(t.net);
  EXPECT_EQ(first.roads, 3);
  EXPECT_EQ(first.junctions, 4);
  EXPECT_EQ(cache.generation, 2u);
  EXPECT_FALSE(cache.needsRebuild());
  ASSERT_NE(cache.findRoad(t.east), nullptr);
  ASSERT_NE(cache.findJunction(t.centre), nullptr);
  EXPECT_EQ(cache.findRoad(t.east)->a, t.centre);
  EXPECT_EQ(cache.findRoad(t.east)->b, t.eastNode);

  const GeoCacheStats idle = cache.update(t.net);
  EXPECT_EQ(idle.roads, 0);
  EXPECT_EQ(idle.junctions, 0);
  EXPECT_EQ(idle.ms, 0.0);
  EXPECT_EQ(cache.generation, 2u);
}

TEST(GeoCache, OneDirtyArmRebuildsItsJunctionAndTheRoadsThere) {
  TJunction t;
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  markRoadDirty(cache, t.net, t.east);
  const GeoCacheStats s = cache.update(t.net);
  // All three roads meet at the centre; the far ends of the other two are rebuilt too.
  EXPECT_EQ(s.roads, 3);
  EXPECT_EQ(s.junctions, 4);
  EXPECT_EQ(cache.generation, 3u);
}

// The pass goes from the marked node to its road and on to that road's other end, hence one road
// and two junctions.
TEST(GeoCache, DirtyNodeAloneRebuildsItsRoads) {
  StraightRoad r(40.0f);
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  cache.dirtyNodes.insert(r.b);
  const GeoCacheStats s = cache.update(r.net);
  EXPECT_EQ(s.roads, 1);
  EXPECT_EQ(s.junctions, 2);
}

TEST(GeoCache, DeletingARoadRebuildsBothFormerJunctions) {
  TJunction t;
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  // Confirms the state before the deletion, so that the changed end kind and the empty outline
  // below can only come from the second pass.
  ASSERT_EQ(cache.findRoad(t.west)->startKind, EndJunction);
  ASSERT_FALSE(cache.findJunction(t.centre)->outline.empty());

  // Only the road's id is marked: the pass finds its former ends itself.
  eraseRoad(t.net, t.east);
  // The network no longer holds the road, so its former ends have to come from the geometry the
  // cache kept for it.
  cache.dirtyRoads.insert(t.east);
  const GeoCacheStats s = cache.update(t.net);
  EXPECT_EQ(cache.findRoad(t.east), nullptr);
  // Both former ends and the far ends of the two roads left at the centre;
  // those two roads and the deleted id.
  EXPECT_EQ(s.junctions, 4);
  EXPECT_EQ(s.roads, 3);
  // Two identical roads now pass straight through the centre.
  EXPECT_EQ(cache.findRoad(t.west)->startKind, EndThrough);
  // The west road starts at the centre and the south road ends there, so both the start and the
  // end kind are covered.
  EXPECT_EQ(cache.findRoad(t.south)->endKind, EndThrough);
  EXPECT_TRUE(cache.findJunction(t.centre)->outline.empty());
  EXPECT_TRUE(cache.findJunction(t.centre)->mesh.solid.vertices.empty());
}

TEST(GeoCache, DeletingANodeWithoutRoadsOnlyDropsItsEntry) {
  StraightRoad r(40.0f);
  const uint32_t lone = r.net.addNode(vec3(100.0f, 0.0f, 0.0f));
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  ASSERT_NE(cache.findJunction(lone), nullptr);
  // Relies on the lone node being the last one added, and so the last in the list.
  r.net.nodes.pop_back();
  cache.dirtyNodes.insert(lone);
  const GeoCacheStats s = cache.update(r.net);
  EXPECT_EQ(cache.findJunction(lone), nullptr);
  EXPECT_EQ(s.roads, 0);
  EXPECT_EQ(s.junctions, 1);  // the deleted id still counts
}

TEST(GeoCache, ReconnectingARoadEndRebuildsTheJunctionItLeft) {
  TJunction t;
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  ASSERT_EQ(cache.findRoad(t.west)->startKind, EndJunction);

  // The east road leaves the centre for a new node; the editor marks only
  // the road and its new ends.
  const uint32_t moved = t.net.addNode(vec3(20.0f, 0.0f, -30.0f));
  t.net.findRoad(t.east)->a = moved;
  markRoadDirty(cache, t.net, t.east);
  const GeoCacheStats s = cache.update(t.net);
  EXPECT_EQ(cache.findRoad(t.east)->a, moved);
  // The new node has this one road and no other, so the end is open.
  EXPECT_EQ(cache.findRoad(t.east)->startKind, EndOpen);
  // The centre lost an arm: the two identical roads there now go straight through.
  EXPECT_EQ(cache.findRoad(t.west)->startKind, EndThrough);
  EXPECT_TRUE(cache.findJunction(t.centre)->outline.empty());
  // At least the centre it left, the new node and the east road's far end.
  EXPECT_GE(s.junctions, 3);
}

TEST(GeoCache, BoundsHoldTheMeshAndTheCurve) {
  StraightRoad r(30.0f, presetNamed("2-lane street"), 5.0f);
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  const RoadGeo& geo = *cache.findRoad(r.road);
  EXPECT_NEAR(geo.boundsMin.x, 0.0f, 1e-4f);
  EXPECT_NEAR(geo.boundsMax.x, 30.0f, 1e-4f);
  EXPECT_NEAR(geo.boundsMin.y, 5.0f - 0.8f, 1e-4f);
  EXPECT_NEAR(geo.boundsMax.y, 5.15f, 1e-4f);  // sidewalks stand 0.15 m high
  EXPECT_NEAR(geo.boundsMin.z, -6.0f, 1e-4f);
  EXPECT_NEAR(geo.boundsMax.z, 6.0f, 1e-4f);
}

TEST(GeoCache, TileGridGrowsWithTheTerrain) {
  struct Case {
    int32_t res;
    int32_t size;
    int32_t tiles;
  };
  // A grid of n samples has n - 1 cells, and a partly filled tile counts as a whole one: 2048 / 96
  // = 21.3 gives 22, 32 / 32 gives 1, and 33 / 32 gives 2.
  const Case cases[] = {{513, 32, 16}, {2049, 96, 22}, {33, 32, 1}, {34, 32, 2}, {2, 32, 1}};
  for (const Case& c : cases) {
    Network net;
    net.terrain.resX = net.terrain.resZ = c.res;
    GeoCache cache = windowlessCache();
    cache.update(net);
    EXPECT_EQ(cache.tileSize, c.size) << c.res;
    EXPECT_EQ(cache.tilesX, c.tiles) << c.res;
    EXPECT_EQ(cache.tilesZ, c.tiles) << c.res;
    EXPECT_EQ(cache.groundTiles.size(), size_t(c.tiles * c.tiles));
    EXPECT_EQ(cache.waterTiles.size(), size_t(c.tiles * c.tiles));
    EXPECT_EQ(cache.groundLodTiles.size(), size_t(c.tiles * c.tiles));
    EXPECT_FALSE(cache.terrainDirty);
  }
}

TEST(GeoCache, ChangingTheGridReleasesEveryTile) {
  GpuCounter gpu;
  Network net;
  GeoCache cache;
  cache.update(net);
  // Ground, coarse ground and water of each of the 16 x 16 tiles.
  EXPECT_EQ(GpuCounter::uploads, 3 * 256);
  const uint32_t lastOld = GpuCounter::nextId - 1;
  net.terrain.resX = net.terrain.resZ = 1025;
  cache.dirtyNodes.insert(12345);  // any mark starts a pass
  cache.update(net);
  EXPECT_EQ(GpuCounter::releases, 3 * 256);
  // 1024 cells / 64 = 16, the same tile count as before, when it was 512 / 32. The release must
  // therefore follow from the changed grid, not from a changed number of tiles.
  EXPECT_EQ(cache.tilesX, 16);  // q = 42: tiles of 64 cells
  EXPECT_EQ(cache.tileSize, 64);
  for (const std::vector<GpuMesh>* tiles :
       {&cache.groundTiles, &cache.groundLodTiles, &cache.waterTiles})
    for (const GpuMesh& m : *tiles) EXPECT_GT(m.vao, lastOld) << "rebuilt into fresh meshes";
}

TEST(GeoCache, TerrainMarksQueueTheOverlappingTiles) {
  Network net;  // 513 x 513, 2 m cells from -512: tiles of 64 m
  GeoCache cache = windowlessCache();
  // Cleared by hand so that the check below sees only what markTerrainDirty sets.
  cache.terrainDirty = false;
  cache.markTerrainDirty(net.terrain, 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_TRUE(cache.terrainDirty) << "no tile grid yet: everything";
  EXPECT_TRUE(cache.dirtyTiles.empty());
  cache.update(net);

  struct Case {
    float x0, z0, x1, z1;
    std::vector<int32_t> tiles;
  };
  // A tile's index is z * 16 + x. From -512, x = -449 lies 63 m in (tile 0) and -447 lies 65 m in
  // (tile 1); the origin gives 512 / 64 = 8 both ways. A box partly off the map is cut to it, and
  // one wholly outside marks nothing.
  const Case cases[] = {
      {-512.0f, -512.0f, -500.0f, -500.0f, {0}},  {-449.0f, -512.0f, -447.0f, -512.0f, {0, 1}},
      {0.0f, 0.0f, 0.0f, 0.0f, {8 * 16 + 8}},     {500.0f, 500.0f, 900.0f, 900.0f, {255}},
      {-2000.0f, -2000.0f, -600.0f, -600.0f, {}}, {600.0f, -100.0f, 700.0f, 100.0f, {}},
      {-3e30f, 10.0f, 3e30f, 10.0f, {}},  // filled in below: the whole row
  };
  for (const Case& c : cases) {
    cache.dirtyTiles.clear();
    cache.markTerrainDirty(net.terrain, c.x0, c.z0, c.x1, c.z1);
    std::vector<int32_t> got(cache.dirtyTiles.begin(), cache.dirtyTiles.end());
    std::sort(got.begin(), got.end());
    std::vector<int32_t> want = c.tiles;
    // The huge box checks that extreme coordinates are cut to the map: z = 10 falls in row 8 (522
    // / 64), so tiles 128 to 143 are expected, already in ascending order.
    if (c.x0 < -1e29f)
      for (int32_t x = 0; x < 16; ++x) want.push_back(8 * 16 + x);
    EXPECT_EQ(got, want) << c.x0 << "," << c.z0;
  }
  // Marks on an existing grid queue single tiles and must not fall back to a full terrain rebuild.
  EXPECT_FALSE(cache.terrainDirty);
  const GeoCacheStats s = cache.update(net);
  EXPECT_EQ(s.roads, 0);
  EXPECT_TRUE(cache.dirtyTiles.empty());
}

TEST(GeoCache, WindowlessCacheMakesNoGpuCalls) {
  GpuCounter gpu;
  TJunction t;
  GeoCache cache = windowlessCache();
  cache.update(t.net);
  EXPECT_EQ(GpuCounter::uploads + GpuCounter::decalUploads + GpuCounter::releases, 0);
  EXPECT_FALSE(cache.findRoad(t.east)->uploaded);
  EXPECT_FALSE(cache.findJunction(t.centre)->uploaded);
  EXPECT_EQ(cache.uploadSerial, 0);
}

TEST(GeoCache, UploadsWhatItRebuiltAndReleasesWhatItDrops) {
  GpuCounter gpu;
  TJunction t;
  GeoCache cache;
  cache.update(t.net);
  // Three layers per road, two per junction; three meshes per terrain tile;
  // the decal layer once.
  const int tileMeshes = 3 * 16 * 16;
  // One solid layer per road and junction plus the tiles: 3 + 4 + 768 = 775. The remaining layers,
  // two per road and one per junction, go through the decal hook.
  EXPECT_EQ(GpuCounter::uploads, 3 + 4 + tileMeshes);
  EXPECT_EQ(GpuCounter::decalUploads, 2 * 3 + 4 + 1);
  // The serial rises once per uploaded road or junction, 3 + 4; tiles and the decal layer do not
  // move it.
  EXPECT_EQ(cache.uploadSerial, 7);
  const RoadGeo& east = *cache.findRoad(t.east);
  EXPECT_TRUE(east.uploaded);
  EXPECT_GT(east.serial, 0);
  EXPECT_TRUE(cache.findJunction(t.centre)->uploaded);

  // A copy shares the ids and never releases them.
  { GeoCache copy = cache; }
  EXPECT_EQ(GpuCounter::releases, 0);

  eraseRoad(t.net, t.east);
  cache.dirtyRoads.insert(t.east);
  cache.update(t.net);
  // Just the deleted road's three layers. Rebuilt roads and junctions are uploaded into the meshes
  // they already have, even the centre, whose mesh is now empty.
  EXPECT_EQ(GpuCounter::releases, 3);
  // Two remaining roads and four junctions are uploaded again, giving 13; the deleted road takes
  // no serial.
  EXPECT_EQ(cache.uploadSerial, 7 + 2 + 4);

  GpuCounter::releases = 0;
  cache.releaseGpu();
  EXPECT_EQ(GpuCounter::releases, 2 * 3 + 4 * 2 + 1 + tileMeshes);
  EXPECT_EQ(cache.findRoad(t.west)->gpuSolid.vao, 0u);
  EXPECT_FALSE(cache.findRoad(t.west)->mesh.solid.vertices.empty()) << "CPU arrays stay";
}

TEST(GeoCache, TunnelListsCompareWithinTolerance) {
  TunnelGeo a;
  a.id = 5;
  a.radius = 6.0f;
  a.axis = {vec3(0.0f), vec3(2.0f, 0.0f, 0.0f)};
  TunnelGeo b = a;
  // Brackets the tolerances: an axis point may be off by 0.0009 but not 0.0011, a radius by
  // 0.00009 but not 0.0002. The id and the number of axis points must match exactly.
  b.axis[1].x += 0.0009f;
  b.radius += 0.00009f;
  EXPECT_TRUE(sameTunnels({a}, {b}));
  b.axis[1].x += 0.0002f;
  EXPECT_FALSE(sameTunnels({a}, {b}));
  TunnelGeo c = a;
  c.radius += 0.0002f;
  EXPECT_FALSE(sameTunnels({a}, {c}));
  c = a;
  c.id = 6;
  EXPECT_FALSE(sameTunnels({a}, {c}));
  c = a;
  c.axis.pop_back();
  EXPECT_FALSE(sameTunnels({a}, {c}));
  EXPECT_FALSE(sameTunnels({a}, {}));
  EXPECT_TRUE(sameTunnels({}, {}));
}

TEST(MeshData, ClearKeepsCapacityAndTagsCopyTheBuildContext) {
  MeshData m;
  m.solid.vertices.resize(10);
  m.solid.indices.resize(30);
  m.paint.vertices.resize(4);
  m.paint.indices.resize(6);
  m.tags.resize(2);
  m.instances.resize(1);
  m.overlay.vertices.resize(4);
  m.overlay.indices.resize(6);
  m.clear();
  EXPECT_TRUE(m.solid.vertices.empty() && m.solid.indices.empty() && m.paint.vertices.empty() &&
              m.paint.indices.empty() && m.tags.empty() && m.instances.empty() &&
              m.overlay.vertices.empty() && m.overlay.indices.empty());
  EXPECT_GE(m.solid.vertices.capacity(), 10u);
  EXPECT_GE(m.paint.indices.capacity(), 6u);

  // Road 9 and lane 3 are held outside the mesh; openTag copies them into the tags opened below.
  setBuildContext(9, 0, 3);
  MeshTag empty = openTag(m, 2);
  closeTag(m, empty);
  EXPECT_TRUE(m.tags.empty()) << "a run without indices is dropped";

  MeshTag tag = openTag(m, 2);
  m.paint.indices.insert(m.paint.indices.end(), {0, 1, 2});
  closeTag(m, tag);
  // The extra argument replaces the context's lane for this tag alone.
  MeshTag own = openTag(m, 1, 7);
  m.paint.indices.insert(m.paint.indices.end(), {0, 1, 2});
  closeTag(m, own);
  ASSERT_EQ(m.tags.size(), 2u);
  // Tags cover half-open ranges of paint indices: the first run is 0 to 3 and the next begins at
  // 3.
  EXPECT_EQ(m.tags[0].first, 0u);
  EXPECT_EQ(m.tags[0].end, 3u);
  EXPECT_EQ(m.tags[0].road, 9u);
  EXPECT_EQ(m.tags[0].lane, 3);
  EXPECT_EQ(m.tags[0].decal, 255);
  EXPECT_EQ(m.tags[1].first, 3u);
  EXPECT_EQ(m.tags[1].lane, 7);
  // The context outlives this test, so it is changed back from road 9 before other code builds
  // meshes.
  setBuildContext(0, 0, -1);
}
