/*
 * Exports small road networks to SUMO's plain XML files and compares the text, the returned error
 * and the report with exact expectations. Most tests go through writeSumo, which builds a fresh
 * geometry cache, exports into a temporary folder and reads the four files back as strings;
 * edgeBlock, laneLines and attribute then cut out the part a test looks at. File names, node ids,
 * section cuts and the lane lookup are also tested by direct calls, without files. The last tests
 * make an export fail and check that files already in the folder keep their contents.
 */
#include "export/sumo_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "export/export_report.h"
#include "files/replace_file.h"
#include "geometry/geo_fixtures.h"
#include "geometry/grid_map.h"
#include "support/file_size_limit.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// What one export left behind: its result, error and report, and the text of the four files as
// they stand on disk afterwards.
struct SumoFiles {
  bool ok = false;
  std::string error;
  ExportReport report;
  std::string nodes, edges, connections, config;
};

// Builds the cache and writes the map as folder/name.
SumoFiles writeSumo(const Network& net, const std::string& folder,
                    const std::string& name = "t.netccfg") {
  // The cache has to be updated from the same network before the export, which takes both. Tests
  // that change a profile or a junction control therefore do so before calling writeSumo.
  GeoCache cache = windowlessCache();
  cache.update(net);
  SumoFiles out;
  const std::string path = folder + "/" + name;
  out.ok = exportSumo(net, cache, path, &out.error, &out.report);
  // The names are worked out again from the path, so the files are looked for where sumoFileNames
  // says they belong. Its folder ends in a slash, so folder and name join directly.
  const SumoFileNames names = sumoFileNames(path);
  // The files are read whether or not the export succeeded; the failure tests rely on this to see
  // that the old text is still there.
  out.nodes = readBytes(names.folder + names.nodes);
  out.edges = readBytes(names.folder + names.edges);
  out.connections = readBytes(names.folder + names.connections);
  out.config = readBytes(path);
  return out;
}

// The edge element with that id, from its start tag to its end tag; empty
// when there is none.
std::string edgeBlock(const std::string& edges, const std::string& id) {
  // The closing quote is part of the search, so "e1" finds neither "e10" nor the section "e1.0",
  // and the opening quote keeps it from matching "-e1".
  const size_t at = edges.find("<edge id=\"" + id + "\"");
  if (at == std::string::npos) return {};
  // The text stops just before the end tag. It holds the edge's own attributes first and its lane
  // elements after them.
  return edges.substr(at, edges.find("</edge>", at) - at);
}

// The lane elements of an edge, one per line, without indentation.
std::vector<std::string> laneLines(const std::string& block) {
  std::vector<std::string> lines;
  // Searching on from at + 1 moves past the lane just found. Lanes come out in file order, which
  // the tests compare with SUMO's lane index.
  for (size_t at = block.find("<lane "); at != std::string::npos; at = block.find("<lane ", at + 1))
    lines.push_back(block.substr(at, block.find("/>", at) + 2 - at));
  return lines;
}

// The value of the first attribute of that name, or empty when it is absent. On a whole edge block
// the start tag comes first, so "speed" gives the edge's speed before that of a lane.
std::string attribute(const std::string& element, const std::string& name) {
  const size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  // Three more characters than the name: the space before it, the equals sign and the opening
  // quote. For "to" the value starts five characters after the match.
  const size_t from = at + name.size() + 3;
  return element.substr(from, element.find('"', from) - from);
}

// The prefix gives the direction: "e" is the edge along s and "-e" the one against it. A road cut
// into sections has a dot and the section number after this id.
std::string id(const char* prefix, uint32_t road) { return prefix + std::to_string(road); }

}  // namespace

// The ending .netccfg is taken off once, and only when something remains before it; other endings
// stay part of the base name. A dot in a folder name does not count, as "a.b/c" shows.
TEST(SumoFileNames, BesideTheConfiguration) {
  const struct {
    std::string path, folder, nodes, network;
  } cases[] = {
      {"city.netccfg", "", "city.nod.xml", "city.net.xml"},
      {"out/deep/city.netccfg", "out/deep/", "city.nod.xml", "city.net.xml"},
      {"city.xml", "", "city.xml.nod.xml", "city.xml.net.xml"},
      {"/abs/.netccfg", "/abs/", ".netccfg.nod.xml", ".netccfg.net.xml"},  // nothing left to keep
      {"x.netccfg.netccfg", "", "x.netccfg.nod.xml", "x.netccfg.net.xml"},
      {"a.b/c", "a.b/", "c.nod.xml", "c.net.xml"},
  };
  for (const auto& c : cases) {
    const SumoFileNames n = sumoFileNames(c.path);
    EXPECT_EQ(n.config, c.path);
    EXPECT_EQ(n.folder, c.folder) << c.path;
    EXPECT_EQ(n.nodes, c.nodes) << c.path;
    EXPECT_EQ(n.network, c.network) << c.path;
    // Edges and connections are compared through the base name, so the cases need to spell out
    // only the nodes and network files.
    EXPECT_EQ(n.edges, n.base + ".edg.xml");
    EXPECT_EQ(n.connections, n.base + ".con.xml");
  }
}

