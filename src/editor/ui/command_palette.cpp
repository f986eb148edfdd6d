// The command palette: a search box over the command list near the top of
// the window.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "editor/ui/roads_clipboard.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/widgets.h"

namespace tarvane {

namespace {

constexpr ImGuiWindowFlags kPaletteFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
    ImGuiWindowFlags_NoSavedSettings;

// Connects the shared command list to the editor's clipboard and measuring functions. Setting the
// hooks again simply stores the same functions.
void installCommandHooks() {
  CommandHooks& hooks = commandHooks();
  hooks.clipboardHasRoads = clipboardHasRoads;
  hooks.copyRoads = [](Editor& e) { e.copyRoads(); };
  hooks.pasteRoads = [](Editor& e) { e.pasteRoads(); };
  hooks.toggleMeasure = [](Editor& e) { e.toggleMeasure(); };
}

ImU32 paletteColour(const ImVec4& c) { return ImGui::GetColorU32(c); }

// One result row; true when it was clicked.
bool paletteRow(const EditorCommand& c, int32_t k, bool highlighted, int32_t& row) {
  // Only row is written from here, to move the highlight; running the command is left to the
  // caller.
  const ThemeColours& theme = themeColours();
  const float r = ImGui::GetFrameHeight() + 6.0f;
  const bool disabled = !c.disabledReason.empty();
  // Every row uses the label ##row, so the index is what gives each its own ImGui id.
  ImGui::PushID(k);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable("##row", highlighted, 0, ImVec2(0.0f, r));
  const float end = ImGui::GetItemRectMax().x;
  if (ImGui::IsItemHovered()) {
    const ImGuiIO& io = ImGui::GetIO();
    // Hovering takes the highlight only while the mouse moves. Otherwise a pointer resting on the
    // list would undo each arrow key step in the next frame.
    if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) row = k;
    if (disabled) ImGui::SetTooltip("%s", c.disabledReason.c_str());
  }
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec4 colour = disabled ? theme.faint : theme.text;
  const ImVec2 centre(at.x + r * 0.5f, at.y + r * 0.5f);
  if (c.picture >= 0)
    drawPictogram(list, c.picture, centre, 0.8f * r, colour);
  else
    drawIcon(list, c.icon, centre, r * 0.5f, paletteColour(colour), 1.5f);
  const float textY = at.y + (r - ImGui::GetTextLineHeight()) * 0.5f;
  list->AddText(ImVec2(at.x + r + 4.0f, textY), paletteColour(theme.faint), c.category.c_str());
  list->AddText(ImVec2(at.x + r + 80.0f, textY), paletteColour(colour), c.name.c_str());
  if (disabled) {
    const float w = ImGui::CalcTextSize(c.disabledReason.c_str()).x;
    // The reason is aligned to the right edge by its measured width, with the icon placed 18
    // pixels before it.
    const float x = end - 6.0f - w;
    list->AddText(ImVec2(x, textY), paletteColour(theme.faint), c.disabledReason.c_str());
    drawIcon(list, 33, ImVec2(x - 18.0f, at.y + r * 0.5f), 0.42f * r, failColour(0.8f), 1.5f);
  } else if (c.shortcut[0]) {
    const char* keys = shortcutLabel(c.shortcut);
    const ImVec2 size = ImGui::CalcTextSize(keys);
    // The key cap is 8 pixels wider than its text, 4 on each side, and ends 4 pixels before the
    // row's edge.
    const ImVec2 capMin(end - size.x - 12.0f, textY - 2.0f);
    list->AddRect(capMin, ImVec2(capMin.x + size.x + 8.0f, capMin.y + size.y + 4.0f),
                  paletteColour(theme.border), 3.0f, 0, 1.0f);
    list->AddText(ImVec2(capMin.x + 4.0f, textY), paletteColour(theme.mutedText), keys);
  }
  ImGui::PopID();
  return clicked;
}

}  // namespace

