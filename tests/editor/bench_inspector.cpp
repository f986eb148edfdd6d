#include <benchmark/benchmark.h>

#include <vector>

#include "editor/inspector.h"
#include "geometry/grid_map.h"

using namespace tarvane;

namespace {

// The selection summary's counts, drawn every frame, with every node of the
// 2,000-road street grid selected.
void BM_SelectionCountsWholeGrid(benchmark::State& state) {
  const Network net = gridMap();
  std::vector<ItemRef> selection;
  for (const Node& n : net.nodes) selection.push_back(ItemRef{ItemNode, n.id, -1});
  const std::vector<uint32_t> rangeRoads;
  for (auto _ : state) {
    const SelectionCounts counts = selectionCounts(net, selection, rangeRoads);
    benchmark::DoNotOptimize(counts.roads);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(selection.size()));
}
BENCHMARK(BM_SelectionCountsWholeGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
