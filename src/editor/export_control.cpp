
/*
 * Settles the Export popup's choices and runs the export on a thread of its own. The choices live
 * in the Editor's ExportState; versions and scenario are settled there before startExport copies
 * them, the map and its geometry cache into a job that shares nothing the editor goes on changing.
 * pollExportJob then runs each frame: it shows progress and, once the future is ready, reports the
 * outcome and keeps the job's cache for the next start. The task pointer ties the two together,
 * set by the start and cleared by the poll, so one export runs at a time.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "editor/editor.h"
#include "editor/export_state.h"
#include "editor/status_selection_modes.h"
#include "export/export_formats.h"
#include "exportjob/cache_copy.h"
#include "online/usage.h"
#include "scenario/scenario_templates.h"
#include "scenario/sim_target.h"
#include "shell/file_dialogs.h"
#include "shell/user_paths.h"

namespace tarvane {

// A future stays valid until get() is called, so a job that has finished but has not been polled
// still counts as running and startExport still refuses.
bool exportRunning(const ExportState& state) { return state.task && state.task->result.valid(); }

const char* exportSpinner(double seconds) {
  static const char* const kSteps[] = {"|", "/", "-", "\\"};
  const auto step = static_cast<int64_t>(std::floor(seconds * 8.0));
  // The second remainder keeps the index in 0 to 3 for negative times too: -0.1 s gives step -1,
  // then -1 + 4 = 3. At 0.3 s the step is 2, which shows "-".
  return kSteps[((step % 4) + 4) % 4];
}

// For "town.semantics.json" the stem is "town.semantics", so the first removal leaves that and the
// second leaves "town". A name such as "map.v2.json" loses just its last part and keeps "map.v2".
std::string replaceExportExtension(const std::string& path, int32_t format) {
  std::filesystem::path p(path);
  const std::string inner = p.stem().extension().string();
  if (inner == ".semantics" || inner == ".cr") p.replace_extension();
  p.replace_extension();
  std::string extension = exportFormatExtension(format);
  if (!extension.empty() && extension[0] != '.') extension = "." + extension;
  return p.string() + extension;
}

std::string exportPathFor(const std::string& folder, const std::string& documentPath,
                          int32_t format) {
  std::string stem =
      documentPath.empty() ? "untitled" : std::filesystem::path(documentPath).stem().string();
  if (format == 3) stem += "_heightmap";
  return folder + "/" + stem + exportFormatExtension(format);
}

void setExportPath(ExportState& state, const std::string& path) {
  // At most 511 bytes are kept, so the terminator, copied by the size plus one, still fits the
  // buffer of 512.
  const std::string cut = utf8Prefix(path, sizeof state.path - 1);
  std::memcpy(state.path, cut.c_str(), cut.size() + 1);
}

// The row order is a contract with settleExportScenario, which turns a row number into a scenario
// or a template by the number of map scenarios.
std::vector<std::string> exportScenarioEntries(const Network& network) {
  std::vector<std::string> entries;
  for (const Scenario& scenario : network.scenarios) entries.push_back(scenario.name);
  for (int32_t t = 0; t < kScenarioTemplateCount; ++t)
    entries.push_back("Template: " + scenarioTemplate(t).title);
  return entries;
}

bool exportTakesScenario(int32_t format, size_t scenarioCount) {
  return format == 5 || format == 11 || (format == 8 && scenarioCount > 0);
}

bool exportShowsVersions(int32_t format) { return format == 4 || format == 5 || format == 11; }

bool exportShowsValidation(int32_t format) {
  return format == 4 || format == 5 || format == 7 || format == 8 || format == 9 || format == 11;
}

void settleExportVersions(Editor& editor) {
  const SimTarget& target =
      findSimTarget(editor.appConfig ? editor.appConfig->settings.simulator : "");
  // Negative means not chosen yet, so a version picked earlier survives; chooseExportTarget
  // overwrites both.
  if (editor.exportState.odrMinor < 0) editor.exportState.odrMinor = target.odrMinor;
  if (editor.exportState.oscMinor < 0) editor.exportState.oscMinor = target.oscMinor;
}

void chooseExportTarget(Editor& editor, const std::string& id) {
  const SimTarget& target = findSimTarget(id);
  if (editor.appConfig) {
    // Stores the id of the target that was found, not the one asked for, so the saved setting
    // agrees with the versions taken below.
    editor.appConfig->settings.simulator = target.id;
    editor.appConfig->saveSettings();
  }
  editor.exportState.odrMinor = target.odrMinor;
  editor.exportState.oscMinor = target.oscMinor;
  // The checks read the simulator: the summary must run them again.
  editor.validationPanel.validatedEdit = -1;
}

void settleExportScenario(Editor& editor) {
  const auto count = static_cast<int32_t>(editor.network.scenarios.size());
  const int32_t entries = count + kScenarioTemplateCount;
  editor.exportState.scenarioSelection =
      std::clamp(editor.exportState.scenarioSelection, 0, entries - 1);
  // With 3 map scenarios, row 1 gives -2, the scenario at 3 - 2 = 1, and row 5 gives template 2.
  // The clamp before it matters when scenarios were deleted since the row was picked.
  editor.exportState.scenarioChoice = editor.exportState.scenarioSelection - count;
}

void validateForExport(Editor& editor) {
  // chooseExportTarget stores -1 in validatedEdit to make this test fail and force a run.
  if (editor.editCounter != editor.validationPanel.validatedEdit) editor.runValidation(false);
}

// The export folder's path for the open map in the path buffer.
void Editor::defaultExportPath() {
  setExportPath(exportState, exportPathFor(exportFolder, documentPath, exportFormat));
}

// The save dialog for the path buffer; its answer arrives in a later frame.
void Editor::browseExportPath() {
  const std::filesystem::path p(exportState.path);
  const std::string folder = p.parent_path().string();
  const std::string name = p.filename().string();
  const std::string extension = exportFormatExtension(exportFormat);
  // The strings are captured by value because the dialog outlives this call.
  fileDialog.start(kExportDialogKind, [folder, name, extension] {
    return saveFileDialog("Export to", folder, name, extension);
  });
}

bool startExport(Editor& editor) {
  if (exportRunning(editor.exportState)) return false;
  // Counted after the running check, so a refused start is not counted, but before the job's
  // outcome is known.
  countUsage(std::string("export") + exportFormatExtension(editor.exportFormat), 1);
  auto data = std::make_shared<ExportJobData>();
  data->network = editor.network;
  // The spare cache is emptied into the job so that the copy can reuse its arrays; pollExportJob
  // hands it back.
  data->cache = std::move(editor.exportState.spareCache);
  copyCacheReusing(data->cache, editor.geoCache);
  // Copies share the GPU meshes' ids; nothing on the job's thread may reach GL.
  data->cache.gpuUpload = false;
  data->path = editor.exportState.path;
  data->formatIndex = editor.exportFormat;
  data->scenarioChoice = editor.exportState.scenarioChoice;
  // A version still negative leaves the job's own default in place.
  if (editor.exportState.odrMinor >= 0) data->odrMinor = editor.exportState.odrMinor;
  if (editor.exportState.oscMinor >= 0) data->oscMinor = editor.exportState.oscMinor;
  data->simulator = editor.appConfig ? editor.appConfig->settings.simulator : std::string();
  data->assetFolder = editor.resourceRoot + "/assets";
  data->options = editor.exportState.options;
  data->options.mapFile = editor.documentPath;
  editor.exportState.task = std::make_unique<ExportTask>();
  editor.exportState.task->name = std::filesystem::path(data->path).filename().string();
  editor.exportState.task->started = editor.interfaceTime;
  editor.exportState.task->data = data;
  // The async policy matters: a deferred task would never report ready to pollExportJob's zero
  // wait. The lambda holds its own share of the data, and destroying this future before the job
  // ends would block until it does.
  editor.exportState.task->result = std::async(std::launch::async, [data] {
    // The copy may hold marks, and roundabouts in question while a drag held
    // the button, that the editor has not rebuilt: its update, off the
    // frame, draws and so writes each roundabout's one plan.
    try {
      data->cache.planMouths = true;
      data->cache.update(data->network);
    } catch (const std::exception& e) {
      return ExportOutcome{false, std::string("Export failed: ") + e.what()};
    }
    return runExportJob(*data);
  });
  // The huge duration keeps the line up until pollExportJob replaces it.
  setStatus(editor, "Exporting " + editor.exportState.task->name + "...", 1e9f);
  return true;
}

// Once a frame: the progress line, then the result; never waits.
void Editor::pollExportJob() {
  if (!exportRunning(exportState)) return;
  ExportTask& task = *exportState.task;
  if (task.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    setStatus(*this, "Exporting " + task.name + " " + exportSpinner(interfaceTime), 1e9f);
    return;
  }
  const ExportOutcome outcome = task.result.get();
  // The job is done with its copy.
  if (task.data) exportState.spareCache = std::move(task.data->cache);
  std::string line = outcome.message;
  if (outcome.success) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " in %.1f s", interfaceTime - task.started);
    line += seconds;
  }
  setStatus(*this, line, 6.0f);
  // Must stay last: the local task is a reference into this object.
  exportState.task.reset();
}

}  // namespace tarvane
