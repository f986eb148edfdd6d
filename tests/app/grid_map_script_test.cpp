// The street-grid generator of the load measurements, run as its users run it.
#include <gtest/gtest.h>

#include <string>

#include "files/map_file.h"
#include "model/network.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;

TEST(GridMapScript, TheMapsTerrainCoversTheWholeGrid) {
  const std::string python = findTool("python3");
  if (python.empty()) GTEST_SKIP() << "python3 is missing";
  TempFolder t;
  // A grid smaller than a new map, and the 2,000 roads of the measurements.
  for (const size_t roads : {size_t(12), size_t(2000)}) {
    SCOPED_TRACE(roads);
    const std::string out = t / ("grid" + std::to_string(roads) + ".json");
    const ToolRun run = runTool({python, TARVANE_SOURCE "/scripts/make_grid_map.py", TARVANE_EXE,
                                 std::to_string(roads), out});
    ASSERT_EQ(run.code, 0) << run.err;
    Network net;
    std::string error;
    ASSERT_TRUE(loadMapFile(net, out, &error)) << error;
    EXPECT_EQ(net.roads.size(), roads);
    const Terrain& terrain = net.terrain;
    EXPECT_GE(float(terrain.resX - 1) * terrain.cell, 1024.0f);
    EXPECT_GE(float(terrain.resZ - 1) * terrain.cell, 1024.0f);
    // Every node with a street's width to spare.
    size_t inside = 0;
    for (const Node& n : net.nodes) inside += terrain.contains(n.pos.x, n.pos.z, -30.0f) ? 1 : 0;
    EXPECT_EQ(inside, net.nodes.size());
  }
}
