/*
 * Runs single fixes on small maps and checks both the returned flag and what became of the
 * network. Tests mostly edit the network directly, then call the local fix helper, which rebuilds
 * the cache and hands one action to applyFix. Two tests compare the whole map as JSON text, to
 * show that a refused fix changes nothing. Ids are written out as numbers: in straight() the road
 * is 3 and node 1 is one of its ends.
 */
#include <gtest/gtest.h>

#include "files/map_file.h"
#include "geometry/junction_topology.h"
#include "validate_maps.h"

using namespace tarvane;

namespace {

constexpr float kSpacing = 24.0f;

// Builds first, so that edits a test made on the network reach the cache. A test that needs the
// cache to be out of step with the network has to call applyFix itself.
bool fix(CheckMap& m, int32_t kind, uint32_t id, uint32_t id2 = 0, int32_t lane = -1,
         float value = 0.0f, vec3 point = vec3(0.0f), uint32_t* created = nullptr) {
  m.build();
  return applyFix(m.net, m.cache, makeFix(kind, "", id, id2, lane, value, point), kSpacing,
                  created);
}

CheckMap straight(float length = 50.0f, float y = 0.0f) {
  CheckMap m;
  m.road(vec3(0.0f, y, 0.0f), vec3(length, y, 0.0f));
  m.build();
  return m;
}

}  // namespace

TEST(ApplyFix, ToolKindsAndUnknownKindsChangeNothing) {
  CheckMap m = straight();
  const std::string before = mapToJsonText(m.net, -1, false);
  // Kinds 0, 18 and 19 are those for which opensEditor() is true; 24 and -1 lie outside the range
  // of kinds.
  for (int32_t kind : {0, 18, 19, 24, -1}) {
    EXPECT_FALSE(fix(m, kind, 3)) << kind;
    EXPECT_EQ(mapToJsonText(m.net, -1, false), before) << kind;
  }
}

TEST(ApplyFix, MissingElementsGiveFalse) {
  CheckMap m = straight();
  for (int32_t kind = 1; kind <= 23; ++kind) {
    if (kind == 18 || kind == 19) continue;
    EXPECT_FALSE(fix(m, kind, 999, 998, 0, 1.0f)) << kind;
  }
  EXPECT_EQ(m.net.roads.size(), 1u);
}

TEST(ApplyFix, JoiningCrossingRoads) {
  CheckMap m = crossingRoads();
  // The action comes from a second map built the same way, so its road ids and point fit m as
  // well.
  const FixAction action = crossingRoads().run(checkCrossings)[0].fixes[0];
  uint32_t created = 0;
  ASSERT_TRUE(applyFix(m.net, m.cache, action, kSpacing, &created));
  ASSERT_NE(created, 0u);
  // Both roads are cut at the crossing, so four road ends meet in the new node.
  EXPECT_EQ(m.net.nodeDegree(created), 4);
  const Node* n = m.net.findNode(created);
  EXPECT_NEAR(n->pos.x, 0.0f, 0.05f);
  EXPECT_NEAR(n->pos.z, 0.0f, 0.05f);
  m.build();
  EXPECT_TRUE(withCode(m.run(checkCrossings), "crossing-no-junction").empty());
}

TEST(ApplyFix, AFailedSecondSplitLeavesTheMapAsItWas) {
  CheckMap m = crossingRoads();
  FixAction action = m.run(checkCrossings)[0].fixes[0];
  // The second road is gone from the map but not from the cache: its split fails.
  m.net.roads.erase(m.net.roads.begin() + 1);
  // Taken after the erase, so the comparison sees only what applyFix did: a first split left in
  // place would show up here.
  const std::string before = mapToJsonText(m.net, -1, false);
  uint32_t created = 0;
  EXPECT_FALSE(applyFix(m.net, m.cache, action, kSpacing, &created));
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(mapToJsonText(m.net, -1, false), before);
}

