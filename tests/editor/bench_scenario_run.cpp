// The Scenarios panel's preview run after a keystroke in the scenario's
// name: a new simulation and judgement each time, with the props' sight
// boxes installed. Run by hand: tarvane_editor_bench --benchmark_filter=ScenarioRun

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/grid_map.h"
#include "scenario/scenario_templates.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

// The template placed at the first place that fits, selected; false when none fits.
bool selectTemplate(Editor& editor, const char* id, int32_t vehicles) {
  int32_t index = 0;
  if (!findScenarioTemplate(id, index)) return false;
  Scenario scenario;
  if (!buildScenario(index, editor.network, editor.geoCache, 0, -1, 0.0f, scenario)) return false;
  scenario.traffic.vehicles = vehicles;
  editor.network.scenarios.push_back(scenario);
  selectScenario(editor, 0);
  return true;
}

void renameAndRun(benchmark::State& state, Editor& editor) {
  Scenario& scenario = editor.network.scenarios[0];
  const std::string name = scenario.name;
  int64_t frames = 0;
  int32_t i = 0;
  for (auto _ : state) {
    scenario.name = name + std::to_string(i++ % 2);
    const std::shared_ptr<const ScenarioRun> run = editor.scenarioRun();
    frames = int64_t(run->frames.size());
    benchmark::DoNotOptimize(run->results.data());
  }
  state.counters["steps"] = double(frames);
  state.counters["actors"] = double(scenario.actors.size());
}

void BM_ScenarioRunOnFixture(benchmark::State& state, const char* id, bool junction) {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = junction ? fourArmJunction(ControlSignals, true).net : straightRoadMap().net;
  editor->geoCache.gpuUpload = false;
  editor->geoCache.allDirty = true;
  updateGeometry(*editor, false);
  if (!selectTemplate(*editor, id, 0)) {
    state.SkipWithError("the template found no place");
    return;
  }
  renameAndRun(state, *editor);
}
BENCHMARK_CAPTURE(BM_ScenarioRunOnFixture, cut_in, "cut-in", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScenarioRunOnFixture, ncap_ccrs, "ncap-ccrs", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScenarioRunOnFixture, red_light, "red-light", true)
    ->Unit(benchmark::kMillisecond);

// The first template that fits the 2,000-road street grid (60 m two-lane
// streets leave no room for a cut-in) with 400 background vehicles.
void BM_ScenarioRunOnGrid(benchmark::State& state) {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = gridMap();
  editor->geoCache.gpuUpload = false;
  editor->geoCache.allDirty = true;
  updateGeometry(*editor, false);
  const char* placed = nullptr;
  for (const char* id : {"unprotected-left", "crossing-pedestrian", "oncoming", "rear-end"})
    if (selectTemplate(*editor, id, 400)) {
      placed = id;
      break;
    }
  if (!placed) {
    state.SkipWithError("no template found a place");
    return;
  }
  state.SetLabel(placed);
  editor->network.scenarios[0].duration = 30.0f;
  renameAndRun(state, *editor);
  state.counters["roads"] = double(editor->network.roads.size());
}
BENCHMARK(BM_ScenarioRunOnGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
