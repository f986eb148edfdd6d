// The Traffic tool panel's list of the map's lane-flow conflicts, each with
// its fixes and a button that takes the view there.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/editor.h"
#include "editor/traffic.h"
#include "kit/ui/imgui_layer.h"

namespace tarvane {

namespace {

constexpr float kConflictsMaxHeight = 340.0f;  // pixels; the list scrolls beyond
const ImVec4 kConflictRed(1.0f, 0.45f, 0.4f, 1.0f);

const std::string& conflictText(const Editor& e, size_t i) {
  const std::vector<Finding>& findings = e.traffic.flowFindings;
  if (i < findings.size() && !findings[i].message.empty()) return findings[i].message;
  return e.traffic.flowIssues[i].message;
}

// The list's content height: this version of the library cannot size a
// child window to what it holds.
float conflictsHeight(const Editor& e, float width) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float wrap = std::max(1.0f, width - 2.0f * style.WindowPadding.x);
  float h = 2.0f * style.WindowPadding.y;
  for (size_t i = 0; i < e.traffic.flowIssues.size(); ++i) {
    h += ImGui::CalcTextSize(conflictText(e, i).c_str(), nullptr, false, wrap).y +
         style.ItemSpacing.y;
    if (i < e.traffic.flowFindings.size())
      h += float(e.traffic.flowFindings[i].fixes.size()) *
           (ImGui::GetFrameHeight() + style.ItemSpacing.y);
    h += ImGui::GetTextLineHeight() + style.ItemSpacing.y;  // "Show"
    h += 1.0f + style.ItemSpacing.y;                        // the separator
  }
  // No spacing follows the last item.
  return std::min(h - style.ItemSpacing.y, kConflictsMaxHeight);
}

}  // namespace

void Editor::uiConflictsList() {
  const std::vector<LaneFlowIssue>& issues = laneFlowCache();
  separatorText("Conflicts on this map");
  if (issues.empty()) {
    ImGui::TextDisabled("%s", "None: every lane goes somewhere and nothing meets head-on.");
    return;
  }
  const int count = int(issues.size());
  ImGui::TextColored(kConflictRed, "%d conflict%s in direction", count, count == 1 ? "" : "s");
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::BeginChild("##conflicts", ImVec2(width, conflictsHeight(*this, width)), true);
  for (size_t i = 0; i < issues.size(); ++i) {
    ImGui::PushID(int(i));
    ImGui::TextWrapped("%s", conflictText(*this, i).c_str());
    if (i < traffic.flowFindings.size()) {
      const std::vector<FixAction> fixes = traffic.flowFindings[i].fixes;
      for (size_t j = 0; j < fixes.size(); ++j) {
        const std::string id = "fx" + std::to_string(j);
        if (fixButton(fixes[j], id.c_str(), false)) {
          // The map changed: the rest is drawn from the rebuilt cache next frame.
          ImGui::PopID();
          ImGui::EndChild();
          return;
        }
      }
    }
    if (ImGui::SmallButton("Show")) showFlowIssue(*this, i);
    ImGui::Separator();
    ImGui::PopID();
  }
  ImGui::EndChild();
}

}  // namespace tarvane