TEST(ApplyFix, LaneAndNodeKinds) {
  CheckMap m = straight();
  Road& r = *m.net.findRoad(3);
  r.profile.lanes[1].turns = 2;
  // Kind 2 clears the turns of one lane, chosen by index. The index must lie in 0 to size - 1: the
  // calls below try one past the end and -1, and both are refused.
  EXPECT_TRUE(fix(m, 2, 3, 0, 1));
  EXPECT_EQ(m.net.findRoad(3)->profile.lanes[1].turns, 0);
  EXPECT_FALSE(fix(m, 2, 3, 0, int32_t(r.profile.lanes.size())));
  EXPECT_FALSE(fix(m, 2, 3, 0, -1));

  const std::vector<int32_t> dirs = [&] {
    std::vector<int32_t> d;
    for (const ProfileLane& l : m.net.findRoad(3)->profile.lanes) d.push_back(l.dir);
    return d;
  }();
  // Two runs must bring every dir back to the value noted above, so this fix has to be its own
  // inverse.
  EXPECT_TRUE(fix(m, 4, 3));
  EXPECT_TRUE(fix(m, 4, 3));
  for (size_t i = 0; i < dirs.size(); ++i)
    EXPECT_EQ(m.net.findRoad(3)->profile.lanes[i].dir, dirs[i]);

  EXPECT_FALSE(fix(m, 12, 3, 0, 5, 3.0f));
  // Kind 12 takes the new width from the value argument.
  EXPECT_TRUE(fix(m, 12, 3, 0, 1, 3.0f));
  EXPECT_EQ(m.net.findRoad(3)->profile.lanes[1].width, 3.0f);

  Node& node = *m.net.findNode(1);
  node.banned = {{3, 7}, {7, 3}, {8, 9}};
  // For kind 3 the lane argument is no index but picks the side of the banned (from, to) pairs: -2
  // drops those ending in road 3, here {7, 3}, and -1 those starting from it, here {3, 7}. The
  // pair {8, 9} names other roads and stays. With nothing left to drop, the last call gives false.
  EXPECT_TRUE(fix(m, 3, 1, 3, -2));  // into road 3
  EXPECT_EQ(m.net.findNode(1)->banned,
            (std::vector<std::pair<uint32_t, uint32_t>>{{3, 7}, {8, 9}}));
  EXPECT_TRUE(fix(m, 3, 1, 3, -1));  // out of road 3
  EXPECT_EQ(m.net.findNode(1)->banned, (std::vector<std::pair<uint32_t, uint32_t>>{{8, 9}}));
  EXPECT_FALSE(fix(m, 3, 1, 3, -1));

  m.net.findNode(1)->manualLinks = true;
  m.net.findNode(1)->links = {LaneLink{3, 3, 0, 0}};
  // Kind 1 goes back to automatic connections: it clears the flag and the links together. The
  // second call finds the flag already off and gives false.
  EXPECT_TRUE(fix(m, 1, 1));
  EXPECT_FALSE(m.net.findNode(1)->manualLinks);
  EXPECT_TRUE(m.net.findNode(1)->links.empty());
  EXPECT_FALSE(fix(m, 1, 1));

  m.net.findNode(1)->rules = {ApproachRule{3, 2}};
  EXPECT_TRUE(fix(m, 6, 1));
  EXPECT_TRUE(m.net.findNode(1)->rules.empty());
}

TEST(ApplyFix, StaleConnectionsAreRemovedOnly) {
  CheckMap m;
  const uint32_t c = m.node(0.0f, 0.0f, 0.0f);
  for (const vec3& e : {vec3(-50.0f, 0.0f, 0.0f), vec3(50.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 50.0f)})
    m.net.addRoad(c, m.net.addNode(e), street());
  m.build();
  Node& node = *m.net.findNode(c);
  node.manualLinks = true;
  node.links = automaticLaneLinks(m.net, m.cache, c);
  const std::vector<LaneLink> good = node.links;
  EXPECT_TRUE(fix(m, 5, c));  // all still fit: true, nothing removed
  EXPECT_EQ(m.net.findNode(c)->links.size(), good.size());
  // Ids run on from node 1, a node and a road for each arm, so the roads are 3, 5 and 7. This link
  // names two real roads, and it is lane 9 that makes it stale.
  m.net.findNode(c)->links.push_back(LaneLink{3, 5, 9, 9});
  EXPECT_TRUE(fix(m, 5, c));
  EXPECT_EQ(m.net.findNode(c)->links.size(), good.size());
}

TEST(ApplyFix, RoadRemovals) {
  CheckMap m;
  const uint32_t a = m.node(0.0f, 0.0f, 0.0f);
  const uint32_t b = m.node(50.0f, 0.0f, 0.0f);
  const uint32_t c = m.node(50.5f, 0.0f, 0.0f);
  const uint32_t d = m.node(100.0f, 0.0f, 0.0f);
  m.net.addRoad(a, b, street());
  const uint32_t tiny = m.net.addRoad(b, c, street());
  m.net.addRoad(c, d, street());
  // The road is only 0.5 long. Its ends must be joined when it goes, or the roads from a and to d
  // would no longer meet; b then counts those two.
  EXPECT_TRUE(fix(m, 8, tiny));
  EXPECT_EQ(m.net.roads.size(), 2u);
  EXPECT_EQ(m.net.nodeDegree(b), 2);  // c merged into b
  EXPECT_EQ(m.net.findNode(c), nullptr);

  CheckMap lone = straight(0.5f);
  // No other road uses the two end nodes, so kind 9 takes them out with the road.
  EXPECT_TRUE(fix(lone, 9, 3));
  EXPECT_TRUE(lone.net.roads.empty());
  EXPECT_TRUE(lone.net.nodes.empty());
}

