// The SUMO files as SUMO's own tools take them: netconvert builds a network
// from the configuration, sumo loads it, duarouter routes a trip across it,
// and the plain files validate against SUMO's schemas.
#include <gtest/gtest.h>

#include <sstream>

#include "export/sumo_writer.h"
#include "geometry/geo_fixtures.h"
#include "geometry/grid_map.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "support/xml_attributes.h"

using namespace tarvane;

namespace {

const char* const kSumoHome = "SUMO_HOME=/usr/share/sumo";
const char* const kSchemas = "/usr/share/sumo/data/xsd/";

// Two streets each way crossing at four crossroads, their ends open.
Network streetGrid() {
  Network net;
  const Profile street = presetNamed("2-lane street");
  auto node = [&](float x, float z) {
    for (const Node& n : net.nodes)
      if (n.pos.x == x && n.pos.z == z) return n.id;
    return net.addNode(vec3(x, 0.0f, z));
  };
  for (float line : {70.0f, 140.0f})
    for (float from : {0.0f, 70.0f, 140.0f}) {
      net.addRoad(node(from, line), node(from + 70.0f, line), street);
      net.addRoad(node(line, from), node(line, from + 70.0f), street);
    }
  return net;
}

// A T whose arm ending at it widens on the way there.
Network widening() {
  TJunction tee(presetNamed("2-lane street"), 100.0f);
  Profile& p = tee.net.findRoad(tee.south)->profile;
  p.addWidthPoint(2, 1, 40.0f, 0.0f, TaperStraight);
  p.addWidthPoint(2, 1, 50.0f, 3.0f, TaperStraight);
  return tee.net;
}

Network lights() {
  Star star({0.0f, 90.0f, 180.0f, 270.0f}, 60.0f, presetNamed("2-lane street"));
  star.net.findNode(star.centre)->control = ControlSignals;
  return star.net;
}

// The lines of netconvert's output that warn, less the ones allowed.
std::vector<std::string> complaints(const std::string& output, bool cornerSpeeds) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.find("Error") == std::string::npos && line.find("Warning") == std::string::npos)
      continue;
    if (cornerSpeeds && line.rfind("Warning: Speed of ", 0) == 0 &&
        line.find("due to turning radius") != std::string::npos)
      continue;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST(SumoTools, NetconvertSumoAndDuarouterTakeTheFiles) {
  // The checks run wherever the tests run: a missing tool fails them.
  for (const char* tool : {"netconvert", "sumo", "duarouter", "xmllint"})
    ASSERT_FALSE(findTool(tool).empty()) << tool << " is missing: run scripts/install-deps.sh";

  const struct {
    const char* name;
    Network net;
    const char* file;
    bool cornerSpeeds;  // netconvert may slow traffic through tight bends
  } cases[] = {
      {"T of 2-lane streets", TJunction().net, "t.netccfg", false},
      {"street grid", streetGrid(), "grid.netccfg", false},
      {"widening arm", widening(), "widening.netccfg", false},
      {"junction with lights", lights(), "lights.netccfg", false},
      {"ampersand", TJunction().net, "a&b.netccfg", false},
      {"double hyphen", TJunction().net, "x--y.netccfg", false},
      // The grid's corners are bends between two roads at a node, which
      // netconvert turns more tightly than the map draws them.
      {"grid with corners", gridMap(24), "corners.netccfg", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder t;
    GeoCache cache = windowlessCache();
    cache.update(c.net);
    const std::string path = t / c.file;
    std::string error;
    ASSERT_TRUE(exportSumo(c.net, cache, path, &error)) << error;
    const SumoFileNames names = sumoFileNames(path);

    const ToolRun convert = runTool({"netconvert", "-c", path}, {kSumoHome});
    EXPECT_EQ(convert.code, 0) << convert.out << convert.err;
    EXPECT_NE((convert.out + convert.err).find("Success."), std::string::npos) << convert.out;
    EXPECT_EQ(complaints(convert.out + convert.err, c.cornerSpeeds), std::vector<std::string>{});
    const std::string net = t / names.network;
    ASSERT_TRUE(std::filesystem::is_regular_file(net));

    const struct {
      std::string file;
      const char* schema;
    } plain[] = {{names.nodes, "nodes_file.xsd"},
                 {names.edges, "edges_file.xsd"},
                 {names.connections, "connections_file.xsd"}};
    for (const auto& p : plain) {
      const ToolRun lint =
          runTool({"xmllint", "--noout", "--schema", std::string(kSchemas) + p.schema, t / p.file});
      EXPECT_EQ(lint.code, 0) << p.file << ": " << lint.err;
    }

    const ToolRun sim = runTool({"sumo", "--net-file", net, "--end", "1"}, {kSumoHome});
    EXPECT_EQ(sim.code, 0) << sim.out << sim.err;

    // A trip from the first movement's lane to the last one's, or along the
    // road where there is no junction.
    const std::vector<std::string> from = attributeValues(readBytes(t / names.connections), "from");
    const std::vector<std::string> to = attributeValues(readBytes(t / names.connections), "to");
    std::vector<std::string> trip = {from.empty() ? "" : from.front(), to.empty() ? "" : to.back()};
    if (from.empty()) {
      for (const std::string& edge : attributeValues(readBytes(t / names.edges), "id"))
        if (edge[0] == 'e') (trip[0].empty() ? trip[0] : trip[1]) = edge;
    }
    const std::string trips =
        t.file("trips.xml", "<routes>\n  <trip id=\"t0\" depart=\"0\" from=\"" + trip[0] +
                                "\" to=\"" + trip[1] + "\"/>\n</routes>\n");
    const std::string routes = t / "routes.xml";
    const ToolRun route =
        runTool({"duarouter", "--net-file", net, "--route-files", trips, "--output-file", routes},
                {kSumoHome});
    EXPECT_EQ(route.code, 0) << route.out << route.err;
    const std::vector<std::string> found = attributeValues(readBytes(routes), "edges");
    ASSERT_EQ(found.size(), 1u) << route.out << route.err;
    EXPECT_EQ(found[0].substr(0, trip[0].size() + 1), trip[0] + " ") << found[0];
    EXPECT_EQ(found[0].substr(found[0].size() - trip[1].size() - 1), " " + trip[1]) << found[0];
  }
}
