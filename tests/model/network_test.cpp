/*
 * Tests the road network's own rules: how ids are handed out and looked up, how roads are found at
 * nodes, and what clearing, moving, tidying and copying a map do to its tables. Ids come from one
 * counter shared by the tables, with 0 meaning none. Topology queries give the same answers with
 * or without an index, which holds for one map on one thread while its scope lives. The last part
 * runs the counter dry and demands that an edit short of ids leaves the map exactly as it was.
 */
#include "model/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <type_traits>

#include "model/map_compare.h"

using namespace tarvane;

// A vector moves its elements when it grows only if their move cannot throw; otherwise it copies
// those that can be copied, which for a whole map is costly.
static_assert(std::is_copy_constructible_v<Network> &&
              std::is_nothrow_move_constructible_v<Network>);
static_assert(std::is_copy_assignable_v<Road> && std::is_move_assignable_v<Scenario>);

namespace {

// The marks are left unfitted here, since addRoad() fits the profile it stores.
Profile twoOpposingLanes() {
  Profile p;
  p.lanes.resize(2);
  p.lanes[0].dir = -1;
  p.lanes[1].dir = 1;
  return p;
}

}  // namespace

TEST(NetworkIds, AddHandsOutOneTwoThreeAcrossTablesAndClearResets) {
  Network net;
  EXPECT_EQ(net.addNode({0, 0, 0}), 1u);
  EXPECT_EQ(net.addNode({10, 0, 0}), 2u);
  EXPECT_EQ(net.addRoad(1, 2, twoOpposingLanes()), 3u);
  EXPECT_EQ(net.nextId, 4u);
  // The road's profile is fitted to its lanes.
  EXPECT_EQ(net.roads[0].profile.marks.size(), 3u);
  net.clear();
  EXPECT_EQ(net.addNode({0, 0, 0}), 1u);
}

// Node i gets id i + 1, so id 3 is the node at x = 2.
TEST(NetworkIds, LookupsFindByIdAndNeverFindZero) {
  Network net;
  for (int i = 0; i < 5; ++i) net.addNode({float(i), 0, 0});
  EXPECT_EQ(net.findNode(0), nullptr);
  EXPECT_EQ(net.findNode(99), nullptr);
  ASSERT_NE(net.findNode(3), nullptr);
  EXPECT_EQ(net.findNode(3)->pos.x, 2.0f);

  // Out of id order: the bisection misses and the scan still finds each one.
  std::reverse(net.nodes.begin(), net.nodes.end());
  // The order is now 5, 2, 3, 4, 1, neither rising nor falling, so a search that relies on sorted
  // ids cannot find them all.
  std::swap(net.nodes[1], net.nodes[3]);
  for (uint32_t id = 1; id <= 5; ++id) {
    const Network& cnet = net;
    ASSERT_NE(cnet.findNode(id), nullptr) << id;
    EXPECT_EQ(cnet.findNode(id)->id, id);
  }
  EXPECT_EQ(net.findNode(0), nullptr);
}

