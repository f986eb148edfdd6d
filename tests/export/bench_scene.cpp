// The 3D scene of the 2,000-road street grid (cache built, paint and
// street lights on) as GLB, OBJ and USDA. Run by hand, one format per
// process so the peak memory is that format's:
//   tarvane_export_bench --benchmark_filter=BM_SceneGrid/0   (GLB; 1 OBJ, 2 USDA)

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "app/windowless.h"
#include "export/export_scene.h"
#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "render/asset_catalog.h"

namespace tarvane {
namespace {

void BM_SceneGrid(benchmark::State& state) {
  static const char* kExtensions[] = {".glb", ".obj", ".usda"};
  const std::string assets = std::string(TARVANE_BIN_DIR) + "/assets";
  AssetCatalog::scan(assets);
  installAssetLookup();
  const Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "tarvane_bench_scene";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (std::string("grid") + kExtensions[state.range(0)])).string();
  SceneStats stats;
  for (auto _ : state) {
    std::string error;
    if (!exportScene(net, cache, assets, path, SceneOptions(), &error, &stats))
      state.SkipWithError(error.c_str());
  }
  std::error_code ec;
  uint64_t bytes = 0;  // the scene file and what it names beside it, sidecar excluded
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
    if (entry.is_regular_file() && !entry.path().string().ends_with(".semantics.json"))
      bytes += entry.file_size();
  state.SetLabel(kExtensions[state.range(0)]);
  state.counters["MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
  state.counters["MB with files"] = double(bytes) / 1e6;
  state.counters["triangles"] = double(stats.triangles);
  state.counters["vertices"] = double(stats.vertices);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak MB"] = double(usage.ru_maxrss) / 1024.0;  // the process so far
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_SceneGrid)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tarvane
