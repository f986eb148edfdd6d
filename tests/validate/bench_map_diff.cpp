// compareMaps on the 2,000-road grid against a copy with one node moved,
// beside writing and parsing the two documents alone, its floor.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "files/map_file.h"
#include "geometry/grid_map.h"
#include "validate/map_diff.h"

using namespace tarvane;

namespace {

struct DiffPair {
  Network base = gridMap();
  Network current;
  DiffPair() {
    current = base;
    current.nodes[current.nodes.size() / 2].pos.y += 1.0f;
  }
};

const DiffPair& diffPair() {
  static const DiffPair pair;
  return pair;
}

void BM_CompareMapsGrid(benchmark::State& state) {
  const DiffPair& pair = diffPair();
  for (auto _ : state) {
    MapDiff diff = compareMaps(pair.base, pair.current);
    benchmark::DoNotOptimize(diff.changes.data());
  }
}
BENCHMARK(BM_CompareMapsGrid)->Unit(benchmark::kMillisecond);

void BM_WriteAndParseBothGrids(benchmark::State& state) {
  const DiffPair& pair = diffPair();
  for (auto _ : state) {
    auto a = nlohmann::json::parse(mapToJsonText(pair.base, -1, false));
    auto b = nlohmann::json::parse(mapToJsonText(pair.current, -1, false));
    benchmark::DoNotOptimize(a.size() + b.size());
  }
}
BENCHMARK(BM_WriteAndParseBothGrids)->Unit(benchmark::kMillisecond);

}  // namespace
