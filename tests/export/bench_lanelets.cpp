// The lanelet model and the Lanelet2 and CommonRoad files of the street grid
// (2,000 roads, and four times that to see how they grow), and of one road of
// many lanes. Run by hand, one filter at a time for a meaningful peak:
// tarvane_export_bench --benchmark_filter=BM_Lanelet2Grid/2000.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <utility>

#include "export/commonroad_writer.h"
#include "export/lanelet2_writer.h"
#include "export/lanelet_model.h"
#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"

namespace tarvane {
namespace {

struct Grid {
  Network net;
  GeoCache cache;
  explicit Grid(Network network) : net(std::move(network)) {
    cache.gpuUpload = false;
    cache.update(net);
  }
};

void addPeak(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak MB"] = double(usage.ru_maxrss) / 1024.0;  // the process so far
}

void BM_LaneletModelGrid(benchmark::State& state) {
  const Grid grid(gridMap(int32_t(state.range(0))));
  size_t lanelets = 0;
  for (auto _ : state) {
    const LaneletModel model = buildLaneletModel(grid.net, grid.cache, true);
    lanelets = model.lanelets.size();
  }
  state.counters["lanelets"] = double(lanelets);
  addPeak(state);
}
BENCHMARK(BM_LaneletModelGrid)->Arg(kGridRoads)->Arg(4 * kGridRoads)->Unit(benchmark::kMillisecond);

template <typename Write>
void writeFile(benchmark::State& state, const char* name, Write write, bool manyLanes = false) {
  const int32_t size = int32_t(state.range(0));
  const Grid grid(manyLanes ? manyLanesJunction(size, true) : gridMap(size));
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  ExportReport report;
  for (auto _ : state) {
    std::string error;
    report = ExportReport{};
    if (!write(grid, path, error, report)) state.SkipWithError(error.c_str());
  }
  std::error_code ec;
  state.counters["MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
  state.counters["nodes"] = double(report.nodeCount);
  state.counters["lanelets"] = double(report.laneCount + report.junctionLaneCount);
  addPeak(state);
  std::filesystem::remove(path, ec);
}

void BM_Lanelet2Grid(benchmark::State& state) {
  writeFile(state, "tarvane_bench.osm",
            [](const Grid& g, const std::string& path, std::string& error, ExportReport& report) {
              return exportLanelet2(g.net, g.cache, path, &error, &report);
            });
}
BENCHMARK(BM_Lanelet2Grid)->Arg(kGridRoads)->Arg(4 * kGridRoads)->Unit(benchmark::kMillisecond);

void BM_CommonRoadGrid(benchmark::State& state) {
  writeFile(state, "tarvane_bench.cr.xml",
            [](const Grid& g, const std::string& path, std::string& error, ExportReport& report) {
              return exportCommonRoad(g.net, g.cache, nullptr, path, &error, &report);
            });
}
BENCHMARK(BM_CommonRoadGrid)->Arg(kGridRoads)->Arg(4 * kGridRoads)->Unit(benchmark::kMillisecond);

// One road of as many one-way lanes as the argument at a T junction: each
// lane ends in its own connection, so the time should grow with the lanes.
void BM_Lanelet2ManyLanes(benchmark::State& state) {
  writeFile(
      state, "tarvane_bench_lanes.osm",
      [](const Grid& g, const std::string& path, std::string& error, ExportReport& report) {
        return exportLanelet2(g.net, g.cache, path, &error, &report);
      },
      true);
}
BENCHMARK(BM_Lanelet2ManyLanes)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
