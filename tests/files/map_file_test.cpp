/*
 * Checks that maps survive being written and read, that older or incomplete files are filled in or
 * repaired, and that a refused read or save reports its exact message and changes nothing.
 * fullMap() supplies the richest input: its saved text is compared with a golden file, read back
 * and saved again. Tests that touch the disk use MapFileTest and its own folder, the others pass
 * text in memory. To show that a failed read left a map alone, the tests take its compact text
 * before the call and compare it afterwards. The golden file of fullMap() is also input to the
 * lane presets test, so a change to that map reaches further than one test.
 */
#include "files/map_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#ifdef __unix__
#include <sys/stat.h>
#include <unistd.h>
#endif
#include "files/json_internal.h"
#include "geometry/grid_map.h"
#include "model/catalog.h"
#include "model/country.h"
#include "model/enums.h"
#include "model/join_fit.h"
#include "support/file_size_limit.h"
#include "support/golden.h"
#include "support/map_text.h"
#include "support/profile_fixtures.h"

using namespace tarvane;

namespace fs = std::filesystem;

namespace {

// Ends in a slash because the tests append bare file names to it.
const std::string kFixtures = std::string(TARVANE_TEST_DATA) + "/fixtures/";

// Takes the text first and the name second, while expectGolden() wants the path first. Both are
// strings, so a swapped call would still compile.
void expectFixtureGolden(const std::string& text, const std::string& name) {
  expectGolden(kFixtures + name, text);
}

// A fresh folder per test, removed afterwards.
class MapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Unique per run, so builds testing side by side do not share folders.
    dir_ = fs::temp_directory_path() / (std::string("tarvane_files_") + info->name() + "_" +
                                        std::to_string(std::random_device{}()));
    // Clears whatever a folder of the same name may hold before creating it, because fileCount()
    // relies on starting from an empty one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // GoogleTest calls this even when an ASSERT ended the test early, so a failing test cleans up as
  // well.
  void TearDown() override { fs::remove_all(dir_); }
  // Only builds the path. Nothing is created until a test writes to it.
  std::string file(const char* name) const { return (dir_ / name).string(); }
  // Counts the direct entries of the folder, subfolders included, but does not look inside them.
  // Tests use it to notice a temporary file that a failed save left behind.
  size_t fileCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

Profile twoLanes(const char* name) {
  Profile p;
  p.name = name;
  p.lanes = {lane(LaneDriving, 3.5f, 1), lane(LaneDriving, 3.5f, -1)};
  // Fitting needs the lanes in place, so it comes after them. The marks are set last so that these
  // three values, one for each edge of two lanes, are the ones that stand.
  p.fitToLanes();
  p.marks = {1, 9, 1};
  return p;
}

// A map with every record kind and most fields away from their defaults.
Network fullMap() {
  Network net;
  net.country = "DE";
  net.attribution = "\xc2\xa9 contributors";
  // The values go in by position. A new member in the middle of GeoOrigin would shift the ones
  // after it, so check this line when that type changes.
  net.geoOrigin = {true, 52.520008, 13.404954, 1, 33, false, 1.25, 0.9996, 1, 34.5};
  // Nodes and roads are referred to by the ids returned here. Road r1 ends at n2, where r2 and r3
  // begin and part to z = 10 and z = -10, which makes n2 a real split that the loader has no cause
  // to repair.
  const uint32_t n1 = net.addNode({0.0f, 0.0f, 0.0f});
  const uint32_t n2 = net.addNode({100.0f, 1.5f, 0.0f});
  const uint32_t n3 = net.addNode({200.0f, 2.0f, 10.0f});
  const uint32_t n4 = net.addNode({200.0f, 2.0f, -10.0f});
  const uint32_t r1 = net.addRoad(n1, n2, twoLanes("Main"));
  const uint32_t r2 = net.addRoad(n2, n3, twoLanes("Left"));
  const uint32_t r3 = net.addRoad(n2, n4, twoLanes("Right"));

  // References to nodes and roads are taken after the last addNode() and addRoad(), so growth of
  // those lists cannot leave them dangling.
  Node& split = *net.findNode(n2);
  split.split = true;
  split.trunk = r1;
  Node& junction = *net.findNode(n1);
  junction.control = ControlSignals;
  junction.cornerRadius = 6.5f;
  junction.roundaboutRadius = 20.0f;
  junction.islandRadius = 8.0f;
  junction.bindWorld = "north.json";
  junction.bindNode = 17;
  junction.banned = {{r1, r1}};
  junction.manualLinks = true;
  // Road ids come first, then the lanes. The two lane numbers differ, so a reader that mixed them
  // up would fail the toLane check of the round trip.
  junction.links = {{r1, r1, 0, 1}};
  junction.rules = {{r1, 2}};
  junction.phases = {{{r1}, 20.0f, 3.5f, 1.0f}};
  junction.signalOffset = 4.0f;
  junction.program.enabled = true;
  junction.program.offset = 2.5f;
  junction.program.groups = {{"cars", 0, {r1}, TurnLeft | TurnStraight}, {"walk", 1, {}, 0}};
  junction.program.detectors = {{"loop", r1, 0, 25.0f, 3.0f, false},
                                {"button", 0, -1, 0.0f, 1.0f, true}};
  // The states match the groups above by position: green for "cars", red for "walk". The last list
  // holds indexes into the detectors, 0 for "loop" and 1 for "button". Adding or reordering groups
  // or detectors means changing this line too.
  junction.program.stages = {
      {"go", 25.0f, {SignalGreen, SignalRed}, true, 6.0f, 45.0f, 2.5f, {0, 1}}};
  net.findNode(n4)->control = ControlRoundabout;

  Road& main = *net.findRoad(r1);
  main.ctrl = {{33.3f, 0.5f, 4.0f}, {66.6f, 1.0f, 4.0f}};
  // Both lamps are the opposite of their defaults, which are off on the left and on at the right,
  // so a key that gets lost shows up.
  main.lightsLeft = true;
  main.lightsRight = false;
  main.lightSpacing = 30.0f;
  main.lightModel = 2;
  main.treesLeft = main.treesRight = true;
  main.treeSpacing = 9.5f;
  main.treeModel = 1;
  // Crosswalk A and stop line B are switched off while crosswalk B and stop line A stay on. A
  // mix-up of the two ends would therefore change the saved text.
  main.crosswalkA = main.stopLineB = main.arrows = false;
  main.offB = 1.75f;
  main.bankMode = BankFixed;
  main.bank = 2.5f;
  main.bankMax = 6.0f;
  main.profile.offset = 0.5f;
  main.profile.pin = 1;
  // One list for each of the three lane edges, with only the middle one filled. The empty lists
  // must survive saving, or the taper would move to another edge; the spans below follow the same
  // pattern.
  main.profile.shape = {{}, {{10.0f, 0.3f, TaperStraight}}, {}};
  main.profile.spans = {{}, {{20.0f, 40.0f, MarkDoubleYellow}}, {}};
  main.profile.easeB = {80.0f, 20.0f, {0.0f, 0.5f, 1.0f}, 12.0f};
  // An offset at the split end of a branch. It is kept because n2 really is a split; the legacy
  // map shows the same field being reset where the split is false.
  net.findRoad(r2)->offA = -1.75f;

  // These records are appended by hand, so each takes its id from nextId and moves the counter on.
  // That keeps ids distinct and the counter above all of them, which the loader would otherwise
  // have to repair.
  const uint32_t sign = net.nextId++;
  net.signs.push_back({sign, r1, 12.5f, 4.2f, -1, signKindIndex("speed_limit"), 70.0f});
  const uint32_t decal = net.nextId++;
  net.decals.push_back({decal, 3, r1, 40.0f, 1.75f, 90.0f, 6.0f, {40.0f, 0.7f, 5.75f}});
  const uint32_t pier = net.nextId++;
  net.piers.push_back({pier, r2, 50.0f, 0.5f, 2.0f});
  const uint32_t tunnel = net.nextId++;
  net.tunnels.push_back({tunnel, r3, 10.0f, 60.0f, 11.0f, true});
  const uint32_t barrier = net.nextId++;
  net.barriers.push_back({barrier, r2, 2, 5.0f, 95.0f, LineMedian, 0.25f});
  const uint32_t area = net.nextId++;
  net.areas.push_back(
      {area, r1, AreaRaisedIsland, {{60.0f, -1.0f}, {70.0f, -1.0f}, {65.0f, 1.0f}}, 0.2f});
  const uint32_t prop = net.nextId++;
  net.props.push_back({prop, "assets/bench.glb", {5.0f, 0.0f, 9.0f}, 45.0f, 1.5f});

  net.routes.push_back({"Commute", {{r1, 0, 5.0f, 0.0f}, {r2, 1, 80.0f, 0.25f}}});
  Profile preset = twoLanes("Wide");
  // Makes the preset differ from the road profiles, so that one cannot pass for the other.
  preset.lanes[0].width = 3.75f;
  net.library = {preset};
  Underlay ortho;
  ortho.kind = 1;
  ortho.name = "dem";
  ortho.path = "C:/maps/dem.tif";
  ortho.visible = false;
  ortho.opacity = 0.5f;
  // Differs from the default transform {0, 1, 0, 0, 0, 1}, so a lost key would be noticed.
  ortho.affine = {100.25, 0.5, 0.0, -40.0, 0.0, -0.5};
  ortho.pointSize = 3.0f;
  ortho.colourBy = 2;
  ortho.heightOffset = -1.5f;
  ortho.note = "placed by hand";  // run-time only
  net.underlays = {ortho};

  Scenario s;
  s.name = "Follow";
  ScenarioActor ego;
  ego.ego = true;
  ego.road = r1;
  ego.lane = 0;
  s.actors = {ego};
  ScenarioEvent brake;
  brake.action = 2;
  brake.when = {ScenarioCondition{}};
  s.events = {brake};
  net.scenarios = {s};

  Terrain& t = net.terrain;
  // The size is set before mutableHeights() and mutableWater() hand out the arrays, whose 4 x 3 =
  // 12 samples the code below relies on.
  t.resX = 4;
  t.resZ = 3;
  t.cell = 5.0f;
  t.originX = -10.0f;
  t.originZ = -7.5f;
  float* h = t.mutableHeights();
  // Heights run from -0.3 at index 0 to about 0.8 at index 11, so the range has a negative lower
  // end.
  for (int i = 0; i < 12; ++i) h[i] = 0.1f * static_cast<float>(i) - 0.3f;
  // Only this one water sample is set. The others stay NaN, as the round trip test checks with its
  // neighbour at index 4.
  t.mutableWater()[5] = 0.25f;
  // The samples were written through a bare pointer, which cannot keep the lowest and highest
  // height up to date, so the range is worked out again here.
  t.updateHeightRange();
  return net;
}

}  // namespace

