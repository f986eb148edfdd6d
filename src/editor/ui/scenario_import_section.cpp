// The Scenarios panel's "Import OpenSCENARIO" header.
#include <imgui.h>

#include "editor/editor.h"
#include "editor/scenario_panel.h"
#include "editor/ui/scenario_sections.h"

namespace tarvane {

// Draws the import form. The typed path stays in the panel state, the button passes a string copy
// of it to importScenarioFile, and importNotes is listed below whenever the header is open, not
// just after a click.
void uiScenarioImport(Editor& editor) {
  if (!ImGui::CollapsingHeader("Import OpenSCENARIO")) return;
  ScenarioPanelState& p = editor.scenarioPanel;
  ImGui::SetNextItemWidth(-1.0f);
  ImGui::InputTextWithHint("##imp", "path to a .xosc", p.importPath, sizeof p.importPath);
  if (ImGui::Button("Import onto this map", ImVec2(-1.0f, 0.0f)))
    importScenarioFile(editor, std::string(p.importPath));
  ImGui::TextDisabled(
      "Positions are found through the OpenDRIVE it names, on this map's nearest lanes.");
  for (const std::string& note : p.importNotes) ImGui::BulletText("%s", note.c_str());
}

}  // namespace tarvane
