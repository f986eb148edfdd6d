// Route search at scale: plans that stay the same, copied graphs, goal-directed search, shared
// tables.
#include "geometry/lane_route_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "files/map_file.h"
#include "geometry/lane_graph.h"
#include "grid_map.h"
#include "lane_graph_fixtures.h"
#include "support/sample_maps.h"
#include "support/sha256.h"
#include "topology_fixtures.h"

using namespace tarvane;

namespace {

// Every field of the plans, floats as hex.
std::string planText(const std::vector<RoutePlan>& plans) {
  std::string text;
  char number[64];
  auto add = [&](double v) {
    std::snprintf(number, sizeof number, "%a ", v);
    text += number;
  };
  for (const RoutePlan& p : plans) {
    text += std::to_string(p.ok) + " " + std::to_string(p.failedLeg) + " " + p.message + " ";
    add(double(p.length));
    for (const RouteLeg& l : p.legs) {
      text += "\n" + std::to_string(l.road) + ":" + std::to_string(l.lane) + " " +
              std::to_string(l.dir) + " " + std::to_string(l.turn) + " " + std::to_string(l.node) +
              " " + std::to_string(l.laneChange) + " " + std::to_string(l.waypoint) + " ";
      add(double(l.s0));
      add(double(l.s1));
      for (const vec3& v : l.curve) {
        add(double(v.x));
        add(double(v.y));
        add(double(v.z));
      }
    }
    text += "\n\n";
  }
  return text;
}

// Hashed: a pinned digest shows that a faster search still finds exactly
// the same routes.
std::string planDigest(const std::vector<RoutePlan>& plans) {
  const std::string text = planText(plans);
  Sha256 h;
  h.update(text.data(), text.size());
  return h.hex();
}

}  // namespace

TEST(Route, PlansOnGeneratedMapsStayTheSame) {
  struct Case {
    const char* name;
    Network net;
    const char* digest;
  };
  const Case cases[] = {
      {"street grid", gridMap(420),
       "bbcf2258d9ac12b8156b543775b28cb8f982ece60a9616778c15a46c3e601c96"},
      {"random network", randomMap(420, 5),
       "43c99d63f68f6c80d7cd8fc9972dea7eeeeb047f71dadf913db26b0261ea8fac"},
  };
  for (const Case& c : cases) {
    GeoCache cache;
    cache.gpuUpload = false;
    cache.update(c.net);
    LaneGraph graph(c.net, cache);
    std::mt19937 rng(31);
    auto pick = [&]() {
      const Road& road = c.net.roads[rng() % c.net.roads.size()];
      // Mostly a driving lane; now and then a sidewalk or a lane past the last.
      const int32_t lane = rng() % 8 == 0 ? int32_t(rng() % 5) : int32_t(1 + rng() % 2);
      return LanePos{road.id, lane, float(rng() % 600) / 10.0f, 0.0f};
    };
    std::vector<RoutePlan> plans;
    for (int32_t i = 0; i < 40; ++i) plans.push_back(graph.route({pick(), pick()}));
    for (int32_t i = 0; i < 20; ++i) plans.push_back(graph.route({pick(), pick(), pick()}));
    // From states as the simulator holds them, either way along the road.
    for (int32_t i = 0; i < 40; ++i) {
      const LanePos at = pick();
      const int32_t dir = graph.laneDir(at.road, at.lane);
      const LaneState state{at.road, at.lane, rng() % 8 == 0 ? -dir : dir};
      plans.push_back(graph.routeFrom(state, at.s, {pick()}));
    }
    int32_t found = 0;
    for (const RoutePlan& p : plans) found += p.ok;
    EXPECT_GT(found, 60) << c.name;
    EXPECT_EQ(planDigest(plans), c.digest) << c.name;
  }
}

