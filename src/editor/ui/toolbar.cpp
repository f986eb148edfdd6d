// The toolbar under the menu bar: modes, view, snapping, history, measuring,
// validation and the command palette.
#include <imgui.h>

#include <cmath>

#include "editor/editor.h"
#include "editor/project_panel.h"
#include "editor/status_selection_modes.h"
#include "editor/status_text.h"
#include "editor/ui_layout.h"
#include "editor/ui_text.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"

namespace tarvane {

namespace {

// Lays the toolbar's items on one line, each at the same top.
struct BarLine {
  float top = 0.0f;  // y of every button, window coordinates
  float height = 0.0f;
  // The first item has no predecessor, so SameLine must be left out for it.
  bool first = true;

  // Places the next item gap pixels after the last one.
  void next(float gap) {
    // With an offset of 0, SameLine uses gap in place of the style's item spacing.
    if (!first) ImGui::SameLine(0.0f, gap);
    first = false;
    // SameLine returns to the previous item's line, which may have been shifted by nextCentred, so
    // the top is set afresh for each item.
    ImGui::SetCursorPosY(top);
  }
  // Places an item of the given height vertically centred on the buttons.
  void nextCentred(float gap, float itemHeight) {
    next(gap);
    // Overrides the y that next() has just set. With 32 px buttons, a 13 px text starts 9 px below
    // their top: half of 19, rounded down.
    ImGui::SetCursorPosY(top + std::floor((height - itemHeight) * 0.5f));
  }
};

// A group separator: space, a 1 px line clear of the bar's edges, space.
void toolbarSeparator(BarLine& line, float barTop, float barHeight) {
  const float scale = interfaceScale();
  line.next(8.0f * scale);
  // Read after next(), which has moved the cursor to the separator's place.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(
      ImVec2(std::floor(at.x), barTop + 11.0f * scale),
      ImVec2(std::floor(at.x) + 1.0f, barTop + barHeight - 11.0f * scale),
      ImGui::GetColorU32(themeColours().border));
  // Drawing on the list takes up no room in the layout. The dummy does, and gives the next item
  // something to stand beside.
  ImGui::Dummy(ImVec2(1.0f, line.height));
}

// The alpha is full, so the result is never 0, even for black. toolbarValidation passes 0 when its
// label has no colour of its own.
ImU32 rgb(const uint8_t c[3]) { return IM_COL32(c[0], c[1], c[2], 255); }

// The gap between buttons of one group, in pixels.
constexpr float kBarGap = 2.0f;

// The product's mark, pressed in while held: back to the main menu.
void toolbarHome(Editor& e, BarLine& line) {
  const float h = line.height;
  line.next(kBarGap);
  if (ImGui::InvisibleButton("##home", ImVec2(h, h))) {
    // The click only records a request, and the rest of the bar is still drawn in this frame. The
    // path is cleared so that none from an earlier request goes along with it.
    e.request = RequestStartScreen;
    e.requestPath.clear();
  }
  // A smaller inset means a larger logo: with a 32 px button it is 26 px at rest, 28 under the
  // mouse and 24 while held.
  const float inset = ImGui::IsItemActive() ? 4.0f : ImGui::IsItemHovered() ? 2.0f : 3.0f;
  const ImVec2 min = ImGui::GetItemRectMin();
  drawLogo(ImGui::GetWindowDrawList(), ImVec2(min.x + inset, min.y + inset), h - 2.0f * inset);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", shortcutLabel("Main menu (Cmd+W): your maps and projects"));
}

// View or edit, and the project view; false in the project view, which
// shows nothing more.
bool toolbarModes(Editor& e, BarLine& line) {
  const float h = line.height;
  line.next(8.0f * interfaceScale());
  // Anything but view mode counts as editing here, so in the project view this button shows the
  // pencil.
  const bool viewing = e.mode == ModeView;
  if (toolbarButton("##viewedit", viewing ? IconEye : IconPencil, nullptr, false,
                    viewing ? "View mode: the mouse moves the camera (LMB orbit, RMB pan, wheel "
                              "zoom).\nClick or press Tab to edit."
                            : "Edit mode: the mouse edits (RMB-drag orbit, MMB pan, wheel zoom, "
                              "hold Space for view controls).\nClick or press Tab to only view.",
                    true, h)) {
    // From the project view this leads to edit mode, since only edit mode switches to view. A road
    // being drawn is dropped either way.
    e.mode = e.mode == ModeEdit ? ModeView : ModeEdit;
    e.cancelRoadDraw();
  }
  line.next(kBarGap);
  const bool hasProject = projectOpen(e);
  // The button is enabled only with a project open. The mode is tested again after the click, so
  // pressing it inside the project view does nothing.
  if (toolbarButton("##project", IconTiles, "Project", e.mode == ModeProject,
                    hasProject ? "Project view (P): arrange this project's maps, create new ones, "
                                 "open one to edit."
                               : "Open or create a project first (File menu).",
                    hasProject, h) &&
      e.mode != ModeProject)
    toggleProjectView(e);
  // Read after both buttons, so a change of mode decides in the same frame whether the rest of the
  // bar appears.
  return e.mode != ModeProject;
}

// 2D or 3D, the look, and in 2D the level above which nothing shows.
void toolbarView(Editor& e, BarLine& line) {
  const float scale = interfaceScale();
  const float h = line.height;
  line.next(8.0f * scale);
  // The icon shows the present state and the tooltip what a click does. The id stays the same for
  // both, so ImGui sees one button throughout.
  if (toolbarButton("##2d", e.topView ? IconCurveFrame : IconCube, nullptr, false,
                    e.topView ? "2D view (top-down). Click (or B) for 3D."
                              : "3D view. Click (or B) for the 2D view (top-down).",
                    true, h))
    e.setTopView(!e.topView);
  line.next(kBarGap);
  // The semantic look covers the other two. Leaving it does not touch linework, so the look chosen
  // before comes back. Both branches can share the id because only one of them runs in a frame.
  if (e.semanticLook) {
    if (toolbarButton("##look", IconGrid, nullptr, false,
                      "Semantic look: flat class colours, as a segmentation camera sees the "
                      "map.\nClick (or V) to leave it; Shift+V toggles it.",
                      true, h))
      e.semanticLook = false;
  } else if (toolbarButton("##look", e.linework ? IconGrid : IconMountains, nullptr, false,
                           e.linework
                               ? "Linework look: the fast schematic look. Outlines, fills by "
                                 "kind, contours; no textures, lighting or shadows.\nClick "
                                 "(or V) for Rendered.\nShift+V: Semantic (segmentation "
                                 "colours)."
                               : "Rendered look: textured, lit and shadowed.\nClick (or V) "
                                 "for Linework, the fast schematic look (much lighter on the "
                                 "computer).\nShift+V: Semantic (segmentation colours).",
                           true, h)) {
    e.linework = !e.linework;
  }
  // Tested after the 2D button has acted, so the level controls come and go in the frame of the
  // click.
  if (!e.topView) return;
  line.next(kBarGap);
  if (toolbarButton("##lvldown", IconChevronDown, nullptr, false,
                    "Lower the level by 5 m (Down arrow)", true, h))
    e.planLevel -= 5.0f;
  // Bare text is lower than a button, so it is centred by its own line height; the arrow after it
  // goes back to the buttons' top.
  line.nextCentred(6.0f * scale, ImGui::GetTextLineHeight());
  ImGui::TextUnformatted(toolbarLevelText(e.planLevel, e.topLevel()).c_str());
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", "Everything above this height is hidden (Up/Down arrows, 5 m steps).");
  line.next(6.0f * scale);
  if (toolbarButton("##lvlup", IconChevronUp, nullptr, false, "Raise the level by 5 m (Up arrow)",
                    true, h))
    e.planLevel += 5.0f;
}

// Grid snap with the grid's size, and angle snap.
void toolbarSnapping(Editor& e, BarLine& line) {
  const float scale = interfaceScale();
  const float h = line.height;
  line.next(8.0f * scale);
  if (toolbarButton("##gridsnap", IconGrid, "Snap", e.gridSnap,
                    "Snap to the grid while placing and dragging (G)", true, h))
    e.gridSnap = !e.gridSnap;
  // The number field has ImGui's frame height, not the height of the buttons.
  line.nextCentred(6.0f * scale, ImGui::GetFrameHeight());
  ImGui::SetNextItemWidth(66.0f * scale);
  // The field writes straight into gridSize, so each change is passed through editedGridSize at
  // once.
  if (dragFloat("##grid", &e.gridSize, 0.05f, 0.25f, 50.0f, "%.2f m"))
    e.gridSize = editedGridSize(e.gridSize);
  // The final value goes through once more when the field is left after an edit. This query is
  // about the last item, so nothing may be placed between it and the field.
  if (ImGui::IsItemDeactivatedAfterEdit()) e.gridSize = editedGridSize(e.gridSize);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Grid size");
  line.next(6.0f * scale);
  if (toolbarButton("##anglesnap", IconAngle, "Angle", e.angleSnap,
                    "15 degree steps while drawing (hold Alt to bypass).", true, h))
    e.angleSnap = !e.angleSnap;
}

// Undo, redo and the history panel.
void toolbarHistory(Editor& e, BarLine& line) {
  const float h = line.height;
  line.next(8.0f * interfaceScale());
  // The step count doubles as the enabled flag: with nothing to undo the button is disabled.
  if (toolbarButton("##undo", IconUndo, "Undo", false, shortcutLabel("Undo (Cmd+Z)"),
                    e.undoStepCount() > 0, h))
    e.undo();
  line.next(kBarGap);
  // The count is read after a possible undo above, so this button reflects it in the same frame.
  if (toolbarButton("##redo", IconRedo, "Redo", false, shortcutLabel("Redo (Cmd+Shift+Z)"),
                    e.redoStepCount() > 0, h))
    e.redo();
  line.next(kBarGap);
  if (toolbarButton("##history", IconHistory, nullptr, e.historyOpen,
                    "History and snapshots: every step (click one to go back to it), named copies "
                    "to compare with",
                    true, h))
    e.historyOpen = !e.historyOpen;
}

// The button shows as pressed while measuring is on. A click goes through toggleMeasure and does
// not flip the flag here, as the snap buttons do with theirs.
void toolbarMeasure(Editor& e, BarLine& line) {
  line.next(8.0f * interfaceScale());
  if (toolbarButton("##measure", IconRuler, nullptr, e.measure.on,
                    "Measure (M): distances, heights, grades, radii; sight distance along a lane",
                    true, line.height))
    e.toggleMeasure();
}

// The validation button with its count; its popup hangs under it.
void toolbarValidation(Editor& e, BarLine& line) {
  line.next(8.0f * interfaceScale());
  const ValidationLabel label = validationLabel(e.validation.errors, e.validation.warnings);
  // The left edge has to be taken after next() has placed the cursor and before the button moves
  // it on.
  e.validateAnchor.x = ImGui::GetCursorScreenPos().x;
  if (toolbarButton("##validate", label.icon, label.text.c_str(), e.showValidation,
                    "Network validation: errors, warnings and notes, each pointing at its place "
                    "(Check menu)",
                    true, line.height, 0.0f, 17.0f, label.coloured ? rgb(label.rgb) : 0)) {
    e.showValidation = !e.showValidation;
    // Opening the popup marks the results as stale; closing it takes the mark off.
    e.validationStale = e.showValidation;
  }
  // The anchor is a horizontal span, not a point: x holds the button's left edge and y its right
  // edge, both as screen x. It is taken every frame because the label can change the button's
  // width.
  e.validateAnchor.y = ImGui::GetItemRectMax().x;
}

// The command palette's button; the palette opens under it.
void toolbarPalette(Editor& e, BarLine& line) {
  line.next(8.0f * interfaceScale());
  // As with the validation anchor, x and y hold the left and right edges of the button.
  e.paletteAnchor.x = ImGui::GetCursorScreenPos().x;
  if (toolbarButton("##palette", IconTerminal, shortcutLabel("Cmd+K"), e.paletteOpen,
                    "Every command by name: tools, exports, checks, fixes, scenarios", true,
                    line.height))
    e.openCommandPalette();
  e.paletteAnchor.y = ImGui::GetItemRectMax().x;
}

}  // namespace