// The arguments are the road, its start and end nodes, the cut and the number of sections. Cut 0
// is the start node and the cut equal to the section count is the end node, so with one section
// cut 1 is already n4, while with three it is the inner node n7_1.
TEST(SumoNodeIds, EndsTakeTheirNodesInnerCutsTheRoad) {
  EXPECT_EQ(sumoNodeId(7, 3, 4, 0, 1), "n3");
  EXPECT_EQ(sumoNodeId(7, 3, 4, 1, 1), "n4");
  EXPECT_EQ(sumoNodeId(7, 3, 4, 1, 3), "n7_1");
  EXPECT_EQ(sumoNodeId(7, 3, 4, 2, 3), "n7_2");
  EXPECT_EQ(sumoNodeId(7, 3, 4, 3, 3), "n4");
  std::string point;
  // The float nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01. The
  // z of -3 changes sign and moves to second place, and the height goes last.
  sumoShapePoint(point, vec3(1.005f, 2.5f, -3.0f));
  EXPECT_EQ(point, "1.00,3.00,2.50");  // x, -z, height
}

// The returned list starts with s0 and ends with s1, with the inner cuts between them, so a
// constant profile gives just the two ends.
TEST(SumoSectionCuts, WidthChangesCutAtLeastSixMetresApart) {
  // The right lane widens by `delta` between s0 + 2 and s0 + 4.
  auto widening = [](float s0, float delta) {
    Profile p = presetNamed("2-lane street");
    p.addWidthPoint(2, 1, s0 + 2.0f, 0.0f, TaperStraight);
    p.addWidthPoint(2, 1, s0 + 4.0f, delta, TaperStraight);
    return p;
  };
  // With s0 = 10 the lane is 0.5 m wider from 14 on, but 14 is only 4 m in, so the cut waits for
  // the sample at 16. An end at 18 leaves just 2 m after that and drops the cut; an end at 18.5
  // keeps it. A change of 0.3 m is too small to cut, and narrowing by 0.5 m counts like widening.
  const struct {
    const char* name;
    Profile profile;
    float s0, s1;
    std::vector<double> cuts;
  } cases[] = {
      {"constant", presetNamed("2-lane street"), 3.0f, 50.0f, {3.0, 50.0}},
      {"0.5 m cuts 6 m in", widening(10.0f, 0.5f), 10.0f, 40.0f, {10.0, 16.0, 40.0}},
      {"6 m in lies 2 m before the end", widening(10.0f, 0.5f), 10.0f, 18.0f, {10.0, 18.0}},
      {"just inside", widening(10.0f, 0.5f), 10.0f, 18.5f, {10.0, 16.0, 18.5}},
      {"0.3 m", widening(10.0f, 0.3f), 10.0f, 40.0f, {10.0, 40.0}},
      {"narrowing", widening(0.0f, -0.5f), 0.0f, 40.0f, {0.0, 6.0, 40.0}},
  };
  for (const auto& c : cases) EXPECT_EQ(sumoSectionCuts(c.profile, c.s0, c.s1), c.cuts) << c.name;

  // Each cut takes the widths there as the new reference: of three steps of
  // 0.3 m only the second cuts.
  Profile twoSteps = presetNamed("2-lane street");
  // The width changes add up along the road: 0.3 m from 21, 0.6 m from 31 and 0.9 m from 41. The
  // sample at 22 differs too little from the start, the one at 32 differs by 0.6 m and cuts, and
  // from there the third step is again only 0.3 m.
  twoSteps.addWidthPoint(2, 1, 20.0f, 0.0f, TaperStraight);
  twoSteps.addWidthPoint(2, 1, 21.0f, 0.3f, TaperStraight);
  twoSteps.addWidthPoint(2, 1, 30.0f, 0.0f, TaperStraight);
  twoSteps.addWidthPoint(2, 1, 31.0f, 0.3f, TaperStraight);
  twoSteps.addWidthPoint(2, 1, 40.0f, 0.0f, TaperStraight);
  twoSteps.addWidthPoint(2, 1, 41.0f, 0.3f, TaperStraight);
  EXPECT_EQ(sumoSectionCuts(twoSteps, 0.0f, 60.0f), (std::vector<double>{0.0, 32.0, 60.0}));
}

