// Motorway entries and exits written as direct junctions: read as lane
// splits whose lanes join as the file's lane links say, written again with
// the same links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "files/map_file.h"
#include "geometry/geo_fixtures.h"
#include "geometry/lane_graph.h"
#include "import/odr_import.h"
#include "import/xodr_map.h"
#include "model/enums.h"
#include "opendrive/odr_writer.h"
#include "support/temp_folder.h"
#include "validate/validator.h"
#include "xodr_fixtures.h"

using namespace tarvane;

namespace {

std::string directFixture(const char* name) {
  return std::string(TARVANE_SOURCE) + "/tests/import/xodr/" + name;
}

// A lane joined to a lane: road and lane on each side, in the order traffic
// takes them.
using Join = std::tuple<std::string, int32_t, std::string, int32_t>;

// The file's lane links of its direct junctions, by file road id.
std::set<Join> fileJoins(const XodrMap& map) {
  std::set<Join> joins;
  for (const auto& [id, junction] : map.junctions)
    for (const XodrConnection& c : junction.connections)
      for (const XodrLaneLink& l : c.laneLinks)
        joins.insert({c.incomingRoad, l.from, c.linkedRoad, l.to});
  return joins;
}

// Each ordinary road of the file and the map road it became: the import
// takes them in id order, and in these files takes every one.
std::map<std::string, uint32_t> mapRoadOf(const XodrMap& map, const Network& net) {
  std::map<std::string, uint32_t> out;
  size_t k = 0;
  for (const auto& [id, road] : map.roads)
    if (!road.inJunction() && k < net.roads.size()) out[id] = net.roads[k++].id;
  return out;
}

// The index of a file lane among the profile's lanes (descending id, no
// centre lane), from the road's only section.
int32_t laneIndex(const XodrRoad& road, int32_t id) {
  int32_t index = 0;
  const std::vector<XodrLane>& lanes = road.sections.front().lanes;
  for (auto it = lanes.rbegin(); it != lanes.rend(); ++it) {
    if (it->id == id) return index;
    if (it->id != 0) ++index;
  }
  return -1;
}

// The middle of the file's lanes at s, where the imported road should run.
XodrPoint lanesMiddle(const XodrRoad& road, double s) {
  double lo = 1e30, hi = -1e30;
  for (const XodrLaneBorder& b : laneBorders(road, s)) {
    lo = std::min({lo, b.inner, b.outer});
    hi = std::max({hi, b.inner, b.outer});
  }
  return roadPoint(road, s, 0.5 * (lo + hi));
}

double lanesMiddleLength(const XodrRoad& road) {
  const int steps = 2000;
  double total = 0.0;
  XodrPoint prev = lanesMiddle(road, 0.0);
  for (int i = 1; i <= steps; ++i) {
    const XodrPoint p = lanesMiddle(road, road.length * i / steps);
    total += std::hypot(p.x - prev.x, p.y - prev.y);
    prev = p;
  }
  return total;
}

// An exit, an entry, both on one road, an entry whose road on has a lane
// more at the junction than at its middle, an entry and exit drawn with
// shoulder and border lanes, and such an exit whose first lane runs over the
// road on's outer lane (one trunk lane carried on into both roads).
const char* const kDirectFiles[] = {"direct_exit.xodr",       "direct_junction.xodr",
                                    "direct_entry_exit.xodr", "direct_entry_narrowing.xodr",
                                    "direct_shoulders.xodr",  "direct_overlap_exit.xodr"};

}  // namespace

