// The OpenStreetMap import as a whole: what it refuses, the area and its
// centre, the georeference, the terrain, and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "import/geo_projection.h"
#include "import/osm_fixtures.h"
#include "import/osm_graph.h"

using namespace tarvane;

namespace {

const std::map<std::string, std::string> kRoad = {{"highway", "residential"}};

// One 200 m street through (0, 0), nodes 1 to 3.
OsmFixture oneStreet() {
  OsmFixture f;
  f.node(1, -100, 0).node(2, 0, 0).node(3, 100, 0);
  f.way(10, {1, 2, 3}, kRoad);
  return f;
}

// A map that a failed import must leave as it was.
Network untouchedMap() {
  Network net;
  net.addNode(vec3(1.0f, 2.0f, 3.0f));
  Profile mine;
  mine.name = "Mine";
  net.library.push_back(mine);
  net.attribution = "mine";
  return net;
}

void expectUntouched(const Network& net) {
  ASSERT_EQ(net.nodes.size(), 1u);
  EXPECT_EQ(net.nodes[0].pos, vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(net.roads.empty());
  EXPECT_EQ(net.attribution, "mine");
  EXPECT_FALSE(net.geoOrigin.valid);
}

std::string failure(const std::string& path, const OsmImportOptions& options = {}) {
  Network net = untouchedMap();
  OsmImportStats stats;
  stats.roads = -7;
  std::string error;
  EXPECT_FALSE(importOsm(net, path, options, &error, &stats));
  expectUntouched(net);
  EXPECT_EQ(stats.roads, -7);
  return error;
}

const char* const kNoRoads =
    "no roads in this OpenStreetMap file (only drivable highway=* ways are imported)";

}  // namespace

TEST(OsmImport, RefusalsSayWhyAndLeaveTheMap) {
  const TempFolder t;
  const std::string good = oneStreet().text();
  OsmFixture outside;
  outside.box(-500, -500, 500, 500);
  outside.node(1, 540, -100).node(2, 540, 100).node(3, -100, 540).node(4, 100, 540);
  outside.way(10, {1, 2}, kRoad).way(11, {3, 4}, kRoad);
  const struct {
    std::string name;
    std::string text;  // empty: no file
    std::string error;
    bool wellFormed = true;  // an OpenStreetMap file whose refs all name its nodes
  } cases[] = {
      {"a missing file", "", "cannot open " + t / "gone.osm" + ": No such file or directory",
       false},
      {"a truncated file", good.substr(0, good.find("</way>")),
       "not a readable OpenStreetMap file: Start-end tags mismatch", false},
      {"an empty file", " ", "not a readable OpenStreetMap file: No document element found", false},
      {"another root", "<osmChange version=\"0.6\"><create/></osmChange>",
       "not an OpenStreetMap (.osm) file", false},
      {"footways and cycleways only",
       OsmFixture()
           .node(1, 0, 0)
           .node(2, 50, 0)
           .way(10, {1, 2}, {{"highway", "footway"}})
           .way(11, {1, 2}, {{"highway", "cycleway"}})
           .text(),
       kNoRoads},
      {"a way of one node", OsmFixture().node(1, 0, 0).way(10, {1}, kRoad).text(), kNoRoads},
      {"an area",
       OsmFixture()
           .node(1, 0, 0)
           .node(2, 9, 0)
           .node(3, 0, 9)
           .way(10, {1, 2, 3, 1}, {{"highway", "service"}, {"area", "yes"}})
           .text(),
       kNoRoads},
      {"a way with a node missing from the file",
       OsmFixture().node(1, 0, 0).node(2, 50, 0).way(10, {1, 2, 3}, kRoad).text(), kNoRoads, false},
      {"no highway value", OsmFixture().node(1, 0, 0).node(2, 50, 0).way(10, {1, 2}, {}).text(),
       kNoRoads},
      {"ways 40 m outside the bounds", outside.text(),
       "no roads inside the area of this OpenStreetMap file"},
      // Its corners lie a quarter of the globe from its centre, where the
      // projection runs off to infinity: no node is inside that.
      {"bounds half the equator wide",
       OsmFixture(oneStreet()).rawBounds("0", "-90", "0", "90").text(),
       "no roads inside the area of this OpenStreetMap file"},
      // Every road would be walked along its whole length: a far node costs
      // a few bytes and makes roads of that length.
      {"a node 60 km off without bounds",
       OsmFixture(oneStreet()).node(4, 0, 60000).way(11, {2, 4}, kRoad).text(),
       "the area of this OpenStreetMap file is too large (0.2 x 60.0 km; at most 50 km a side)"},
      {"bounds 60 km wide", OsmFixture(oneStreet()).box(-30000, -100, 30000, 100).text(),
       "the area of this OpenStreetMap file is too large (60.0 x 0.2 km; at most 50 km a side)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        c.text.empty() ? t / "gone.osm" : writeOsmFixture(t, c.name + ".osm", c.text, c.wellFormed);
    EXPECT_EQ(failure(path), c.error);
  }

  // Minor roads only, with minor roads not taken.
  OsmFixture service;
  service.node(1, 0, 0).node(2, 50, 0).way(10, {1, 2}, {{"highway", "service"}});
  OsmImportOptions options;
  options.minorRoads = false;
  EXPECT_EQ(failure(writeOsmFixture(t, "service.osm", service.text()), options), kNoRoads);
  EXPECT_TRUE(importOsmText(service.text()).ok);

  // A way that is dropped leaves the others.
  OsmFixture mixed = oneStreet();
  mixed.way(11, {1, 99}, kRoad).way(12, {2}, kRoad);
  const OsmImportRun r = importOsmText(mixed.text(), {}, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats.roads, 1);
}

// Up to 50 km a side imports; with bounds, a far node is left out, not refused.
TEST(OsmImport, TheWidestAreaImports) {
  OsmFixture wide = oneStreet();
  wide.node(4, 0, 49800).way(11, {2, 4}, kRoad);
  const OsmImportRun r = importOsmText(wide.text());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats.roads, 3);
  EXPECT_NEAR(r.stats.depth, 49860.0, 1.0);

  OsmFixture stray = oneStreet();
  stray.box(-200, -200, 200, 200).node(4, 0, 5000000).way(11, {2, 4}, kRoad);
  const OsmImportRun kept = importOsmText(stray.text());
  ASSERT_TRUE(kept.ok) << kept.error;
  EXPECT_EQ(kept.stats.roads, 2);
  EXPECT_NEAR(kept.stats.depth, 460.0, 0.5);
}

TEST(OsmImport, TheAreaAndItsCentre) {
  const struct {
    std::string name;
    std::function<void(OsmFixture&)> extra;
    double x0, z0, x1, z1;   // the area that must decide, in metres
    bool wellFormed = true;  // osmium refuses bounds off the globe
  } cases[] = {
      {"the accepted ways' nodes without bounds",
       [](OsmFixture& f) {
         f.node(20, 5000, 5000);  // no way uses it
         f.node(21, -3000, 0).way(30, {21, 1}, {{"highway", "footway"}});
       },
       -100, 0, 100, 0},
      {"the bounds, even when the ways reach beyond them",
       [](OsmFixture& f) { f.box(-90, -30, 110, 10); }, -90, -30, 110, 10},
      {"the first bounds",
       [](OsmFixture& f) { f.box(-90, -30, 110, 10).box(-400, -400, 400, 400); }, -90, -30, 110,
       10},
      {"the nodes when the bounds are not on the globe",
       [](OsmFixture& f) { f.rawBounds("nan", "11.5", "48.2", "11.6"); }, -100, 0, 100, 0, false},
      {"the nodes when the bounds are out of range",
       [](OsmFixture& f) { f.rawBounds("48.1", "11.5", "91", "11.6"); }, -100, 0, 100, 0, false},
      {"the first bounds on the globe",
       [](OsmFixture& f) {
         f.rawBounds("48.1", "11.5", "48.2", "1e300");
         f.box(-90, -30, 110, 10);
       },
       -90, -30, 110, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OsmFixture f = oneStreet();
    c.extra(f);
    const OsmImportRun r = importOsmText(f.text(), {}, c.wellFormed);
    ASSERT_TRUE(r.ok) << r.error;
    const GeoPair low = f.latLon(c.x0, c.z1), high = f.latLon(c.x1, c.z0);
    EXPECT_TRUE(r.net.geoOrigin.valid);
    // Within a centimetre: the street's nodes are not quite on one latitude.
    EXPECT_NEAR(r.net.geoOrigin.lat, (low.a + high.a) / 2.0, 1e-7);
    EXPECT_NEAR(r.net.geoOrigin.lon, (low.b + high.b) / 2.0, 1e-7);
    // The working box is the area and 30 m on every side.
    EXPECT_NEAR(r.stats.width, c.x1 - c.x0 + 60.0, 0.01);
    EXPECT_NEAR(r.stats.depth, c.z1 - c.z0 + 60.0, 0.01);
  }
}

TEST(OsmImport, TheMapIsPlacedOnTheEarth) {
  OsmFixture f;
  f.box(-500, -500, 500, 500);
  const double places[][2] = {{-300, -200}, {0, 0}, {250, 10}, {260, 300}, {-10, 400}};
  std::vector<int64_t> refs;
  for (int64_t i = 0; i < 5; ++i) {
    f.node(i + 1, places[i][0], places[i][1]);
    refs.push_back(i + 1);
  }
  // A later node of the same id replaces the earlier one; one that is not on
  // the globe replaces nothing.
  f.rawNode("3", "nan", "11.575");
  f.way(10, refs, kRoad).way(11, {4, 2}, kRoad);
  const std::string text = f.text();
  const OsmImportRun r = importOsmText(text, {}, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.net.geoOrigin.crs, 0);
  EXPECT_EQ(r.net.geoOrigin.north, 0.0);
  EXPECT_EQ(r.net.geoOrigin.scale, 1.0);
  const std::string prefix =
      "Map data \u00a9 OpenStreetMap contributors, licensed under the ODbL (";
  EXPECT_EQ(r.net.attribution.substr(0, prefix.size()), prefix);
  EXPECT_EQ(r.net.attribution.substr(prefix.size()), "https://www.openstreetmap.org/copyright)");

  // Every map node maps back to the latitude and longitude of its node.
  const GeoProjection projection(r.net);
  EXPECT_EQ(r.stats.roads, 4);
  ASSERT_EQ(r.net.nodes.size(), 4u);
  for (const Node& n : r.net.nodes) {
    const GeoPair back = projection.mapToLatLon(n.pos);
    bool found = false;
    for (const auto& place : places) {
      const GeoPair p = f.latLon(place[0], place[1]);
      found = found || (std::abs(back.a - p.a) < 1e-7 && std::abs(back.b - p.b) < 1e-7);
    }
    EXPECT_TRUE(found) << n.pos.x << " " << n.pos.z;
  }

  OsmFixture twice = oneStreet();
  twice.node(2, 0, 50);
  const OsmImportRun moved = importOsmText(twice.text(), {}, false);
  ASSERT_TRUE(moved.ok) << moved.error;
  ASSERT_EQ(moved.net.roads.size(), 1u);
  ASSERT_EQ(moved.net.roads[0].ctrl.size(), 1u);
  EXPECT_NEAR(moved.net.roads[0].ctrl[0].x, 0.0f, 0.1f);
  EXPECT_NEAR(moved.net.roads[0].ctrl[0].z, 25.0f, 0.1f);
}

TEST(OsmImport, TheTerrainCoversTheArea) {
  const struct {
    double width, depth;  // of the bounds, metres
    float cell;
  } cases[] = {{1000, 1000, 2.0f}, {10000, 6000, 10060.0f / 2048.0f}, {300, 50, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    OsmFixture f = oneStreet();
    f.box(-c.width / 2, -c.depth / 2, c.width / 2, c.depth / 2);
    const OsmImportRun r = importOsmText(f.text());
    ASSERT_TRUE(r.ok) << r.error;
    const Terrain& terrain = r.net.terrain;
    EXPECT_NEAR(r.stats.width, c.width + 60.0, 0.5);
    EXPECT_NEAR(r.stats.depth, c.depth + 60.0, 0.5);
    EXPECT_NEAR(terrain.cell, c.cell, 0.001f);
    EXPECT_FLOAT_EQ(terrain.originX, float(-r.stats.width / 2));
    EXPECT_FLOAT_EQ(terrain.originZ, float(-r.stats.depth / 2));
    EXPECT_GE(float(terrain.resX - 1) * terrain.cell, float(r.stats.width) - terrain.cell);
    EXPECT_EQ(terrain.heightAt(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(terrain.heightAt(float(r.stats.width) / 3.0f, float(r.stats.depth) / -3.0f), 0.0f);
  }
}

TEST(OsmImport, HostileFilesGiveAMessageOrFewerRoads) {
  const TempFolder t;
  // Coordinates that cannot be placed make their node absent, and its ways go.
  const struct {
    std::string lat, lon;
  } coordinates[] = {{"1e300", "11.5"}, {"nan", "11.5"},  {"48.1", "NaN"},    {"inf", "11.5"},
                     {"-inf", "11.5"},  {"90.5", "11.5"}, {"48.1", "-180.01"}};
  for (const auto& c : coordinates) {
    SCOPED_TRACE(c.lat + " " + c.lon);
    OsmFixture f = oneStreet();
    f.rawNode("4", c.lat, c.lon).node(5, 0, 100).way(11, {4, 5}, kRoad);
    const OsmImportRun r = importOsmText(f.text(), {}, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.stats.roads, 1);
    for (const Node& n : r.net.nodes) EXPECT_TRUE(std::isfinite(n.pos.x) && std::isfinite(n.pos.z));
    OsmFixture alone;
    alone.rawNode("4", c.lat, c.lon).node(5, 0, 100).way(11, {4, 5}, kRoad);
    // The message points at the coordinates, not at the ways' tags.
    EXPECT_EQ(failure(t.file("alone.osm", alone.text())), "1 node has no valid coordinates");
  }
  OsmFixture lost;
  lost.rawNode("4", "nan", "11.5").rawNode("5", "48.1", "inf").node(6, 0, 0);
  lost.way(11, {4, 5, 6}, kRoad);
  EXPECT_EQ(failure(t.file("lost.osm", lost.text())), "2 nodes have no valid coordinates");

  // A way that goes back and forth between two nodes is one road, not one
  // a pass; a way that turns back and goes on elsewhere keeps both roads.
  std::string shuttle =
      "<osm version=\"0.6\"><node id=\"1\" lat=\"48.1\" lon=\"11.5\"/>"
      "<node id=\"2\" lat=\"48.1\" lon=\"11.501\"/><way id=\"1\">";
  for (int i = 0; i < 10000; ++i) shuttle += i % 2 ? "<nd ref=\"2\"/>" : "<nd ref=\"1\"/>";
  shuttle += "<tag k=\"highway\" v=\"residential\"/></way></osm>";
  const OsmImportRun back = importOsmText(shuttle, {}, false);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.stats.roads, 1);
  EXPECT_EQ(back.net.roads.size(), 1u);
  OsmFixture turn;
  turn.node(1, 0, 0).node(2, 100, 0).node(3, 0, 100).way(10, {1, 2, 1, 3}, kRoad);
  const OsmImportRun turned = importOsmText(turn.text(), {}, false);
  ASSERT_TRUE(turned.ok) << turned.error;
  EXPECT_EQ(turned.net.roads.size(), 2u);

  // Ids at the ends of 64 bits.
  OsmFixture ids;
  ids.rawNode("9223372036854775807", "48.1", "11.5")
      .rawNode("-9223372036854775808", "48.1", "11.501")
      .rawNode("9223372036854775806", "48.1", "11.502");
  ids.ways =
      "<way id=\"9223372036854775807\"><nd ref=\"9223372036854775807\"/>"
      "<nd ref=\"-9223372036854775808\"/><nd ref=\"9223372036854775806\"/>"
      "<tag k=\"highway\" v=\"primary\"/></way>";
  const OsmImportRun big = importOsmText(ids.text(), {}, false);
  ASSERT_TRUE(big.ok) << big.error;
  EXPECT_EQ(big.stats.roads, 1);

  // Entities are not expanded; unknown elements, relations and elements in
  // the wrong places are passed over.
  OsmFixture odd = oneStreet();
  odd.nodes +=
      "<relation id=\"1\"><member type=\"way\" ref=\"10\" role=\"\"/>"
      "<tag k=\"highway\" v=\"primary\"/></relation><weird><way id=\"77\"/></weird>"
      "<node id=\"9\" lat=\"48.1\" lon=\"11.5\"><way id=\"78\"><nd ref=\"1\"/>"
      "<nd ref=\"2\"/><tag k=\"highway\" v=\"primary\"/></way>"
      "<tag k=\"note\" v=\"&lol9;\"/></node>";
  std::string laughs = "<!DOCTYPE osm [<!ENTITY lol \"lol\">";
  for (int i = 1; i <= 9; ++i)
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"" + std::string("&lol") +
              (i > 1 ? std::to_string(i - 1) : "") + ";" + std::string("&lol") +
              (i > 1 ? std::to_string(i - 1) : "") + ";\">";
  laughs += "]>\n";
  std::string text = odd.text();
  text.insert(text.find("<osm "), laughs);
  const OsmImportRun r = importOsmText(text, {}, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stats.roads, 1);

  // A way of a million refs, nearly all of one node, cut at every one.
  std::string million =
      "<osm version=\"0.6\"><node id=\"1\" lat=\"48.1\" lon=\"11.5\"/>"
      "<node id=\"2\" lat=\"48.1\" lon=\"11.501\"/>"
      "<node id=\"3\" lat=\"48.1\" lon=\"11.502\"/><way id=\"1\"><nd ref=\"1\"/>";
  million.reserve(million.size() + 16 * 1000000);
  for (int i = 0; i < 999998; ++i) million += "<nd ref=\"2\"/>";
  million += "<nd ref=\"3\"/><tag k=\"highway\" v=\"road\"/></way></osm>";
  const OsmImportRun longWay = importOsmText(million, {}, false);
  ASSERT_TRUE(longWay.ok) << longWay.error;
  EXPECT_EQ(longWay.stats.roads, 2);
  EXPECT_EQ(longWay.net.nodes.size(), 3u);

  // A million points along a wave are thinned without deep recursion.
  std::vector<vec3> wave(1000000);
  for (size_t i = 0; i < wave.size(); ++i)
    wave[i] = vec3(float(i) * 0.01f, 0.0f, 3.0f * std::sin(float(i) * 0.0005f));
  std::vector<bool> keep(wave.size(), false);
  simplifyPolyline(wave, 0, wave.size() - 1, 0.4f, keep);
  const auto kept = std::count(keep.begin(), keep.end(), true);
  EXPECT_GT(kept, 100);
  EXPECT_LT(kept, 2000);
}
