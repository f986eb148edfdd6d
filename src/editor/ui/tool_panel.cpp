// The tool panel beside the rail: the active tool's options, the view mode's
// help or the project panel.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/editor.h"
#include "editor/frame_chrome.h"
#include "editor/tool_table.h"
#include "editor/ui_layout.h"
#include "editor/ui_text.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "model/enums.h"
#include "model/lane_presets.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

// Kept for the run: the built-in presets.
const std::vector<Profile>& builtinPresets() {
  // Built on the first call and not changed afterwards, so the references handed out stay valid
  // from frame to frame.
  static const std::vector<Profile> presets = builtinLanePresets();
  return presets;
}

// A row only reports what was clicked. The caller applies it, so the list is not changed while a
// row is still drawing one of its entries.
enum class RowAction { None, Picked, Removed };

// One row of the preset list: the name, and at x 160 the preset's strip.
RowAction presetRow(const Profile& preset, int index, bool fromLibrary, const Profile& current) {
  const float scale = interfaceScale();
  RowAction action = RowAction::None;
  // Built-in and library rows count from 0 alike, so the library's are shifted: entry 3 gets id 3
  // in one list and 1003 in the other. This holds while there are fewer than 1000 built-in
  // presets.
  ImGui::PushID(index + (fromLibrary ? 1000 : 0));
  const float rowX = ImGui::GetCursorPosX();
  // The name alone is not enough: once the lanes of the current profile are edited, its preset is
  // no longer highlighted.
  const bool selected = current.name == preset.name && current.sameLanes(preset);
  // The name is drawn as plain text over the row: a name from a file is no label syntax.
  if (ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowItemOverlap))
    action = RowAction::Picked;
  // Goes back to the start of the row, so the name lies on top of the selectable instead of after
  // it.
  ImGui::SameLine(rowX);
  ImGui::TextUnformatted(preset.name.c_str());
  ImGui::SameLine(160.0f * scale);
  // Library rows keep 24 scaled pixels free at the right for the remove button.
  const float stripWidth = ImGui::GetContentRegionAvail().x - (fromLibrary ? 24.0f * scale : 0.0f);
  // The strip's line is reserved here, whether or not the strip takes room itself.
  const ImVec2 stripAt = ImGui::GetCursorPos();
  // The width is held at 1 or more, because a narrow panel can leave nothing, or less than
  // nothing, after the name column and the button.
  drawStrip(preset, std::max(stripWidth, 1.0f), ImGui::GetTextLineHeight());
  ImGui::SetCursorPos(stripAt);
  ImGui::Dummy(ImVec2(std::max(stripWidth, 1.0f), ImGui::GetTextLineHeight()));
  if (fromLibrary) {
    ImGui::SameLine();
    // Comes after the check for a pick, so removal wins if both were reported. The row allows
    // overlap so that this button can take the click on top of it.
    if (ImGui::SmallButton("x")) action = RowAction::Removed;
  }
  ImGui::PopID();
  return action;
}

void viewModeHelp() {
  ImGui::TextWrapped("%s",
                     "The mouse moves the camera: left-drag orbits, right/middle-drag pans, the "
                     "wheel zooms. WASD moves, Q/E rotate.");
  ImGui::TextWrapped("%s",
                     "Clicking something selects it for the Inspector. Press Tab (or EDIT) to "
                     "edit.");
}

void selectToolHelp() {
  ImGui::TextWrapped("%s",
                     "Click to select whole objects: roads, points, intersections, piers, "
                     "barriers, tunnels, props and signs. The Inspector on the right edits the "
                     "selection.");
  ImGui::TextDisabled("%s",
                      "Lanes are picked with the Lanes tool; the road Inspector lists them too.");
  bulletLine("%s", "Drag a node or curve point to move it (Alt: height).");
  bulletLine("%s", "Drag a road to bend it (Shift: move, Alt: raise).");
  bulletLine("%s", "Double-click a road to add a curve point.");
  bulletLine("%s", "Drop a node on another to join them.");
  separatorText("Selecting several points");
  bulletLine("%s", shortcutLabel("Cmd+click: add or remove a point."));
  bulletLine("%s", "Shift+click: select every point along the roads from the last clicked point.");
  bulletLine("%s", shortcutLabel("Drag on empty ground: box select (Shift/Cmd: add)."));
  bulletLine("%s", "Drag any selected point to move the group (Alt: height).");
  ImGui::TextWrapped("%s",
                     "With several points selected, the Inspector shows group actions: "
                     "raise/lower, level, even grade, smooth, move, rotate, spread, straighten, "
                     "delete/dissolve.");
  separatorText("Intersections");
  ImGui::TextWrapped("%s",
                     "Points where 3+ roads meet are intersections (square markers). Select one to "
                     "set its control type (signals, stop, yield, roundabout...) and shape.");
  bulletLine("%s", "Right-click for more actions.");
}

