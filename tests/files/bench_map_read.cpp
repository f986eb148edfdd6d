// Reading the saved text of the 10k-road street grid and random network
// from memory into a map, as loadMapFile does after reading the file; and
// the text of a map of many piers, written and read.
#include <benchmark/benchmark.h>

#include "../geometry/grid_map.h"
#include "files/map_file.h"

namespace tarvane {
namespace {

void BM_ReadMapText(benchmark::State& state) {
  const Network source = state.range(0) == 0 ? gridMap(10000) : randomMap(10000);
  const std::string text = mapToJsonText(source, 1, true);
  for (auto _ : state) {
    Network net;
    std::string error;
    if (!mapFromJsonText(net, text, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(net.roads.data());
  }
  state.SetLabel(state.range(0) == 0 ? "grid" : "random");
  state.counters["MB/s"] = benchmark::Counter(
      double(text.size()) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadMapText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Saving and reading back a small map whose one raised road holds that many
// piers, as a pier fill of a long road leaves it.
void BM_MapTextWithPiers(benchmark::State& state) {
  Network source = gridMap(100);
  const uint32_t road = source.roads.front().id;
  for (int64_t i = 0; i < state.range(0); ++i) {
    Pier p;
    p.id = source.nextId++;
    p.road = road;
    p.s = 4.0f + 24.0f * float(i);
    source.piers.push_back(p);
  }
  for (auto _ : state) {
    const std::string text = mapToJsonText(source, 1, false);
    Network net;
    std::string error;
    if (!mapFromJsonText(net, text, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(net.piers.data());
  }
}
BENCHMARK(BM_MapTextWithPiers)->Arg(10000)->Arg(262144)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
