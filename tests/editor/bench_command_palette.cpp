/*
 * Times building the editor's command list and ranking it, both anew in each iteration, on an
 * Editor filled once before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "editor/editor.h"

using namespace tarvane;

namespace {

// One palette frame's work: the command list built from a map with 30 fixes,
// 50 scenarios and 50 routes, then ranked for a typed query.
void BM_CommandListAndRanking(benchmark::State& state) {
  Editor editor(nullptr);
  editor.hasDocument = true;
  for (int i = 0; i < 30; ++i) {
    Finding f;
    f.message = "Road " + std::to_string(i) + " ends in the open, away from any node or road";
    // The last argument runs from 1 to 30, so the fixes differ although they share one label.
    f.fixes.push_back(makeFix(3, "Snap the end", uint32_t(i + 1)));
    editor.validation.findings.push_back(f);
  }
  editor.network.scenarios.resize(50);
  editor.network.routes.resize(50);
  for (int i = 0; i < 50; ++i) {
    editor.network.scenarios[size_t(i)].name = "Cut-in " + std::to_string(i);
    editor.network.routes[size_t(i)].name = "Route " + std::to_string(i);
  }
  const std::vector<std::string> recent = {"Roads tool", "Save", "Undo"};
  // Argument 1 takes "cut 4", whose parts occur in scenario names such as "Cut-in 4" and "Cut-in
  // 40".
  const std::string query = state.range(0) ? "cut 4" : "";
  for (auto _ : state) {
    const std::vector<EditorCommand> list = editor.commands();
    const auto rows = rankCommands(list, query, recent);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_CommandListAndRanking)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
