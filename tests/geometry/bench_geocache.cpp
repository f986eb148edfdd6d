// Full rebuild and one-road edit of the geometry cache on a generated grid
// map of 2,000 roads. Run by hand: tarvane_geometry_bench.

#include <benchmark/benchmark.h>

#include "geometry/geo_cache.h"
#include "model/lane_presets.h"

namespace {

constexpr int32_t kRoads = 2000;
constexpr float kSpacing = 60.0f;

// A street grid of 32 rows by 33 columns of nodes, roads added row by row
// until there are 2,000: crossroads inside, T junctions along the edges.
Network gridMap() {
  Network net;
  Profile street;
  for (const Profile& p : builtinLanePresets())
    if (p.name == "2-lane street") street = p;
  const int32_t rows = 32;
  const int32_t cols = 33;
  std::vector<uint32_t> ids;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      ids.push_back(net.addNode(vec3(float(c) * kSpacing, 0.0f, float(r) * kSpacing)));
  for (int32_t r = 0; r < rows && int32_t(net.roads.size()) < kRoads; ++r) {
    for (int32_t c = 0; c < cols && int32_t(net.roads.size()) < kRoads; ++c) {
      const uint32_t here = ids[size_t(r * cols + c)];
      if (c + 1 < cols) net.addRoad(here, ids[size_t(r * cols + c + 1)], street);
      if (r + 1 < rows && int32_t(net.roads.size()) < kRoads)
        net.addRoad(here, ids[size_t((r + 1) * cols + c)], street);
    }
  }
  return net;
}

void BM_FullRebuild(benchmark::State& state) {
  const Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  GeoCacheStats last;
  for (auto _ : state) {
    cache.allDirty = true;
    last = cache.update(net);
    benchmark::DoNotOptimize(last);
  }
  state.counters["roads"] = double(last.roads);
  state.counters["junctions"] = double(last.junctions);
}
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond);

void BM_OneRoadEdit(benchmark::State& state) {
  const Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  // A road in the middle of the grid, between two crossroads.
  const Road& road = net.roads[net.roads.size() / 2];
  GeoCacheStats last;
  for (auto _ : state) {
    cache.dirtyRoads.insert(road.id);
    cache.dirtyNodes.insert(road.a);
    cache.dirtyNodes.insert(road.b);
    cache.decalsDirty = true;
    last = cache.update(net);
    benchmark::DoNotOptimize(last);
  }
  state.counters["roads"] = double(last.roads);
  state.counters["junctions"] = double(last.junctions);
}
BENCHMARK(BM_OneRoadEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
