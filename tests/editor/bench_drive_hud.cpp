// The driving HUD's texts of one frame on the 2,000-road street grid, with
// navigation and the lane-position panel (its export already made), and the
// panel's OpenDRIVE export itself, made once per edit of the map. Run by
// hand: tarvane_editor_bench --benchmark_filter=DriveHud

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "drive/drive_hud.h"
#include "drive/drive_session.h"
#include "editor/editor.h"
#include "geometry/lane_position.h"
#include "support/grid_drive_editor.h"

using namespace tarvane;

namespace {

// An Editor driving on the grid, its lane-position panel on.
std::unique_ptr<Editor> hudGridEditor() {
  std::unique_ptr<Editor> editor = gridDriveEditor();
  editor->driveHud.showLanePosition = true;
  return editor;
}

void BM_DriveHudTexts(benchmark::State& state) {
  const std::unique_ptr<Editor> editor = hudGridEditor();
  drivePositionLines(*editor);
  const HudSwitches switches{editor->laneGuidance, editor->navigate};
  for (auto _ : state) {
    const DriveSession& s = *editor->drive;
    benchmark::DoNotOptimize(guidanceCards(s, editor->network, &editor->laneGraph(),
                                           editor->driveRoute(), switches, 1.0));
    benchmark::DoNotOptimize(assistBadge(s));
    benchmark::DoNotOptimize(drivePositionLines(*editor));
  }
  state.counters["cards"] =
      double(guidanceCards(*editor->drive, editor->network, &editor->laneGraph(),
                           editor->driveRoute(), switches, 1.0)
                 .size());
  state.counters["exports"] = double(editor->driveHud.drivePositionExports);
  editor->endDrive();
}
BENCHMARK(BM_DriveHudTexts)->Unit(benchmark::kMicrosecond);

void BM_DriveHudPositionExport(benchmark::State& state) {
  const std::unique_ptr<Editor> editor = hudGridEditor();
  for (auto _ : state) {
    editor->driveHud.drivePositionEdit = -1;  // as after an edit of the map
    benchmark::DoNotOptimize(drivePositionLines(*editor));
  }
  state.counters["roads"] = double(editor->network.roads.size());
  editor->endDrive();
}
BENCHMARK(BM_DriveHudPositionExport)->Unit(benchmark::kMillisecond);

}  // namespace
