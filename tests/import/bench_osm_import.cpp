// The OpenStreetMap import of a generated street grid: N streets each way,
// 100 m apart, crossing at shared nodes (2 N (N - 1) roads), signals at
// every fifth crossing and a speed limit on every row; against a bare
// pugixml parse of the same file. Counters: the file's size, the roads made
// and the process's peak resident size so far (sizes run from small to
// large, so each peak is that size's). Run by hand: tarvane_import_bench.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <pugixml.hpp>
#include <string>

#include "import/osm_import.h"
#include "model/network.h"

namespace tarvane {
namespace {

// The grid's file, written once per size and kept for the run.
const std::string& osmGridPath(int32_t n) {
  static std::map<int32_t, std::string> paths;
  std::string& path = paths[n];
  if (!path.empty()) return path;
  path =
      (std::filesystem::temp_directory_path() / ("tarvane_bench_osm_" + std::to_string(n) + ".osm"))
          .string();
  const double lat0 = 48.0, lon0 = 11.0, spacing = 100.0;
  const double metresPerLat = 111320.0,
               metresPerLon = 111320.0 * std::cos(lat0 * std::numbers::pi / 180.0);
  auto id = [n](int32_t row, int32_t column) { return int64_t(row) * n + column + 1; };
  std::ofstream out(path);
  out.precision(9);
  out << std::fixed << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
  const double extent = spacing * (n - 1);
  out << " <bounds minlat=\"" << lat0 << "\" minlon=\"" << lon0 << "\" maxlat=\""
      << lat0 + extent / metresPerLat << "\" maxlon=\"" << lon0 + extent / metresPerLon << "\"/>\n";
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) {
      out << " <node id=\"" << id(r, c) << "\" lat=\"" << lat0 + spacing * r / metresPerLat
          << "\" lon=\"" << lon0 + spacing * c / metresPerLon << "\"";
      if (id(r, c) % 5 == 1)
        out << "><tag k=\"highway\" v=\"traffic_signals\"/></node>\n";
      else
        out << "/>\n";
    }
  for (int32_t r = 0; r < n; ++r) {
    out << " <way id=\"" << r + 1 << "\">";
    for (int32_t c = 0; c < n; ++c) out << "<nd ref=\"" << id(r, c) << "\"/>";
    out << "<tag k=\"highway\" v=\"secondary\"/><tag k=\"maxspeed\" v=\"50\"/></way>\n";
  }
  for (int32_t c = 0; c < n; ++c) {
    out << " <way id=\"" << n + c + 1 << "\">";
    for (int32_t r = 0; r < n; ++r) out << "<nd ref=\"" << id(r, c) << "\"/>";
    out << "<tag k=\"highway\" v=\"residential\"/></way>\n";
  }
  out << "</osm>\n";
  if (!out) path.clear();
  return path;
}

void osmBenchCounters(benchmark::State& state, const std::string& path) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::error_code ec;
  state.counters["file_MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
  state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_OsmGridParse(benchmark::State& state) {
  const std::string& path = osmGridPath(int32_t(state.range(0)));
  if (path.empty()) return state.SkipWithError("writing the grid failed");
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_file(path.c_str()));
  }
  osmBenchCounters(state, path);
}

// Imports the file at path in every round; its statistics after the last.
bool importRounds(benchmark::State& state, const std::string& path, OsmImportStats& stats) {
  if (path.empty()) {
    state.SkipWithError("writing the file failed");
    return false;
  }
  for (auto _ : state) {
    Network net;
    std::string error;
    if (!importOsm(net, path, {}, &error, &stats)) {
      state.SkipWithError(error.c_str());
      return false;
    }
    benchmark::DoNotOptimize(net.roads.data());
  }
  osmBenchCounters(state, path);
  state.counters["roads"] = stats.roads;
  return true;
}

