// Ordinary junctions of OpenDRIVE files read into the map: the movements of
// the file's connections are the node's movements, also where the junction's
// node lies beside its carriageways and the roads run aside to it within its
// room.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "geometry/geo_fixtures.h"
#include "geometry/junction_topology.h"
#include "import/odr_import.h"
#include "import/xodr_map.h"
#include "opendrive/odr_writer.h"
#include "validate/validator.h"

using namespace tarvane;

// Two one-way roads of two lanes and one merge into a road of three: every
// lane of both reaches the road on, the map has no error at the node, and
// the file written from it keeps every movement.
TEST(OdrMerge, RoadsRunningAsideToTheNodeKeepTheirMovements) {
  const std::string file = std::string(TARVANE_SOURCE) + "/tests/import/xodr/merge_beside.xodr";
  const XodrMap map = readXodrFile(file);
  Network net;
  std::string error;
  OdrImportStats stats;
  ASSERT_TRUE(importOpenDrive(net, map, file, &error, &stats)) << error;
  ASSERT_EQ(net.roads.size(), 3u);
  const Node* node = nullptr;
  for (const Node& n : net.nodes)
    if (net.nodeDegree(n.id) == 3) node = &n;
  ASSERT_NE(node, nullptr);
  // The roads in, by their lanes, and the road on.
  uint32_t twoLanes = 0, oneLane = 0, on = 0;
  for (const Road& r : net.roads) {
    if (r.a == node->id)
      on = r.id;
    else if (r.profile.lanes.size() == 2)
      twoLanes = r.id;
    else
      oneLane = r.id;
  }
  ASSERT_NE(on, 0u);

  GeoCache cache = windowlessCache();
  cache.update(net);
  std::set<std::pair<uint32_t, int32_t>> reaching;
  for (const LaneConnection& c : laneConnections(net, cache, node->id, false, false)) {
    EXPECT_EQ(c.toRoad, on);
    EXPECT_NE(c.turn, TurnU) << "from road " << c.fromRoad;
    reaching.insert({c.fromRoad, c.fromLane});
  }
  const std::set<std::pair<uint32_t, int32_t>> lanesIn = {
      {twoLanes, 0}, {twoLanes, 1}, {oneLane, 0}};
  EXPECT_EQ(reaching, lanesIn);

  const ValidationReport report = validateMap(net, cache, true, "");
  for (const Finding& f : report.findings) {
    EXPECT_NE(f.code, "lane-no-successor") << f.message;
    EXPECT_NE(f.code.rfind("odr-", 0), 0u) << f.code << " " << f.message;
  }
  OdrStats written;
  const XodrMap back = readXodrText(openDriveText(net, cache, written));
  std::set<std::string> incoming;
  for (const auto& [id, junction] : back.junctions)
    for (const XodrConnection& c : junction.connections) incoming.insert(c.incomingRoad);
  EXPECT_EQ(incoming, (std::set<std::string>{std::to_string(written.roadMap.at(twoLanes).road),
                                             std::to_string(written.roadMap.at(oneLane).road)}));
}