// The atlas picture of a decal kind fitted into the box, turned and mirrored as its row says.
void decalPicture(ImDrawList* list, ImTextureID texture, int32_t kind, ImVec2 centre, float box) {
  // Without a known kind or a loaded atlas nothing is drawn, and the button underneath stays
  // usable without its picture.
  const DecalKind* k = decalKind(kind);
  if (!k || !texture) return;
  // The kind's rectangle is given in pixels of an atlas 1024 wide and high, and texture
  // coordinates run from 0 to 1: x 256 becomes 0.25.
  const float atlas = 1024.0f;
  const float u0 = k->atlasX / atlas, v0 = k->atlasY / atlas;
  const float u1 = (k->atlasX + k->atlasW) / atlas, v1 = (k->atlasY + k->atlasH) / atlas;
  // Corners of the atlas rectangle: top-left, top-right, bottom-right, bottom-left.
  ImVec2 uv[4] = {ImVec2(u0, v0), ImVec2(u1, v0), ImVec2(u1, v1), ImVec2(u0, v1)};
  float w = k->atlasW, h = k->atlasH;
  if (k->rotated) {
    // A quarter turn: the atlas's width runs up the picture.
    const ImVec2 first = uv[0];
    // Moves each corner on by one place, so the picture's top left shows the atlas's top right.
    // Width and height change places too, or the turned picture would be stretched.
    uv[0] = uv[1], uv[1] = uv[2], uv[2] = uv[3], uv[3] = first;
    std::swap(w, h);
  }
  // Runs after the turn, so it always mirrors the finished picture left to right, turned or not.
  if (k->mirrored) std::swap(uv[0], uv[1]), std::swap(uv[2], uv[3]);
  // Scales the longer side to the box and keeps the proportions. A turned 200 by 100 rectangle is
  // 100 by 200 here; in a box of 92 the factor is 0.46 and the half sizes are 23 and 46.
  const float fit = box / std::max(w, h);
  const ImVec2 half(w * fit * 0.5f, h * fit * 0.5f);
  list->AddImageQuad(texture, ImVec2(centre.x - half.x, centre.y - half.y),
                     ImVec2(centre.x + half.x, centre.y - half.y),
                     ImVec2(centre.x + half.x, centre.y + half.y),
                     ImVec2(centre.x - half.x, centre.y + half.y), uv[0], uv[1], uv[2], uv[3]);
}

