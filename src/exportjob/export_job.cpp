/*
 * Runs one export from the job's copied data and sums it up in a status message. runExportJob
 * guards dispatch, which makes the target folder and picks a helper or writer by formatIndex. Each
 * helper hands the job's fields to its exporter, turns a false result into failed() with the error
 * text, and adds counts or notes on success. Formats that take a scenario settle it first, from
 * the map for a negative choice and from a template otherwise.
 */
#include "exportjob/export_job.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "export/commonroad_writer.h"
#include "export/export_report.h"
#include "export/heightmap.h"
#include "export/lanelet2_writer.h"
#include "export/semantics_file.h"
#include "export/sumo_writer.h"
#include "opendrive/odr_writer.h"
#include "openscenario/osc2_writer.h"
#include "openscenario/osc_options.h"
#include "openscenario/xosc_bundle.h"
#include "scenario/scenario_templates.h"

namespace tarvane {

namespace {

constexpr const char* kNoScenario = "the map has no scenario";

ExportOutcome failed(const std::string& error) { return {false, "Export failed: " + error}; }

// The map's scenario that a negative choice names, or none when the choice
// points outside the list (the map has fewer scenarios than it assumed).
const Scenario* chosenScenario(const ExportJobData& data) {
  const int32_t count = static_cast<int32_t>(data.network.scenarios.size());
  // Negative choices count back from the end: with three scenarios, -1 gives index 2 and -3 gives
  // 0, while -4 gives -1 and so null. The pointer returned points into data and lives no longer
  // than it.
  const int32_t index = count + data.scenarioChoice;
  if (data.scenarioChoice >= 0 || index < 0 || index >= count) return nullptr;
  return &data.network.scenarios[index];
}

// A fresh scenario from the chosen template, placed wherever it fits first.
std::optional<Scenario> templateScenario(const ExportJobData& data, std::string& error) {
  Scenario scenario;
  // The scenario is handed on only when the build succeeds; otherwise the caller reports what is
  // in error.
  if (!buildScenario(data.scenarioChoice, data.network, data.cache, 0, -1, 0.0f, scenario, &error))
    return std::nullopt;
  return scenario;
}

ExportOutcome writeOpenDrive(const ExportJobData& data) {
  std::string error;
  OdrStats stats;
  OdrOptions options;
  options.revMinor = data.odrMinor;
  options.simulator = data.simulator;
  if (!exportOpenDrive(data.network, data.cache, data.path, &error, &stats, options))
    return failed(error);
  // The fixed buffer holds only the counts; the path, whose length has no bound, is joined as a
  // std::string.
  char counts[200];
  std::snprintf(counts, sizeof counts, " (%d roads, %d junctions, %d signals)", stats.roads,
                stats.junctions, stats.signals);
  return {true, "Exported " + data.path + counts};
}

ExportOutcome writeOpenScenario(const ExportJobData& data) {
  OscOptions options;
  options.oscMinor = data.oscMinor;
  options.odrMinor = data.odrMinor;
  options.simulator = data.simulator;
  std::string error;
  // Declared outside the branch because scenario may point into it until the export below is done.
  std::optional<Scenario> built;
  const Scenario* scenario = nullptr;
  if (data.scenarioChoice < 0) {
    scenario = chosenScenario(data);
    if (!scenario) return failed(kNoScenario);
  } else {
    built = templateScenario(data, error);
    if (!built) return failed(error);
    scenario = &*built;
  }
  std::string note;
  // note is apart from error: it accompanies a success and is added to the message only when not
  // empty.
  if (!exportOpenScenario(data.network, data.cache, *scenario, data.path, &error, options, &note))
    return failed(error);
  return {true, "Exported " + data.path + " (+ .xodr)" + (note.empty() ? "" : "  " + note)};
}

// Lanelet2, CommonRoad, SUMO and OpenSCENARIO 2.0: the writers that report.
ExportOutcome writeReported(const ExportJobData& data) {
  const int32_t format = data.formatIndex;
  const bool hasScenarios = !data.network.scenarios.empty();
  ExportReport report;
  std::string error;
  std::optional<Scenario> scenario;
  if (format == 8 || format == 11) {
    if (data.scenarioChoice < 0) {
      // A choice outside the list leaves scenario empty. Format 8 then writes without one, while
      // format 11 fails in the switch below.
      if (const Scenario* own = chosenScenario(data)) scenario = *own;
    } else if (format == 11 || hasScenarios) {
      // Format 8 gets here only if the map has scenarios of its own; without them it is written
      // with none, whatever template is chosen. Format 11 builds the template in either case. A
      // failed build ends the export for both.
      scenario = templateScenario(data, error);
      if (!scenario) return failed(error);
    }
  }
  bool written = false;
  switch (format) {
    case 7:
      written = exportLanelet2(data.network, data.cache, data.path, &error, &report);
      break;
    case 8:
      written = exportCommonRoad(data.network, data.cache, scenario ? &*scenario : nullptr,
                                 data.path, &error, &report);
      break;
    case 9:
      written = exportSumo(data.network, data.cache, data.path, &error, &report);
      break;
    default:
      // dispatch sends only 7, 8, 9 and 11 here, so this branch is format 11, which cannot do
      // without a scenario.
      if (!scenario) return failed(kNoScenario);
      written =
          exportOpenScenario2(data.network, data.cache, *scenario, data.path, &error, &report);
      break;
  }
  if (!written) return failed(error);
  char counts[200];
  std::snprintf(counts, sizeof counts, " (%d lanes, %d through junctions)", report.laneCount,
                report.junctionLaneCount);
  std::string message = "Exported " + data.path + counts;
  // Only the first note reaches the user, as the message is a single status line.
  if (!report.notes.empty()) message += ": " + report.notes.front();
  return {true, message};
}

ExportOutcome writeScene(const ExportJobData& data) {
  std::string error;
  SceneStats stats;
  if (!exportScene(data.network, data.cache, data.assetFolder, data.path, data.options, &error,
                   &stats))
    return failed(error);
  char counts[256];
  std::snprintf(counts, sizeof counts, " (%d meshes, %llu triangles)", stats.meshes,
                static_cast<unsigned long long>(stats.triangles));
  return {true, "Exported " + data.path + counts};
}

ExportOutcome dispatch(const ExportJobData& data) {
  // A folder that cannot be made is reported by the writer that then fails.
  const std::filesystem::path parent = std::filesystem::path(data.path).parent_path();
  // A bare file name has no parent and needs no folder. The error_code overload reports a failure
  // there instead of throwing.
  if (!parent.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
  }
  std::string error;
  switch (data.formatIndex) {
    case 3:
      if (!exportHeightmap(data.network.terrain, data.path, &error)) return failed(error);
      return {true, "Exported heightmap " + data.path};
    case 4:
      return writeOpenDrive(data);
    case 5:
      return writeOpenScenario(data);
    case 6:
      if (!exportSemantics(data.network, data.cache, data.path, &error)) return failed(error);
      return {true, "Exported " + data.path};
    case 7:
    case 8:
    case 9:
    case 11:
      return writeReported(data);
    default:
      // Every index without a case above ends up here, unknown numbers included.
      return writeScene(data);
  }
}

}  // namespace

ExportOutcome runExportJob(const ExportJobData& data) {
  // The job runs on a task of its own: nothing a writer raises may end the
  // program.
  try {
    return dispatch(data);
  } catch (const std::exception& e) {
    return failed(e.what());
  } catch (...) {
    return failed("the writer stopped on an unknown error");
  }
}

}  // namespace tarvane
