// The Scenarios panel's OpenSCENARIO import, without a window.
#include "editor/editor.h"
#include "openscenario/xosc_import.h"

namespace tarvane {

namespace {

constexpr float kImportStatusSeconds = 5.0f;

}  // namespace

bool Editor::importScenarioFile(const std::string& path) {
  ScenarioPanelState& p = scenarioPanel;
  p.importNotes.clear();
  Scenario scenario;
  std::string error;
  if (!importOpenScenario(network, geoCache, path, scenario, &p.importNotes, &error)) {
    setStatus("Import failed: " + error, kImportStatusSeconds);
    return false;
  }
  pushUndo();
  network.scenarios.push_back(scenario);
  p.selectedScenario = int32_t(network.scenarios.size()) - 1;
  p.selectedEvent = -1;
  dirty = true;
  setStatus(
      "Imported " + scenario.name + (p.importNotes.empty() ? "" : " (with notes: see the panel)"),
      kImportStatusSeconds);
  return true;
}

}  // namespace tarvane
