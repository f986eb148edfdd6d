// The semantics file of the 2,000-road street grid, beside writing the same
// bytes ("x write", see WriteLimit), its text alone, and the heightmap of the default
// and the largest terrain. Run by hand: tarvane_export_bench.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>

#include "export/heightmap.h"
#include "export/marking_entities.h"
#include "export/semantics_file.h"
#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "support/write_limit.h"

namespace tarvane {
namespace {

std::string benchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void BM_SemanticsGrid(benchmark::State& state) {
  const Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const std::string path = benchPath("tarvane_bench.semantics.json");
  {
    WriteLimit limit(state);
    for (auto _ : state)
      limit.run(
          [&] {
            std::string error;
            if (!exportSemantics(net, cache, path, &error)) state.SkipWithError(error.c_str());
          },
          {path});
  }
  std::error_code ec;
  state.counters["roads"] = double(net.roads.size());
  state.counters["markings"] = double(collectMarkingEntities(net, cache).size());
  state.counters["MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak MB"] = double(usage.ru_maxrss) / 1024.0;  // the process so far
  std::filesystem::remove(path, ec);
}
BENCHMARK(BM_SemanticsGrid)->Unit(benchmark::kMillisecond);

// The writer's work alone: the document's text, on the calling thread (1)
// or on one thread per core (0).
void BM_SemanticsTextGrid(benchmark::State& state) {
  const Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  cache.threads = int32_t(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) bytes = semanticsText(net, cache).size();
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_SemanticsTextGrid)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MarkingEntitiesGrid(benchmark::State& state) {
  const Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  for (auto _ : state) benchmark::DoNotOptimize(collectMarkingEntities(net, cache));
}
BENCHMARK(BM_MarkingEntitiesGrid)->Unit(benchmark::kMillisecond);

// One road of as many one-way lanes as the argument: a line on every lane
// boundary, so the time should grow with the lanes.
void BM_MarkingEntitiesManyLanes(benchmark::State& state) {
  const Network net = manyLanesJunction(int32_t(state.range(0)), true);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  size_t entities = 0;
  for (auto _ : state) entities = collectMarkingEntities(net, cache).size();
  state.counters["entities"] = double(entities);
}
BENCHMARK(BM_MarkingEntitiesManyLanes)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_Heightmap(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  Terrain terrain;
  terrain.resX = n;
  terrain.resZ = n;
  float* h = terrain.mutableHeights();
  for (int32_t z = 0; z < n; ++z)
    for (int32_t x = 0; x < n; ++x)
      h[size_t(z) * size_t(n) + size_t(x)] =
          20.0f * std::sin(float(x) * 0.01f) * std::cos(float(z) * 0.013f) + 0.002f * float(x);
  const std::string path = benchPath("tarvane_bench_hm.png");
  for (auto _ : state) {
    std::string error;
    if (!exportHeightmap(terrain, path, &error)) state.SkipWithError(error.c_str());
  }
  std::error_code ec;
  state.counters["PNG MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
  state.counters["r16 MB"] = double(size_t(n) * size_t(n) * 2) / 1e6;
  for (const char* ext : {".png", ".r16", ".json"})
    std::filesystem::remove(std::filesystem::path(path).replace_extension(ext), ec);
}
BENCHMARK(BM_Heightmap)->Arg(513)->Arg(4097)->Unit(benchmark::kMillisecond);

// The reference: compress2 alone on the filtered rows of the same grid.
void BM_Compress2Alone(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::vector<unsigned char> raw(n * (1 + 2 * n));
  for (size_t z = 0; z < n; ++z)
    for (size_t x = 0; x < n; ++x) {
      const float h =
          20.0f * std::sin(float(x) * 0.01f) * std::cos(float(z) * 0.013f) + 0.002f * float(x);
      const uint16_t v = uint16_t((h + 30.0f) / 60.0f * 65535.0f);
      raw[z * (1 + 2 * n) + 1 + 2 * x] = uint8_t(v >> 8);
      raw[z * (1 + 2 * n) + 2 + 2 * x] = uint8_t(v);
    }
  std::vector<unsigned char> packed(compressBound(uLong(raw.size())));
  for (auto _ : state) {
    uLongf size = uLongf(packed.size());
    compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 6);
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BM_Compress2Alone)->Arg(4097)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