TEST(ApplyFix, SmoothingAndEvenGrade) {
  CheckMap m;
  const uint32_t r = m.road(vec3(0.0f), vec3(100.0f, 10.0f, 0.0f));
  m.net.findRoad(r)->ctrl = {vec3(25.0f, 7.0f, 0.0f), vec3(50.0f, 1.0f, 0.0f)};
  EXPECT_TRUE(fix(m, 11, r));
  // The grade is even over distance, not over the number of points: a rise of 10 over 100 gives
  // 2.5 at x = 25 and 5 at x = 50.
  EXPECT_NEAR(m.net.findRoad(r)->ctrl[0].y, 2.5f, 1e-4f);
  EXPECT_NEAR(m.net.findRoad(r)->ctrl[1].y, 5.0f, 1e-4f);

  CheckMap one;
  const uint32_t s = one.road(vec3(0.0f), vec3(100.0f, 0.0f, 0.0f));
  one.net.findRoad(s)->ctrl = {vec3(50.0f, 3.0f, 16.0f)};
  EXPECT_TRUE(fix(one, 10, s));
  // Halfway to the chord four times: 16 / 2^4 = 1; the height stays.
  EXPECT_NEAR(one.net.findRoad(s)->ctrl[0].z, 1.0f, 1e-4f);
  EXPECT_EQ(one.net.findRoad(s)->ctrl[0].y, 3.0f);
  CheckMap plain = straight();
  EXPECT_FALSE(fix(plain, 10, 3));
}

TEST(ApplyFix, TrimsLimitsAndBanking) {
  CheckMap m = straight();
  const float L = m.cache.findRoad(3)->curve.length;
  Tunnel t;
  t.id = 40;
  t.road = 3;
  t.s0 = -3.0f;
  t.s1 = L + 2.0f;
  m.net.tunnels.push_back(t);
  Barrier b;
  b.id = 41;
  b.road = 3;
  b.s0 = 5.0f;
  b.s1 = L + 9.0f;
  m.net.barriers.push_back(b);
  // Trimming clamps each end to 0..L on its own: the tunnel's -3 and L + 2 become 0 and L, while
  // the barrier's start at 5 is inside and stays.
  EXPECT_TRUE(fix(m, 16, 40));
  EXPECT_EQ(m.net.findTunnel(40)->s0, 0.0f);
  EXPECT_EQ(m.net.findTunnel(40)->s1, L);
  EXPECT_TRUE(fix(m, 17, 41));
  EXPECT_EQ(m.net.findBarrier(41)->s0, 5.0f);
  EXPECT_EQ(m.net.findBarrier(41)->s1, L);
  EXPECT_TRUE(fix(m, 15, 40));
  EXPECT_EQ(m.net.findTunnel(40), nullptr);

  std::vector<size_t> drivable;
  Road& r = *m.net.findRoad(3);
  for (size_t i = 0; i < r.profile.lanes.size(); ++i)
    if (r.profile.lanes[i].isDrivable()) drivable.push_back(i);
  // Stops the test here if the count differs, since the lines below index both entries.
  ASSERT_EQ(drivable.size(), 2u);
  r.profile.lanes[drivable[0]].speed = 70.0f;
  r.profile.lanes[drivable[1]].speed = 40.0f;
  // The value is an upper limit: 70 comes down to 50 and 40 stays. A second run finds no lane
  // above 50 and gives false.
  EXPECT_TRUE(fix(m, 20, 3, 0, -1, 50.0f));
  EXPECT_EQ(m.net.findRoad(3)->profile.lanes[drivable[0]].speed, 50.0f);
  EXPECT_EQ(m.net.findRoad(3)->profile.lanes[drivable[1]].speed, 40.0f);
  EXPECT_FALSE(fix(m, 20, 3, 0, -1, 50.0f));

  EXPECT_TRUE(fix(m, 21, 3));
  EXPECT_EQ(m.net.findRoad(3)->bankMode, int32_t(BankAutomatic));
  EXPECT_FALSE(fix(m, 21, 3));

  EXPECT_TRUE(fix(m, 13, 3));
}

TEST(ApplyFix, PiersForARaisedRoad) {
  CheckMap m = straight(60.0f, 6.0f);
  // The road lies at height 6, so piers are added and the check falls silent; the level road at
  // height 0 gets none and the fix gives false.
  EXPECT_TRUE(fix(m, 14, 3));
  EXPECT_FALSE(m.net.piers.empty());
  EXPECT_TRUE(withCode(m.run(checkGeometry), "unsupported-bridge").empty());
  CheckMap level = straight();
  EXPECT_FALSE(fix(level, 14, 3));
}
