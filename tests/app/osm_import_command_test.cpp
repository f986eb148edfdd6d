// "--import-osm" end to end: messages, exit codes and the map written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "app/run_tarvane.h"
#include "files/map_file.h"
#include "import/geo_projection.h"
#include "import/osm_fixtures.h"
#include "model/network.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "support/west_oakland.h"

using namespace tarvane;

namespace {

// Runs inside the work folder, so bare names such as good.osm resolve there and the messages
// repeat them without a temporary path.
struct OsmImportCommand : IsolatedFolders {
  ScopedWorkingDir here{t.folder("work")};

  ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), TARVANE_EXE);
    return runTool(args);
  }
};

// A crossing of four 100 m streets with signals, a speed limit on one way.
OsmFixture crossingWithSigns() {
  OsmFixture f;
  f.box(-100, -100, 100, 100);
  f.node(1, -100, 0).node(2, 0, 0, {{"highway", "traffic_signals"}}).node(3, 100, 0);
  f.node(4, 0, -100).node(5, 0, 100);
  // Both ways pass through node 2, and that shared node makes the crossing. Each way is split
  // there, so two ways give four roads. The speed limit is on way 10 alone, which covers two of
  // the four.
  f.way(10, {1, 2, 3}, {{"highway", "secondary"}, {"maxspeed", "50"}});
  f.way(11, {4, 2, 5}, {{"highway", "residential"}});
  return f;
}

}  // namespace