// The street has a sidewalk, a driving lane each way and another sidewalk. The edge along s
// carries the full cross-section, counted from its right side, with the opposite driving lane kept
// as a closed lane so that the far sidewalk stays in its true place. The edge against s has just
// its driving lane.
TEST(SumoEdges, StreetGivesTheFarSidewalkAndAClosedLaneToItsEdgeAlongS) {
  TempFolder t;
  StraightRoad road(60.0f);
  const SumoFiles f = writeSumo(road.net, t.str());
  ASSERT_TRUE(f.ok) << f.error;
  const std::string along = edgeBlock(f.edges, id("e", road.road));
  const std::string against = edgeBlock(f.edges, id("-e", road.road));
  EXPECT_NE(along.find("from=\"n" + std::to_string(road.a) + "\" to=\"n" + std::to_string(road.b) +
                       "\" numLanes=\"4\" speed=\"13.89\""),
            std::string::npos)
      << along;
  EXPECT_EQ(laneLines(along),
            (std::vector<std::string>{"<lane index=\"0\" width=\"2.50\" allow=\"pedestrian\"/>",
                                      "<lane index=\"1\" width=\"3.50\"/>",
                                      "<lane index=\"2\" width=\"3.50\" disallow=\"all\"/>",
                                      "<lane index=\"3\" width=\"2.50\" allow=\"pedestrian\"/>"}));
  EXPECT_NE(against.find("from=\"n" + std::to_string(road.b) + "\" to=\"n" +
                         std::to_string(road.a) + "\" numLanes=\"1\""),
            std::string::npos)
      << against;
  EXPECT_EQ(laneLines(against), (std::vector<std::string>{"<lane index=\"0\" width=\"3.50\"/>"}));
  // The shapes run along the left edge of each edge's lanes, every 5 m at most.
  EXPECT_EQ(attribute(along, "shape").substr(0, 15), "0.00,6.00,0.00 ");
  // The lanes along s are 12 m wide together, so their left edge lies 6 m from the axis. The lane
  // against s has its left edge on the axis itself, where the negated z of zero prints as -0.00.
  EXPECT_EQ(attribute(against, "shape").substr(0, 16), "60.00,-0.00,0.00");
  for (const std::string& edge : {along, against}) {
    const std::string shape = attribute(edge, "shape");
    // Points are separated by single spaces: 60 m in steps of 5 m make 13 points and so 12 spaces.
    EXPECT_EQ(std::count(shape.begin(), shape.end(), ' '), 12) << shape;
  }

  // The closed lane is part of numLanes but not of the report's lane count.
  EXPECT_EQ(f.report.nodeCount, 2);
  EXPECT_EQ(f.report.laneCount, 4);  // 3 open along s, 1 against
  EXPECT_EQ(f.report.junctionLaneCount, 0);
  EXPECT_EQ(f.report.notes,
            (std::vector<std::string>{
                "signal programs are made by netconvert (traffic_light junctions); medians and "
                "parking lanes are closed lanes (disallow all)"}));
}

// A road too short for an edge still leaves the edges element whole, with
// its end tag on a line of its own, as netconvert reads it.
TEST(SumoEdges, NoEdgeLeavesAnEmptyEdgesElement) {
  TempFolder t;
  StraightRoad road(0.3f);
  const SumoFiles f = writeSumo(road.net, t.str());
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.edges,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<edges version=\"1.16\">\n</edges>\n");
  EXPECT_EQ(f.connections,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<connections version=\"1.16\">\n"
            "</connections>\n");
  // The two end nodes are still counted although no edge joins them.
  EXPECT_EQ(f.report.nodeCount, 2);
  EXPECT_EQ(f.report.laneCount, 0);
}

