// The OpenStreetMap import against outside tools and real extracts: osmium
// checks the fixtures, netconvert reads the same roads, and Debian's
// python-osmnx-doc brings two extracts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "geometry/geo_fixtures.h"
#include "import/osm_fixtures.h"
#include "model/catalog.h"
#include "support/run_tool.h"
#include "support/west_oakland.h"
#include "validate/validator.h"

using namespace tarvane;

namespace {

// What netconvert's plain output says: roads (an edge and its reverse, whose
// id starts with "-", are one), their centre-line length and the nodes
// joining three or more of them.
struct PlainNetwork {
  size_t roads = 0;
  double length = 0.0;
  int32_t joins = 0;
};

PlainNetwork readPlain(const std::string& prefix) {
  PlainNetwork net;
  pugi::xml_document nodes, edges;
  EXPECT_TRUE(nodes.load_file((prefix + ".nod.xml").c_str()));
  EXPECT_TRUE(edges.load_file((prefix + ".edg.xml").c_str()));
  std::map<std::string, std::pair<double, double>> at;
  for (const pugi::xml_node n : nodes.child("nodes").children("node"))
    at[n.attribute("id").as_string()] = {n.attribute("x").as_double(),
                                         n.attribute("y").as_double()};
  std::map<std::string, double> lengths;
  std::map<std::string, std::set<std::string>> roadsAt;
  for (const pugi::xml_node e : edges.child("edges").children("edge")) {
    std::string id = e.attribute("id").as_string();
    if (!id.empty() && id[0] == '-') id.erase(0, 1);
    const std::string from = e.attribute("from").as_string(), to = e.attribute("to").as_string();
    std::vector<std::pair<double, double>> points;
    std::istringstream shape(e.attribute("shape").as_string());
    for (std::string point; shape >> point;) {
      double x = 0.0, y = 0.0;
      if (std::sscanf(point.c_str(), "%lf,%lf", &x, &y) == 2) points.emplace_back(x, y);
    }
    if (points.empty()) points = {at[from], at[to]};
    double length = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
      length += std::hypot(points[i].first - points[i - 1].first,
                           points[i].second - points[i - 1].second);
    lengths.emplace(id, length);
    roadsAt[from].insert(id);
    roadsAt[to].insert(id);
  }
  net.roads = lengths.size();
  for (const auto& [id, length] : lengths) net.length += length;
  for (const auto& [node, roads] : roadsAt) net.joins += roads.size() >= 3 ? 1 : 0;
  return net;
}

const char* const kSecondExtract =
    "/usr/share/doc/python-osmnx-doc/examples/tests/input_data/"
    "planet_10.068,48.135_10.071,48.137.osm";

}  // namespace

TEST(OsmOutside, FixturesPassOsmiumCheckRefs) {
  if (findTool("osmium").empty()) GTEST_SKIP() << "osmium is not installed";
  const ToolRun run =
      runOwnTests("OsmGraph.*:OsmImport.*:OsmSignals.*", {"TARVANE_OSM_CHECK_REFS=1"});
  EXPECT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
}

TEST(OsmOutside, NetconvertReadsTheSameRoads) {
  for (const char* tool : {"osmium", "netconvert"})
    if (findTool(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  const TempFolder t;
  std::string why;
  const std::string wo = westOaklandOsm(t, why);
  if (wo.empty()) GTEST_SKIP() << why;
  // Without its bounds nothing is clipped, by either program.
  std::ifstream in(wo);
  std::ofstream unbounded(t / "nb.osm");
  for (std::string line; std::getline(in, line);)
    if (line.find("<bounds") == std::string::npos) unbounded << line << "\n";
  unbounded.close();
  const std::string filtered = t / "f.osm";
  ASSERT_EQ(
      runTool({"osmium", "tags-filter", t / "nb.osm", kDrivableHighwaysFilter, "-o", filtered})
          .code,
      0);
  const ToolRun run =
      runTool({"netconvert", "--osm-files", filtered, "--plain-output-prefix", t / "p"},
              {"SUMO_HOME=/usr/share/sumo"});
  ASSERT_EQ(run.code, 0) << run.err;
  const PlainNetwork plain = readPlain(t / "p");
  // netconvert also cuts its edges at two lone signal nodes: two roads more.
  EXPECT_EQ(plain.roads, 49u);
  EXPECT_NEAR(plain.length, 7749.0, 1.0);
  EXPECT_EQ(plain.joins, 22);

  Network net;
  OsmImportStats stats;
  std::string error;
  ASSERT_TRUE(importOsm(net, filtered, {}, &error, &stats)) << error;
  EXPECT_EQ(net.roads.size(), 47u);
  double length = 0.0;
  for (const Road& road : net.roads) length += net.buildRoadCurve(road).length;
  EXPECT_NEAR(length / plain.length, 1.0, 0.02) << length << " m against " << plain.length;
  int32_t joins = 0;
  for (const Node& n : net.nodes) joins += net.nodeDegree(n.id) >= 3 ? 1 : 0;
  EXPECT_EQ(joins, plain.joins);
}

// West Oakland's streets, imported and written as OpenDRIVE by the deep
// check: every connecting road meets the roads it links, also where a
// street's lanes lie off its centre line.
TEST(OsmOutside, WestOaklandMeetsAtEveryOpenDriveLink) {
  const TempFolder t;
  std::string why;
  const std::string wo = westOaklandOsm(t, why);
  if (wo.empty()) GTEST_SKIP() << why;
  Network net;
  OsmImportStats stats;
  std::string error;
  ASSERT_TRUE(importOsm(net, wo, {}, &error, &stats)) << error;
  GeoCache cache = windowlessCache();
  cache.update(net);
  std::vector<Finding> findings;
  checkOpenDriveRoundTrip(net, cache, findings);
  for (const Finding& f : findings) EXPECT_NE(f.code, "odr-gap") << f.message;
}

TEST(OsmData, SpeedSignsOfARealExtract) {
  if (!std::filesystem::exists(kSecondExtract)) GTEST_SKIP() << "python-osmnx-doc is not installed";
  Network net;
  OsmImportStats stats;
  std::string error;
  ASSERT_TRUE(importOsm(net, kSecondExtract, {}, &error, &stats)) << error;
  // Five two-way ways carry maxspeed=30: two keep a single node in this
  // extract, one begins and ends with roads under 25 m, and the other two
  // get a sign at each end.
  ASSERT_EQ(net.signs.size(), 4u);
  EXPECT_EQ(stats.speedSigns, 4);
  for (const Sign& sign : net.signs) {
    SCOPED_TRACE(sign.id);
    EXPECT_EQ(sign.kind, signKindIndex("speed_limit"));
    EXPECT_EQ(sign.value, 30.0f);
    const Road* road = net.findRoad(sign.road);
    ASSERT_NE(road, nullptr);
    const float length = net.buildRoadCurve(*road).length;
    EXPECT_GE(length, 25.0f);
    const float side = road->profile.totalWidth() / 2.0f + 0.6f;
    if (sign.facing == 1) {
      EXPECT_FLOAT_EQ(sign.s, 12.0f);
      EXPECT_FLOAT_EQ(sign.lateral, side);
    } else {
      EXPECT_EQ(sign.facing, -1);
      EXPECT_NEAR(sign.s, length - 12.0f, 1e-3f);
      EXPECT_FLOAT_EQ(sign.lateral, -side);
    }
  }
}
