// Frames of the Scenarios tool on a busy scenario: 20 actors, 40 events and
// 400 background vehicles over 60 s on the straight divided road, played
// back mid-run. The tool's frame (handles and the nearest one), the overlay
// and the timeline, each measured alone. Run by hand: tarvane_editor_ui_bench.

#include <benchmark/benchmark.h>

#include <memory>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "support/imgui_harness.h"
#include "support/scenario_maps.h"

namespace tarvane {
namespace {

std::unique_ptr<Editor> busyScenario() {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = straightRoadMap().net;
  editor->geoCache.gpuUpload = false;
  editor->geoCache.allDirty = true;
  updateGeometry(*editor, false);
  Scenario s;
  s.duration = 60.0f;
  s.traffic.vehicles = 400;
  const uint32_t road = editor->network.roads[0].id;
  for (int32_t a = 0; a < 20; ++a) {
    ScenarioActor actor;
    actor.name = "A" + std::to_string(a);
    actor.ego = a == 0;
    actor.road = road;
    actor.lane = a % 2 == 0 ? 4 : 5;
    actor.s = 10.0f + 20.0f * float(a);
    s.actors.push_back(actor);
  }
  for (int32_t e = 0; e < 40; ++e) {
    ScenarioEvent event;
    event.actor = e % 20;
    ScenarioCondition c;
    c.kind = e % 2 == 0 ? kTriggerAtTime : kTriggerCloserThan;
    c.value = 5.0f + float(e);
    c.other = 0;
    event.when = {c};
    event.action = e % 3 == 0 ? kActionChangeLane : kActionChangeSpeed;
    event.lane = event.actor % 2 == 0 ? 5 : 4;
    event.target = 8.0f;
    s.events.push_back(event);
  }
  editor->network.scenarios = {s};
  selectScenario(*editor, 0);
  editor->mode = ModeEdit;
  editor->tool = ToolScenarios;
  editor->viewportSize = vec2(1280.0f, 720.0f);
  editor->camera.target = vec3(250.0f, 0.0f, 0.0f);
  editor->camera.distance = 400.0f;
  editor->scenarioPanel.timelineTime = 30.0f;
  // Simulated once, outside the measurement. The road holds only a few
  // background vehicles: the run gets 400 in every frame, as a busy map has.
  ScenarioRun run = *editor->scenarioRun();
  for (std::vector<ActorPose>& frame : run.trafficFrames) {
    frame.resize(400);
    for (size_t k = 0; k < frame.size(); ++k) {
      frame[k].position = vec3(float(k % 100) * 5.0f, 0.0f, k < 200 ? 1.75f : -1.75f);
      frame[k].direction = vec3(k < 200 ? 1.0f : -1.0f, 0.0f, 0.0f);
      frame[k].active = true;
    }
  }
  editor->scenarioPanel.cachedRun = std::make_shared<ScenarioRun>(std::move(run));
  return editor;
}

void BM_ScenarioFrame(benchmark::State& state, int32_t part) {
  ImGuiHarness ui;
  ui.buildFonts();
  ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  std::unique_ptr<Editor> editor = busyScenario();
  ScenarioToolInput in;
  in.mouse = vec2(640.0f, 360.0f);
  in.ray = editor->mouseRay();
  for (auto _ : state) {
    ui.beginFrame();
    if (part == 0) scenarioToolFrame(*editor, in, 0.0f);
    if (part == 1) editor->drawScenarioOverlay(ImGui::GetBackgroundDrawList());
    if (part == 2) editor->uiScenarioTimeline();
    ui.endFrame();
  }
  state.counters["handles"] = double(editor->scenarioTool.handles.size());
  const std::vector<std::vector<ActorPose>>& traffic = editor->scenarioRun()->trafficFrames;
  state.counters["traffic"] = traffic.empty() ? 0.0 : double(traffic[traffic.size() / 2].size());
}
BENCHMARK_CAPTURE(BM_ScenarioFrame, tool, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScenarioFrame, overlay, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScenarioFrame, timeline, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