TEST(Route, PlansFromAlongTheFirstLegKeepTheirLaterLegs) {
  // A vehicle re-plans from further along its lane: the legs past the first
  // waypoint are asked again with the same inputs. Each plan must be what a
  // fresh graph finds, failed legs and a waypoint on another lane among them.
  const Network net = gridMap(120);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const uint32_t first = net.roads.front().id;
  const std::vector<std::vector<LanePos>> trips = {
      {{net.roads[net.roads.size() / 2].id, 2, 30.0f, 0.0f},
       {net.roads.back().id, 1, 20.0f, 0.0f},
       {net.roads[7].id, 2, 10.0f, 0.0f}},
      {{net.roads[40].id, 1, 25.0f, 0.0f}, {net.roads[41].id, 9, 5.0f, 0.0f}},
      // From the first trip's first waypoint elsewhere.
      {{net.roads[net.roads.size() / 2].id, 2, 30.0f, 0.0f}, {net.roads[9].id, 1, 20.0f, 0.0f}},
  };
  LaneGraph graph(net, cache);
  const LaneState state{first, 1, graph.laneDir(first, 1)};
  int32_t found = 0;
  for (int32_t round = 0; round < 2; ++round)
    for (const std::vector<LanePos>& trip : trips)
      for (float s = 5.0f; s < 50.0f; s += 7.5f) {
        const RoutePlan plan = graph.routeFrom(state, s, trip);
        LaneGraph fresh(net, cache);
        const RoutePlan want = fresh.routeFrom(state, s, trip);
        EXPECT_EQ(dumpLegs(plan.legs), dumpLegs(want.legs)) << s;
        EXPECT_EQ(plan.length, want.length) << s;
        EXPECT_EQ(plan.ok, want.ok) << s;
        EXPECT_EQ(plan.failedLeg, want.failedLeg) << s;
        EXPECT_EQ(plan.message, want.message) << s;
        found += plan.ok;
      }
  EXPECT_EQ(found, 24);
}

namespace {

// A small street grid with a trip from its first road to its last.
struct GridTrip {
  Network net = gridMap(60);
  GeoCache cache;
  std::vector<LanePos> trip;
  GridTrip() {
    cache.gpuUpload = false;
    cache.update(net);
    trip = {{net.roads.front().id, 1, 20.0f, 0.0f}, {net.roads.back().id, 2, 20.0f, 0.0f}};
  }
};

}  // namespace

TEST(Route, ACopiedGraphSearchesOnItsOwn) {
  // The graph keeps what its searches learnt; a copy must not lean on the
  // original's, which may be gone.
  const GridTrip m;
  const Network& net = m.net;
  const GeoCache& cache = m.cache;
  const std::vector<LanePos>& trip = m.trip;
  // A graph of its own indexes the map itself; one over shared tables reads
  // the map's index.
  for (const bool shared : {false, true}) {
    std::unique_ptr<LaneGraph> original = std::make_unique<LaneGraph>(net, cache);
    if (shared) original->shareTables();
    const RoutePlan first = original->route(trip);
    ASSERT_TRUE(first.ok) << first.message;
    LaneGraph copy = *original;
    LaneGraph assigned(net, cache);
    assigned = *original;
    original.reset();
    for (LaneGraph* graph : {&copy, &assigned}) {
      const RoutePlan again = graph->route(trip);
      EXPECT_EQ(dumpLegs(again.legs), dumpLegs(first.legs)) << shared;
      EXPECT_EQ(again.length, first.length) << shared;
    }
  }
}

TEST(Route, AMovedGraphAndTheOneMovedFromBothStillRoute) {
  // A graph makes its searches' working sets on its first search; moving
  // it takes them along and leaves the old one to make new ones.
  const GridTrip m;
  const std::vector<LanePos>& trip = m.trip;
  LaneGraph original(m.net, m.cache);
  const RoutePlan first = original.route(trip);
  ASSERT_TRUE(first.ok) << first.message;
  LaneGraph moved = std::move(original);
  LaneGraph assigned;
  assigned = std::move(moved);
  for (LaneGraph* graph : {&original, &moved, &assigned}) {
    const RoutePlan again = graph->route(trip);
    EXPECT_EQ(dumpLegs(again.legs), dumpLegs(first.legs));
    EXPECT_EQ(again.length, first.length);
  }
}

// ---- Goal-directed search ----

namespace {

// A map of the property test with its cache.
struct RouteCase {
  std::string name;
  TopologyMap map;
};

RouteCase routeCase(const std::string& name, const Network& net) {
  RouteCase c{name, TopologyMap{}};
  c.map.net = net;
  c.map.build();
  return c;
}

}  // namespace

