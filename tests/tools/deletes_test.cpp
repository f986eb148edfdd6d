/*
 * Checks the edits that remove, detach, join or turn parts of a road network. They work on a
 * Network and a GeoCache together: the network loses or gains the items, and the cache's dirty
 * sets record which roads and nodes changed, including ids that no longer exist. Many cases
 * concern lists of indices, because removing one entry shifts those after it and the order of
 * removal decides what is left. Others check that an edit which cannot be done in full leaves the
 * network as it was.
 */
#include "tools/deletes.h"

#include <gtest/gtest.h>

#include <string>

#include "support/builders.h"
#include "support/item_refs.h"
#include "support/pick_map.h"

using namespace tarvane;

namespace {

// The three components are checked separately with EXPECT, so one failure still reports the
// others, labelled with what.
void expectNear(vec3 a, vec3 b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// A straight road along +x with curve points at x = 10, 20, 30, 40, 50.
struct PointsRoad {
  Network net;
  GeoCache cache;
  uint32_t road = 0;
  PointsRoad() {
    // The two addNode arguments may be evaluated in either order. That affects only which node
    // gets the lower id, since each result still goes to its own end of the road.
    road = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(60.0f, 0.0f, 0.0f)), driving(2));
    // The point at x = 10 * i has index i - 1, so index 2 means x = 30 in the tests below.
    for (int i = 1; i <= 5; ++i) net.findRoad(road)->ctrl.push_back(vec3(10.0f * i, 0.0f, 0.0f));
  }
  // Each point has its own x, so the list of x values shows which points are left and in what
  // order.
  std::vector<float> xs() const {
    std::vector<float> out;
    for (const vec3& p : net.findRoad(road)->ctrl) out.push_back(p.x);
    return out;
  }
};

}  // namespace

TEST(DeleteItem, EachKindLeavesItsTableAndTheRest) {
  // The id is a pointer to a member of PickMap, because the table is written before the map of
  // each case exists. Deleting the intersection takes 4 of 10 nodes and 3 of 6 roads, along with
  // the sign, decal and area; deleting roadE takes its far node and the decal. The last case
  // passes a road's id as a sign id, which matches no sign, so the full counts remain.
  struct Case {
    const char* name;
    int32_t kind;
    uint32_t PickMap::*id;
    int32_t index;
    // Table sizes after: nodes, roads, signs, decals, props, piers, barriers, tunnels, areas.
    size_t sizes[9];
  };
  // The map: 10 nodes, 6 roads and one of each road object.
  const Case cases[] = {
      {"intersection", ItemNode, &PickMap::centre, -1, {6, 3, 0, 0, 1, 1, 1, 1, 0}},
      {"road", ItemRoad, &PickMap::roadE, -1, {9, 5, 1, 0, 1, 1, 1, 1, 1}},
      {"sign", ItemSign, &PickMap::sign, -1, {10, 6, 0, 1, 1, 1, 1, 1, 1}},
      {"decal", ItemDecal, &PickMap::decal, -1, {10, 6, 1, 0, 1, 1, 1, 1, 1}},
      {"prop", ItemProp, &PickMap::prop, -1, {10, 6, 1, 1, 0, 1, 1, 1, 1}},
      {"pier", ItemPier, &PickMap::pier, -1, {10, 6, 1, 1, 1, 0, 1, 1, 1}},
      {"barrier", ItemBarrier, &PickMap::barrier, -1, {10, 6, 1, 1, 1, 1, 0, 1, 1}},
      {"tunnel", ItemTunnel, &PickMap::tunnel, -1, {10, 6, 1, 1, 1, 1, 1, 0, 1}},
      {"area", ItemArea, &PickMap::area, -1, {10, 6, 1, 1, 1, 1, 1, 1, 0}},
      {"nothing", ItemNone, &PickMap::roadE, -1, {10, 6, 1, 1, 1, 1, 1, 1, 1}},
      {"a gone sign", ItemSign, &PickMap::roadE, -1, {10, 6, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    PickMap m(false);
    m.cache.dirtyRoads.clear();
    m.cache.dirtyNodes.clear();
    deleteItem(m.net, m.cache, ItemRef{c.kind, m.*c.id, c.index});
    const Network& n = m.net;
    // The order has to match the sizes column of the table, since the two arrays are compared
    // index by index.
    const size_t got[9] = {n.nodes.size(),    n.roads.size(),   n.signs.size(),
                           n.decals.size(),   n.props.size(),   n.piers.size(),
                           n.barriers.size(), n.tunnels.size(), n.areas.size()};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], c.sizes[i]) << c.name << " table " << i;
  }
  // The intersection takes every road ending there and the nodes they leave alone.
  PickMap m(false);
  deleteItem(m.net, m.cache, nodeRef(m.centre));
  for (uint32_t gone : {m.centre, m.west, m.east, m.south})
    EXPECT_EQ(m.net.findNode(gone), nullptr);
  for (uint32_t gone : {m.roadW, m.roadE, m.roadS}) {
    EXPECT_EQ(m.net.findRoad(gone), nullptr);
    EXPECT_TRUE(m.cache.dirtyRoads.count(gone));  // its geometry goes too
  }
}

