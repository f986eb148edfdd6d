// The ".semantics.json" document: what it holds, how numbers are written,
// its failures, and what jq makes of it.
#include "export/semantics_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "export/sensor_tables.h"
#include "geometry/geo_fixtures.h"
#include "import/geo_projection.h"
#include "model/catalog.h"
#include "render/asset_catalog.h"
#include "support/golden.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

using namespace tarvane;
using Json = nlohmann::json;

namespace {

// Json keeps object members in a sorted map, so this returns the keys alphabetically whatever
// order the text had. The lists it is compared with must therefore be alphabetical. The order in
// the written text is checked separately, with jq.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// A built 100 m street along +x with whatever a test adds.
struct Street : ::testing::Test {
  // The road runs from node a to node b, which puts b at x = 100. Tests that expect a position or
  // a trimmed length count on these 100 m.
  StraightRoad street{100.0f};
  GeoCache cache = windowlessCache();

  // Builds the geometry only while the cache has no roads. A test can therefore call
  // cache.update() itself, change the cached data by hand and still see its changes in the
  // document. The other side of this is that network edits made after the first build show up only
  // where the writer reads the network and not the cache.
  Json document() {
    if (cache.roads.empty()) cache.update(street.net);
    return Json::parse(semanticsText(street.net, cache));
  }
  // Makes the far end of the street a signal node. Calling it again returns the same node with its
  // program kept, so a test can extend the program in steps.
  Node& signalNode() {
    Node& n = *street.net.findNode(street.b);
    n.control = ControlSignals;
    return n;
  }
};

}  // namespace

TEST_F(Street, PlainMap) {
  const Json doc = document();
  EXPECT_EQ(keysOf(doc),
            (std::vector<std::string>{"classes", "format", "frame", "generator", "markings",
                                      "materials", "objects", "roads", "signs", "terrain",
                                      "trafficLights", "version", "water"}));
  EXPECT_EQ(doc["format"], "tarvane-semantics");
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["generator"], "Tarvane");
  EXPECT_EQ(doc["classes"].size(), 29u);
  // The row is looked up by position and carries the same number as its tag, so a reader can index
  // the list by tag.
  EXPECT_EQ(doc["classes"][24],
            Json::parse(R"({"color":[157,234,50],"name":"road_line","tag":24})"));
  EXPECT_EQ(doc["materials"].size(), 17u);
  EXPECT_EQ(doc["materials"][4], sensorMaterialJson(4));
  for (const char* empty : {"objects", "signs", "trafficLights"}) {
    EXPECT_TRUE(doc[empty].is_array()) << empty;
    EXPECT_TRUE(doc[empty].empty()) << empty;
  }
  // The ground is a square centred on the origin: it starts at -512 and is 1024 wide, so it ends
  // at 512 on both axes. The material is spliced in from the sensor table, so the test doesn't
  // repeat its values.
  EXPECT_EQ(doc["terrain"], Json::parse(R"({"material":)" + sensorMaterialJson(2).dump() +
                                        R"(,"origin":[-512.0,-512.0],)"
                                        R"("semantic":{"class":"terrain","tag":10},)"
                                        R"("size":[1024.0,1024.0]})"));
  EXPECT_EQ(doc["water"]["present"], false);
  EXPECT_EQ(doc["water"]["semantic"]["class"], "water");

  const Json& road = doc["roads"].at(0);
  EXPECT_EQ(road["id"], street.road);
  EXPECT_EQ(road["from"], street.a);
  EXPECT_EQ(road["to"], street.b);
  const Profile& profile = street.net.findRoad(street.road)->profile;
  ASSERT_EQ(road["lanes"].size(), profile.lanes.size());
  const Json& lane = road["lanes"][0];
  EXPECT_EQ(keysOf(lane), (std::vector<std::string>{"direction", "index", "material", "semantic",
                                                    "turns", "type", "width"}));
  EXPECT_EQ(lane["index"], 0);

  // Every marking is an entity of the whole-map list, numbered from 1.
  const Json& markings = doc["markings"];
  ASSERT_FALSE(markings.empty());
  for (size_t i = 0; i < markings.size(); ++i) {
    // The id is the position plus one, so the first marking has id 1 and the ids have no gaps.
    EXPECT_EQ(markings[i]["id"], int32_t(i) + 1);
    EXPECT_EQ(markings[i]["semantic"], semanticJson(24));
  }
}

