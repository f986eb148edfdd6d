// The OpenDRIVE inspector window: the export read back, its roads and
// junctions listed and one of them in detail.
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/widgets.h"
#include "opendrive/odr_inspector.h"

namespace tarvane {

namespace {

// Draws the inspector as an immediate-mode window, rebuilt from the OdrInspector state on each
// call. uiOdrInspector re-exports when due, lets the map selection drive the details, then draws
// the list pane, a draggable splitter and the details pane. Both panes write to the shared state
// as they draw: hovering sets the highlight, clicks change the selected road or junction. The
// highlight is cleared before drawing, and a later hover test overwrites an earlier one.
// drawOdrOverlay turns that same state into strokes and a marker on the map view.
constexpr ImGuiTableFlags kOdrTableFlags =
    ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit;
// Used until the window's storage holds a width of its own, which it does from the first full draw
// on.
constexpr float kOdrListWidth = 200.0f;
constexpr float kOdrSplitterWidth = 6.0f;
const ImVec4 kOdrErrorColour(1.0f, 0.4f, 0.4f, 1.0f);

// Needs an open two-column table. The value goes through "%s", so a percent sign in it prints as
// it stands.
void odrDetailRow(const char* label, const std::string& value) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextDisabled("%s", label);
  ImGui::TableNextColumn();
  ImGui::Text("%s", value.c_str());
}

// Leaves its text as the last drawn item, which is why callers can test IsItemHovered straight
// after a row's first cell.
void odrCell(const std::string& text) {
  ImGui::TableNextColumn();
  ImGui::Text("%s", text.c_str());
}

// The pointer rests on what was drawn from top down to the cursor.
bool odrHoveredSince(ImVec2 top) {
  // The cursor already stands below the last item, so its y closes the strip. The strip runs to
  // the window's right edge, not just to the end of the text.
  const ImVec2 bottom = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
  return ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(top, ImVec2(right, bottom.y));
}

// The title is also the widget id, so two lists of the same road need different titles.
void odrPolynomialTable(OdrInspector& in, const char* title, const std::vector<XodrPoly>& polys,
                        const XodrRoad& road) {
  if (!ImGui::CollapsingHeader(title)) return;
  if (polys.empty()) {
    ImGui::TextDisabled("%s", "none (0)");
    return;
  }
  // EndTable may only follow a BeginTable that returned true, hence the return here instead of a
  // shared exit.
  if (!ImGui::BeginTable(title, 5, kOdrTableFlags)) return;
  for (const char* c : {"s", "a", "b", "c", "d"}) ImGui::TableSetupColumn(c);
  ImGui::TableHeadersRow();
  for (const OdrPolyRow& row : odrPolyRows(polys, road.length)) {
    ImGui::TableNextRow();
    odrCell(formatNumber(row.s, "%.2f"));
    // Refers to the s cell just drawn; after the coefficient cells it would test the last of those
    // instead.
    if (ImGui::IsItemHovered()) in.highlight = {OdrHighlightRange, road.id, row.s, row.end};
    for (const double v : {row.a, row.b, row.c, row.d}) odrCell(formatNumber(v, "%.4g"));
  }
  ImGui::EndTable();
}

void odrLinkLine(OdrInspector& in, const char* label, const XodrLink& link, int32_t which) {
  ImGui::TextDisabled("%s", label);
  ImGui::SameLine();
  if (link.type == XodrLinkType::None) {
    ImGui::Text("%s", "none");
    return;
  }
  // Both ends of a road can link to the same element and so show the same text. The hidden suffix,
  // "##l0" or "##l1", keeps the two buttons' ids apart.
  const std::string button = odrLinkText(link) + "##l" + std::to_string(which);
  if (ImGui::SmallButton(button.c_str()))
    in.goTo(link.type == XodrLinkType::Road ? OdrTarget::Road : OdrTarget::Junction, link.id);
}

// Draws one side of a section, or nothing when that side has no lanes. The caller passes the end
// because it comes from the road, through sectionEnd.
void odrLaneTable(OdrInspector& in, const XodrRoad& road, const XodrLaneSection& section,
                  double end, bool left) {
  const std::vector<const XodrLane*> lanes = odrSideLanes(section, left);
  if (lanes.empty()) return;
  ImGui::TextDisabled("%s", left ? "Left" : "Right");
  if (!ImGui::BeginTable(left ? "left" : "right", 6, kOdrTableFlags)) return;
  for (const char* c : {"lane", "type", "width", "links", "road mark", "level"})
    ImGui::TableSetupColumn(c);
  ImGui::TableHeadersRow();
  for (const XodrLane* lane : lanes) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::Text("Lane %d", lane->id);
    if (ImGui::IsItemHovered())
      in.highlight = {OdrHighlightLane, road.id, section.s, end, 0.0, lane->id};
    odrCell(lane->type);
    odrCell(odrLaneWidthText(section, *lane, section.s, end));
    odrCell(odrLaneLinksText(*lane));
    odrCell(odrRoadMarksText(*lane));
    odrCell(lane->level ? "yes" : "no");
  }
  ImGui::EndTable();
}

