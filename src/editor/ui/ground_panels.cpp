// The tool panels of the Terrain, Water and Foliage tools, and the asset
// browser at the bottom of the Foliage panel.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/ground_tools.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "render/asset_catalog.h"
#include "render/lower_case.h"
#include "tools/vegetation_presets.h"

namespace tarvane {

namespace {

// Draws the settings of the Terrain, Water and Foliage tools and writes each change straight into
// terrainTool, waterTool or foliageTool, with the terrain step and falloff kept on the editor
// itself. The mode or target chosen at the top of a panel decides which fields follow, and the
// buttons act at once. The asset browser lists the catalogue by pack; a click there adds or
// removes the model's catalogue index in the scatter set that the Foliage panel shows.
constexpr ImGuiSliderFlags kGroundLogSlider = ImGuiSliderFlags_Logarithmic;

// Radio buttons on one line for the values 0.. of an option.
void groundRadioRow(const char* const* labels, int32_t count, int32_t& value) {
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) ImGui::SameLine();
    if (ImGui::RadioButton(labels[i], value == i)) value = i;
  }
}

// Declared apart from its definition because not every compiler accepts the format attribute
// behind IM_FMTARGS on a definition. The 1 names the format string's parameter, so the arguments
// can be checked against it.
void groundMutedText(const char* format, ...) IM_FMTARGS(1);
void groundMutedText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ImGui::PushStyleColor(ImGuiCol_Text, themeColours().mutedText);
  ImGui::TextWrappedV(format, args);
  ImGui::PopStyleColor();
  va_end(args);
}

// Shared by the Area and Road targets, so a step set for one holds for the other. The step slider
// is logarithmic over 0.05 to 20: its middle is near 1 m, where a linear one would sit near 10.
void groundStepAndFalloff(Editor& e) {
  sliderFloat("Step", &e.terrainStep, 0.05f, 20.0f, "%.2f m", kGroundLogSlider);
  sliderFloat("Edge falloff", &e.terrainFalloff, 0.0f, 80.0f, "%.0f m");
}

// The selected road for the road buttons: a road or one of its curve points.
uint32_t selectedRoadForGround(const Editor& e) {
  // A curve point is selected with the id of its road, so both kinds are looked up the same way.
  // An id whose road is gone gives 0, which uiTerrainPanel takes as no road and disables the road
  // buttons.
  if (e.selected.kind != ItemRoad && e.selected.kind != ItemCurvePoint) return 0;
  return e.network.findRoad(e.selected.id) ? e.selected.id : 0;
}

}  // namespace

