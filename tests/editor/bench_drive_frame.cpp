// One driving frame of 1/60 s with navigation on the 2,000-road street grid,
// the ground grid resized to cover it. The worst frame (a re-plan) is kept
// as a counter. The same with the autopilot driving the route, in frames
// of 1/60 s and of 1/5 s (its keys asked twelve times a frame).
// Run by hand: tarvane_editor_bench --benchmark_filter=DriveFrame

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include "drive/drive_session.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "geometry/lane_position.h"
#include "support/grid_drive_editor.h"

using namespace tarvane;

namespace {

void BM_DriveFrameWithNavigation(benchmark::State& state) {
  const std::unique_ptr<Editor> editor = gridDriveEditor();
  const Network& net = editor->network;
  // The first frame made the lane graph; the counter keeps the later worst.
  DriveFrameInput input = gridDriveInput();
  double worst = 0.0;
  for (auto _ : state) {
    input.timer += 1.0 / 60.0;
    input.now = input.timer;
    const auto t0 = std::chrono::steady_clock::now();
    driveFrame(*editor, 1.0f / 60.0f, input);
    worst = std::max(
        worst,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!editor->drive) state.SkipWithError("the drive ended");
  }
  state.counters["worst_ms"] = worst;
  state.counters["roads"] = double(net.roads.size());
  editor->endDrive();
}
BENCHMARK(BM_DriveFrameWithNavigation)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The argument is the frames a second.
void BM_AutopilotDriveFrame(benchmark::State& state) {
  const std::unique_ptr<Editor> editor = gridDriveEditor();
  editor->drive->cruise = editor->drive->autopilot = true;
  DriveFrameInput input = gridDriveInput();
  input.held.clear();
  const double frame = 1.0 / double(state.range(0));
  for (auto _ : state) {
    input.timer += frame;
    input.now = input.timer;
    driveFrame(*editor, float(frame), input);
    if (!editor->drive) state.SkipWithError("the drive ended");
  }
  editor->endDrive();
}
BENCHMARK(BM_AutopilotDriveFrame)->Arg(60)->Arg(5)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
