#include <benchmark/benchmark.h>

#include <string>

#include "files/map_file.h"
#include "geometry/grid_map.h"
#include "geometry/terrain_gen.h"
#include "shell/user_paths.h"
#include "startmenu/library.h"
#include "startmenu/map_summaries.h"
#include "startmenu/new_document.h"
#include "support/temp_folder.h"

namespace tarvane {
namespace {

// The start screen's periodic rescan over a library of 1,000 maps and 100
// projects, a dozen of them in the recent list.
void BM_Rescan(benchmark::State& state) {
  TempFolder home;
  AppConfig config;
  config.paths.mapFolders = {home.folder("maps")};
  config.paths.projectFolders = {home.folder("projects")};
  config.paths.autosave = home.folder("autosave");
  for (int i = 0; i < 1000; ++i) {
    const std::string map = home.file("maps/map " + std::to_string(i) + ".json", "{}");
    if (i % 100 == 0) config.settings.recent.push_back({map, false, 1.7e9 + i});
  }
  for (int i = 0; i < 100; ++i)
    home.file("projects/p" + std::to_string(i) + "/project.json",
              "{\"name\": \"Project " + std::to_string(i) + "\", \"maps\": []}");
  Library library;
  for (auto _ : state) {
    library.rescan(config);
    benchmark::DoNotOptimize(library.maps.data());
  }
  state.counters["maps"] = double(library.maps.size());
  state.counters["projects"] = double(library.projects.size());
}
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond);

// The worker's summary of the 2,000-road grid at the start screen's 384 px.
void BM_SummarizeGrid(benchmark::State& state) {
  TempFolder dir;
  const std::string path = dir / "grid.json";
  saveMapFile(gridMap(kGridRoads), path);
  RgbaImage image;
  std::string text;
  for (auto _ : state) {
    summarizeMap(path, false, 384, image, text);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(text);
}
BENCHMARK(BM_SummarizeGrid)->Unit(benchmark::kMillisecond);

// The worker's summary of a project whose entries all name one small map,
// side by side: with 1,500 entries it should cost about what one does.
void BM_SummarizeProjectOfOneMap(benchmark::State& state) {
  TempFolder dir;
  std::string maps;
  for (int64_t i = 0; i < state.range(0); ++i)
    maps += std::string(i ? "," : "") + "{\"file\":\"grid.json\",\"offset\":[" +
            std::to_string(i % 40 * 2000) + "," + std::to_string(i / 40 * 2000) + "]}";
  const std::string project = dir.folder("project");
  saveMapFile(gridMap(kGridRoads), project + "/grid.json");
  dir.file("project/project.json", "{\"name\":\"Many\",\"maps\":[" + maps + "]}");
  RgbaImage image;
  std::string text;
  for (auto _ : state) {
    summarizeMap(project, true, 384, image, text);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(text);
}
BENCHMARK(BM_SummarizeProjectOfOneMap)->Arg(1)->Arg(1500)->Unit(benchmark::kMillisecond);

// The New map modal's eight template previews, rebuilt together in one
// frame for a new seed at the largest square extent (4 km).
void BM_TemplatePreviews(benchmark::State& state) {
  uint32_t seed = 1;
  for (auto _ : state) {
    for (int32_t preset = 0; preset < kTerrainPresetCount; ++preset) {
      const RgbaImage image = renderTemplatePreview(preset, seed, vec2(4096.0f));
      benchmark::DoNotOptimize(image.pixels.data());
    }
    ++seed;
  }
}
BENCHMARK(BM_TemplatePreviews)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
