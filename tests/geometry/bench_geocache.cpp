// Full rebuild and one-road edit of the geometry cache on a generated grid
// map of 2,000 roads. Run by hand: tarvane_geometry_bench.

#include <benchmark/benchmark.h>

#include "geometry/geo_cache.h"
#include "grid_map.h"

using namespace tarvane;

namespace {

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
