#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/editor.h"

using namespace tarvane;

namespace {

// Underlay i of the map with its file already loaded, as after a sync.
void addLoadedUnderlay(Editor& editor, int32_t kind, UnderlayFile file) {
  Underlay u;
  u.kind = kind;
  u.path = "/maps/underlay-" + std::to_string(editor.network.underlays.size());
  u.name = u.path;
  file.path = u.path;
  editor.network.underlays.push_back(u);
  editor.underlayLayers.underlayFiles.push_back(std::move(file));
}

// The frame's underlay work with nothing changed: the sync and the signature
// over 10 underlays, and the three looks copied.
void BM_UnderlaysUnchanged(benchmark::State& state) {
  Editor editor(nullptr);
  for (int i = 0; i < 10; ++i) {
    UnderlayFile file;
    file.raster.width = file.raster.height = 64;
    addLoadedUnderlay(editor, 0, std::move(file));
  }
  std::vector<GpuUnderlay> released;
  chooseUnderlayRebuild(editor, false, released);
  for (auto _ : state) {
    const UnderlayRebuild r = chooseUnderlayRebuild(editor, false, released);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_UnderlaysUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A full rebuild's processor side: a 4096 x 4096 elevation model (grid and
// hillshade) and a cloud of 2,000,000 points (placement and colours).
void BM_UnderlaysFullRebuild(benchmark::State& state) {
  Editor editor(nullptr);
  UnderlayFile dem;
  dem.raster.width = dem.raster.height = 4096;
  dem.raster.heights.resize(size_t(4096) * 4096);
  for (size_t i = 0; i < dem.raster.heights.size(); ++i)
    dem.raster.heights[i] = float(i % 4096) * 0.1f + 10.0f * std::sin(float(i / 4096) * 0.01f);
  addLoadedUnderlay(editor, 1, std::move(dem));
  editor.network.underlays[0].affine = {-2048.0, 1.0, 0.0, -2048.0, 0.0, 1.0};
  UnderlayFile cloud;
  PointCloud& c = cloud.cloud;
  for (int i = 0; i < 2000000; ++i) {
    c.positions.emplace_back(double(i % 1414), double(i / 1414), double(i % 97) * 0.1);
    c.intensities.push_back(uint16_t(i));
    c.classes.push_back(uint8_t(i % 12));
  }
  c.min = glm::dvec3(0.0);
  c.max = glm::dvec3(1414.0, 1414.0, 9.6);
  addLoadedUnderlay(editor, 2, std::move(cloud));
  std::vector<GpuUnderlay> released;
  chooseUnderlayRebuild(editor, false, released);
  for (auto _ : state) {
    for (size_t i = 0; i < 2; ++i) {
      const UnderlayUpload up = underlayUpload(editor, i, true);
      benchmark::DoNotOptimize(up.picture());
      benchmark::DoNotOptimize(up.colours.data());
    }
  }
}
BENCHMARK(BM_UnderlaysFullRebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
