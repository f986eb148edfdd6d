// The underground scan of the tunnel tool over the 2,000-road street grid
// with rolling terrain that rises over some of the roads. Run by hand:
// tarvane_tools_bench.

#include <benchmark/benchmark.h>

#include <cmath>

#include "../geometry/grid_map.h"
#include "geometry/geo_cache.h"
#include "tools/infrastructure_tool.h"

using namespace tarvane;

namespace {

struct ScanGrid {
  Network net = gridMap();
  GeoCache cache;

  ScanGrid() {
    Terrain& t = net.terrain;
    t.originX = t.originZ = -100.0f;
    t.resX = t.resZ = 1100;
    t.cell = 2.0f;
    float* h = t.mutableHeights();
    for (int32_t z = 0; z < t.resZ; ++z)
      for (int32_t x = 0; x < t.resX; ++x)
        h[z * t.resX + x] = 4.0f + 12.0f * std::sin(float(x) * 0.01f) * std::cos(float(z) * 0.013f);
    t.updateHeightRange();
    cache.gpuUpload = false;
    cache.update(net);
  }
};

void BM_UndergroundScan(benchmark::State& state) {
  static ScanGrid g;
  size_t found = 0;
  for (auto _ : state) {
    const std::vector<Tunnel> made = undergroundTunnels(g.net, g.cache, 0.0f);
    found = made.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["tunnels"] = double(found);
}
BENCHMARK(BM_UndergroundScan)->Unit(benchmark::kMillisecond);

}  // namespace
