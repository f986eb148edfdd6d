// The OpenDRIVE inspector on the 2,000-road street grid: the frame that
// re-exports and reads back, the read-back alone, and the texts of the list
// and of one road's details that every frame builds. Run by hand:
// tarvane_opendrive_bench --benchmark_filter=Inspector.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "opendrive/odr_inspector.h"
#include "opendrive/odr_writer.h"

namespace tarvane {
namespace {

void BM_InspectorReexport(benchmark::State& state) {
  const Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  OdrInspector inspector;
  int32_t edit = 0;
  for (auto _ : state) {
    ++edit;
    reexportOdr(inspector, net, cache, edit, double(edit) * 2.0);
    if (!inspector.map) state.SkipWithError(inspector.error.c_str());
  }
  state.counters["roads"] = double(inspector.stats.roads);
}
BENCHMARK(BM_InspectorReexport)->Unit(benchmark::kMillisecond);

void BM_InspectorReadBack(benchmark::State& state) {
  const Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const std::string path =
      (std::filesystem::temp_directory_path() / "tarvane_bench_inspect.xodr").string();
  std::string error;
  if (!exportOpenDrive(net, cache, path, &error, nullptr)) state.SkipWithError(error.c_str());
  std::error_code ec;
  state.counters["MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
  for (auto _ : state) benchmark::DoNotOptimize(readXodrFile(path));
  std::filesystem::remove(path, ec);
}
BENCHMARK(BM_InspectorReadBack)->Unit(benchmark::kMillisecond);

// What one frame of the window computes besides drawing: the sorted,
// filtered list rows and the header, lane and geometry texts of one road.
void BM_InspectorPaneTexts(benchmark::State& state) {
  const Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  OdrStats stats;
  const XodrMap map = readXodrText(openDriveText(net, cache, stats));
  const XodrRoad& road = map.roads.begin()->second;
  for (auto _ : state) {
    size_t shown = 0;
    for (const XodrRoad* r : odrSortedRoads(map)) shown += odrRowShown("", odrRoadRowText(*r));
    for (const XodrJunction* j : odrSortedJunctions(map))
      shown += odrRowShown("", odrJunctionRowText(*j));
    benchmark::DoNotOptimize(shown);
    benchmark::DoNotOptimize(odrRoadRows(road));
    for (const XodrGeometry& g : road.geometries) benchmark::DoNotOptimize(odrGeometryTypeText(g));
    for (const XodrLaneSection& section : road.sections)
      for (const XodrLane& lane : section.lanes) {
        const double end = road.sectionEnd(section.s);
        benchmark::DoNotOptimize(odrLaneWidthText(section, lane, section.s, end));
        benchmark::DoNotOptimize(odrRoadMarksText(lane));
      }
  }
  state.counters["rows"] = double(map.roads.size() + map.junctions.size());
}
BENCHMARK(BM_InspectorPaneTexts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
