// The Scenarios panel's "Export and run" header.
#include <imgui.h>

#include "editor/editor.h"
#include "editor/scenario_export_run.h"
#include "editor/ui/scenario_sections.h"
#include "editor/ui_layout.h"
#include "model/scenario.h"
#include "shell/user_paths.h"

namespace tarvane {

namespace {

// Lays out the controls that write a scenario to disk and hand it to esmini. Each call first
// collects a finished check, then returns early if the header is closed. Below that it settles the
// export path, offers the exports while there are no problems, and offers the esmini buttons once
// an installation is located. The output kept in the panel state is summarised last, and the
// verdict takes one of these two colours.
const ImVec4 kEsminiPassColour(0.5f, 0.9f, 0.55f, 1.0f);
const ImVec4 kEsminiFailColour(1.0f, 0.45f, 0.38f, 1.0f);

}  // namespace

void uiScenarioExport(Editor& editor, Scenario& scenario,
                      const std::vector<std::string>& problems) {
  ScenarioPanelState& p = editor.scenarioPanel;
  // A finished check is taken even while the header is closed.
  pollEsminiCheck(editor);
  const bool panelAppearing = ImGui::IsWindowAppearing();
  ImGui::SetNextItemOpen(true, ImGuiCond_Once);
  if (!ImGui::CollapsingHeader("Export and run")) return;
  const float scale = interfaceScale();

  settleScenarioExportPath(editor, scenario, panelAppearing);
  ImGui::SetNextItemWidth(-1.0f);
  ImGui::InputText("##scpath", p.exportPath, sizeof p.exportPath);

  // Listed problems grey out both export buttons. The tooltip goes with them, since IsItemHovered
  // ignores disabled items by default.
  ImGui::BeginDisabled(!problems.empty());
  if (ImGui::Button("Export OpenSCENARIO", ImVec2(-1.0f, 0.0f)))
    exportScenarioFromPanel(editor, scenario);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "The .xosc and the map (.xodr) beside it, the actor catalogues, the "
                      "parameter distribution (_variants.xosc) and the criteria (.criteria.json).");
  if (!scenario.params.empty() &&
      ImGui::Button("Export every variant as its own scenario", ImVec2(-1.0f, 0.0f)))
    exportScenarioVariantsFromPanel(editor, scenario);
  ImGui::EndDisabled();

  const std::string located = locateEsmini(editor);
  char folder[512];
  // The buffer is local and refilled from the setting on each call, so a typed folder lasts only
  // through setEsminiFolder.
  copyToField(editor.appConfig ? editor.appConfig->settings.esmini : std::string(), folder,
              sizeof folder);
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::InputTextWithHint(
          "##esmini", located.empty() ? "esmini folder (with bin/esmini)" : located.c_str(), folder,
          sizeof folder))
    setEsminiFolder(editor, folder);

  ImGui::BeginDisabled(located.empty() || p.esminiRunning);
  // Takes half the width less a small gap: 300 px at scale 1 gives 146. The next button's -1 width
  // fills the rest.
  if (ImGui::Button("Run in esmini",
                    ImVec2(ImGui::GetContentRegionAvail().x * 0.5f - 4.0f * scale, 0.0f)))
    runScenarioInEsmini(editor, scenario, located);
  ImGui::SameLine();
  if (ImGui::Button("Check in esmini", ImVec2(-1.0f, 0.0f)))
    checkScenarioInEsmini(editor, scenario, located);
  ImGui::EndDisabled();
  if (located.empty()) {
    // Wrapped: the panel is narrower than the sentence.
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", kEsminiNotFound);
    ImGui::PopStyleColor();
  }

  if (p.esminiRunning) ImGui::TextDisabled("%s", "esmini is running the scenario...");

  // No output means no verdict, so neither colour appears before there is something to judge.
  if (p.esminiOutput.empty()) return;
  const EsminiSummary summary = summariseEsminiOutput(p.esminiOutput);
  ImGui::TextColored(esminiCheckFailed(summary) ? kEsminiFailColour : kEsminiPassColour, "%s",
                     esminiSummaryText(summary).c_str());
  ImGui::BeginChild("##eslog", ImVec2(0.0f, 90.0f * scale), true);
  for (const std::string& line : summary.lines) ImGui::TextWrapped("%s", line.c_str());
  if (summary.lines.empty()) ImGui::TextDisabled("%s", "(nothing to report)");
  ImGui::EndChild();
}

}  // namespace tarvane
