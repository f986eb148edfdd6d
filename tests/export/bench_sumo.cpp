// The SUMO files of the 2,000-road street grid and four times that, with
// the geometry built, beside writing the same bytes ("x write", see
// WriteLimit). Run by hand: tarvane_export_bench --benchmark_filter=Sumo.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "export/export_report.h"
#include "export/sumo_writer.h"
#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "support/write_limit.h"

namespace tarvane {
namespace {

void BM_SumoGrid(benchmark::State& state) {
  const Network net = gridMap(int32_t(state.range(0)));
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string path = (folder / "tarvane_bench.netccfg").string();
  ExportReport report;
  const std::vector<std::string> files = sumoWrittenFiles(sumoFileNames(path));
  {
    WriteLimit limit(state);
    for (auto _ : state)
      limit.run(
          [&] {
            std::string error;
            if (!exportSumo(net, cache, path, &error, &report)) state.SkipWithError(error.c_str());
          },
          files);
  }
  std::error_code ec;
  double bytes = 0.0;
  for (const std::string& file : files) bytes += double(std::filesystem::file_size(file, ec));
  state.counters["roads"] = double(net.roads.size());
  state.counters["lanes"] = report.laneCount;
  state.counters["connections"] = report.junctionLaneCount;
  state.counters["MB"] = bytes / 1e6;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak MB"] = double(usage.ru_maxrss) / 1024.0;  // the process so far
}
BENCHMARK(BM_SumoGrid)->Arg(kGridRoads)->Arg(4 * kGridRoads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
