#include <benchmark/benchmark.h>

#include <string>

#include "geometry/grid_map.h"
#include "scenario/scenario_templates.h"

using namespace tarvane;

namespace {

// The 2,000-road street grid with its cache, built once.
struct Grid {
  Network net = gridMap();
  GeoCache cache;
  Grid() {
    cache.gpuUpload = false;
    cache.update(net);
  }
};

const Grid& grid() {
  static const Grid g;
  return g;
}

// A place search per template: on 60 m roads most templates try every lane and fail.
void BM_BuildScenarioSearch(benchmark::State& state) {
  const Grid& g = grid();
  const int32_t index = int32_t(state.range(0));
  state.SetLabel(scenarioTemplate(index).id);
  bool ok = false;
  for (auto _ : state) {
    Scenario s;
    std::string error;
    ok = buildScenario(index, g.net, g.cache, 0, -1, 0.0f, s, &error);
    benchmark::DoNotOptimize(s);
  }
  state.counters["built"] = ok ? 1 : 0;
}
BENCHMARK(BM_BuildScenarioSearch)
    ->DenseRange(0, kScenarioTemplateCount - 1)
    ->Unit(benchmark::kMillisecond);

// The stop-sign place search on grids of that many roads: it asks each
// crossing arm's approach rule at every junction it tries, and finds none.
void BM_StopSignSearchGrid(benchmark::State& state) {
  Network net = gridMap(int32_t(state.range(0)));
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  int32_t index = 0;
  if (!findScenarioTemplate("stop-sign", index))
    return state.SkipWithError("no stop-sign template");
  bool ok = false;
  for (auto _ : state) {
    Scenario s;
    std::string error;
    ok = buildScenario(index, net, cache, 0, -1, 0.0f, s, &error);
    benchmark::DoNotOptimize(s);
  }
  state.counters["built"] = ok ? 1 : 0;
}
BENCHMARK(BM_StopSignSearchGrid)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
