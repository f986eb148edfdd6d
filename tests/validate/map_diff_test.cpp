/*
 * Compares two networks and checks the change records, their order and the one-line summary made
 * from them. Most tests load the sample junction, copy it, edit the copy and pass both to
 * compareMaps; others call describeItemChange, roadPath and jsonPos directly with small inputs. In
 * a record, kind 0 means added, 1 removed and 2 changed. The sample's ids are written out as
 * numbers: node 2 is a junction, and node 3 is the free end of road 6.
 */
#include "validate/map_diff.h"

#include <gtest/gtest.h>

#include <string>

#include "files/map_file.h"
#include "support/builders.h"

using namespace tarvane;

namespace {

Network sampleJunction() {
  Network net;
  std::string error;
  // EXPECT rather than ASSERT, because gtest allows ASSERT only in functions returning void; a
  // failed load is reported and the test runs on.
  EXPECT_TRUE(loadMapFile(net, TARVANE_SOURCE "/resources/samples/t-junction.json", &error))
      << error;
  return net;
}

// Two roads through a middle point: 1 - 2 - 3, all in a line along x.
Network pointChain() {
  Network net;
  uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
  uint32_t b = net.addNode(vec3(40.0f, 0.0f, 0.0f));
  uint32_t c = net.addNode(vec3(80.0f, 0.0f, 0.0f));
  net.addRoad(a, b, driving(1));
  net.addRoad(b, c, driving(1));
  return net;
}

// Gives the first record with this word and id. When there is none, the test is marked as failed
// and an empty record returned, so the caller's further checks still run. Scenario records share
// id 0 and cannot be told apart this way.
MapChange changeOf(const MapDiff& diff, const std::string& what, uint32_t id) {
  for (const MapChange& c : diff.changes)
    if (c.what == what && c.id == id) return c;
  ADD_FAILURE() << "no record for " << what << " " << id;
  return {};
}

MapChange record(int32_t kind, const char* what, uint32_t id = 1) {
  MapChange c;
  c.kind = kind;
  c.what = what;
  c.id = id;
  return c;
}

}  // namespace

TEST(MapDiffTest, AMapAndItsCopyHaveNoDifference) {
  Network net = sampleJunction();
  Network copy = net;
  MapDiff diff = compareMaps(net, copy);
  EXPECT_TRUE(diff.changes.empty());
  EXPECT_FALSE(diff.terrainDiffers || diff.waterDiffers || diff.settingsDiffer);
  EXPECT_EQ(diff.summary(), "no change");
}

TEST(MapDiffTest, AMovedEndNodeChangesThePointAndTheRoadShape) {
  Network base = sampleJunction();
  Network current = base;
  // Only the node is edited, yet road 6 ends there and its curve follows, so a second record is
  // due for the road.
  current.findNode(3)->pos = vec3(80.0f, 0.0f, 20.0f);
  MapDiff diff = compareMaps(base, current);
  ASSERT_EQ(diff.changes.size(), 2u);
  const MapChange& node = diff.changes[0];
  EXPECT_EQ(node.what, "point");  // one road end: no junction
  EXPECT_EQ(node.id, 3u);
  EXPECT_EQ(node.kind, 2);
  EXPECT_EQ(node.detail, "moved");
  EXPECT_EQ(node.position, vec3(80.0f, 0.0f, 20.0f));
  const MapChange& road = diff.changes[1];
  EXPECT_EQ(road.what, "road");
  EXPECT_EQ(road.id, 6u);
  EXPECT_EQ(road.detail, "shape");
  ASSERT_GE(road.path.size(), 3u);
  const RoadCurve curve = current.buildRoadCurve(*current.findRoad(6));
  EXPECT_EQ(road.path.back(), curve.frameAt(curve.length).pos);
  // The record's position is the middle entry of its path, by index and not by distance.
  EXPECT_EQ(road.position, road.path[road.path.size() / 2]);
  EXPECT_EQ(diff.summary(), "1 point changed, 1 road changed");
}

