#include "import/osm_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diag/input_file.h"
#include "import/geo_projection.h"
#include "import/osm_graph.h"
#include "model/network.h"

namespace tarvane {

const char* const kOsmAttribution =
    "Map data \u00a9 OpenStreetMap contributors, licensed under the ODbL "
    "(https://www.openstreetmap.org/copyright)";

namespace {

// Beyond the area, roads are kept this far, in metres.
constexpr float kOsmAreaMargin = 30.0f;
constexpr float kOsmPierSpacing = 24.0f;
// The terrain grid has at most this many cells a side, of at least 2 m.
constexpr float kOsmTerrainCells = 2048.0f;
constexpr float kOsmMinTerrainCell = 2.0f;
// The widest area imported, in metres a side. Every walk along a road costs
// its length, and a far node of a few bytes makes roads thousands of
// kilometres long; a map this wide is already far beyond what one is for,
// and its local projection drifts away from true scale.
constexpr float kOsmMaxAreaSide = 50000.0f;

void osmSetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// A latitude and longitude that can be projected: finite and on the globe.
// Anything else (1e300, nan, inf) would give points that are not finite.
bool osmValidLatLon(double lat, double lon) {
  return std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90.0 &&
         std::abs(lon) <= 180.0;
}

OsmTags osmReadTags(const pugi::xml_node& element) {
  OsmTags tags;
  for (const pugi::xml_node tag : element.children("tag"))
    tags[tag.attribute("k").as_string()] = tag.attribute("v").as_string();
  return tags;
}

struct OsmArea {
  double minLat = 1e9, maxLat = -1e9, minLon = 1e9, maxLon = -1e9;
  double centreLat() const { return (minLat + maxLat) / 2.0; }
  double centreLon() const { return (minLon + maxLon) / 2.0; }
};

// The first bounds element with usable values; false when there is none.
bool osmReadBounds(const pugi::xml_node& osm, OsmArea& area) {
  for (const pugi::xml_node b : osm.children("bounds")) {
    OsmArea a;
    a.minLat = b.attribute("minlat").as_double(0.0);
    a.maxLat = b.attribute("maxlat").as_double(0.0);
    a.minLon = b.attribute("minlon").as_double(0.0);
    a.maxLon = b.attribute("maxlon").as_double(0.0);
    if (osmValidLatLon(a.minLat, a.minLon) && osmValidLatLon(a.maxLat, a.maxLon)) {
      area = a;
      return true;
    }
  }
  return false;
}

// Returns the number of nodes left out for coordinates off the globe.
size_t osmReadNodes(const pugi::xml_node& osm, OsmBuild& build) {
  size_t invalid = 0;
  for (const pugi::xml_node n : osm.children("node")) {
    OsmNode node;
    node.lat = n.attribute("lat").as_double(0.0);
    node.lon = n.attribute("lon").as_double(0.0);
    if (!osmValidLatLon(node.lat, node.lon)) {
      ++invalid;
      continue;
    }
    node.tags = osmReadTags(n);
    build.nodes.insert_or_assign(n.attribute("id").as_llong(0), std::move(node));
  }
  return invalid;
}

bool osmAcceptWay(const OsmWay& way, const OsmBuild& build) {
  if (!osmHighwayClass(osmTag(way.tags, "highway"), build.options.minorRoads)) return false;
  if (way.refs.size() < 2) return false;
  if (osmTag(way.tags, "area") == "yes") return false;
  return std::all_of(way.refs.begin(), way.refs.end(),
                     [&](int64_t ref) { return build.nodes.count(ref) != 0; });
}

// A way's refs cut into runs that never step between the same two nodes
// again: a way that goes back and forth between two nodes is one road, not
// one for each pass. A retraced step starts a new run at its far node; runs
// of one node are dropped.
std::vector<std::vector<int64_t>> osmUnretracedRuns(const std::vector<int64_t>& refs) {
  std::vector<std::vector<int64_t>> runs(1);
  std::set<std::pair<int64_t, int64_t>> steps;
  for (const int64_t ref : refs) {
    std::vector<int64_t>& run = runs.back();
    if (!run.empty() && run.back() != ref &&
        !steps.emplace(std::min(run.back(), ref), std::max(run.back(), ref)).second) {
      if (run.size() < 2)
        run.clear();
      else
        runs.emplace_back();
    }
    runs.back().push_back(ref);
  }
  if (runs.back().size() < 2) runs.pop_back();
  return runs;
}

void osmReadWays(const pugi::xml_node& osm, OsmBuild& build) {
  for (const pugi::xml_node w : osm.children("way")) {
    OsmWay way;
    way.id = w.attribute("id").as_llong(0);
    way.tags = osmReadTags(w);
    // The class decides first: most ways of an extract are no roads.
    if (!osmHighwayClass(osmTag(way.tags, "highway"), build.options.minorRoads)) continue;
    for (const pugi::xml_node nd : w.children("nd"))
      way.refs.push_back(nd.attribute("ref").as_llong(0));
    if (!osmAcceptWay(way, build)) continue;
    for (std::vector<int64_t>& refs : osmUnretracedRuns(way.refs)) {
      OsmWay run;
      run.id = way.id;
      run.tags = way.tags;
      run.refs = std::move(refs);
      build.ways.push_back(std::move(run));
    }
  }
}

// Local transverse Mercator on the centre, as the map's georeference reads it.
vec3 osmProject(double lat, double lon, double lat0, double lon0) {
  const GeoPair p = transverseMercatorForward(lat, lon, lat0, lon0, 1.0, 0.0, 0.0);
  return vec3(float(p.a), 0.0f, float(-p.b));
}

bool osmImportFile(Network& out, const std::string& path, const OsmImportOptions& options,
                   std::string* error, OsmImportStats* stats) {
  // A pipe or folder is refused here, with the system's words for it.
  std::string text, reason;
  if (!readInputFile(path, kDocumentMaxBytes, text, &reason)) {
    osmSetError(error, "cannot open " + reason);
    return false;
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result loaded =
      doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  if (!loaded) {
    osmSetError(error, std::string("not a readable OpenStreetMap file: ") + loaded.description());
    return false;
  }
  const pugi::xml_node osm = doc.child("osm");
  if (!osm) {
    osmSetError(error, "not an OpenStreetMap (.osm) file");
    return false;
  }

  Network net;
  net.library = out.library;
  OsmBuild build(net, options);
  const size_t invalid = osmReadNodes(osm, build);
  osmReadWays(osm, build);
  if (build.ways.empty()) {
    // Ways whose nodes were left out for their coordinates point there.
    osmSetError(error, invalid == 1  ? "1 node has no valid coordinates"
                       : invalid > 1 ? std::to_string(invalid) + " nodes have no valid coordinates"
                                     : "no roads in this OpenStreetMap file (only drivable "
                                       "highway=* ways are imported)");
    return false;
  }

  OsmArea area;
  if (!osmReadBounds(osm, area))
    for (const OsmWay& way : build.ways)
      for (const int64_t ref : way.refs) {
        const OsmNode& n = build.nodes.at(ref);
        area.minLat = std::min(area.minLat, n.lat);
        area.maxLat = std::max(area.maxLat, n.lat);
        area.minLon = std::min(area.minLon, n.lon);
        area.maxLon = std::max(area.maxLon, n.lon);
      }
  const double lat0 = area.centreLat(), lon0 = area.centreLon();
  for (auto& [id, node] : build.nodes) node.position = osmProject(node.lat, node.lon, lat0, lon0);
  const vec3 low = osmProject(area.minLat, area.minLon, lat0, lon0);
  const vec3 high = osmProject(area.maxLat, area.maxLon, lat0, lon0);
  const float spanX = std::abs(high.x - low.x), spanZ = std::abs(high.z - low.z);
  // An area that is not finite holds no node: that refusal comes later.
  if (std::isfinite(spanX) && std::isfinite(spanZ) && std::max(spanX, spanZ) > kOsmMaxAreaSide) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the area of this OpenStreetMap file is too large (%.1f x %.1f km; at most "
                  "%.0f km a side)",
                  spanX / 1000.0, spanZ / 1000.0, kOsmMaxAreaSide / 1000.0);
    osmSetError(error, text);
    return false;
  }
  build.halfX = spanX / 2.0f + kOsmAreaMargin;
  build.halfZ = spanZ / 2.0f + kOsmAreaMargin;

  net.attribution = kOsmAttribution;
  net.geoOrigin.valid = true;
  net.geoOrigin.lat = lat0;
  net.geoOrigin.lon = lon0;

  if (options.roundabouts) osmRoundaboutStage(build);
  osmRoadStage(build);
  if (build.stats.roads == 0) {
    osmSetError(error, "no roads inside the area of this OpenStreetMap file");
    return false;
  }
  osmSignalStage(build);
  if (options.speedSigns) osmSpeedSignStage(build);

  const float width = 2.0f * build.halfX, depth = 2.0f * build.halfZ;
  Terrain& terrain = net.terrain;
  terrain.cell = std::max(std::max(width, depth) / kOsmTerrainCells, kOsmMinTerrainCell);
  terrain.originX = -width / 2.0f;
  terrain.originZ = -depth / 2.0f;
  terrain.resize(width, depth);

  std::vector<uint32_t> roads;
  std::vector<const Road*> all;
  roads.reserve(net.roads.size());
  all.reserve(net.roads.size());
  for (const Road& r : net.roads) {
    roads.push_back(r.id);
    all.push_back(&r);
  }
  // Piers change no road: the roads at each node are looked at once, however
  // many ways share it.
  const NodeReachTable reach = net.reachTable(all);
  for (const uint32_t id : roads) net.autoPiers(id, kOsmPierSpacing, &reach);

  out = std::move(net);
  build.stats.width = width;
  build.stats.depth = depth;
  if (stats) *stats = build.stats;
  return true;
}

}  // namespace

bool importOsm(Network& out, const std::string& path, const OsmImportOptions& options,
               std::string* error, OsmImportStats* stats) {
  // An extract of many megabytes makes big tables: lack of memory is the
  // import's failure, never the program's end.
  try {
    return osmImportFile(out, path, options, error, stats);
  } catch (const std::bad_alloc&) {
    osmSetError(error, "not enough memory to import " + path);
    return false;
  }
}

}  // namespace tarvane
