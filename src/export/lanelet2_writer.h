#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "export/export_report.h"
#include "export/lanelet_model.h"

namespace tarvane {

class Network;
struct GeoCache;
class GeoProjection;

// Writes the map as a Lanelet2 map: one OSM XML file of georeferenced nodes,
// boundary ways, lanelet relations and traffic-light regulatory elements.
// Fails with "the map has no lanes to export" (nothing written) or
// "cannot write <path>" (the old file left whole); the report is filled on
// success only.
bool exportLanelet2(const Network& network, const GeoCache& cache, const std::string& path,
                    std::string* error = nullptr, ExportReport* report = nullptr);

using OsmTags = std::vector<std::pair<std::string, std::string>>;

using OsmCell = std::array<int64_t, 3>;
struct OsmCellHash {
  size_t operator()(const OsmCell& c) const {
    uint64_t h = 1469598103934665603ull;
    for (const int64_t v : c) h = (h ^ uint64_t(v)) * 1099511628211ull + (h >> 29);
    return size_t(h);
  }
};

// The node elements of one file: points that share a cell (2 cm in plan,
// 5 cm in height) share a node. The cells are only looked up, never walked,
// so their order cannot reach the file.
struct OsmNodeWriter {
  std::unordered_map<OsmCell, uint64_t, OsmCellHash> cells;
  uint64_t* nextId = nullptr;  // the file's one counter of nodes, ways and relations
  const GeoProjection* projection = nullptr;
  double height0 = 0.0;  // added to every elevation
  std::string text;
  int32_t written = 0;

  // The id of the node at the point, written when it is new.
  uint64_t node(vec3 p);
};

// Writes one way of the points' nodes (a repeated node dropped; a single one
// gets a second 1 cm east) with the tags, values escaped; returns its id.
uint64_t writeOsmWay(OsmNodeWriter& nodes, std::string& ways, const std::vector<vec3>& points,
                     const OsmTags& tags);

// The Lanelet2 line-string tags of a boundary, by its marking.
OsmTags lineStringTags(const LaneletBoundary& boundary);

}  // namespace tarvane