TEST(MapDiffTest, ANewControlPointAndAMovedEndSayShapeOnce) {
  Network base = sampleJunction();
  Network current = base;
  current.findRoad(6)->ctrl.push_back(vec3(40.0f, 0.0f, 5.0f));
  current.findNode(3)->pos.z = 10.0f;
  MapDiff diff = compareMaps(base, current);
  // The new control point and the moved end are each a reason for "shape", but the label must
  // appear once. The other record is the moved node 3.
  EXPECT_EQ(changeOf(diff, "road", 6).detail, "shape");
  EXPECT_EQ(diff.changes.size(), 2u);
}

TEST(MapDiffTest, ARoadAddedAtAMovedNodeHasOneRecord) {
  Network base = sampleJunction();
  Network current = base;
  current.findNode(3)->pos.z = 10.0f;
  uint32_t far = current.addNode(vec3(160.0f, 0.0f, 0.0f));
  // The new road starts at the moved node. It must be recorded as added only, not a second time as
  // a road whose shape changed.
  uint32_t added = current.addRoad(3, far, driving(1));
  MapDiff diff = compareMaps(base, current);
  int records = 0;
  for (const MapChange& c : diff.changes)
    if (c.what == "road" && c.id == added) {
      ++records;
      EXPECT_EQ(c.kind, 0);
      EXPECT_EQ(c.detail, "");
      EXPECT_FALSE(c.path.empty());
    }
  EXPECT_EQ(records, 1);
}

TEST(MapDiffTest, ARemovedMiddleNodeIsAPointOfTheBaseMap) {
  Network base = pointChain();
  Network current = base;
  // Both roads end at node 2 and so go with it. The vectors are edited directly here, which is why
  // roadEndsChanged() is called afterwards.
  std::erase_if(current.roads, [](const Road& r) { return r.a == 2 || r.b == 2; });
  std::erase_if(current.nodes, [](const Node& n) { return n.id == 2; });
  current.roadEndsChanged();
  MapDiff diff = compareMaps(base, current);
  MapChange node = changeOf(diff, "point", 2);
  EXPECT_EQ(node.kind, 1);
  // The current map no longer has the node, so its place can only come from the base map.
  EXPECT_EQ(node.position, vec3(40.0f, 0.0f, 0.0f));
  MapChange road = changeOf(diff, "road", base.roads[0].id);
  EXPECT_EQ(road.kind, 1);
  EXPECT_FALSE(road.path.empty());  // drawn from the base map
  // The larger group comes first, so the two roads stand before the one point.
  EXPECT_EQ(diff.summary(), "2 roads removed, 1 point removed");
}

TEST(MapDiffTest, ScenariosAreKeyedByName) {
  Network base = sampleJunction();
  Scenario cutIn;
  cutIn.name = "Cut-in";
  ScenarioEvent brake;
  brake.delay = 1.0f;
  cutIn.events.push_back(brake);
  Scenario other;
  other.name = "Queue";
  base.scenarios = {cutIn, other};

  Network renamed = base;
  // The name is the key, so a rename reads as one scenario added and another removed, never as
  // changed. The id stays 0 and the detail carries the name.
  renamed.scenarios[0].name = "Cut-in late";
  MapDiff diff = compareMaps(base, renamed);
  ASSERT_EQ(diff.changes.size(), 2u);
  EXPECT_EQ(diff.changes[0].kind, 0);
  EXPECT_EQ(diff.changes[0].detail, "Cut-in late");
  EXPECT_EQ(diff.changes[1].kind, 1);
  EXPECT_EQ(diff.changes[1].detail, "Cut-in");
  EXPECT_EQ(diff.changes[1].what, "scenario");
  EXPECT_EQ(diff.changes[1].id, 0u);

  Network acted = base;
  // The name stays the same here, so an edited event gives a single changed record.
  acted.scenarios[0].events[0].delay = 3.0f;
  diff = compareMaps(base, acted);
  ASSERT_EQ(diff.changes.size(), 1u);
  EXPECT_EQ(diff.changes[0].kind, 2);
  EXPECT_EQ(diff.changes[0].detail, "Cut-in");
}