TEST_F(OsmImportCommand, UsageFailuresAndSuccess) {
  // Neither a missing input nor a missing output is treated as a failed import: both end with the
  // usage line and exit 2, while the failures below end with 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--import-osm"}, {"--import-osm", "in.osm"}}) {
    const ToolRun r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "usage: tarvane --import-osm <in.osm> <out.json>\n");
  }

  const std::string good = crossingWithSigns().text();
  t.file("work/good.osm", good);
  // Stops just before the first closing tag of a way, so way 10 is still open when the text ends
  // and the XML parser itself reports the error.
  t.file("work/cut.osm", good.substr(0, good.find("</way>")));
  // Well-formed XML with another root element, which gets past the parser and has to be refused by
  // the importer.
  t.file("work/root.osm", "<?xml version=\"1.0\"?><map/>");
  // These ways are complete and readable, but a footway and a cycleway are not drivable, so no
  // road is left.
  t.file("work/paths.osm", OsmFixture()
                               .node(1, 0, 0)
                               .node(2, 50, 0)
                               .way(10, {1, 2}, {{"highway", "footway"}})
                               .way(11, {1, 2}, {{"highway", "cycleway"}})
                               .text());
  // A drivable road at x = 140, while the box ends at x = 100. It has a message of its own, apart
  // from that of a file without any drivable way.
  t.file("work/outside.osm", OsmFixture()
                                 .box(-100, -100, 100, 100)
                                 .node(1, 140, -50)
                                 .node(2, 140, 50)
                                 .way(10, {1, 2}, {{"highway", "primary"}})
                                 .text());
  t.file("work/blocker", "a file, not a folder");
  expectFailedRuns(
      "--import-osm", t / "work",
      {
          {"cut.osm", "out.json",
           "import failed: not a readable OpenStreetMap file: Start-end tags mismatch\n"},
          {"gone.osm", "out.json",
           "import failed: cannot open gone.osm: No such file or directory\n"},
          {"root.osm", "out.json", "import failed: not an OpenStreetMap (.osm) file\n"},
          {"paths.osm", "out.json",
           "import failed: no roads in this OpenStreetMap file (only drivable highway=* ways are "
           "imported)\n"},
          {"outside.osm", "out.json",
           "import failed: no roads inside the area of this OpenStreetMap file\n"},
          {"good.osm", "blocker/out.json", "import failed: cannot open blocker/out.json…"},
      });

  const ToolRun r = run({"--import-osm", "good.osm", "out.json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Four roads from two split ways, one junction with signals at node 2, and one speed sign for
  // each of the two roads of way 10. The size printed is 60 m more than the 200 m box in both
  // directions.
  EXPECT_EQ(r.out,
            "imported 4 roads, 1 junctions (1 signalised), 0 roundabouts, 2 speed signs; "
            "260 x 260 m -> out.json\n");
  Network back;
  ASSERT_TRUE(loadMapFile(back, t / "work/out.json"));
  EXPECT_EQ(back.roads.size(), 4u);
  EXPECT_EQ(back.signs.size(), 2u);
  EXPECT_TRUE(back.geoOrigin.valid);
  // Tests that the attribution ends with this text. It has 40 characters, so in an attribution of
  // 100 its last occurrence must start at 60.
  EXPECT_EQ(
      back.attribution.rfind("https://www.openstreetmap.org/copyright)"),
      back.attribution.size() - std::string("https://www.openstreetmap.org/copyright)").size());
}

TEST_F(OsmImportCommand, WestOakland) {
  if (findTool("osmium").empty()) GTEST_SKIP() << "osmium is not installed";
  std::string why;
  // An empty path means that the extract could not be had; `why` then gives the reason for the
  // skip.
  const std::string wo = westOaklandOsm(t, why);
  if (wo.empty()) GTEST_SKIP() << why;
  const ToolRun r = run({"--import-osm", wo, "out.json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "imported 39 roads, 19 junctions (2 signalised), 0 roundabouts, 0 speed signs; "
            "441 x 392 m -> out.json\n");

  // The origin is the centre of the bounds osmium reads in the file.
  const ToolRun fileinfo = runTool({"osmium", "fileinfo", "-e", wo});
  ASSERT_EQ(fileinfo.code, 0) << fileinfo.err;
  const size_t boxes = fileinfo.out.find("Bounding boxes:");
  ASSERT_NE(boxes, std::string::npos) << fileinfo.out;
  double minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
  // Reads from the first bracket after the heading: smallest longitude and latitude, then the
  // largest ones. sscanf returns how many numbers it converted, so less than 4 means that the line
  // was not understood.
  ASSERT_EQ(std::sscanf(fileinfo.out.c_str() + fileinfo.out.find('(', boxes), "(%lf,%lf,%lf,%lf)",
                        &minLon, &minLat, &maxLon, &maxLat),
            4);
  const ToolRun info = run({"--info", "out.json"});
  ASSERT_EQ(info.code, 0) << info.err;
  const nlohmann::json doc = nlohmann::json::parse(info.out);
  EXPECT_EQ(doc["georeferenced"], true);
  // A millionth of a degree of latitude is about 11 cm on the ground.
  EXPECT_NEAR(doc["origin"]["lat"].get<double>(), (minLat + maxLat) / 2.0, 1e-6);
  EXPECT_NEAR(doc["origin"]["lon"].get<double>(), (minLon + maxLon) / 2.0, 1e-6);

  // Every map node stands where its OpenStreetMap node is.
  pugi::xml_document osm;
  ASSERT_TRUE(osm.load_file(wo.c_str()));
  std::vector<GeoPair> places;
  for (const pugi::xml_node n : osm.child("osm").children("node"))
    places.push_back({n.attribute("lat").as_double(), n.attribute("lon").as_double()});
  // Fixes the size of the extract, so that the search below is known to compare against the full
  // set of nodes.
  EXPECT_EQ(places.size(), 446u);
  Network map;
  ASSERT_TRUE(loadMapFile(map, t / "work/out.json"));
  // Built from the map read back from disk, so the check also covers the origin that was saved
  // with it.
  const GeoProjection projection(map);
  // Without this, a map without nodes would pass the loop below with nothing compared.
  ASSERT_FALSE(map.nodes.empty());
  for (const Node& n : map.nodes) {
    const GeoPair back = projection.mapToLatLon(n.pos);
    // The tolerance of 1e-7 degrees is about 1 cm of latitude. The search goes one way only: an
    // OpenStreetMap node that no map node stands on is no failure.
    const bool found = std::any_of(places.begin(), places.end(), [&](const GeoPair& p) {
      return std::abs(back.a - p.a) < 1e-7 && std::abs(back.b - p.b) < 1e-7;
    });
    EXPECT_TRUE(found) << n.id << " at " << back.a << ", " << back.b;
  }
}
