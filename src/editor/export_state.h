#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "export/export_scene.h"
#include "exportjob/export_job.h"

namespace tarvane {

// The kind of the Editor's file dialog that chooses the export path.
inline constexpr int32_t kExportDialogKind = 4;

// The export running in the background: its result, the file name for the
// progress line and when it began on the interface clock.
struct ExportTask {
  std::future<ExportOutcome> result;
  std::string name;
  double started = 0.0;
  // The job's input; its cache copy is taken back once the result is in.
  std::shared_ptr<ExportJobData> data;
};

// The Export popup's choices and the running export; the format and the
// popup's request flag are the Editor's own (the menus set them). Per
// document: the scenario choice, a row of the map's list (reset()); the path
// is made afresh whenever the popup opens, and a running export writes the
// file it was asked for.
struct ExportState {
  char path[512] = {};
  // Negative n: the map's scenario at (count + n); 0..23: a template.
  int32_t scenarioChoice = 0;
  // -1 until the popup first takes the simulator target's defaults.
  int32_t odrMinor = -1;
  int32_t oscMinor = -1;
  SceneOptions options;
  std::unique_ptr<ExportTask> task;
  // The popup's position in its scenario list; kept while it is closed.
  int32_t scenarioSelection = 0;
  // The last job's cache copy: the next start overwrites its arrays in
  // place rather than allocating the map's geometry again.
  GeoCache spareCache;

  void reset() {
    scenarioChoice = 0;
    scenarioSelection = 0;
  }
};

class Network;

// The popup's scenario list: the map's scenarios by name, then
// "Template: " and each template's title.
std::vector<std::string> exportScenarioEntries(const Network& network);
// Whether the popup offers a scenario for the format: OpenSCENARIO always,
// CommonRoad only when the map has one.
bool exportTakesScenario(int32_t format, size_t scenarioCount);
// The formats with the "For" and version combos.
bool exportShowsVersions(int32_t format);
// The road-network formats, whose popup shows the validation state.
bool exportShowsValidation(int32_t format);

// True while the task's result has not been taken.
bool exportRunning(const ExportState& state);

// The progress line's spinner at these interface seconds: eight steps a second.
const char* exportSpinner(double seconds);

// The path with its extension replaced by the format's; ".semantics" and
// ".cr" before the last extension go with it.
std::string replaceExportExtension(const std::string& path, int32_t format);

// The export folder's file for the map: its stem, or "untitled", with
// "_heightmap" for the heightmap and the format's extension.
std::string exportPathFor(const std::string& folder, const std::string& documentPath,
                          int32_t format);

// Writes the text into the path buffer, cut at a whole character.
void setExportPath(ExportState& state, const std::string& path);

class Editor;

// Free functions of the Editor, defined in export_control.cpp.

// Copies the map and its cache and starts the job in the background;
// false, and nothing started, while an export still runs.
bool startExport(Editor& editor);
// The versions the popup shows: the simulator target's defaults until set.
void settleExportVersions(Editor& editor);
// The "For" combo's pick: saves the target, takes its versions and has the
// summary validate again.
void chooseExportTarget(Editor& editor, const std::string& id);
// Clamps the popup's scenario selection into its list and sets the choice
// from it: negative for the map's scenarios, 0..23 for a template.
void settleExportScenario(Editor& editor);
// Validates when the map changed since the last run or it was marked stale.
void validateForExport(Editor& editor);

}  // namespace tarvane
