/*
 * Carries out "--export": the output's suffix picks a row of kRows, or the scene writer when no
 * row matches, and that writer turns the loaded map and its geometry into files. runExportCommand
 * gathers the shared options, has the full list of output files checked against the source map,
 * and only then creates the folder and calls the writer. A writer returns success and leaves its
 * result line or error in ExportRun and its notes and counts in ExportReport. The row lookup also
 * serves exportFormatSuffix, through which the command table decides how much geometry is built
 * beforehand, so a writer may read no more than its format's geometry row allows.
 */
#include "app/export_command.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/scenario_commands.h"
#include "app/windowless.h"
#include "export/commonroad_writer.h"
#include "export/export_report.h"
#include "export/export_scene.h"
#include "export/heightmap.h"
#include "export/lanelet2_writer.h"
#include "export/output_guard.h"
#include "export/semantics_file.h"
#include "export/sumo_writer.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "model/scenario.h"
#include "opendrive/odr_writer.h"
#include "openscenario/osc2_writer.h"
#include "openscenario/xosc_bundle.h"
#include "render/asset_catalog.h"
#include "scenario/scenario_templates.h"
#include "scenario/sim_target.h"

namespace tarvane {

namespace {

// What the chosen writer reports back to the command.
struct ExportRun {
  // Stays false when the writer is not called because the output check refused; error then holds
  // the check's reason.
  bool written = false;
  std::string error;
  // Printed as it stands, so each writer ends it with a newline.
  std::string line;  // printed on success
};

using ExportWriter = bool (*)(int argc, const char* const* argv, const Network& net,
                              const GeoCache& cache, const OdrOptions& odr, ExportReport& report,
                              ExportRun& run);

// Takes its version and simulator from odr, already filled by runExportCommand. The notes arrive
// in the statistics and are copied to the report, the only place the command prints notes from.
bool writeOpenDrive(int, const char* const* argv, const Network& net, const GeoCache& cache,
                    const OdrOptions& odr, ExportReport& report, ExportRun& run) {
  OdrStats stats;
  if (!exportOpenDrive(net, cache, argv[3], &run.error, &stats, odr)) return false;
  report.notes.insert(report.notes.end(), stats.notes.begin(), stats.notes.end());
  // The minor actually written, not the one asked for.
  const int32_t minor = odr.revMinor < 6 ? 6 : odr.revMinor > 8 ? 8 : odr.revMinor;
  // The line names the clamped minor, so a request for 1.9 is reported as 1.8. The deviation is
  // multiplied by 100 for centimetres: 0.012 prints as 1.2 cm.
  char text[512];
  std::snprintf(text, sizeof text,
                "OpenDRIVE 1.%d, %d roads, %d connecting roads, %d junctions, %d signals "
                "(reference lines within %.1f cm)\n",
                minor, stats.roads, stats.connectingRoads, stats.junctions, stats.signals,
                stats.maxDeviation * 100.0);
  run.line = "wrote " + std::string(argv[3]) + ": " + text;
  return true;
}

// The scenario goes with the map as an OpenSCENARIO 1.x bundle.
bool writeOpenScenario(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                       const OdrOptions& odr, ExportReport&, ExportRun& run) {
  Scenario scenario;
  if (!chooseExportScenario(argc, argv, net, cache, scenario, run.error)) return false;
  OscOptions options;
  // The simulator's own minor goes in beside the option's text, which is empty when
  // "--osc-version" is absent. writtenOscMinor has the last word, so that the result line names
  // the version in the file.
  options.oscMinor = writtenOscMinor(parseMinorVersion(
      cliOption(argc, argv, 4, "--osc-version", ""), findSimTarget(odr.simulator).oscMinor));
  options.odrMinor = odr.revMinor;
  options.simulator = odr.simulator;
  const std::string path = argv[3];
  std::string note;
  // The bundle includes the map, so it needs the OpenDRIVE minor and the simulator as well as the
  // scenario's own version.
  if (!exportOpenScenario(net, cache, scenario, path, &run.error, options, &note)) return false;
  run.line = "wrote " + path + " (+ " +
             std::filesystem::path(path).replace_extension(".xodr").filename().string() +
             "): " + scenario.name + ", OpenSCENARIO 1." + std::to_string(options.oscMinor) + "\n";
  if (!note.empty()) run.line += note + "\n";
  return true;
}

// Fails before anything is written when no scenario can be chosen, since this format, unlike
// CommonRoad, is not exported without one.
bool writeOpenScenario2(int argc, const char* const* argv, const Network& net,
                        const GeoCache& cache, const OdrOptions&, ExportReport& report,
                        ExportRun& run) {
  Scenario scenario;
  if (!chooseExportScenario(argc, argv, net, cache, scenario, run.error)) return false;
  const std::string path = argv[3];
  if (!exportOpenScenario2(net, cache, scenario, path, &run.error, &report)) return false;
  run.line = "wrote " + path + " (+ .xodr): " + scenario.name + ", OpenSCENARIO 2.0 (draft)\n";
  return true;
}

// Names both files for the check against the source map: "run.osc" gives "run.osc" and "run.xodr".
std::vector<std::string> openScenario2Outputs(const std::string& path) {
  return {path, std::filesystem::path(path).replace_extension(".xodr").string()};
}

// Either extension writes the three heightmap files under the ".png" name.
std::vector<std::string> heightmapOutputs(const std::string& path) {
  // writeHeightmap exports to the first entry of this list, so the order heightmapFiles returns
  // matters. For "ground.r16" the list is that of "ground.png".
  return heightmapFiles(std::filesystem::path(path).replace_extension(".png").string());
}

// Reads the terrain alone. The geometry table builds nothing for this format, so the cache must
// stay unused here.
bool writeHeightmap(int, const char* const* argv, const Network& net, const GeoCache&,
                    const OdrOptions&, ExportReport&, ExportRun& run) {
  const std::string path = argv[3];
  if (!exportHeightmap(net.terrain, heightmapOutputs(path).front(), &run.error)) return false;
  run.line = "wrote heightmap " + path + " (+ .r16, .json)\n";
  return true;
}

// The geometry table lets road and junction surfaces go for this format; output that needed them
// would first need that row changed.
bool writeSemantics(int, const char* const* argv, const Network& net, const GeoCache& cache,
                    const OdrOptions&, ExportReport&, ExportRun& run) {
  if (!exportSemantics(net, cache, argv[3], &run.error)) return false;
  run.line = "wrote " + std::string(argv[3]) + "\n";
  return true;
}

// The cache holds curves and setbacks but no meshes for this format. The counts in the result line
// are those the writer leaves in the report.
bool writeLanelet2(int, const char* const* argv, const Network& net, const GeoCache& cache,
                   const OdrOptions&, ExportReport& report, ExportRun& run) {
  if (!exportLanelet2(net, cache, argv[3], &run.error, &report)) return false;
  char text[256];
  std::snprintf(text, sizeof text, "Lanelet2, %d lanelets (+ %d in junctions), %d traffic lights\n",
                report.laneCount, report.junctionLaneCount, report.signalCount);
  run.line = "wrote " + std::string(argv[3]) + ": " + text;
  return true;
}

// The map goes without a scenario when it has none and none was asked for,
// or when the choice fails or brings no actor.
bool writeCommonRoad(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                     const OdrOptions&, ExportReport& report, ExportRun& run) {
  Scenario scenario;
  bool withScenario = false;
  // Without this test a map that has no scenarios would gain one, because chooseExportScenario
  // falls back to the "follow-lead" template.
  if (!net.scenarios.empty() || !cliOption(argc, argv, 4, "--scenario", "").empty()) {
    // A failed choice is no failure of this export, so its reason is kept out of run.error.
    std::string ignored;
    withScenario =
        chooseExportScenario(argc, argv, net, cache, scenario, ignored) && !scenario.actors.empty();
  }
  if (!exportCommonRoad(net, cache, withScenario ? &scenario : nullptr, argv[3], &run.error,
                        &report))
    return false;
  char text[256];
  std::snprintf(text, sizeof text,
                "CommonRoad 2020a, %d lanelets (+ %d in junctions), %d obstacles\n",
                report.laneCount, report.junctionLaneCount, report.obstacleCount);
  run.line = "wrote " + std::string(argv[3]) + ": " + text;
  return true;
}

// For this format the report's junctionLaneCount is printed as the number of connections.
bool writeSumo(int, const char* const* argv, const Network& net, const GeoCache& cache,
               const OdrOptions&, ExportReport& report, ExportRun& run) {
  const std::string path = argv[3];
  if (!exportSumo(net, cache, path, &run.error, &report)) return false;
  char text[160];
  std::snprintf(text, sizeof text, "%d nodes, %d lanes, %d connections; run netconvert -c ",
                report.nodeCount, report.laneCount, report.junctionLaneCount);
  // The netconvert hint gives the bare file name: for "out/town.netccfg" it ends in "netconvert -c
  // town.netccfg", to be run from within "out".
  run.line = "wrote " + path + " (+ .nod.xml, .edg.xml, .con.xml): " + text +
             std::filesystem::path(path).filename().string() + "\n";
  return true;
}

std::vector<std::string> sumoOutputs(const std::string& path) {
  return sumoWrittenFiles(sumoFileNames(path));
}

// Used twice for one export, by runExportCommand to list the files to check and by writeScene to
// write them. Both must see the same options, or the checked list could differ from what is
// written.
SceneOptions sceneOptions(int argc, const char* const* argv) {
  SceneOptions options;
  options.terrain = !cliFlag(argc, argv, 4, "--no-terrain");
  options.paint = !cliFlag(argc, argv, 4, "--no-markings");
  options.furniture = !cliFlag(argc, argv, 4, "--no-furniture");
  options.props = !cliFlag(argc, argv, 4, "--no-props");
  options.mapFile = argv[2];
  return options;
}

// Everything no row takes: the scene writer picks its format by the
// extension and refuses any other.
bool writeScene(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                const OdrOptions&, ExportReport&, ExportRun& run) {
  const SceneOptions options = sceneOptions(argc, argv);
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
  // Compared with the lower-cased path, so it must be lower case itself. It is also the key
  // matched against the format column of the geometry table; if the two texts differ, the export
  // still works but builds every mesh.
  const char* suffix;
  const char* alsoSuffix;  // a second extension of the same row, or null
  // With that option "town.xml" becomes a CommonRoad file; without it the path matches no row and
  // goes to the scene writer.
  bool commonRoadXml;      // ".xml" counts when "--format" is "commonroad"
  ExportWriter writer;
  // Every file the writer writes for the output path; null for the path alone.
  std::vector<std::string> (*outputs)(const std::string& path);
};
// The leading dot is part of the match: "run.xosc" does not end in ".osc", so the two OpenSCENARIO
// rows cannot take each other's files.
const ExportRow kRows[] = {
    {".xosc", nullptr, false, writeOpenScenario, openScenarioBundleFiles},
    {".osc", nullptr, false, writeOpenScenario2, openScenario2Outputs},
    {".xodr", nullptr, false, writeOpenDrive, nullptr},
    {".osm", nullptr, false, writeLanelet2, nullptr},
    {".cr.xml", nullptr, true, writeCommonRoad, nullptr},
    {".netccfg", nullptr, false, writeSumo, sumoOutputs},
    {".png", ".r16", false, writeHeightmap, heightmapOutputs},
    {".semantics.json", nullptr, false, writeSemantics, nullptr},
};

}  // namespace

// Later options override earlier ones: "--scenario A --cut-in" builds "cut-in", and "--junction"
// sets every name aside. The error may keep the text of a failed try even when a later one
// succeeds, so it means something only when the result is false.
bool chooseExportScenario(int argc, const char* const* argv, const Network& net,
                          const GeoCache& cache, Scenario& out, std::string& error) {
  std::string name = cliOption(argc, argv, 4, "--scenario", "");
  if (name.empty()) name = cliOption(argc, argv, 4, "--scenario-name", "");
  if (cliFlag(argc, argv, 4, "--cut-in")) name = "cut-in";
  if (cliFlag(argc, argv, 4, "--junction")) {
    // Tried in this order until one builds on the map; an id that is no known template is skipped.
    for (const char* id : {"red-light", "stop-sign", "unprotected-left", "roundabout"}) {
      int32_t index = -1;
      if (!findScenarioTemplate(id, index)) continue;
      if (buildScenario(index, net, cache, 0, -1, 0.0f, out, &error)) return true;
    }
    return false;
  }
  if (name.empty()) name = net.scenarios.empty() ? "follow-lead" : net.scenarios.front().name;
  return findOrBuildScenario(net, cache, name, out, &error);
}

namespace {

// The row of the output argv[3]; null for a scene.
const ExportRow* exportRow(int argc, const char* const* argv) {
  std::string lower = argv[3];
  // The cast matters for bytes above 127, as in a UTF-8 path: tolower is undefined for a negative
  // char.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const bool commonRoad = cliOption(argc, argv, 4, "--format", "") == "commonroad";
  for (const ExportRow& r : kRows) {
    if (endsWith(lower, r.suffix) || (r.alsoSuffix && endsWith(lower, r.alsoSuffix)) ||
        (r.commonRoadXml && commonRoad && endsWith(lower, ".xml")))
      return &r;
  }
  return nullptr;
}

}  // namespace

// Goes through the same lookup as the export itself, so the geometry built fits the writer that
// runs. It returns the row's first suffix, not the one typed: ".png" for "ground.r16". The count
// is checked here because commandGeometry may pass on a command line without an output.
const char* exportFormatSuffix(int argc, const char* const* argv) {
  if (argc < 4) return nullptr;
  const ExportRow* row = exportRow(argc, argv);
  return row ? row->suffix : nullptr;
}

// Reads argv[3] unchecked, relying on the command table's minimum of 4 arguments.
int runExportCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                     const SimTarget& target) {
  const std::string path = argv[3];

  OdrOptions odr;
  odr.revMinor = parseMinorVersion(cliOption(argc, argv, 4, "--odr-version", ""), target.odrMinor);
  odr.simulator = cliOption(argc, argv, 3, "--simulator", "");

  const ExportRow* row = exportRow(argc, argv);
  const ExportWriter writer = row ? row->writer : writeScene;

  ExportReport report;
  ExportRun run;
  // A scene's files depend on its options, a row may list several files, and a row without a list
  // writes the path alone.
  const std::vector<std::string> outputs = !row ? sceneFiles(path, sceneOptions(argc, argv))
                                           : row->outputs ? row->outputs(path)
                                                          : std::vector<std::string>{path};
  // Checked before the folder is created, so a refused export leaves nothing behind.
  if (outputsSpareMap(argv[2], outputs, &run.error)) {
    // A bare file name has no parent and needs no folder. An error in creating one is not reported
    // here; the writer still runs and its result decides.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
      std::error_code ignored;
      std::filesystem::create_directories(parent, ignored);
    }
    run.written = writer(argc, argv, net, cache, odr, report, run);
  }
  if (run.written) std::fputs(run.line.c_str(), stdout);
  // Notes are printed after a failure too. The flush then puts them ahead of the error line when
  // stdout and stderr share one destination.
  for (const std::string& note : report.notes) std::printf("  note: %s\n", note.c_str());
  std::fflush(stdout);
  if (!run.written) {
    std::fprintf(stderr, "export failed: %s\n", run.error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tarvane