// Tables of every shape of id spacing: each id is found where it is, and
// ids between, before and after them are not found.
TEST(NetworkIds, LookupsFindEveryIdWhateverItsSpacing) {
  // A fixed seed gives the same random gaps on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  std::vector<std::pair<const char*, std::vector<uint32_t>>> layouts;
  std::vector<uint32_t> even, clustered, gaps, top;
  // Runs 1, 4, 7 up to 898, so the id just before an entry is free.
  for (uint32_t i = 0; i < 300; ++i) even.push_back(3 * i + 1);
  for (uint32_t i = 0; i < 150; ++i) clustered.push_back(i + 1);
  // A second dense block far from the first: a guess at the position from the id's value lands far
  // off in such a table.
  for (uint32_t i = 0; i < 150; ++i) clustered.push_back(1000000000u + i);
  // The id grows by 1 to 5000 before it is stored, so the ids rise strictly and the first is at
  // least 2.
  for (uint32_t id = 1; gaps.size() < 300;) gaps.push_back(id += 1 + rng() % 5000);
  // The last id is UINT32_MAX - 2, which leaves UINT32_MAX itself free for the check after the
  // loop. Arithmetic on ids this high can wrap round.
  for (uint32_t i = 0; i < 40; ++i) top.push_back(UINT32_MAX - 80 + 2 * i);
  layouts = {{"even", even},        {"clustered", clustered},
             {"random gaps", gaps}, {"at the top", top},
             {"one", {7}},          {"none", {}}};
  for (const auto& [name, ids] : layouts) {
    SCOPED_TRACE(name);
    Network net;
    // Pushed straight into the table, because addRoad() would hand out ids of its own.
    for (uint32_t id : ids) net.roads.push_back({.id = id});
    for (size_t i = 0; i < ids.size(); ++i) {
      // Comparing addresses proves that the very entry was found, not merely one with an equal id.
      ASSERT_EQ(net.findRoad(ids[i]), &net.roads[i]) << ids[i];
      // The id below is tested only when it is free: in a dense run it belongs to the entry
      // before, and below 1 lies 0, which is tested once after the loop.
      if (ids[i] > 1 && (i == 0 || ids[i - 1] != ids[i] - 1)) {
        EXPECT_EQ(net.findRoad(ids[i] - 1), nullptr) << ids[i] - 1;
      }
    }
    EXPECT_EQ(net.findRoad(0), nullptr);
    if (ids.empty() || ids.back() != UINT32_MAX) {
      EXPECT_EQ(net.findRoad(UINT32_MAX), nullptr);
    }
  }
}

TEST(NetworkIds, EveryTableHasItsLookup) {
  Network net;
  net.signs.push_back({.id = 4});
  net.decals.push_back({.id = 5});
  net.props.push_back({.id = 6});
  net.piers.push_back({.id = 7});
  net.tunnels.push_back({.id = 8});
  net.barriers.push_back({.id = 9});
  net.areas.push_back({.id = 10});
  EXPECT_NE(net.findSign(4), nullptr);
  EXPECT_NE(net.findDecal(5), nullptr);
  EXPECT_NE(net.findProp(6), nullptr);
  EXPECT_NE(net.findPier(7), nullptr);
  EXPECT_NE(net.findTunnel(8), nullptr);
  EXPECT_NE(net.findBarrier(9), nullptr);
  EXPECT_NE(net.findArea(10), nullptr);
  // Id 5 exists but belongs to a decal, so a lookup must stay within its own table.
  EXPECT_EQ(net.findSign(5), nullptr);
  EXPECT_EQ(net.findArea(0), nullptr);
}

// A loop road is listed once and counted twice, with and without an index.
TEST(Topology, LoopRoadListedOnceCountedTwice) {
  Network net;
  uint32_t n1 = net.addNode({0, 0, 0});
  uint32_t n2 = net.addNode({50, 0, 0});
  uint32_t loop = net.addRoad(n1, n1, twoOpposingLanes());
  uint32_t r = net.addRoad(n1, n2, twoOpposingLanes());
  uint32_t lone = net.addNode({99, 0, 0});
  // Runs before, inside and after the scope, so the plain scan and the index must agree. Node n1
  // has degree 3: two ends of the loop and one of r.
  auto check = [&] {
    EXPECT_EQ(net.roadsAtNode(n1), (std::vector<uint32_t>{loop, r}));
    EXPECT_EQ(net.nodeDegree(n1), 3);
    EXPECT_EQ(net.nodeDegree(n2), 1);
    EXPECT_TRUE(net.roadsAtNode(lone).empty());
    EXPECT_EQ(net.nodeDegree(lone), 0);
  };
  check();
  {
    TopologyScope scope(net);
    ASSERT_NE(currentTopologyIndex(), nullptr);
    check();
  }
  EXPECT_EQ(currentTopologyIndex(), nullptr);
  check();
}

