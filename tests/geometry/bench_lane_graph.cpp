// Lane graph build and route searches on generated maps of 1k to 30k roads
// (first argument; the second is the map: 0 the street grid, 1 the random
// network), and a routed actor's re-plans with and without the goal-directed
// search. Run by hand: tarvane_geometry_bench --benchmark_filter=LaneGraph

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "geometry/lane_graph.h"
#include "grid_map.h"

using namespace tarvane;

namespace {

constexpr int32_t kSearches = 1000;

struct GridFixture {
  Network net;
  GeoCache cache;

  GridFixture(int32_t roads, int64_t map) : net(map == 0 ? gridMap(roads) : randomMap(roads)) {
    cache.gpuUpload = false;
    cache.update(net);
  }
};

// One fixture per map and size, built on first use and kept.
const GridFixture& grid(const benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<GridFixture>> fixtures;
  std::unique_ptr<GridFixture>& f = fixtures[{state.range(0), state.range(1)}];
  if (!f) f = std::make_unique<GridFixture>(int32_t(state.range(0)), state.range(1));
  return *f;
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t map : {0, 1})
    for (int64_t roads : {1000, 3000, 10000, 30000}) b->Args({roads, map});
}

void label(benchmark::State& state) { state.SetLabel(state.range(1) == 0 ? "grid" : "random"); }

// Every node's connections, as a graph holds them once routes have been everywhere.
void fillGraph(LaneGraph& graph, const Network& net) {
  for (const Node& n : net.nodes) benchmark::DoNotOptimize(graph.nodeConnections(n.id).size());
}

// Pairs of random driving lanes (1 or 2 of the 2-lane street) half way along
// random roads; the same pairs on every run.
std::vector<std::vector<LanePos>> randomRoutes(const Network& net, int32_t count) {
  std::mt19937 rng(20240611u);
  std::vector<std::vector<LanePos>> routes;
  auto pick = [&]() {
    const Road& road = net.roads[rng() % net.roads.size()];
    return LanePos{road.id, int32_t(1 + rng() % 2), kGridSpacing / 3.0f, 0.0f};
  };
  for (int32_t i = 0; i < count; ++i) routes.push_back({pick(), pick()});
  return routes;
}

void BM_LaneGraphBuild(benchmark::State& state) {
  const GridFixture& g = grid(state);
  size_t connections = 0;
  for (auto _ : state) {
    LaneGraph graph(g.net, g.cache);
    fillGraph(graph, g.net);
    connections = 0;
    for (const auto& [node, list] : graph.connections) connections += list.size();
  }
  label(state);
  state.counters["nodes"] = double(g.net.nodes.size());
  state.counters["connections"] = double(connections);
}
BENCHMARK(BM_LaneGraphBuild)->Apply(sizes)->Unit(benchmark::kMillisecond);

// 1,000 searches on a graph whose connections are all in place.
void BM_LaneGraphRoutes(benchmark::State& state) {
  const GridFixture& g = grid(state);
  LaneGraph graph(g.net, g.cache);
  fillGraph(graph, g.net);
  const std::vector<std::vector<LanePos>> routes = randomRoutes(g.net, kSearches);
  int32_t found = 0;
  double pieces = 0.0;
  for (auto _ : state) {
    found = 0;
    pieces = 0.0;
    for (const std::vector<LanePos>& waypoints : routes) {
      const RoutePlan plan = graph.route(waypoints);
      found += plan.ok;
      pieces += double(plan.legs.size());
    }
  }
  label(state);
  state.counters["routes"] = double(routes.size());
  state.counters["found"] = double(found);
  state.counters["pieces/route"] = pieces / double(routes.size());
}
BENCHMARK(BM_LaneGraphRoutes)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The same searches on a new graph each time, filling its cache as they go.
void BM_LaneGraphRoutesCold(benchmark::State& state) {
  const GridFixture& g = grid(state);
  const std::vector<std::vector<LanePos>> routes = randomRoutes(g.net, kSearches);
  for (auto _ : state) {
    LaneGraph graph(g.net, g.cache);
    for (const std::vector<LanePos>& waypoints : routes)
      benchmark::DoNotOptimize(graph.route(waypoints).ok);
  }
  state.counters["routes"] = double(routes.size());
}
BENCHMARK(BM_LaneGraphRoutesCold)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

// A routed actor's re-plans: from along the grid's first road to its last,
// 60 times on one graph; the third argument 1 runs the plain search alone.
void BM_LaneGraphReplans(benchmark::State& state) {
  const GridFixture& g = grid(state);
  const uint32_t first = g.net.roads.front().id;
  const std::vector<LanePos> there = {{g.net.roads.back().id, 1, 20.0f, 0.0f}};
  LaneGraph graph(g.net, g.cache);
  graph.plainSearchOnly = state.range(2) != 0;
  const LaneState from{first, 1, graph.laneDir(first, 1)};
  benchmark::DoNotOptimize(graph.routeFrom(from, 1.0f, there).ok);
  for (auto _ : state)
    for (int32_t i = 0; i < 60; ++i)
      benchmark::DoNotOptimize(graph.routeFrom(from, 2.0f + float(i) * 0.5f, there).ok);
  state.SetLabel(state.range(2) != 0 ? "plain" : "goal-directed");
  state.counters["directed"] = double(graph.directedLegs);
}
BENCHMARK(BM_LaneGraphReplans)
    ->Args({2000, 0, 0})
    ->Args({2000, 0, 1})
    ->Args({30000, 0, 0})
    ->Args({30000, 0, 1})
    ->Unit(benchmark::kMillisecond);

// The first re-plan of a simulator run on a map that runs before it have
// seen: a new graph over the shared tables, beside the same re-plan on a
// graph that has made one (the third argument 0).
void BM_LaneGraphFirstReplan(benchmark::State& state) {
  const GridFixture& g = grid(state);
  const uint32_t first = g.net.roads.front().id;
  const std::vector<LanePos> there = {{g.net.roads.back().id, 1, 20.0f, 0.0f}};
  LaneGraph warm(g.net, g.cache);
  warm.shareTables();
  const LaneState from{first, 1, warm.laneDir(first, 1)};
  // Earlier runs: the target asked for again, its table built.
  for (int32_t i = 0; i < 3; ++i) benchmark::DoNotOptimize(warm.routeFrom(from, 1.0f, there).ok);
  int32_t k = 0;
  for (auto _ : state) {
    const float s = 2.0f + float(k++ % 50) * 0.5f;
    if (state.range(2) == 0) {
      benchmark::DoNotOptimize(warm.routeFrom(from, s, there).ok);
      continue;
    }
    LaneGraph fresh(g.net, g.cache);
    fresh.shareTables();
    benchmark::DoNotOptimize(fresh.routeFrom(from, s, there).ok);
  }
  state.SetLabel(state.range(2) == 0 ? "graph in use" : "new graph");
}
BENCHMARK(BM_LaneGraphFirstReplan)
    ->Args({2000, 0, 1})
    ->Args({30000, 0, 0})
    ->Args({30000, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
