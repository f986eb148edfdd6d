// One driving frame of 1/60 s with navigation on the 2,000-road street grid,
// the ground grid resized to cover it. The worst frame (a re-plan) is kept
// as a counter. Run by hand: tarvane_editor_bench --benchmark_filter=DriveFrame

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include "drive/drive_session.h"
#include "editor/editor.h"
#include "geometry/grid_map.h"
#include "geometry/lane_position.h"

using namespace tarvane;

namespace {

void BM_DriveFrameWithNavigation(benchmark::State& state) {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = gridMap();
  Network& net = editor->network;
  vec2 lo(1e9f), hi(-1e9f);
  for (const Node& node : net.nodes) {
    lo = glm::min(lo, vec2(node.pos.x, node.pos.z));
    hi = glm::max(hi, vec2(node.pos.x, node.pos.z));
  }
  net.terrain.originX = lo.x - 50.0f;
  net.terrain.originZ = lo.y - 50.0f;
  net.terrain.resize(hi.x - lo.x + 100.0f, hi.y - lo.y + 100.0f);
  std::mt19937 rng(20240611u);
  Route route;
  route.name = "Route";
  for (int32_t w = 0; w < 5; ++w) {
    const Road& road = net.roads[rng() % net.roads.size()];
    route.points.push_back({road.id, int32_t(1 + rng() % 2), kGridSpacing / 3.0f, 0.0f});
  }
  net.routes = {route};
  editor->navRouteIndex = 0;
  editor->geoCache.gpuUpload = false;
  editor->geoCache.allDirty = true;
  editor->updateGeometry(false);
  vec3 start, dir;
  lanePositionToWorld(net, editor->geoCache, route.points[0], start, &dir);
  editor->startDrive(start, std::atan2(dir.x, -dir.z), 8.0f);
  DriveFrameInput input;
  input.held = {kDriveKeyW};
  // The first frame makes the lane graph; the counter keeps the later worst.
  input.timer = 1.0;
  input.now = 1.0;
  editor->driveFrame(1.0f / 60.0f, input);
  double worst = 0.0;
  for (auto _ : state) {
    input.timer += 1.0 / 60.0;
    input.now = input.timer;
    const auto t0 = std::chrono::steady_clock::now();
    editor->driveFrame(1.0f / 60.0f, input);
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

}  // namespace