TEST(MapDiffTest, ASignMovedAlongItsRoadIsShownAtItsNewDistance) {
  Network base = sampleJunction();
  Sign sign;
  // Takes the next free id and moves the counter on, so that the sign shares its id with no other
  // element.
  sign.id = base.nextId++;
  sign.road = 6;
  sign.s = 10.0f;
  sign.lateral = 4.0f;
  base.signs.push_back(sign);
  Network current = base;
  current.signs[0].s = 30.0f;
  MapDiff diff = compareMaps(base, current);
  ASSERT_EQ(diff.changes.size(), 1u);
  EXPECT_EQ(diff.changes[0].what, "sign");
  EXPECT_EQ(diff.changes[0].detail, "moved");
  EXPECT_TRUE(diff.changes[0].path.empty());
  // On the reference line, the lateral offset not applied.
  EXPECT_EQ(diff.changes[0].position,
            current.buildRoadCurve(*current.findRoad(6)).frameAt(30.0f).pos);
}

TEST(MapDiffTest, AProgramOnlyInTheCurrentNodeIsSignals) {
  Network base = sampleJunction();
  Network current = base;
  // Nothing else differs, so one record must result. Node 2 is named a junction, unlike node 3
  // with its single road end.
  current.findNode(2)->program.enabled = true;
  MapDiff diff = compareMaps(base, current);
  ASSERT_EQ(diff.changes.size(), 1u);
  EXPECT_EQ(diff.changes[0].what, "junction");
  EXPECT_EQ(diff.changes[0].detail, "signals");
}

