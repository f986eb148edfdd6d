// Headless autopilot runs, measured in steps of 1/60 s per second (each
// two physics steps, a lane location and the judge): a route across the
// 2,000-road street grid (its terrain resized to cover it), and the
// stationary-target scenario's ego on the straight divided road. Run by
// hand: tarvane_drive_bench.

#include <benchmark/benchmark.h>

#include "drive/autopilot_run.h"
#include "grid_drive_map.h"
#include "scenario/scenario_templates.h"
#include "support/drive_maps.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

// The lane position under a point, driving along +x.
LanePos gridLanePos(const DriveMap& map, vec3 point) {
  LaneGraph graph(map.net, map.geo);
  LaneLocation at;
  graph.locate(point, vec3(1.0f, 0.0f, 0.0f), at);
  return LanePos{at.road, at.lane, at.s, 0.0f};
}

void reportSteps(benchmark::State& state, int64_t steps) {
  state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  state.counters["steps per run"] = benchmark::Counter(double(steps) / double(state.iterations()));
}

// From the street of row 5 near the grid's west edge to that of row 25
// near its east edge: about 1.7 km east and 1.2 km north, with turns.
void BM_AutopilotGridRoute(benchmark::State& state) {
  DriveMap& map = gridDriveMap();
  AutopilotRequest r;
  r.waypoints = {gridLanePos(map, vec3(40.0f, 0.0f, 5.0f * kGridSpacing + 1.75f)),
                 gridLanePos(map, vec3(1750.0f, 0.0f, 25.0f * kGridSpacing + 1.75f))};
  int64_t steps = 0;
  std::string outcome;
  for (auto _ : state) {
    const AutopilotRun run = runAutopilot(map.net, map.geo, r);
    steps += int64_t(run.samples.size()) - 1;
    outcome = run.text;
  }
  reportSteps(state, steps);
  state.SetLabel(outcome);
}
BENCHMARK(BM_AutopilotGridRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AutopilotCcrsEgo(benchmark::State& state) {
  static StraightRoadMap m = straightRoadMap();
  int32_t index = -1;
  findScenarioTemplate("ncap-ccrs", index);
  Scenario sc;
  buildScenario(index, m.net, m.cache, 0, -1, 0.0f, sc);
  AutopilotRequest r;
  r.scenario = &sc;
  int64_t steps = 0;
  std::string outcome;
  for (auto _ : state) {
    const AutopilotRun run = runAutopilot(m.net, m.cache, r);
    steps += int64_t(run.samples.size()) - 1;
    outcome = run.text;
  }
  reportSteps(state, steps);
  state.SetLabel(outcome);
}
BENCHMARK(BM_AutopilotCcrsEgo)->Unit(benchmark::kMillisecond);

}  // namespace
