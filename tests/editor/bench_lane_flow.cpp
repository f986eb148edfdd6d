#include <benchmark/benchmark.h>

#include <memory>

#include "editor/editor.h"
#include "geometry/grid_map.h"
#include "geometry/junction_topology.h"

using namespace tarvane;

namespace {

// The 2,000-road street grid in a windowless Editor; with `every` above 0,
// every that many roads runs one way, and at every that many nodes the
// first road may go nowhere: problems whose findings need explaining.
std::unique_ptr<Editor> gridEditor(int32_t every) {
  auto editor = std::make_unique<Editor>(nullptr);
  Network& net = editor->network;
  net = gridMap();
  if (every > 0) {
    for (size_t i = 0; i < net.roads.size(); i += size_t(every))
      for (ProfileLane& lane : net.roads[i].profile.lanes)
        if (lane.dir != 0) lane.dir = 1;
    for (size_t i = 0; i < net.nodes.size(); i += size_t(every)) {
      const std::vector<uint32_t> roads = net.roadsAtNode(net.nodes[i].id);
      for (const uint32_t to : roads) net.nodes[i].banned.emplace_back(roads.front(), to);
    }
  }
  editor->geoCache.gpuUpload = false;
  editor->geoCache.update(net);
  return editor;
}

// The problems alone, as the cache gets them.
void BM_LaneFlowIssuesOnGrid(benchmark::State& state) {
  const std::unique_ptr<Editor> e = gridEditor(int32_t(state.range(0)));
  size_t issues = 0;
  for (auto _ : state) {
    issues = laneFlowIssues(e->network, e->geoCache, 0).size();
    benchmark::DoNotOptimize(issues);
  }
  state.counters["issues"] = double(issues);
}
BENCHMARK(BM_LaneFlowIssuesOnGrid)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole rebuild after an edit: the problems and a finding with its fixes
// for each. Aim: under 30 ms.
void BM_LaneFlowCacheOnGrid(benchmark::State& state) {
  const std::unique_ptr<Editor> e = gridEditor(int32_t(state.range(0)));
  for (auto _ : state) {
    e->flowStale = true;
    benchmark::DoNotOptimize(e->laneFlowCache().size());
  }
  state.counters["issues"] = double(e->traffic.flowIssues.size());
}
BENCHMARK(BM_LaneFlowCacheOnGrid)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
