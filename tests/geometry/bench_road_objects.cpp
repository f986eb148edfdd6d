// The grid of bench_geocache with road objects on every road: a guard rail
// on each edge, two signs and a decal, and a tunnel on every tenth road.
// Run by hand: tarvane_geometry_bench --benchmark_filter=Objects.

#include <benchmark/benchmark.h>

#include "geometry/geo_cache.h"
#include "grid_map.h"
#include "model/enums.h"

using namespace tarvane;

namespace {

void BM_ObjectsFullRebuild(benchmark::State& state) {
  const Network net = furnishedGrid();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  for (auto _ : state) {
    cache.allDirty = true;
    benchmark::DoNotOptimize(cache.update(net));
  }
}
BENCHMARK(BM_ObjectsFullRebuild)->Unit(benchmark::kMillisecond);

void BM_ObjectsOneRoadEdit(benchmark::State& state) {
  const Network net = furnishedGrid();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const Road& road = net.roads[net.roads.size() / 2];
  for (auto _ : state) {
    cache.dirtyRoads.insert(road.id);
    cache.dirtyNodes.insert(road.a);
    cache.dirtyNodes.insert(road.b);
    cache.decalsDirty = true;
    benchmark::DoNotOptimize(cache.update(net));
  }
}
BENCHMARK(BM_ObjectsOneRoadEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
