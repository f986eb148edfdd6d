// Loading a map file of about 10 MB of ordinary roads (curved streets on
// rolling ground) with its full geometry, then validating it, as
// "--validate" does. Argument: the map's version; version 1 stands the
// legacy piers under the raised roads as it loads. Run by hand:
// tarvane_validate_bench --benchmark_filter=10MB.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/map_file.h"
#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "support/temp_folder.h"
#include "validate/validator.h"

using namespace tarvane;

namespace {

constexpr double kTargetBytes = 10.0 * 1024 * 1024;

// The map saved once per version, about 10 MB.
const std::string& mapFile(int32_t version) {
  static TempFolder folder;
  static std::string paths[3];
  std::string& path = paths[version];
  if (!path.empty()) return path;
  path = folder / ("map_v" + std::to_string(version) + ".json");
  auto save = [&](int32_t roads) {
    std::string text = mapToJsonText(randomMap(roads), 1, true);
    // Older documents: the same roads, which then stand piers where raised.
    if (version == 1) text.replace(text.find("\"version\": 2"), 12, "\"version\": 1");
    std::ofstream(path, std::ios::binary) << text;
    return double(text.size());
  };
  const double probe = save(2000);
  save(int32_t(std::ceil(2000.0 * kTargetBytes / probe)));
  return path;
}

void BM_Load10MB(benchmark::State& state) {
  const std::string& path = mapFile(int32_t(state.range(0)));
  size_t piers = 0;
  for (auto _ : state) {
    Network net;
    loadMapFile(net, path);
    GeoCache cache;
    cache.gpuUpload = false;
    cache.threads = 1;  // CPU time is then the whole work, on a shared machine too
    cache.update(net);
    piers = net.piers.size();
    benchmark::DoNotOptimize(cache.roads.size());
  }
  state.counters["MB"] = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  state.counters["piers"] = double(piers);
}
BENCHMARK(BM_Load10MB)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Validate10MB(benchmark::State& state) {
  const std::string& path = mapFile(int32_t(state.range(0)));
  Network net;
  loadMapFile(net, path);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.threads = 1;
  cache.update(net);
  int32_t findings = 0;
  for (auto _ : state) {
    const ValidationReport r = validateMap(net, cache, false, "");
    findings = int32_t(r.findings.size());
    benchmark::DoNotOptimize(r.findings.data());
  }
  state.counters["roads"] = double(net.roads.size());
  state.counters["findings"] = double(findings);
}
BENCHMARK(BM_Validate10MB)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
