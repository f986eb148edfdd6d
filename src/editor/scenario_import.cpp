// The Scenarios panel's OpenSCENARIO import, without a window.
#include "editor/editor.h"
#include "editor/scenario_panel.h"
#include "editor/status_selection_modes.h"
#include "openscenario/xosc_import.h"

namespace tarvane {

namespace {

constexpr float kImportStatusSeconds = 5.0f;

}  // namespace

bool importScenarioFile(Editor& editor, const std::string& path) {
  ScenarioPanelState& p = editor.scenarioPanel;
  // Cleared before the attempt, so notes of an earlier import never stand beside this one's
  // result.
  p.importNotes.clear();
  Scenario scenario;
  std::string error;
  // Reads into a local scenario: a failure returns before the undo step and the list are touched.
  if (!importOpenScenario(editor.network, editor.geoCache, path, scenario, &p.importNotes,
                          &error)) {
    setStatus(editor, "Import failed: " + error, kImportStatusSeconds);
    return false;
  }
  // Taken before the list grows, so that undoing returns to the list without the import.
  editor.pushUndo();
  editor.network.scenarios.push_back(scenario);
  p.selectedScenario = int32_t(editor.network.scenarios.size()) - 1;
  // The event index referred to the scenario selected before.
  p.selectedEvent = -1;
  editor.dirty = true;
  setStatus(
      editor,
      "Imported " + scenario.name + (p.importNotes.empty() ? "" : " (with notes: see the panel)"),
      kImportStatusSeconds);
  return true;
}

}  // namespace tarvane
