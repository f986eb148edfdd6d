#include <benchmark/benchmark.h>

#include "geometry/terrain_edit.h"
#include "geometry/terrain_gen.h"

using namespace tarvane;

namespace {

Terrain grid(int32_t samples) {
  Terrain t;
  t.resX = t.resZ = samples;
  t.cell = 2.0f;
  t.originX = t.originZ = -static_cast<float>(samples - 1);
  return t;
}

// A new map's ground: one template on a 1025 x 1025 grid.
void BM_GenerateTerrain(benchmark::State& state) {
  const int32_t preset = static_cast<int32_t>(state.range(0));
  Terrain t = grid(1025);
  for (auto _ : state) {
    generateTerrain(t, preset, 1234);
    benchmark::DoNotOptimize(t.heights.data());
  }
  state.SetLabel(terrainPresetName(preset));
  state.SetItemsProcessed(state.iterations() * 1025 * 1025);
}
BENCHMARK(BM_GenerateTerrain)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on a 2049 x 2049 grid.
void BM_GenerateTerrain2049(benchmark::State& state) {
  const int32_t preset = static_cast<int32_t>(state.range(0));
  Terrain t = grid(2049);
  for (auto _ : state) {
    generateTerrain(t, preset, 1234);
    benchmark::DoNotOptimize(t.heights.data());
  }
  state.SetLabel(terrainPresetName(preset));
  state.SetItemsProcessed(state.iterations() * 2049 * 2049);
}
BENCHMARK(BM_GenerateTerrain2049)
    ->Arg(3)
    ->Arg(4)
    ->Arg(7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One dab of the terrain tool (radius 30 m) on a 2049 x 2049 grid of hills;
// the argument is the operation (0 raise, 3 smooth).
void BM_BrushStroke(benchmark::State& state) {
  const auto op = static_cast<TerrainOp>(state.range(0));
  Terrain t = grid(2049);
  generateTerrain(t, 3, 99);
  for (auto _ : state) {
    TerrainChange c = terrainBrushOp(t, vec2(100.0f, -50.0f), 30.0f, op, 0.01f, 5.0f);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_BrushStroke)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

// The first dab after an undo step: the undo copy shares the heights, so the
// brush copies the whole 2049 x 2049 array before writing.
void BM_BrushStrokeAfterUndoCopy(benchmark::State& state) {
  Terrain t = grid(2049);
  generateTerrain(t, 3, 99);
  for (auto _ : state) {
    const Terrain undo = t;
    TerrainChange c = terrainBrushOp(t, vec2(100.0f, -50.0f), 30.0f, kTerrainRaise, 0.01f, 0.0f);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_BrushStrokeAfterUndoCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
