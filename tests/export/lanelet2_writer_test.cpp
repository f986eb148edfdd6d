/*
 * Checks the Lanelet2 export from its parts up to the finished OSM file. The first tests call the
 * tag, node and way helpers directly; the later ones build a small network, bring a GeoCache up to
 * date with it, export to a temporary folder and read the result back with pugixml, osmium or a
 * byte comparison. The cache is handed over separately from the network, so it has to be updated
 * after the last change to the network and before the export. Failed exports are checked for what
 * they leave behind on disk and in the report.
 */
#include "export/lanelet2_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <set>

#include "export/xml_text.h"
#include "geometry/geo_fixtures.h"
#include "import/geo_projection.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A T of 2-lane streets; signal-controlled when asked.
struct LaneletTMap {
  TJunction t;
  GeoCache cache = windowlessCache();

  explicit LaneletTMap(bool signals = false) {
    // The control is set before update(), so the cache is built from the same network that the
    // export reads later.
    if (signals) t.net.findNode(t.centre)->control = ControlSignals;
    cache.update(t.net);
  }
};

// Returns the v of the child tag whose k is key. pugixml answers a missing element or attribute
// with a null handle that reads as an empty string, so callers can compare with "" to ask for the
// absence of a tag.
std::string tagOf(pugi::xml_node element, const char* key) {
  return element.find_child_by_attribute("tag", "k", key).attribute("v").as_string();
}

}  // namespace

TEST(Lanelet2Writer, LineStringTagsFollowTheMarking) {
  using Tags = OsmTags;
  // The border flag decides only where nothing is painted: MarkNone gives road_border with it and
  // virtual without it, while a dashed line on a border stays line_thin. White lines carry no
  // color tag, and short dashes are written like ordinary ones.
  const struct {
    int32_t mark;
    bool border;
    Tags tags;
  } cases[] = {
      {MarkNone, true, {{"type", "road_border"}}},
      {MarkNone, false, {{"type", "virtual"}}},
      {MarkSolidWhite, false, {{"type", "line_thin"}, {"subtype", "solid"}}},
      {MarkDashedWhite, true, {{"type", "line_thin"}, {"subtype", "dashed"}}},
      {MarkShortDashWhite, false, {{"type", "line_thin"}, {"subtype", "dashed"}}},
      {MarkDoubleWhite, false, {{"type", "line_thin"}, {"subtype", "solid_solid"}}},
      {MarkSolidDashedWhite, false, {{"type", "line_thin"}, {"subtype", "solid_dashed"}}},
      {MarkDashedSolidWhite, false, {{"type", "line_thin"}, {"subtype", "dashed_solid"}}},
      {MarkSolidYellow, false, {{"type", "line_thin"}, {"subtype", "solid"}, {"color", "yellow"}}},
      {MarkDashedYellow,
       false,
       {{"type", "line_thin"}, {"subtype", "dashed"}, {"color", "yellow"}}},
      {MarkDoubleYellow,
       false,
       {{"type", "line_thin"}, {"subtype", "solid_solid"}, {"color", "yellow"}}},
      {MarkSolidDashedYellow,
       false,
       {{"type", "line_thin"}, {"subtype", "solid_dashed"}, {"color", "yellow"}}},
      {MarkDashedSolidYellow,
       false,
       {{"type", "line_thin"}, {"subtype", "dashed_solid"}, {"color", "yellow"}}},
  };
  for (const auto& c : cases) {
    LaneletBoundary b;
    b.mark = c.mark;
    b.roadBorder = c.border;
    EXPECT_EQ(lineStringTags(b), c.tags) << c.mark;
  }
}

