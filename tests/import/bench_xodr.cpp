// The OpenDRIVE reader on the writer's export of the 2,000-road street grid
// (and of four such grids side by side), against a bare pugixml parse of the
// same bytes in the same run. Counters: the file's size, the memory the read
// map keeps, and the process's peak resident size so far (the parse runs
// first, so the read's peak includes it). Run by hand: tarvane_import_bench.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "import/xodr_map.h"
#include "opendrive/odr_writer.h"

namespace tarvane {
namespace {

// The export of so many grids, written once per size and kept for the run.
const std::string& exportPath(int32_t copies) {
  static std::map<int32_t, std::string> paths;
  std::string& path = paths[copies];
  if (path.empty()) {
    const Network net = gridCopies(copies);
    GeoCache cache;
    cache.gpuUpload = false;
    cache.update(net);
    path = (std::filesystem::temp_directory_path() /
            ("tarvane_bench_xodr_" + std::to_string(copies) + ".xodr"))
               .string();
    std::string error;
    OdrStats stats;
    if (!exportOpenDrive(net, cache, path, &error, &stats)) path.clear();
  }
  return path;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void fileCounters(benchmark::State& state, const std::string& path) {
  std::error_code ec;
  state.counters["file_MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
  state.counters["peak_rss_MB"] = peakMegabytes();
}

void BM_PugixmlParse(benchmark::State& state) {
  const std::string& path = exportPath(int32_t(state.range(0)));
  if (path.empty()) return state.SkipWithError("export failed");
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_file(path.c_str()));
  }
  fileCounters(state, path);
}

void BM_XodrRead(benchmark::State& state) {
  const std::string& path = exportPath(int32_t(state.range(0)));
  if (path.empty()) return state.SkipWithError("export failed");
  size_t roads = 0;
  double kept = 0.0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    const XodrMap map = readXodrFile(path);
    kept = double(mallinfo2().uordblks - before) / 1e6;
    roads = map.roads.size();
  }
  fileCounters(state, path);
  state.counters["roads"] = double(roads);
  state.counters["map_MB"] = kept;
}

BENCHMARK(BM_PugixmlParse)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XodrRead)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
