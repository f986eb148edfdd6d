#include <benchmark/benchmark.h>

#include "editor/editor.h"
#include "editor/fix_preview_lines.h"
#include "geometry/grid_map.h"

using namespace tarvane;

namespace {

// One fix preview on the 2,000-road street grid: the map copied, one road
// eased into line at the grid's first corner, every road's profile compared.
void BM_FixPreviewOnGrid(benchmark::State& state) {
  Network net = gridMap();
  const uint32_t corner = net.nodes.front().id;
  const std::vector<uint32_t> roads = net.roadsAtNode(corner);
  if (roads.size() != 2) {
    state.SkipWithError("the grid's corner is not a join");
    return;
  }
  Profile& eased = net.findRoad(roads[1])->profile;
  eased.lanes[1].width -= 0.5f;  // out of line with the other corner road
  FixAction fix;
  fix.kind = 22;
  fix.id = int32_t(corner);
  fix.id2 = int32_t(roads[1]);
  size_t lines = 0;
  for (auto _ : state) {
    const PreviewLines preview = fixPreviewLinesFor(net, fix);
    lines = preview.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = double(lines);
}
BENCHMARK(BM_FixPreviewOnGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