TEST(Topology, IndexAnswersOnlyForItsOwnMapAndThread) {
  Network net;
  uint32_t n1 = net.addNode({0, 0, 0});
  uint32_t n2 = net.addNode({50, 0, 0});
  net.addRoad(n1, n2, twoOpposingLanes());
  TopologyScope scope(net);

  // A copy never uses the original's index: a road added to the copy is seen.
  Network copy = net;
  copy.addRoad(n1, n2, twoOpposingLanes());
  EXPECT_EQ(copy.nodeDegree(n1), 2);
  EXPECT_EQ(net.nodeDegree(n1), 1);

  // The index is a snapshot: a change to the map itself is not seen while it lives.
  net.roads.push_back(copy.roads.back());
  EXPECT_EQ(net.nodeDegree(n1), 1);

  // Starts as a dummy non-null pointer, never dereferenced, so a null afterwards must have been
  // written by the thread. The join comes before the read, which would otherwise race with the
  // write.
  const TopologyIndex* other = reinterpret_cast<const TopologyIndex*>(1);
  std::thread t([&] { other = currentTopologyIndex(); });
  t.join();
  EXPECT_EQ(other, nullptr);
}

TEST(Topology, ScopesNest) {
  Network a, b;
  a.addNode({0, 0, 0});
  TopologyScope outer(a);
  const TopologyIndex* ai = currentTopologyIndex();
  {
    // The inner scope takes the place of the outer one for this block, and its end must bring the
    // outer index back rather than leave none.
    TopologyScope inner(b);
    EXPECT_NE(currentTopologyIndex(), ai);
    EXPECT_EQ(currentTopologyIndex()->network, &b);
  }
  EXPECT_EQ(currentTopologyIndex(), ai);
}

// Three road ends at a node make a junction, whichever end of the road lies there: r3 arrives with
// its b end and still counts. A split node is excluded even with three.
TEST(NodeRules, JunctionAndTurns) {
  Network net;
  uint32_t c = net.addNode({0, 0, 0});
  std::vector<uint32_t> ends;
  for (int i = 0; i < 3; ++i) ends.push_back(net.addNode({float(10 * (i + 1)), 0, 0}));
  uint32_t r1 = net.addRoad(c, ends[0], twoOpposingLanes());
  uint32_t r2 = net.addRoad(c, ends[1], twoOpposingLanes());
  EXPECT_FALSE(net.findNode(c)->isJunction(net));  // two ends
  uint32_t r3 = net.addRoad(ends[2], c, twoOpposingLanes());
  EXPECT_TRUE(net.findNode(c)->isJunction(net));
  net.findNode(c)->split = true;
  net.findNode(c)->trunk = r1;
  EXPECT_FALSE(net.findNode(c)->isJunction(net));  // a split is never a junction

  Node* n = net.findNode(c);
  // A ban is an ordered pair, from the first road to the second, so the way back stays allowed.
  n->banned.push_back({r1, r2});
  EXPECT_FALSE(n->turnAllowed(r1, r2));
  EXPECT_TRUE(n->turnAllowed(r2, r1));
  EXPECT_TRUE(n->turnAllowed(r1, r3));
}

// The fastest lane decides: 30 and 50 give 50. Without lanes, or with lanes whose speed was never
// set, the answer is 80.
TEST(RoadRules, DesignSpeed) {
  Road r;
  EXPECT_EQ(r.designSpeed(), 80.0f);
  r.profile = twoOpposingLanes();
  EXPECT_EQ(r.designSpeed(), 80.0f);
  r.profile.lanes[0].speed = 30;
  r.profile.lanes[1].speed = 50;
  EXPECT_EQ(r.designSpeed(), 50.0f);
}

// A diameter set on the tunnel wins. Otherwise it is the lane widths plus 2: two lanes of 3.5 give
// 9, and a road without lanes gives 2. A tunnel whose road cannot be found gets 10.
TEST(NetworkOps, TunnelDiameter) {
  Network net;
  uint32_t n1 = net.addNode({0, 0, 0}), n2 = net.addNode({10, 0, 0});
  uint32_t r = net.addRoad(n1, n2, twoOpposingLanes());
  EXPECT_FLOAT_EQ(net.tunnelDiameter(Tunnel{.road = r}), 9.0f);
  EXPECT_FLOAT_EQ(net.tunnelDiameter(Tunnel{.road = 999}), 10.0f);
  EXPECT_FLOAT_EQ(net.tunnelDiameter(Tunnel{.road = r, .diameter = 6.5f}), 6.5f);
  uint32_t bare = net.addRoad(n1, n2, Profile{});
  EXPECT_FLOAT_EQ(net.tunnelDiameter(Tunnel{.road = bare}), 2.0f);
}