TEST_F(Street, LengthAndWidthsOfTheTrimmedRoad) {
  Road& road = *street.net.findRoad(street.road);
  // The right edge widens along the road, so widths tell where they were taken.
  road.profile.shape.resize(road.profile.lanes.size() + 1);
  // The shape list has one entry more than there are lanes because it describes boundaries. Its
  // last entry is the outer edge of the last lane, which makes that lane the one whose width
  // changes along the road.
  road.profile.shape.back() = {WidthPoint{0.0f, 0.0f, TaperStraight},
                               WidthPoint{100.0f, 4.0f, TaperStraight}};
  cache.update(street.net);
  const Profile& p = road.profile;
  const int32_t last = int32_t(p.lanes.size()) - 1;
  // Guards the premise of the cases below: if the lane were equally wide at 50 m and 40 m, they
  // couldn't tell which station the writer used.
  ASSERT_NE(p.laneWidthAt(last, 50.0f), p.laneWidthAt(last, 40.0f));
  // The length is 100 less both setbacks, and the widths come from the middle of what is left.
  // With 10 and 30 that is 60 m of road from 10 to 70, so the middle is 10 + 60 / 2 = 40. The
  // uneven case is the telling one, since the even one has its middle at 50 with or without
  // trimming.
  const struct {
    float startSetback, endSetback, length, widthsAt;
  } cases[] = {{10.0f, 10.0f, 80.0f, 50.0f}, {10.0f, 30.0f, 60.0f, 40.0f}};
  for (const auto& c : cases) {
    // The setbacks are written straight into the cache. They survive because document() doesn't
    // rebuild a cache that already has roads.
    RoadGeo& geo = *cache.findRoad(street.road);
    geo.startSetback = c.startSetback;
    geo.endSetback = c.endSetback;
    const Json entry = document()["roads"][0];
    EXPECT_NEAR(entry["length"].get<double>(), c.length, 1e-4) << c.length;
    const Json& lane = entry["lanes"][size_t(last)];
    // The expected width is the distance between the two boundaries, subtracted as floats and only
    // then widened to double. The comparison is exact, so subtracting in double could give a
    // different last digit.
    EXPECT_EQ(lane["width"].get<double>(),
              double(p.boundaryAt(last + 1, c.widthsAt) - p.boundaryAt(last, c.widthsAt)))
        << c.length;
  }
}

TEST_F(Street, LanesAsStored) {
  Road& road = *street.net.findRoad(street.road);
  // The profile is replaced before the first document() call, so the geometry is built from these
  // three lanes. The direction -4 is deliberate: only its sign is exported, as the -1 below shows.
  road.profile = profileOf({laneOf(LaneSidewalk, 2.0f, 0.15f, 0),
                            laneOf(LaneDriving, 3.5f, 0.0f, -4), laneOf(LaneBus, 3.25f, 0.0f, 1)});
  road.profile.lanes[2].turns = TurnLeft | TurnStraight;
  const Json lanes = document()["roads"][0]["lanes"];
  ASSERT_EQ(lanes.size(), 3u);
  EXPECT_EQ(lanes[0], Json::parse(R"({"direction":0,"index":0,"material":"concrete",)"
                                  R"("semantic":{"class":"sidewalk","tag":2},"turns":0,)"
                                  R"("type":"Sidewalk","width":2.0})"));
  EXPECT_EQ(lanes[1]["direction"], -1);
  EXPECT_EQ(lanes[2]["direction"], 1);
  // Turns are written as a bit mask here: left is 1 and straight is 2, which gives 3. Arrow
  // markings spell the same bits out as words.
  EXPECT_EQ(lanes[2]["turns"], 3);
  EXPECT_EQ(lanes[2]["type"], "Bus");
  EXPECT_EQ(lanes[2]["width"], 3.25);

  // The cache still holds the geometry of the three lanes, so this checks just the writer's
  // handling of an empty profile, not the building of a road without lanes.
  road.profile = Profile();  // no lanes: no "lanes" key
  EXPECT_FALSE(document()["roads"][0].contains("lanes"));
}

