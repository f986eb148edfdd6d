// The OpenDRIVE reader on the writer's export of the 2,000-road street grid
// (and of four such grids side by side), against a bare pugixml parse of the
// same bytes in the same run. Counters: the file's size, the memory the read
// map keeps, and the process's peak resident size so far (the parse runs
// first, so the read's peak includes it). Then one lane-dense road, whose
// kept records are counted against its size. Run by hand:
// tarvane_import_bench.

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

// One road of so many lane sections 1 m long, 20 lanes each: a file whose
// lane records, not its tree, set the memory a read takes.
const std::string& laneDensePath(int32_t sections) {
  static std::map<int32_t, std::string> paths;
  std::string& path = paths[sections];
  if (!path.empty()) return path;
  path = (std::filesystem::temp_directory_path() /
          ("tarvane_bench_xodr_dense_" + std::to_string(sections) + ".xodr"))
             .string();
  std::ofstream out(path, std::ios::binary);
  std::string lanes;
  for (int32_t k = 1; k <= 20; ++k)
    lanes += "<lane id=\"-" + std::to_string(k) +
             "\" type=\"driving\" level=\"false\"><width sOffset=\"0\" a=\"3.5\" b=\"0\" "
             "c=\"0\" d=\"0\"/><roadMark sOffset=\"0\" type=\"broken\" color=\"white\" "
             "width=\"0.12\"/></lane>";
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OpenDRIVE>\n<header revMajor=\"1\" "
         "revMinor=\"6\"/>\n<road id=\"1\" length=\""
      << sections << "\" junction=\"-1\"><planView><geometry s=\"0\" x=\"0\" y=\"0\" "
      << "hdg=\"0\" length=\"" << sections << "\"><line/></geometry></planView><lanes>\n";
  for (int32_t i = 0; i < sections; ++i)
    out << "<laneSection s=\"" << i << "\"><center><lane id=\"0\" type=\"none\"/></center><right>"
        << lanes << "</right></laneSection>\n";
  out << "</lanes></road>\n</OpenDRIVE>\n";
  if (!out) path.clear();
  return path;
}

// The read of a lane-dense road; map_per_file is the memory the read map
// keeps over the file's size.
void BM_XodrReadLaneDense(benchmark::State& state) {
  const std::string& path = laneDensePath(int32_t(state.range(0)));
  if (path.empty()) return state.SkipWithError("could not write the file");
  double kept = 0.0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    const XodrMap map = readXodrFile(path);
    kept = double(mallinfo2().uordblks - before) / 1e6;
  }
  fileCounters(state, path);
  state.counters["map_MB"] = kept;
  state.counters["map_per_file"] = kept / state.counters["file_MB"];
}

BENCHMARK(BM_PugixmlParse)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XodrRead)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XodrReadLaneDense)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