TEST(NetworkOps, ClearKeepsCountryRoutesLibraryAndUnderlays) {
  Network net;
  net.country = "DE";
  net.attribution = "OSM";
  net.routes.push_back(Route{});
  net.library.push_back(twoOpposingLanes());
  net.underlays.push_back(Underlay{.name = "photo"});
  net.geoOrigin.valid = true;
  net.geoOrigin.scale = 2.0;
  net.addNode({1, 2, 3});
  net.scenarios.emplace_back();
  net.terrain.resX = 17;
  net.terrain.mutableHeights()[0] = 5.0f;
  // Brings the stored range up to the sample of 5 first, so that the maxHeight of 0 after clear()
  // shows a real reset.
  net.terrain.updateHeightRange();
  net.clear();
  EXPECT_EQ(net.country, "DE");
  EXPECT_EQ(net.routes.size(), 1u);
  EXPECT_EQ(net.library.size(), 1u);
  EXPECT_EQ(net.underlays.size(), 1u);
  EXPECT_TRUE(net.attribution.empty());
  EXPECT_FALSE(net.geoOrigin.valid);
  EXPECT_EQ(net.geoOrigin.scale, 1.0);
  EXPECT_TRUE(net.nodes.empty());
  EXPECT_TRUE(net.scenarios.empty());
  EXPECT_EQ(net.terrain.resX, 513);
  EXPECT_TRUE(net.terrain.heights.empty());
  EXPECT_EQ(net.terrain.maxHeight, 0.0f);
  // The counter starts over too, although the routes, library and underlays are kept.
  EXPECT_EQ(net.nextId, 1u);
}

TEST(NetworkOps, TranslateMovesPlacedThingsOnly) {
  Network net;
  uint32_t n1 = net.addNode({0, 0, 0}), n2 = net.addNode({10, 0, 0});
  uint32_t r = net.addRoad(n1, n2, twoOpposingLanes());
  net.findRoad(r)->ctrl.push_back({5, 0, 1});
  net.props.push_back({.id = net.nextId++, .pos = {1, 1, 1}});
  // Road 0 means the decal stands free and is placed by pos, so it moves. The next one hangs on a
  // road and follows it through s, so its pos must stay.
  net.decals.push_back({.id = net.nextId++, .road = 0, .pos = {2, 0, 2}});
  net.decals.push_back({.id = net.nextId++, .road = r, .s = 3, .pos = {0, 0, 0}});
  net.signs.push_back({.id = net.nextId++, .road = r, .s = 4});

  net.translate({10, 0, -5});
  EXPECT_EQ(net.nodes[1].pos, vec3(20, 0, -5));
  EXPECT_EQ(net.roads[0].ctrl[0], vec3(15, 0, -4));
  EXPECT_EQ(net.props[0].pos, vec3(11, 1, -4));
  EXPECT_EQ(net.decals[0].pos, vec3(12, 0, -3));
  EXPECT_EQ(net.decals[1].pos, vec3(0, 0, 0));  // placed by (s, t)
  EXPECT_EQ(net.signs[0].s, 4.0f);
  // The terrain grid moves by its origin, from -512 to -502 in x and to -517 in z, without
  // touching a sample.
  EXPECT_EQ(net.terrain.originX, -502.0f);
  EXPECT_EQ(net.terrain.originZ, -517.0f);
  EXPECT_TRUE(net.terrain.heights.empty());  // d.y = 0 leaves the grid alone
}

