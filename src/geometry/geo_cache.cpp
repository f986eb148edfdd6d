#include "geometry/geo_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <glm/geometric.hpp>
#include <iterator>

#include "geometry/parallel.h"
#include "geometry/tunnel_geo.h"

namespace tarvane {

namespace {

using IdSet = std::unordered_set<uint32_t>;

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

// Each end's share of a road whose junctions ask more than it has; false
// where what they ask fits.
bool roadShares(const RoadGeo& geo, float& start, float& end) {
  const float length = geo.curve.length;
  const float least = std::min(kLeastRoadStretch, 0.1f * length);
  if (!(length - geo.startAsked - geo.endAsked < least * 0.999f)) return false;
  const float half = least / 2.0f;
  const float middle = std::clamp((geo.startAsked + length - geo.endAsked) / 2.0f, half,
                                  std::max(half, length - half));
  start = std::max(middle - half, 0.0f);
  end = std::max(length - middle - half, 0.0f);
  return true;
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

namespace {

MouthPlanner installedPlanner = nullptr;

bool passDue(const GeoCache& cache) {
  return cache.allDirty || cache.decalsDirty || cache.terrainDirty || !cache.dirtyNodes.empty() ||
         !cache.dirtyRoads.empty() || !cache.dirtyTiles.empty();
}

}  // namespace

void installMouthPlanner(MouthPlanner planner) { installedPlanner = planner; }

MouthPlanner mouthPlanner() { return installedPlanner; }

bool GeoCache::mouthsDue() const {
  return planMouths && installedPlanner && !mouthsInQuestion.empty();
}

bool GeoCache::needsRebuild() const { return passDue(*this) || mouthsDue(); }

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

namespace {

// One run of the update pass; each step below is one method, run in order.
class UpdatePass {
 public:
  UpdatePass(GeoCache& cache, const Network& network)
      : cache_(cache),
        net_(network),
        // A topology scope is the calling thread's alone: keep its answers.
        threads_(currentTopologyIndex() ? 1 : cache.threads) {}

  GeoCacheStats run() {
    const auto start = std::chrono::steady_clock::now();
    takeMarks();
    dropDeletedEntries();
    markEverything();
    dirtyRoadEnds();
    recurveRoads();
    rebuildJunctions();
    shareCrowdedRoads();
    rebuildRoads();
    questionMouths();
    rebuildTunnels();
    rebuildTerrain();
    if (cache_.gpuUpload) upload();
    rebuildDecals();
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    return {int32_t(rebuilt_.size()), int32_t(rebuiltNodes_.size()), elapsed.count()};
  }

 private:
  // The marks become the pass's own sets N and R.
  void takeMarks() {
    nodes_.swap(cache_.dirtyNodes);
    marked_.swap(cache_.dirtyRoads);
  }

  // Deleted roads (the junctions at their former ends lose an arm) and
  // deleted nodes. The Network's removal log names them; only when it cannot
  // tell is every entry looked up.
  void dropDeletedEntries() {
    std::vector<uint32_t> goneRoads;
    std::vector<uint32_t> goneNodes;
    const bool logged = net_.removedSince(cache_.removals, goneRoads, goneNodes);
    if (logged && !cache_.allDirty) {
      for (uint32_t id : goneRoads) {
        auto it = cache_.roads.find(id);
        if (it != cache_.roads.end() && !net_.findRoad(id)) dropRoad(it);
      }
      for (uint32_t id : goneNodes) {
        auto it = cache_.junctions.find(id);
        if (it != cache_.junctions.end() && !net_.findNode(id)) dropJunction(it);
      }
      return;
    }
    for (auto it = cache_.roads.begin(); it != cache_.roads.end();)
      it = net_.findRoad(it->first) ? std::next(it) : dropRoad(it);
    for (auto it = cache_.junctions.begin(); it != cache_.junctions.end();)
      it = net_.findNode(it->first) ? std::next(it) : dropJunction(it);
  }

  std::unordered_map<uint32_t, RoadGeo>::iterator dropRoad(
      std::unordered_map<uint32_t, RoadGeo>::iterator it) {
    RoadGeo& geo = it->second;
    geo.gpuSolid.release();
    geo.gpuPaint.release();
    geo.gpuOverlay.release();
    insertNode(nodes_, geo.a);
    insertNode(nodes_, geo.b);
    cache_.decalsDirty = true;
    return cache_.roads.erase(it);
  }

  std::unordered_map<uint32_t, JunctionMesh>::iterator dropJunction(
      std::unordered_map<uint32_t, JunctionMesh>::iterator it) {
    it->second.gpuSolid.release();
    it->second.gpuPaint.release();
    return cache_.junctions.erase(it);
  }

  void markEverything() {
    if (!cache_.allDirty) return;
    for (const Node& n : net_.nodes) nodes_.insert(n.id);
    for (const Road& r : net_.roads) marked_.insert(r.id);
    cache_.allDirty = false;
  }

  void dirtyRoadEnds() {
    for (uint32_t id : marked_) {
      if (const Road* r = net_.findRoad(id)) {
        insertNode(nodes_, r->a);
        insertNode(nodes_, r->b);
      }
    }
  }

  // Re-curve the marked roads and every road at a marked node (its end
  // handle depends on the other roads there): K.
  void recurveRoads() {
    curved_ = marked_;
    addRoadsAt(net_, nodes_, curved_);
    curveOrder_ = sortedIds(curved_);
    work_.clear();
    for (uint32_t id : curveOrder_) {
      const Road* r = net_.findRoad(id);
      if (!r) continue;
      RoadGeo& geo = cache_.roads[id];
      // A reconnected end leaves a junction behind that must lose the arm.
      if (geo.a != 0 && geo.a != r->a) nodes_.insert(geo.a);
      if (geo.b != 0 && geo.b != r->b) nodes_.insert(geo.b);
      geo.a = r->a;
      geo.b = r->b;
      work_.push_back({r, &geo});
    }
    // A curve reads only the Network; the roads at each node are looked at
    // once, however many of the curves end there.
    std::vector<const Road*> roads;
    roads.reserve(work_.size());
    for (const Entry& w : work_) roads.push_back(w.road);
    const NodeReachTable reach = net_.reachTable(roads);
    forEachIndex(work_.size(), threads_, [this, &reach](size_t i) {
      work_[i].geo->curve = net_.buildRoadCurve(*work_[i].road, &reach);
    });
  }

  // Junctions after the curves (arms read them) and before the road meshes
  // (they write the setbacks and end kinds the meshes use): J.
  void rebuildJunctions() {
    rebuiltNodes_ = nodes_;
    for (uint32_t id : curveOrder_) {
      if (const Road* r = net_.findRoad(id)) {
        insertNode(rebuiltNodes_, r->a);
        insertNode(rebuiltNodes_, r->b);
      }
    }
    junctionOrder_ = sortedIds(rebuiltNodes_);
    std::vector<const Node*> nodes;
    for (uint32_t id : junctionOrder_) {
      if (const Node* n = net_.findNode(id)) {
        cache_.junctions[id];  // made here: the builders only find entries
        nodes.push_back(n);
      }
    }
    // A junction reads the curves and writes its own entry and the setback
    // and end kind of each road end at its node, which no other junction has.
    forEachIndex(nodes.size(), threads_, [this, &nodes](size_t i) {
      cache_.buildJunctionMesh(net_, *nodes[i]);
      if (!cache_.surfaces) cache_.junctions.at(nodes[i]->id).mesh.solid = Mesh{};
    });
  }

  // A road whose two junctions ask more of it than it has: they meet
  // halfway between what they ask, and the two are built again, each held to
  // its share. What a junction asks does not hang on any share, so one more
  // build of the ends whose share changed settles every road: S.
  // Every road at a rebuilt junction, whose setback may change, is M.
  void shareCrowdedRoads() {
    rebuilt_ = curved_;
    addRoadsAt(net_, rebuiltNodes_, rebuilt_);
    roadOrder_ = sortedIds(rebuilt_);
    // Each road writes its own entry only.
    std::vector<uint8_t> changed(roadOrder_.size(), 0);
    forEachIndex(roadOrder_.size(), threads_, [this, &changed](size_t i) {
      const Road* r = net_.findRoad(roadOrder_[i]);
      RoadGeo* geo = r && r->a != r->b ? cache_.findRoad(r->id) : nullptr;
      if (!geo) return;
      float start = 0.0f, end = 0.0f;
      const bool shared = roadShares(*geo, start, end);
      if (shared == geo->shared && (!shared || (start == geo->startShare && end == geo->endShare)))
        return;
      geo->shared = shared;
      geo->startShare = start;
      geo->endShare = end;
      changed[i] = 1;
    });
    IdSet again;
    for (size_t i = 0; i < roadOrder_.size(); ++i) {
      if (!changed[i]) continue;
      const Road* r = net_.findRoad(roadOrder_[i]);
      insertNode(again, r->a);
      insertNode(again, r->b);
    }
    if (again.empty()) return;
    std::vector<const Node*> nodes;
    for (uint32_t id : sortedIds(again)) {
      if (const Node* n = net_.findNode(id)) {
        cache_.junctions[id];
        nodes.push_back(n);
        rebuiltNodes_.insert(id);
      }
    }
    forEachIndex(nodes.size(), threads_, [this, &nodes](size_t i) {
      cache_.buildJunctionMesh(net_, *nodes[i]);
      if (!cache_.surfaces) cache_.junctions.at(nodes[i]->id).mesh.solid = Mesh{};
    });
    junctionOrder_ = sortedIds(rebuiltNodes_);
    addRoadsAt(net_, again, rebuilt_);
    roadOrder_ = sortedIds(rebuilt_);
  }

  // The meshes of M.
  void rebuildRoads() {
    work_.clear();
    for (uint32_t id : roadOrder_)
      if (const Road* r = net_.findRoad(id)) work_.push_back({r, &cache_.roads[id]});
    // A road's mesh reads the junctions and writes its own entry only.
    forEachIndex(work_.size(), threads_, [this](size_t i) {
      const Road& r = *work_[i].road;
      RoadGeo& geo = *work_[i].geo;
      if (cache_.meshes) cache_.buildRoadMesh(net_, r, geo);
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
      if (!cache_.surfaces) geo.mesh.solid = Mesh{};
    });
  }

  // A roundabout's plan reads its arms' curves, setbacks and cross-sections
  // and the ends at their far nodes: every roundabout at an end of a rebuilt
  // road is in question.
  void questionMouths() {
    if (!mouthPlanner()) return;
    for (uint32_t id : roadOrder_) {
      const Road* r = net_.findRoad(id);
      if (!r) continue;
      for (const uint32_t node : {r->a, r->b}) {
        const JunctionMesh* junction = cache_.findJunction(node);
        if (junction && junction->ringRadius > 0.0f) cache_.mouthsInQuestion.insert(node);
      }
    }
  }

  // Tunnel tubes; the list is replaced only when a tube really changed, so
  // its readers can keep what they derived from it.
  void rebuildTunnels() {
    std::vector<TunnelGeo> tubes;
    for (const Tunnel& t : net_.tunnels) {
      const Road* r = net_.findRoad(t.road);
      const RoadGeo* geo = r ? cache_.findRoad(t.road) : nullptr;
      if (!geo) continue;
      float from = 0.0f;
      float to = 0.0f;
      bool startJoined = false;
      bool endJoined = false;
      if (tunnelSpan(net_, t, geo->curve.length, from, to, startJoined, endJoined))
        tubes.push_back(buildTunnelGeo(net_, t, *r, geo->curve, from, to));
    }
    if (!sameTunnels(tubes, cache_.tunnels)) cache_.tunnels = std::move(tubes);
  }

  // Terrain tiles: the tile grows with the grid so a map stays at about
  // 24 x 24 tiles or fewer.
  void rebuildTerrain() {
    GeoCache& c = cache_;
    const Terrain& terrain = net_.terrain;
    const int32_t size = GeoCache::tileSizeFor(terrain.resX, terrain.resZ);
    const int32_t countX = std::max(0, (terrain.resX + size - 2) / size);
    const int32_t countZ = std::max(0, (terrain.resZ + size - 2) / size);
    if (countX != c.tilesX || countZ != c.tilesZ || size != c.tileSize) {
      c.tileSize = size;
      for (std::vector<GpuMesh>* tiles : {&c.groundTiles, &c.waterTiles, &c.groundLodTiles}) {
        for (GpuMesh& m : *tiles) m.release();
        tiles->assign(size_t(countX) * size_t(countZ), GpuMesh{});
      }
      c.tilesX = countX;
      c.tilesZ = countZ;
      c.terrainDirty = true;
    }
    if (c.terrainDirty) {
      for (int32_t z = 0; z < c.tilesZ; ++z)
        for (int32_t x = 0; x < c.tilesX; ++x) c.buildTerrainTile(terrain, x, z);
    } else {
      std::vector<int32_t> tiles(c.dirtyTiles.begin(), c.dirtyTiles.end());
      std::sort(tiles.begin(), tiles.end());
      for (int32_t index : tiles)
        if (index >= 0 && index < c.tilesX * c.tilesZ)
          c.buildTerrainTile(terrain, index % c.tilesX, index / c.tilesX);
    }
    c.terrainDirty = false;
    c.dirtyTiles.clear();
  }

  void upload() {
    for (uint32_t id : roadOrder_) {
      RoadGeo* geo = cache_.findRoad(id);
      if (!geo) continue;
      geo->gpuSolid.upload(geo->mesh.solid.vertices, geo->mesh.solid.indices);
      geo->gpuPaint.uploadDecals(geo->mesh.paint.vertices, geo->mesh.paint.indices);
      geo->gpuOverlay.uploadDecals(geo->mesh.overlay.vertices, geo->mesh.overlay.indices);
      geo->uploaded = true;
      geo->serial = ++cache_.uploadSerial;
    }
    for (uint32_t id : junctionOrder_) {
      JunctionMesh* junction = cache_.findJunction(id);
      if (!junction) continue;
      junction->gpuSolid.upload(junction->mesh.solid.vertices, junction->mesh.solid.indices);
      junction->gpuPaint.uploadDecals(junction->mesh.paint.vertices, junction->mesh.paint.indices);
      junction->uploaded = true;
      junction->serial = ++cache_.uploadSerial;
    }
  }

  void rebuildDecals() {
    if (!cache_.meshes) return;
    if (cache_.decalsDirty || !rebuilt_.empty()) cache_.rebuildDecals(net_);
    cache_.decalsDirty = false;
  }

  struct Entry {
    const Road* road;
    RoadGeo* geo;
  };

  GeoCache& cache_;
  const Network& net_;
  const int32_t threads_;
  std::vector<Entry> work_;  // the step's roads, each with its entry
  IdSet nodes_;              // N
  IdSet marked_;             // R
  IdSet curved_;             // K
  IdSet rebuiltNodes_;       // J
  IdSet rebuilt_;            // M
  std::vector<uint32_t> curveOrder_;
  std::vector<uint32_t> junctionOrder_;
  std::vector<uint32_t> roadOrder_;
};

}  // namespace

uint64_t newCacheLineage() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

GeoCacheStats GeoCache::update(const Network& network) {
  GeoCacheStats stats;
  auto pass = [&]() {
    ++generation;
    const GeoCacheStats one = UpdatePass(*this, network).run();
    stats.roads += one.roads;
    stats.junctions += one.junctions;
    stats.ms += one.ms;
  };
  if (passDue(*this)) pass();
  // A new plan redraws its roundabout's arms, which puts the roundabouts at
  // their far ends in question; a plan reads only the cuts of roundabouts
  // before it in the map's node order, so the rounds end. The bound is a
  // guard.
  for (size_t round = 0; round <= junctions.size() && mouthsDue(); ++round) {
    const std::unordered_set<uint32_t> checked = mouthsInQuestion;
    installedPlanner(network, *this);
    if (!passDue(*this)) break;
    pass();
    // The redraw moves only the cuts, which the plans just checked have read.
    for (const uint32_t id : checked) mouthsInQuestion.erase(id);
  }
  return stats;
}

}  // namespace tarvane
