#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/gpu_mesh.h"
#include "geometry/mesh_data.h"
#include "model/network.h"

namespace tarvane {

// What a road end meets.
enum RoadEndKind : int32_t { EndOpen, EndThrough, EndTransition, EndJunction };

// The least stretch of road two junctions leave between them, m; a road
// shorter than ten times that keeps a tenth, what two ordinary junctions'
// caps leave it.
constexpr float kLeastRoadStretch = 0.2f;

// One road's entry: its centre curve, the junction trims at both ends and
// its meshes. A new entry is all zero.
struct RoadGeo {
  uint32_t a = 0;  // end nodes as of the last curve rebuild
  uint32_t b = 0;
  RoadCurve curve;
  // The road surface runs from startSetback to length - endSetback; the
  // junction surfaces cover the rest. Written by the junction builder.
  float startSetback = 0.0f;
  float endSetback = 0.0f;
  // The part of each setback a roundabout's mouth plan added, the mouth
  // moved out along the road.
  float startCut = 0.0f;
  float endCut = 0.0f;
  // What each end's junction asks of the road, before any share.
  float startAsked = 0.0f;
  float endAsked = 0.0f;
  // Where the two junctions ask more than the road has, they meet halfway
  // between what they ask: each end takes at most its share.
  bool shared = false;
  float startShare = 0.0f;
  float endShare = 0.0f;
  int32_t startKind = EndOpen;  // RoadEndKind
  int32_t endKind = EndOpen;
  MeshData mesh;
  // Solid indices of the road body, before barriers, signs, piers and tunnels.
  int32_t bodyIndexCount = 0;
  vec3 boundsMin{0.0f};
  vec3 boundsMax{0.0f};
  GpuMesh gpuSolid;
  GpuMesh gpuPaint;
  GpuMesh gpuOverlay;
  bool uploaded = false;
  int32_t serial = 0;
};

// A roundabout's mouths as planned: how far the stretch of each arm road
// whose mouth moves out is cut back at its start and end, how far round
// from each arm (by angle) the ring takes traffic in and lets it out, and
// what the search read (the one key: a plan whose inputs changed is made
// again). The planner sits with the OpenDRIVE writer, whose connecting roads
// it fits; the junction build adds each arm's cut to its setback, so that
// what is drawn and every export read the one plan. Never changed once made:
// copies of a cache share it.
struct MouthPlan {
  struct Cut {
    uint32_t road = 0;
    float start = 0.0f, end = 0.0f;
  };
  std::string madeFrom;
  std::vector<Cut> cuts;
  std::vector<std::pair<double, double>> mouths;
};

struct GeoCache;
// Checks the plans of the cache's roundabouts in question (mouthsInQuestion),
// makes those whose inputs changed, and marks dirty each junction whose drawn
// mouths the new plan moves. Installed once, by whoever links the writer.
using MouthPlanner = void (*)(const Network& network, GeoCache& cache);
void installMouthPlanner(MouthPlanner planner);
MouthPlanner mouthPlanner();

// Room for what a reader works out from a cache's geometry and keeps for
// its next read of the same (the validator's scans of each curve). Copies of
// a cache share it, so what is kept must say what it was made from.
struct ReaderKeep {
  std::mutex lock;
  std::shared_ptr<void> kept;
};

// One node's entry: the junction surface, empty where roads just meet.
struct JunctionMesh {
  MeshData mesh;  // no overlay
  GpuMesh gpuSolid;
  GpuMesh gpuPaint;
  bool uploaded = false;
  int32_t serial = 0;
  std::vector<vec3> outline;  // outer outline of the slab in arm order; empty without a surface
  float ringRadius = 0.0f;    // a roundabout's outer ring radius, else 0
  std::vector<uint32_t> cappedRoads;  // roundabout arms whose setback reached its cap
  std::vector<uint32_t> shortArms;    // other junctions' arms whose setback reached its cap
  // A roundabout's: kept through its rebuilds and drawn until the planner
  // has checked it against what the roundabout has become.
  std::shared_ptr<const MouthPlan> mouthPlan;
};

// The tube of one tunnel.
struct TunnelGeo {
  uint32_t id = 0;
  std::vector<vec3> axis;    // every 2 m
  std::vector<vec3> across;  // the road's lateral unit vector at each axis point
  float radius = 0.0f;
  float minX = 1e9f;  // plan bounds of the axis widened by radius + 1
  float minZ = 1e9f;
  float maxX = -1e9f;
  float maxZ = -1e9f;
};

// Same tubes: same ids in order, radii within 1e-4 and axis points within 1 mm.
bool sameTunnels(const std::vector<TunnelGeo>& a, const std::vector<TunnelGeo>& b);

// What one update pass handled: road and node ids (deleted ones included).
struct GeoCacheStats {
  int32_t roads = 0;
  int32_t junctions = 0;
  double ms = 0.0;
};

// A number no cache of this process has had before.
uint64_t newCacheLineage();

// Everything derived from a Network for drawing, picking, driving and
// export, rebuilt lazily: edits only mark ids, tiles or layers dirty and
// update() rebuilds what the marks reach. A plain value: copies share GPU
// ids, and only releaseGpu() and the update pass release them.
struct GeoCache {
  int32_t uploadSerial = 0;
  int32_t tileSize = 32;  // terrain tile edge in grid cells
  std::unordered_map<uint32_t, RoadGeo> roads;
  std::unordered_map<uint32_t, JunctionMesh> junctions;
  std::unordered_set<uint32_t> dirtyNodes;
  std::unordered_set<uint32_t> dirtyRoads;
  bool allDirty = true;
  bool decalsDirty = true;
  MeshData decals;  // every free-standing Decal of the map
  GpuMesh decalGpu;
  bool gpuUpload = true;  // false in windowless use
  // False: the update pass builds the curves and the junctions' setbacks
  // and end kinds only (bounds from the curves), no mesh, outline or decal,
  // for readers of nothing else. Set before the first update.
  bool meshes = true;
  // False: each road's and junction's surface (mesh.solid) is let go as soon
  // as it is built and measured, for readers of the paint, tags, placements
  // and outlines alone: the surfaces are most of a large map's memory. Set
  // before the first update.
  bool surfaces = true;
  // False: roads get no lane lines (centre, edge and lane lines) in their
  // paint, for readers of the other paint and tags alone: on a large map the
  // lines are most of the paint. Set before the first update.
  bool paintLaneLines = true;
  // Threads that build the curves and meshes of a large pass, and the
  // connection lists of a shared route index over the map, the calling one
  // among them: 0 one per core, 1 the calling thread alone. Uploads and
  // every write to the tables stay on the calling thread.
  int32_t threads = 0;
  std::vector<GpuMesh> groundTiles;  // index z * tilesX + x
  std::vector<GpuMesh> waterTiles;
  std::vector<GpuMesh> groundLodTiles;
  int32_t tilesX = 0;
  int32_t tilesZ = 0;
  bool terrainDirty = true;
  std::unordered_set<int32_t> dirtyTiles;
  std::vector<TunnelGeo> tunnels;  // in the Network's tunnel order
  uint64_t generation = 1;         // counts the passes that had work
  RemovalCursor removals;          // how far the pass has read the map's removal log
  // Tells caches apart: a new cache (another map) counts the same
  // generations again, so whoever keeps what it built from a cache by its
  // generation compares this too. Copies keep it: they share the meshes.
  uint64_t lineage = newCacheLineage();
  std::shared_ptr<ReaderKeep> readerKeep = std::make_shared<ReaderKeep>();
  // Roundabouts whose mouth plan the pass may have put in question: rebuilt,
  // or an arm road rebuilt. The update checks them where a planner is
  // installed and planMouths is set.
  std::unordered_set<uint32_t> mouthsInQuestion;
  // False while the editor's pointer button is down: the search is too slow
  // for every frame of a drag, and the mouths keep their last plan until the
  // button lets go.
  bool planMouths = true;

