#include <benchmark/benchmark.h>

#include "editor/editor.h"
#include "editor/export_state.h"
#include "geometry/grid_map.h"

using namespace tarvane;

namespace {

// The street grid of that many roads, opened in a windowless Editor with its
// geometry built.
void openGrid(Editor& editor, int32_t roads) {
  editor.network = gridMap(roads);
  editor.geoCache.allDirty = true;
  editor.geoCache.update(editor.network);
}

// What the interface thread does when Export is pressed: the copies of the
// map and its cache, and the task's launch. The job writes a heightmap of a
// map without terrain into a folder that cannot exist, so it ends at once;
// the wait for it stays out of the timing.
void exportOnce(Editor& editor) {
  startExport(editor);
  editor.exportState.task->result.wait();
  editor.pollExportJob();
}

// Warm: one export before the timed ones, whose copy the next starts write over.
void timeExportStarts(benchmark::State& state, int32_t roads, bool warm) {
  Editor editor(nullptr);
  openGrid(editor, roads);
  editor.exportFormat = 3;
  setExportPath(editor.exportState, "/proc/no-such-folder/t.png");
  if (warm) exportOnce(editor);
  for (auto _ : state) {
    startExport(editor);
    state.PauseTiming();
    editor.exportState.task->result.wait();
    editor.pollExportJob();
    state.ResumeTiming();
  }
}

// A process's first copy: one iteration, registered before the warm runs.
void BM_ExportStartFirst(benchmark::State& state) { timeExportStarts(state, kGridRoads, false); }
BENCHMARK(BM_ExportStartFirst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportStart(benchmark::State& state) {
  timeExportStarts(state, static_cast<int32_t>(state.range(0)), true);
}
BENCHMARK(BM_ExportStart)
    ->Arg(kGridRoads)
    ->Arg(4 * kGridRoads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each start after an edit: one node moved, its roads and junction rebuilt.
void BM_ExportStartAfterEdit(benchmark::State& state) {
  Editor editor(nullptr);
  openGrid(editor, kGridRoads);
  editor.exportFormat = 3;
  setExportPath(editor.exportState, "/proc/no-such-folder/t.png");
  exportOnce(editor);
  Node& node = editor.network.nodes[editor.network.nodes.size() / 2];
  const uint32_t id = node.id;
  float shift = 0.5f;
  for (auto _ : state) {
    state.PauseTiming();
    editor.network.findNode(id)->pos.x += shift;
    shift = -shift;
    editor.geoCache.dirtyNodes.insert(id);
    editor.geoCache.update(editor.network);
    state.ResumeTiming();
    startExport(editor);
    state.PauseTiming();
    editor.exportState.task->result.wait();
    editor.pollExportJob();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExportStartAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