// Coordinates are rounded to whole millimetres as floats, then printed with the digits of the
// double they widen to. For example 1.23456 becomes 1235 mm, and the float nearest 1.235 prints as
// 1.2350000143051147. Halves go away from zero, so 0.0005 gives 0.001 and -0.0005 gives -0.001,
// while -0.0004 rounds to zero and keeps its sign.
TEST(Semantics, Vec3Json) {
  const struct {
    vec3 in;
    const char* out;
  } cases[] = {
      {vec3(1.23456f, -2.0f, 0.0f), "[1.2350000143051147,-2.0,0.0]"},
      {vec3(-0.0004f, 0.0004f, 0.0005f), "[-0.0,0.0,0.0010000000474974513]"},
      {vec3(-0.0005f, 1000.0001f, 12.3455f), "[-0.0010000000474974513,1000.0,12.345999717712402]"},
  };
  // The text is compared and not the numbers, because -0.0 and 0.0 are equal as numbers and the
  // sign would go unchecked.
  for (const auto& c : cases) EXPECT_EQ(vec3Json(c.in).dump(), c.out);
}

TEST_F(Street, Markings) {
  // Free paint of the decal layer, by hand: an arrow left and straight, one
  // without bits, and a yellow dashed line with a pattern.
  cache.update(street.net);
  MeshData& decals = cache.decals;
  // Drops the decals that the build made, so the three tags below are the only ones in this layer.
  // The build has to come first, or document() would run it later and replace the hand-made paint.
  decals = MeshData();
  DecalVertex v;
  for (vec3 p : {vec3(1, 0, 1), vec3(2, 0, 1), vec3(2, 0, 3)}) {
    v.pos = p;
    decals.paint.vertices.push_back(v);
  }
  // One triangle serves all three tags, since each tag ends at index 3. Its corners give the
  // bounds expected below: smallest values 1, 0, 1 and largest values 2, 0, 3.
  decals.paint.indices = {0, 1, 2};
  MeshTag arrow;
  arrow.kind = 6;
  arrow.turns = TurnLeft | TurnStraight;
  arrow.end = 3;
  MeshTag bare = arrow;
  // A width of zero means that there is none to report, so the key is left out. The first arrow
  // keeps the default width of 0.15.
  bare.turns = 0;
  bare.width = 0.0f;
  MeshTag dashed;
  dashed.kind = 2;
  dashed.yellow = 1;
  dashed.marking = MarkDashedYellow;
  dashed.dash = 3.0f;
  dashed.gap = 9.0f;
  dashed.node = 42;
  dashed.lane = 2;
  dashed.end = 3;
  decals.tags = {arrow, bare, dashed};

  const Json markings = document()["markings"];
  ASSERT_GE(markings.size(), 3u);
  const size_t n = markings.size();
  // The hand-made markings are the last three of the list, in tag order, so they are counted back
  // from the end. The street's own lines come before them, and their number doesn't matter here.
  const Json& a = markings[n - 3];
  EXPECT_EQ(a["turns"], Json::parse(R"(["left","straight"])"));
  EXPECT_EQ(a["kind"], "arrow");
  EXPECT_EQ(a["heading"], 0.0);
  EXPECT_EQ(a["width"], double(0.15f));
  EXPECT_EQ(a["color"], "white");
  EXPECT_EQ(a["material"], "road_paint_white");
  EXPECT_EQ(a["bounds"], Json::parse("[[1.0,0.0,1.0],[2.0,0.0,3.0]]"));
  EXPECT_EQ(a["outline"].size(), 3u);
  for (const char* absent : {"road", "s", "node", "lane", "boundary", "dash", "line", "pattern"})
    EXPECT_FALSE(a.contains(absent)) << absent;
  // An arrow without turn bits still has the key, with an empty list. A marking that is no arrow,
  // like the dashed line below, has no such key at all.
  EXPECT_EQ(markings[n - 2]["turns"], Json::array());
  EXPECT_FALSE(markings[n - 2].contains("width"));
  const Json& d = markings[n - 1];
  EXPECT_EQ(d["dash"], Json::parse("[3.0,9.0]"));
  EXPECT_EQ(d["color"], "yellow");
  EXPECT_EQ(d["material"], "road_paint_yellow");
  EXPECT_EQ(d["pattern"], markingName(MarkDashedYellow));
  EXPECT_EQ(d["node"], 42);
  EXPECT_EQ(d["lane"], 2);  // no line: the lane, not the boundary
  EXPECT_FALSE(d.contains("turns"));
  EXPECT_FALSE(d.contains("heading"));

  // The street's own lines carry their boundary, road and stretch.
  bool sawLine = false;
  // The loop tests only markings that have a line, so the flag is needed: without it a document
  // with no lines at all would pass.
  for (const Json& m : markings)
    if (m.contains("line")) {
      sawLine = true;
      EXPECT_TRUE(m.contains("boundary"));
      EXPECT_FALSE(m.contains("lane"));
      EXPECT_EQ(m["road"], street.road);
      EXPECT_EQ(m["s"].size(), 2u);
    }
  EXPECT_TRUE(sawLine);
}

