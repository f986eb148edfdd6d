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
#include "geometry/grid_map.h"
#include "geometry/lane_position.h"

using namespace tarvane;

namespace {

// An Editor driving on the grid along a route of five waypoints, after one frame.
std::unique_ptr<Editor> hudGridEditor() {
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
  editor->showLanePosition = true;
  editor->geoCache.gpuUpload = false;
  editor->geoCache.allDirty = true;
  editor->updateGeometry(false);
  vec3 start, dir;
  lanePositionToWorld(net, editor->geoCache, route.points[0], start, &dir);
  editor->startDrive(start, std::atan2(dir.x, -dir.z), 8.0f);
  DriveFrameInput input;
  input.held = {kDriveKeyW};
  input.timer = 1.0;
  input.now = 1.0;
  editor->driveFrame(1.0f / 60.0f, input);
  return editor;
}

void BM_DriveHudTexts(benchmark::State& state) {
  const std::unique_ptr<Editor> editor = hudGridEditor();
  editor->drivePositionLines();
  const HudSwitches switches{editor->laneGuidance, editor->navigate};
  for (auto _ : state) {
    const DriveSession& s = *editor->drive;
    benchmark::DoNotOptimize(guidanceCards(s, editor->network, &editor->laneGraph(),
                                           editor->driveRoute(), switches, 1.0));
    benchmark::DoNotOptimize(assistBadge(s));
    benchmark::DoNotOptimize(editor->drivePositionLines());
  }
  state.counters["cards"] =
      double(guidanceCards(*editor->drive, editor->network, &editor->laneGraph(),
                           editor->driveRoute(), switches, 1.0)
                 .size());
  state.counters["exports"] = double(editor->drivePositionExports);
  editor->endDrive();
}
BENCHMARK(BM_DriveHudTexts)->Unit(benchmark::kMicrosecond);

void BM_DriveHudPositionExport(benchmark::State& state) {
  const std::unique_ptr<Editor> editor = hudGridEditor();
  for (auto _ : state) {
    editor->drivePositionEdit = -1;  // as after an edit of the map
    benchmark::DoNotOptimize(editor->drivePositionLines());
  }
  state.counters["roads"] = double(editor->network.roads.size());
  editor->endDrive();
}
BENCHMARK(BM_DriveHudPositionExport)->Unit(benchmark::kMillisecond);

}  // namespace