// Each table below puts its own, narrower highlight in place when one of its rows is hovered. The
// editor is needed only to match the road to the map and select it there.
void odrRoadDetails(Editor& e, OdrInspector& in, const XodrRoad& road) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  if (ImGui::BeginTable("header", 2, kOdrTableFlags)) {
    for (const OdrDetailRow& row : odrRoadRows(road)) odrDetailRow(row.label.c_str(), row.value);
    ImGui::EndTable();
  }
  if (odrHoveredSince(top)) in.highlight = {OdrHighlightRoad, road.id};

  separatorText("Links");
  odrLinkLine(in, "Predecessor", road.predecessor, 0);
  odrLinkLine(in, "Successor  ", road.successor, 1);

  // A zero id means there is no map road to select, and the button is left out.
  if (const uint32_t mapRoad = odrMapRoad(road, e.network)) {
    if (ImGui::SmallButton("Select it on the map")) {
      clearSelection(e);
      e.selected = ItemRef{ItemRoad, mapRoad, -1};
      // Not a new selection for the follow rule: the details stay.
      in.followed = e.selected;
    }
  }

  // The && keeps BeginTable from running under a closed header, so EndTable is reached only when a
  // table was really opened.
  if (ImGui::CollapsingHeader("Reference line (planView)") &&
      ImGui::BeginTable("planView", 6, kOdrTableFlags)) {
    for (const char* c : {"s", "x", "y", "hdg", "length", "type"}) ImGui::TableSetupColumn(c);
    ImGui::TableHeadersRow();
    for (const XodrGeometry& g : road.geometries) {
      ImGui::TableNextRow();
      odrCell(formatNumber(g.s, "%.2f"));
      // A geometry stores its start and length, not its end: s 20 with length 15.5 highlights 20
      // to 35.5.
      if (ImGui::IsItemHovered()) in.highlight = {OdrHighlightRange, road.id, g.s, g.s + g.length};
      odrCell(formatNumber(g.x, "%.2f"));
      odrCell(formatNumber(g.y, "%.2f"));
      // Radians to degrees, 180 / pi: a heading of 1.5708 shows as 90.0 deg.
      odrCell(formatNumber(g.hdg * 57.29578, "%.1f deg"));
      odrCell(formatNumber(g.length, "%.2f"));
      odrCell(odrGeometryTypeText(g));
    }
    ImGui::EndTable();
  }

  odrPolynomialTable(in, "Elevation", road.elevation, road);
  odrPolynomialTable(in, "Superelevation", road.superelevation, road);
  odrPolynomialTable(in, "Lane offset", road.laneOffset, road);

  if (ImGui::CollapsingHeader("Lane sections", ImGuiTreeNodeFlags_DefaultOpen)) {
    for (size_t i = 0; i < road.sections.size(); ++i) {
      const XodrLaneSection& section = road.sections[i];
      const double end = road.sectionEnd(section.s);
      const std::string label = odrSectionLabel(int32_t(i + 1), section.s, end);
      // The index serves as the node's id, not the label, so a section stays open or closed when
      // an edit changes the distances in its label.
      const bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(intptr_t(i)),
                                          ImGuiTreeNodeFlags_DefaultOpen, "%s", label.c_str());
      if (ImGui::IsItemHovered()) in.highlight = {OdrHighlightRange, road.id, section.s, end};
      // A closed node has pushed nothing, so TreePop must be skipped. The hover test stands above
      // this so that closed sections highlight too.
      if (!open) continue;
      // Every section uses the same table ids, "left" and "right"; the index on the id stack tells
      // them apart. It is popped before the tree node, in reverse order.
      ImGui::PushID(int(i));
      odrLaneTable(in, road, section, end, true);
      odrLaneTable(in, road, section, end, false);
      if (const XodrLane* centre = section.lane(0))
        ImGui::TextDisabled("%s", odrCentreLaneText(*centre).c_str());
      ImGui::PopID();
      ImGui::TreePop();
    }
  }

  // Only the part from "###" on makes the id, so the header keeps its open state when "Objects
  // (3)" becomes "Objects (4)".
  const std::string objects = "Objects (" + std::to_string(road.objects.size()) + ")###objects";
  if (ImGui::CollapsingHeader(objects.c_str()) && ImGui::BeginTable("objects", 6, kOdrTableFlags)) {
    for (const char* c : {"id", "type", "name", "s", "t", "size"}) ImGui::TableSetupColumn(c);
    ImGui::TableHeadersRow();
    for (const XodrObject* o : odrSortedObjects(road)) {
      ImGui::TableNextRow();
      odrCell(o->id);
      if (ImGui::IsItemHovered()) in.highlight = odrObjectHighlight(road, *o);
      odrCell(o->type);
      odrCell(o->name);
      odrCell(formatNumber(o->s, "%.1f"));
      odrCell(formatNumber(o->t, "%.2f"));
      odrCell(formatNumber(o->length, "%.1f") + " x " + formatNumber(o->width, "%.1f") + " x " +
              formatNumber(o->height, "%.1f"));
    }
    ImGui::EndTable();
  }

  const std::string signals = "Signals (" + std::to_string(road.signals.size()) + ")###signals";
  if (ImGui::CollapsingHeader(signals.c_str()) && ImGui::BeginTable("signals", 7, kOdrTableFlags)) {
    for (const char* c : {"id", "name", "type", "s", "t", "facing", "dynamic"})
      ImGui::TableSetupColumn(c);
    ImGui::TableHeadersRow();
    for (const XodrSignal* s : odrSortedSignals(road)) {
      ImGui::TableNextRow();
      odrCell(s->id);
      if (ImGui::IsItemHovered()) in.highlight = odrSignalHighlight(road, *s);
      odrCell(s->name);
      odrCell(s->country + " " + s->type + " " + s->subtype);
      odrCell(formatNumber(s->s, "%.1f"));
      odrCell(formatNumber(s->t, "%.2f"));
      odrCell(s->orientation);
      odrCell(s->dynamic ? "yes" : "no");
    }
    ImGui::EndTable();
  }
}

