// The road's Markings & sensors section, its window of two tables, and the
// viewport outline of the marking hovered in them.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/markings_sensors.h"
#include "export/sensor_tables.h"
#include "geometry/geo_cache.h"
#include "kit/ui/imgui_layer.h"

namespace tarvane {

namespace {

// The class road_line's colour: paint looks the same in the viewport.
constexpr ImU32 kHighlightColour = IM_COL32(157, 234, 50, 255);
// A scrolling table needs a set height; rows beyond it are reached by scrolling.
constexpr float kMarkTableHeight = 180.0f;

// Draws one row and reports hover through hoveredNow, which is written only when the pointer is on
// this row. The caller's starting value of -1 therefore survives if no row is hit.
void markingRow(const MarkingEntity& entity, int32_t index, bool hovered, int32_t& hoveredNow) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  // Kinds repeat along a road: the row's position keeps the ids apart.
  const std::string label =
      std::string(markingKindName(entity.kind)) + "##" + std::to_string(index);
  // The selectable spans the whole row, so pointing at any of its cells counts. Its result is
  // ignored: a click does nothing, and the selected look only shows the hover.
  ImGui::Selectable(label.c_str(), hovered, ImGuiSelectableFlags_SpanAllColumns);
  if (ImGui::IsItemHovered()) hoveredNow = index;
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(markingLaneText(entity).c_str());
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(markingSpanText(entity).c_str());
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(markingLookText(entity).c_str());
}

void laneSensorRow(const LaneSensorRow& row) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(row.lane.c_str());
  ImGui::TableNextColumn();
  const SemanticClass& cls = semanticClass(row.semanticClass);
  // The class colour is stored as bytes and ImGui wants fractions: 255 becomes 1.0 and 51 becomes
  // 0.2.
  const ImVec4 colour(cls.colour[0] / 255.0f, cls.colour[1] / 255.0f, cls.colour[2] / 255.0f, 1.0f);
  // The id is the same in every row, so the caller has to push an id of its own around each row.
  ImGui::ColorButton("##class", colour,
                     ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop,
                     ImVec2(10.0f, 10.0f));
  ImGui::SameLine();
  ImGui::TextUnformatted(row.className.c_str());
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(row.material.c_str());
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(row.nir.c_str());
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(row.friction.c_str());
}

}  // namespace

// The short form in the Inspector: the counts and a button for the tables. It shows nothing for a
// missing road or one whose marking entities cannot be had.
void Editor::uiMarkingsSensorsSection(uint32_t road) {
  const Road* r = network.findRoad(road);
  std::vector<MarkingEntity> entities;
  if (!r || !roadMarkingEntities(network, geoCache, road, entities)) return;
  // Wrapped: the Inspector is narrower than the line.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped(
      "%d marking entities (exported as objects with these ids, and to the ground truth); %d "
      "lanes with their semantic class, sensor material, NIR reflectivity and friction.",
      int(entities.size()), int(r->profile.lanes.size()));
  ImGui::PopStyleColor();
  // The window serves one road at a time, so the button reads as open only for the road whose
  // tables are showing.
  const bool open = markingsSensors.openRoad == road;
  if (ImGui::Button(open ? "Tables open" : "Open the tables", ImVec2(-1.0f, 0.0f)))
    toggleMarkingTables(markingsSensors, road);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Markings and lanes to sensors, in a window wide enough for their columns.");
}

