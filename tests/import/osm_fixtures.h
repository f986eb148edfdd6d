#pragma once

// Small OpenStreetMap files written in code: nodes are placed in metres
// (x east, z south, as on the map) around a chosen point and turned into
// latitude and longitude, so that the imported map has them where the test
// put them (up to the centre the import picks, which the tests choose).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "import/geo_projection.h"
#include "import/osm_import.h"
#include "model/network.h"
#include "model/types.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace tarvane {

struct OsmFixture {
  double lat0 = 48.137;
  double lon0 = 11.575;
  std::string nodes;
  std::string ways;
  std::string bounds;

  static std::string tagText(const std::map<std::string, std::string>& tags) {
    std::string text;
    for (const auto& [k, v] : tags) text += "<tag k=\"" + k + "\" v=\"" + v + "\"/>";
    return text;
  }

  static std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", v);
    return text;
  }

  GeoPair latLon(double x, double z) const {
    return transverseMercatorInverse(x, -z, lat0, lon0, 1.0, 0.0, 0.0);
  }

  OsmFixture& node(int64_t id, double x, double z,
                   const std::map<std::string, std::string>& tags = {}) {
    const GeoPair p = latLon(x, z);
    return rawNode(std::to_string(id), number(p.a), number(p.b), tags);
  }

  // Attributes as written, for values no placement gives.
  OsmFixture& rawNode(const std::string& id, const std::string& lat, const std::string& lon,
                      const std::map<std::string, std::string>& tags = {}) {
    nodes += "  <node id=\"" + id + "\" version=\"1\" lat=\"" + lat + "\" lon=\"" + lon + "\"";
    nodes += tags.empty() ? "/>\n" : ">" + tagText(tags) + "</node>\n";
    return *this;
  }

  OsmFixture& way(int64_t id, const std::vector<int64_t>& refs,
                  const std::map<std::string, std::string>& tags) {
    ways += "  <way id=\"" + std::to_string(id) + "\" version=\"1\">";
    for (const int64_t r : refs) ways += "<nd ref=\"" + std::to_string(r) + "\"/>";
    ways += tagText(tags) + "</way>\n";
    return *this;
  }

  // A bounds element from x0, z0 to x1, z1 in metres around the point.
  OsmFixture& box(double x0, double z0, double x1, double z1) {
    const GeoPair a = latLon(x0, z1), b = latLon(x1, z0);
    return rawBounds(number(a.a), number(a.b), number(b.a), number(b.b));
  }

  OsmFixture& rawBounds(const std::string& minlat, const std::string& minlon,
                        const std::string& maxlat, const std::string& maxlon) {
    bounds += "  <bounds minlat=\"" + minlat + "\" minlon=\"" + minlon + "\" maxlat=\"" + maxlat +
              "\" maxlon=\"" + maxlon + "\"/>\n";
    return *this;
  }

  std::string text() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<osm version=\"0.6\" generator=\"tarvane tests\">\n" +
           bounds + nodes + ways + "</osm>\n";
  }
};

struct OsmImportRun {
  bool ok = false;
  std::string error;
  Network net;
  OsmImportStats stats;
};

// Writes a fixture file. With TARVANE_OSM_CHECK_REFS set (the outside test
// runs the fixture tests so), osmium first checks that every ref of a
// well-formed fixture names a node of the file.
inline std::string writeOsmFixture(const TempFolder& t, const std::string& name,
                                   const std::string& text, bool wellFormed = true) {
  const std::string path = t.file(name, text);
  if (wellFormed && getenv("TARVANE_OSM_CHECK_REFS")) {
    const ToolRun check = runTool({"osmium", "check-refs", path});
    EXPECT_EQ(check.code, 0) << check.out << check.err << text.substr(0, 2000);
  }
  return path;
}

inline OsmImportRun importOsmText(const std::string& text, const OsmImportOptions& options = {},
                                  bool wellFormed = true) {
  const TempFolder t;
  OsmImportRun run;
  run.ok = importOsm(run.net, writeOsmFixture(t, "in.osm", text, wellFormed), options, &run.error,
                     &run.stats);
  return run;
}

// The map node within tolerance of (x, z), null when none.
inline const Node* osmNodeNear(const Network& net, float x, float z, float tolerance = 0.5f) {
  for (const Node& n : net.nodes)
    if (std::hypot(n.pos.x - x, n.pos.z - z) <= tolerance) return &n;
  return nullptr;
}

// Every node's road-end count, sorted.
inline std::vector<int32_t> osmDegrees(const Network& net) {
  std::vector<int32_t> degrees;
  for (const Node& n : net.nodes) degrees.push_back(net.nodeDegree(n.id));
  std::sort(degrees.begin(), degrees.end());
  return degrees;
}

}  // namespace tarvane