void odrJunctionDetails(OdrInspector& in, const XodrJunction& junction) {
  if (ImGui::BeginTable("header", 2, kOdrTableFlags)) {
    for (const OdrDetailRow& row : odrJunctionRows(junction))
      odrDetailRow(row.label.c_str(), row.value);
    ImGui::EndTable();
  }
  separatorText("Connections");
  if (ImGui::BeginTable("connections", 5, kOdrTableFlags)) {
    for (const char* c : {"id", "incoming", "connecting", "contact", "lane links"})
      ImGui::TableSetupColumn(c);
    ImGui::TableHeadersRow();
    for (const XodrConnection* c : odrSortedConnections(junction)) {
      ImGui::TableNextRow();
      odrCell(c->id);
      if (ImGui::IsItemHovered()) in.highlight = {OdrHighlightRoad, c->connectingRoad};
      ImGui::TableNextColumn();
      // Several connections can share a road, so the connection's id joins the hidden part: road
      // 12 in connection 3 gives "road 12##i3". The letters i and c separate the two buttons of
      // one row.
      const std::string incoming = "road " + c->incomingRoad + "##i" + c->id;
      if (ImGui::SmallButton(incoming.c_str())) in.goTo(OdrTarget::Road, c->incomingRoad);
      ImGui::TableNextColumn();
      const std::string connecting = "road " + c->connectingRoad + "##c" + c->id;
      // Read before the click may replace the details.
      const std::string target = c->connectingRoad;
      // The click is only noted here and acted on after the row's last cell, since the hover test
      // and the cells below still read this connection.
      const bool clicked = ImGui::SmallButton(connecting.c_str());
      if (ImGui::IsItemHovered()) in.highlight = {OdrHighlightRoad, target};
      odrCell(odrContactText(c->contact));
      odrCell(odrLaneLinkListText(*c));
      if (clicked) in.goTo(OdrTarget::Road, target);
    }
    ImGui::EndTable();
  }
  if (junction.controllers.empty()) return;
  separatorText("Controllers");
  // Sorts a copy, as the junction is const. Ids compare as text, so "10" comes before "9".
  std::vector<std::string> ids = junction.controllers;
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) bulletLine("controller %s", id.c_str());
}