// Each direct junction becomes a split node: the trunk and both branches
// keep their length and end where the file's roads end, nothing stops
// traffic there, and the lane graph joins exactly the lanes the file links.
TEST(OdrDirectJunctions, BecomeLaneSplitsThatJoinTheLinkedLanes) {
  for (const char* file : kDirectFiles) {
    SCOPED_TRACE(file);
    const XodrMap map = readXodrFile(directFixture(file));
    Network net;
    std::string error;
    OdrImportStats stats;
    ASSERT_TRUE(importOpenDrive(net, map, file, &error, &stats)) << error;
    EXPECT_TRUE(stats.notes.empty()) << stats.notes.front();
    EXPECT_EQ(stats.skipped, 0);
    EXPECT_EQ(stats.junctions, int32_t(map.junctions.size()));
    const std::map<std::string, uint32_t> roadOf = mapRoadOf(map, net);
    ASSERT_EQ(roadOf.size(), map.roads.size());

    int32_t splits = 0;
    for (const Node& node : net.nodes) {
      if (!node.split) continue;
      ++splits;
      EXPECT_EQ(net.nodeDegree(node.id), 3);
      EXPECT_FALSE(node.isJunction(net));
      EXPECT_NE(net.findRoad(node.trunk), nullptr);
    }
    EXPECT_EQ(splits, int32_t(map.junctions.size()));

    for (const auto& [id, road] : map.roads) {
      SCOPED_TRACE("road " + id);
      const Road& r = *net.findRoad(roadOf.at(id));
      const RoadCurve curve = net.buildRoadCurve(r);
      const double length = lanesMiddleLength(road);
      EXPECT_NEAR(curve.length, length, 0.01 * length);
      for (const bool atEnd : {false, true}) {
        const Node& n = *net.findNode(atEnd ? r.b : r.a);
        if (!n.split) continue;
        const XodrPoint p = lanesMiddle(road, atEnd ? road.length : 0.0);
        const vec3 end = atEnd ? curve.frames.back().pos : curve.frames.front().pos;
        EXPECT_LT(std::hypot(end.x - p.x, end.z + p.y), 0.01) << (atEnd ? "end" : "start");
        EXPECT_FALSE(atEnd ? r.stopLineB : r.stopLineA);
        EXPECT_FALSE(atEnd ? r.crosswalkB : r.crosswalkA);
      }
    }

    GeoCache cache = windowlessCache();
    cache.update(net);
    LaneGraph graph(net, cache);
    // The lane graph leads traffic: the links of shoulders and borders are
    // no steps of it.
    std::set<Join> expected, joined;
    for (const auto& [from, fromLane, to, toLane] : fileJoins(map)) {
      const int32_t lane = laneIndex(*map.road(from), fromLane);
      if (net.findRoad(roadOf.at(from))->profile.lanes[size_t(lane)].dir != 0)
        expected.insert({from, lane, to, laneIndex(*map.road(to), toLane)});
    }
    std::map<uint32_t, std::string> fileRoad;
    for (const auto& [id, mapId] : roadOf) fileRoad[mapId] = id;
    for (const auto& [from, fromLane, to, toLane] : expected) {
      const Road& r = *net.findRoad(roadOf.at(from));
      for (int32_t lane = 0; lane < int32_t(r.profile.lanes.size()); ++lane)
        for (const LaneStep& step : graph.successors({r.id, lane, 1}))
          if (net.findNode(step.node)->split)
            joined.insert({from, lane, fileRoad.at(step.road), step.lane});
    }
    EXPECT_EQ(joined, expected);
  }
}

// Written again, the lanes of the written split junctions join the written
// roads as the file's lane links joined the file's roads, and the deep
// check finds nothing amiss at them.
TEST(OdrDirectJunctions, WrittenAgainKeepTheFilesLaneLinks) {
  std::vector<std::string> files;
  for (const char* file : kDirectFiles) files.push_back(directFixture(file));
  const std::filesystem::path corpus = sharedCorpus("opendrive");
  if (!corpus.empty()) files.push_back((corpus / "soderleden.xodr").string());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const XodrMap map = readXodrFile(file);
    Network net;
    std::string error;
    OdrImportStats stats;
    ASSERT_TRUE(importOpenDrive(net, map, file, &error, &stats)) << error;
    EXPECT_TRUE(stats.notes.empty()) << stats.notes.front();
    GeoCache cache = windowlessCache();
    cache.update(net);
    OdrStats written;
    const XodrMap back = readXodrText(openDriveText(net, cache, written));

    std::map<std::string, std::string> writtenId;
    for (const auto& [id, mapId] : mapRoadOf(map, net))
      writtenId[id] = std::to_string(written.roadMap.at(mapId).road);
    std::set<Join> expected, joined;
    for (const auto& [from, fromLane, to, toLane] : fileJoins(map))
      expected.insert({writtenId.at(from), fromLane, writtenId.at(to), toLane});
    for (const auto& [id, road] : back.roads) {
      // The split junctions only: a road joint of other widths is written
      // as a junction of its own.
      const XodrJunction* junction = road.inJunction() ? back.junction(road.junction) : nullptr;
      if (!junction || junction->name.rfind("lane split", 0) != 0) continue;
      for (const XodrLane& lane : road.sections.front().lanes)
        if (lane.predecessor && lane.successor)
          joined.insert(
              {road.predecessor.id, *lane.predecessor, road.successor.id, *lane.successor});
    }
    EXPECT_EQ(joined, expected);

    // The deep check finds every lane fed at the entries and the written
    // roads meeting where the map's do.
    for (const Finding& f : validateMap(net, cache, true, "").findings) {
      EXPECT_NE(f.code, "lane-no-predecessor") << f.message;
      EXPECT_NE(f.code.rfind("odr-", 0), 0u) << f.message;
    }
  }
}

