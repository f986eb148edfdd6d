// Frame time of the 3D view on street grids of 1,000 and 10,000 roads
// (first argument) at 1280 x 720, seen from above as a whole (second
// argument 0; at most 3.5 km away, inside the far plane) or from 250 m
// (1), with the draw calls of one frame counted. Runs under a display (xvfb-run) by hand:
// tarvane_render_bench. The first frame draws the shadow map; the timed
// frames find its key unchanged and skip it, as an idle editor does.

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "render/ui/renderer.h"
#include "support/gl_spy.h"
#include "support/render_fixtures.h"

using namespace tarvane;

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

bool windowOpen() {
  static const bool open = [] {
    std::string error;
    if (openTestWindow(kWidth, kHeight, &error)) return true;
    std::fprintf(stderr, "the frame benchmark needs a display (xvfb-run): %s\n", error.c_str());
    return false;
  }();
  return open;
}

void BM_Frame(benchmark::State& state) {
  if (!windowOpen()) {
    state.SkipWithError("no display");
    return;
  }
  Renderer& r = fixtureRenderer();
  const Network net = gridMap(int32_t(state.range(0)));
  GeoCache cache = uploadedCache(net);
  vec3 lo(1e30f), hi(-1e30f);
  for (const Node& n : net.nodes) {
    lo = glm::min(lo, n.pos);
    hi = glm::max(hi, n.pos);
  }
  Camera camera;
  camera.target = (lo + hi) * 0.5f;
  camera.pitch = glm::radians(50.0f);
  camera.distance = state.range(1) == 0 ? std::min(0.7f * glm::length(hi - lo), 3500.0f) : 250.0f;
  OffscreenTarget target(kWidth, kHeight);
  r.targetFramebuffer = target.framebuffer();
  const RenderSettings settings;

  // The first frame merges the chunks, batches the props and draws the shadow map.
  const auto start = std::chrono::steady_clock::now();
  r.render(camera, kWidth, kHeight, net, cache, settings, {}, nullptr);
  glFinish();
  state.counters["first_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  {
    GlSpy spy;
    r.render(camera, kWidth, kHeight, net, cache, settings, {}, nullptr);
    glFinish();
    state.counters["draws"] = spy.count("glDrawElements") + spy.count("glDrawElementsInstanced") +
                              spy.count("glDrawArrays");
  }
  for (auto _ : state) {
    r.render(camera, kWidth, kHeight, net, cache, settings, {}, nullptr);
    glFinish();
  }
  state.counters["chunks"] = double(r.chunks.size());
  state.counters["elements"] = double(cache.roads.size() + cache.junctions.size());
  r.targetFramebuffer = 0;
  cache.releaseGpu();
}
BENCHMARK(BM_Frame)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
