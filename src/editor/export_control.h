#pragma once

#include <string>

namespace tarvane {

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
