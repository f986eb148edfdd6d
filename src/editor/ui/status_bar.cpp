// The status bar along the bottom: key hints on the left; the status
// message, the cursor read-out or the frame rate on the right. Also the
// Statistics window it owns.
#include <imgui.h>

#include <algorithm>
#include <cstddef>

#include "editor/editor.h"
#include "editor/frame_chrome.h"
#include "editor/status_text.h"
#include "editor/ui_layout.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"

namespace tarvane {

namespace {

void statisticsWindow(Editor& editor) {
  ImGui::SetNextWindowPos(ImVec2(sidePanelWidth() + toolRailWidth() + 12.0f,
                                 ImGui::GetFrameHeight() + toolbarHeight() + 12.0f),
                          ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Statistics", &editor.showStatistics, ImGuiWindowFlags_AlwaysAutoResize)) {
    size_t vertices = 0, triangles = 0;
    for (const auto& [id, road] : editor.geoCache.roads) {
      vertices += road.mesh.solid.vertices.size() + road.mesh.paint.vertices.size();
      triangles += road.mesh.solid.indices.size() / 3 + road.mesh.paint.indices.size() / 3;
    }
    for (const auto& [id, junction] : editor.geoCache.junctions) {
      vertices += junction.mesh.solid.vertices.size();
      triangles += junction.mesh.solid.indices.size() / 3;
    }
    ImGui::Text("Roads %d  Nodes %d", int(editor.network.roads.size()),
                int(editor.network.nodes.size()));
    ImGui::Text("Vertices %zu  Triangles %zu", vertices, triangles);
    ImGui::Text("Last rebuild: %.3f ms", editor.lastRebuild.ms);
    ImGui::Text("Undo depth %d", int(editor.undoStepCount()));
  }
  ImGui::End();
}

}  // namespace

void Editor::uiStatusBar() {
  const ImGuiIO& io = ImGui::GetIO();
  const float height = statusBarHeight();
  // Live keeps the report current with the window closed too, less often.
  runLiveValidation(*this, kStatusLiveInterval, ImGui::IsMouseDown(ImGuiMouseButton_Left));
  if (beginFixedFrame("##status", ImVec2(0.0f, io.DisplaySize.y - height),
                      ImVec2(io.DisplaySize.x, height), kBareFrameFlags)) {
    const ThemeColours& theme = themeColours();
    if (cursorOutsideMap) {
      ImGui::TextColored(theme.warning, "%s", "Outside this map's boundary");
      ImGui::SameLine();
    }
    if (topView && mode != ModeProject) {
      ImGui::TextColored(theme.accent, "2D  level %s",
                         statusLevelText(planLevel, topLevel()).c_str());
      ImGui::SameLine();
    }
    // The read-out picks the ground: only worth it when no message shows.
    const std::string right =
        statusRightText(statusText, statusSeconds,
                        statusSeconds > 0.0f ? std::string() : cursorReadout(), fps, lastRebuild);
    const float x = std::max(io.DisplaySize.x - ImGui::CalcTextSize(right.c_str()).x - 16.0f,
                             ImGui::GetCursorPosX());
    // The message answers what the user just did: where both do not fit, the
    // key hint gives way to it rather than push its end off the window.
    const ImVec2 origin = ImGui::GetWindowPos();
    ImGui::PushClipRect(origin, ImVec2(origin.x + x - 20.0f, origin.y + height), true);
    ImGui::TextUnformatted(statusHint(hintState(*this)));
    ImGui::PopClipRect();
    ImGui::SameLine();
    ImGui::SetCursorPosX(x);
    ImGui::TextDisabled("%s", right.c_str());
  }
  ImGui::End();
  if (showStatistics) statisticsWindow(*this);
}

}  // namespace tarvane