TEST(Route, TheGoalDirectedSearchFindsWhatThePlainSearchFinds) {
  // Field by field, float bits included, over the generated maps, the
  // junction fixtures and the sample maps: starts along and outside the
  // drivable range, either way along the lane, on sidewalks and past the
  // last lane; targets behind, unreachable and on the start's own lane.
  std::vector<RouteCase> cases;
  cases.push_back(routeCase("grid 420", gridMap(420)));
  cases.push_back(routeCase("grid 2000", gridMap(2000)));
  cases.push_back(routeCase("random 600", randomMap(600, 3)));
  cases.push_back(routeCase("cross", crossMap().net));
  cases.push_back(routeCase("T", tMap().net));
  cases.push_back(routeCase("roundabout", threeArmRoundabout().net));
  cases.push_back(routeCase("lane split", laneSplitMap().net));
  cases.push_back(routeCase("dead end", deadEndMap(presetNamed("2-lane street")).net));
  cases.push_back(routeCase("avenue cross", crossMap(presetNamed("Avenue 4-lane divided")).net));
  for (const char* sample : kSampleMaps) {
    Network net;
    std::string error;
    ASSERT_TRUE(loadSampleMap(sample, net, &error)) << error;
    cases.push_back(routeCase(sample, net));
  }
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Network& net = c.map.net;
    const GeoCache& cache = c.map.cache;
    ASSERT_FALSE(net.roads.empty());
    LaneGraph fast(net, cache);
    LaneGraph plain(net, cache);
    plain.plainSearchOnly = true;
    std::mt19937 rng(11);
    auto pick = [&]() {
      const Road& road = net.roads[rng() % net.roads.size()];
      const int32_t lanes = int32_t(road.profile.lanes.size());
      // Mostly a driving lane; now and then any lane or one past the last.
      int32_t lane = int32_t(rng() % uint32_t(lanes + 1));
      for (int32_t tries = 0; tries < 8 && rng() % 8 != 0; ++tries) {
        if (lane < lanes && road.profile.lanes[size_t(lane)].isDrivable()) break;
        lane = int32_t(rng() % uint32_t(lanes));
      }
      float lo = 0.0f;
      float hi = 0.0f;
      fast.drivableRange(road.id, lo, hi);
      // Along the drivable range, and now and then a little outside it.
      const float s = lo - 4.0f + float(rng() % 1000) / 1000.0f * (hi - lo + 8.0f);
      return LanePos{road.id, lane, s, 0.0f};
    };
    std::vector<RoutePlan> got;
    std::vector<RoutePlan> want;
    // Twice: a target gets its table when it is asked for again.
    auto both = [&](const std::function<RoutePlan(LaneGraph&)>& ask) {
      want.push_back(ask(plain));
      for (int32_t again = 0; again < 2; ++again) {
        got.push_back(ask(fast));
        if (again) want.push_back(want.back());
      }
    };
    for (int32_t i = 0; i < 160; ++i) {
      const LanePos a = pick();
      const LanePos b = pick();
      const int32_t kind = i % 4;
      if (kind == 0) {
        both([&](LaneGraph& g) { return g.route({a, b}); });
      } else if (kind == 1) {
        const LanePos c = pick();
        both([&](LaneGraph& g) { return g.route({a, b, c}); });
      } else if (kind == 2) {
        // From a state as the simulator holds it, now and then against the lane.
        const int32_t dir = fast.laneDir(a.road, a.lane);
        const LaneState state{a.road, a.lane, rng() % 6 == 0 ? -dir : dir};
        both([&](LaneGraph& g) { return g.routeFrom(state, a.s, {b}); });
      } else {
        // The start's own lane, ahead and behind.
        const LanePos ahead{a.road, a.lane, a.s + float(int32_t(rng() % 80) - 20), 0.0f};
        both([&](LaneGraph& g) { return g.route({a, ahead, b}); });
      }
    }
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(planText({got[i]}), planText({want[i]})) << "query " << i;
    int32_t found = 0;
    for (const RoutePlan& p : want) found += p.ok;
    EXPECT_GT(found, 16);
    EXPECT_GT(fast.directedLegs, 40);
    EXPECT_EQ(plain.directedLegs, 0);
  }
}

TEST(Route, CornerToCornerOnTheGridTheGoalDirectedSearchAnswers) {
  // As the simulator's routed actors ask: from along the first road to the
  // last, again and again. Once the first search swept the map and asked
  // for the target, every leg is answered by the goal-directed search.
  const Network net = gridMap(2000);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  LaneGraph graph(net, cache);
  LaneGraph plain(net, cache);
  plain.plainSearchOnly = true;
  const uint32_t first = net.roads.front().id;
  const uint32_t last = net.roads.back().id;
  const std::vector<LanePos> there = {{last, 1, 20.0f, 0.0f}};
  const LaneState state{first, 1, graph.laneDir(first, 1)};
  ASSERT_TRUE(graph.routeFrom(state, 5.0f, there).ok);
  EXPECT_EQ(graph.directedLegs, 0);
  for (float s = 6.0f; s < 50.0f; s += 1.7f) {
    const RoutePlan plan = graph.routeFrom(state, s, there);
    ASSERT_TRUE(plan.ok) << plan.message;
    EXPECT_EQ(planText({plan}), planText({plain.routeFrom(state, s, there)})) << s;
  }
  EXPECT_EQ(graph.handedBackLegs, 0);
  EXPECT_EQ(graph.directedLegs, 26);
}