TEST(NetworkOps, TranslateUpLiftsHeightsAndWaterButNotDryCells) {
  Network net;
  net.terrain.resX = net.terrain.resZ = 3;
  // A raw pointer into the samples, used only before the copy below is taken. Once two maps share
  // the array, a write through an old pointer would show in both.
  float* w = net.terrain.mutableWater();
  w[4] = 2.0f;
  net.terrain.mutableHeights()[0] = -3.0f;
  net.terrain.updateHeightRange();
  Network before = net;
  net.translate({0, 1, 0});
  EXPECT_EQ(net.terrain.heights[0], -2.0f);
  // This sample was never set and stood at 0, so the lift applies to the whole grid. The range
  // moves along, from -3..0 to -2..1.
  EXPECT_EQ(net.terrain.heights[1], 1.0f);
  EXPECT_EQ(net.terrain.water[4], 3.0f);
  EXPECT_TRUE(std::isnan(net.terrain.water[0]));
  EXPECT_EQ(net.terrain.minHeight, -2.0f);
  EXPECT_EQ(net.terrain.maxHeight, 1.0f);
  // The copy taken before keeps its own samples.
  EXPECT_EQ(before.terrain.heights[0], -3.0f);
  EXPECT_EQ(before.terrain.water[4], 2.0f);
}

// A split is kept only with exactly three road ends and a trunk that is one of those roads. Each
// bad node breaks one of these rules, and clearing it must also zero the side offsets of the roads
// at that node.
TEST(NetworkOps, TidySplits) {
  Network net;
  // Three split nodes that must be cleared and one valid split.
  auto makeNode = [&](float x) { return net.addNode({x, 0, 0}); };
  uint32_t four = makeNode(0), noTrunk = makeNode(100), goneTrunk = makeNode(200),
           good = makeNode(300);
  auto spoke = [&](uint32_t centre, float dx) {
    // The centre's x is read before makeNode() adds a node, which may move the node table and
    // leave the pointer from findNode() dangling.
    uint32_t end = makeNode(net.findNode(centre)->pos.x + dx);
    return net.addRoad(centre, end, twoOpposingLanes());
  };
  for (int i = 0; i < 4; ++i) spoke(four, 10.0f + i);
  uint32_t t1 = spoke(noTrunk, 10), t2 = spoke(noTrunk, 11), t3 = spoke(noTrunk, 12);
  (void)t1;
  (void)t2;
  (void)t3;
  spoke(goneTrunk, 10);
  spoke(goneTrunk, 11);
  spoke(goneTrunk, 12);
  // Also gives the node four a fifth road. Its trunk is one of its own roads, so the count alone
  // makes that split invalid.
  uint32_t elsewhere = spoke(four, 20);  // a road that does not end at goneTrunk
  uint32_t g1 = spoke(good, 10);
  spoke(good, 11);
  // One road ends at the good split with its b end.
  uint32_t gin = net.addRoad(makeNode(250), good, twoOpposingLanes());

  // Offsets belong to a road's end, so a road starting at the node gets offA and one ending there
  // gets offB. The differing signs let the final checks tell the two apart.
  auto markSplit = [&](uint32_t node, uint32_t trunk) {
    Node* n = net.findNode(node);
    n->split = true;
    n->trunk = trunk;
    for (Road& r : net.roads) {
      if (r.a == node) r.offA = 1.5f;
      if (r.b == node) r.offB = -1.5f;
    }
  };
  markSplit(four, net.roadsAtNode(four)[0]);
  markSplit(noTrunk, 0);
  markSplit(goneTrunk, elsewhere);
  markSplit(good, g1);

  net.tidySplits();
  for (uint32_t id : {four, noTrunk, goneTrunk}) {
    const Node* n = net.findNode(id);
    EXPECT_FALSE(n->split) << id;
    EXPECT_EQ(n->trunk, 0u) << id;
    for (const Road& r : net.roads) {
      if (r.a == id) {
        EXPECT_EQ(r.offA, 0.0f);
      }
      if (r.b == id) {
        EXPECT_EQ(r.offB, 0.0f);
      }
    }
  }
  const Node* g = net.findNode(good);
  EXPECT_TRUE(g->split);
  EXPECT_EQ(g->trunk, g1);
  EXPECT_EQ(net.findRoad(g1)->offA, 1.5f);
  EXPECT_EQ(net.findRoad(gin)->offB, -1.5f);
}

