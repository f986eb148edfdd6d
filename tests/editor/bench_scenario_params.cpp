// "Run all" of the AEB car-to-car rear test on the straight road (24
// variants) and one frame of a 24 x 24 outcome map over its two parameters.
// Run by hand: tarvane_editor_bench --benchmark_filter=Variants\|OutcomeMap

#include <benchmark/benchmark.h>

#include <memory>

#include "editor/editor.h"
#include "editor/scenario_params.h"
#include "editor/status_selection_modes.h"
#include "scenario/scenario_templates.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

std::unique_ptr<Editor> ccrsEditor() {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = straightRoadMap().net;
  editor->geoCache.gpuUpload = false;
  editor->geoCache.allDirty = true;
  updateGeometry(*editor, false);
  int32_t index = 0;
  if (!findScenarioTemplate("ncap-ccrs", index)) return nullptr;
  editor->scenarioPanel.templateIndex = index;
  if (!placeScenarioTemplate(*editor)) return nullptr;
  return editor;
}

void BM_RunAllVariants(benchmark::State& state) {
  std::unique_ptr<Editor> editor = ccrsEditor();
  if (!editor) {
    state.SkipWithError("the template found no place");
    return;
  }
  for (auto _ : state) {
    runAllVariants(*editor);
    benchmark::DoNotOptimize(editor->scenarioPanel.variantResults.data());
  }
  state.counters["variants"] = double(editor->scenarioPanel.variantResults.size());
}
BENCHMARK(BM_RunAllVariants)->Unit(benchmark::kMillisecond);

// One frame of the map on the steady clock: about the frame budget plus one run.
void BM_OutcomeMapFrame(benchmark::State& state) {
  std::unique_ptr<Editor> editor = ccrsEditor();
  if (!editor) {
    state.SkipWithError("the template found no place");
    return;
  }
  ScenarioPanelState& p = editor->scenarioPanel;
  p.mapSize = 24;
  int64_t cells = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!outcomeMapPending(p.outcomeMap)) makeOutcomeMap(*editor);
    const int32_t before = p.outcomeMap.done;
    state.ResumeTiming();
    stepOutcomeMapFrame(*editor);
    cells += p.outcomeMap.done - before;
    ++frames;
  }
  state.counters["cells_per_frame"] = frames > 0 ? double(cells) / double(frames) : 0.0;
}
BENCHMARK(BM_OutcomeMapFrame)->Unit(benchmark::kMillisecond);

}  // namespace
