// Routes over the lane graph: their legs and lane changes, failures and the search queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "geometry/lane_graph.h"
#include "geometry/lane_route_search.h"
#include "lane_graph_fixtures.h"
#include "topology_fixtures.h"

using namespace tarvane;

namespace {

const char* const kNoLegalWay =
    "no legal way: the lane directions or the turns allowed at the junctions do not lead there";

float curveLength(const std::vector<vec3>& c) {
  float l = 0.0f;
  for (size_t i = 1; i < c.size(); ++i) l += glm::length(c[i] - c[i - 1]);
  return l;
}

}  // namespace

// ---- Routes ----

TEST(Route, LaneChangesComeLateInTheStretch) {
  struct Case {
    const char* name;
    Profile profile;
    LanePos from;
    LanePos to;
    const char* legs;
    float length;
  };
  const Profile avenue = presetNamed("Avenue 4-lane divided");
  const Profile three = profileOf({driving(1), driving(1), driving(1)});
  const Case cases[] = {
      {"one change, 30 m before the target",
       avenue,
       {3, 4, 10.0f},
       {3, 5, 390.0f},
       "3:4 +1 10.00..360.00\n3:5 +1 360.00..390.00 change w1\n",
       380.0f + 125.0f},
      {"two changes, 75 and 30 m before",
       three,
       {3, 0, 10.0f},
       {3, 2, 390.0f},
       "3:0 +1 10.00..315.00\n3:1 +1 315.00..360.00 change\n3:2 +1 360.00..390.00 change w1\n",
       // The second change costs less: 125 have been spent already.
       380.0f + 125.0f + 25.0f + 100.0f * (1.0f - 125.0f / 1500.0f)},
      {"two changes on a short stretch are spread",
       three,
       {3, 0, 10.0f},
       {3, 2, 100.0f},
       "3:0 +1 10.00..40.00\n3:1 +1 40.00..70.00 change\n3:2 +1 70.00..100.00 change w1\n",
       90.0f + 125.0f + 25.0f + 100.0f * (1.0f - 125.0f / 1500.0f)},
      {"against the road",
       avenue,
       {3, 2, 390.0f},
       {3, 1, 10.0f},
       "3:2 -1 390.00..40.00\n3:1 -1 40.00..10.00 change w1\n",
       380.0f + 125.0f},
      {"no change", avenue, {3, 4, 10.0f}, {3, 4, 20.0f}, "3:4 +1 10.00..20.00 w1\n", 10.0f},
  };
  for (const Case& c : cases) {
    const TopologyMap m = straightMap(c.profile, 400.0f);
    LaneGraph graph(m.net, m.cache);
    const RoutePlan plan = graph.route({c.from, c.to});
    EXPECT_TRUE(plan.ok) << c.name << ": " << plan.message;
    EXPECT_EQ(plan.failedLeg, -1) << c.name;
    EXPECT_EQ(plan.message, "") << c.name;
    EXPECT_EQ(dumpLegs(plan.legs), c.legs) << c.name;
    EXPECT_NEAR(plan.length, c.length, 1e-3f) << c.name;
  }
}