void Editor::uiTerrainPanel() {
  TerrainToolState& s = terrainTool;
  separatorText("Target");
  const char* targets[] = {"Brush (spot)", "Area", "Road"};
  groundRadioRow(targets, 3, s.terrainTarget);
  separatorText("Operation");
  const char* ops[] = {"Raise", "Lower", "Flatten", "Smooth"};
  // The Road target offers the first two labels only, so Raise and Lower have to stay at the front
  // of ops.
  groundRadioRow(ops, s.terrainTarget == 2 ? 2 : 4, s.terrainOp);
  groundMutedText("%s", "Shift inverts raise/lower.");
  if (s.terrainTarget == 0) {
    separatorText("Brush");
    sliderFloat("Radius", &s.brushRadius, 2.0f, 150.0f, "%.0f m", kGroundLogSlider);
    sliderFloat("Rate", &s.brushRate, 0.1f, 30.0f, "%.1f m/s", kGroundLogSlider);
    ImGui::TextWrapped("%s",
                       "Click and hold on the map to edit the spot under the cursor. The effect "
                       "fades smoothly towards the edge of the radius. Flatten levels to the "
                       "height where the stroke started.");
  } else if (s.terrainTarget == 1) {
    separatorText("Area");
    if (ImGui::RadioButton("Rectangle", !s.lassoMode)) s.lassoMode = false;
    ImGui::SameLine();
    if (ImGui::RadioButton("Freehand lasso", s.lassoMode)) s.lassoMode = true;
    groundStepAndFalloff(*this);
    dragFloat("Flatten height", &s.flattenHeight, 0.05f, -100.0f, 300.0f, "%.2f m");
    ImGui::TextWrapped("%s",
                       "Drag on the map to draw an area. Click inside it to apply the operation "
                       "(Shift = opposite), click outside to clear.");
    ImGui::BeginDisabled(s.terrainArea.size() < 3);
    ImGui::PushID("area");  // the same labels as the operation's radio buttons
    for (int32_t op = 0; op < 4; ++op) {
      if (op > 0) ImGui::SameLine();
      // Applies the button's own operation, whatever the radio row holds, and leaves terrainOp
      // alone here. The position in ops is the operation number: Smooth passes 3.
      if (ImGui::Button(ops[op])) applyTerrainArea(op, false);
    }
    ImGui::SameLine();
    if (ImGui::Button("Clear")) s.terrainArea.clear();
    ImGui::PopID();
    ImGui::EndDisabled();
    // Tested again because Clear may have emptied the area earlier in this frame, and the first
    // point is read below. Starting both corners from that point keeps the box right for negative
    // coordinates: (-10, 5), (30, 5), (30, 25) give 40 x 20 m.
    if (s.terrainArea.size() >= 3) {
      vec2 lo = s.terrainArea[0], hi = s.terrainArea[0];
      for (const vec2& p : s.terrainArea) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
      groundMutedText("Area %.0f x %.0f m, %d points", double(hi.x - lo.x), double(hi.y - lo.y),
                      int(s.terrainArea.size()));
    }
  } else {
    separatorText("Along a road");
    groundStepAndFalloff(*this);
    ImGui::TextWrapped("%s",
                       "Click a road to raise the ground under it (Shift: lower, Alt: conform "
                       "the ground to the road). The road itself never moves.");
    const uint32_t road = selectedRoadForGround(*this);
    ImGui::BeginDisabled(road == 0);
    // Keeps this Lower button apart from the radio button with the same label. The numbers passed
    // below are not those of ops: 2 conforms the ground here, while it is Flatten there.
    ImGui::PushID("road");
    if (ImGui::Button("Raise under road")) shapeTerrainAlongRoad(road, 0);
    ImGui::SameLine();
    if (ImGui::Button("Lower")) shapeTerrainAlongRoad(road, 1);
    ImGui::SameLine();
    if (ImGui::Button("Conform")) shapeTerrainAlongRoad(road, 2);
    ImGui::PopID();
    ImGui::EndDisabled();
    if (ImGui::Button("Conform terrain to ALL roads", ImVec2(-1.0f, 0.0f)))
      conformTerrainToAllRoads(*this);
  }
  separatorText("Whole terrain");
  const Terrain& t = network.terrain;
  // n samples span n - 1 cells: 257 samples at 2 m measure 512 m, not 514.
  groundMutedText("%.0f x %.0f m, %d x %d samples (%.1f m)", double(float(t.resX - 1) * t.cell),
                  double(float(t.resZ - 1) * t.cell), t.resX, t.resZ, double(t.cell));
  groundMutedText("Height range %.2f .. %.2f m", double(t.minHeight), double(t.maxHeight));
  if (ImGui::Button("Reset to flat")) resetTerrainToFlat(*this);
}