// Lanes are listed from left to right looking along s. SUMO counts from the right of the travel
// direction, so the edge along s reverses the list and the edge against s keeps its order.
TEST(SumoEdges, CrossSectionsBecomeLanesByTypeAndDirection) {
  auto L = [](int32_t type, float width, int32_t dir, float speed = 0.0f) {
    ProfileLane lane = laneOf(type, width, 0.0f, dir);
    lane.speed = speed;
    return lane;
  };
  // A median between the two directions belongs to neither edge, while one between lanes of the
  // same direction becomes a closed lane that keeps the gap. The tram lane's 36 km/h is written as
  // 10.00 m/s, and the lanes beside it, without a speed of their own, get no speed attribute.
  // Lanes 0.2 m wide are dropped, so the last lane of the shoulder case leaves no edge against s.
  const struct {
    const char* name;
    std::vector<ProfileLane> lanes;
    std::vector<std::string> along;  // lane lines; empty: no edge
    std::vector<std::string> against;
  } cases[] = {
      {"median between the directions",
       {L(LaneDriving, 3.0f, -1), L(LaneMedian, 2.0f, 0), L(LaneDriving, 3.0f, 1)},
       {"<lane index=\"0\" width=\"3.00\"/>"},
       {"<lane index=\"0\" width=\"3.00\"/>"}},
      {"median between lanes of one direction",
       {L(LaneDriving, 3.0f, 1), L(LaneMedian, 2.0f, 0), L(LaneDriving, 3.0f, 1)},
       {"<lane index=\"0\" width=\"3.00\"/>", "<lane index=\"1\" width=\"2.00\" disallow=\"all\"/>",
        "<lane index=\"2\" width=\"3.00\"/>"},
       {}},
      {"parking between a lane and the sidewalk",
       {L(LaneDriving, 3.0f, 1), L(LaneParking, 2.0f, 1), L(LaneSidewalk, 2.0f, 1)},
       {"<lane index=\"0\" width=\"2.00\" allow=\"pedestrian\"/>",
        "<lane index=\"1\" width=\"2.00\" disallow=\"all\"/>",
        "<lane index=\"2\" width=\"3.00\"/>"},
       {}},
      {"permissions and lane speeds against s",
       {L(LaneTram, 3.0f, -1, 36.0f), L(LaneBus, 3.0f, -1), L(LaneBike, 1.5f, -1),
        L(LaneCentreTurn, 3.0f, -1)},
       {},
       {"<lane index=\"0\" width=\"3.00\" speed=\"10.00\" allow=\"tram\"/>",
        "<lane index=\"1\" width=\"3.00\" allow=\"bus coach\"/>",
        "<lane index=\"2\" width=\"1.50\" allow=\"bicycle\"/>",
        "<lane index=\"3\" width=\"3.00\"/>"}},
      {"narrow lanes and shoulders stay off",
       {L(LaneShoulder, 2.0f, 0), L(LaneDriving, 3.0f, 1), L(LaneHatched, 0.2f, 0),
        L(LaneDriving, 3.0f, 1), L(LaneVerge, 2.0f, 0), L(LaneDriving, 0.2f, -1)},
       {"<lane index=\"0\" width=\"3.00\"/>", "<lane index=\"1\" width=\"3.00\"/>"},
       {}},
      {"rows beyond the table count as the last",
       {L(99, 3.0f, 1)},
       {"<lane index=\"0\" width=\"3.00\" allow=\"tram\"/>"},
       {}},
  };
  for (const auto& c : cases) {
    TempFolder t;
    StraightRoad road(40.0f, profileOf(c.lanes));
    const SumoFiles f = writeSumo(road.net, t.str());
    ASSERT_TRUE(f.ok) << c.name << ": " << f.error;
    EXPECT_EQ(laneLines(edgeBlock(f.edges, id("e", road.road))), c.along) << c.name;
    EXPECT_EQ(laneLines(edgeBlock(f.edges, id("-e", road.road))), c.against) << c.name;
    // An empty lane list could also come from an edge without lanes, so the one-way cases also
    // check that the edge element itself is absent.
    const std::string noEdge = c.along.empty() ? id("e", road.road) : id("-e", road.road);
    if (c.along.empty() || c.against.empty()) {
      EXPECT_EQ(edgeBlock(f.edges, noEdge), "") << c.name;
    }
  }
}

// Speeds are set in km/h and written in m/s with two decimals: 30 gives 8.33, 50 gives 13.89 and
// 100 gives 27.78. A lane speed of 0 means that none is set.
TEST(SumoEdges, EdgeSpeeds) {
  auto street = [](float leftSpeed, float rightSpeed) {
    Profile p = presetNamed("2-lane street");
    // Lanes 1 and 2 are the driving lanes against and along s; lanes 0 and 3 are the sidewalks.
    p.lanes[1].speed = leftSpeed;
    p.lanes[2].speed = rightSpeed;
    return p;
  };
  const struct {
    const char* name;
    Profile profile;
    const char* along;
    const char* against;
  } cases[] = {
      {"none: 50 km/h", street(0.0f, 0.0f), "13.89", "13.89"},
      // The closed opposite lane lies on the edge along s and lends its speed.
      {"one way limited", street(30.0f, 0.0f), "8.33", "8.33"},
      {"the road's top speed below 50", street(0.0f, 30.0f), "8.33", "8.33"},
      // Against s no lane has a speed: the road's top speed, at most 50.
      {"lane speeds above 50", street(0.0f, 100.0f), "27.78", "13.89"},
  };
  for (const auto& c : cases) {
    TempFolder t;
    StraightRoad road(40.0f, c.profile);
    const SumoFiles f = writeSumo(road.net, t.str());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(attribute(edgeBlock(f.edges, id("e", road.road)), "speed"), c.along) << c.name;
    EXPECT_EQ(attribute(edgeBlock(f.edges, id("-e", road.road)), "speed"), c.against) << c.name;
  }
}