TEST(DeleteItem, ALaneGoesOnlyWhileItsRoadKeepsAnother) {
  Network net;
  GeoCache cache;
  const uint32_t one =
      net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(50, 0, 0)), driving(1));
  const uint32_t two =
      net.addRoad(net.addNode(vec3(0, 0, 9)), net.addNode(vec3(50, 0, 9)), driving(2));
  // The only lane of a road is kept, so this call has to leave the count at 1.
  deleteItem(net, cache, ItemRef{ItemLane, one, 0});
  EXPECT_EQ(net.findRoad(one)->profile.lanes.size(), 1u);
  deleteItem(net, cache, ItemRef{ItemLane, two, 1});
  EXPECT_EQ(net.findRoad(two)->profile.lanes.size(), 1u);
  EXPECT_TRUE(cache.dirtyRoads.count(two));
}

TEST(DeleteItem, ASplitLeftWithTwoEndsIsNoSplitAnyMore) {
  Network net;
  GeoCache cache;
  // Three roads meet at s: the trunk, its continuation and the branch. Removing the branch leaves
  // two, and the split flag has to be cleared with it.
  const uint32_t s = net.addNode(vec3(50, 0, 0));
  const uint32_t trunk = net.addRoad(net.addNode(vec3(0.0f)), s, driving(2));
  net.addRoad(s, net.addNode(vec3(100, 0, 0)), driving(2));
  const uint32_t branch = net.addRoad(s, net.addNode(vec3(100, 0, 10)), driving(1));
  Node& split = *net.findNode(s);
  split.split = true;
  split.trunk = trunk;
  deleteItem(net, cache, ItemRef{ItemRoad, branch, -1});
  EXPECT_FALSE(net.findNode(s)->split);
  EXPECT_TRUE(cache.dirtyNodes.count(s));
}

// The result must not depend on the order of the list. Taking {1, 3, 4} one by one as written
// would go wrong: after index 1 is gone, index 3 is x = 50 and index 4 no longer exists, which
// leaves 10, 30 and 40 instead of 10 and 30.
TEST(DeletePoints, RemovesExactlyTheChosenPointsInAnyOrder) {
  struct Case {
    const char* name;
    std::vector<int32_t> indices;
    std::vector<float> left;
  };
  // A duplicate has to count once: removing index 2 twice would take x = 30 and then x = 40, which
  // had moved into its place. An index past the end is ignored, while the valid one beside it
  // still counts.
  const Case cases[] = {
      {"ascending", {1, 3, 4}, {10, 30}},
      {"descending", {4, 3, 1}, {10, 30}},
      {"mixed", {3, 1, 4}, {10, 30}},
      {"one listed twice", {2, 1, 2}, {10, 40, 50}},
      {"an index past the end", {0, 9}, {20, 30, 40, 50}},
  };
  for (const Case& c : cases) {
    PointsRoad m;
    std::vector<ItemRef> list;
    for (int32_t i : c.indices) list.push_back(pointRef(m.road, i));
    deletePoints(m.net, m.cache, list);
    EXPECT_EQ(m.xs(), c.left) << c.name;
  }
}