TEST_F(Street, Signs) {
  cache.update(street.net);
  // Each sign gets the value 70, whatever its kind. The checks below can then show that the value
  // is written for the speed limit and left out for the stop sign and the traffic light.
  auto addSign = [this](const char* key, uint32_t road, float lateral) {
    Sign s;
    s.id = street.net.nextId++;
    s.road = road;
    s.s = 30.0f;
    s.lateral = lateral;
    s.facing = -1;
    s.kind = signKindIndex(key);
    s.value = 70.0f;
    street.net.signs.push_back(s);
  };
  addSign("stop", street.road, 5.0f);
  addSign("speed_limit", street.road, -5.0f);
  addSign("traffic_light", street.road, 4.0f);
  addSign("stop", 999, 5.0f);  // no such road
  street.net.signs.push_back(street.net.signs[0]);
  // The size of the list is the first index past its end, the smallest kind that is too large.
  // This copy and the sign on road 999 are both skipped, which leaves three of the five signs.
  street.net.signs.back().kind = int32_t(signKinds().size());  // outside the catalogue
  const Json signs = document()["signs"];
  ASSERT_EQ(signs.size(), 3u);

  const Profile& profile = street.net.findRoad(street.road)->profile;
  const CurveFrame frame = cache.findRoad(street.road)->curve.frameAt(30.0f);
  // Rebuilds the position step by step: the point of the curve at 30 m, 5 m sideways along its
  // lateral direction, then up by the height of the lane found there. Leaving out the last step
  // would put a sign on a raised sidewalk too low.
  vec3 at = frame.pos + 5.0f * frame.lateral;
  at.y += profile.laneHeightAt(30.0f, 5.0f);
  // Comparing the whole object also proves what is absent, here the value key.
  EXPECT_EQ(signs[0],
            Json::parse(R"({"facing":-1,"id":)" + std::to_string(street.net.signs[0].id) +
                        R"(,"material":"retroreflective_sheeting","name":"Stop",)"
                        R"("odr":{"country":"DE","subtype":"-1","type":"206"},)"
                        R"("position":)" +
                        vec3Json(at).dump() +
                        R"(,"semantic":{"class":"traffic_sign","tag":8},"type":"stop"})"));
  EXPECT_EQ(signs[1]["value"], 70.0);
  EXPECT_EQ(signs[1]["odr"]["type"], "274");
  EXPECT_EQ(signs[2]["material"], "signal_housing");
  EXPECT_EQ(signs[2]["semantic"]["class"], "traffic_light");
  EXPECT_FALSE(signs[2].contains("value"));
}

