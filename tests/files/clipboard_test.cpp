/*
 * Checks the road clipboard from end to end: extractRoads cuts chosen roads out of a map,
 * roadClipboardText writes them behind a header line, parseRoadClipboardText reads them back, and
 * pasteRoads adds them to a map under new ids. Many tests start from Star, a small junction whose
 * centre node refers to its roads in several ways, so a reference that is not dropped or
 * renumbered shows up. Others build splits, hand-written text with clashing ids, or a map almost
 * out of ids. The tests share no state but constants, as each builds its own maps.
 */
#include "files/clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "files/map_file.h"

using namespace tarvane;

namespace {

// The newline belongs to the header: tests cut the JSON off by this length, and text that ends
// before the newline is not recognised.
const std::string kHeader = "tarvane-roads 1\n";

Profile twoLanes() {
  Profile p;
  p.lanes.resize(2);
  p.fitToLanes();
  return p;
}

// Three roads meeting at centre c: west (w -> c), east (c -> e), north (c -> n),
// with bans, lane links, rules, phases, a signal program and objects on each.
struct Star {
  Network net;
  uint32_t c = 0, w = 0, e = 0, n = 0;
  uint32_t west = 0, east = 0, north = 0;

  // Nodes and roads come first, since everything added later refers to them by id.
  Star() {
    net.terrain.cell = 4.0f;
    net.terrain.originX = -100.0f;
    net.terrain.originZ = -200.0f;
    c = net.addNode({0, 0, 0});
    w = net.addNode({-50, 0, 0});
    e = net.addNode({50, 0, 0});
    n = net.addNode({0, 0, -50});
    west = net.addRoad(w, c, twoLanes());
    east = net.addRoad(c, e, twoLanes());
    north = net.addRoad(c, n, twoLanes());
    net.findRoad(north)->ctrl.push_back({0, 0, -25});
    // This reference points into the map's own node table, so all four nodes are added before it
    // is taken; adding another could move them.
    Node& centre = *net.findNode(c);
    centre.banned = {{west, east}, {west, north}, {north, east}};
    centre.manualLinks = true;
    centre.links = {{west, east, 0, 0}, {west, north, 1, 0}, {north, west, 0, 1}};
    centre.rules = {{west, 1}, {north, 2}};
    centre.phases = {SignalPhase{{west, north}}, SignalPhase{{east}}};
    centre.program.enabled = true;
    centre.program.groups = {SignalGroup{"g", 0, {west, north, east}, 2}};
    SignalDetector dn, de, dw;
    dn.road = north;
    de.road = east;
    dw.road = west;
    // East sits between north and west on purpose: dropping its detector has to shift the index of
    // the one behind it.
    centre.program.detectors = {dn, de, dw};
    SignalStage stage;
    // These are positions in the program's detector list, not ids, so they have to be rewritten
    // whenever a detector is removed.
    stage.detectors = {0, 1, 2};
    centre.program.stages = {stage};

    // Objects draw from the map's own id counter, so their ids also differ from one table to the
    // next.
    auto id = [&] { return net.nextId++; };
    net.signs.push_back({id(), west, 5.0f, 3.0f, 1, 0, 50.0f});
    net.signs.push_back({id(), north, 6.0f, 3.0f, 1, 0, 50.0f});
    Decal d;
    d.id = id();
    d.road = east;
    d.pos = {10, 0, 0};
    net.decals.push_back(d);
    net.piers.push_back({id(), west, 10.0f, 0.0f, 1.0f});
    Barrier b;
    b.id = id();
    b.road = east;
    net.barriers.push_back(b);
    Tunnel t;
    t.id = id();
    t.road = north;
    net.tunnels.push_back(t);
    Area a;
    a.id = id();
    a.road = west;
    a.pts = {{0, 0}, {5, 0}, {5, 2}};
    net.areas.push_back(a);
    // A prop names no road, so no choice of roads can bring it along; the tests expect it to stay
    // behind.
    Prop prop;
    prop.id = id();
    prop.pos = {1, 0, 1};
    net.props.push_back(prop);
  }
};

// Collects ids from the given positions on, so records already in the map can be skipped. Nodes
// and roads go into one set: an id used twice, even once by a node and once by a road, makes the
// set smaller than the number of records.
std::set<uint32_t> nodeAndRoadIds(const Network& net, size_t firstNode, size_t firstRoad) {
  std::set<uint32_t> ids;
  for (size_t i = firstNode; i < net.nodes.size(); ++i) ids.insert(net.nodes[i].id);
  for (size_t i = firstRoad; i < net.roads.size(); ++i) ids.insert(net.roads[i].id);
  return ids;
}

TEST(RoadClipboard, ExtractKeepsOnlyWhatConcernsTheChosenRoads) {
  Star star;
  const Network clip = extractRoads(star.net, {star.north, star.west});

  ASSERT_EQ(clip.roads.size(), 2u);
  EXPECT_EQ(clip.roads[0].id, star.west);  // source order, not the order asked
  EXPECT_EQ(clip.roads[1].id, star.north);
  ASSERT_EQ(clip.nodes.size(), 3u);
  EXPECT_EQ(clip.nodes[0].id, star.c);
  EXPECT_EQ(clip.nodes[1].id, star.w);
  EXPECT_EQ(clip.nodes[2].id, star.n);
  // The counter is one past the largest node or road id kept. Ids of signs and other objects are
  // not counted in, although they travel with the clip, so it must not be taken as free of clashes
  // with them.
  EXPECT_EQ(clip.nextId, std::max({star.west, star.north, star.c, star.w, star.n}) + 1);

  const Node& c = clip.nodes[0];
  using Pair = std::pair<uint32_t, uint32_t>;
  // A ban needs both of its roads. Of the three in Star, two name the east road, and only west to
  // north is left.
  EXPECT_EQ(c.banned, (std::vector<Pair>{{star.west, star.north}}));
  // The link from west to east goes; the other two keep their order, so old entries 1 and 2 are
  // now 0 and 1.
  ASSERT_EQ(c.links.size(), 2u);
  EXPECT_EQ(c.links[0].toRoad, star.north);
  EXPECT_EQ(c.links[1].fromRoad, star.north);
  EXPECT_TRUE(c.manualLinks);
  ASSERT_EQ(c.rules.size(), 2u);
  ASSERT_EQ(c.phases.size(), 2u);
  EXPECT_EQ(c.phases[0].roads, (std::vector<uint32_t>{star.west, star.north}));
  // The phase that held only the east road stays as an empty phase instead of being removed, so
  // the number and order of phases do not change.
  EXPECT_TRUE(c.phases[1].roads.empty());
  EXPECT_EQ(c.program.groups[0].roads, (std::vector<uint32_t>{star.west, star.north}));
  // Detectors on the east road go, and the stage's indices follow the rest.
  ASSERT_EQ(c.program.detectors.size(), 2u);
  EXPECT_EQ(c.program.detectors[0].road, star.north);
  EXPECT_EQ(c.program.detectors[1].road, star.west);
  // The old indices were 0 north, 1 east and 2 west. East is gone, so 2 becomes 1 and the stage
  // holds 0 and 1.
  EXPECT_EQ(c.program.stages[0].detectors, (std::vector<int32_t>{0, 1}));

  EXPECT_EQ(clip.signs.size(), 2u);
  EXPECT_TRUE(clip.decals.empty());
  EXPECT_TRUE(clip.barriers.empty());
  EXPECT_EQ(clip.piers.size(), 1u);
  EXPECT_EQ(clip.tunnels.size(), 1u);
  EXPECT_EQ(clip.areas.size(), 1u);
  EXPECT_EQ(clip.signs[0].id, star.net.signs[0].id);  // ids travel as they are
  EXPECT_TRUE(clip.props.empty());

  EXPECT_EQ(clip.terrain.cell, 4.0f);
  EXPECT_EQ(clip.terrain.originX, -100.0f);
  EXPECT_EQ(clip.terrain.originZ, -200.0f);
  // Star never sets the grid size; it is carried over even though the heights are not.
  EXPECT_EQ(clip.terrain.resX, 513);
  EXPECT_TRUE(clip.terrain.heights.empty());
}

TEST(RoadClipboard, ManualLinksWithNoLinkLeftAreCleared) {
  Star star;
  // Every link and ban in Star names west or north, and both rules are for those roads, so with
  // east alone nothing of them can stay. The manual flag has to fall together with the last link.
  const Network clip = extractRoads(star.net, {star.east});
  // The centre was added to the map first, and nodes keep the source order, so it is entry 0.
  const Node& c = clip.nodes[0];
  EXPECT_TRUE(c.links.empty());
  EXPECT_FALSE(c.manualLinks);
  EXPECT_TRUE(c.banned.empty());
  EXPECT_TRUE(c.rules.empty());
}

TEST(RoadClipboard, SplitWithoutItsTrunkIsNoSplit) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t s = net.addNode({50, 0, 0});
  const uint32_t b = net.addNode({100, 0, 0});
  const uint32_t side = net.addNode({100, 0, 10});
  const uint32_t trunkIn = net.addRoad(a, s, twoLanes());
  const uint32_t trunkOut = net.addRoad(s, b, twoLanes());
  const uint32_t branch = net.addRoad(s, side, twoLanes());
  net.findNode(s)->split = true;
  net.findNode(s)->trunk = trunkIn;
  net.tidySplits();
  // Makes sure the split is valid in the source; otherwise the checks for a cleared split below
  // would prove nothing.
  ASSERT_TRUE(net.findNode(s)->split);