TEST(DeletePoints, NodesGoWithTheirRoadsAfterTheCurvePoints) {
  PointsRoad m;
  // The end node's id is read now, because the road it comes from is gone after the call.
  const uint32_t end = m.net.findRoad(m.road)->b;
  const uint32_t other =
      m.net.addRoad(m.net.addNode(vec3(0, 0, 30)), m.net.addNode(vec3(60, 0, 30)), driving(1));
  m.net.findRoad(other)->ctrl = {vec3(20, 0, 30), vec3(40, 0, 30)};
  // The node first in the list; the road it removes holds listed points too.
  deletePoints(
      m.net, m.cache,
      {nodeRef(end), pointRef(other, 0), pointRef(m.road, 2), ItemRef{ItemRoad, other, -1}});
  EXPECT_EQ(m.net.findRoad(m.road), nullptr);
  EXPECT_EQ(m.net.findNode(end), nullptr);
  ASSERT_NE(m.net.findRoad(other), nullptr);  // a road in the list is no point
  // Only index 0, x = 20, was listed for this road, so the point at 40 is the one left.
  ASSERT_EQ(m.net.findRoad(other)->ctrl.size(), 1u);
  EXPECT_EQ(m.net.findRoad(other)->ctrl[0].x, 40.0f);
}

TEST(DeleteLanes, HighestLaneFirstAndNeverTheLastOfARoad) {
  Network net;
  GeoCache cache;
  const uint32_t a = net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(50, 0, 0)), driving(3));
  const uint32_t b =
      net.addRoad(net.addNode(vec3(0, 0, 9)), net.addNode(vec3(50, 0, 9)), driving(2));
  net.findRoad(a)->profile.lanes[0].width = 2.0f;  // tells lane 0 apart
  // On road a, lane 2 has to go before lane 1; the other way round, index 2 would no longer exist
  // and two lanes would stay. On road b both lanes are listed: lane 1 goes, and lane 0 is then the
  // last one and is kept.
  deleteLanes(net, cache,
              {ItemRef{ItemLane, b, 0}, ItemRef{ItemLane, a, 1}, ItemRef{ItemLane, b, 1},
               ItemRef{ItemLane, a, 2}});
  ASSERT_EQ(net.findRoad(a)->profile.lanes.size(), 1u);
  // The changed width shows that the remaining lane is the former lane 0.
  EXPECT_EQ(net.findRoad(a)->profile.lanes[0].width, 2.0f);
  EXPECT_EQ(net.findRoad(b)->profile.lanes.size(), 1u);
}

TEST(DetachRoads, NewNodesStepTowardsEachRoadsNextPoint) {
  Network net;
  GeoCache cache;
  const uint32_t n = net.addNode(vec3(0.0f, 2.0f, 0.0f));
  // The first road stays attached to n and the others get new nodes. The roads run both to and
  // from n, so the a end and the b end are both covered.
  const uint32_t keep = net.addRoad(net.addNode(vec3(-30, 0, 0)), n, driving(2));
  const uint32_t far = net.addRoad(n, net.addNode(vec3(20, 10, 0)), driving(2));   // f 20: 4 m
  const uint32_t near = net.addRoad(net.addNode(vec3(0, 0, 5)), n, driving(2));    // f 5: 1.5 m
  const uint32_t same = net.addRoad(n, net.addNode(vec3(0, 0, -40)), driving(2));  // coincides
  // The next point lies exactly above n, so in plan it gives no direction to step in. The expected
  // result is a step of 3 m along +x.
  net.findRoad(same)->ctrl = {vec3(0.0f, 7.0f, 0.0f), vec3(0, 0, -20)};
  ASSERT_TRUE(detachRoads(net, cache, n));
  EXPECT_EQ(net.findRoad(keep)->b, n);
  // The new nodes keep the height of n, 2, although the next points lie at 10, 0 and 7.
  expectNear(net.findNode(net.findRoad(far)->a)->pos, vec3(4, 2, 0), "far");
  expectNear(net.findNode(net.findRoad(near)->b)->pos, vec3(0, 2, 1.5f), "near");
  expectNear(net.findNode(net.findRoad(same)->a)->pos, vec3(3, 2, 0), "coinciding");
  // One road is left at n, which is also the state in which the second call has to refuse.
  EXPECT_EQ(net.nodeDegree(n), 1);
  EXPECT_TRUE(cache.dirtyNodes.count(n));
  EXPECT_TRUE(cache.dirtyRoads.count(same));
  // Nothing to detach from one road.
  const size_t nodes = net.nodes.size();
  EXPECT_FALSE(detachRoads(net, cache, n));
  EXPECT_EQ(net.nodes.size(), nodes);
}

