// Copying every road of the street grid through the clipboard text and
// pasting it back, before any geometry is rebuilt.
#include <benchmark/benchmark.h>

#include "../geometry/grid_map.h"
#include "files/clipboard.h"

namespace tarvane {
namespace {

std::vector<uint32_t> allRoadIds(const Network& net) {
  std::vector<uint32_t> ids;
  for (const Road& road : net.roads) ids.push_back(road.id);
  return ids;
}

void BM_CopyGridRoads(benchmark::State& state) {
  // The ids are gathered before the loop, so what is timed is extractRoads and the writing of its
  // text together.
  const Network net = gridMap();
  const std::vector<uint32_t> ids = allRoadIds(net);
  for (auto _ : state) benchmark::DoNotOptimize(roadClipboardText(extractRoads(net, ids)));
}
BENCHMARK(BM_CopyGridRoads)->Unit(benchmark::kMillisecond);

void BM_PasteGridRoads(benchmark::State& state) {
  const Network source = gridMap();
  const std::string text = roadClipboardText(extractRoads(source, allRoadIds(source)));
  for (auto _ : state) {
    state.PauseTiming();
    // pasteRoads adds to its target, so each iteration starts from a fresh copy; otherwise the map
    // would grow with every pass. The copy is made while the timer is stopped.
    Network target = source;
    state.ResumeTiming();
    Network clip;
    parseRoadClipboardText(text, clip);
    benchmark::DoNotOptimize(pasteRoads(target, clip, vec3(20, 0, 20)));
  }
}
BENCHMARK(BM_PasteGridRoads)->Unit(benchmark::kMillisecond);

void BM_CopyAndPasteGridRoads(benchmark::State& state) {
  const Network source = gridMap();
  const std::vector<uint32_t> ids = allRoadIds(source);
  for (auto _ : state) {
    state.PauseTiming();
    Network target = source;
    state.ResumeTiming();
    // The target is still an unchanged copy of the source here, so the ids gathered from the
    // source name the same roads in it. Extracting, writing, parsing and pasting are all inside
    // the timed part.
    const std::string text = roadClipboardText(extractRoads(target, ids));
    Network clip;
    parseRoadClipboardText(text, clip);
    benchmark::DoNotOptimize(pasteRoads(target, clip, vec3(20, 0, 20)));
  }
}
BENCHMARK(BM_CopyAndPasteGridRoads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