  // Only two of the three roads at the split are taken, yet it stays, because extracting looks
  // only for the trunk. Counting the ends is left to the paste, which clears the split for such a
  // clip.
  const Network withTrunk = extractRoads(net, {trunkIn, branch});
  EXPECT_TRUE(withTrunk.findNode(s)->split);
  EXPECT_EQ(withTrunk.findNode(s)->trunk, trunkIn);

  const Network without = extractRoads(net, {trunkOut, branch});
  EXPECT_FALSE(without.findNode(s)->split);
  // The trunk goes back to 0, which is no road's id, so no reference to the absent road is left
  // behind.
  EXPECT_EQ(without.findNode(s)->trunk, 0u);
}

TEST(RoadClipboard, TextIsHeaderAndCompactJsonWithoutTerrainArrays) {
  Star star;
  // Gives the terrain real heights, so their absence from the text comes from the copying and not
  // from a terrain that had none.
  float* h = star.net.terrain.mutableHeights();
  h[0] = 3.0f;
  star.net.terrain.updateHeightRange();
  const std::string text = roadClipboardText(extractRoads(star.net, {star.west}));
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  ASSERT_EQ(text.rfind(kHeader, 0), 0u);
  const std::string json = text.substr(kHeader.size());
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_EQ(json.front(), '{');
  EXPECT_EQ(json.find("\"heights\""), std::string::npos);
  EXPECT_EQ(json.find("\"water\""), std::string::npos);
  // Together with the missing newline above, this shows the compact form, with no space after a
  // colon.
  EXPECT_EQ(json.find(": "), std::string::npos);

  Network back;
  ASSERT_TRUE(parseRoadClipboardText(text, back));
  EXPECT_EQ(back.roads.size(), 1u);
  EXPECT_EQ(back.nodes.size(), 2u);
  EXPECT_EQ(back.terrain.originX, -100.0f);
}