TEST_F(MapFileTest, LegacyMapLoadsRepairedAndSavesAsTheGoldenFile) {
  Network net;
  std::string error;
  // ASSERT rather than EXPECT: the checks below index into the lists that the load fills and would
  // make no sense after a failure.
  ASSERT_TRUE(loadMapFile(net, kFixtures + "legacy_v1.json", &error)) << error;

  // Raised above the largest id (70), then two legacy piers take 71 and 72.
  EXPECT_EQ(net.nextId, 73u);
  // Road 12 has no "pillars" and runs 6 m up: piers every 24 m, centred.
  ASSERT_EQ(net.piers.size(), 3u);
  EXPECT_EQ(net.piers[1].road, 12u);
  // The two piers stand at 18 and 42, so they are 24 m apart with their midpoint at 30.
  EXPECT_EQ(net.piers[1].s, 18.0f);
  EXPECT_EQ(net.piers[2].s, 42.0f);
  ASSERT_EQ(net.nodes.size(), 5u);
  EXPECT_EQ(net.nodes[0].control, ControlSignals);  // "trafficLights" without "control"
  EXPECT_EQ(net.nodes[1].control, ControlYield);
  EXPECT_EQ(net.nodes[3].control, ControlPriority);  // labels match with their case only
  EXPECT_EQ(net.nodes[0].rules[0].rule, 3);
  EXPECT_EQ(net.nodes[0].rules[1].rule, 0);
  const SignalProgram& program = net.nodes[1].program;
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(program.stages[0].states, (std::vector<int32_t>{SignalGreen, SignalRed}));
  EXPECT_EQ(program.stages[1].states, (std::vector<int32_t>{SignalOff, SignalRed}));
  EXPECT_EQ(program.groups[1].turns, 2);
  // Node 5 claims a split it cannot be: mark, trunk and the road's end offset go.
  EXPECT_FALSE(net.nodes[4].split);
  EXPECT_EQ(net.nodes[4].trunk, 0u);
  EXPECT_EQ(net.findRoad(11)->offA, 0.0f);
  EXPECT_EQ(net.findRoad(12)->profile.lanes[0].width, 3.5f);
  ASSERT_EQ(net.signs.size(), 2u);  // "Stop" is a label, not a key
  // The kind is looked up by its key, so reordering the sign table does not break the test.
  EXPECT_EQ(net.signs[1].kind, signKindIndex("stop"));
  EXPECT_EQ(net.signs[1].facing, -1);
  ASSERT_EQ(net.areas.size(), 1u);
  EXPECT_EQ(net.areas[0].id, 41u);
  EXPECT_EQ(net.areas[0].height, 0.15f);
  // The last valid kind, written through the count so that the expectation follows when a kind is
  // added.
  EXPECT_EQ(net.decals[0].kind, kDecalKindCount - 1);
  EXPECT_EQ(net.barriers[0].line, LineOffset);
  EXPECT_EQ(net.props[0].scale, 1.0f);
  EXPECT_EQ(net.props[0].pos, vec3(30.0f, 0.0f, 20.0f));
  // Compared with a fresh Underlay instead of literal numbers, so the test follows the type's own
  // default.
  EXPECT_EQ(net.underlays[0].affine, (Underlay{}.affine));
  ASSERT_EQ(net.scenarios[0].events[0].when.size(), 1u);
  EXPECT_EQ(net.scenarios[0].events[0].when[0].kind, 1);
  EXPECT_EQ(net.scenarios[0].events[0].when[0].value, 15.0f);
  EXPECT_TRUE(net.geoOrigin.valid);
  EXPECT_EQ(net.geoOrigin.scale, 1e-6);
  EXPECT_EQ(net.terrain.resX, 3);
  EXPECT_EQ(net.terrain.resZ, 3);
  ASSERT_EQ(net.terrain.heights.size(), 9u);
  EXPECT_EQ(net.terrain.heights[7], 0.1f);
  // The range describes the nine samples just loaded, so the loader has to set it along with them.
  EXPECT_EQ(net.terrain.minHeight, 0.0f);
  EXPECT_EQ(net.terrain.maxHeight, 0.75f);
  ASSERT_EQ(net.terrain.water.size(), 9u);
  EXPECT_EQ(net.terrain.water[0], -0.5f);
  // NaN is unequal even to itself, so this sample needs isnan() where the first one can be
  // compared directly.
  EXPECT_TRUE(std::isnan(net.terrain.water[8]));

  const std::string saved = file("legacy.json");
  ASSERT_TRUE(saveMapFile(net, saved, &error)) << error;
  const std::string text = readBytes(saved);
  expectFixtureGolden(text, "legacy_v1.golden.json");
  // Line ends are plain "\n" and nothing follows the last brace. Both matter because the golden
  // comparison is byte for byte.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.back(), '\n');

  // The saved file is stable: reading and saving it again gives the same bytes.
  Network again;
  // Starts from the golden file and not from the file just saved, so the repaired form is itself
  // shown to need no further repair. The second save replaces the first one under the same path.
  ASSERT_TRUE(loadMapFile(again, kFixtures + "legacy_v1.golden.json", &error)) << error;
  ASSERT_TRUE(saveMapFile(again, saved, &error)) << error;
  EXPECT_EQ(readBytes(saved), readBytes(kFixtures + "legacy_v1.golden.json"));
}

