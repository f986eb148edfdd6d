// The grid of bench_geocache with road objects on every road: a guard rail
// on each edge, two signs and a decal, and a tunnel on every tenth road.
// Run by hand: tarvane_geometry_bench --benchmark_filter=Objects.

#include <benchmark/benchmark.h>

#include "geometry/geo_cache.h"
#include "grid_map.h"
#include "model/enums.h"

using namespace tarvane;

namespace {

Network furnishedGrid() {
  Network net = gridMap();
  uint32_t id = 100000;
  for (size_t i = 0; i < net.roads.size(); ++i) {
    const Road& road = net.roads[i];
    for (int32_t line : {LineLeftEdge, LineRightEdge}) {
      Barrier b;
      b.id = ++id;
      b.road = road.id;
      b.kind = 0;
      b.s0 = 0.0f;
      b.s1 = kGridSpacing;
      b.line = line;
      net.barriers.push_back(b);
    }
    for (int32_t facing : {1, -1}) {
      Sign s;
      s.id = ++id;
      s.road = road.id;
      s.s = facing > 0 ? 15.0f : kGridSpacing - 15.0f;
      s.lateral = facing > 0 ? 6.5f : -6.5f;
      s.facing = facing;
      s.kind = int32_t(i % 27);
      net.signs.push_back(s);
    }
    Decal d;
    d.id = ++id;
    d.road = road.id;
    d.kind = int32_t(i % 11);
    d.s = kGridSpacing / 2.0f;
    d.t = 1.75f;
    net.decals.push_back(d);
    if (i % 10 == 0) {
      Tunnel t;
      t.id = ++id;
      t.road = road.id;
      t.s0 = 15.0f;
      t.s1 = 45.0f;
      net.tunnels.push_back(t);
    }
  }
  return net;
}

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