TEST(RoadClipboard, RecognisesOnlyTheWholeHeader) {
  // A null pointer is accepted and counts as text without the header, so callers need not test for
  // it first.
  EXPECT_FALSE(isRoadClipboardText(nullptr));
  EXPECT_FALSE(isRoadClipboardText(""));
  EXPECT_FALSE(isRoadClipboardText("tarvane-roads 1"));
  EXPECT_FALSE(isRoadClipboardText("tarvane-roads 1\r\n{}"));
  EXPECT_FALSE(isRoadClipboardText(" tarvane-roads 1\n{}"));
  EXPECT_TRUE(isRoadClipboardText("tarvane-roads 1\n"));
  // Only the header is looked at here. Whether usable JSON follows is for parseRoadClipboardText
  // to decide.
  EXPECT_TRUE(isRoadClipboardText(std::string("tarvane-roads 1\nanything")));
}

TEST(RoadClipboard, ParseRefusesWhatHoldsNoRoads) {
  Star star;
  Network nodesOnly;
  nodesOnly.addNode({1, 2, 3});
  const std::string cases[] = {
      "{\"roads\":[]}",                          // no header
      kHeader + "{",                             // broken JSON
      kHeader + "[]",                            // not a map document
      kHeader + "{\"roads\":[{\"id\":\"x\"}]}",  // wrong kind
      kHeader + "{}",                            // no roads
      roadClipboardText(nodesOnly),              // nodes but no roads
  };
  for (const std::string& text : cases) {
    // The output starts as a full map, so a refused parse that cleared it or filled part of it
    // would change the counts of 3 roads and 4 nodes.
    Network out = star.net;
    EXPECT_FALSE(parseRoadClipboardText(text, out)) << text;
    EXPECT_EQ(out.roads.size(), 3u) << text;
    EXPECT_EQ(out.nodes.size(), 4u) << text;
  }
}

