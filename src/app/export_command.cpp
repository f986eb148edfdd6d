#include "app/export_command.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/windowless.h"
#include "export/export_report.h"
#include "export/export_scene.h"
#include "export/heightmap.h"
#include "export/semantics_file.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "opendrive/odr_writer.h"
#include "render/asset_catalog.h"
#include "scenario/sim_target.h"

namespace tarvane {

namespace {

// What the chosen writer reports back to the command.
struct ExportRun {
  bool written = false;
  std::string error;
  std::string line;  // printed on success
};

using ExportWriter = bool (*)(int argc, const char* const* argv, const Network& net,
                              const GeoCache& cache, const OdrOptions& odr, ExportReport& report,
                              ExportRun& run);

bool writeOpenDrive(int, const char* const* argv, const Network& net, const GeoCache& cache,
                    const OdrOptions& odr, ExportReport& report, ExportRun& run) {
  OdrStats stats;
  if (!exportOpenDrive(net, cache, argv[3], &run.error, &stats, odr)) return false;
  report.notes.insert(report.notes.end(), stats.notes.begin(), stats.notes.end());
  // The minor actually written, not the one asked for.
  const int32_t minor = odr.revMinor < 6 ? 6 : odr.revMinor > 8 ? 8 : odr.revMinor;
  char text[512];
  std::snprintf(text, sizeof text,
                "OpenDRIVE 1.%d, %d roads, %d connecting roads, %d junctions, %d signals "
                "(reference lines within %.1f cm)\n",
                minor, stats.roads, stats.connectingRoads, stats.junctions, stats.signals,
                stats.maxDeviation * 100.0);
  run.line = "wrote " + std::string(argv[3]) + ": " + text;
  return true;
}

// Either extension writes the three heightmap files under the ".png" name.
bool writeHeightmap(int, const char* const* argv, const Network& net, const GeoCache&,
                    const OdrOptions&, ExportReport&, ExportRun& run) {
  const std::string path = argv[3];
  const std::string png = std::filesystem::path(path).replace_extension(".png").string();
  if (!exportHeightmap(net.terrain, png, &run.error)) return false;
  run.line = "wrote heightmap " + path + " (+ .r16, .json)\n";
  return true;
}

bool writeSemantics(int, const char* const* argv, const Network& net, const GeoCache& cache,
                    const OdrOptions&, ExportReport&, ExportRun& run) {
  if (!exportSemantics(net, cache, argv[3], &run.error)) return false;
  run.line = "wrote " + std::string(argv[3]) + "\n";
  return true;
}

// Everything no row takes: the scene writer picks its format by the
// extension and refuses any other.
bool writeScene(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                const OdrOptions&, ExportReport&, ExportRun& run) {
  SceneOptions options;
  options.terrain = !cliFlag(argc, argv, 4, "--no-terrain");
  options.paint = !cliFlag(argc, argv, 4, "--no-markings");
  options.furniture = !cliFlag(argc, argv, 4, "--no-furniture");
  options.props = !cliFlag(argc, argv, 4, "--no-props");
  SceneStats stats;
  if (!exportScene(net, cache, AssetCatalog::root(), argv[3], options, &run.error, &stats))
    return false;
  char text[256];
  std::snprintf(text, sizeof text,
                ": %d meshes, %d materials, %d textures, %zu vertices, %zu triangles\n",
                stats.meshes, stats.materials, stats.textures, size_t(stats.vertices),
                size_t(stats.triangles));
  run.line = "wrote " + std::string(argv[3]) + text;
  return true;
}

// The output kinds in the order they are tested; the first match wins. A
// row without a writer is a format this build cannot write yet.
struct ExportRow {
  const char* suffix;
  const char* alsoSuffix;  // a second extension of the same row, or null
  bool commonRoadXml;      // ".xml" counts when "--format" is "commonroad"
  ExportWriter writer;
};
const ExportRow kRows[] = {
    {".xosc", nullptr, false, nullptr},        {".osc", nullptr, false, nullptr},
    {".xodr", nullptr, false, writeOpenDrive}, {".osm", nullptr, false, nullptr},
    {".cr.xml", nullptr, true, nullptr},       {".netccfg", nullptr, false, nullptr},
    {".png", ".r16", false, writeHeightmap},   {".semantics.json", nullptr, false, writeSemantics},
};

}  // namespace

int runExportCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                     const SimTarget& target) {
  const std::string path = argv[3];
  std::string lower = path;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
  }

  OdrOptions odr;
  odr.revMinor = parseMinorVersion(cliOption(argc, argv, 4, "--odr-version", ""), target.odrMinor);
  odr.simulator = cliOption(argc, argv, 3, "--simulator", "");

  const bool commonRoad = cliOption(argc, argv, 4, "--format", "") == "commonroad";
  const ExportRow* row = nullptr;
  for (const ExportRow& r : kRows) {
    if (endsWith(lower, r.suffix) || (r.alsoSuffix && endsWith(lower, r.alsoSuffix)) ||
        (r.commonRoadXml && commonRoad && endsWith(lower, ".xml"))) {
      row = &r;
      break;
    }
  }
  if (row && !row->writer) return commandNotAvailable("--export");
  const ExportWriter writer = row ? row->writer : writeScene;

  ExportReport report;
  ExportRun run;
  run.written = writer(argc, argv, net, cache, odr, report, run);
  if (run.written) std::fputs(run.line.c_str(), stdout);
  for (const std::string& note : report.notes) std::printf("  note: %s\n", note.c_str());
  std::fflush(stdout);
  if (!run.written) {
    std::fprintf(stderr, "export failed: %s\n", run.error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tarvane
