// The Water tool's fill preview rebuild (flood and block mesh) for a basin
// of a million cells on a 2,049 x 2,049 grid, and one Foliage brush frame of
// 400 attempts on the 2,000-road street grid. Run by hand: tarvane_tools_bench.

#include <benchmark/benchmark.h>

#include <cmath>

#include "../geometry/grid_map.h"
#include "geometry/water_edit.h"
#include "tools/foliage_tool.h"
#include "tools/water_tool.h"

using namespace tarvane;

namespace {

// A 2,049 x 2,049 grid at 1 m with a square basin of 1,000 x 1,000 samples
// whose floor rolls between 0 and 1 m, inside 5 m high ground.
Terrain basinTerrain() {
  Terrain t;
  t.resX = t.resZ = 2049;
  t.cell = 1.0f;
  t.originX = t.originZ = 0.0f;
  float* h = t.mutableHeights();
  for (int32_t z = 0; z < t.resZ; ++z)
    for (int32_t x = 0; x < t.resX; ++x) {
      const bool inside = x >= 500 && x < 1500 && z >= 500 && z < 1500;
      h[size_t(z) * 2049 + x] =
          inside ? 0.5f + 0.5f * std::sin(float(x) * 0.05f) * std::cos(float(z) * 0.07f) : 5.0f;
    }
  t.updateHeightRange();
  return t;
}

void BM_FillPreviewRebuild(benchmark::State& state) {
  static const Terrain t = basinTerrain();
  Mesh mesh;
  size_t cells = 0;
  for (auto _ : state) {
    const std::vector<int32_t> flooded = floodBelow(t, vec2(1000.0f, 1000.0f), 2.0f, nullptr);
    buildFillPreviewMesh(t, flooded, 2.0f, mesh);
    cells = flooded.size();
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  state.counters["cells"] = double(cells);
}
BENCHMARK(BM_FillPreviewRebuild)->Unit(benchmark::kMillisecond);

struct FoliageGrid {
  Network net = gridMap();
  GeoCache cache;
  std::vector<AssetEntry> entries;
  FoliageCatalog catalog;

  FoliageGrid() {
    Terrain& t = net.terrain;
    t.originX = t.originZ = -100.0f;
    t.resX = t.resZ = 1100;
    t.cell = 2.0f;
    cache.gpuUpload = false;
    cache.update(net);
    AssetEntry tree;
    tree.id = "Vegetation/tree_oak";
    tree.name = "tree_oak";
    entries.push_back(tree);
    catalog.entries = &entries;
    catalog.find = [](const std::string&) { return 0; };
  }
};

void BM_FoliageFrame(benchmark::State& state) {
  static FoliageGrid g;
  const size_t props = g.net.props.size();
  const uint32_t nextId = g.net.nextId;
  GroundToolInput in;
  in.cursorValid = true;
  in.leftDown = true;
  int32_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    g.net.props.resize(props);
    g.net.nextId = nextId;
    FoliageToolState s;
    s.scatterSet = {0};
    s.foliageRadius = 60.0f;
    s.foliageDensity = 60.0f;
    in.cursor = vec3(480.0f + float(frame % 7) * 40.0f, 0.0f, 470.0f + float(frame % 5) * 40.0f);
    in.leftClicked = true;
    foliageFrame(
        s, g.net, g.cache, g.catalog, in, 0.0f, 1, [] {}, nullptr);  // starts the stroke
    in.leftClicked = false;
    state.ResumeTiming();
    // 60 per 100 m2 over a 60 m radius at 1/30 s asks for more than 400.
    foliageFrame(
        s, g.net, g.cache, g.catalog, in, 1.0f / 30.0f, 1, [] {}, nullptr);
    ++frame;
  }
}
BENCHMARK(BM_FoliageFrame)->Unit(benchmark::kMillisecond);

}  // namespace