// The order of the helper calls is the order of the groups from left to right. They share one
// BarLine, passed by reference, which carries the common top and whether an item has been placed
// yet.
void Editor::uiToolbar() {
  const ImGuiIO& io = ImGui::GetIO();
  const float scale = interfaceScale();
  const float menuHeight = ImGui::GetFrameHeight();
  const float barHeight = toolbarHeight();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * scale, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const bool open =
      beginFixedFrame("##toolbar", ImVec2(0.0f, menuHeight), ImVec2(io.DisplaySize.x, barHeight),
                      kBareFrameFlags | ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Popped before the test, so both ways out leave the style stack balanced and the widgets inside
  // use the normal style.
  ImGui::PopStyleVar(2);
  if (!open) {
    ImGui::End();
    return;
  }
  const ThemeColours& theme = themeColours();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float bottom = menuHeight + barHeight;
  // The border is the bar's last pixel row, drawn before the buttons and so beneath them.
  list->AddRectFilled(ImVec2(0.0f, bottom - 1.0f), ImVec2(io.DisplaySize.x, bottom),
                      ImGui::GetColorU32(theme.border));

  BarLine line;
  // Whole pixels keep the edges sharp. At scale 1 the buttons are 32 px high, and a 44 px bar puts
  // their top at 6.
  line.height = std::floor(32.0f * scale);
  line.top = std::floor((barHeight - line.height) * 0.5f);
  toolbarHome(*this, line);
  toolbarSeparator(line, menuHeight, barHeight);
  if (!toolbarModes(*this, line)) {
    // The project view stops here, with only the logo and the mode buttons shown. The window still
    // has to be ended.
    ImGui::End();
    return;
  }
  toolbarSeparator(line, menuHeight, barHeight);
  toolbarView(*this, line);
  toolbarSeparator(line, menuHeight, barHeight);
  toolbarSnapping(*this, line);
  toolbarSeparator(line, menuHeight, barHeight);
  toolbarHistory(*this, line);
  toolbarSeparator(line, menuHeight, barHeight);
  toolbarMeasure(*this, line);
  toolbarSeparator(line, menuHeight, barHeight);
  toolbarValidation(*this, line);
  toolbarSeparator(line, menuHeight, barHeight);
  toolbarPalette(*this, line);
  ImGui::End();
}

}  // namespace tarvane
