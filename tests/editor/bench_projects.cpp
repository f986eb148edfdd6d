#include <benchmark/benchmark.h>

#include <memory>

#include "editor/editor.h"
#include "geometry/grid_map.h"
#include "render/map_raster.h"

using namespace tarvane;

namespace {

// The project view's picture of the 2,000-road street grid, made once per map.
void BM_MapPreviewOfTheGrid(benchmark::State& state) {
  const Network net = gridMap();
  for (auto _ : state) {
    const RgbaImage image = renderMapPreview(net, 256);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_MapPreviewOfTheGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the middle map of a 3 x 3 project of 1025 x 1025-sample maps:
// eight neighbours to sample, mesh and search for road ends.
void BM_LoadEightNeighbours(benchmark::State& state) {
  Editor editor(nullptr);
  editor.project = std::make_unique<Project>();
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t col = 0; col < 3; ++col) {
      ProjectMap map;
      map.file = "m" + std::to_string(row * 3 + col) + ".json";
      map.name = map.file;
      map.network = std::make_shared<Network>();
      Terrain& t = map.network->terrain;
      t.resX = t.resZ = 1025;
      t.cell = 2.0f;
      t.originX = t.originZ = 0.0f;
      float* h = t.mutableHeights();
      for (int32_t i = 0; i < 1025 * 1025; ++i) h[i] = float(i % 1025) * 0.01f;
      t.updateHeightRange();
      map.offset = vec2(float(col) * 2048.0f, float(row) * 2048.0f);
      editor.project->maps.push_back(std::move(map));
    }
  }
  editor.network.terrain = editor.project->maps[4].network->terrain;
  editor.activeMap = 4;
  for (auto _ : state) {
    editor.loadNeighbours();
    benchmark::DoNotOptimize(editor.neighbourMeshes.size());
  }
  state.counters["neighbours"] = double(editor.neighbours.size());
}
BENCHMARK(BM_LoadEightNeighbours)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