TEST(Lanelet2Writer, WaysShareNodesByCell) {
  Network map;
  map.geoOrigin.valid = true;
  map.geoOrigin.lat = 49.0;
  map.geoOrigin.lon = 8.4;
  map.geoOrigin.height0 = 100.0;
  const GeoProjection projection(map);
  // One counter serves nodes and ways, so their ids never collide here: the nodes take 1 to 3 and
  // the way gets 4. OsmNodes keeps only a pointer to it, so it has to outlive nodes.
  uint64_t next = 1;
  OsmNodes nodes;
  nodes.nextId = &next;
  OsmWays ways;
  // 0.009 m apart in plan and 0.02 m in height: one cell.
  EXPECT_EQ(nodes.node(vec3(1.0f, 0.0f, 2.0f)), 1u);
  EXPECT_EQ(nodes.node(vec3(1.009f, 0.02f, 2.0f)), 1u);
  // Height 0.02 is 0.4 of a 5 cm cell and falls to cell 0, while 0.03 is 0.6 of a cell and goes to
  // the next. One centimetre is therefore enough to part two nodes when it crosses the middle of a
  // cell.
  EXPECT_EQ(nodes.node(vec3(1.0f, 0.03f, 2.0f)), 2u);  // 5 cm cells in height
  std::string text;
  {
    // The block ends the XML writer before text is read, so the checks do not depend on when it
    // hands over its last output.
    XmlOut xml(text, nullptr, 1);
    printOsmNodes(xml, nodes, projection, 100.0);
  }
  // The point at height 0 plus the origin height of 100 gives 100.000. local_y is the map's z with
  // its sign turned, so z = 2 becomes -2.000.
  EXPECT_NE(text.find("<tag k=\"ele\" v=\"100.000\"/>"), std::string::npos);
  EXPECT_NE(text.find("<tag k=\"local_y\" v=\"-2.000\"/>"), std::string::npos);

  // A collapsed way gets a second node 1 cm east; values are escaped.
  const uint64_t way = addOsmWay(nodes, ways, {vec3(1.0f, 0.0f, 2.0f), vec3(1.001f, 0.0f, 2.0f)},
                                 {{"name", "a<b & \"c\""}});
  EXPECT_EQ(way, 4u);  // node 3 is the one added
  // The way text is compared as a whole below, so the node text has to go first.
  text.clear();
  {
    XmlOut xml(text, nullptr, 1);
    printOsmWays(xml, ways);
  }
  // Both points fall into the cell of node 1, which would leave a way from node 1 to itself; the
  // added node 3 takes the second place. The markup characters in the name must come out as
  // entities.
  EXPECT_EQ(text,
            "  <way id=\"4\" visible=\"true\" version=\"1\">\n    <nd ref=\"1\"/>\n"
            "    <nd ref=\"3\"/>\n    <tag k=\"name\" v=\"a&lt;b &amp; &quot;c&quot;\"/>\n"
            "  </way>\n");
  EXPECT_EQ(nodes.ids.size(), 3u);
}

