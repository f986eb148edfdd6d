#pragma once

// The stages of the OpenStreetMap import after the file is read: ways into
// roundabouts, nodes and roads, then signals and speed-limit signs. All of
// it works on one OsmBuild, which the import owns.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "import/osm_import.h"
#include "import/osm_road.h"
#include "model/network.h"

namespace tarvane {

struct OsmNode {
  double lat = 0.0;  // degrees
  double lon = 0.0;
  vec3 position{0.0f};  // map point
  OsmTags tags;
};

struct OsmRoundabout {
  vec3 centre{0.0f};
  float radius = 0.0f;
  float width = 0.0f;
  uint32_t node = 0;  // the map node made for it
};

struct OsmRoadPiece {
  uint32_t road = 0;
  size_t way = 0;      // index into OsmBuild::ways
  bool first = false;  // the first road made from the way
  bool last = false;   // made by the way's final piece
};

struct OsmBuild {
  explicit OsmBuild(Network& map, const OsmImportOptions& opts) : net(map), options(opts) {}

  Network& net;
  const OsmImportOptions& options;
  std::unordered_map<int64_t, OsmNode> nodes;
  std::vector<OsmWay> ways;  // accepted ways, in document order
  // The working box around the map's origin: nodes beyond it are left out.
  float halfX = 0.0f;
  float halfZ = 0.0f;

  std::unordered_map<int64_t, int32_t> roundaboutOf;  // node id -> index in roundabouts
  std::vector<OsmRoundabout> roundabouts;
  std::unordered_map<int64_t, int32_t> uses;
  std::unordered_map<int64_t, uint32_t> mapped;  // node id -> map node
  std::vector<OsmRoadPiece> pieces;
  OsmImportStats stats;

  bool insideBox(vec3 p) const;
};

// Roundabout ways become one roundabout node each and leave the way list.
void osmRoundaboutStage(OsmBuild& build);
// The remaining ways, cut where they meet, become roads between map nodes.
void osmRoadStage(OsmBuild& build);
// Traffic-signal nodes signalise their junctions; counts the junctions.
void osmSignalStage(OsmBuild& build);
// Speed-limit signs at the ends of roads whose way has a "maxspeed".
void osmSpeedSignStage(OsmBuild& build);

// Douglas-Peucker in the x/z plane: marks in keep the points between start
// and end that lie more than tolerance off the simplified line (the ends
// are left as they are).
void simplifyPolyline(std::span<const vec3> points, size_t start, size_t end, float tolerance,
                      std::vector<bool>& keep);

}  // namespace tarvane
