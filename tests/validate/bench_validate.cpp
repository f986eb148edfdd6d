// validateMap on street grids of 2,000 roads and four times that many, on
// the 2,000-road grid with a signal program at every crossroads, and on a
// road of many one-way lanes into a T junction.
#include <benchmark/benchmark.h>

#include <cmath>

#include "geometry/grid_map.h"
#include "scenario/signal_program.h"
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

// A T junction one of whose roads has N one-way lanes (the first argument),
// each with a connecting road of its own; the second: 1 the deep check,
// which writes the map as OpenDRIVE and reads it back, 0 without.
void BM_ValidateManyLanes(benchmark::State& state) {
  CheckMap m;
  m.net = manyLanesJunction(int32_t(state.range(0)), true);
  m.build();
  for (auto _ : state) {
    ValidationReport r = validateMap(m.net, m.cache, state.range(1) != 0, "");
    benchmark::DoNotOptimize(r.findings.data());
  }
}
BENCHMARK(BM_ValidateManyLanes)->ArgsProduct({{500, 2000}, {0, 1}})->Unit(benchmark::kMillisecond);

// Argument 1: every crossroads signal-controlled by the two axes and a walk
// stage; 0: the same grid as it is.
void BM_ValidateSignalGrid(benchmark::State& state) {
  CheckMap m;
  m.net = gridMap(kGridRoads);
  m.build();
  int32_t programs = 0;
  if (state.range(0) == 1) {
    for (Node& node : m.net.nodes) {
      if (m.net.nodeDegree(node.id) != 4) continue;
      node.control = ControlSignals;
      node.program = buildSignalTemplate(m.net, m.cache, node.id, 1, 25.0f);
      ++programs;
    }
    m.build();
  }
  size_t findings = 0;
  for (auto _ : state) {
    ValidationReport r = validateMap(m.net, m.cache, false, "");
    benchmark::DoNotOptimize(r.findings.data());
    findings = r.findings.size();
  }
  state.counters["programs"] = double(programs);
  state.counters["findings"] = double(findings);
}
BENCHMARK(BM_ValidateSignalGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
