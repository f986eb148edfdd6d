// Ordinary junctions of OpenDRIVE files read into the map: the movements of
// the file's connections are the node's movements, also where the ends of
// the connecting roads lie far beside the carriageways.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "geometry/geo_fixtures.h"
#include "geometry/junction_topology.h"
#include "import/odr_import.h"
#include "import/xodr_map.h"
#include "opendrive/odr_writer.h"
#include "validate/validator.h"

using namespace tarvane;

// Two one-way roads of two lanes and one merge into a road of three: every
// lane of both reaches the lane of the road on the file links it to, the
// node lies where the road on starts, the map has no finding at the node,
// and the file written from it keeps the file's lane links and its roads'
// lengths.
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
  // The road on starts at the node, where the file's road 3 starts (amid
  // its lanes' edges, as the map road runs).
  EXPECT_NEAR(node->pos.x, 105.0f, 0.01f);
  EXPECT_NEAR(node->pos.z, 5.25f, 0.01f);
  using Link = std::tuple<uint32_t, int32_t, int32_t>;  // road in, its lane, lane on
  std::set<Link> reaching;
  for (const LaneConnection& c : laneConnections(net, cache, node->id, false, false)) {
    EXPECT_EQ(c.toRoad, on);
    EXPECT_NE(c.turn, TurnU) << "from road " << c.fromRoad;
    reaching.insert({c.fromRoad, c.fromLane, c.toLane});
  }
  // Profile lanes count from the driver's left, as the file's -1, -2, -3.
  EXPECT_EQ(reaching, (std::set<Link>{{twoLanes, 0, 0}, {twoLanes, 1, 1}, {oneLane, 0, 2}}));

  const ValidationReport report = validateMap(net, cache, true, "");
  for (const Finding& f : report.findings) {
    // The road on ends in nothing, as the file's does.
    if (f.code == "one-way-dead-end" && f.elementId == int32_t(net.findRoad(on)->b)) continue;
    ADD_FAILURE() << f.code << " " << f.message;
  }
  OdrStats written;
  const XodrMap back = readXodrText(openDriveText(net, cache, written));
  const std::string twoOut = std::to_string(written.roadMap.at(twoLanes).road);
  const std::string oneOut = std::to_string(written.roadMap.at(oneLane).road);
  const std::string onOut = std::to_string(written.roadMap.at(on).road);
  // Each written link, followed through its connecting road to the road on.
  std::set<std::tuple<std::string, int32_t, int32_t>> links;
  for (const auto& [id, junction] : back.junctions)
    for (const XodrConnection& c : junction.connections) {
      const XodrRoad* via = back.road(c.connectingRoad);
      ASSERT_NE(via, nullptr);
      EXPECT_EQ(via->successor.id, onOut);
      for (const XodrLaneLink& l : c.laneLinks) {
        const XodrLane* lane = via->sections.back().lane(l.to);
        ASSERT_TRUE(via->sections.size() == 1 && lane && lane->successor);
        links.insert({c.incomingRoad, l.from, *lane->successor});
      }
    }
  EXPECT_EQ(links, (std::set<std::tuple<std::string, int32_t, int32_t>>{
                       {twoOut, -1, -1}, {twoOut, -2, -2}, {oneOut, -1, -3}}));
  // The roads keep their length: the junction takes only what its turns need.
  for (const std::string& id : {twoOut, onOut}) EXPECT_GT(back.road(id)->length, 90.0) << id;
}
