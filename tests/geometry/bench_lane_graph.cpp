// Lane graph build and route searches on the generated grid map of 2,000
// roads. Run by hand: tarvane_geometry_bench --benchmark_filter=LaneGraph

#include <benchmark/benchmark.h>

#include <random>

#include "geometry/lane_graph.h"
#include "grid_map.h"

using namespace tarvane;

namespace {

constexpr int32_t kSearches = 1000;

struct GridFixture {
  Network net = gridMap();
  GeoCache cache;

  GridFixture() {
    cache.gpuUpload = false;
    cache.update(net);
  }
};

const GridFixture& grid() {
  static const GridFixture fixture;
  return fixture;
}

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
    return LanePos{road.id, int32_t(1 + rng() % 2), kGridSpacing / 2.0f, 0.0f};
  };
  for (int32_t i = 0; i < count; ++i) routes.push_back({pick(), pick()});
  return routes;
}

void BM_LaneGraphBuild(benchmark::State& state) {
  const GridFixture& g = grid();
  size_t connections = 0;
  for (auto _ : state) {
    LaneGraph graph(g.net, g.cache);
    fillGraph(graph, g.net);
    connections = 0;
    for (const auto& [node, list] : graph.connections) connections += list.size();
  }
  state.counters["nodes"] = double(g.net.nodes.size());
  state.counters["connections"] = double(connections);
}
BENCHMARK(BM_LaneGraphBuild)->Unit(benchmark::kMillisecond);

// 1,000 searches on a graph whose connections are all in place.
void BM_LaneGraphRoutes(benchmark::State& state) {
  const GridFixture& g = grid();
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
  state.counters["routes"] = double(routes.size());
  state.counters["found"] = double(found);
  state.counters["pieces/route"] = pieces / double(routes.size());
}
BENCHMARK(BM_LaneGraphRoutes)->Unit(benchmark::kMillisecond);

// The same searches on a new graph each time, filling its cache as they go.
void BM_LaneGraphRoutesCold(benchmark::State& state) {
  const GridFixture& g = grid();
  const std::vector<std::vector<LanePos>> routes = randomRoutes(g.net, kSearches);
  for (auto _ : state) {
    LaneGraph graph(g.net, g.cache);
    for (const std::vector<LanePos>& waypoints : routes)
      benchmark::DoNotOptimize(graph.route(waypoints).ok);
  }
  state.counters["routes"] = double(routes.size());
}
BENCHMARK(BM_LaneGraphRoutesCold)->Unit(benchmark::kMillisecond);

}  // namespace
