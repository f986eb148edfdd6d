// Geometry cache on generated maps of 1k to 30k roads: the full build, a
// one-road edit, and loading a saved map (alone and plus its full geometry)
// against a bare parse of the same file; the first touch of fresh memory in
// ordinary and in huge pages. Run by hand: tarvane_geometry_bench.
// The first argument is the road count, the second the map: 0 the street
// grid, 1 the random network.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "grid_map.h"

using namespace tarvane;

namespace {

Network makeMap(const benchmark::State& state) {
  const int32_t roads = int32_t(state.range(0));
  return state.range(1) == 0 ? gridMap(roads) : randomMap(roads);
}

void label(benchmark::State& state) { state.SetLabel(state.range(1) == 0 ? "grid" : "random"); }

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t map : {0, 1})
    for (int64_t roads : {1000, 3000, 10000, 30000}) b->Args({roads, map});
}

// Peak resident memory of the process in KiB; meaningful per road only when
// the benchmark runs alone (--benchmark_filter naming one size).
double peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss);
}

void BM_FullRebuild(benchmark::State& state) {
  const Network net = makeMap(state);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  GeoCacheStats last;
  for (auto _ : state) {
    cache.allDirty = true;
    last = cache.update(net);
    benchmark::DoNotOptimize(last);
  }
  label(state);
  state.counters["roads"] = double(last.roads);
  state.counters["junctions"] = double(last.junctions);
  state.counters["peakKiB/road"] = peakKiB() / double(net.roads.size());
}
BENCHMARK(BM_FullRebuild)->Apply(sizes)->Unit(benchmark::kMillisecond);

// Moves one node in the middle of the map by 10 cm and back, marks a road
// there with both its nodes, and runs the pass.
void BM_OneRoadEdit(benchmark::State& state) {
  Network net = makeMap(state);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const Road road = net.roads[net.roads.size() / 2];
  float step = 0.1f;
  GeoCacheStats last;
  for (auto _ : state) {
    net.findNode(road.a)->pos.x += step;
    step = -step;
    cache.dirtyRoads.insert(road.id);
    cache.dirtyNodes.insert(road.a);
    cache.dirtyNodes.insert(road.b);
    cache.decalsDirty = true;
    last = cache.update(net);
    benchmark::DoNotOptimize(last);
  }
  label(state);
  state.counters["roads"] = double(last.roads);
  state.counters["junctions"] = double(last.junctions);
}
BENCHMARK(BM_OneRoadEdit)->Apply(sizes)->Unit(benchmark::kMicrosecond);
// A city-sized grid (about 3.5 GB of geometry): run on its own.
BENCHMARK(BM_OneRoadEdit)->Args({100000, 0})->Unit(benchmark::kMicrosecond);

std::string savedText(const benchmark::State& state) {
  return mapToJsonText(makeMap(state), 1, true);
}

// CPU time of every thread of the process so far, in milliseconds.
double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double wallMs() {
  return double(std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count()) /
         1e3;
}

// Reading the saved map and building all of its geometry; the third
// argument is the cache's thread setting (0 one per core, 1 one thread).
// Beside the times, the ratios to a bare parse of the same text measured in
// the same run: by the CPU of all threads and by wall.
void BM_LoadAndGeometry(benchmark::State& state) {
  const std::string text = savedText(state);
  constexpr int kParses = 3;
  const double parseCpu0 = processCpuMs();
  const double parseWall0 = wallMs();
  for (int i = 0; i < kParses; ++i) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  const double parseCpu = (processCpuMs() - parseCpu0) / kParses;
  const double parseWall = (wallMs() - parseWall0) / kParses;
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    const double cpu0 = processCpuMs();
    const double wall0 = wallMs();
    Network net;
    std::string error;
    if (!mapFromJsonText(net, text, &error)) state.SkipWithError(error.c_str());
    GeoCache cache;
    cache.gpuUpload = false;
    cache.threads = int32_t(state.range(2));
    benchmark::DoNotOptimize(cache.update(net));
    cpu += processCpuMs() - cpu0;
    wall += wallMs() - wall0;
  }
  label(state);
  state.counters["MB"] = double(text.size()) / 1e6;
  const double n = double(state.iterations());
  state.counters["CPU ms"] = cpu / n;
  state.counters["CPU x parse"] = cpu / n / parseCpu;
  state.counters["wall x parse"] = wall / n / parseWall;
}
BENCHMARK(BM_LoadAndGeometry)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int64_t threads : {0, 1})
        for (int64_t map : {0, 1})
          for (int64_t roads : {1000, 3000, 10000, 30000}) b->Args({roads, map, threads});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LoadAndGeometry)
    ->Args({100000, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Reading the saved map alone, against the bare parse below: the reader
// turns nodes and roads into records while it parses.
void BM_Load(benchmark::State& state) {
  const std::string text = savedText(state);
  for (auto _ : state) {
    Network net;
    std::string error;
    if (!mapFromJsonText(net, text, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(net.roads.data());
  }
  label(state);
}
BENCHMARK(BM_Load)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Args({100000, 0})->Unit(benchmark::kMillisecond);

// The same text through a bare parse, the floor a reader can reach.
void BM_BareParse(benchmark::State& state) {
  const std::string text = savedText(state);
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  label(state);
}
BENCHMARK(BM_BareParse)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse)->Args({100000, 0})->Unit(benchmark::kMillisecond);

// First touch of fresh memory, one write per 4 KiB page, as a full build
// fills its mesh blocks: argument 0 ordinary pages, 1 advised to be huge
// pages. Which is faster differs by machine (how the system and, in a
// virtual machine, the host back fresh memory), whatever the settings
// printed beside it say: compare the two on the machine at hand.
void BM_FreshPages(benchmark::State& state) {
  constexpr size_t kHugePage = size_t(2) << 20;
  constexpr size_t kBytes = size_t(64) << 20;
  for (auto _ : state) {
    void* raw = mmap(nullptr, kBytes + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
      state.SkipWithError("no memory");
      return;
    }
    char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) &
                                         ~(kHugePage - 1));
    if (state.range(0) == 1) madvise(base, kBytes, MADV_HUGEPAGE);
    for (size_t i = 0; i < kBytes; i += 4096) base[i] = 1;
    benchmark::ClobberMemory();
    munmap(raw, kBytes + kHugePage);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
  state.SetLabel(state.range(0) == 1 ? "huge pages advised" : "ordinary pages");
}
BENCHMARK(BM_FreshPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