// The Draw mode's placement options, presets, profile and furniture for new roads.
void roadDrawPanel(Editor& e, RoadDrawState& s) {
  const float scale = interfaceScale();
  separatorText("Placement");
  ImGui::Checkbox("Curve mode", &s.curveMode);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", "Every segment takes a bend point first, then the end point.");
  ImGui::SameLine();
  ImGui::Checkbox("On terrain", &s.onTerrain);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "New points sit on the terrain (plus the offset). Off: points use "
                      "an absolute height.");
  ImGui::SetNextItemWidth(120.0f * scale);
  // One number serves both modes, as an offset above the terrain or as an absolute height.
  // Switching the checkbox changes only its meaning and does not convert the value.
  dragFloat(s.onTerrain ? "Height offset" : "Height", &s.drawHeight, 0.1f, -30.0f, 120.0f,
            "%.1f m");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Elevation for new points (PgUp/PgDn). Add piers under elevated "
                      "roads with Infrastructure > Piers.");

  separatorText("Presets");
  e.presetFileButtons();
  const std::vector<Profile>& presets = builtinPresets();
  for (size_t i = 0; i < presets.size(); ++i)
    if (presetRow(presets[i], int(i), false, e.drawProfile()) == RowAction::Picked)
      chooseLanePreset(e, presets[i]);
  for (size_t i = 0; i < e.network.library.size(); ++i) {
    const RowAction action = presetRow(e.network.library[i], int(i), true, e.drawProfile());
    if (action == RowAction::Picked) {
      chooseLanePreset(e, e.network.library[i]);
    } else if (action == RowAction::Removed) {
      // Erasing moves the later entries down, so the loop stops here instead of going on with
      // shifted indices. The rows after it are missing for this one frame.
      e.network.library.erase(e.network.library.begin() + std::ptrdiff_t(i));
      e.dirty = true;
      break;
    }
  }

  separatorText("Profile for new roads");
  // Follows the profile's name, for example after a preset was picked, but leaves the text alone
  // while an item is active so that typing is not overwritten. A name too long for the field is
  // cut only in the field; the profile keeps it whole until the text is edited.
  if (!(ImGui::IsAnyItemActive() && s.profileNameField[0] != '\0'))
    std::snprintf(s.profileNameField, sizeof s.profileNameField, "%s",
                  e.drawProfile().name.c_str());
  ImGui::SetNextItemWidth(170.0f * scale);
  if (ImGui::InputText("##name", s.profileNameField, sizeof s.profileNameField))
    e.drawProfile().name = s.profileNameField;
  ImGui::SameLine();
  if (ImGui::Button("Save to library")) {
    // Adds a copy, so later edits to the draw profile do not reach the library. Names are not
    // compared: saving twice gives two entries.
    e.network.library.push_back(e.drawProfile());
    e.dirty = true;
  }
  e.uiProfileEditor(e.drawProfile(), "draw", false);

  separatorText("Furniture for new roads");
  ImGui::Checkbox("Lights L", &s.drawTemplate.lightsLeft);
  ImGui::SameLine();
  ImGui::Checkbox("Lights R", &s.drawTemplate.lightsRight);
  ImGui::SameLine();
  ImGui::Checkbox("Trees L", &s.drawTemplate.treesLeft);
  ImGui::SameLine();
  ImGui::Checkbox("Trees R", &s.drawTemplate.treesRight);
}

}  // namespace