TEST(SumoEdges, WideningCutsTheRoadIntoSections) {
  TempFolder t;
  // The right driving lane widens by 3 m over [40, 50].
  Profile p = presetNamed("2-lane street");
  p.addWidthPoint(2, 1, 40.0f, 0.0f, TaperStraight);
  p.addWidthPoint(2, 1, 50.0f, 3.0f, TaperStraight);
  StraightRoad road(100.0f, p);
  const SumoFiles f = writeSumo(road.net, t.str());
  ASSERT_TRUE(f.ok) << f.error;
  // Samples every 2 m: 42 is the first 0.4 m wider, 48 and 54 the next ones
  // at least 6 m on that differ from the last cut.
  const std::string r = std::to_string(road.road);
  // The outer sections keep the road's own end nodes; the three inner cuts get nodes named after
  // the road and numbered from 1 along s.
  const std::vector<std::string> nodes = {"n" + std::to_string(road.a), "n" + r + "_1",
                                          "n" + r + "_2", "n" + r + "_3",
                                          "n" + std::to_string(road.b)};
  const char* cutAt[] = {"42.00", "48.00", "54.00"};
  for (int k = 1; k <= 3; ++k)
    EXPECT_NE(f.nodes.find("<node id=\"" + nodes[size_t(k)] + "\" x=\"" + cutAt[k - 1] +
                           "\" y=\"-0.00\" z=\"0.00\" type=\"priority\"/>"),
              std::string::npos)
        << f.nodes;
  // The middles are 21, 45, 51 and 77. The lane starts at 3.50 and gains 0.3 m per metre from 40
  // on, so at 45 it is 5.00 wide, and past 50 it stays at 6.50.
  const char* rightLane[] = {"3.50", "5.00", "6.50", "6.50"};  // at the sections' middles
  for (size_t k = 0; k < 4; ++k) {
    const std::string along = edgeBlock(f.edges, "e" + r + "." + std::to_string(k));
    EXPECT_EQ(attribute(along, "from"), nodes[k]) << k;
    EXPECT_EQ(attribute(along, "to"), nodes[k + 1]) << k;
    const std::vector<std::string> lanes = laneLines(along);
    ASSERT_EQ(lanes.size(), 4u) << k;
    EXPECT_EQ(attribute(lanes[1], "width"), rightLane[k]) << k;
    // Section numbers follow s in both directions, so section k against s runs from node k + 1
    // back to node k.
    const std::string against = edgeBlock(f.edges, "-e" + r + "." + std::to_string(k));
    EXPECT_EQ(attribute(against, "from"), nodes[k + 1]) << k;
    EXPECT_EQ(attribute(against, "to"), nodes[k]) << k;
  }
  // Once a road is cut, its id without a section number is no longer used.
  EXPECT_EQ(edgeBlock(f.edges, "e" + r), "");
  // Only the first sections count their lanes; inner cut nodes are not counted.
  EXPECT_EQ(f.report.laneCount, 4);
  EXPECT_EQ(f.report.nodeCount, 2);
}

// The whole file is compared, so the order of the movements is fixed as well as their content. No
// movement turns back into the arm it came from.
TEST(SumoConnections, JunctionMovementsJoinTheEdgesOfTheirLanes) {
  TempFolder t;
  TJunction tee;
  const SumoFiles f = writeSumo(tee.net, t.str());
  ASSERT_TRUE(f.ok) << f.error;
  // Builds the expected row for one movement: the edges it leaves and enters, then the SUMO lane
  // index on each.
  auto line = [](const std::string& from, const std::string& to, int a, int b) {
    return "  <connection from=\"" + from + "\" to=\"" + to + "\" fromLane=\"" + std::to_string(a) +
           "\" toLane=\"" + std::to_string(b) + "\"/>\n";
  };
  // East and west start at the centre, south ends there; the street's one
  // driving lane is SUMO lane 1 along s (beside the sidewalk) and 0 against.
  EXPECT_EQ(f.connections,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<connections version=\"1.16\">\n" +
                line(id("-e", tee.east), id("-e", tee.south), 0, 0) +
                line(id("-e", tee.east), id("e", tee.west), 0, 1) +
                line(id("e", tee.south), id("e", tee.east), 1, 1) +
                line(id("e", tee.south), id("e", tee.west), 1, 1) +
                line(id("-e", tee.west), id("e", tee.east), 0, 1) +
                line(id("-e", tee.west), id("-e", tee.south), 0, 0) + "</connections>\n");
  // Three arms with two ways out each give six movements. The centre and the three outer ends are
  // the four nodes, and each arm adds four open lanes.
  EXPECT_EQ(f.report.junctionLaneCount, 6);
  EXPECT_EQ(f.report.nodeCount, 4);
  EXPECT_EQ(f.report.laneCount, 12);
}

