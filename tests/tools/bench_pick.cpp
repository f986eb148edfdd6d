// The item under the cursor on the 2,000-road street grid with rolling
// terrain, seen from an editing view and from high above. Run by hand:
// tarvane_tools_bench.

#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/trigonometric.hpp>

#include "../geometry/grid_map.h"
#include "tools/picking.h"

using namespace tarvane;

namespace {

// scene points at this object's own net and cache, so a copied GridScene would still refer to the
// first one; use it by reference, as grid() hands it out.
struct GridScene {
  Network net = gridMap();
  GeoCache cache;
  PickScene scene;

  GridScene() {
    Terrain& t = net.terrain;
    t.originX = t.originZ = -100.0f;
    t.resX = t.resZ = 1100;
    t.cell = 2.0f;
    float* h = t.mutableHeights();
    for (int32_t z = 0; z < t.resZ; ++z)
      for (int32_t x = 0; x < t.resX; ++x)
        h[z * t.resX + x] = -0.5f + 3.0f * std::sin(float(x) * 0.01f) * std::cos(float(z) * 0.013f);
    t.updateHeightRange();
    cache.gpuUpload = false;
    cache.update(net);
    scene.network = &net;
    scene.cache = &cache;
    scene.viewport = vec2(1680.0f, 1020.0f);
    scene.camera.target = vec3(960.0f, 0.0f, 930.0f);
  }
};

GridScene& grid() {
  static GridScene g;
  return g;
}

void BM_PickAt(benchmark::State& state) {
  GridScene& g = grid();
  g.scene.camera.distance = float(state.range(0));
  // Of the two registered distances, 150 looks down at 38 degrees, while 2500 passes the 1000 test
  // and gets 80.
  g.scene.camera.pitch = glm::radians(state.range(0) > 1000 ? 80.0f : 38.0f);
  g.scene.edit = true;
  int i = 0;
  for (auto _ : state) {
    // The pixel moves on each pass within x 640 to 1039 and y 400 to 699: pass 43 probes (683,
    // 401), as 301 % 300 is 1.
    const vec2 px(640.0f + float(i % 400), 400.0f + float((i * 7) % 300));
    benchmark::DoNotOptimize(pickAt(g.scene, px));
    ++i;
  }
}
BENCHMARK(BM_PickAt)->Arg(150)->Arg(2500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