TEST(RoadClipboard, CentroidIsTheMeanNodePosition) {
  // With no nodes there is nothing to divide by, and the result is the zero vector.
  EXPECT_EQ(nodeCentroid(Network{}), vec3(0.0f));
  Network net;
  net.addNode({0, 1, 0});
  net.addNode({10, 3, -4});
  // Each axis is averaged on its own: (0+10)/2 = 5, (1+3)/2 = 2 and (0-4)/2 = -2. No roads are
  // needed.
  EXPECT_EQ(nodeCentroid(net), vec3(5, 2, -2));
}

TEST(RoadClipboard, PastingTwiceGivesDisjointIdsAndMovesEverything) {
  Star star;
  Network clip;
  ASSERT_TRUE(parseRoadClipboardText(
      roadClipboardText(extractRoads(star.net, {star.west, star.east, star.north})), clip));

  Network target;
  // The target already holds a node, so pasted records must get ids that avoid it. It stays at
  // position 0, which is why the id check below starts at node 1.
  target.addNode({0, 0, 0});
  const vec3 offset(100, 2, 50);
  std::map<uint32_t, uint32_t> first;
  const std::vector<uint32_t> roads1 = pasteRoads(target, clip, offset, &first);
  const std::vector<uint32_t> roads2 = pasteRoads(target, clip, offset);
  ASSERT_EQ(roads1.size(), 3u);
  ASSERT_EQ(roads2.size(), 3u);

  const std::set<uint32_t> ids1 = nodeAndRoadIds(target, 1, 0);
  EXPECT_EQ(ids1.size(), 2 * (4u + 3u));  // every pasted node and road distinct
  for (uint32_t r : roads2) EXPECT_EQ(std::count(roads1.begin(), roads1.end(), r), 0);

  // The id map holds every old node and road id.
  EXPECT_EQ(first.size(), 7u);
  const Road& west = *target.findRoad(first.at(star.west));
  // The returned ids follow the order of the roads in the clip, where west comes first.
  EXPECT_EQ(west.id, roads1[0]);
  EXPECT_EQ(west.a, first.at(star.w));
  EXPECT_EQ(west.b, first.at(star.c));
  // Control points move with the offset as nodes do: (0, 0, -25) plus (100, 2, 50) gives (100, 2,
  // 25).
  EXPECT_EQ(target.findRoad(first.at(star.north))->ctrl[0], vec3(100, 2, 25));
  const Node& c = *target.findNode(first.at(star.c));
  // The centre stood at the origin, so its new position is the offset itself.
  EXPECT_EQ(c.pos, offset);
  EXPECT_EQ(c.banned[0], std::make_pair(first.at(star.west), first.at(star.east)));
  EXPECT_EQ(c.links[2].fromRoad, first.at(star.north));
  EXPECT_EQ(c.rules[1].road, first.at(star.north));
  EXPECT_EQ(c.phases[1].roads[0], first.at(star.east));
  EXPECT_EQ(c.program.groups[0].roads[2], first.at(star.east));
  EXPECT_EQ(c.program.detectors[0].road, first.at(star.north));

  // Objects get fresh ids of their own; only decals move in plan.
  ASSERT_EQ(target.signs.size(), 4u);
  EXPECT_EQ(target.signs[0].road, first.at(star.west));
  // Signs 0 and 1 come from the first paste, 2 and 3 from the second, so these two are copies of
  // the same source sign.
  EXPECT_NE(target.signs[0].id, target.signs[2].id);
  ASSERT_EQ(target.decals.size(), 2u);
  EXPECT_EQ(target.decals[0].pos, vec3(110, 2, 50));
  EXPECT_EQ(target.areas[0].pts, star.net.areas[0].pts);
  EXPECT_TRUE(target.props.empty());

  // Ids stay unique over the whole map and the counter stays ahead of them.
  std::set<uint32_t> all;
  size_t count = 0;
  // Works on any table whose records have an id. The set drops repeats while the count does not,
  // so an id shared between any two records, also across tables, makes the two differ at the end.
  auto add = [&](const auto& table) {
    for (const auto& rec : table) {
      all.insert(rec.id);
      ++count;
      EXPECT_LT(rec.id, target.nextId);
    }
  };
  add(target.nodes);
  add(target.roads);
  add(target.signs);
  add(target.decals);
  add(target.piers);
  add(target.barriers);
  add(target.tunnels);
  add(target.areas);
  EXPECT_EQ(all.size(), count);
}

