// Route plans on the 2,000-road street grid after an edit: the geometry is
// rebuilt outside the timing, then the Editor plans its routes again on a
// new lane graph. Run by hand: tarvane_editor_bench --benchmark_filter=Routes

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/grid_map.h"

using namespace tarvane;

namespace {

constexpr int32_t kBenchRoutes = 10;
constexpr int32_t kBenchWaypoints = 5;

// Waypoints on random driving lanes a third along random roads; the same on every run.
void addGridRoutes(Network& net) {
  std::mt19937 rng(20240611u);
  for (int32_t i = 0; i < kBenchRoutes; ++i) {
    Route route;
    route.name = "Route " + std::to_string(i + 1);
    for (int32_t w = 0; w < kBenchWaypoints; ++w) {
      const Road& road = net.roads[rng() % net.roads.size()];
      route.points.push_back({road.id, int32_t(1 + rng() % 2), kGridSpacing / 3.0f, 0.0f});
    }
    net.routes.push_back(route);
  }
}

void BM_RoutesReplanAfterEdit(benchmark::State& state) {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = gridMap();
  addGridRoutes(editor->network);
  editor->geoCache.gpuUpload = false;
  editor->geoCache.allDirty = true;
  updateGeometry(*editor, false);
  const uint32_t edited = editor->network.roads[editor->network.roads.size() / 2].id;
  int32_t ok = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A width edit, as the Lanes tool makes it, and its geometry rebuild.
    editor->network.findRoad(edited)->profile.lanes[0].width += 0.01f;
    editor->markRoadDirty(edited);
    updateGeometry(*editor, false);
    state.ResumeTiming();
    ok = 0;
    for (int32_t i = 0; i < kBenchRoutes; ++i) ok += editor->routePlan(i).ok ? 1 : 0;
    benchmark::DoNotOptimize(ok);
  }
  state.counters["planned"] = double(editor->traffic.routePlanRuns);
  state.counters["ok"] = double(ok);
  state.counters["roads"] = double(editor->network.roads.size());
}
BENCHMARK(BM_RoutesReplanAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
