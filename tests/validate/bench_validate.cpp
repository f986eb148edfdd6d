// validateMap on street grids of 2,000 roads and four times that many.
#include <benchmark/benchmark.h>

#include <cmath>

#include "validate_maps.h"

using namespace tarvane;

namespace {

// A square-ish street grid with about `roads` roads 60 m apart.
Network streetGrid(int32_t roads) {
  Network net;
  const Profile p = street();
  const int32_t cols = int32_t(std::ceil(std::sqrt(double(roads) / 2.0))) + 1;
  std::vector<uint32_t> ids;
  for (int32_t r = 0; r < cols; ++r)
    for (int32_t c = 0; c < cols; ++c)
      ids.push_back(net.addNode(vec3(float(c) * 60.0f, 0.0f, float(r) * 60.0f)));
  for (int32_t r = 0; r < cols && int32_t(net.roads.size()) < roads; ++r) {
    for (int32_t c = 0; c < cols && int32_t(net.roads.size()) < roads; ++c) {
      const uint32_t here = ids[size_t(r * cols + c)];
      if (c + 1 < cols) net.addRoad(here, ids[size_t(r * cols + c + 1)], p);
      if (r + 1 < cols && int32_t(net.roads.size()) < roads)
        net.addRoad(here, ids[size_t((r + 1) * cols + c)], p);
    }
  }
  return net;
}

void BM_ValidateMap(benchmark::State& state) {
  CheckMap m;
  m.net = streetGrid(int32_t(state.range(0)));
  m.build();
  for (auto _ : state) {
    ValidationReport r = validateMap(m.net, m.cache, false, "");
    benchmark::DoNotOptimize(r.findings.data());
  }
  state.counters["roads"] = double(m.net.roads.size());
}
BENCHMARK(BM_ValidateMap)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