TEST(RoadClipboard, PasteKeepsAValidSplitAndDropsABrokenOne) {
  Network net;
  const uint32_t a = net.addNode({0, 0, 0});
  const uint32_t s = net.addNode({50, 0, 0});
  const uint32_t b = net.addNode({100, 0, 0});
  const uint32_t side = net.addNode({100, 0, 10});
  const uint32_t trunk = net.addRoad(a, s, twoLanes());
  const uint32_t out = net.addRoad(s, b, twoLanes());
  const uint32_t branch = net.addRoad(s, side, twoLanes());
  net.findNode(s)->split = true;
  net.findNode(s)->trunk = trunk;

  Network target;
  std::map<uint32_t, uint32_t> ids;
  // The source is not tidied here; the paste itself has to judge the split and translate its trunk
  // to the new road id.
  pasteRoads(target, extractRoads(net, {trunk, out, branch}), vec3(0.0f), &ids);
  EXPECT_TRUE(target.findNode(ids.at(s))->split);
  EXPECT_EQ(target.findNode(ids.at(s))->trunk, ids.at(trunk));

  // Two of the three ends at the split: the tidy-up clears it.
  Network clip = extractRoads(net, {trunk, branch});
  Network second;
  pasteRoads(second, clip, vec3(0.0f), &ids);
  EXPECT_FALSE(second.findNode(ids.at(s))->split);
}