// The arm is cut as in the widening test, but here its last section meets a junction, so the
// connections must name the section and not the whole road.
TEST(SumoConnections, ArmsCutIntoSectionsJoinAtTheirJunctionEnd) {
  TempFolder t;
  TJunction tee(presetNamed("2-lane street"), 100.0f);
  // The pointer leads into the network itself, so the width points are in place when writeSumo
  // builds the cache.
  Profile& p = tee.net.findRoad(tee.south)->profile;
  p.addWidthPoint(2, 1, 40.0f, 0.0f, TaperStraight);
  p.addWidthPoint(2, 1, 50.0f, 3.0f, TaperStraight);
  const SumoFiles f = writeSumo(tee.net, t.str());
  ASSERT_TRUE(f.ok) << f.error;
  // South ends at the junction: traffic leaves its last section along s
  // and enters its last section against s, the one that starts there.
  const std::string south = std::to_string(tee.south);
  // Section 3 exists and section 4 does not, which shows that .3 is the arm's last section. The
  // other arms keep a constant width and their plain ids.
  EXPECT_NE(edgeBlock(f.edges, "e" + south + ".3"), "");
  EXPECT_EQ(edgeBlock(f.edges, "e" + south + ".4"), "");
  EXPECT_NE(f.connections.find("from=\"e" + south + ".3\" to=\"" + id("e", tee.east) + "\""),
            std::string::npos)
      << f.connections;
  EXPECT_NE(f.connections.find("from=\"" + id("-e", tee.east) + "\" to=\"-e" + south + ".3\""),
            std::string::npos)
      << f.connections;
  // Cutting an arm adds no movements: the count is the same as for the uncut T.
  EXPECT_EQ(f.report.junctionLaneCount, 6);
}

// The lookup needs no network or files: it takes one road's table of edge ends and the shared lane
// list, and returns the matching end together with the lane's position on that edge.
TEST(SumoConnections, FindTheLaneInTheFirstOrLastSection) {
  // Road 5 has two sections: along s only the first has an edge (lanes 3 to
  // 0 in SUMO order), against s both have one (lane 1). Road 6, one-way, has
  // one section along s (lane 2); road 9 has no edges.
  const std::vector<int32_t> laneList = {3, 2, 1, 0, 1, 1, 2};
  std::map<uint32_t, SumoRoadEnds> roads;
  roads[5].sections = 2;
  // The first index is the direction, 0 along s and 1 against; the second is 0 for the first
  // section and 1 for the last. Each entry holds the section, the start of its lanes in laneList
  // and their number, so {1, 5, 1} is section 1 with the single lane at position 5. The entry for
  // the last section along s stays unset and must count as not found.
  roads[5].ends[0][0] = {0, 0, 4};
  roads[5].ends[1][0] = {0, 4, 1};
  roads[5].ends[1][1] = {1, 5, 1};
  roads[6].sections = 1;
  // A road with one section has the same edge at both ends, so both entries are filled alike.
  roads[6].ends[0][0] = roads[6].ends[0][1] = {0, 6, 1};
  roads[9] = SumoRoadEnds{};
  const struct {
    uint32_t road;
    int32_t lane, direction;
    bool last;
    const char* edge;  // null: not found
    int32_t index;
  } cases[] = {
      {5, 2, 1, false, "e5.0", 1},   {5, 0, 1, false, "e5.0", 3},
      {5, 2, 1, true, nullptr, 0},  // the last section has no lane that way
      {5, 1, -1, true, "-e5.1", 0},  {5, 1, -1, false, "-e5.0", 0},
      {5, 2, -1, false, nullptr, 0},  // not on the edge
      {6, 2, -1, false, nullptr, 0},  // a one-way road has no edge against s
      {6, 2, 1, true, "e6", 0},      {9, 0, 1, false, nullptr, 0},
  };
  for (const auto& c : cases) {
    const SumoRoadEnds& road = roads.at(c.road);
    // No lane has index -7, so a lookup that reports success without setting the index fails the
    // comparison below.
    int32_t index = -7;
    const SumoEdgeEnd* end = findSumoLane(road, laneList, c.lane, c.direction, c.last, index);
    EXPECT_EQ(end != nullptr, c.edge != nullptr) << c.road << "/" << c.lane;
    if (!c.edge || !end) continue;
    std::string edge = std::string(c.direction < 0 ? "-e" : "e") + std::to_string(c.road);
    // The section number is part of the edge id only when the road has more than one section,
    // hence "e6" but "e5.0".
    if (road.sections > 1) edge += "." + std::to_string(end->section);
    EXPECT_EQ(edge, c.edge);
    // The result points into the road's own table and is no copy, so it is valid only as long as
    // that table. This is why the road is taken from the map by reference.
    EXPECT_EQ(end, &road.ends[c.direction < 0 ? 1 : 0][c.last ? 1 : 0]);
    EXPECT_EQ(index, c.index);
  }
}

