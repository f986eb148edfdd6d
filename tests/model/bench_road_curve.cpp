// Sampling the reference lines of every road of the 10k street grid and of
// the random network: the spline alone, then the whole curve with flattened
// junction approaches and banking. Run by hand: tarvane_model_bench.

#include <benchmark/benchmark.h>

#include "geometry/grid_map.h"
#include "model/network.h"

using namespace tarvane;

namespace {

struct CurveInput {
  std::vector<vec3> poly;
  bool hasA = false, hasB = false;
  vec3 handleA{0.0f}, handleB{0.0f};
};

Network makeMap(const benchmark::State& state) {
  return state.range(0) == 0 ? gridMap(10000) : randomMap(10000);
}

void BM_SampleCurve(benchmark::State& state) {
  const Network net = makeMap(state);
  std::vector<CurveInput> inputs;
  for (const Road& r : net.roads) {
    CurveInput in;
    in.poly = net.controlPolygon(r);
    in.hasA = net.endHandle(r, r.a, in.handleA);
    in.hasB = net.endHandle(r, r.b, in.handleB);
    inputs.push_back(std::move(in));
  }
  size_t frames = 0;
  for (auto _ : state) {
    frames = 0;
    for (const CurveInput& in : inputs)
      frames +=
          sampleCurve(in.poly, in.hasA ? &in.handleA : nullptr, in.hasB ? &in.handleB : nullptr)
              .frames.size();
    benchmark::DoNotOptimize(frames);
  }
  state.SetLabel(state.range(0) == 0 ? "grid" : "random");
  state.counters["frames"] = double(frames);
}
BENCHMARK(BM_SampleCurve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildRoadCurve(benchmark::State& state) {
  const Network net = makeMap(state);
  size_t frames = 0;
  for (auto _ : state) {
    frames = 0;
    for (const Road& r : net.roads) frames += net.buildRoadCurve(r).frames.size();
    benchmark::DoNotOptimize(frames);
  }
  state.SetLabel(state.range(0) == 0 ? "grid" : "random");
  state.counters["frames"] = double(frames);
}
BENCHMARK(BM_BuildRoadCurve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