// Draws the tables of the open road and records which marking is hovered, for drawMarkingHighlight
// to outline. The previous hover is copied out before it is reset, because the rows are
// highlighted from it while the new one is being collected.
void Editor::uiMarkingsSensorsWindow() {
  // Rewritten below while the marking table is drawn; a closed, collapsed
  // or vanished table leaves nothing highlighted.
  const uint32_t wasHoveredRoad = markingsSensors.hoveredRoad;
  const int32_t wasHoveredMarking = markingsSensors.hoveredMarking;
  markingsSensors.hoveredRoad = 0;
  markingsSensors.hoveredMarking = -1;
  if (!keepMarkingTables(markingsSensors, network, geoCache)) return;
  const uint32_t road = markingsSensors.openRoad;

  char title[96];
  // ImGui takes the window's identity from the part after the ###, so the window keeps its place
  // when the road number in the title changes.
  std::snprintf(title, sizeof title, "Markings & sensors: road %u###semwindow", road);
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                          ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  bool open = true;
  const bool expanded = ImGui::Begin(title, &open, ImGuiWindowFlags_AlwaysAutoResize);
  // The close button clears the open road, so the Inspector's button offers the tables again. End
  // is still owed on this path, as it is for a collapsed window.
  if (!open) markingsSensors.openRoad = 0;
  if (!expanded || !open) {
    ImGui::End();
    return;
  }

  std::vector<MarkingEntity> entities;
  roadMarkingEntities(network, geoCache, road, entities);
  separatorText("Markings");
  ImGui::TextDisabled(
      "%d marking entities (exported as objects with these ids, and to the ground truth); hover "
      "one to see it",
      int(entities.size()));
  const ImGuiTableFlags flags =
      ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY;
  // A scrolling table cannot size the auto-sized window: its columns are
  // measured here, as wide as their widest text.
  const char* const columns[] = {"kind", "lane", "s (m)", "look"};
  float widths[4];
  // The heading's width is the least a column gets, and the loop below widens it to the longest
  // cell: a heading of 30 pixels over cells of 22 and 75 gives 75.
  for (int c = 0; c < 4; ++c) widths[c] = ImGui::CalcTextSize(columns[c]).x;
  for (const MarkingEntity& e : entities) {
    const std::string cells[] = {markingKindName(e.kind), markingLaneText(e), markingSpanText(e),
                                 markingLookText(e)};
    for (int c = 0; c < 4; ++c)
      widths[c] = std::max(widths[c], ImGui::CalcTextSize(cells[c].c_str()).x);
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  // Adds the scrollbar and the padding on both sides of each column. Four columns of 40 pixels
  // with a padding of 4 and a scrollbar of 14 come to 14 + 4 * 48 = 206.
  float tableWidth = style.ScrollbarSize;
  for (const float w : widths) tableWidth += w + 2.0f * style.CellPadding.x;
  int32_t hoveredNow = -1;
  if (ImGui::BeginTable("##marks", 4, flags, ImVec2(tableWidth, kMarkTableHeight))) {
    // Freezes the heading row, so it stays in view while the markings scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    for (int c = 0; c < 4; ++c)
      ImGui::TableSetupColumn(columns[c], ImGuiTableColumnFlags_WidthFixed, widths[c]);
    ImGui::TableHeadersRow();
    // Last frame's index means something only for the road it was taken from. After a change of
    // road it becomes -1, which matches no row.
    const int32_t shown = wasHoveredRoad == road ? wasHoveredMarking : -1;
    for (int32_t i = 0; i < int32_t(entities.size()); ++i)
      markingRow(entities[size_t(i)], i, i == shown, hoveredNow);
    ImGui::EndTable();
  }
  // The two fields change together: with no row hovered they are -1 and 0, and
  // drawMarkingHighlight draws nothing for either value.
  markingsSensors.hoveredMarking = hoveredNow;
  markingsSensors.hoveredRoad = hoveredNow >= 0 ? road : 0;

  separatorText("Lanes to sensors");
  // This table does not scroll, so ImGui can fit its columns and the window around it without
  // measuring here.
  if (ImGui::BeginTable("##lanesem", 5, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
    for (const char* column : {"lane", "class", "material", "NIR", "friction"})
      ImGui::TableSetupColumn(column);
    ImGui::TableHeadersRow();
    int32_t index = 0;
    for (const LaneSensorRow& row : laneSensorRows(network.findRoad(road)->profile)) {
      // Gives the row its own id scope, which keeps its colour button apart from those of the
      // other rows.
      ImGui::PushID(index++);
      laneSensorRow(row);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::TextDisabled("%s", paintSensorLine().c_str());
  ImGui::End();
}

// Only the road and an index are kept between calls, so the entities are gathered again here. The
// list may have become shorter since the index was stored, hence the check against its size.
void Editor::drawMarkingHighlight(ImDrawList* list) {
  const MarkingsSensorsState& state = markingsSensors;
  if (state.hoveredRoad == 0 || state.hoveredMarking < 0) return;
  std::vector<MarkingEntity> entities;
  if (!roadMarkingEntities(network, geoCache, state.hoveredRoad, entities)) return;
  if (size_t(state.hoveredMarking) >= entities.size()) return;
  const MarkingEntity& entity = entities[size_t(state.hoveredMarking)];
  // A marking without a centre line is drawn as its closed outline; one with a line is drawn open
  // along it.
  const bool closed = entity.line.empty();
  const std::vector<vec3>& points = closed ? entity.outline : entity.line;
  std::vector<ImVec2> screen;
  screen.reserve(points.size());
  for (const vec3& p : points) {
    vec2 px;
    if (worldToScreen(p, px)) screen.emplace_back(px.x, px.y);
  }
  // Points that do not project have been dropped, and fewer than two leave no segment to draw.
  if (screen.size() < 2) return;
  list->AddPolyline(screen.data(), int(screen.size()), kHighlightColour,
                    closed ? ImDrawFlags_Closed : ImDrawFlags_None, 3.0f);
}

}  // namespace tarvane
