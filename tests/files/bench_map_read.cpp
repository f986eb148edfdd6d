// Reading the saved text of the 10k-road street grid and random network
// from memory into a map, as loadMapFile does after reading the file.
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

}  // namespace
}  // namespace tarvane