// One selectable row of the list with text that may hold any characters;
// hovered tells whether the pointer rests on the row.
bool odrListRow(const std::string& id, const std::string& text, bool selected, bool& hovered) {
  // Every row's Selectable has the same label, "##row"; the id pushed here is what tells them
  // apart.
  ImGui::PushID(id.c_str());
  const ImVec2 at = ImGui::GetCursorPos();
  const bool clicked = ImGui::Selectable("##row", selected);
  hovered = ImGui::IsItemHovered();
  const ImVec2 after = ImGui::GetCursorPos();
  // Goes back to draw the text over the empty Selectable. As plain text it cannot affect the
  // widget's id, even if it contains "##".
  ImGui::SetCursorPos(at);
  ImGui::Text("%s", text.c_str());
  ImGui::SetCursorPos(after);
  ImGui::PopID();
  return clicked;
}

// Draws only the rows in view: a large file lists thousands.
void odrListSection(
    const char* id, const std::vector<OdrListRow>& rows, const std::vector<int32_t>& shown,
    const std::string& selected,
    const std::function<void(const std::string&, bool hovered, bool clicked)>& row) {
  // A road and a junction may have the same id, so the section's name goes onto the id stack
  // first.
  ImGui::PushID(id);
  ImGuiListClipper clipper;
  // Counts the rows that passed the filter. The clipper works out positions from one row height,
  // so all rows must be equally tall.
  clipper.Begin(int(shown.size()));
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      // shown holds indices into rows: with shown {4, 9}, the second visible line is rows[9].
      const OdrListRow& r = rows[size_t(shown[size_t(i)])];
      bool hovered = false;
      const bool clicked = odrListRow(r.id, r.text, r.id == selected, hovered);
      row(r.id, hovered, clicked);
    }
  ImGui::PopID();
}

void odrListPane(OdrInspector& in, float width) {
  ImGui::BeginChild("odrList", ImVec2(width, 0.0f), true);
  // Runs before either section is drawn, because both read the shown indices.
  odrFilterListRows(in);
  separatorText("Roads");
  odrListSection("roads", in.list.roads, in.list.shownRoads, in.selectedRoad,
                 [&in](const std::string& id, bool hovered, bool clicked) {
                   if (hovered) in.highlight = {OdrHighlightRoad, id};
                   if (clicked) {
                     in.selectedRoad = id;
                     // A pick clears the other kind, so one click leaves only one selection, and
                     // it unticks "Follow the selection".
                     in.selectedJunction.clear();
                     in.follow = false;
                   }
                 });
  separatorText("Junctions");
  // Hovering a junction row sets no highlight; only the click is used.
  odrListSection("junctions", in.list.junctions, in.list.shownJunctions, in.selectedJunction,
                 [&in](const std::string& id, bool, bool clicked) {
                   if (clicked) {
                     in.selectedJunction = id;
                     in.selectedRoad.clear();
                     in.follow = false;
                   }
                 });
  ImGui::EndChild();
}

}  // namespace

