// The Validation window and the finding markers drawn for 2,000 findings on
// the 2,000-road street grid, under Dear ImGui without a back end; and one
// Live run of the model check there.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "editor/editor.h"
#include "geometry/grid_map.h"
#include "support/imgui_harness.h"

using namespace tarvane;

namespace {

// An Editor on the grid seen whole from above, holding one finding per road
// (errors, warnings and notes in turn, each with a fix) and no Live runs.
struct GridEditor {
  Editor editor{nullptr};

  GridEditor() {
    editor.network = gridMap(kGridRoads);
    editor.geoCache.update(editor.network);
    editor.viewportSize = vec2(1920.0f, 1080.0f);
    editor.camera.topView = true;
    editor.camera.yaw = 0.0f;
    editor.camera.target = vec3(990.0f, 0.0f, 960.0f);
    editor.camera.orthoHalfHeight = 1100.0f;
  }

  void fillFindings() {
    ValidationReport report;
    for (const Road& road : editor.network.roads) {
      Finding f;
      f.severity = int32_t(report.findings.size() % 3);
      f.code = f.severity == 2 ? "dead-end" : "lane-width";
      f.message = "Lane 2 of road " + std::to_string(road.id) +
                  " is 2.40 m wide (driving lanes are usually 2.75 - 4 m).";
      f.elementKind = 1;
      f.elementId = int32_t(road.id);
      f.position = editor.geoCache.findRoad(road.id)->curve.frameAt(30.0f).pos;
      f.fixes.push_back(makeFix(12, "Make it 3 m wide", road.id, 0, 1, 3.0f));
      ++(f.severity == 0 ? report.errors : f.severity == 1 ? report.warnings : report.notes);
      report.findings.push_back(std::move(f));
    }
    editor.validation = std::move(report);
    editor.validationStale = false;
    editor.validationPanel.liveValidation = false;
    editor.showValidation = true;
  }
};

void BM_ValidationWindowFrame(benchmark::State& state) {
  GridEditor grid;
  grid.fillFindings();
  ImGuiHarness ui;
  ui.buildFonts();
  ImGui::GetIO().DisplaySize = ImVec2(1920.0f, 1080.0f);
  ImGui::GetIO().MousePos = ImVec2(960.0f, 540.0f);
  // As the program's renderer: draw lists past 65,536 vertices are drawn in parts.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  const auto frame = [&] {
    ui.beginFrame();
    grid.editor.uiValidation();
    grid.editor.drawFindingMarkers(ImGui::GetBackgroundDrawList());
    grid.editor.markers.mapMarkers.clear();
    ui.endFrame();
  };
  frame();  // the window's first frame sizes it
  for (auto _ : state) frame();
  state.counters["findings"] = double(grid.editor.validation.findings.size());
  state.counters["markers"] = double(grid.editor.markers.badgeHits.size());
}
BENCHMARK(BM_ValidationWindowFrame)->Unit(benchmark::kMillisecond);

void BM_LiveRunOnTheGrid(benchmark::State& state) {
  GridEditor grid;
  double now = 0.0;
  for (auto _ : state) {
    ++grid.editor.editCounter;
    now += 1.0;
    grid.editor.interfaceTime = now;
    benchmark::DoNotOptimize(runLiveValidation(grid.editor, kPanelLiveInterval, false));
  }
  state.counters["findings"] = double(grid.editor.validation.findings.size());
}
BENCHMARK(BM_LiveRunOnTheGrid)->Unit(benchmark::kMillisecond);

}  // namespace