void BM_OsmGridImport(benchmark::State& state) {
  OsmImportStats stats;
  if (!importRounds(state, osmGridPath(int32_t(state.range(0))), stats)) return;
  state.counters["signalised"] = stats.signalised;
  state.counters["speed_signs"] = stats.speedSigns;
}

BENCHMARK(BM_OsmGridParse)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OsmGridImport)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// N ways over the same three nodes, each through all three: N parallel
// roads from the first node to the middle one and N on to the last, 2 N road
// ends at the middle node. Written once per size and kept for the run.
const std::string& sharedNodesPath(int32_t ways) {
  static std::map<int32_t, std::string> paths;
  std::string& path = paths[ways];
  if (!path.empty()) return path;
  path = (std::filesystem::temp_directory_path() /
          ("tarvane_bench_osm_shared_" + std::to_string(ways) + ".osm"))
             .string();
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
      << " <node id=\"1\" lat=\"48.0\" lon=\"11.0\"/>\n"
      << " <node id=\"2\" lat=\"48.0009\" lon=\"11.0\"/>\n"
      << " <node id=\"3\" lat=\"48.0\" lon=\"11.0013\"/>\n";
  for (int32_t w = 0; w < ways; ++w)
    out << " <way id=\"" << w + 1
        << "\"><nd ref=\"1\"/><nd ref=\"2\"/><nd ref=\"3\"/>"
           "<tag k=\"highway\" v=\"residential\"/></way>\n";
  out << "</osm>\n";
  if (!out) path.clear();
  return path;
}

// Import time in proportion to the ways, however many share their nodes.
void BM_OsmSharedNodesImport(benchmark::State& state) {
  OsmImportStats stats;
  if (importRounds(state, sharedNodesPath(int32_t(state.range(0))), stats))
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OsmSharedNodesImport)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The shared-node file of 750 ways (some 70 KB) with its nodes spread over
// the given kilometres from north to south, around the equator so that the
// area found from them holds them all: every second road is that long.
const std::string& spreadNodesPath(int32_t km) {
  static std::map<int32_t, std::string> paths;
  std::string& path = paths[km];
  if (!path.empty()) return path;
  path = (std::filesystem::temp_directory_path() /
          ("tarvane_bench_osm_spread_" + std::to_string(km) + ".osm"))
             .string();
  const double half = km / 2.0 / 111.32;  // degrees of latitude
  std::ofstream out(path);
  out.precision(9);
  out << std::fixed << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
      << " <node id=\"1\" lat=\"" << half << "\" lon=\"11.0\"/>\n"
      << " <node id=\"2\" lat=\"" << half + 0.0009 << "\" lon=\"11.0\"/>\n"
      << " <node id=\"3\" lat=\"" << -half << "\" lon=\"11.0013\"/>\n";
  for (int32_t w = 0; w < 750; ++w)
    out << " <way id=\"" << w + 1
        << "\"><nd ref=\"1\"/><nd ref=\"2\"/><nd ref=\"3\"/>"
           "<tag k=\"highway\" v=\"residential\"/></way>\n";
  out << "</osm>\n";
  if (!out) path.clear();
  return path;
}

// What a file's spread costs, whether it imports or is refused: counter
// "imported" is 1 or 0.
void BM_OsmSpreadNodesImport(benchmark::State& state) {
  const std::string& path = spreadNodesPath(int32_t(state.range(0)));
  if (path.empty()) return state.SkipWithError("writing the file failed");
  bool imported = false;
  OsmImportStats stats;
  for (auto _ : state) {
    Network net;
    std::string error;
    imported = importOsm(net, path, {}, &error, &stats);
    benchmark::DoNotOptimize(net.roads.data());
  }
  osmBenchCounters(state, path);
  state.counters["imported"] = imported ? 1 : 0;
  state.counters["roads"] = imported ? stats.roads : 0;
}
BENCHMARK(BM_OsmSpreadNodesImport)->Arg(1)->Arg(40)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