TEST(Lanelet2Writer, WritesAValidOsmFileWithRegulatoryElements) {
  TempFolder dir;
  const LaneletTMap m(true);
  const std::string path = dir / "t.osm";
  std::string error;
  ExportReport report;
  ASSERT_TRUE(exportLanelet2(m.t.net, m.cache, path, &error, &report)) << error;

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  const pugi::xml_node osm = doc.child("osm");
  // Nodes are gathered before ways and ways before relations, so that each reference can be looked
  // up among the ids already read.
  std::set<uint64_t> nodeIds, wayIds;
  std::map<uint64_t, std::string> wayType;
  int32_t nodes = 0, lanelets = 0, junctionLanelets = 0, elements = 0;
  for (pugi::xml_node n : osm.children("node")) {
    nodeIds.insert(n.attribute("id").as_ullong());
    ++nodes;
    // Without a georeference the stand-in origin holds.
    EXPECT_NEAR(n.attribute("lat").as_double(), 49.0, 0.01);
    EXPECT_NEAR(n.attribute("lon").as_double(), 8.4, 0.01);
  }
  for (pugi::xml_node w : osm.children("way")) {
    wayIds.insert(w.attribute("id").as_ullong());
    wayType[w.attribute("id").as_ullong()] = tagOf(w, "type");
    int32_t refs = 0;
    for (pugi::xml_node nd : w.children("nd")) {
      EXPECT_TRUE(nodeIds.count(nd.attribute("ref").as_ullong()));
      ++refs;
    }
    EXPECT_GE(refs, 2);
  }
  // This set grows while the relations are read in file order. A lanelet passes the lookup below
  // only if its regulatory element stands before it in the file.
  std::set<uint64_t> elementIds;
  for (pugi::xml_node r : osm.children("relation")) {
    if (tagOf(r, "type") == "regulatory_element") {
      elementIds.insert(r.attribute("id").as_ullong());
      ++elements;
      EXPECT_EQ(tagOf(r, "subtype"), "traffic_light");
      const auto refers = r.find_child_by_attribute("member", "role", "refers");
      const auto line = r.find_child_by_attribute("member", "role", "ref_line");
      // An id without a way yields an empty type from the map and fails here, so this also proves
      // that the member refers to an existing way.
      EXPECT_EQ(wayType[refers.attribute("ref").as_ullong()], "traffic_light");
      EXPECT_EQ(wayType[line.attribute("ref").as_ullong()], "stop_line");
      continue;
    }
    ASSERT_EQ(tagOf(r, "type"), "lanelet");
    int32_t left = 0, right = 0;
    for (pugi::xml_node member : r.children("member")) {
      const std::string role = member.attribute("role").as_string();
      left += role == "left";
      right += role == "right";
      if (role == "left" || role == "right") {
        EXPECT_TRUE(wayIds.count(member.attribute("ref").as_ullong()));
      }
      if (role == "regulatory_element") {
        EXPECT_TRUE(elementIds.count(member.attribute("ref").as_ullong()));
      }
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
    // Only lanelets inside a junction carry turn_direction, so the tag sorts them into the two
    // counts that are compared with the report.
    ++(r.find_child_by_attribute("tag", "k", "turn_direction") ? junctionLanelets : lanelets);
  }
  EXPECT_EQ(elements, 3);  // one per arm
  EXPECT_EQ(report.signalCount, 3);
  EXPECT_EQ(report.laneCount, lanelets);
  EXPECT_EQ(report.junctionLaneCount, junctionLanelets);
  EXPECT_EQ(report.nodeCount, nodes);
  EXPECT_EQ(lanelets, 12);  // four lanes (two sidewalks) on each of three roads
  EXPECT_GT(junctionLanelets, 0);
  // The network has no georeference, which adds the first note; the second, on right of way, is
  // also present for a georeferenced map.
  ASSERT_EQ(report.notes.size(), 2u);
  EXPECT_EQ(report.notes[0],
            "the map has no georeference: latitude / longitude are around a stand-in origin "
            "(49.0 N, 8.4 E); local_x / local_y are the map's metres");
  EXPECT_EQ(report.notes[1],
            "right of way at priority junctions is not written (Lanelet2 derives it from the "
            "traffic rules); traffic lights are");
}

TEST(Lanelet2Writer, RoadLaneletsReferToTheElementOfTheirOwnArm) {
  TempFolder dir;
  const LaneletTMap m(true);
  const std::string path = dir / "t.osm";
  ASSERT_TRUE(exportLanelet2(m.t.net, m.cache, path));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  // The stop line of each element lies across the lanes of one arm: the
  // lanelets that refer to it end near it.
  std::map<uint64_t, pugi::xml_node> ways, nodes;
  // The maps hold pugixml node handles, not copies, so doc has to stay alive as long as they are
  // used.
  for (pugi::xml_node w : doc.child("osm").children("way")) ways[w.attribute("id").as_ullong()] = w;
  for (pugi::xml_node n : doc.child("osm").children("node"))
    nodes[n.attribute("id").as_ullong()] = n;
  // Reads the plan position in the map's metres, which allows distances to be measured without
  // going through latitude and longitude. std::stod throws if the node lacks the tag.
  auto localXY = [&](uint64_t node) {
    return vec2(float(std::stod(tagOf(nodes[node], "local_x"))),
                float(std::stod(tagOf(nodes[node], "local_y"))));
  };
  // Walks the nd children to the last one, because the way's tags follow them and its last child
  // would be a tag.
  auto lastPoint = [&](uint64_t way) {
    pugi::xml_node last;
    for (pugi::xml_node nd : ways[way].children("nd")) last = nd;
    return localXY(last.attribute("ref").as_ullong());
  };
  std::map<uint64_t, vec2> stopLineMiddle;
  int32_t referring = 0;
  for (pugi::xml_node r : doc.child("osm").children("relation")) {
    if (tagOf(r, "type") == "regulatory_element") {
      const uint64_t line =
          r.find_child_by_attribute("member", "role", "ref_line").attribute("ref").as_ullong();
      const auto nds = ways[line].children("nd");
      const vec2 a = localXY(nds.begin()->attribute("ref").as_ullong());
      // The middle is halfway between the two ends of the stop line. It is stored under the
      // element's id, so the lanelets that refer to the element must come later in the file, or
      // at() below throws.
      stopLineMiddle[r.attribute("id").as_ullong()] = (a + lastPoint(line)) * 0.5f;
      continue;
    }
    const auto element = r.find_child_by_attribute("member", "role", "regulatory_element");
    if (!element) continue;
    ++referring;
    const uint64_t right =
        r.find_child_by_attribute("member", "role", "right").attribute("ref").as_ullong();
    // The last point of the right bound is the arriving end only because its way runs in the
    // lane's direction of travel; read the other way round it would be the far end of the arm.
    const vec2 end = lastPoint(right);
    const vec2 middle = stopLineMiddle.at(element.attribute("ref").as_ullong());
    // The right bound ends to one side of the stop line's middle, so the distance is not zero even
    // for the correct arm; the 4 m leave room for that.
    EXPECT_LT(std::hypot(end.x - middle.x, end.y - middle.y), 4.0f);
  }
  EXPECT_EQ(referring, 3);  // the one arriving driving lane of each arm
}

TEST(Lanelet2Writer, OsmiumReadsTheFileAndFindsAMissingNode) {
  if (findTool("osmium").empty()) GTEST_SKIP() << "osmium not installed (osmium-tool)";
  TempFolder dir;
  const LaneletTMap m(true);
  const std::string path = dir / "t.osm";
  ASSERT_TRUE(exportLanelet2(m.t.net, m.cache, path));
  // The value is yes only when objects are sorted by type and id, so nodes, ways and relations
  // must each be written in rising id order.
  ToolRun info = runTool({"osmium", "fileinfo", "-e", "-g", "data.objects_ordered", path});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_EQ(info.out, "yes\n");
  // The -r option extends the check from the nodes of ways to the members of relations.
  ToolRun refs = runTool({"osmium", "check-refs", "-r", path});
  EXPECT_EQ(refs.code, 0) << refs.out << refs.err;

  // Without the first node a way refers to nothing.
  std::string text = readBytes(path);
  const size_t from = text.find("  <node id=\"1\"");
  // The 8 is the length of the closing tag with its line break, so the erased range covers whole
  // lines and the rest remains well-formed XML.
  const size_t to = text.find("</node>\n", from) + 8;
  ASSERT_NE(from, std::string::npos);
  text.erase(from, to - from);
  const std::string broken = dir.file("broken.osm", text);
  refs = runTool({"osmium", "check-refs", "-r", broken});
  EXPECT_EQ(refs.code, 1) << refs.out << refs.err;
}

TEST(Lanelet2Writer, GeoreferencedMapsAndSpeedTags) {
  TempFolder dir;
  StraightRoad r(40.0f, presetNamed("2-lane street"));
  r.net.geoOrigin.valid = true;
  r.net.geoOrigin.lat = 52.5;
  r.net.geoOrigin.lon = 13.4;
  // These edits must come before cache.update() below. Lane 0 turns from sidewalk to tram, lanes 1
  // and 2 get speeds on either side of the urban limit, and lane 3 stays a sidewalk.
  Profile& p = r.net.findRoad(r.road)->profile;
  p.lanes[1].speed = 90.0f;
  p.lanes[2].speed = 50.0f;
  p.lanes[0].type = LaneTram;
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  const std::string path = dir / "s.osm";
  ExportReport report;
  ASSERT_TRUE(exportLanelet2(r.net, cache, path, nullptr, &report));
  EXPECT_EQ(report.notes.size(), 1u);  // only the right-of-way note
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  EXPECT_NEAR(doc.child("osm").child("node").attribute("lat").as_double(), 52.5, 0.01);
  std::vector<pugi::xml_node> lanelets;
  // There are no signals here, so each relation is a lanelet, and they are expected in lane order
  // to match the rows below.
  for (pugi::xml_node rel : doc.child("osm").children("relation")) lanelets.push_back(rel);
  ASSERT_EQ(lanelets.size(), 4u);
  const struct {
    const char* subtype;
    const char* location;
    const char* oneWay;
    const char* speed;  // empty: no tag
    bool tram;
  } expected[] = {{"road", "urban", "yes", "", true},
                  {"road", "nonurban", "yes", "90 km/h", false},
                  {"road", "urban", "yes", "50 km/h", false},
                  {"walkway", "urban", "no", "", false}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tagOf(lanelets[i], "subtype"), expected[i].subtype) << i;
    EXPECT_EQ(tagOf(lanelets[i], "location"), expected[i].location) << i;
    EXPECT_EQ(tagOf(lanelets[i], "one_way"), expected[i].oneWay) << i;
    EXPECT_EQ(tagOf(lanelets[i], "speed_limit"), expected[i].speed) << i;
    EXPECT_EQ(tagOf(lanelets[i], "participant:vehicle:tram") == "yes", expected[i].tram) << i;
  }
}

