// The Controls window: every mouse and keyboard control by mode and tool.
#include <imgui.h>

#include "editor/controls_help.h"
#include "editor/editor.h"
#include "editor/ui_text.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"

namespace tarvane {

void Editor::uiControls() {
  if (!showControlsHelp) return;
  const ImGuiIO& io = ImGui::GetIO();
  // Only the first showing of a run is placed: the user's moves stay.
  ImGui::SetNextWindowSize(ImVec2(560.0f, 0.0f), ImGuiCond_Once);
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Once,
                          ImVec2(0.5f, 0.5f));
  if (beginWindow("Controls", &showControlsHelp, ImGuiWindowFlags_AlwaysAutoResize)) {
    const ImVec4 accent = themeColours().accent;
    size_t count = 0;
    const ControlsSection* sections = controlsSections(count);
    for (size_t s = 0; s < count; ++s) {
      separatorText(sections[s].title);
      for (size_t r = 0; r < sections[s].count; ++r) {
        const ControlsRow& row = sections[s].rows[r];
        ImGui::TextColored(accent, "%s", row.shortcut ? shortcutLabel(row.key) : row.key);
        ImGui::SameLine(190.0f);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(row.text);
        ImGui::PopTextWrapPos();
      }
    }
  }
  ImGui::End();
}

}  // namespace tarvane