TEST(Route, SharedTablesFollowTheMap) {
  // Graphs that share tables over one map find what a graph of its own
  // finds; a map changed in place, with the cache as it was, gets tables
  // of its own.
  TopologyMap m = crossMap();
  LaneGraph own(m.net, m.cache);
  own.plainSearchOnly = true;
  const std::vector<LanePos> trip = {{6, 2, 10.0f, 0.0f}, {8, 1, 30.0f, 0.0f}};
  const RoutePlan want = own.route(trip);
  ASSERT_TRUE(want.ok) << want.message;
  for (int32_t i = 0; i < 3; ++i) {
    LaneGraph shared(m.net, m.cache);
    shared.shareTables();
    EXPECT_EQ(planText({shared.route(trip)}), planText({want})) << i;
    EXPECT_TRUE(shared.connections.empty());
  }
  m.net.findNode(m.node)->banned.push_back({6, 8});
  LaneGraph shared(m.net, m.cache);
  shared.shareTables();
  EXPECT_EQ(shared.successors(LaneState{6, 2, 1}).size(), 2u);
  LaneGraph changed(m.net, m.cache);
  changed.plainSearchOnly = true;
  const RoutePlan detour = changed.route(trip);
  EXPECT_NE(planText({detour}), planText({want}));
  EXPECT_EQ(planText({shared.route(trip)}), planText({detour}));
}

TEST(Route, SharedListsWorkedOutOnThreadsAreTheGraphsOwn) {
  // The shared index works every node's lists out on several threads
  // before its first search: each is the list a graph of its own works out.
  const Network net = gridMap(600);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.threads = 4;
  cache.update(net);
  LaneGraph shared(net, cache);
  shared.shareTables();
  const uint32_t first = net.roads.front().id;
  ASSERT_TRUE(shared.route({{first, 1, 10.0f, 0.0f}, {net.roads.back().id, 1, 20.0f, 0.0f}}).ok);
  LaneGraph own(net, cache);
  size_t compared = 0;
  for (const Node& n : net.nodes) {
    const std::vector<LaneConnection>& a = shared.nodeConnections(n.id);
    const std::vector<LaneConnection>& b = own.nodeConnections(n.id);
    ASSERT_EQ(a.size(), b.size()) << n.id;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(a[i].fromRoad == b[i].fromRoad && a[i].fromLane == b[i].fromLane &&
                  a[i].toRoad == b[i].toRoad && a[i].toLane == b[i].toLane &&
                  a[i].turn == b[i].turn && a[i].active == b[i].active && a[i].curve == b[i].curve)
          << n.id << " " << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, net.nodes.size());
  EXPECT_TRUE(shared.connections.empty());
}

TEST(Route, GraphsOnSeveralThreadsShareTheTables) {
  // Simulator runs side by side: each thread's graph reads tables the first
  // to get there builds, and finds what a graph of its own finds.
  const Network net = gridMap(600);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const uint32_t first = net.roads.front().id;
  const std::vector<LanePos> there = {{net.roads.back().id, 1, 20.0f, 0.0f}};
  LaneGraph plain(net, cache);
  plain.plainSearchOnly = true;
  const LaneState state{first, 1, plain.laneDir(first, 1)};
  std::vector<std::string> want;
  for (int32_t i = 0; i < 12; ++i)
    want.push_back(planText({plain.routeFrom(state, 4.0f + float(i) * 3.0f, there)}));
  constexpr int32_t kThreads = 4;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<int64_t> directed(kThreads, 0);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t]() {
      LaneGraph graph(net, cache);
      graph.shareTables();
      for (int32_t i = 0; i < 12; ++i)
        got[size_t(t)].push_back(planText({graph.routeFrom(state, 4.0f + float(i) * 3.0f, there)}));
      directed[size_t(t)] = graph.directedLegs;
    });
  for (std::thread& t : threads) t.join();
  int64_t answered = 0;
  for (int32_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[size_t(t)], want) << t;
    answered += directed[size_t(t)];
  }
  EXPECT_GT(answered, 30);
}
