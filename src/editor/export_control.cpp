#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "editor/editor.h"
#include "editor/export_state.h"
#include "export/export_formats.h"
#include "exportjob/cache_copy.h"
#include "online/usage.h"
#include "scenario/scenario_templates.h"
#include "scenario/sim_target.h"
#include "shell/file_dialogs.h"
#include "shell/user_paths.h"

namespace tarvane {

bool exportRunning(const ExportState& state) { return state.task && state.task->result.valid(); }

const char* exportSpinner(double seconds) {
  static const char* const kSteps[] = {"|", "/", "-", "\\"};
  const auto step = static_cast<int64_t>(std::floor(seconds * 8.0));
  return kSteps[((step % 4) + 4) % 4];
}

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
  const std::string cut = utf8Prefix(path, sizeof state.path - 1);
  std::memcpy(state.path, cut.c_str(), cut.size() + 1);
}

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

void Editor::settleExportVersions() {
  const SimTarget& target = findSimTarget(appConfig ? appConfig->settings.simulator : "");
  if (exportState.odrMinor < 0) exportState.odrMinor = target.odrMinor;
  if (exportState.oscMinor < 0) exportState.oscMinor = target.oscMinor;
}

void Editor::chooseExportTarget(const std::string& id) {
  const SimTarget& target = findSimTarget(id);
  if (appConfig) {
    appConfig->settings.simulator = target.id;
    appConfig->saveSettings();
  }
  exportState.odrMinor = target.odrMinor;
  exportState.oscMinor = target.oscMinor;
  // The checks read the simulator: the summary must run them again.
  validationPanel.validatedEdit = -1;
}

void Editor::settleExportScenario() {
  const auto count = static_cast<int32_t>(network.scenarios.size());
  const int32_t entries = count + kScenarioTemplateCount;
  exportState.scenarioSelection = std::clamp(exportState.scenarioSelection, 0, entries - 1);
  exportState.scenarioChoice = exportState.scenarioSelection - count;
}

void Editor::validateForExport() {
  if (editCounter != validationPanel.validatedEdit) runValidation(false);
}

void Editor::defaultExportPath() {
  setExportPath(exportState, exportPathFor(exportFolder, documentPath, exportFormat));
}

void Editor::browseExportPath() {
  const std::filesystem::path p(exportState.path);
  const std::string folder = p.parent_path().string();
  const std::string name = p.filename().string();
  const std::string extension = exportFormatExtension(exportFormat);
  fileDialog.start(kExportDialogKind, [folder, name, extension] {
    return saveFileDialog("Export to", folder, name, extension);
  });
}

bool Editor::startExport() {
  if (exportRunning(exportState)) return false;
  countUsage(std::string("export") + exportFormatExtension(exportFormat), 1);
  auto data = std::make_shared<ExportJobData>();
  data->network = network;
  data->cache = std::move(exportState.spareCache);
  copyCacheReusing(data->cache, geoCache);
  // Copies share the GPU meshes' ids; nothing on the job's thread may reach GL.
  data->cache.gpuUpload = false;
  data->path = exportState.path;
  data->formatIndex = exportFormat;
  data->scenarioChoice = exportState.scenarioChoice;
  if (exportState.odrMinor >= 0) data->odrMinor = exportState.odrMinor;
  if (exportState.oscMinor >= 0) data->oscMinor = exportState.oscMinor;
  data->simulator = appConfig ? appConfig->settings.simulator : std::string();
  data->assetFolder = resourceRoot + "/assets";
  data->options = exportState.options;
  data->options.mapFile = documentPath;
  exportState.task = std::make_unique<ExportTask>();
  exportState.task->name = std::filesystem::path(data->path).filename().string();
  exportState.task->started = interfaceTime;
  exportState.task->data = data;
  exportState.task->result = std::async(std::launch::async, [data] { return runExportJob(*data); });
  setStatus("Exporting " + exportState.task->name + "...", 1e9f);
  return true;
}

void Editor::pollExportJob() {
  if (!exportRunning(exportState)) return;
  ExportTask& task = *exportState.task;
  if (task.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    setStatus("Exporting " + task.name + " " + exportSpinner(interfaceTime), 1e9f);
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
  setStatus(line, 6.0f);
  exportState.task.reset();
}

}  // namespace tarvane