void Editor::uiCommandPalette() {
  // Done before the test for an open palette, so the hooks are in place even while it is closed.
  installCommandHooks();
  if (!paletteOpen) return;
  const ImGuiIO& io = ImGui::GetIO();
  // Leaves 20 pixels free on each side of a narrow window: at 500 wide the palette gets 460, and
  // from 660 on it stays at 620.
  const float width = std::min(io.DisplaySize.x - 40.0f, 620.0f);
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.16f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, io.DisplaySize.y * 0.7f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  const bool shown = ImGui::Begin("##palette", nullptr, kPaletteFlags);
  // Runs once per opening rather than each frame, and has to stand between Begin and End to refer
  // to this window.
  if (ImGui::IsWindowAppearing()) refreshClipboardCheck();
  // Begin has already used both values, so they are dropped here, and the content keeps the normal
  // style.
  ImGui::PopStyleVar(2);

  std::vector<Command> list;
  std::vector<std::pair<int32_t, int32_t>> rows;
  int32_t chosen = -1;
  bool close = false;
  if (shown) {
    const ThemeColours& theme = themeColours();
    const float h = ImGui::GetFrameHeight();
    const ImVec2 line = ImGui::GetCursorScreenPos();
    drawIcon(ImGui::GetWindowDrawList(), 7, ImVec2(line.x + h * 0.5f, line.y + h * 0.5f), 0.55f * h,
             paletteColour(theme.mutedText), 1.5f);
    ImGui::SetCursorScreenPos(ImVec2(line.x + h + 2.0f, line.y));
    // A one-time request: cleared as soon as it is served, so the field does not grab the focus
    // again each frame.
    if (palette.focus) {
      focusTextFieldNow("##q");
      palette.focus = false;
    }
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::InputTextWithHint("##q", "Type a command, a tool, a scenario...", palette.query,
                                 sizeof palette.query))
      palette.row = 0;

    list = commands();
    rows = rankCommands(list, palette.query, palette.recent);
    // The list is rebuilt each frame and can be shorter than before, so the old row is brought
    // back into range before it is used.
    palette.row = clampPaletteRow(palette.row, rows.size());
    if (keyPressed(GLFW_KEY_DOWN, true))
      palette.row = clampPaletteRow(palette.row + 1, rows.size());
    if (keyPressed(GLFW_KEY_UP, true)) palette.row = clampPaletteRow(palette.row - 1, rows.size());
    if (!rows.empty() &&
        (keyPressed(GLFW_KEY_ENTER, true) || keyPressed(GLFW_KEY_KP_ENTER, true))) {
      // The first value of a pair is the command's index in list, not its place among the results.
      chosen = rows[size_t(palette.row)].first;
      // The row takes the press, not what the row opens in this frame.
      consumeKeyPress(GLFW_KEY_ENTER);
      consumeKeyPress(GLFW_KEY_KP_ENTER);
    }

    ImGui::Spacing();
    if (rows.empty()) ImGui::TextDisabled("%s", "Nothing matches.");
    // Taller than the window allows: the rows scroll under the query field.
    const float r = h + 6.0f;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // Height left below the query field, less the bottom padding. On a 1000 pixel display with the
    // cursor at 50 this is 700 - 50 - 10 = 640; at 30 pixels a row, 21 rows fit and 22 scroll.
    const float room = io.DisplaySize.y * 0.7f - ImGui::GetCursorPosY() - 10.0f;
    const float need = float(rows.size()) * (r + spacing);
    const bool scroll = need > room && room > r;
    if (scroll) ImGui::BeginChild("##rows", ImVec2(0.0f, room), false);
    for (size_t k = 0; k < rows.size(); ++k)
      if (paletteRow(list[size_t(rows[k].first)], int32_t(k), int32_t(k) == palette.row,
                     palette.row))
        chosen = rows[k].first;
    if (scroll) ImGui::EndChild();

    if (keyPressed(GLFW_KEY_ESCAPE, true)) close = true;
    // Child windows count as inside, so a click in the scrolling rows does not close the palette.
    // The second flag does the same for a click made while the query field is active.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
      close = true;
  }
  ImGui::End();

  // The command runs after End, so whatever it opens is not nested in the palette's window.
  if (chosen >= 0) {
    const Command& c = list[size_t(chosen)];
    // A disabled command explains itself in the status line and leaves the palette open with its
    // query.
    if (!c.disabledReason.empty()) {
      setStatus(*this, c.name + ": " + c.disabledReason, 3.0f);
      // Enter ended the field's edit: the typing goes on there.
      palette.focus = true;
      return;
    }
    rememberCommand(palette.recent, c.name);
    // Closed before the action runs, so an action that sets paletteOpen itself has the last word.
    paletteOpen = false;
    c.action();
    return;
  }
  if (close) paletteOpen = false;
}

}  // namespace tarvane