TEST_F(MapFileTest, EveryRecordKindRoundTripsThroughTheGoldenFile) {
  const Network net = fullMap();
  const std::string path = file("full.json");
  std::string error;
  ASSERT_TRUE(saveMapFile(net, path, &error)) << error;
  // The text is kept in memory because the second save below overwrites the file it came from.
  const std::string text = readBytes(path);
  expectFixtureGolden(text, "full_v2.golden.json");

  Network back;
  ASSERT_TRUE(loadMapFile(back, path, &error)) << error;
  ASSERT_TRUE(saveMapFile(back, path, &error)) << error;
  EXPECT_EQ(readBytes(path), text);

  // Equal text cannot reveal a field that is never written at all, so chosen fields are also
  // compared with the map they started from.
  EXPECT_EQ(back.nextId, net.nextId);
  EXPECT_TRUE(back.nodes[1].split);  // a real split keeps its mark
  EXPECT_EQ(back.nodes[1].trunk, net.nodes[1].trunk);
  EXPECT_EQ(back.findRoad(net.roads[1].id)->offA, -1.75f);
  EXPECT_EQ(back.nodes[0].program.stages[0].detectors, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(back.nodes[0].links[0].toLane, 1);
  EXPECT_EQ(back.nodes[3].control, ControlRoundabout);
  EXPECT_EQ(back.roads[0].ctrl, net.roads[0].ctrl);
  EXPECT_EQ(back.roads[0].profile.easeB.d, net.roads[0].profile.easeB.d);
  EXPECT_EQ(back.signs[0].kind, net.signs[0].kind);
  EXPECT_EQ(back.areas[0].pts, net.areas[0].pts);
  EXPECT_TRUE(back.tunnels[0].autoPlaced);
  EXPECT_EQ(back.routes[0].points, net.routes[0].points);
  EXPECT_EQ(back.underlays[0].affine, net.underlays[0].affine);
  // The map that was saved had a note. It is missing after the load because the note belongs to
  // the running program and not to the file.
  EXPECT_TRUE(back.underlays[0].note.empty());
  // Compared exactly: a double is written with enough digits to be read back as the same value.
  EXPECT_EQ(back.geoOrigin.lat, 52.520008);
  EXPECT_EQ(back.geoOrigin.utmZone, 33);
  EXPECT_EQ(back.terrain.heights.size(), 12u);
  EXPECT_EQ(back.terrain.heights[11], net.terrain.heights[11]);
  EXPECT_FLOAT_EQ(back.terrain.minHeight, -0.3f);
  EXPECT_EQ(back.terrain.water[5], 0.25f);
  EXPECT_TRUE(std::isnan(back.terrain.water[4]));
  EXPECT_EQ(back.scenarios[0].actors[0].road, net.roads[0].id);
}

TEST_F(MapFileTest, LanePresetsDocumentIsAMapWithALibrary) {
  // Only the library is filled. Everything else stays at its defaults, and the result is still a
  // complete map document.
  Network presets;
  presets.library = {twoLanes("Town"), twoLanes("Village")};
  // The second preset gets a bike lane of 1.8 m, so that swapped or repeated entries would show.
  presets.library[1].lanes[1].type = LaneBike;
  presets.library[1].lanes[1].width = 1.8f;
  const std::string path = file("lane-presets.json");
  std::string error;
  ASSERT_TRUE(saveMapFile(presets, path, &error)) << error;
  expectFixtureGolden(readBytes(path), "lane_presets.golden.json");

  Network read;
  ASSERT_TRUE(loadMapFile(read, path, &error)) << error;
  ASSERT_EQ(read.library.size(), 2u);
  EXPECT_EQ(read.library[1].name, "Village");
  EXPECT_EQ(read.library[1].lanes[1].type, LaneBike);
  EXPECT_EQ(read.library[1].lanes[1].width, 1.8f);
  // Any map document serves as a presets file.
  Network map;
  ASSERT_TRUE(loadMapFile(map, kFixtures + "full_v2.golden.json", &error)) << error;
  // This golden file is the saved form of fullMap(), whose library holds the single preset "Wide".
  EXPECT_EQ(map.library.size(), 1u);
}

TEST(MapJson, BadDocumentsFailWithTheLibrarysMessage) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A missing key is seen as null, so the message depends on what is done with it: "at()" for a
  // missing position, "must be number" for a missing id, "value()" for a missing profile. A short
  // list instead fails at the first absent index. The last two cases show that nothing may follow
  // the document, comments included; in the final one the slash is the tenth character.
  const Case cases[] = {
      {R"({"nodes": [{"id": 1, "pos": [0, 0]}]})",
       "[json.exception.out_of_range.401] array index 2 is out of range"},
      {R"({"nodes": [{"id": 1}]})", "[json.exception.type_error.304] cannot use at() with null"},
      {R"({"nodes": [{"pos": [0, 0, 0]}]})",
       "[json.exception.type_error.302] type must be number, but is null"},
      {R"({"roads": [{"id": 1, "a": 1, "b": 2}]})",
       "[json.exception.type_error.306] cannot use value() with null"},
      {"[]", "[json.exception.type_error.306] cannot use value() with array"},
      {R"({"nodes": 3})", "[json.exception.type_error.302] type must be array, but is number"},
      {R"({"scenarios": [3]})", "[json.exception.type_error.306] cannot use value() with number"},
      {R"({"nodes": [{"id": 1, "pos": [0, 0, 0], "banned": [[1]]}]})",
       "[json.exception.out_of_range.401] array index 1 is out of range"},
      {R"({"nodes": [{"id": 1, "pos": [0, 0, 0], "manualLinks": true, "links": [[1, 0, 2]]}]})",
       "[json.exception.out_of_range.401] array index 3 is out of range"},
      {"{} x",
       "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error while "
       "parsing value - invalid literal; last read: '{} x'; expected end of input"},
      {"{\"a\": 1} // note",
       "[json.exception.parse_error.101] parse error at line 1, column 10: syntax error while "
       "parsing value - invalid literal; last read: '1} /'; expected end of input"},
  };
  for (const Case& c : cases) EXPECT_EQ(readMapError(c.text), c.error) << c.text;
  // A road without control points is fine.
  EXPECT_TRUE(readMapText(R"({"roads": [{"id": 1, "a": 1, "b": 2, "profile": {}}]})")
                  .roads[0]
                  .ctrl.empty());
}

