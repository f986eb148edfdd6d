// Frames of the OpenDRIVE inspector on the 2,000-road street grid after its
// read-back: the list alone, with a road's details, with a junction's. The
// window draws every frame while open, so each must stay far below a
// frame's budget. Run by hand: tarvane_opendrive_ui_bench.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor/editor.h"
#include "geometry/grid_map.h"
#include "opendrive/odr_inspector.h"
#include "support/imgui_harness.h"

namespace tarvane {
namespace {

enum InspectorPane { kListOnly, kRoadDetails, kJunctionDetails };

void BM_InspectorFrame(benchmark::State& state) {
  ImGuiHarness ui;
  ui.buildFonts();
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = gridMap();
  editor->geoCache.gpuUpload = false;
  editor->showOdrInspector = true;
  auto frame = [&] {
    ui.beginFrame();
    editor->uiOdrInspector();
    ui.endFrame();
  };
  frame();  // exports and reads back
  OdrInspector& in = *editor->odrInspector;
  if (!in.map) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  const auto pane = InspectorPane(state.range(0));
  if (pane == kRoadDetails) in.goTo(OdrTarget::Road, in.list.roads[in.list.roads.size() / 2].id);
  if (pane == kJunctionDetails)
    in.goTo(OdrTarget::Junction, in.list.junctions[in.list.junctions.size() / 2].id);
  frame();  // tables fit their columns on their first frame
  for (auto _ : state) frame();
  state.counters["roads"] = double(in.list.roads.size());
  state.counters["junctions"] = double(in.list.junctions.size());
}
BENCHMARK(BM_InspectorFrame)
    ->Arg(kListOnly)
    ->Arg(kRoadDetails)
    ->Arg(kJunctionDetails)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