TEST(NetworkCopy, CopyIsDeepExceptTerrainArrays) {
  Network net;
  uint32_t n1 = net.addNode({0, 0, 0}), n2 = net.addNode({10, 0, 0});
  net.addRoad(n1, n2, twoOpposingLanes());
  net.scenarios.emplace_back();
  net.scenarios[0].actors.emplace_back();
  net.underlays.push_back(Underlay{.note = "placed by hand"});
  net.terrain.mutableHeights()[7] = 4.0f;

  Network copy = net;
  copy.roads[0].profile.lanes[0].width = 9.0f;
  copy.scenarios[0].actors[0].name = "Ego";
  EXPECT_EQ(net.roads[0].profile.lanes[0].width, 3.5f);
  EXPECT_EQ(net.scenarios[0].actors[0].name, "NPC");
  EXPECT_EQ(copy.underlays[0].note, "placed by hand");
  EXPECT_EQ(copy.terrain.heights.data(), net.terrain.heights.data());
  // The two owners are net and copy; reading samples adds none, and only a write through a mutable
  // accessor splits them.
  EXPECT_EQ(net.terrain.heights.useCount(), 2);

  Network& self = copy;
  copy = self;  // self-assignment changes nothing
  EXPECT_EQ(copy.roads.size(), 1u);
  EXPECT_EQ(copy.terrain.heights[7], 4.0f);

  Network moved = std::move(copy);
  EXPECT_EQ(moved.roads.size(), 1u);
  // The move handed copy's share to moved, so there are still two owners. A count of 3 would mean
  // that the moved-from map kept its hold on the samples.
  EXPECT_EQ(net.terrain.heights.useCount(), 2);
}

// ---- Running out of ids ----------------------------------------------------------

namespace {

// Two raised two-lane roads in line, 0 -> 200 (with a control point) ->
// 400, and a free one-lane road beside the first; ids from 1.
struct IdMap {
  Network net;
  uint32_t first = 0, second = 0, side = 0, middle = 0;
};

// The ids are fixed by the order of the calls: nodes 1 to 3, the roads first and second 4 and 5,
// the side road's nodes 6 and 7, side 8 and the tunnel 9. The table below relies on this where it
// joins nodes 1 and 3 by number.
IdMap idMap() {
  IdMap m;
  Network& net = m.net;
  const uint32_t a = net.addNode({0, 20, 0});
  m.middle = net.addNode({200, 20, 0});
  const uint32_t c = net.addNode({400, 20, 0});
  Profile wide = twoOpposingLanes();
  // Four lanes, two each way: lanes 0 and 1 run against the road, 2 and 3 along it.
  wide.lanes.resize(4);
  wide.lanes[1].dir = -1;
  wide.lanes[2].dir = wide.lanes[3].dir = 1;
  m.first = net.addRoad(a, m.middle, wide);
  net.findRoad(m.first)->ctrl.push_back({100, 20, 0});
  m.second = net.addRoad(m.middle, c, wide);
  Profile one;
  one.lanes.resize(1);
  one.lanes[0].dir = 1;
  // Ends at z = 12, beside the point 60 along the first road, which is where the merge edits
  // attach it.
  m.side = net.addRoad(net.addNode({60, 20, 40}), net.addNode({60, 20, 12}), one);
  net.tunnels.push_back({net.nextId++, m.first, 0.0f, 200.0f, 0.0f, false});
  return m;
}

struct IdEdit {
  const char* name;
  uint64_t left;  // ids left, fewer than the edit needs
  bool named;     // the refusal comes with the text
  // True when the edit went ahead.
  bool (*run)(IdMap& m, std::string* error);
};

// Where one or more ids are left, the edit could start and then run dry halfway. Such rows demand
// that it counts what it needs before it touches the map. A result of 0, whether an id or a count,
// stands for a refusal.
const IdEdit kIdEdits[] = {
    {"add node", 0, false,
     [](IdMap& m, std::string*) {
       return m.net.addNode({1, 2, 3}) != 0;
     }},
    {"add road", 0, false,
     [](IdMap& m, std::string*) { return m.net.addRoad(1, 3, Profile{}) != 0; }},
    {"split road", 1, false,
     [](IdMap& m, std::string*) { return m.net.splitRoad(m.second, 50.0f) != 0; }},
    {"join roads", 0, false,
     [](IdMap& m, std::string*) { return m.net.joinRoadsAt(m.middle) != 0; }},
    {"auto piers", 1, false,
     [](IdMap& m, std::string*) { return m.net.autoPiers(m.second, 24.0f) > 0; }},
    {"auto barriers", 1, false,
     [](IdMap& m, std::string*) { return m.net.autoBarriers(m.first, 0) > 0; }},
    {"auto tunnels", 0, false, [](IdMap& m, std::string*) { return m.net.autoTunnels() > 0; }},
    {"lane direction", 1, false,
     [](IdMap& m, std::string*) { return m.net.setLaneDirection(m.middle, m.first, 0, 1) != 0; }},
    {"merge road end", 2, true,
     [](IdMap& m, std::string* error) {
       return m.net.mergeRoadEnd(m.side, 1, m.first, 60.0f, error) != 0;
     }},
    {"branch road", 3, true,
     [](IdMap& m, std::string* error) {
       return m.net.branchRoad(m.second, 3, 100.0f, {{330, 20, 30}}, error) != 0;
     }},
    {"remove split branch", 0, false,
     [](IdMap& m, std::string*) {
       // The merge in prepared() attached the side road by its b end, so that node is the split to
       // take apart.
       const uint32_t node = m.net.findRoad(m.side)->b;
       return m.net.removeSplitBranch(node, m.side) != 0;
     }},
};

}  // namespace