TEST(MapDiffTest, DetailLabelsAreSortedAndUnrepeated) {
  struct Case {
    const char* what;
    const char* base;
    const char* current;
    const char* detail;
  };
  // Each differing key is turned into a label. "ctrl" and "offA" share "shape", which is given
  // once; a key without a label, such as "mystery", stands under its own name; and a key found on
  // one side only, such as "links", counts as a change. The last two rows must give nothing, as 1
  // equals 1.0 and the order of keys does not matter.
  const Case cases[] = {
      {"road", R"({"id":1,"profile":1,"bank":0})", R"({"id":1,"profile":2,"bank":1})",
       "banking, lanes"},
      {"road", R"({"id":1,"ctrl":[],"offA":0})", R"({"id":1,"ctrl":[1],"offA":1})", "shape"},
      {"road", R"({"id":1,"a":1})", R"({"id":1,"a":1,"mystery":2})", "mystery"},
      {"sign", R"({"id":1,"value":50,"lateral":2})", R"({"id":1,"value":60,"lateral":3})",
       "moved, value"},
      {"junction", R"({"id":1,"links":[],"rules":[]})", R"({"id":1,"rules":[1]})",
       "lane connections, who gives way"},
      {"prop", R"({"id":1,"pos":[1,2,3]})", R"({"id":1,"pos":[1.0,2.0,3.0]})", ""},
      {"area", R"({"id":1,"b":{"x":1,"y":2}})", R"({"id":1,"b":{"y":2,"x":1}})", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describeItemChange(c.what, c.base, c.current), c.detail) << c.base;
}

TEST(MapDiffTest, SummaryGroupsByCountThenWordThenKind) {
  struct Case {
    std::vector<MapChange> changes;
    bool terrain, water, settings;
    const char* summary;
  };
  // At most three groups are written, then "...". In the second case all five groups have one
  // member, so the word decides and then the kind: prop, road added, road removed; the changed
  // road and the sign are left out. Terrain, water and map settings follow the groups.
  const Case cases[] = {
      {{record(2, "junction", 1), record(2, "junction", 2)},
       false,
       false,
       false,
       "2 junctions changed"},
      {{record(0, "road"), record(1, "road"), record(2, "road"), record(0, "sign"),
        record(0, "prop")},
       false,
       false,
       false,
       "1 prop added, 1 road added, 1 road removed, ..."},
      {{record(0, "road"), record(0, "road", 2), record(0, "road", 3)},
       false,
       false,
       false,
       "3 roads added"},
      {{}, false, true, false, "water"},
      {{record(2, "scenario", 0)}, true, false, true, "1 scenario changed, terrain, map settings"},
  };
  for (const Case& c : cases) {
    MapDiff diff;
    diff.changes = c.changes;
    diff.terrainDiffers = c.terrain;
    diff.waterDiffers = c.water;
    diff.settingsDiffer = c.settings;
    EXPECT_EQ(diff.summary(), c.summary);
  }
}

TEST(MapDiffTest, TerrainAndWaterCompareTheirSamples) {
  Network base = sampleJunction();
  base.terrain.resX = base.terrain.resZ = 65;
  base.terrain.mutableHeights()[0] = 1.0f;

  Network shared = base;  // the very same array: never compared sample by sample
  MapDiff diff = compareMaps(base, shared);
  EXPECT_EQ(diff.summary(), "no change");

  Network resized = base;
  resized.terrain.resX = 64;  // the samples alone are equal
  EXPECT_EQ(compareMaps(base, resized).summary(), "terrain");

  Network raised = base;
  // Copies share the height array until one asks to write to it. The copy then gets its own, so
  // base keeps its old sample and the two differ.
  raised.terrain.mutableHeights()[5] = 2.0f;
  EXPECT_TRUE(compareMaps(base, raised).terrainDiffers);

  Network wet = base;
  wet.terrain.mutableWater();  // all NaN: dry but present
  diff = compareMaps(base, wet);
  EXPECT_TRUE(diff.waterDiffers);
  EXPECT_FALSE(diff.terrainDiffers);
  Network wetCopy = wet;
  wetCopy.terrain.mutableWater();  // an unshared copy of the same NaN bits
  // NaN is unequal to itself, so comparing the samples as floats would report a difference between
  // two equal dry maps; their bits have to be compared.
  EXPECT_FALSE(compareMaps(wet, wetCopy).waterDiffers);
}

TEST(MapDiffTest, TheCountryAloneIsNoChangeButTheAttributionIs) {
  Network base = sampleJunction();
  Network current = base;
  current.country = "NL";
  EXPECT_EQ(compareMaps(base, current).summary(), "no change");
  // The country still differs at this point, so "map settings" must come from the attribution
  // alone.
  current.attribution = "Survey 2026";
  EXPECT_EQ(compareMaps(base, current).summary(), "map settings");
}

TEST(MapDiffTest, RoadPathSamplesEveryFourMetresAndEndsAtTheEnd) {
  struct Case {
    float length;
    size_t points;
  };
  // 10 m gives the start, two steps and the end, 4 points. At 8 m the end falls on a step and must
  // not be added twice, so there are 3. The half metre left over at 12.5 m still gets its end
  // point, making 5.
  for (Case c : {Case{10.0f, 4}, Case{8.0f, 3}, Case{12.5f, 5}}) {
    Network net;
    uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
    uint32_t b = net.addNode(vec3(c.length, 0.0f, 0.0f));
    uint32_t road = net.addRoad(a, b, driving(1));
    std::vector<vec3> path = roadPath(net, road);
    EXPECT_EQ(path.size(), c.points) << c.length;
    if (!path.empty()) {
      EXPECT_NEAR(path.back().x, c.length, 1e-3f);
    }
    EXPECT_TRUE(roadPath(net, 999).empty());
  }
}

TEST(MapDiffTest, JsonPosNeedsThreeNumbers) {
  EXPECT_EQ(jsonPos(R"({"pos":[1,2.5,3]})"), vec3(1.0f, 2.5f, 3.0f));
  // Too few numbers, a string among them, no "pos" key and a text that is no object all give the
  // zero vector, so a caller cannot tell these from a real position at the origin.
  for (const char* text : {R"({"pos":[1,2]})", R"({"pos":[1,"2",3]})", R"({"at":[1,2,3]})", "7"})
    EXPECT_EQ(jsonPos(text), vec3(0.0f)) << text;
}