// Returns before any export work while the window is hidden, and creates the inspector state on
// first showing.
void Editor::uiOdrInspector() {
  if (!showOdrInspector) return;
  if (!odrInspector) odrInspector = std::make_shared<OdrInspector>();
  OdrInspector& in = *odrInspector;
  const double now = ImGui::GetTime();
  // The export comes before the follow step and the drawing, so both work on the newest result.
  if (odrExportDue(in, editCounter, now, ImGui::IsMouseDown(ImGuiMouseButton_Left)))
    reexportOdr(in, network, geoCache, editCounter, now);
  followOdrSelection(in, selected);

  // Reset before the window, so that a collapsed one keeps no stale highlight.
  in.highlight = OdrHighlight{};
  ImGui::SetNextWindowSize(ImVec2(720.0f, 560.0f), ImGuiCond_FirstUseEver);
  // ImGui requires End even when the window is collapsed and begin returns false.
  if (!beginWindow("OpenDRIVE inspector", &showOdrInspector)) {
    ImGui::End();
    return;
  }
  if (!in.map) {
    ImGui::TextColored(kOdrErrorColour, "%s",
                       in.error.empty() ? "Building..." : ("Export failed: " + in.error).c_str());
    ImGui::End();
    return;
  }
  ImGui::TextDisabled("%s", odrSummaryText(in.stats).c_str());
  ImGui::Checkbox("Follow the selection", &in.follow);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(160.0f);
  ImGui::InputTextWithHint("##filter", "find a road / junction id", in.filter, sizeof in.filter);

  // The list's width is the window's own, kept by the interface library.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID widthId = ImGui::GetID("##listWidth");
  const float avail = ImGui::GetContentRegionAvail().x;
  // Leaves 120 pixels for the splitter and details: with 700 available the list may take 80 to
  // 580. The inner max keeps the upper bound from falling below 80, which std::clamp does not
  // allow.
  float width =
      std::clamp(storage->GetFloat(widthId, kOdrListWidth), 80.0f, std::max(80.0f, avail - 120.0f));
  odrListPane(in, width);
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::InvisibleButton("##splitter", ImVec2(kOdrSplitterWidth, ImGui::GetContentRegionAvail().y));
  if (ImGui::IsItemHovered() || ImGui::IsItemActive())
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  // Tests active, not hovered, so a drag goes on when the pointer outruns the narrow strip. The
  // new width is stored as it is and clamped when read on the next frame.
  if (ImGui::IsItemActive()) width += ImGui::GetIO().MouseDelta.x;
  storage->SetFloat(widthId, width);
  ImGui::SameLine(0.0f, 0.0f);

  ImGui::BeginChild("odrDetails", ImVec2(0.0f, 0.0f), true);
  // Looked up by id on every draw, so no pointer outlives a re-export. An id the new map lacks
  // gives null and leads to the hint text.
  const XodrRoad* road = in.selectedRoad.empty() ? nullptr : in.map->road(in.selectedRoad);
  const XodrJunction* junction =
      road || in.selectedJunction.empty() ? nullptr : in.map->junction(in.selectedJunction);
  if (road)
    odrRoadDetails(*this, in, *road);
  else if (junction)
    odrJunctionDetails(in, *junction);
  else
    ImGui::TextDisabled("%s", "Pick a road or junction in the list, or select one on the map.");
  ImGui::EndChild();
  ImGui::End();
}

void Editor::drawOdrOverlay(ImDrawList* list) {
  if (!showOdrInspector || !odrInspector || !odrInspector->map) return;
  const OdrOverlayPlan plan = odrOverlayPlan(*odrInspector);
  auto colour = [](const OdrColour& c) { return IM_COL32(c.r, c.g, c.b, c.a); };
  std::vector<ImVec2> points;
  for (const OdrStroke& stroke : plan.strokes) {
    points.clear();
    // Points that have no place on the screen are skipped, and a stroke needs two remaining points
    // to be drawn.
    for (const vec3& p : stroke.points) {
      vec2 pixel;
      if (worldToScreen(p, pixel)) points.push_back(ImVec2(pixel.x, pixel.y));
    }
    if (points.size() >= 2)
      list->AddPolyline(points.data(), int(points.size()), colour(stroke.colour), ImDrawFlags_None,
                        stroke.width);
  }
  vec2 pixel;
  if (plan.marker && worldToScreen(plan.markerPoint, pixel)) {
    const ImVec2 at(pixel.x, pixel.y);
    // A ring around a filled dot; zero segments lets ImGui choose the count from the radius.
    list->AddCircle(at, 10.0f, colour(kOdrHighlightColour), 0, 3.0f);
    list->AddCircleFilled(at, 4.0f, colour(kOdrHighlightColour));
  }
}

}  // namespace tarvane
