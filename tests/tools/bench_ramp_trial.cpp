// One ramp preview trial of the Lanes tool, a copy of the whole map and
// addRamp on it, on the 2,000-road street grid with a long road beside it.
// Run by hand: tarvane_tools_bench --benchmark_filter=RampTrial.

#include <benchmark/benchmark.h>

#include <string>

#include "../geometry/grid_map.h"
#include "model/ramps.h"

using namespace tarvane;

namespace {

struct RampGrid {
  Network net = gridMap();
  uint32_t road = 0;

  RampGrid() {
    Profile p;
    for (int i = 0; i < 2; ++i) p.lanes.push_back(laneOfType(LaneDriving, 3.5f, 1));
    p.fitToLanes();
    road = net.addRoad(net.addNode(vec3(0.0f, 0.0f, -200.0f)),
                       net.addNode(vec3(800.0f, 0.0f, -200.0f)), p);
  }
};

void BM_RampTrial(benchmark::State& state) {
  const RampGrid grid;
  const RampOptions options;
  int64_t built = 0;
  for (auto _ : state) {
    Network trial = grid.net;
    std::string message, note;
    built += trial.addRamp(grid.road, 1, 400.0f, options, &message, &note) != 0;
    benchmark::DoNotOptimize(trial.roads.data());
  }
  state.counters["built"] = double(built) / double(state.iterations());
}
BENCHMARK(BM_RampTrial)->Unit(benchmark::kMillisecond);

}  // namespace