void Editor::uiWaterPanel() {
  WaterToolState& s = waterTool;
  separatorText("Mode");
  const char* modes[] = {"Fill basin", "Brush", "Area", "River"};
  // Not groundRadioRow, because a press also drops the river course, even a press on the mode
  // already set. A running fill needs nothing here: Editor::update clears its preview once
  // waterMode is not 0.
  for (int32_t i = 0; i < 4; ++i) {
    if (i > 0) ImGui::SameLine();
    if (ImGui::RadioButton(modes[i], s.waterMode == i)) {
      s.waterMode = i;
      s.riverCourse.clear();
    }
  }
  switch (s.waterMode) {
    case 0:
      ImGui::TextWrapped(
          "%s",
          "1. Click where the water should go.\n2. Move the mouse up/down to raise or lower it "
          "(Shift: finer). The orange preview shows exactly what will fill. The level is free; "
          "it snaps to nearby water (also in neighbouring maps) and to the rim of an enclosed "
          "basin. At the map edge the water simply stops.\n3. Click (or Enter) to fill; Esc / "
          "right-click cancels.");
      if (s.fillActive)
        ImGui::TextColored(themeColours().warning, "Level %.2f m%s", double(s.fill.fillLevel),
                           s.fill.reachesEdge ? " (reaches the map edge)" : "");
      break;
    case 1:
      ImGui::TextWrapped("%s",
                         "Hold LMB to paint water; the bed is carved below it. Starting on "
                         "existing water continues at its level. Shift erases.");
      break;
    case 2:
      ImGui::TextWrapped("%s",
                         "Drag a rectangle or lasso to make a pond that fills to its lowest rim. "
                         "Shift+drag removes water.");
      if (ImGui::RadioButton("Rectangle", !s.waterLasso)) s.waterLasso = false;
      ImGui::SameLine();
      if (ImGui::RadioButton("Lasso", s.waterLasso)) s.waterLasso = true;
      break;
    default:
      ImGui::TextWrapped("%s",
                         "Click points along the course, then Enter / double-click / right-click "
                         "to carve. The water surface follows the ground downhill from the first "
                         "point.");
      ImGui::Text("%d point(s)", int(s.riverCourse.size()));
      // While the course has points, Editor::shortcuts does not let Delete, Backspace or Escape
      // touch the selection under the Water tool.
      if (!s.riverCourse.empty()) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Carve now")) carveRiver();
        ImGui::SameLine();
        if (ImGui::SmallButton("Cancel")) s.riverCourse.clear();
      }
      break;
  }
  // Fill basin shows its level from s.fill, so these fields are for the other modes. The relative
  // and absolute levels are separate values, and switching between them converts nothing.
  if (s.waterMode != 0) {
    separatorText("Water level");
    if (ImGui::RadioButton("Relative to ground", s.waterRelative)) s.waterRelative = true;
    ImGui::SameLine();
    if (ImGui::RadioButton("Absolute", !s.waterRelative)) s.waterRelative = false;
    if (s.waterRelative)
      sliderFloat("Above clicked ground", &s.waterAboveGround, -5.0f, 20.0f, "%.2f m");
    else
      dragFloat("Level", &s.waterLevel, 0.05f, -100.0f, 300.0f, "%.2f m");
    groundMutedText("%s", "Alt+click on the map samples the level.");
  }
  separatorText("Shape");
  if (s.waterMode == 1)
    sliderFloat("Radius", &s.waterRadius, 2.0f, 100.0f, "%.0f m", kGroundLogSlider);
  if (s.waterMode == 3) {
    sliderFloat("Width", &s.riverWidth, 2.0f, 80.0f, "%.1f m", kGroundLogSlider);
    sliderFloat("Depth", &s.riverDepth, 0.2f, 15.0f, "%.1f m");
  }
  if (s.waterMode == 1 || s.waterMode == 2) {
    sliderFloat("Bed depth", &s.bedDepth, 0.0f, 15.0f, "%.1f m");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        "How far below the water surface the ground is dug out (0 = only add "
                        "water).");
  }
  if (s.waterMode != 0) sliderFloat("Bank width", &s.bankWidth, 0.0f, 40.0f, "%.0f m");
  separatorText("All water");
  ImGui::BeginDisabled(!network.terrain.water.data());
  if (ImGui::Button("Remove all water")) removeAllWater(*this);
  ImGui::EndDisabled();
}

void Editor::uiFoliagePanel() {
  FoliageToolState& s = foliageTool;
  const ThemeColours& theme = themeColours();
  separatorText("Presets");
  const bool tropical = AssetCatalog::allowUnverified() && hasTropicalPack(AssetCatalog::entries());
  // The sixth preset shows only when unverified assets are allowed and the tropical pack is in the
  // catalogue. Cutting the count hides index 5 alone, so that preset has to stay there.
  const int32_t presets = tropical ? 6 : 5;
  for (int32_t i = 0; i < presets; ++i) {
    if (i % 3 != 0) ImGui::SameLine();
    if (ImGui::Button(kVegetationPresetNames[i], ImVec2(100.0f, 0.0f))) refreshModelPresets(i);
  }
  separatorText("Scatter set");
  groundMutedText("%s", "Add models from the browser below.");
  // A 44 px tile is given 58 px with its spacing, so 300 px hold 5. At least 1, since the loop
  // takes i modulo perRow and a very narrow panel would give 0.
  const int32_t perRow = std::max(1, int32_t(ImGui::GetContentRegionAvail().x / 58.0f));
  // The removal waits until the loop is over: erasing inside it would move the later tiles down
  // while they are being drawn.
  int32_t remove = -1;
  for (size_t i = 0; i < s.scatterSet.size(); ++i) {
    if (i % size_t(perRow) != 0) ImGui::SameLine();
    ImGui::PushID(int(i));
    assetTile(*this, s.scatterSet[i], 44.0f, false);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right) ||
        (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)))
      remove = int32_t(i);
    ImGui::PopID();
  }
  if (remove >= 0) s.scatterSet.erase(s.scatterSet.begin() + remove);
  if (s.scatterSet.empty()) {
    ImGui::TextColored(theme.warning, "%s", "Empty: pick a preset or add assets.");
  } else {
    groundMutedText("%d model(s). Right-click one to remove it.", int(s.scatterSet.size()));
    if (ImGui::SmallButton("Clear set")) s.scatterSet.clear();
  }
  separatorText("Brush");
  sliderFloat("Radius", &s.foliageRadius, 1.0f, 150.0f, "%.0f m", kGroundLogSlider);
  sliderFloat("Density", &s.foliageDensity, 0.05f, 60.0f, "%.1f per 100 m2", kGroundLogSlider);
  sliderFloat("Min spacing", &s.foliageSpacing, 0.2f, 30.0f, "%.1f m", kGroundLogSlider);
  dragFloatRange2("Scale", &s.foliageScaleMin, &s.foliageScaleMax, 0.01f, 0.05f, 10.0f, "%.2f",
                  "%.2f");
  ImGui::Checkbox("Avoid roads", &s.avoidRoads);
  ImGui::SameLine();
  ImGui::Checkbox("Avoid water", &s.avoidWater);
  ImGui::Checkbox("Shift-erase any prop (not only the set)", &s.eraseAnyProp);
  groundMutedText("%d props on the map (rendered instanced).", int(network.props.size()));
  separatorText("Add models");
  uiAssetBrowser();
}