// Signals, all-way stops and uncontrolled junctions have node types of their own; priority, yield
// and roundabout control share "priority".
TEST(SumoNodes, TypesFollowTheJunctionControl) {
  const struct {
    int32_t control;
    const char* type;
  } cases[] = {
      {ControlSignals, "traffic_light"},
      {ControlAllWayStop, "allway_stop"},
      {ControlUncontrolled, "right_before_left"},
      {ControlPriority, "priority"},
      {ControlYield, "priority"},
      {ControlRoundabout, "priority"},
  };
  for (const auto& c : cases) {
    TempFolder t;
    // Three arms are needed: with two road ends the control would have no effect, as the second
    // half of this test shows.
    Star star({0.0f, 90.0f, 180.0f}, 50.0f, presetNamed("2-lane street"));
    star.net.findNode(star.centre)->control = c.control;
    const SumoFiles f = writeSumo(star.net, t.str());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_NE(f.nodes.find("<node id=\"n" + std::to_string(star.centre) +
                           "\" x=\"0.00\" y=\"-0.00\" z=\"0.00\" type=\"" + c.type + "\"/>"),
              std::string::npos)
        << f.nodes;
    EXPECT_NE(f.connections.find("<connection "), std::string::npos) << c.type;
  }

  // Two road ends make no junction, whatever its control; a node without
  // roads is left out.
  TempFolder t;
  Network net;
  const uint32_t a = net.addNode(vec3(0.0f));
  // The height of 2 and the z of -10 differ from zero and from each other, so a swapped axis or a
  // missing sign would show in the expected y of 10.00 and z of 2.00.
  const uint32_t m = net.addNode(vec3(40.0f, 2.0f, -10.0f));
  const uint32_t b = net.addNode(vec3(80.0f, 0.0f, 0.0f));
  const uint32_t lone = net.addNode(vec3(0.0f, 0.0f, 90.0f));
  net.addRoad(a, m, presetNamed("2-lane street"));
  net.addRoad(m, b, presetNamed("2-lane street"));
  net.findNode(m)->control = ControlSignals;
  const SumoFiles f = writeSumo(net, t.str());
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_NE(f.nodes.find("<node id=\"n" + std::to_string(m) +
                         "\" x=\"40.00\" y=\"10.00\" z=\"2.00\" type=\"priority\"/>"),
            std::string::npos)
      << f.nodes;
  // The quotes around the id keep a longer id that starts with the same digits from matching.
  EXPECT_EQ(f.nodes.find("\"n" + std::to_string(lone) + "\""), std::string::npos);
  EXPECT_EQ(f.connections,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<connections version=\"1.16\">\n"
            "</connections>\n");
  // The two outer ends and the bend count; the node without roads does not.
  EXPECT_EQ(f.report.nodeCount, 3);
}

// The first half fixes the complete text for a plain name, the second the places where a special
// character in the name would break the XML.
TEST(SumoConfig, NamesTheFilesBesideItEscaped) {
  TempFolder t;
  StraightRoad road(30.0f);
  EXPECT_EQ(writeSumo(road.net, t.str()).config,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- netconvert -c t.netccfg writes t.net.xml -->\n"
            "<configuration>\n"
            "  <input>\n"
            "    <node-files value=\"t.nod.xml\"/>\n"
            "    <edge-files value=\"t.edg.xml\"/>\n"
            "    <connection-files value=\"t.con.xml\"/>\n"
            "  </input>\n"
            "  <output>\n"
            "    <output-file value=\"t.net.xml\"/>\n"
            "  </output>\n"
            "  <processing>\n"
            "    <offset.disable-normalization value=\"true\"/>\n"
            "    <no-turnarounds value=\"true\"/>\n"
            "  </processing>\n"
            "  <junctions>\n"
            "    <no-internal-links value=\"false\"/>\n"
            "  </junctions>\n"
            "</configuration>\n");

  // XML forbids two hyphens in a row inside a comment, so "--" becomes "- -" there, while the
  // attribute values keep the true name. A hyphen at the end of the base name needs no change
  // because the ending follows it. Quotes, angle brackets and ampersands are escaped in both
  // places; the apostrophe stays as it is.
  const struct {
    const char* name;
    const char* comment;
    const char* nodes;
  } cases[] = {
      {"a&b.netccfg", "<!-- netconvert -c a&amp;b.netccfg writes a&amp;b.net.xml -->",
       "<node-files value=\"a&amp;b.nod.xml\"/>"},
      {"x--y.netccfg", "<!-- netconvert -c x- -y.netccfg writes x- -y.net.xml -->",
       "<node-files value=\"x--y.nod.xml\"/>"},
      {"end-.netccfg", "<!-- netconvert -c end-.netccfg writes end-.net.xml -->",
       "<node-files value=\"end-.nod.xml\"/>"},
      {"q\"<'>.netccfg",
       "<!-- netconvert -c q&quot;&lt;'&gt;.netccfg writes q&quot;&lt;'&gt;.net.xml -->",
       "<node-files value=\"q&quot;&lt;'&gt;.nod.xml\"/>"},
  };
  for (const auto& c : cases) {
    // The cases share one folder: their base names differ, so no export touches the files of
    // another.
    const SumoFiles f = writeSumo(road.net, t.str(), c.name);
    ASSERT_TRUE(f.ok) << c.name << ": " << f.error;
    // The line breaks on both sides make the comment match as a whole line.
    EXPECT_NE(f.config.find(std::string("\n") + c.comment + "\n"), std::string::npos) << f.config;
    EXPECT_NE(f.config.find(c.nodes), std::string::npos) << f.config;
    // The nodes file is read under the unescaped name, so escaping must affect the XML text and
    // not the file names on disk.
    EXPECT_FALSE(f.nodes.empty()) << c.name;
  }
}

