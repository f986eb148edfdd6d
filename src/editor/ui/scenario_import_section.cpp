// The Scenarios panel's "Import OpenSCENARIO" header.
#include <imgui.h>

#include "editor/editor.h"

namespace tarvane {

void Editor::uiScenarioImport() {
  if (!ImGui::CollapsingHeader("Import OpenSCENARIO")) return;
  ScenarioPanelState& p = scenarioPanel;
  ImGui::SetNextItemWidth(-1.0f);
  ImGui::InputTextWithHint("##imp", "path to a .xosc", p.importPath, sizeof p.importPath);
  if (ImGui::Button("Import onto this map", ImVec2(-1.0f, 0.0f)))
    importScenarioFile(std::string(p.importPath));
  ImGui::TextDisabled(
      "Positions are found through the OpenDRIVE it names, on this map's nearest lanes.");
  for (const std::string& note : p.importNotes) ImGui::BulletText("%s", note.c_str());
}

}  // namespace tarvane