// Links whose lanes would cross at a lane split are named. A fourth road
// end, or branches linked to each other too, make no lane split: the node
// keeps the file's links by hand, and names a link between two lanes that
// both leave it. A connection that joins
// nothing is left out with a note, and the split stands without it.
TEST(OdrDirectJunctions, LinksThatMakeNoSplitAreNamed) {
  std::ifstream in(directFixture("direct_exit.xodr"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string exitFile = text.str();
  auto replacedIn = [](std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    return replacedIn(exitFile, from, to);
  };
  const std::string strayLink =
      "    <connection id=\"2\" incomingRoad=\"3\" linkedRoad=\"1\" contactPoint=\"start\">"
      "<laneLink from=\"-1\" to=\"-1\"/></connection>\n  </junction>";
  const std::string fourth =
      "<road name=\"4\" length=\"50\" id=\"4\" junction=\"-1\"><link><predecessor "
      "elementType=\"junction\" elementId=\"5\"/></link><planView>" +
      xodrLine(0, 100, 20, 0, 50) + "</planView>" + kTwoLanes + "</road>\n";
  const struct {
    const char* name;
    std::string document;
    bool split;
    std::vector<std::string> notes;
    size_t roads = 3;
  } cases[] = {
      {"lanes that cross",
       replaced("<laneLink from=\"-2\" to=\"-2\"/>\n    </connection>\n    <connection id=\"1\" "
                "incomingRoad=\"1\" linkedRoad=\"3\" contactPoint=\"start\">\n      <laneLink "
                "from=\"-3\" to=\"-1\"/>",
                "<laneLink from=\"-3\" to=\"-2\"/>\n    </connection>\n    <connection id=\"1\" "
                "incomingRoad=\"1\" linkedRoad=\"3\" contactPoint=\"start\">\n      <laneLink "
                "from=\"-2\" to=\"-1\"/>"),
       true,
       {"direct junction 5: lane link road 1 lane -3 to road 2 lane -2 is not kept: its lanes "
        "do not meet",
        "direct junction 5: lane link road 1 lane -2 to road 3 lane -1 is not kept: its lanes "
        "do not meet"}},
      {"four road ends",
       replaced("<junction name=\"exit\"", fourth + "  <junction name=\"exit\""),
       false,
       {},
       4},
      {"a connection from a road to itself",
       replaced("  </junction>",
                "    <connection id=\"2\" incomingRoad=\"1\" linkedRoad=\"1\" "
                "contactPoint=\"start\"><laneLink from=\"-1\" to=\"-1\"/>"
                "</connection>\n  </junction>"),
       true,
       {"direct junction 5: connection 2 joins road 1 to itself; it is left out"}},
      {"a connection against the road's own link",
       replacedIn(replaced("  </junction>", strayLink),
                  "<link><successor elementType=\"junction\" elementId=\"5\"/></link>",
                  "<link><predecessor elementType=\"junction\" elementId=\"9\"/>"
                  "<successor elementType=\"junction\" elementId=\"5\"/></link>"),
       true,
       {"direct junction 5: connection 2 names the start of road 1, which its own link joins "
        "elsewhere; it is left out"}},
      {"the branches linked to each other too",
       replaced("  </junction>",
                "    <connection id=\"2\" incomingRoad=\"2\" linkedRoad=\"3\" "
                "contactPoint=\"start\"><laneLink from=\"-2\" to=\"-1\"/>"
                "</connection>\n  </junction>"),
       false,
       {"direct junction 5: lane link road 2 lane -2 to road 3 lane -1 is not kept: its lanes "
        "do not run one into the other"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    std::string error;
    OdrImportStats stats;
    ASSERT_TRUE(importOpenDrive(net, readXodrText(c.document), c.name, &error, &stats)) << error;
    EXPECT_EQ(stats.notes, c.notes);
    EXPECT_EQ(net.roads.size(), c.roads);
    const bool split =
        std::any_of(net.nodes.begin(), net.nodes.end(), [](const Node& n) { return n.split; });
    EXPECT_EQ(split, c.split);
    const bool byHand = std::any_of(net.nodes.begin(), net.nodes.end(),
                                    [](const Node& n) { return n.manualLinks; });
    EXPECT_EQ(byHand, !c.split);
  }
}

// A section of more lanes than a map file holds is refused with the map
// reader's words; one lane fewer imports, and the saved map opens again.
TEST(OdrDirectJunctions, ARoadOfMoreLanesThanAMapHoldsIsRefused) {
  const struct {
    size_t lanes;
    int32_t roads;
  } cases[] = {{kMaxProfileLanes, 2}, {kMaxProfileLanes + 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lanes);
    std::string lanes =
        "<lanes><laneSection s=\"0\"><center><lane id=\"0\" type=\"none\"/>"
        "</center><right>";
    for (size_t i = 1; i <= c.lanes; ++i)
      lanes +=
          "<lane id=\"-" + std::to_string(i) +
          "\" type=\"driving\"><width sOffset=\"0\" a=\"0.5\" b=\"0\" c=\"0\" d=\"0\"/></lane>";
    lanes += "</right></laneSection></lanes>";
    const XodrMap map =
        readXodrText(xodrDocument(xodrRoad("1", 30, xodrLine(0, 0, 0, 0, 30), lanes) +
                                  xodrRoad("2", 30, xodrLine(0, 0, 100, 0, 30))));
    Network net;
    std::string error;
    OdrImportStats stats;
    ASSERT_TRUE(importOpenDrive(net, map, "wide", &error, &stats)) << error;
    EXPECT_EQ(stats.roads, c.roads);
    EXPECT_EQ(stats.skipped, 2 - c.roads);
    TempFolder t;
    ASSERT_TRUE(saveMapFile(net, t / "wide.json", &error)) << error;
    Network opened;
    EXPECT_TRUE(loadMapFile(opened, t / "wide.json", &error)) << error;
  }
}

// Four road ends at one direct junction: its node lies where the trunk
// ends and holds the file's lane links by hand, nothing stops or slows
// traffic there, the lane graph joins exactly the linked lanes, and the
// written junction's connecting roads join them again.
TEST(OdrDirectJunctions, FourRoadEndsKeepTheFilesLaneLinksByHand) {
  const XodrMap map = readXodrFile(directFixture("direct_four_ends.xodr"));
  Network net;
  std::string error;
  OdrImportStats stats;
  ASSERT_TRUE(importOpenDrive(net, map, "four", &error, &stats)) << error;
  EXPECT_TRUE(stats.notes.empty()) << stats.notes.front();
  EXPECT_EQ(stats.roads, 4);
  EXPECT_EQ(stats.junctions, 1);
  const std::map<std::string, uint32_t> roadOf = mapRoadOf(map, net);
  ASSERT_EQ(roadOf.size(), 4u);
  const Road& trunk = *net.findRoad(roadOf.at("1"));
  const Node& node = *net.findNode(trunk.b);
  EXPECT_FALSE(node.split);
  EXPECT_TRUE(node.manualLinks);
  EXPECT_EQ(node.control, ControlUncontrolled);
  // Where road 1's lanes end: their middle 7 m to the right of its line.
  EXPECT_NEAR(node.pos.x, 100.0f, 1e-3f);
  EXPECT_NEAR(node.pos.z, 7.0f, 1e-3f);

  std::set<std::tuple<uint32_t, int32_t, uint32_t, int32_t>> links, expected;
  for (const LaneLink& l : node.links) links.insert({l.fromRoad, l.fromLane, l.toRoad, l.toLane});
  for (const auto& [from, fromLane, to, toLane] : fileJoins(map))
    expected.insert({roadOf.at(from), laneIndex(*map.road(from), fromLane), roadOf.at(to),
                     laneIndex(*map.road(to), toLane)});
  EXPECT_EQ(links, expected);
  EXPECT_EQ(node.links.size(), expected.size());
  // Every road keeps the length of its lanes' middle, the exits too: they
  // start beside the trunk's end where the file's do (their lanes' middle
  // 1.75 m and 12.25 m right of road 1's line), not at the node, and so
  // does the map written and opened again.
  TempFolder t;
  ASSERT_TRUE(saveMapFile(net, t / "four.json", &error)) << error;
  Network opened;
  ASSERT_TRUE(loadMapFile(opened, t / "four.json", &error)) << error;
  EXPECT_EQ(opened.findNode(node.id)->trunk, trunk.id);
  const std::map<std::string, float> startsAt = {{"2", 1.75f}, {"4", 12.25f}};
  for (const char* id : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(std::string("road ") + id);
    const double length = lanesMiddleLength(*map.road(id));
    const Road& r = *net.findRoad(roadOf.at(id));
    const RoadCurve curve = net.buildRoadCurve(r);
    EXPECT_NEAR(curve.length, length, 0.01 * length);
    EXPECT_NEAR(opened.buildRoadCurve(*opened.findRoad(r.id)).length, curve.length, 1e-3f);
    EXPECT_EQ(r.ctrl.size(), size_t(std::ceil(length / 12.0)) - 1);
    if (!startsAt.count(id)) continue;
    EXPECT_NEAR(curve.frames.front().pos.x, 100.0f, 1e-3f);
    EXPECT_NEAR(curve.frames.front().pos.z, startsAt.at(id), 1e-3f);
  }
  for (const Road& r : net.roads) {
    SCOPED_TRACE(r.id);
    EXPECT_FALSE(r.a == node.id ? r.stopLineA : r.stopLineB);
    EXPECT_FALSE(r.a == node.id ? r.crosswalkA : r.crosswalkB);
  }

  GeoCache cache = windowlessCache();
  cache.update(net);
  LaneGraph graph(net, cache);
  std::set<std::tuple<uint32_t, int32_t, uint32_t, int32_t>> joined;
  for (int32_t lane = 0; lane < int32_t(trunk.profile.lanes.size()); ++lane)
    for (const LaneStep& step : graph.successors({trunk.id, lane, 1}))
      if (step.node == node.id) joined.insert({trunk.id, lane, step.road, step.lane});
  EXPECT_EQ(joined, expected);

  // Written again: one connecting road per link, joining the written roads'
  // lanes as the file's links joined the file's.
  OdrStats written;
  const XodrMap back = readXodrText(openDriveText(net, cache, written));
  std::map<std::string, std::string> writtenId;
  for (const auto& [id, mapId] : roadOf)
    writtenId[id] = std::to_string(written.roadMap.at(mapId).road);
  std::set<Join> fileLinks, writtenLinks;
  for (const auto& [from, fromLane, to, toLane] : fileJoins(map))
    fileLinks.insert({writtenId.at(from), fromLane, writtenId.at(to), toLane});
  for (const auto& [id, road] : back.roads) {
    if (!road.inJunction()) continue;
    for (const XodrLane& lane : road.sections.front().lanes)
      if (lane.predecessor && lane.successor)
        writtenLinks.insert(
            {road.predecessor.id, *lane.predecessor, road.successor.id, *lane.successor});
  }
  EXPECT_EQ(writtenLinks, fileLinks);
  for (const auto& [id, road] : back.roads)
    for (const XodrSignal& s : road.signals) ADD_FAILURE() << "signal " << s.type << " on " << id;
  // The deep check finds nothing amiss at the junction nor in the written
  // roads (the roads that leave end in nothing, one way: that it names).
  for (const Finding& f : validateMap(net, cache, true, "").findings) {
    EXPECT_FALSE(f.elementKind == 2 && uint32_t(f.elementId) == node.id) << f.message;
    EXPECT_NE(f.code.rfind("odr-", 0), 0u) << f.message;
    EXPECT_TRUE(f.severity != 0 || f.code == "one-way-dead-end") << f.message;
  }
}

// An entry and an exit drawn with shoulder and border lanes beside every
// road's driving lanes, the motorway and the ramps each led back to their
// start, and the same with an exit whose first lane runs over the road on's
// outer lane: the map's own checks, the deep one included, find no error,
// and the roads keep their length.
TEST(OdrDirectJunctions, ShouldersAndBordersBesideTheRampsPassTheChecks) {
  for (const char* file : {"direct_shoulders.xodr", "direct_overlap_exit.xodr"}) {
    SCOPED_TRACE(file);
    const XodrMap map = readXodrFile(directFixture(file));
    Network net;
    std::string error;
    OdrImportStats stats;
    ASSERT_TRUE(importOpenDrive(net, map, file, &error, &stats)) << error;
    for (const std::string& n : stats.notes) ADD_FAILURE() << n;
    const std::map<std::string, uint32_t> roadOf = mapRoadOf(map, net);
    for (const auto& [id, road] : map.roads) {
      SCOPED_TRACE("road " + id);
      const double length = lanesMiddleLength(road);
      EXPECT_NEAR(net.buildRoadCurve(*net.findRoad(roadOf.at(id))).length, length, 0.01 * length);
    }
    GeoCache cache = windowlessCache();
    cache.update(net);
    for (const bool deep : {false, true})
      for (const Finding& f : validateMap(net, cache, deep, "").findings)
        EXPECT_NE(f.severity, 0) << (deep ? "deep " : "") << f.code << ": " << f.message;
  }
}