void Editor::uiAssetBrowser() {
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  ImGui::SetNextItemWidth(-1.0f);
  ImGui::InputTextWithHint("##filter", "Search assets...", assetFilter, sizeof assetFilter);
  groundMutedText("%d models from assets/. %s", int(entries.size()),
                  "Click to add/remove from the set.");
  ImGui::Separator();
  // A size of 0, 0 takes the rest of the panel, so the browser has to be the last thing in it.
  // EndChild is due whatever BeginChild returns.
  ImGui::BeginChild("assetgrid", ImVec2(0.0f, 0.0f));
  const std::string filter = lowerCased(assetFilter);
  const int32_t perRow = std::max(1, int32_t(ImGui::GetContentRegionAvail().x) / 68);
  size_t begin = 0;
  while (begin < entries.size()) {
    // One pass covers a run of neighbours with the same packLabel, so the catalogue has to keep a
    // pack together or it gets two headers. Labels A, A, B give the runs 0 to 2 and 2 to 3, the
    // end excluded. The first entry equals itself, so end moves on by at least one and the outer
    // loop finishes.
    size_t end = begin;
    int32_t matches = 0;
    while (end < entries.size() && entries[end].packLabel == entries[begin].packLabel) {
      if (assetMatches(entries[end], filter)) ++matches;
      ++end;
    }
    if (matches > 0) {
      const std::string& pack = entries[begin].packLabel;
      char header[160];
      // Only the part after ### makes the widget's ID, so a header keeps its open state when the
      // filter changes its count, as from (12) to (3).
      std::snprintf(header, sizeof header, "%s  (%d)###%s", pack.c_str(), int(matches),
                    pack.c_str());
      // Set in each frame while there is a filter, so a matching pack cannot be folded then; it
      // stays open after the filter is cleared.
      if (!filter.empty()) ImGui::SetNextItemOpen(true);
      if (ImGui::CollapsingHeader(header)) {
        // Counts the tiles drawn, not the entries, so skipped ones leave no gap; when it is back
        // at 0, the next tile starts a new line.
        int32_t inRow = 0;
        for (size_t i = begin; i < end; ++i) {
          if (!assetMatches(entries[i], filter)) continue;
          if (inRow > 0) ImGui::SameLine();
          const int32_t index = int32_t(i);
          const bool inSet = std::find(foliageTool.scatterSet.begin(), foliageTool.scatterSet.end(),
                                       index) != foliageTool.scatterSet.end();
          ImGui::PushID(index);
          // The click changes scatterSet, not the entries being walked, so it can be applied
          // inside the loop. inSet was read before it, so the tile shows the change in the next
          // frame.
          if (assetTile(*this, index, 58.0f, inSet))
            toggleScatterModel(foliageTool.scatterSet, index);
          ImGui::PopID();
          if (++inRow == perRow) inRow = 0;
        }
      }
    }
    begin = end;
  }
  ImGui::EndChild();
}

}  // namespace tarvane