TEST(DetachRoads, RefusedWholeWhenTooFewIdsAreLeft) {
  Network net;
  GeoCache cache;
  const uint32_t n = net.addNode(vec3(0.0f));
  // One road can stay at n, so detaching the other two takes two new nodes.
  for (vec3 p : {vec3(-30, 0, 0), vec3(30, 0, 0), vec3(0, 0, 30)})
    net.addRoad(net.addNode(p), n, driving(1));
  net.nextId = Network::kLastId;  // one id left, two are needed
  EXPECT_FALSE(detachRoads(net, cache, n));
  // With one id available a single road could have been detached, but the edit is all or nothing:
  // n still has 3 roads and there are still 4 nodes.
  EXPECT_EQ(net.nodeDegree(n), 3);
  EXPECT_EQ(net.nodes.size(), 4u);
}

TEST(DissolveNode, JoinsTwoRoadsAndRefusesAnythingElse) {
  Network net;
  GeoCache cache;
  const uint32_t mid = net.addNode(vec3(50, 0, 0));
  const uint32_t first = net.addRoad(net.addNode(vec3(0.0f)), mid, driving(2));
  const uint32_t second = net.addRoad(mid, net.addNode(vec3(100, 0, 0)), driving(2));
  const uint32_t hub = net.addNode(vec3(0, 0, 50));
  for (vec3 p : {vec3(-30, 0, 50), vec3(30, 0, 50), vec3(0, 0, 80)})
    net.addRoad(net.addNode(p), hub, driving(1));

  // Three roads meet at hub, so there is no single pair to join and nothing may change.
  EXPECT_FALSE(dissolveNode(net, cache, hub));
  EXPECT_EQ(net.roads.size(), 5u);
  EXPECT_EQ(net.nodes.size(), 7u);

  ASSERT_TRUE(dissolveNode(net, cache, mid));
  EXPECT_EQ(net.roads.size(), 4u);
  EXPECT_EQ(net.findNode(mid), nullptr);
  // The two roads give way to one, 5 - 2 + 1 = 4, and the joined road is expected at the end of
  // the table. The ids of both former roads have to be marked as well as the new one.
  const Road& joined = net.roads.back();
  EXPECT_TRUE(cache.dirtyRoads.count(joined.id));
  EXPECT_TRUE(cache.dirtyRoads.count(first) && cache.dirtyRoads.count(second));
  EXPECT_EQ(joined.ctrl.size(), 1u);  // the node became a curve point
}

TEST(ReverseRoad, TurnsTheRoadAndFlagsTheDecals) {
  Network net;
  GeoCache cache;
  const uint32_t a = net.addNode(vec3(0.0f)), b = net.addNode(vec3(50, 0, 0));
  const uint32_t road = net.addRoad(a, b, driving(2));
  // Cleared first, so that a set flag afterwards can only come from reverseRoad.
  cache.decalsDirty = false;
  reverseRoad(net, cache, road);
  // The road keeps its id and swaps its end nodes.
  EXPECT_EQ(net.findRoad(road)->a, b);
  EXPECT_EQ(net.findRoad(road)->b, a);
  EXPECT_TRUE(cache.decalsDirty);
  EXPECT_TRUE(cache.dirtyRoads.count(road));
}