TEST_F(Street, TrafficLights) {
  Node& node = signalNode();
  // While the program is disabled, its group is not exported: the light has just its node, lamp,
  // position and class.
  node.program.enabled = false;
  node.program.groups.push_back({"main", 0, {street.road}, TurnStraight});
  Json lights = document()["trafficLights"];
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(keysOf(lights[0]), (std::vector<std::string>{"lamp", "node", "position", "semantic"}));
  EXPECT_EQ(lights[0]["lamp"], sensorMaterialJson(10));
  EXPECT_EQ(lights[0]["node"], street.b);
  EXPECT_EQ(lights[0]["position"], Json::parse("[100.0,0.0,0.0]"));

  // The cache was built by the first document() call and is not built again. The changes made from
  // here on still reach the document because the program is read from the network.
  SignalProgram& p = signalNode().program;
  p.enabled = true;
  p.offset = 4.5f;
  p.groups.push_back({"walk", 1, {}, 0});
  p.groups.push_back({"bikes", 2, {}, 0});
  SignalStage go;
  go.name = "go";
  go.duration = 20.0f;
  // One state for each group, in group order: main is green, walk is red and bikes flashes amber.
  go.states = {SignalGreen, SignalRed, SignalFlashingAmber};
  SignalStage wait;
  wait.name = "wait";
  wait.duration = -5.0f;  // counts 0 in the cycle
  wait.actuated = true;
  // Detectors are named by their index in the program's list, so 0 is the loop added below.
  wait.detectors = {0};
  SignalStage amber;
  amber.duration = 3.5f;
  p.stages = {go, wait, amber};
  p.detectors.push_back({"loop", street.road, -1, 30.0f, 2.0f, false});
  lights = document()["trafficLights"];
  const Json& l = lights[0];
  // The sum of the stage durations with the negative one taken as zero: 20 + 0 + 3.5 = 23.5.
  EXPECT_EQ(l["cycle"], 23.5);
  EXPECT_EQ(l["offset"], 4.5);
  EXPECT_EQ(l["groups"], Json::parse(R"([{"kind":"vehicle","name":"main","roads":[)" +
                                     std::to_string(street.road) +
                                     R"(],"turns":2},)"
                                     R"({"kind":"pedestrian","name":"walk","roads":[],"turns":0},)"
                                     R"({"kind":"bicycle","name":"bikes","roads":[],"turns":0}])"));
  EXPECT_EQ(l["stages"][0], Json::parse(R"({"duration":20.0,"name":"go",)"
                                        R"("states":["Green","Red","Flashing amber"]})"));
  // The test sets no gap, max or min, so these are the defaults of a stage. They are written only
  // for an actuated stage.
  EXPECT_EQ(l["stages"][1]["actuated"],
            Json::parse(R"({"detectors":[0],"gap":3.0,"max":40.0,"min":5.0})"));
  EXPECT_FALSE(l["stages"][2].contains("states"));
  EXPECT_FALSE(l["stages"][2].contains("actuated"));
  EXPECT_EQ(l["detectors"], Json::parse(R"([{"button":false,"distance":30.0,"lane":-1,)"
                                        R"("length":2.0,"name":"loop","road":)" +
                                        std::to_string(street.road) + "}]"));
}

