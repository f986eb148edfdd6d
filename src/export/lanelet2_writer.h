#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "export/export_report.h"
#include "export/lanelet_model.h"

namespace tarvane {

class ReplacingFile;

class Network;
struct GeoCache;
class GeoProjection;
class XmlOut;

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

// The nodes of one file, gathered before any is printed: points that share
// a cell (2 cm in plan, 5 cm in height) share a node. The cells are only
// looked up, never walked, so their order cannot reach the file.
class OsmNodes {
 public:
  uint64_t* nextId = nullptr;  // the file's one counter of nodes, ways and relations
  std::vector<vec3> points;    // of the nodes, in the order of their ids
  std::vector<uint64_t> ids;

  // The id of the node at the point, added when new.
  uint64_t node(vec3 p);
  // Room for this many nodes without growing.
  void reserve(size_t count);

 private:
  void grow(size_t slotCount);

  std::vector<OsmCell> cells_;   // of the nodes
  std::vector<uint32_t> slots_;  // open addressing: a node's index + 1, 0 free
};

// The ways of one file: their node ids back to back, each tag list once.
struct OsmWays {
  struct Way {
    uint64_t id = 0;
    size_t firstRef = 0;
    size_t refCount = 0;
    size_t tags = 0;  // into tagSets
  };
  std::vector<Way> list;
  std::vector<uint64_t> refs;
  std::vector<OsmTags> tagSets;
};

// Adds one way of the points' nodes (backwards when reversed; a repeated
// node dropped; a single one gets a second 1 cm east) with the tags; returns
// its id.
uint64_t addOsmWay(OsmNodes& nodes, OsmWays& ways, const std::vector<vec3>& points,
                   const OsmTags& tags, bool reversed = false);

// The node elements: latitude and longitude projected in batches, the
// elevation from height0 up, local_x / local_y the map's metres.
// Either passes the text on to `out` (the file xml writes into) now and then.
void printOsmNodes(XmlOut& xml, const OsmNodes& nodes, const GeoProjection& projection,
                   double height0, ReplacingFile* out = nullptr);
// The way elements, tag values escaped.
void printOsmWays(XmlOut& xml, const OsmWays& ways, ReplacingFile* out = nullptr);

// The Lanelet2 line-string tags of a boundary, by its marking.
OsmTags lineStringTags(const LaneletBoundary& boundary);

}  // namespace tarvane