TEST(Route, ChangesBeforeAJunctionUseTheRoadsDrivableEnd) {
  // From the left lane of the west approach, turning right needs the right lane.
  const TopologyMap m = crossMap(presetNamed("Avenue 4-lane divided"), 300.0f);
  LaneGraph graph(m.net, m.cache);
  float lo = 0.0f;
  float hi = 0.0f;
  ASSERT_TRUE(graph.drivableRange(6, lo, hi));
  float lo9 = 0.0f;
  float hi9 = 0.0f;
  ASSERT_TRUE(graph.drivableRange(9, lo9, hi9));
  const RoutePlan plan = graph.route({{6, 4, 10.0f}, {9, 5, 100.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  ASSERT_EQ(plan.legs.size(), 3u);
  EXPECT_EQ(plan.legs[0].lane, 4);
  EXPECT_FLOAT_EQ(plan.legs[0].s1, hi - 30.0f);
  EXPECT_EQ(plan.legs[1].lane, 5);
  EXPECT_EQ(plan.legs[1].laneChange, 1);
  EXPECT_FLOAT_EQ(plan.legs[1].s0, hi - 30.0f);
  EXPECT_FLOAT_EQ(plan.legs[1].s1, hi);
  const RouteLeg& turn = plan.legs[2];
  EXPECT_EQ(turn.road, 9u);
  EXPECT_EQ(turn.lane, 5);
  EXPECT_EQ(turn.dir, 1);
  EXPECT_EQ(turn.turn, TurnRight);
  EXPECT_EQ(turn.node, m.node);
  EXPECT_EQ(turn.curve.size(), 21u);
  EXPECT_FLOAT_EQ(turn.s0, lo9);
  EXPECT_FLOAT_EQ(turn.s1, 100.0f);
  EXPECT_EQ(turn.waypoint, 1);
  EXPECT_NEAR(plan.length, 125.0f + (hi - 10.0f) + curveLength(turn.curve) + 5.0f + (100.0f - lo9),
              1e-2f);
}

TEST(Route, OnlyAUTurnLeadsThereAndCostsForty) {
  // A 2-lane street ending in dead ends: from the eastbound lane to the
  // westbound one behind the start.
  const TopologyMap m = straightMap(presetNamed("2-lane street"), 100.0f);
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route({{3, 2, 20.0f}, {3, 1, 10.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  ASSERT_EQ(plan.legs.size(), 2u);
  EXPECT_EQ(dumpLegs(plan.legs), "3:2 +1 20.00..100.00\n3:1 -1 100.00..10.00 t8 @2 n21 w1\n");
  EXPECT_NEAR(plan.length, 80.0f + curveLength(plan.legs[1].curve) + 40.0f + 90.0f, 1e-3f);
}

TEST(Route, AcrossALaneSplit) {
  const TopologyMap m = laneSplitMap();
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route({{6, 4, 20.0f}, {3, 1, 30.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  EXPECT_EQ(dumpLegs(plan.legs), "6:4 +1 20.00..100.00\n3:1 +1 0.00..30.00 t2 @7 w1\n");
  // The trunk's other lane lines up with the other branch only, and the
  // shoulders between them cannot be changed into.
  const RoutePlan other = graph.route({{6, 1, 20.0f}, {3, 1, 30.0f}});
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.message, kNoLegalWay);
}

TEST(Route, FailuresAndTheirMessages) {
  const TopologyMap m = tMap();
  LaneGraph graph(m.net, m.cache);
  struct Case {
    const char* name;
    std::vector<LanePos> waypoints;
    const char* message;
    int32_t failedLeg;
    size_t legs;
  };
  const Case cases[] = {
      {"one waypoint", {{5, 2, 20.0f}}, "a route needs at least two waypoints", -1, 0},
      {"no road",
       {{99, 2, 20.0f}, {5, 2, 30.0f}},
       "the first waypoint's road or lane no longer exists",
       0,
       0},
      {"no lane",
       {{5, -1, 20.0f}, {5, 2, 30.0f}},
       "the first waypoint's road or lane no longer exists",
       0,
       0},
      {"sidewalk",
       {{5, 0, 20.0f}, {5, 2, 30.0f}},
       "the first waypoint is not on a lane traffic drives in",
       0,
       0},
      // Past the last lane: judged by the last lane, a sidewalk.
      {"past the last lane",
       {{5, 9, 20.0f}, {5, 2, 30.0f}},
       "the first waypoint is not on a lane traffic drives in",
       0,
       0},
      {"target road gone",
       {{5, 2, 20.0f}, {5, 2, 30.0f}, {99, 1, 10.0f}},
       "the waypoint's road or lane no longer exists",
       1,
       1},
      {"target lane gone",
       {{5, 2, 20.0f}, {5, 7, 30.0f}},
       "the waypoint's road or lane no longer exists",
       0,
       0},
      // Half a metre behind is still ahead; more is not, and the start
      // lane's state is closed, so no detour reaches it.
      {"more than 0.5 m behind", {{5, 2, 20.0f}, {5, 2, 19.4f}}, kNoLegalWay, 0, 0},
      // The sidewalk is a lane nothing drives to; the legs found are kept.
      {"unreachable", {{7, 1, 30.0f}, {5, 2, 30.0f}, {5, 3, 40.0f}}, kNoLegalWay, 1, 2},
  };
  for (const Case& c : cases) {
    const RoutePlan plan = graph.route(c.waypoints);
    EXPECT_FALSE(plan.ok) << c.name;
    EXPECT_EQ(plan.message, c.message) << c.name;
    EXPECT_EQ(plan.failedLeg, c.failedLeg) << c.name;
    EXPECT_EQ(plan.legs.size(), c.legs) << c.name;
  }
  const RoutePlan behind = graph.route({{5, 2, 20.0f}, {5, 2, 19.5f}});
  EXPECT_TRUE(behind.ok);
  EXPECT_EQ(dumpLegs(behind.legs), "5:2 +1 20.00..19.50 w1\n");
  EXPECT_NEAR(behind.length, 0.5f, 1e-5f);
}

TEST(Route, AStartBeyondTheLastDrivableLaneHasNoDirection) {
  // The last lane drives, so the start is accepted, but its index names no
  // lane: direction 0, nothing leads on.
  const TopologyMap m = straightMap(profileOf({driving(1), driving(1)}), 100.0f);
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route({{3, 5, 20.0f}, {3, 1, 60.0f}});
  EXPECT_FALSE(plan.ok);
  EXPECT_EQ(plan.message, kNoLegalWay);
  EXPECT_EQ(plan.failedLeg, 0);
}

TEST(Route, WaypointsAreNumberedInTheFullList) {
  const TopologyMap m = tMap();
  LaneGraph graph(m.net, m.cache);
  // East road 5 westwards (lane 1), straight on to west road 7 and back.
  const RoutePlan plan = graph.route({{5, 1, 30.0f}, {7, 2, 20.0f}, {7, 2, 40.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  std::vector<int32_t> marks;
  for (const RouteLeg& l : plan.legs) marks.push_back(l.waypoint);
  EXPECT_EQ(marks, (std::vector<int32_t>{-1, 1, 2}));
  EXPECT_EQ(plan.legs[1].road, 7u);
  EXPECT_EQ(plan.legs[1].turn, TurnStraight);
  // routeFrom counts in its own list.
  const RoutePlan from =
      graph.routeFrom(LaneState{5, 1, -1}, 30.0f, {{7, 2, 20.0f}, {99, 0, 1.0f}});
  EXPECT_FALSE(from.ok);
  EXPECT_EQ(from.failedLeg, 0);
  ASSERT_EQ(from.legs.size(), 2u);
  EXPECT_EQ(from.legs[1].waypoint, 0);
  const RoutePlan first = graph.routeFrom(LaneState{5, 1, -1}, 30.0f, {{99, 0, 1.0f}});
  EXPECT_EQ(first.failedLeg, -1);
  EXPECT_FALSE(first.ok);
}

TEST(Route, TheHeapPopsCheaperFirstThenGoalsThenOlderNodes) {
  // Costs below zero come from a start past its road's drivable end; minus
  // zero ties with zero, as the float comparison has it.
  const HeapEntry pushed[] = {{3.0f, 4, 0}, {-1.5f, 9, 0}, {0.0f, 2, 0},  {-0.0f, 1, 0},
                              {3.0f, 7, 1}, {3.0f, 2, 0},  {1e30f, 0, 0}, {-7.0f, 3, 0},
                              {0.5f, 6, 1}, {0.5f, 5, 0},  {1e-40f, 8, 0}};
  const HeapEntry popped[] = {{-7.0f, 3, 0},  {-1.5f, 9, 0}, {0.0f, 1, 0}, {0.0f, 2, 0},
                              {1e-40f, 8, 0}, {0.5f, 6, 1},  {0.5f, 5, 0}, {3.0f, 7, 1},
                              {3.0f, 2, 0},   {3.0f, 4, 0},  {1e30f, 0, 0}};
  LegSearch search;
  for (const HeapEntry& e : pushed) search.push(e);
  for (const HeapEntry& want : popped) {
    ASSERT_FALSE(search.empty());
    const HeapEntry got = search.pop();
    EXPECT_EQ(got.cost, want.cost) << want.node;
    EXPECT_EQ(got.node, want.node);
    EXPECT_EQ(got.goal, want.goal) << want.node;
  }
  EXPECT_TRUE(search.empty());
}

TEST(Route, TheQueueKeepsHeapOrderWhilePushesAndPopsInterleave) {
  // As a search uses it: pops between pushes, most pushes no cheaper than
  // the last pop, some cheaper (a start past its road's end), goals at the
  // popped cost, repeated costs; every pop must be what a plain min-heap of
  // the same keys gives.
  std::mt19937 rng(9);
  LegSearch search;
  std::vector<uint64_t> reference;
  const auto greater = std::greater<uint64_t>{};
  float floor = -20.0f;
  int32_t node = 0;
  for (int32_t round = 0; round < 3; ++round) {
    search.reset(0);
    reference.clear();
    for (int32_t i = 0; i < 4000; ++i) {
      if (rng() % 3 != 0 || reference.empty()) {
        HeapEntry e;
        const uint32_t kind = rng() % 10;
        e.cost = kind == 0   ? floor - float(rng() % 50)
                 : kind == 1 ? floor
                             : floor + float(rng() % 400) * 0.25f;
        e.goal = rng() % 16 == 0 ? 1 : 0;
        e.node = kind == 2 ? int32_t(rng() % 64) : node++;
        search.push(e);
        reference.push_back(LegSearch::heapKey(e));
        std::push_heap(reference.begin(), reference.end(), greater);
        continue;
      }
      std::pop_heap(reference.begin(), reference.end(), greater);
      const uint64_t want = reference.back();
      reference.pop_back();
      ASSERT_FALSE(search.empty());
      const HeapEntry got = search.pop();
      ASSERT_EQ(LegSearch::heapKey(got), want) << round << " " << i;
      floor = got.cost;
    }
    // A search that stops early leaves entries behind; the next starts empty.
    EXPECT_FALSE(search.empty());
  }
}

TEST(Route, HighRoadIdsKeepTheirOwnStates) {
  // Two roads whose ids differ by 16384 (and by 4096): a key computed in 32
  // bits would take them for the same state.
  const LaneState a{5, 1, 1};
  const LaneState b{5 + 16384, 1, 1};
  const LaneState c{5 + 4096, 1, 1};
  EXPECT_NE(LegSearch::key(a), LegSearch::key(b));
  EXPECT_NE(LegSearch::key(a), LegSearch::key(c));
  EXPECT_NE(LegSearch::key(a), LegSearch::key(LaneState{5, 1, -1}));
  EXPECT_EQ(LegSearch::key(LaneState{5, 1, 0}), LegSearch::key(LaneState{5, 1, -1}));
  EXPECT_NE(LegSearch::key(LaneState{0xffffffffu, 1, 1}),
            LegSearch::key(LaneState{0x7fffffffu, 1, 1}));

  // A chain of two one-way roads, 5 and 16389.
  TopologyMap m;
  const Profile oneWay = presetNamed("One-way 2-lane");
  const uint32_t n0 = m.net.addNode(vec3(0.0f));
  const uint32_t n1 = m.net.addNode(vec3(100.0f, 0.0f, 0.0f));
  m.net.nextId = 5;
  const uint32_t first = m.net.addRoad(n0, n1, oneWay);
  m.net.nextId = 5 + 16384 - 1;
  const uint32_t n2 = m.net.addNode(vec3(200.0f, 0.0f, 0.0f));
  const uint32_t second = m.net.addRoad(n1, n2, oneWay);
  ASSERT_EQ(first, 5u);
  ASSERT_EQ(second, 5u + 16384u);
  m.build();
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route({{first, 1, 10.0f}, {second, 1, 50.0f}});
  ASSERT_TRUE(plan.ok) << plan.message;
  EXPECT_EQ(plan.legs.back().road, second);
}

TEST(Route, TheSameMapGivesTheSameRoute) {
  // A grid of equal blocks has many routes of equal cost; ties must always
  // break the same way, in one graph and in a fresh one over a copy.
  TopologyMap m;
  const Profile street = presetNamed("2-lane street");
  uint32_t ids[4][4];
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c)
      ids[r][c] = m.net.addNode(vec3(float(c) * 80.0f, 0.0f, float(r) * 80.0f));
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      if (c + 1 < 4) m.net.addRoad(ids[r][c], ids[r][c + 1], street);
      if (r + 1 < 4) m.net.addRoad(ids[r][c], ids[r + 1][c], street);
    }
  m.build();
  const std::vector<LanePos> waypoints = {{m.net.roads.front().id, 2, 40.0f},
                                          {m.net.roads.back().id, 2, 40.0f}};
  LaneGraph graph(m.net, m.cache);
  const RoutePlan plan = graph.route(waypoints);
  ASSERT_TRUE(plan.ok) << plan.message;
  EXPECT_EQ(dumpLegs(graph.route(waypoints).legs), dumpLegs(plan.legs));
  TopologyMap copy;
  copy.net = m.net;
  copy.build();
  LaneGraph other(copy.net, copy.cache);
  const RoutePlan again = other.route(waypoints);
  EXPECT_EQ(dumpLegs(again.legs), dumpLegs(plan.legs));
  EXPECT_EQ(again.length, plan.length);
}