TEST(MapJson, FailedReadLeavesTheTargetAsItWas) {
  Network net = fullMap();
  // The terrain arrays are included, so a change to a single sample would also count as a
  // difference.
  const std::string before = mapToJsonText(net, -1, true);
  std::string error = "untouched";
  // The error comes late: after nodes, roads and signs were read.
  EXPECT_FALSE(mapFromJsonText(
      net,
      R"({"nodes": [{"id": 1, "pos": [0, 0, 0]}], "signs": [{"id": 2}], "props": [{"id": 3}]})",
      &error));
  // A sign with only an id is valid, so the failure comes from the prop, whose missing position
  // reads as null.
  EXPECT_EQ(error, "[json.exception.type_error.304] cannot use at() with null");
  EXPECT_EQ(mapToJsonText(net, -1, true), before);
  // A caller that does not want the message may pass null, even when the read fails.
  EXPECT_FALSE(mapFromJsonText(net, "{", nullptr));
  EXPECT_EQ(mapToJsonText(net, -1, true), before);
  // Success replaces everything and leaves the error text alone.
  error = "untouched";
  EXPECT_TRUE(mapFromJsonText(net, "{}", &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_TRUE(net.roads.empty() && net.library.empty() && net.country.empty());
}

TEST(MapJson, CompactTextWithoutTerrainArraysKeepsTheGrid) {
  Network net;
  // Both arrays are made to exist, so their absence from the text below comes from the flag and
  // not from an empty terrain.
  net.terrain.mutableHeights();
  net.terrain.mutableWater();
  // Keys come out in alphabetical order, and country, attribution, routes, underlays and geoOrigin
  // are left out while unset. The default origin centres the grid: 513 samples span 512 cells of 2
  // m, which is 1024 m, and half of that is 512.
  EXPECT_EQ(mapToJsonText(net, -1, false),
            R"({"areas":[],"barriers":[],"decals":[],"format":"tarvane","library":[],)"
            R"("nextId":1,"nodes":[],"piers":[],"props":[],"roads":[],"scenarios":[],"signs":[],)"
            R"("terrain":{"cell":2.0,"origin":[-512.0,-512.0],"resX":513,"resZ":513},)"
            R"("tunnels":[],"version":2})");
  const std::string withArrays = mapToJsonText(net, -1, true);
  // Three zero bytes encode as "AAAA", so this is a run of heights at 0.
  EXPECT_NE(withArrays.find(R"("heights":"AAAA)"), std::string::npos);
  // Unset water is NaN, stored as the bytes 00 00 c0 7f. The first three give "AADA" and the top
  // bits of the last give "f".
  EXPECT_NE(withArrays.find(R"("water":"AADAf)"), std::string::npos);
  // An array that exists but is empty is written as an empty text.
  net.terrain.heights = SharedSamples::make(0, 0.0f);
  EXPECT_NE(mapToJsonText(net, -1, true).find(R"("heights":"")"), std::string::npos);
}

TEST(MapJson, NumbersThatAreNotFiniteAreWrittenAsTheKeysDefault) {
  // Null for NaN would make the map unreadable for us and other tools alike.
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Starting from the full map matters: the fields overwritten below mostly held values away from
  // their defaults, so reading back a default cannot be confused with reading back the old value.
  Network net = fullMap();
  Node& node = net.nodes[0];
  node.pos.x = nan;
  node.cornerRadius = inf;
  node.program.stages[0].minGreen = -inf;
  net.roads[0].profile.lanes[0].width = nan;
  net.roads[0].profile.shape[1][0].offset = inf;
  net.signs[0].value = nan;
  net.areas[0].height = inf;
  net.props[0].scale = nan;
  net.geoOrigin.lat = std::numeric_limits<double>::quiet_NaN();
  net.geoOrigin.scale = std::numeric_limits<double>::infinity();
  net.underlays[0].affine[5] = std::numeric_limits<double>::infinity();
  net.underlays[0].opacity = nan;
  net.scenarios[0].actors[0].speed = inf;
  net.scenarios[0].duration = nan;
  net.terrain.cell = inf;
  net.terrain.originZ = nan;
  net.terrain.mutableHeights()[3] = nan;  // terrain arrays keep NaN as designed

  // Indented on purpose. Every value then follows a space, after its colon or at the start of its
  // line, so the search below finds a null in objects and arrays alike.
  const std::string text = mapToJsonText(net, 1, true);
  EXPECT_EQ(text.find(" null"), std::string::npos);  // Base64 holds no spaces
  const Network back = readMapText(text);
  EXPECT_EQ(back.nodes[0].pos, vec3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(back.nodes[0].cornerRadius, 4.0f);
  // The map had 6 here, so the 5 can only be the default of the key.
  EXPECT_EQ(back.nodes[0].program.stages[0].minGreen, 5.0f);
  EXPECT_EQ(back.roads[0].profile.lanes[0].width, 3.5f);
  EXPECT_EQ(back.roads[0].profile.shape[1][0].offset, 0.0f);
  EXPECT_EQ(back.signs[0].value, 50.0f);
  EXPECT_EQ(back.areas[0].height, 0.15f);
  EXPECT_EQ(back.props[0].scale, 1.0f);
  EXPECT_EQ(back.geoOrigin.lat, 0.0);
  EXPECT_EQ(back.geoOrigin.scale, 1.0);
  // The default belongs to the position in the array: the last of the six numbers falls back to 1,
  // not 0.
  EXPECT_EQ(back.underlays[0].affine[5], 1.0);
  EXPECT_EQ(back.underlays[0].opacity, 0.7f);
  EXPECT_EQ(back.scenarios[0].actors[0].speed, 13.9f);
  EXPECT_EQ(back.scenarios[0].duration, 30.0f);
  EXPECT_EQ(back.terrain.cell, 2.0f);
  // The fixed default of the key, not a value worked out for this 4 x 3 grid.
  EXPECT_EQ(back.terrain.originZ, -512.0f);
  EXPECT_TRUE(std::isnan(back.terrain.heights[3]));

  // Maps saved while NaN still became null open with the defaults.
  const Network old =
      readMapText(R"({"nodes": [{"id": 1, "pos": [null, 1, 2], "cornerRadius": null}],
      "geoOrigin": {"lat": null}})");
  // The fallback applies to the single null. The other two coordinates keep what the file says.
  EXPECT_EQ(old.nodes[0].pos, vec3(0.0f, 1.0f, 2.0f));
  EXPECT_EQ(old.nodes[0].cornerRadius, 4.0f);
  EXPECT_EQ(old.geoOrigin.lat, 0.0);
}

// The piers table is written as text, not as a tree: it must read as the
// tree's own text at every indent, with and without piers.
TEST(MapJson, PiersWrittenAsTextAreTheTreesText) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  Network full = fullMap();
  // Chosen for the ways a number can print: the sign of zero, the long digits of 0.1f, an exponent
  // for 1e-7f, the ".0" that 26 needs, a value close to the largest float, and two that are not
  // finite.
  const float values[] = {0.0f, -0.0f, 0.1f, -5.25f, 1e-7f, 26.0f, 3.4e38f, nan, -inf};
  for (const float v : values) {
    Pier p;
    p.id = full.nextId++;
    p.road = full.roads[0].id;
    p.s = v;
    // The lateral takes the opposite sign, so each value is also tried negated; for -inf that adds
    // +inf.
    p.lateral = -v;
    p.width = v * 0.5f;
    full.piers.push_back(p);
  }
  Network none = fullMap();
  none.piers.clear();
  Network onlyPiers;
  // The piers name a road this map does not have. That does no harm here because the map is only
  // written, not read back.
  onlyPiers.piers = full.piers;
  const struct {
    const char* name;
    const Network& net;
  } maps[] = {{"every record kind", full}, {"no piers", none}, {"piers alone", onlyPiers}};
  // Three maps, four indents and two terrain settings make 24 comparisons. Indent -1 gives text on
  // one line, and 0 gives line breaks without any indentation.
  for (const auto& m : maps)
    for (const int indent : {-1, 0, 1, 3})
      for (const bool terrain : {false, true}) {
        SCOPED_TRACE(std::string(m.name) + ", indent " + std::to_string(indent));
        // The tree built by mapToJson() is the reference. A change to how either side formats
        // numbers or places commas must be made on the other side too.
        EXPECT_EQ(mapToJsonText(m.net, indent, terrain),
                  dumpJson(mapToJson(m.net, terrain), indent, false));
      }
  // And it reads back as written, the numbers that are not finite as 0.
  const Network back = readMapText(mapToJsonText(full, -1, false));
  // The loop indexes both lists with the same i, so unequal sizes have to stop the test here.
  ASSERT_EQ(back.piers.size(), full.piers.size());
  for (size_t i = 0; i < back.piers.size(); ++i) {
    const float s = full.piers[i].s;
    EXPECT_EQ(back.piers[i].s, std::isfinite(s) ? s : 0.0f) << i;
    EXPECT_EQ(back.piers[i].id, full.piers[i].id);
  }
}

TEST(MapJson, NumbersBeyondTheFieldsRangeFailTheRead) {
  struct Case {
    const char* text;
    const char* error;  // empty: the read succeeds
  };
  // The limit is the float's, about 3.4e38, not the double's. For a nested list the message names
  // the key of the whole list, as with "pts". The two integers of the last case, about 1.8e19 and
  // -9.2e18, lose digits as floats but lie well inside the range.
  const Case cases[] = {
      {R"({"nodes": [{"id": 1, "pos": [1e39, 0, 0]}]})",
       R"([json.exception.out_of_range.406] number overflow reading "pos": 1e+39)"},
      {R"({"nodes": [{"id": 1, "pos": [0, 0, 0], "cornerRadius": -4e38}]})",
       R"([json.exception.out_of_range.406] number overflow reading "cornerRadius": -4e+38)"},
      {R"({"library": [{"lanes": [{"width": 1e39}]}]})",
       R"([json.exception.out_of_range.406] number overflow reading "width": 1e+39)"},
      {R"({"areas": [{"id": 1, "pts": [[0, 0], [1, 1e300], [1, 1]]}]})",
       R"([json.exception.out_of_range.406] number overflow reading "pts": 1e+300)"},
      {R"({"scenarios": [{"actors": [{"speed": 1e39}]}]})",
       R"([json.exception.out_of_range.406] number overflow reading "speed": 1e+39)"},
      // The parser itself refuses a number beyond double range.
      {R"({"geoOrigin": {"lat": 1e400}})",
       "[json.exception.out_of_range.406] number overflow parsing '1e400'"},
      // The largest float and any integer fit.
      {R"({"nodes": [{"id": 1, "pos": [3.4e38, 18446744073709551615, -9223372036854775808]}]})",
       ""},
  };
  for (const Case& c : cases) {
    // A fresh map and message for each case, so nothing carries over from the one before.
    Network net;
    std::string error;
    // The expected result follows from the message: a case without one must succeed.
    EXPECT_EQ(mapFromJsonText(net, c.text, &error), *c.error == '\0') << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// A road's paint names a lane or a boundary by a 16-bit index: a profile of
// more lanes than that is refused whole, wherever it stands in the file and
// in whichever form, and the map is left as it was; one of exactly the most
// lanes reads.
TEST(MapJson, LaneCountsBeyondTheMostARoadHasFailTheRead) {
  // Builds a list of n empty lanes, so lanes(3) gives "[{},{},{}]". An empty object is enough,
  // since the count alone is under test.
  auto lanes = [](size_t n) {
    std::string list = "[";
    for (size_t i = 0; i < n; ++i) list += i ? ",{}" : "{}";
    return list + "]";
  };
  // The two texts differ by a single lane, which places the limit exactly: the first must read and
  // the second must not.
  const std::string most = lanes(kMaxProfileLanes);
  const std::string over = lanes(kMaxProfileLanes + 1);
  // Built from the constant, so the expected wording follows if the limit changes. Unlike most
  // refusals here it carries no prefix from the JSON library.
  const std::string refusal = "a lane profile has more than " + std::to_string(kMaxProfileLanes) +
                              " lanes, the most a road may have";
  // One node serves as both ends of the test roads, which keeps the texts short.
  const std::string node = R"({"id": 1, "pos": [0, 0, 0]})";
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // empty: the read succeeds
  };
  const Case cases[] = {
      {"road at the most",
       R"({"nodes": [)" + node + R"(], "roads": [{"id": 2, "a": 1, "b": 1,
         "profile": {"lanes": )" +
           most + "}}]}",
       ""},
      {"road over it",
       R"({"nodes": [)" + node + R"(], "roads": [{"id": 2, "a": 1, "b": 1,
         "profile": {"lanes": )" +
           over + "}}]}",
       refusal},
      // The written form, which the quick reader takes.
      {"written road over it",
       R"({"nodes":[{"id":1,"pos":[0.0,0.0,0.0]}],"roads":[{"a":1,"b":1,"id":2,"profile":{"lanes":)" +
           over + "}}]}",
       refusal},
      {"library profile over it", R"({"library": [{"lanes": )" + over + "}]}", refusal},
  };
  for (const Case& c : cases) {
    // The target begins with content, so a refused read that cleared or half replaced it would be
    // caught.
    Network net = fullMap();
    const std::string before = mapToJsonText(net, -1, true);
    std::string error;
    EXPECT_EQ(mapFromJsonText(net, c.text, &error), c.error.empty()) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    if (c.error.empty())
      EXPECT_EQ(net.roads.at(0).profile.lanes.size(), kMaxProfileLanes) << c.name;
    else
      EXPECT_EQ(mapToJsonText(net, -1, true), before) << c.name;
  }
}

TEST(MapJson, CellThatIsNotAPositiveSizeReadsAsTwo) {
  struct Case {
    const char* cell;
    float want;
  };
  // Unlike the other float fields, a cell of 1e39 does not fail the read but falls back to 2, as
  // zero, negative and null cells do. True counts as 1, which is a usable size.
  const Case cases[] = {
      {"0.5", 0.5f}, {"true", 1.0f}, {"0", 2.0f}, {"-3", 2.0f}, {"1e39", 2.0f}, {"null", 2.0f},
  };
  for (const Case& c : cases) {
    const Network net = readMapText(std::string(R"({"terrain": {"cell": )") + c.cell + "}}");
    EXPECT_EQ(net.terrain.cell, c.want) << c.cell;
  }
  // The fallback covers unusable numbers and null only. Text is refused even when it spells a
  // number.
  EXPECT_EQ(readMapError(R"({"terrain": {"cell": "2"}})"),
            "[json.exception.type_error.302] type must be number, but is string");
}

TEST(MapJson, TheLargestIdLeavesNoneForNewRecords) {
  // 4294967295 + 1 would wrap the counter to 0 and new records would reuse ids.
  EXPECT_EQ(readMapError(R"({"props": [{"id": 4294967295, "pos": [0, 0, 0]}]})"),
            "no id left after id 4294967295");
  // One below the largest id is still accepted: the counter then stands on 4294967295, its last
  // value.
  EXPECT_EQ(readMapText(R"({"props": [{"id": 4294967294, "pos": [0, 0, 0]}]})").nextId,
            4294967295u);
  // The file's own counter is already above the largest id, 3, so it is kept as it stands and not
  // lowered to 4.
  EXPECT_EQ(readMapText(R"({"nextId": 4294967295, "props": [{"id": 3, "pos": [0, 0, 0]}]})").nextId,
            4294967295u);
  // An id beyond 32 bits saturates to the largest and is refused the same way.
  EXPECT_EQ(readMapError(R"({"nodes": [{"id": 5000000000, "pos": [0, 0, 0]}]})"),
            "no id left after id 4294967295");
}

// A version-1 map whose ids reach the top of the range: its legacy piers
// would need ids beyond the last, so the map is refused as a whole.
TEST(MapJson, LegacyPiersWithNoIdLeftRefuseTheMap) {
  Network net;
  // Gives the map something to lose, so the comparison after the refusal means more than two empty
  // maps being equal.
  net.addNode({1, 2, 3});
  const std::string before = mapToJsonText(net, -1, true);
  std::string error;
  EXPECT_FALSE(loadMapFile(net, kFixtures + "ids_at_top_v1.json", &error));
  EXPECT_EQ(error, "no id left after id 4294967294");
  EXPECT_EQ(mapToJsonText(net, -1, true), before);

  // Without piers to place it reads, and every new record is refused.
  std::string text = readBytes(kFixtures + "ids_at_top_v1.json");
  // Replaces nothing, so it inserts the key in front of "ctrl" and leaves the rest as it was.
  // Switching pillars off keeps the loader from placing the piers that need new ids. If the
  // fixture had no "ctrl", replace() would throw.
  text.replace(text.find("\"ctrl\""), 0, "\"pillars\": false, ");
  Network full = readMapText(text);
  EXPECT_EQ(full.nextId, 4294967295u);
  // 0 means that no id could be given, so callers must check for it before they use the result.
  EXPECT_EQ(full.addNode({0, 0, 0}), 0u);
  // The refused call added nothing: both nodes come from the file.
  EXPECT_EQ(full.nodes.size(), 2u);
  EXPECT_EQ(full.noIdLeftText(), "no id left after id 4294967294");
}

// A version-1 map of 174 bytes whose one raised road of 10,000 km would
// stand 262,144 piers: it gets no more than a file of its size may, and the
// log says what was left out.
TEST(MapJson, LegacyPiersStayWithinTheFilesBudget) {
  Network net;
  std::string error;
  // The loader reports what it left out on stderr and not through the error text, because the load
  // itself succeeds.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(loadMapFile(net, kFixtures + "legacy_piers_v1.json", &error)) << error;
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(net.piers.size(), 4096u);
  // 4096 ids in a row starting at 4 end at 4099, so the counter must stand on 4100.
  EXPECT_EQ(net.piers.front().id, 4u);
  EXPECT_EQ(net.piers.back().id, 4099u);
  EXPECT_EQ(net.nextId, 4100u);
  // The piers left out are the full number less the budget: 262,144 - 4,096 = 258,048.
  EXPECT_EQ(log,
            "older map: 4096 piers placed under raised roads, 258048 more left out and 0 road(s) "
            "left without piers (at most 4096 for a file of 174 bytes)\n");

  // A second raised road after the first finds the budget spent.
  std::string text = readBytes(kFixtures + "legacy_piers_v1.json");
  // Swaps the last "]}" for a second road followed by the same closing. This works while the roads
  // are the last list in the fixture.
  text.replace(text.rfind("]}"), 2, ", {\"id\": 4, \"a\": 2, \"b\": 1, \"profile\": {}}]}");
  // The new road takes id 4, so the counter moves on to 5. The 11 is the length of the text being
  // replaced, quotes and space included.
  text.replace(text.find("\"nextId\": 4"), 11, "\"nextId\": 5");
  testing::internal::CaptureStderr();
  const Network two = readMapText(text);
  // The leading space is part of the search, so a count such as 11 would not match.
  EXPECT_NE(testing::internal::GetCapturedStderr().find(" 1 road(s) left without piers"),
            std::string::npos);
  EXPECT_EQ(two.piers.size(), 4096u);
  // The first road has used up the budget, so no pier belongs to road 4.
  for (const Pier& p : two.piers) EXPECT_EQ(p.road, 3u);
}

// "dir" far outside the int range reads by its sign, and everything that
// turns lanes round stays defined (run under the sanitizers).
TEST(MapJson, LaneDirBeyondTheIntRangeReadsByItsSign) {
  Network net;
  std::string error;
  ASSERT_TRUE(loadMapFile(net, kFixtures + "lane_dir_beyond_int.json", &error)) << error;
  ASSERT_EQ(net.roads.size(), 2u);
  EXPECT_EQ(net.roads[0].profile.lanes[0].dir, -1);
  EXPECT_EQ(net.roads[0].profile.lanes[1].dir, 1);

  TopologyScope topology(net);
  const Profile left = adaptProfileToCountry(net.roads[0].profile, findCountry("GB"));
  EXPECT_EQ(left.lanes[0].dir, 1);  // mirrored, each lane keeping its direction
  EXPECT_EQ(left.lanes[1].dir, -1);
  JoinAnalysis analysis;
  // The result is not checked. The call is made so that code comparing lane directions runs on the
  // values that were read.
  net.analyseJoin(2, 4, analysis, &error, false);  // the roads meet head on
  net.reverseRoad(4);
  EXPECT_EQ(net.roads[0].profile.lanes[0].dir, -1);
  EXPECT_EQ(net.roads[0].profile.lanes[1].dir, 1);
  // A plain -2 becomes -1 as well, so the size of the number is dropped for ordinary values too.
  EXPECT_EQ(readMapText(R"({"library": [{"lanes": [{"dir": 7}, {"dir": -0.5}, {"dir": -2}]}]})")
                .library[0]
                .lanes[2]
                .dir,
            -1);
}

TEST(MapJson, LargestGridRoundTripsBitForBit) {
  Network net;
  Terrain& t = net.terrain;
  // The loop and the byte comparisons below count on the default grid being this large.
  ASSERT_EQ(t.resX * t.resZ, 513 * 513);
  float* h = t.mutableHeights();
  float* w = t.mutableWater();
  // The seed is fixed and the standard defines this generator's sequence, so each run tests the
  // same samples.
  std::mt19937 rng(7);
  for (int i = 0; i < t.resX * t.resZ; ++i) {
    const uint32_t bits = rng();
    // Copies the bits unchanged. Converting the number to float would give ordinary values only
    // and never a NaN.
    std::memcpy(&h[i], &bits, sizeof bits);  // every pattern, NaN payloads included
    w[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i) * 0.01f;
  }
  // Set after the loop, which would otherwise overwrite them. Negative zero and the smallest
  // denormal are easily lost by code that goes through text or rounds.
  h[0] = -0.0f;
  h[1] = std::numeric_limits<float>::denorm_min();
  const std::string text = mapToJsonText(net, 1, true);
  const Network back = readMapText(text);
  ASSERT_EQ(back.terrain.heights.size(), t.heights.size());
  ASSERT_EQ(back.terrain.water.size(), t.water.size());
  // Compared as bytes, 4 to a sample, since by value NaN differs from itself and -0.0 equals 0.0.
  EXPECT_EQ(std::memcmp(back.terrain.heights.data(), t.heights.data(), t.heights.size() * 4), 0);
  EXPECT_EQ(std::memcmp(back.terrain.water.data(), t.water.data(), t.water.size() * 4), 0);
  EXPECT_TRUE(std::isnan(back.terrain.water[0]));
  EXPECT_EQ(mapToJsonText(back, 1, true), text);
}

TEST_F(MapFileTest, FailedSavesLeaveTheOldFileWhole) {
  std::string error;
  // The parent folder is not there. The save has to fail without creating it.
  const std::string missing = (dir_ / "no-such-folder" / "map.json").string();
  EXPECT_FALSE(saveMapFile(fullMap(), missing, &error));
  EXPECT_EQ(error, "cannot open " + missing + " for writing");
  EXPECT_FALSE(fs::exists(missing));

  const std::string path = file("map.json");
  ASSERT_TRUE(saveMapFile(fullMap(), path, &error)) << error;
  const std::string before = readBytes(path);
  Network broken = fullMap();
  // The byte 0xff cannot occur in UTF-8. The space after it also ends the escape, which would
  // otherwise take in further hex digits.
  broken.roads[0].profile.name = "Main \xff street";  // not UTF-8
  EXPECT_FALSE(saveMapFile(broken, path, &error));
  // rfind() with position 0 looks only at the very start, so this means "begins with". The rest of
  // the message is left open.
  EXPECT_EQ(error.rfind("[json.exception.type_error.316] invalid UTF-8 byte", 0), 0u) << error;
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(fileCount(), 1u);  // no temporary file left behind

  // A folder where the file should be: nothing is written and nothing is left.
  const std::string folder = file("taken");
  fs::create_directory(folder);
  EXPECT_FALSE(saveMapFile(fullMap(), folder, &error));
  EXPECT_EQ(error, "cannot write " + folder);
  // The two entries are map.json and the folder "taken".
  EXPECT_EQ(fileCount(), 2u);

  // Comparison and clipboard texts never throw: the bad byte becomes U+FFFD.
  EXPECT_NE(mapToJsonText(broken, -1, false).find("Main \xef\xbf\xbd street"), std::string::npos);
}

#ifdef __unix__
// A full disk, imitated by a file size limit: the temporary file opens, then
// the write fails. The save must say so and leave the old file as it was.
TEST_F(MapFileTest, WriteErrorsAreReportedAndLeaveTheOldFileWhole) {
  const std::string path = file("map.json");
  std::string error;
  // An empty map makes a small old file, easily told apart from the large one that fails to
  // replace it.
  ASSERT_TRUE(saveMapFile(Network{}, path, &error)) << error;
  const std::string before = readBytes(path);
  Network big = fullMap();
  big.terrain = Terrain{};
  // 263,169 samples of 4 bytes are 1,052,676 bytes, or 1,403,568 characters in Base64, against a
  // limit of 65,536.
  big.terrain.mutableHeights();  // 513 x 513 samples, well above the limit

  {
    // The limit object lives in a block of its own, so it is gone before the checks below read
    // files and report.
    const FileSizeLimit limit(64 * 1024);
    error.clear();
    EXPECT_FALSE(saveMapFile(big, path, &error));
  }
  // Here the system's reason follows the path. That tells a failed write from the folder case of
  // the previous test, which gives none.
  EXPECT_EQ(error, "cannot write " + path + ": File too large");
  EXPECT_TRUE(readBytes(path) == before);  // not EXPECT_EQ: a cut file is megabytes
  EXPECT_EQ(fileCount(), 1u);              // the temporary file is gone

  // A folder the user may not write to (root may write anywhere).
  if (geteuid() != 0) {
    const fs::path locked = dir_ / "locked";
    fs::create_directory(locked);
    const std::string inside = (locked / "map.json").string();
    ASSERT_TRUE(saveMapFile(Network{}, inside, &error)) << error;
    // The folder can still be entered and the old map.json opened, but no new entry can be made in
    // it. The save fails because its temporary file cannot be created there.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(saveMapFile(big, inside, &error));
    // The rights are given back before the checks, so that even after a failure TearDown() can
    // empty the folder.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(error, "cannot open " + inside + " for writing");
    EXPECT_TRUE(readBytes(inside) == before);
  }
}
#endif

TEST_F(MapFileTest, LoadErrors) {
  Network net = fullMap();
  const std::string before = mapToJsonText(net, -1, true);
  std::string error;
  const std::string missing = file("missing.json");
  EXPECT_FALSE(loadMapFile(net, missing, &error));
  EXPECT_EQ(error, "cannot open " + missing + ": No such file or directory");
  const std::string bad = file("bad.json");
  writeBytes(bad, "{\n \"nodes\": [\n");
  EXPECT_FALSE(loadMapFile(net, bad, &error));
  EXPECT_EQ(error.rfind("[json.exception.parse_error.101] parse error at line 3", 0), 0u) << error;
  EXPECT_EQ(mapToJsonText(net, -1, true), before);
  // A folder or a pipe is refused before it is opened: a pipe would block.
  const std::string pipe = file("pipe.json");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(loadMapFile(net, pipe, &error));
  EXPECT_EQ(error, "cannot open " + pipe + ": not a regular file");
  // The folder of the test itself serves as the path. Its message differs from the pipe's, since
  // the system has a text for this case.
  EXPECT_FALSE(loadMapFile(net, dir_.string(), &error));
  EXPECT_EQ(error, "cannot open " + dir_.string() + ": Is a directory");
  EXPECT_EQ(mapToJsonText(net, -1, true), before);
  // Windows line breaks and other white space are fine.
  writeBytes(bad, "{\r\n\t\"nextId\": 7\r\n}\r\n");
  EXPECT_TRUE(loadMapFile(net, bad, &error)) << error;
  // No record has an id, so the counter from the file is kept as it is.
  EXPECT_EQ(net.nextId, 7u);
}

// Files of a few megabytes are read into memory of their own (in huge
// pages): at sizes around a huge page and not a multiple of one, the map
// reads back whole, and a text cut short fails and leaves the map as it was.
TEST_F(MapFileTest, LargeFilesLoadWholeAndCutOnesFail) {
  const std::string text = mapToJsonText(gridMap(2400), 1, true);
  // Makes sure the grid really gives more than 2 MiB (2,097,152 bytes). A smaller text would pass
  // without ever testing what this test is for.
  ASSERT_GT(text.size(), size_t(2) << 20);
  // The second padding fills the text up to a whole number of 2 MiB. A text of 3,000,000 bytes
  // would get 1,194,304 spaces and end at 4,194,304, exactly two such pages, with no spare byte
  // after the last one.
  for (const size_t padding : {size_t(0), (size_t(2) << 20) - text.size() % (size_t(2) << 20)}) {
    SCOPED_TRACE(padding);
    const std::string path = file("large.json");
    // Trailing spaces are valid white space in JSON, so the padding changes the file size and not
    // the map.
    writeBytes(path, text + std::string(padding, ' '));
    Network back;
    std::string error;
    ASSERT_TRUE(loadMapFile(back, path, &error)) << error;
    EXPECT_EQ(mapToJsonText(back, 1, true), text);
    // Ten bytes off the end take the closing brackets with them, so the text cannot be a complete
    // document. The map must still be the one loaded a moment ago.
    writeBytes(path, text.substr(0, text.size() - 10));
    EXPECT_FALSE(loadMapFile(back, path, &error));
    EXPECT_EQ(mapToJsonText(back, 1, true), text);
  }
}

// Every record written with only its required keys takes the documented
// default for each missing key; the golden files cannot show this, since
// they are written by the same reader.
TEST(MapJson, MissingKeysTakeTheirDocumentedDefaults) {
  const Network net = readMapText(R"({"version": 2,
      "nodes": [{"id": 1, "pos": [0, 0, 0], "phases": [{}],
                 "program": {"groups": [{}], "detectors": [{}], "stages": [{}]}},
                {"id": 2, "pos": [50, 0, 0]}],
      "roads": [{"id": 3, "a": 1, "b": 2, "profile": {}}],
      "decals": [{"id": 4, "pos": [0, 0, 0]}], "signs": [{"id": 5}], "piers": [{"id": 6}],
      "routes": [{}], "barriers": [{"id": 7}],
      "areas": [{"id": 8, "pts": [[0, 0], [1, 0], [1, 1]]}], "tunnels": [{"id": 9}],
      "props": [{"id": 10, "pos": [0, 0, 0]}], "underlays": [{}], "geoOrigin": {}})");

  // Both values are doubles so that floats, integers, flags and enums fit one table. Each of these
  // kinds converts to double without loss at the sizes used here.
  struct Case {
    const char* key;
    double got, want;
  };
  const Node& n = net.nodes[0];
  // at() throws on an empty list, so a record the reader dropped ends the test with an error and
  // not with a read out of bounds.
  const SignalPhase& ph = n.phases.at(0);
  const SignalGroup& g = n.program.groups.at(0);
  const SignalDetector& det = n.program.detectors.at(0);
  const SignalStage& st = n.program.stages.at(0);
  const Road& r = net.roads.at(0);
  const Sign& sign = net.signs.at(0);
  const Decal& dc = net.decals.at(0);
  const Pier& pier = net.piers.at(0);
  const Barrier& b = net.barriers.at(0);
  const Area& area = net.areas.at(0);
  const Tunnel& tun = net.tunnels.at(0);
  const Prop& prop = net.props.at(0);
  const Underlay& u = net.underlays.at(0);
  const GeoOrigin& geo = net.geoOrigin;
  // Integers and flags need the explicit double(), because braces do not allow narrowing a
  // variable from them; floats widen without it. The wanted 0.15f and 0.7f are also widened from
  // float: 0.15f is about 0.150000006 as a double and would not equal a plain 0.15. An empty
  // "geoOrigin" object already counts as a valid origin.
  const Case cases[] = {
      {"node bindNode", double(n.bindNode), 0},
      {"node control", double(n.control), ControlPriority},
      {"node cornerRadius", n.cornerRadius, 4},
      {"node islandRadius", n.islandRadius, 7},
      {"node manualLinks", double(n.manualLinks), 0},
      {"node roundaboutRadius", n.roundaboutRadius, 16},
      {"node signalOffset", n.signalOffset, 0},
      {"node split", double(n.split), 0},
      {"node trunk", double(n.trunk), 0},
      {"phase allRed", ph.allRed, 2},
      {"phase green", ph.green, 25},
      {"phase yellow", ph.yellow, 3},
      {"program enabled", double(n.program.enabled), 0},
      {"program offset", n.program.offset, 0},
      {"group kind", double(g.kind), 0},
      {"group turns", double(g.turns), 0},
      {"detector button", double(det.button), 0},
      {"detector distance", det.distance, 30},
      {"detector lane", double(det.lane), -1},
      {"detector length", det.length, 2},
      {"detector road", double(det.road), 0},
      {"stage actuated", double(st.actuated), 0},
      {"stage duration", st.duration, 20},
      {"stage gap", st.gap, 3},
      {"stage maxGreen", st.maxGreen, 40},
      {"stage minGreen", st.minGreen, 5},
      {"road arrows", double(r.arrows), 1},
      {"road bank", r.bank, 0},
      {"road bankMax", r.bankMax, 7},
      {"road bankMode", double(r.bankMode), 0},
      {"road crosswalkA", double(r.crosswalkA), 1},
      {"road crosswalkB", double(r.crosswalkB), 1},
      {"road lightModel", double(r.lightModel), 0},
      {"road lightSpacing", r.lightSpacing, 24},
      {"road lightsLeft", double(r.lightsLeft), 0},
      {"road lightsRight", double(r.lightsRight), 1},
      {"road offA", r.offA, 0},
      {"road offB", r.offB, 0},
      {"road stopLineA", double(r.stopLineA), 1},
      {"road stopLineB", double(r.stopLineB), 1},
      {"road treeModel", double(r.treeModel), 0},
      {"road treeSpacing", r.treeSpacing, 12},
      {"road treesLeft", double(r.treesLeft), 0},
      {"road treesRight", double(r.treesRight), 0},
      {"sign facing", double(sign.facing), 1},
      {"sign kind", double(sign.kind), double(signKindIndex("stop"))},
      {"sign lateral", sign.lateral, 0},
      {"sign road", double(sign.road), 0},
      {"sign s", sign.s, 0},
      {"sign value", sign.value, 50},
      {"decal kind", double(dc.kind), 0},
      {"decal length", dc.length, 5},
      {"decal road", double(dc.road), 0},
      {"decal rot", dc.rot, 0},
      {"decal s", dc.s, 0},
      {"decal t", dc.t, 0},
      {"pier lateral", pier.lateral, 0},
      {"pier road", double(pier.road), 0},
      {"pier s", pier.s, 0},
      {"pier width", pier.width, 0},
      {"barrier kind", double(b.kind), 0},
      {"barrier line", double(b.line), LineRightEdge},
      {"barrier road", double(b.road), 0},
      {"barrier s0", b.s0, 0},
      {"barrier s1", b.s1, 0},
      {"barrier shift", b.shift, 0},
      {"area height", area.height, double(0.15f)},
      {"area kind", double(area.kind), 0},
      {"area road", double(area.road), 0},
      {"tunnel auto", double(tun.autoPlaced), 0},
      {"tunnel diameter", tun.diameter, 0},
      {"tunnel road", double(tun.road), 0},
      {"tunnel s0", tun.s0, 0},
      {"tunnel s1", tun.s1, 0},
      {"prop scale", prop.scale, 1},
      {"prop yaw", prop.yaw, 0},
      {"underlay colourBy", double(u.colourBy), 0},
      {"underlay heightOffset", u.heightOffset, 0},
      {"underlay kind", double(u.kind), 0},
      {"underlay opacity", u.opacity, double(0.7f)},
      {"underlay pointSize", u.pointSize, 2},
      {"underlay visible", double(u.visible), 1},
      {"geo valid", double(geo.valid), 1},
      {"geo crs", double(geo.crs), 0},
      {"geo height0", geo.height0, 0},
      {"geo lat", geo.lat, 0},
      {"geo lon", geo.lon, 0},
      {"geo north", geo.north, 0},
      {"geo scale", geo.scale, 1},
      {"geo utmSouth", double(geo.utmSouth), 0},
      {"geo utmZone", double(geo.utmZone), 0},
      {"geo vdatum", double(geo.vdatum), 0},
  };
  // EXPECT_EQ carries on after a mismatch, so one run lists all the wrong defaults, each with its
  // key.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.key;
  EXPECT_TRUE(n.bindWorld.empty() && g.name.empty() && det.name.empty() && st.name.empty());
  // The stage names no states and still has one, because the program has one group. States are
  // filled up so that each group has its own.
  EXPECT_TRUE(ph.roads.empty() && g.roads.empty() && st.detectors.empty() && st.states.size() == 1);
  EXPECT_TRUE(prop.model.empty() && u.name.empty() && u.path.empty() && r.ctrl.empty());
  EXPECT_EQ(net.routes.at(0).name, "Route");
  EXPECT_TRUE(net.routes[0].points.empty());
  EXPECT_EQ(u.affine, (std::array<double, 6>{0, 1, 0, 0, 0, 1}));
}