TEST(NetworkIds, EditsRefuseWhenIdsRunOutAndChangeNothing) {
  for (const IdEdit& e : kIdEdits) {
    SCOPED_TRACE(e.name);
    // Builds a new map on each call, since the trial run changes the one it gets. The merge also
    // has to happen here, while ids are still plentiful.
    auto prepared = [&e] {
      IdMap m = idMap();
      // The split to take apart again.
      if (std::string(e.name) == "remove split branch") {
        EXPECT_NE(m.net.mergeRoadEnd(m.side, 1, m.first, 60.0f), 0u);
      }
      return m;
    };
    IdMap roomy = prepared();
    // Without this trial, an edit that fails for some other reason would pass as a proper refusal.
    EXPECT_TRUE(e.run(roomy, nullptr)) << "the edit must work while ids are left";

    IdMap m = prepared();
    // Leaves exactly e.left ids: with 1 left nextId is kLastId itself, with 0 it is one past it.
    m.net.nextId = Network::kLastId + 1 - uint32_t(e.left);
    // Taken after nextId is set, because sameMap() compares the counter as well.
    const Network before = m.net;
    std::string error;
    EXPECT_FALSE(e.run(m, &error));
    EXPECT_TRUE(sameMap(before, m.net));
    if (e.named) {
      EXPECT_EQ(error, m.net.noIdLeftText());
    }
  }
}

// The last id is 4294967294, one below the largest 32-bit value, so the counter can step past it
// without wrapping. A refused call returns 0 and must leave the counter there: one more step would
// wrap it to 0 and ids would be handed out twice.
TEST(NetworkIds, TheLastIdIsHandedOutAndNothingAfterIt) {
  Network net;
  net.nextId = Network::kLastId;
  EXPECT_TRUE(net.idsLeft(1));
  EXPECT_FALSE(net.idsLeft(2));
  EXPECT_EQ(net.addNode({0, 0, 0}), Network::kLastId);
  EXPECT_EQ(net.addNode({0, 0, 0}), 0u);
  EXPECT_EQ(net.nextId, 4294967295u);
  EXPECT_EQ(net.noIdLeftText(), "no id left after id 4294967294");
}
