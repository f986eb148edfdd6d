// Frames of the traffic overlay's every-road layer on the 2,000-road street
// grid seen from 1,500 m, where every road lies within its reach: lane
// tints and direction chevrons filled into the background draw list. Run by
// hand: tarvane_tools_ui_bench.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "editor/editor.h"
#include "geometry/grid_map.h"
#include "support/imgui_harness.h"

namespace tarvane {
namespace {

void BM_EveryRoadTrafficLayer(benchmark::State& state) {
  ImGuiHarness ui;
  ui.buildFonts();
  // Lists past 65,536 vertices go on in a new command, as the GL back end allows.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = gridMap();
  editor->geoCache.gpuUpload = false;
  editor->geoCache.update(editor->network);
  editor->viewportSize = vec2(1280.0f, 720.0f);
  float maxX = 0.0f, maxZ = 0.0f;
  for (const Node& n : editor->network.nodes) {
    maxX = std::max(maxX, n.pos.x);
    maxZ = std::max(maxZ, n.pos.z);
  }
  editor->camera.target = vec3(0.5f * maxX, 0.0f, 0.5f * maxZ);
  editor->camera.distance = 1500.0f;
  editor->mode = ModeEdit;
  editor->tool = ToolSelect;
  editor->trafficOverlay = true;
  int vertices = 0;
  for (auto _ : state) {
    ui.beginFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    editor->drawTrafficOverlay(list);
    vertices = list->VtxBuffer.Size;
    ui.endFrame();
  }
  state.counters["roads"] = double(editor->network.roads.size());
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_EveryRoadTrafficLayer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
