// The tool rail down the left edge: one square button per tool.
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/tool_table.h"
#include "editor/ui_layout.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"

namespace tarvane {

namespace {

// The colour with its alpha scaled, packed.
ImU32 fadedColour(ImVec4 c, float alpha) {
  // The colour comes in by value, so the scaling leaves the theme's own entry alone. GetColorU32
  // also applies the style's global alpha.
  c.w *= alpha;
  return ImGui::GetColorU32(c);
}

}  // namespace

// The rail fills what the other bars leave: from below the menu bar and toolbar down to the status
// bar. Both exits end the window and pop the item spacing.
void Editor::uiToolRail() {
  const ImGuiIO& io = ImGui::GetIO();
  const float scale = interfaceScale();
  const float top = ImGui::GetFrameHeight() + toolbarHeight();
  const float width = toolRailWidth();
  const float height = io.DisplaySize.y - top - statusBarHeight();
  const ThemeColours& theme = themeColours();
  ImVec4 background = theme.panel;
  background.w *= 0.98f;
  // The item spacing holds inside the window; padding and border only for Begin.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 4.0f * scale));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0f * scale, 8.0f * scale));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, background);
  const bool open = beginFixedFrame("##toolrail", ImVec2(0.0f, top), ImVec2(width, height),
                                    kBareFrameFlags | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleColor();
  // Pops go last in, first out: these two are the border size and the padding. The item spacing
  // was pushed first, so it stays in force until the end.
  ImGui::PopStyleVar(2);
  if (!open) {
    ImGui::End();
    ImGui::PopStyleVar();
    return;
  }
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The edge line lies in the padding, outside the content's clip.
  list->PushClipRect(ImVec2(0.0f, top), ImVec2(width, top + height));
  // PushClipRect replaces the window's clip here instead of narrowing it, so the rightmost pixel
  // column can be drawn.
  list->AddRectFilled(ImVec2(width - 1.0f, top), ImVec2(width, top + height),
                      ImGui::GetColorU32(theme.border));
  list->PopClipRect();

  // The width less the 6 px padding on both sides: at scale 1, a 52 px rail gives 40 px buttons.
  const float side = width - 12.0f * scale;
  const double now = ImGui::GetTime();
  // The index is the tool's own value: it is compared with the Tool constants and stored in tool
  // on a click.
  for (int32_t i = 0; i < kToolCount; ++i) {
    // Groups of tools stand a little apart.
    if (i == ToolPiers || i == ToolScenarios || i == ToolProp)
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4.0f * scale);
    // These shifts add to the item spacing. At scale 1 the gap is 4 px between neighbours, 8
    // before a group and 12 before Delete.
    if (i == ToolDelete) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 8.0f * scale);
    char id[16];
    std::snprintf(id, sizeof id, "##rail%d", int(i));
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(side, side));
    // Outside edit mode no button shows as active, though tool keeps its value.
    const bool active = tool == i && mode == ModeEdit;
    const bool held = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float rounding = ImGui::GetStyle().FrameRounding;
    // The first state that holds wins, so an active button keeps 0.11 even while held or hovered.
    // Zero means no fill is drawn.
    const float fill = active ? 0.11f : held ? 0.09f : hovered ? 0.05f : 0.0f;
    if (fill > 0.0f) list->AddRectFilled(min, max, fadedColour(theme.text, fill), rounding);
    list->AddRect(min, max, ImGui::GetColorU32(active ? theme.faint : theme.border), rounding);
    // Rounded to whole pixels, so a pictogram does not sit between two: edges at 6 and 47 give 27,
    // not 26.5.
    const ImVec2 centre(std::round((min.x + max.x) * 0.5f), std::round((min.y + max.y) * 0.5f));
    drawPictogram(list, toolPictogram(i), centre, 0.7f * side, theme.text);

    // A suggestion fades out of use 0.25 s after its time stamp, so it must be renewed to stay
    // visible.
    if (i == suggestedTool && now - suggestedToolTime < 0.25 && !active) {
      // The alpha swings between 0.10 and 1.00, about once every 0.9 s.
      const float pulse = 0.55f + 0.45f * std::sin(7.0f * float(now));
      const ImU32 accent = fadedColour(theme.accent, pulse);
      list->AddRect(ImVec2(min.x - 1.0f, min.y - 1.0f), ImVec2(max.x + 1.0f, max.y + 1.0f), accent,
                    rounding, 0, 2.5f);
      list->AddCircleFilled(ImVec2(max.x - 5.0f, min.y + 5.0f), 3.5f, accent);
    }
    if (hovered) ImGui::SetTooltip("%s", toolRailTooltip(i).c_str());
    if (clicked) {
      // Unfinished work is dropped while tool and mode still hold their old values. Clicking the
      // tool that is already active drops it too.
      cancelRoadDraw();
      pendingSpan = PendingSpan{};
      tool = i;
      mode = ModeEdit;
    }
  }
  ImGui::End();
  ImGui::PopStyleVar();
}

}  // namespace tarvane
