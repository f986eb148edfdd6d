// The 3D scene of the 2,000-road street grid (cache built, paint and
// street lights on) as GLB, OBJ, USDA and glTF (BM_SceneGridAgain three
// times over); BM_SceneGridRoads the same
// on grids of 2k, 10k and 30k roads (the second argument), where a cost
// out of proportion to the roads shows. Run by hand, one format per
// process so the peak memory is that format's:
//   tarvane_export_bench --benchmark_filter=BM_SceneGrid/0   (GLB; 1 OBJ, 2 USDA, 3 glTF)
//   tarvane_export_bench --benchmark_filter=BM_SceneGridRoads/0/10000

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/windowless.h"
#include "export/export_scene.h"
#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "render/asset_catalog.h"

namespace tarvane {
namespace {

const char* const kSceneExtensions[] = {".glb", ".obj", ".usda", ".gltf"};

// Exports the grid of that many roads in the format of that index.
void sceneGrid(benchmark::State& state, int64_t format, int32_t roads) {
  const std::string assets = std::string(TARVANE_BIN_DIR) + "/assets";
  AssetCatalog::scan(assets);
  installAssetLookup();
  const Network net = gridMap(roads);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  // One folder a process: two runs side by side must not count or take
  // away each other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarvane_bench_scene_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (std::string("grid") + kSceneExtensions[format])).string();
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
  state.SetLabel(kSceneExtensions[format]);
  state.counters["MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
  state.counters["MB with files"] = double(bytes) / 1e6;
  state.counters["triangles"] = double(stats.triangles);
  state.counters["vertices"] = double(stats.vertices);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak MB"] = double(usage.ru_maxrss) / 1024.0;  // the process so far
  std::filesystem::remove_all(folder, ec);
}

void BM_SceneGrid(benchmark::State& state) { sceneGrid(state, state.range(0), kGridRoads); }
BENCHMARK(BM_SceneGrid)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same export three times in one process, as the Editor repeats it:
// the images' file forms are worked out by the first alone.
void BM_SceneGridAgain(benchmark::State& state) { sceneGrid(state, state.range(0), kGridRoads); }
BENCHMARK(BM_SceneGridAgain)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

// "s/1k roads" holds still while the cost grows in proportion to the roads.
void BM_SceneGridRoads(benchmark::State& state) {
  sceneGrid(state, state.range(0), int32_t(state.range(1)));
  state.counters["s/1k roads"] = benchmark::Counter(
      double(state.range(1)) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneGridRoads)
    ->ArgsProduct({{0, 1, 2, 3}, {kGridRoads, 10000, 30000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tarvane