TEST_F(Street, GeoreferenceAndBarriers) {
  GeoOrigin& g = street.net.geoOrigin;
  g.valid = true;
  g.lat = 48.2;
  g.lon = 16.37;
  g.crs = 1;
  g.north = 2.5;
  g.vdatum = 1;
  g.height0 = 170.0;
  Barrier rail;
  rail.id = street.net.nextId++;
  rail.road = street.road;
  rail.kind = 0;
  rail.s0 = 10.0f;
  rail.s1 = 60.0f;
  Barrier wall = rail;
  wall.id = street.net.nextId++;
  wall.kind = 5;
  street.net.barriers = {rail, wall};

  const Json doc = document();
  const Json& geo = doc["georeference"];
  EXPECT_EQ(keysOf(geo),
            (std::vector<std::string>{"crs", "epsg", "height0", "mapNorthDeg", "originLatLon",
                                      "originProjected", "proj", "scale", "verticalDatum"}));
  // This is the code of UTM zone 33 north, which spans longitudes 12 to 18 and so holds the 16.37
  // set above.
  EXPECT_EQ(geo["epsg"], 32633);
  EXPECT_EQ(geo["originLatLon"], Json::parse("[48.2,16.37]"));
  EXPECT_EQ(geo["mapNorthDeg"], 2.5);
  EXPECT_EQ(geo["verticalDatum"], verticalDatumName(1));
  // The height is taken from the barrier catalogue and printed through Json, so the expected text
  // gets the same double digits as the document.
  EXPECT_EQ(doc["barriers"][0],
            Json::parse(R"({"height":)" + Json(double(barrierType(0)->height)).dump() +
                        R"(,"id":)" + std::to_string(rail.id) +
                        R"(,"kind":"Guard rail","material":"galvanized_steel",)"
                        R"("road":)" +
                        std::to_string(street.road) +
                        R"(,"s":[10.0,60.0],"semantic":{"class":"guard_rail","tag":28}})"));
  EXPECT_EQ(doc["barriers"][1]["material"], "concrete_barrier");
  EXPECT_EQ(doc["barriers"][1]["semantic"]["class"], "wall");
}

TEST_F(Street, PlacedModels) {
  TempFolder t;
  t.file("assets/oak_tree.obj");
  t.file("assets/bench.obj");
  // Loose files count as unverified and would be left out of the catalogue. The switch is static,
  // so it is turned off again right after the scan.
  AssetCatalog::setAllowUnverified(true);
  AssetCatalog::scan(t / "assets");
  AssetCatalog::setAllowUnverified(false);
  const int32_t tree = AssetCatalog::find("misc/oak_tree");
  const int32_t bench = AssetCatalog::find("misc/bench");
  ASSERT_GE(tree, 0);
  ASSERT_GE(bench, 0);

  cache.update(street.net);
  // The columns are the images of the axes. The x axis goes to (0, 0, -2): its length is the scale
  // of 2, and its direction, from +x towards -z, is a heading of +90. The last column is the
  // position.
  glm::mat4 turned(0.0f);  // a quarter turn to the left, twice the size
  turned[0] = glm::vec4(0.0f, 0.0f, -2.0f, 0.0f);
  turned[1] = glm::vec4(0.0f, 2.0f, 0.0f, 0.0f);
  turned[2] = glm::vec4(2.0f, 0.0f, 0.0f, 0.0f);
  turned[3] = glm::vec4(5.0f, 0.25f, 7.0f, 1.0f);
  MeshData& mesh = cache.findRoad(street.road)->mesh;
  // Only the first instance has a usable catalogue index. The negative one and the one past the
  // end are skipped, as is the prop below whose model name isn't found.
  mesh.instances = {{tree, turned}, {-1, glm::mat4(1.0f)}, {9999, glm::mat4(1.0f)}};
  Prop prop;
  prop.model = "misc/bench";
  prop.pos = vec3(1.0f, 2.0f, 3.0f);
  prop.yaw = 90.0f;
  Prop unknown = prop;
  unknown.model = "misc/nowhere";
  street.net.props = {prop, unknown};

  const Json objects = document()["objects"];
  // The catalogue is shared by all tests in the process, so it is moved off the temporary models.
  // This comes after document(), which needs them, and before the assertion, which could leave the
  // test early.
  AssetCatalog::scan(t / "none");
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["model"], "misc/oak_tree");
  EXPECT_EQ(objects[0]["source"], "furniture");
  EXPECT_NEAR(objects[0]["heading"].get<double>(), 90.0, 1e-4);
  EXPECT_EQ(objects[0]["scale"], 2.0);
  EXPECT_EQ(objects[0]["position"], Json::parse("[5.0,0.25,7.0]"));
  EXPECT_EQ(objects[0]["semantic"], semanticJson(9));
  EXPECT_EQ(objects[0]["material"], "foliage");
  EXPECT_EQ(objects[1]["model"], "misc/bench");
  EXPECT_EQ(objects[1]["source"], "prop");
  EXPECT_EQ(objects[1]["position"], Json::parse("[1.0,2.0,3.0]"));
  // Only the size of the prop's turn is checked, so 90 to either side passes.
  EXPECT_NEAR(std::fabs(objects[1]["heading"].get<double>()), 90.0, 1e-3);
}