void Editor::uiToolPanel() {
  const ImGuiIO& io = ImGui::GetIO();
  const float scale = interfaceScale();
  // In project mode the panel starts at the window's left edge, without leaving room for the tool
  // rail.
  const float x = mode == ModeProject ? 0.0f : toolRailWidth();
  const float y = ImGui::GetFrameHeight() + toolbarHeight();
  char title[64];
  // ImGui takes a window's identity from the part after the three hashes, so the title can change
  // with the mode and tool while it stays the same window.
  std::snprintf(title, sizeof title, "%s###toolpanel",
                mode == ModeProject ? "Project"
                : mode == ModeView  ? "View mode"
                                    : toolPanelTitle(tool));
  const bool open = beginFixedFrame(
      title, ImVec2(x, y), ImVec2(sidePanelWidth(), io.DisplaySize.y - y - statusBarHeight()), 0,
      &showToolPanel);
  // End is due even when the window is not open. Returning before the wrap position is pushed
  // keeps that stack balanced.
  if (!open) {
    ImGui::End();
    return;
  }
  // Zero wraps text at the right edge of the window's content. It holds for all the panels called
  // below, until the matching pop at the end.
  ImGui::PushTextWrapPos(0.0f);
  const ThemeColours& theme = themeColours();
  if (mode == ModeProject) {
    uiProjectPanel();
  } else if (mode == ModeView) {
    viewModeHelp();
  } else {
    switch (tool) {
      case ToolSelect:
        selectToolHelp();
        break;
      case ToolRoads: {
        struct SubMode {
          int32_t mode;
          const char* label;
          const char* tooltip;
        };
        // Draw has to stay first: the loop starts a new line for that mode only and puts the
        // others beside it.
        const SubMode modes[] = {
            {RoadsDraw, "Draw", "Draw roads"},
            {RoadsDecals, "Decals", "Paint arrows, text and symbols onto roads"},
            {RoadsSigns, "Signs", "Place road signs and traffic lights beside roads"},
        };
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // Three buttons and the two gaps between them share the line: 300 pixels with a spacing of
        // 6 give 96 each.
        const float width = (ImGui::GetContentRegionAvail().x - 2.0f * spacing) / 3.0f;
        for (const SubMode& m : modes) {
          if (m.mode != RoadsDraw) ImGui::SameLine();
          // Fixed before the click is handled, so the four colours are pushed and popped by the
          // same answer. It also makes a click on the active mode do nothing, which leaves a road
          // being drawn alone.
          const bool current = roadsMode == m.mode;
          if (current) {
            ImGui::PushStyleColor(ImGuiCol_Button, theme.accent);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme.accentHover);
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme.accentHover);
            ImGui::PushStyleColor(ImGuiCol_Text, theme.accentText);
          }
          const bool clicked = ImGui::Button(m.label, ImVec2(width, 0.0f));
          if (current) ImGui::PopStyleColor(4);
          if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m.tooltip);
          if (clicked && !current) {
            // The unfinished road is dropped before the mode changes, so no half-drawn one stays
            // behind in a mode that cannot finish it.
            cancelRoadDraw();
            roadsMode = m.mode;
          }
        }
        if (roadsMode == RoadsDraw) {
          roadDrawPanel(*this, roadDraw);
        } else if (roadsMode == RoadsDecals) {
          ImGui::SetNextItemWidth(110.0f * scale);
          dragFloat("Rotation", &decalRotation, 1.0f, -360.0f, 360.0f, "%.0f deg");
          ImGui::SameLine();
          ImGui::SetNextItemWidth(90.0f * scale);
          dragFloat("Size", &decalLength, 0.05f, 0.3f, 30.0f, "%.1f m");
          ImGui::TextWrapped("%s",
                             "Pick a decal, then click on a road (it follows the road and snaps "
                             "to lane centres; Alt = free). R rotates.");
          // Each column takes 100 scaled pixels for a button of 96, so 350 pixels at scale 1 hold
          // three. At least one column is kept because the count is a divisor below.
          const int columns =
              std::max(1, int(std::floor(ImGui::GetContentRegionAvail().x / (100.0f * scale))));
          const ImTextureID atlas =
              renderer ? ImTextureID(intptr_t(renderer->decalTexture)) : ImTextureID(nullptr);
          for (int32_t k = 0; k < kDecalKindCount; ++k) {
            if (k % columns != 0) ImGui::SameLine();
            // The group makes the button and its name one item, so SameLine puts the next tile
            // beside both and not beside the name.
            ImGui::BeginGroup();
            ImGui::PushID(k);
            const bool current = decalKind == k;
            if (current) {
              ImGui::PushStyleColor(ImGuiCol_Button, theme.accent);
              ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme.accentHover);
            }
            const bool clicked = ImGui::Button("##d", ImVec2(96.0f * scale, 96.0f * scale));
            if (current) ImGui::PopStyleColor(2);
            // Has to be read before another item is submitted, since ImGui keeps the rectangle of
            // the last one only.
            const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
            decalPicture(ImGui::GetWindowDrawList(), atlas, k,
                         ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), 92.0f * scale);
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 96.0f * scale);
            // Qualified because the editor's own decalKind member, the chosen kind compared above,
            // hides the function of the same name.
            ImGui::TextUnformatted(tarvane::decalKind(k)->name);
            ImGui::PopTextWrapPos();
            ImGui::PopID();
            ImGui::EndGroup();
            if (clicked) chooseDecalKind(*this, k);
          }
        } else if (roadsMode == RoadsSigns) {
          uiSignPalette();
        }
        break;
      }
      case ToolLanes:
        uiLanesPanel();
        break;
      // These four tools share one panel.
      case ToolPiers:
      case ToolBarriers:
      case ToolTunnels:
      case ToolTraffic:
        uiInfrastructurePanel();
        break;
      case ToolScenarios:
        uiScenarioPanel();
        break;
      case ToolProp:
        ImGui::TextWrapped("%s", "A library of props is coming in a future update.");
        ImGui::TextDisabled("%s",
                            "Props already on this map can still be clicked, dragged (Alt: "
                            "height) and deleted.");
        break;
      case ToolTerrain:
        uiTerrainPanel();
        break;
      case ToolWater:
        uiWaterPanel();
        break;
      case ToolFoliage:
        uiFoliagePanel();
        break;
      case ToolDelete:
        ImGui::TextWrapped(
            "%s", shortcutLabel("Click a node, road, curve point, decal or prop to delete it. Undo "
                                "with Cmd+Z."));
        break;
      default:
        // The other tools' panels come with the tools.
        break;
    }
  }
  checkOverflow("panel");
  ImGui::PopTextWrapPos();
  ImGui::End();
}

}  // namespace tarvane
