// Ordinary junctions of OpenDRIVE files read into the map: the movements of
// the file's connections are the node's movements, also where the ends of
// the connecting roads lie far beside the carriageways.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

namespace {

std::string mergeFixture() {
  std::ifstream in(std::string(TARVANE_SOURCE) + "/tests/import/xodr/merge_beside.xodr");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fixture with each of the edits made (text, its replacement).
std::string mergeEdited(const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text = mergeFixture();
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "no " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// A merge whose file links cannot all be kept keeps the sound ones, or,
// where a road in would be left without a way on, lets the map pair the
// lanes itself; either way a note names what was left.
TEST(OdrMerge, WhatAMergeCannotKeepIsNamed) {
  const std::string link0 = "<laneLink from=\"-2\" to=\"-2\"/>";
  const std::string conn1 =
      "<connection id=\"1\" incomingRoad=\"2\" connectingRoad=\"11\" "
      "contactPoint=\"start\">";
  const std::string link1 = "<laneLink from=\"-1\" to=\"-1\"/>\n    </connection>\n  </junction>";
  const std::string road11Link =
      "<link><predecessor elementType=\"road\" elementId=\"2\" "
      "contactPoint=\"end\"/><successor elementType=\"road\" "
      "elementId=\"3\" contactPoint=\"start\"/></link>";
  const std::string kept = "; its other lane links are kept";
  const std::string pairs = "; the map pairs its lanes itself";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    std::string note;
    size_t links;  // the node's own links; 0: the map pairs the lanes
  } cases[] = {
      {"a link from a lane road 1 lacks",
       {{link0, link0 + "<laneLink from=\"-5\" to=\"-1\"/>"}},
       "connection 0: lane link from -5 to -1 names a lane that is not there" + kept,
       3},
      {"a link into a lane road 10 lacks",
       {{link0, link0 + "<laneLink from=\"-2\" to=\"-7\"/>"}},
       "connection 0: lane link from -2 to -7 names a lane that is not there" + kept,
       3},
      {"two such links",
       {{link0, link0 + "<laneLink from=\"-5\" to=\"-1\"/><laneLink from=\"-2\" to=\"-7\"/>"}},
       "2 links left out, the first: connection 0: lane link from -5 to -1 names a lane that is "
       "not there" +
           kept,
       3},
      {"a link to a lane that leads nowhere",
       {{"<predecessor id=\"-1\"/><successor id=\"-3\"/>", "<predecessor id=\"-1\"/>"}},
       "connection 1: lane link from -1 to -1 names a lane that is not there" + pairs,
       0},
      {"a connection without lane links",
       {{link1, "</connection>\n  </junction>"}},
       "connection 1: no lane links" + pairs,
       0},
      {"a reversed contact point",
       {{conn1,
         "<connection id=\"1\" incomingRoad=\"2\" connectingRoad=\"11\" "
         "contactPoint=\"end\">"}},
       "connection 1: its contact point is the far end of road 11" + pairs,
       0},
      {"a connection without a contact point",
       {{conn1, "<connection id=\"1\" incomingRoad=\"2\" connectingRoad=\"11\">"}},
       "connection 1: no contact point" + pairs,
       0},
      {"a connecting road linking an end to itself",
       {{road11Link,
         "<link><predecessor elementType=\"road\" elementId=\"2\" "
         "contactPoint=\"end\"/><successor elementType=\"road\" elementId=\"2\" "
         "contactPoint=\"end\"/></link>"}},
       "connection 1: road 11 leads from a road end back into it" + pairs,
       0},
      {"a connecting road that is not there",
       {{conn1,
         "<connection id=\"1\" incomingRoad=\"2\" connectingRoad=\"99\" "
         "contactPoint=\"start\">"}},
       "connection 1: connecting road 99 is not in the junction" + pairs,
       0},
      {"an incoming road that is no end of the junction",
       {{conn1,
         "<connection id=\"1\" incomingRoad=\"77\" connectingRoad=\"11\" "
         "contactPoint=\"start\">"}},
       "connection 1: it does not lead from one road end of the junction to another" + pairs,
       0},
      {"a lane of traffic linked to a sidewalk",
       {{"<lane id=\"-3\" type=\"driving\"", "<lane id=\"-3\" type=\"sidewalk\""}},
       "connection 1: lane link from -1 to -1 joins a lane of traffic to one without" + pairs,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    std::string error;
    OdrImportStats stats;
    ASSERT_TRUE(importOpenDrive(net, readXodrText(mergeEdited(c.edits)), "m.xodr", &error, &stats))
        << error;
    EXPECT_EQ(net.roads.size(), 3u);
    ASSERT_EQ(stats.notes.size(), 1u);
    EXPECT_EQ(stats.notes[0], "junction 1: " + c.note);
    const Node* node = nullptr;
    for (const Node& n : net.nodes)
      if (net.nodeDegree(n.id) == 3) node = &n;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->manualLinks, c.links > 0);
    EXPECT_EQ(node->links.size(), c.links);
  }
}