TEST(Lanelet2Writer, ABoundaryRightOfBothDirectionsIsWrittenTwice) {
  // Boundary 1 is the right bound of lane 0 (along s) and of lane 1
  // (against s).
  const Profile p =
      profileOf({laneOf(LaneDriving, 3.5f, 0.0f, 1), laneOf(LaneDriving, 3.5f, 0.0f, -1)});
  const StraightRoad r(20.0f, p);
  GeoCache cache = windowlessCache();
  cache.update(r.net);
  TempFolder dir;
  const std::string path = dir / "b.osm";
  ASSERT_TRUE(exportLanelet2(r.net, cache, path));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  // A way has a single order of points, and the two lanes need boundary 1 in opposite orders as
  // their right bound, so sharing one way is not possible.
  int32_t ways = 0;
  for (pugi::xml_node w : doc.child("osm").children("way")) {
    (void)w;
    ++ways;
  }
  // Boundaries 0, 1 (reversed, as lane 1 uses it) and 2, plus boundary 1
  // once more in the order of lane 0.
  EXPECT_EQ(ways, 4);
}

// The golden file of the curved road has no junction: this one pins the
// traffic-light elements, the junction lanelets and their turn tags.
TEST(Lanelet2Writer, SignalJunctionMatchesItsGoldenFile) {
  const JunctionMap m = fourArmJunction(ControlSignals, true, 30.0f);
  TempFolder dir;
  const std::string path = dir / "signal_junction.osm";
  std::string error;
  ASSERT_TRUE(exportLanelet2(m.net, m.cache, path, &error)) << error;
  // The raw bytes are handed over, so the order in which ids are given out and the rounding of
  // coordinates count as well as the structure.
  expectGolden(std::string(TARVANE_TEST_DATA) + "/golden/lanelet2/signal_junction.osm",
               readBytes(path));
}

TEST(Lanelet2Writer, FailuresWriteNothingAndKeepTheOldFile) {
  TempFolder dir;
  std::string error;
  ExportReport report;
  Network empty;
  GeoCache cache = windowlessCache();
  cache.update(empty);
  EXPECT_FALSE(exportLanelet2(empty, cache, dir / "none.osm", &error, &report));
  EXPECT_EQ(error, "the map has no lanes to export");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.osm"));
  // A refused export must not leave notes in the report, not even the one about the missing
  // georeference.
  EXPECT_TRUE(report.notes.empty());

  // The temporary file cannot be made: the old file stays as it was.
  const LaneletTMap m;
  const std::string old = dir.file("t.osm", "old map");
  // This makes a folder with a file in it at the name the export uses for its temporary file, so
  // that file cannot be created.
  dir.file(".t.osm.tmp/in", "in the way");
  EXPECT_FALSE(exportLanelet2(m.t.net, m.cache, old, &error, &report));
  EXPECT_EQ(error, "cannot write " + old);
  EXPECT_EQ(readBytes(old), "old map");
  // The map does have lanes, so the zero shows that the count is not reported for a file that was
  // never written.
  EXPECT_EQ(report.laneCount, 0);
}
