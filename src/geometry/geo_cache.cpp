#include "geometry/geo_cache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/geometric.hpp>
#include <optional>

#include "geometry/tunnel_geo.h"

namespace tarvane {

namespace {

using IdSet = std::unordered_set<uint32_t>;

constexpr size_t kIndexedPass = 16;  // marks above which a pass indexes the roads by node

// Ids in ascending order, so that a pass does the same work in the same
// order whatever the hash containers do.
std::vector<uint32_t> sortedIds(const IdSet& set) {
  std::vector<uint32_t> ids(set.begin(), set.end());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Adds every road with an end at one of the nodes.
void addRoadsAt(const Network& net, const IdSet& nodes, IdSet& out) {
  for (uint32_t n : nodes)
    for (uint32_t r : net.roadsAtNode(n)) out.insert(r);
}

void insertNode(IdSet& set, uint32_t id) {
  if (id != 0) set.insert(id);
}

}  // namespace

bool sameTunnels(const std::vector<TunnelGeo>& a, const std::vector<TunnelGeo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TunnelGeo& p = a[i];
    const TunnelGeo& q = b[i];
    if (p.id != q.id || std::fabs(p.radius - q.radius) > 1e-4f) return false;
    if (p.axis.size() != q.axis.size()) return false;
    for (size_t k = 0; k < p.axis.size(); ++k)
      if (glm::length(p.axis[k] - q.axis[k]) > 0.001f) return false;
  }
  return true;
}

int32_t GeoCache::tileSizeFor(int32_t resX, int32_t resZ) {
  const int32_t q = (std::max(resX, resZ) - 1) / 24;
  return std::max(32, ((q + 31) / 32) * 32);
}

bool GeoCache::needsRebuild() const {
  return allDirty || decalsDirty || terrainDirty || !dirtyNodes.empty() || !dirtyRoads.empty() ||
         !dirtyTiles.empty();
}

RoadGeo* GeoCache::findRoad(uint32_t id) {
  auto it = roads.find(id);
  return it == roads.end() ? nullptr : &it->second;
}

const RoadGeo* GeoCache::findRoad(uint32_t id) const {
  auto it = roads.find(id);
  return it == roads.end() ? nullptr : &it->second;
}

JunctionMesh* GeoCache::findJunction(uint32_t id) {
  auto it = junctions.find(id);
  return it == junctions.end() ? nullptr : &it->second;
}

const JunctionMesh* GeoCache::findJunction(uint32_t id) const {
  auto it = junctions.find(id);
  return it == junctions.end() ? nullptr : &it->second;
}

void GeoCache::markTerrainDirty(const Terrain& terrain, float x0, float z0, float x1, float z1) {
  if (tilesX == 0) {
    terrainDirty = true;
    return;
  }
  const double size = double(tileSize) * double(terrain.cell);
  // Clamped as doubles first so that far-off rectangles cannot overflow.
  auto tile = [size](float v, float origin, int32_t count) {
    const double t = std::floor((double(v) - double(origin)) / size);
    return int32_t(std::clamp(t, -1.0, double(count)));
  };
  const int32_t tx0 = std::max(0, tile(x0, terrain.originX, tilesX));
  const int32_t tx1 = std::min(tilesX - 1, tile(x1, terrain.originX, tilesX));
  const int32_t tz0 = std::max(0, tile(z0, terrain.originZ, tilesZ));
  const int32_t tz1 = std::min(tilesZ - 1, tile(z1, terrain.originZ, tilesZ));
  for (int32_t z = tz0; z <= tz1; ++z)
    for (int32_t x = tx0; x <= tx1; ++x) dirtyTiles.insert(z * tilesX + x);
}

void GeoCache::releaseGpu() {
  for (auto& [id, geo] : roads) {
    geo.gpuSolid.release();
    geo.gpuPaint.release();
    geo.gpuOverlay.release();
  }
  for (auto& [id, junction] : junctions) {
    junction.gpuSolid.release();
    junction.gpuPaint.release();
  }
  decalGpu.release();
  for (std::vector<GpuMesh>* tiles : {&groundTiles, &waterTiles, &groundLodTiles})
    for (GpuMesh& m : *tiles) m.release();
}

GeoCacheStats GeoCache::update(const Network& network) {
  if (!needsRebuild()) return {};
  ++generation;
  const auto start = std::chrono::steady_clock::now();
  IdSet nodes;   // N
  IdSet marked;  // R
  nodes.swap(dirtyNodes);
  marked.swap(dirtyRoads);
  // Road curves and arm lookups ask for the roads at a node many times; the
  // index costs a pass over every road, which pays off only for larger passes.
  std::optional<TopologyScope> topology;
  if (allDirty || nodes.size() + marked.size() > kIndexedPass) topology.emplace(network);

  // Deleted roads: the junctions at their former ends lose an arm.
  for (auto it = roads.begin(); it != roads.end();) {
    if (network.findRoad(it->first)) {
      ++it;
      continue;
    }
    RoadGeo& geo = it->second;
    geo.gpuSolid.release();
    geo.gpuPaint.release();
    geo.gpuOverlay.release();
    insertNode(nodes, geo.a);
    insertNode(nodes, geo.b);
    decalsDirty = true;
    it = roads.erase(it);
  }
  for (auto it = junctions.begin(); it != junctions.end();) {
    if (network.findNode(it->first)) {
      ++it;
      continue;
    }
    it->second.gpuSolid.release();
    it->second.gpuPaint.release();
    it = junctions.erase(it);
  }

  if (allDirty) {
    for (const Node& n : network.nodes) nodes.insert(n.id);
    for (const Road& r : network.roads) marked.insert(r.id);
    allDirty = false;
  }
  for (uint32_t id : marked) {
    if (const Road* r = network.findRoad(id)) {
      insertNode(nodes, r->a);
      insertNode(nodes, r->b);
    }
  }

  // Re-curve the marked roads and every road at a marked node (its end
  // handle depends on the other roads there).
  IdSet curved = marked;  // K
  addRoadsAt(network, nodes, curved);
  const std::vector<uint32_t> curveOrder = sortedIds(curved);
  for (uint32_t id : curveOrder) {
    const Road* r = network.findRoad(id);
    if (!r) continue;
    RoadGeo& geo = roads[id];
    // A reconnected end leaves a junction behind that must lose the arm.
    if (geo.a != 0 && geo.a != r->a) nodes.insert(geo.a);
    if (geo.b != 0 && geo.b != r->b) nodes.insert(geo.b);
    geo.a = r->a;
    geo.b = r->b;
    geo.curve = network.buildRoadCurve(*r);
  }

  // Junctions after the curves (arms read them) and before the road meshes
  // (they write the setbacks and end kinds the meshes use).
  IdSet rebuiltNodes = nodes;  // J
  for (uint32_t id : curveOrder) {
    if (const Road* r = network.findRoad(id)) {
      insertNode(rebuiltNodes, r->a);
      insertNode(rebuiltNodes, r->b);
    }
  }
  const std::vector<uint32_t> junctionOrder = sortedIds(rebuiltNodes);
  for (uint32_t id : junctionOrder)
    if (const Node* n = network.findNode(id)) buildJunctionMesh(network, *n);

  // Every road at a rebuilt junction may have a new setback.
  IdSet rebuilt = curved;  // M
  addRoadsAt(network, rebuiltNodes, rebuilt);
  const std::vector<uint32_t> roadOrder = sortedIds(rebuilt);
  for (uint32_t id : roadOrder) {
    const Road* r = network.findRoad(id);
    if (!r) continue;
    RoadGeo& geo = roads[id];
    buildRoadMesh(network, *r, geo);
    geo.boundsMin = vec3(1e30f);
    geo.boundsMax = vec3(-1e30f);
    for (const MeshVertex& v : geo.mesh.solid.vertices) {
      geo.boundsMin = glm::min(geo.boundsMin, v.pos);
      geo.boundsMax = glm::max(geo.boundsMax, v.pos);
    }
    for (const CurveFrame& f : geo.curve.frames) {
      geo.boundsMin = glm::min(geo.boundsMin, f.pos);
      geo.boundsMax = glm::max(geo.boundsMax, f.pos);
    }
  }

  // Tunnel tubes; the list is replaced only when a tube really changed, so
  // its readers can keep what they derived from it.
  std::vector<TunnelGeo> tubes;
  for (const Tunnel& t : network.tunnels) {
    const Road* r = network.findRoad(t.road);
    const RoadGeo* geo = r ? findRoad(t.road) : nullptr;
    if (!geo) continue;
    float from = 0.0f;
    float to = 0.0f;
    bool startJoined = false;
    bool endJoined = false;
    if (tunnelSpan(network, t, geo->curve.length, from, to, startJoined, endJoined))
      tubes.push_back(buildTunnelGeo(network, t, *r, geo->curve, from, to));
  }
  if (!sameTunnels(tubes, tunnels)) tunnels = std::move(tubes);

  // Terrain tiles: the tile grows with the grid so a map stays at about
  // 24 x 24 tiles or fewer.
  const Terrain& terrain = network.terrain;
  const int32_t size = tileSizeFor(terrain.resX, terrain.resZ);
  const int32_t countX = std::max(0, (terrain.resX + size - 2) / size);
  const int32_t countZ = std::max(0, (terrain.resZ + size - 2) / size);
  if (countX != tilesX || countZ != tilesZ || size != tileSize) {
    tileSize = size;
    for (std::vector<GpuMesh>* tiles : {&groundTiles, &waterTiles, &groundLodTiles}) {
      for (GpuMesh& m : *tiles) m.release();
      tiles->assign(size_t(countX) * size_t(countZ), GpuMesh{});
    }
    tilesX = countX;
    tilesZ = countZ;
    terrainDirty = true;
  }
  if (terrainDirty) {
    for (int32_t z = 0; z < tilesZ; ++z)
      for (int32_t x = 0; x < tilesX; ++x) buildTerrainTile(terrain, x, z);
  } else {
    std::vector<int32_t> tiles(dirtyTiles.begin(), dirtyTiles.end());
    std::sort(tiles.begin(), tiles.end());
    for (int32_t index : tiles)
      if (index >= 0 && index < tilesX * tilesZ)
        buildTerrainTile(terrain, index % tilesX, index / tilesX);
  }
  terrainDirty = false;
  dirtyTiles.clear();

  if (gpuUpload) {
    for (uint32_t id : roadOrder) {
      RoadGeo* geo = findRoad(id);
      if (!geo) continue;
      geo->gpuSolid.upload(geo->mesh.solid.vertices, geo->mesh.solid.indices);
      geo->gpuPaint.uploadDecals(geo->mesh.paint.vertices, geo->mesh.paint.indices);
      geo->gpuOverlay.uploadDecals(geo->mesh.overlay.vertices, geo->mesh.overlay.indices);
      geo->uploaded = true;
      geo->serial = ++uploadSerial;
    }
    for (uint32_t id : junctionOrder) {
      JunctionMesh* junction = findJunction(id);
      if (!junction) continue;
      junction->gpuSolid.upload(junction->mesh.solid.vertices, junction->mesh.solid.indices);
      junction->gpuPaint.uploadDecals(junction->mesh.paint.vertices, junction->mesh.paint.indices);
      junction->uploaded = true;
      junction->serial = ++uploadSerial;
    }
  }

  if (decalsDirty || !rebuilt.empty()) rebuildDecals(network);
  decalsDirty = false;

  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return {int32_t(rebuilt.size()), int32_t(rebuiltNodes.size()), elapsed.count()};
}

}  // namespace tarvane