  // Rebuilds what the marks reach and uploads it when gpuUpload is set, then
  // has the roundabouts in question planned and their new mouths drawn.
  // Returns zeros at once when nothing is marked or in question.
  GeoCacheStats update(const Network& network);
  bool needsRebuild() const;
  // Whether an update would plan mouths: some are in question, planning is
  // on and a planner is installed.
  bool mouthsDue() const;

  RoadGeo* findRoad(uint32_t id);
  const RoadGeo* findRoad(uint32_t id) const;
  JunctionMesh* findJunction(uint32_t id);
  const JunctionMesh* findJunction(uint32_t id) const;

  // Queues the tiles overlapping the plan rectangle [x0, x1] x [z0, z1];
  // everything before the first tile grid exists.
  void markTerrainDirty(const Terrain& terrain, float x0, float z0, float x1, float z1);
  // Frees every GPU mesh the cache owns; the CPU arrays stay.
  void releaseGpu();

  // The builders the pass runs.
  void buildRoadMesh(const Network& network, const Road& road, RoadGeo& geo);
  void buildJunctionMesh(const Network& network, const Node& node);
  void buildTerrainTile(const Terrain& terrain, int32_t i, int32_t j);
  void rebuildDecals(const Network& network);
  // Where a barrier is built along its road; false when it builds nothing.
  bool barrierSpan(const Network& network, const Barrier& barrier, float& from, float& to) const;

  // Tile edge in cells and tile counts for a grid of that many samples.
  static int32_t tileSizeFor(int32_t resX, int32_t resZ);
};

}  // namespace tarvane