TEST(SumoFailures, NothingIsWrittenAndOldFilesStayWhole) {
  {
    TempFolder t;
    Network net;
    // A node alone is not enough for an export, which needs at least one road.
    net.addNode(vec3(0.0f));
    const SumoFiles f = writeSumo(net, t.str());
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, "the map has no roads");
    EXPECT_TRUE(std::filesystem::is_empty(t.path));
  }
  StraightRoad road(30.0f);
  {
    // A folder where the connections file belongs: the other three keep
    // their old text, and nothing else is left behind.
    TempFolder t;
    t.file("t.nod.xml", "old nodes");
    t.file("t.netccfg", "old config");
    // A folder cannot be replaced by a file. The failure must come before any of the other files
    // is replaced, or the old nodes and configuration would be lost.
    t.folder("t.con.xml");
    const SumoFiles f = writeSumo(road.net, t.str());
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, "cannot write beside " + t / "t.netccfg");
    EXPECT_EQ(f.nodes, "old nodes");
    EXPECT_EQ(f.config, "old config");
    EXPECT_FALSE(std::filesystem::exists(t / "t.edg.xml"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(t.path)) ++entries;
    // The old nodes, the old configuration and the folder: a leftover temporary file would make it
    // four.
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(f.report.nodeCount, 0);  // the report is not filled
    EXPECT_TRUE(f.report.notes.empty());
  }
  {
    // netconvert would read "a,b" as the two files "a" and "b".
    TempFolder t;
    const SumoFiles f = writeSumo(road.net, t.str(), "a,b.netccfg");
    EXPECT_FALSE(f.ok);
    // This message gives the file name alone, while the other failures in this test give the path.
    EXPECT_EQ(f.error, "SUMO file names cannot hold a comma: a,b.netccfg");
    EXPECT_TRUE(std::filesystem::is_empty(t.path));
  }
  {
    TempFolder t;
    // The export does not create the folder; a path into a missing one fails.
    const SumoFiles f = writeSumo(road.net, t / "missing");
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, "cannot write beside " + t / "missing/t.netccfg");
  }
}

// The files go to their temporary files a buffer at a time: a file-size
// limit midway through the edges fails the export with the system's
// reason, and every old file stays whole with no temporary file left.
TEST(SumoFailures, ALimitMidwayThroughTheEdgesKeepsEveryOldFile) {
  // The map has to be large enough for its edges file to pass the limit set below; the size check
  // after the second export confirms this.
  const Network net = gridMap(2000);
  TempFolder t;
  for (const char* name : {"t.nod.xml", "t.edg.xml", "t.con.xml", "t.netccfg"})
    t.file(name, std::string("old ") + name);
  // Declared outside the block so that the result outlives the limit, which applies only to the
  // export inside.
  SumoFiles f;
  {
    // The limit lies 4096 bytes beyond one buffer, so a first full buffer of edges still fits and
    // a later write fails. The nodes file has to stay below it, since the error must name the
    // edges file.
    const FileSizeLimit limit(ReplacingFile::kBufferBytes + 4096);
    f = writeSumo(net, t.str());
  }
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error, "cannot write " + (t / "t.edg.xml") + ": File too large");
  EXPECT_EQ(f.nodes, "old t.nod.xml");
  EXPECT_EQ(f.edges, "old t.edg.xml");
  EXPECT_EQ(f.connections, "old t.con.xml");
  EXPECT_EQ(f.config, "old t.netccfg");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(t.path)) ++entries;
  // Just the four old files: the temporary ones are removed after a failed write too.
  EXPECT_EQ(entries, 4);

  // The same export into the same folder succeeds without the limit, so the failed run left
  // nothing behind that blocks the next one.
  f = writeSumo(net, t.str());
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_GT(f.edges.size(), ReplacingFile::kBufferBytes + 4096);
  // The end tag and its line break are nine characters; finding them last shows that the file was
  // written to its end.
  EXPECT_EQ(f.edges.substr(f.edges.size() - 9), "</edges>\n");
}

// Two of the files that are one file by a link: the export fails at once
// rather than waiting for itself, and the old file stays whole.
TEST(SumoFailures, TwoFilesThatAreOneByALinkFail) {
  StraightRoad road(30.0f);
  TempFolder t;
  t.file("t.nod.xml", "old nodes");
  // The link's target is relative, so it leads to the nodes file in the same folder, and writing
  // the edges there would overwrite the nodes.
  std::filesystem::create_symlink("t.nod.xml", t / "t.edg.xml");
  const SumoFiles f = writeSumo(road.net, t.str());
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error, "cannot write beside " + (t / "t.netccfg"));
  EXPECT_EQ(f.nodes, "old nodes");
  // The configuration did not exist before, so its absence shows that the export stopped without
  // putting any new file in place for it.
  EXPECT_FALSE(std::filesystem::exists(t / "t.netccfg"));
}