// A clipboard written by hand: repeated ids, a road carrying a node's id,
// records with id 0.
TEST(RoadClipboard, MalformedIdsNeverGiveSharedIds) {
  const std::string text = kHeader + R"({"nodes":[
      {"id":1,"pos":[0,0,0]},{"id":2,"pos":[10,0,0]},{"id":1,"pos":[20,0,0]},
      {"id":0,"pos":[30,0,0]}],
    "roads":[
      {"id":1,"a":1,"b":2,"profile":{}},{"id":1,"a":2,"b":1,"profile":{}},
      {"id":0,"a":1,"b":2,"profile":{}},{"id":7,"a":2,"b":9,"profile":{}}],
    "signs":[{"id":5,"road":1,"kind":"stop"},{"id":5,"road":7,"kind":"stop"}]})";
  Network clip;
  // Parsing accepts repeated and zero ids and keeps all records as written; sorting them out is
  // the work of pasteRoads.
  ASSERT_TRUE(parseRoadClipboardText(text, clip));
  ASSERT_EQ(clip.nodes.size(), 4u);
  ASSERT_EQ(clip.roads.size(), 4u);

  Network target;
  const uint32_t existing = target.addNode({0, 0, 0});
  std::map<uint32_t, uint32_t> ids;
  const std::vector<uint32_t> roads = pasteRoads(target, clip, vec3(0.0f), &ids);

  // Both nodes with id 1 are pasted, each under an id of its own, so ids 1, 2 and 1 give three new
  // nodes beside the existing one.
  ASSERT_EQ(target.nodes.size(), 1u + 3u);  // the node with id 0 is left out
  ASSERT_EQ(roads.size(), 3u);              // so is the road with id 0
  ASSERT_EQ(target.roads.size(), 3u);
  std::set<uint32_t> all;
  for (const Node& n : target.nodes) all.insert(n.id);
  for (const Road& r : target.roads) all.insert(r.id);
  for (const Sign& s : target.signs) all.insert(s.id);
  EXPECT_EQ(all.size(), target.nodes.size() + target.roads.size() + target.signs.size());
  EXPECT_EQ(all.count(0), 0u);
  EXPECT_EQ(all.count(existing), 1u);

  // References follow the first record that held an id; unknown ones give 0.
  const uint32_t node1 = target.nodes[1].id, node2 = target.nodes[2].id;
  EXPECT_EQ(target.roads[0].a, node1);
  EXPECT_EQ(target.roads[0].b, node2);
  EXPECT_EQ(target.roads[1].a, node2);
  EXPECT_EQ(target.roads[1].b, node1);
  // The last road names node 9, which the clip does not hold. The road is still pasted, with 0 for
  // that end.
  EXPECT_EQ(target.roads[2].b, 0u);
  // The sign's road 1 is looked up among roads, although a node also has id 1. The returned id map
  // has a single entry for both, hence the node's precedence there.
  EXPECT_EQ(target.signs[0].road, roads[0]);
  EXPECT_EQ(target.signs[1].road, roads[2]);
  EXPECT_EQ(ids.at(1), node1);  // a node's entry wins over a road's
  EXPECT_EQ(ids.at(7), roads[2]);
}

}  // namespace

TEST(PasteRoads, RefusedWhenIdsRunOut) {
  Network source;
  const uint32_t a = source.addNode({0, 0, 0});
  const uint32_t b = source.addNode({50, 0, 0});
  const uint32_t road = source.addRoad(a, b, Profile{});
  source.piers.push_back({source.nextId++, road, 10.0f, 0.0f, 0.0f});
  const Network clip = extractRoads(source, {road});

  Network target;
  // This leaves three free ids, from kLastId - 2 to kLastId, while the clip needs four: two nodes,
  // one road and one pier.
  target.nextId = Network::kLastId + 1 - 3;  // four are needed
  const Network before = target;
  std::string error;
  // The shortage has to be found before the first record is added, so that a refused paste leaves
  // the target and its counter as they were.
  EXPECT_TRUE(pasteRoads(target, clip, {0, 0, 0}, nullptr, &error).empty());
  EXPECT_EQ(error, "no id left after id 4294967291");
  EXPECT_EQ(target.nextId, before.nextId);
  EXPECT_TRUE(target.nodes.empty() && target.roads.empty() && target.piers.empty());
  // With exactly four ids left the same paste succeeds, so kLastId itself may be used.
  target.nextId = Network::kLastId + 1 - 4;
  EXPECT_EQ(pasteRoads(target, clip, {0, 0, 0}).size(), 1u);
}