TEST_F(Street, FailuresKeepTheOldFile) {
  TempFolder t;
  const std::string path = t.file("s.semantics.json", "old");
  cache.update(street.net);
  // Text that is not UTF-8 (names come from files and folders).
  Node& node = signalNode();
  node.program.enabled = true;
  // The byte e9 opens a three-byte sequence in UTF-8, and here the name ends straight after it.
  // The JSON library refuses to write such a string and throws; the export has to turn that into a
  // false result with the library's message.
  node.program.groups.push_back({"caf\xe9", 0, {}, 0});
  std::string error;
  EXPECT_FALSE(exportSemantics(street.net, cache, path, &error));
  EXPECT_NE(error.find("type_error.316"), std::string::npos) << error;  // the library's text
  EXPECT_EQ(readBytes(path), "old");

  node.program.groups.back().name = "cafe";
  // A folder already has the target name, so the file can't be put there. The text itself is valid
  // by now, which leaves writing as the only cause of failure.
  const std::string folder = t.folder("taken.semantics.json");
  EXPECT_FALSE(exportSemantics(street.net, cache, folder, &error));
  EXPECT_EQ(error, "cannot write " + folder);

  ASSERT_TRUE(exportSemantics(street.net, cache, path, &error)) << error;
  EXPECT_EQ(readBytes(path), semanticsText(street.net, cache));
  int32_t files = 0;
  // Adds 1 for a regular file and 0 for anything else, so the folder made above isn't counted and
  // only the exported file remains.
  for (const auto& e : std::filesystem::directory_iterator(t.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

// A junction map as jq reads it: sorted keys, ids in order, whole millimetres.
TEST(Semantics, OutsideReader) {
  TJunction map;
  map.net.findNode(map.centre)->control = ControlSignals;
  GeoCache cache = windowlessCache();
  cache.update(map.net);
  TempFolder t;
  const std::string path = t / "t.semantics.json";
  ASSERT_TRUE(exportSemantics(map.net, cache, path));

  // The filter prints one line: the format, the version, both table sizes, whether the marking ids
  // run from 1 without gaps, and whether there are markings. The last part matters because an
  // empty list would pass the id test.
  const ToolRun summary =
      runTool({"jq", "-r",
               "[.format, .version, (.classes | length), (.materials | length), "
               "([.markings[].id] == [range(1; (.markings | length) + 1)]), "
               "(.markings | length > 0)] | map(tostring) | join(\" \")",
               path});
  ASSERT_NE(summary.code, -1) << "jq is missing (scripts/install-deps.sh)";
  EXPECT_EQ(summary.code, 0) << summary.err;
  EXPECT_EQ(summary.out, "tarvane-semantics 1 29 17 true true\n");

  const ToolRun sorted = runTool({"jq", "-S", ".", path});
  const ToolRun plain = runTool({"jq", ".", path});
  EXPECT_EQ(sorted.code, 0);
  EXPECT_FALSE(plain.out.empty());
  // The -S option sorts the keys while the plain run keeps the order of the file, so equal output
  // means that the file was sorted already.
  EXPECT_EQ(sorted.out, plain.out);

  // Every point coordinate, read as a double, is a single-precision whole
  // millimetre: rounding it again changes nothing.
  const ToolRun points = runTool(
      {"jq", "-r",
       "[.markings[] | (.line // []), (.outline // []), .bounds | .[] | .[]] | .[] | tostring",
       path});
  ASSERT_EQ(points.code, 0) << points.err;
  std::istringstream lines(points.out);
  int32_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const float v = std::stof(line);
    EXPECT_EQ(v, std::round(v * 1000.0f) / 1000.0f) << line;
  }
  // Without this, a filter that found no points would let the loop above pass without checking
  // anything.
  EXPECT_GT(count, 100);
  // The text keeps the double digits of the float.
  EXPECT_NE(readBytes(path).find("0.15000000596046448"), std::string::npos);
}
