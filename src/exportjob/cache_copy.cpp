/*
 * Copies a GeoCache into an existing one field by field, so that storage already there can serve
 * again. Roads and junctions go entry by entry through copyEntriesReusing; the remaining fields
 * are plainly assigned.
 */
#include "exportjob/cache_copy.h"

#include <iterator>

namespace tarvane {

namespace {

// With ids 1 and 2 in the target and 2 and 3 in the source, 1 is erased, 2 is overwritten in
// place, and 3 is created by operator[] and then assigned.
template <class Table>
void copyEntriesReusing(Table& to, const Table& from) {
  // erase() returns the following iterator, which keeps the walk valid while entries go.
  for (auto it = to.begin(); it != to.end();)
    it = from.count(it->first) ? std::next(it) : to.erase(it);
  // Member-wise assignment: each array keeps its capacity when it fits.
  for (const auto& [id, entry] : from) to[id] = entry;
}

}  // namespace

void copyCacheReusing(GeoCache& to, const GeoCache& from) {
  // A field added to the cache must be copied below as well.
  static_assert(sizeof(GeoCache) == 768, "copyCacheReusing copies every field of GeoCache");
  to.uploadSerial = from.uploadSerial;
  to.tileSize = from.tileSize;
  copyEntriesReusing(to.roads, from.roads);
  copyEntriesReusing(to.junctions, from.junctions);
  to.dirtyNodes = from.dirtyNodes;
  to.dirtyRoads = from.dirtyRoads;
  to.allDirty = from.allDirty;
  to.decalsDirty = from.decalsDirty;
  to.decals = from.decals;
  to.decalGpu = from.decalGpu;
  to.gpuUpload = from.gpuUpload;
  to.meshes = from.meshes;
  to.surfaces = from.surfaces;
  to.paintLaneLines = from.paintLaneLines;
  to.threads = from.threads;
  to.groundTiles = from.groundTiles;
  to.waterTiles = from.waterTiles;
  to.groundLodTiles = from.groundLodTiles;
  to.tilesX = from.tilesX;
  to.tilesZ = from.tilesZ;
  to.terrainDirty = from.terrainDirty;
  to.dirtyTiles = from.dirtyTiles;
  to.tunnels = from.tunnels;
  to.generation = from.generation;
  to.removals = from.removals;
  to.lineage = from.lineage;
  to.readerKeep = from.readerKeep;
  to.mouthsInQuestion = from.mouthsInQuestion;
  to.planMouths = from.planMouths;
}

}  // namespace tarvane
