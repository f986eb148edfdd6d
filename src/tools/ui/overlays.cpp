// What the viewport draws over the rendered map in screen space: handles,
// highlights, node markers, the gizmo, item outlines and cursor read-outs,
// on the interface's background list so that every window stays above.
#include "tools/overlays.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <glm/common.hpp>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_picking.h"
#include "editor/project_panel.h"
#include "tools/ui/ground_tools.h"
#include "tools/ui/select_tool.h"
#include "tools/ui/span_drag.h"

namespace tarvane {

namespace {

// Paints the editor's state over the map in one pass by drawOverlays, which projects map points
// with worldToScreen and adds shapes to ImGui's background list. Later shapes cover earlier ones,
// so the order of the calls is the stacking order. The first part runs in every mode apart from a
// few calls with their own test; after the early return come the handles, markers, gizmo and
// outlines that belong to editing. The small helpers draw one item each and give up quietly when
// it is missing or cannot be projected.
ImU32 col(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 iv(vec2 p) { return ImVec2(p.x, p.y); }

// Paints a marker that nodeMarkers has already worked out: shape, size and colours all come from
// m, so a change of rule belongs there and not here.
void drawNodeMarker(ImDrawList* list, const NodeMarker& m) {
  const ImVec2 c = iv(m.pixel);
  // Drawn first so that the marker covers the upper end of the line.
  if (m.plumb) list->AddLine(c, iv(m.foot), col(kPlumbLine), 1.0f);
  const float r = m.radius;
  switch (m.shape) {
    case MarkerNone:
      break;
    case MarkerBar:
      // The strokes share the same two ends and differ in width and colour, so a later, narrower
      // one leaves the earlier showing as a border.
      for (int32_t i = 0; i < m.barStrokes; ++i)
        list->AddLine(iv(m.barA), iv(m.barB), col(m.bar[size_t(i)].colour), m.bar[size_t(i)].width);
      break;
    case MarkerCircle:
      list->AddCircleFilled(c, r, col(m.fill));
      list->AddCircle(c, r, col(m.outline), 0, m.thickness);
      break;
    case MarkerSquare:
      list->AddRectFilled(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), col(m.fill));
      list->AddRect(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), col(m.outline), 0.0f, 0,
                    m.thickness);
      // Only square markers carry this inner ring, at 0.55 of the marker's size: 5.5 pixels for a
      // radius of 10.
      if (m.roundabout) list->AddCircle(c, 0.55f * r, col(m.outline), 0, m.thickness);
      break;
  }
  // Stands outside the switch, so a merge target gets its ring whatever its shape, MarkerNone
  // included.
  if (m.target) list->AddCircle(c, r + 6.0f, col(kTargetGreen), 0, 2.0f);
}

// A round gizmo part: the disc, its outline and arrowheads at `reach` along
// the given directions; the caller draws its lines.
void drawGizmoDisc(ImDrawList* list, vec2 centre, float radius, bool hovered, float reach,
                   const std::vector<vec2>& directions) {
  const GizmoColours g = gizmoColours(hovered);
  list->AddCircleFilled(iv(centre), radius, col(g.fill));
  list->AddCircle(iv(centre), radius, col(g.ink), 0, 1.8f);
  // Directions are in screen space, where y grows downward, and should have length 1 so that reach
  // is in pixels.
  for (const vec2 d : directions) drawArrowhead(list, centre + d * reach, d, col(g.ink));
}

void drawGizmo(const Editor& e, ImDrawList* list, vec2 handle, vec2 knob) {
  // These are filled by the calls in the condition below; the && chain stops at the first failure,
  // so the line is drawn only with all four set.
  vec3 a, b;
  vec2 pa, pb;
  if (e.handleBar(e.selected, a, b) && e.worldToScreen(a, pa) && e.worldToScreen(b, pb))
    list->AddLine(iv(pa), iv(pb), IM_COL32(255, 255, 255, 90), 2.0f);
  // The stem goes before the two discs, which then cover its ends.
  list->AddLine(iv(handle), iv(knob), IM_COL32(255, 255, 255, 150), 1.5f);

  // A gizmoHover of 1 is the move disc at the handle and 2 the raise knob; only the part under the
  // pointer takes the hovered colours.
  const bool moveHot = e.gizmoHover == 1;
  drawGizmoDisc(list, handle, 13.0f, moveHot, 8.5f,
                {vec2(1.0f, 0.0f), vec2(-1.0f, 0.0f), vec2(0.0f, 1.0f), vec2(0.0f, -1.0f)});
  const ImU32 moveInk = col(gizmoColours(moveHot).ink);
  list->AddLine(ImVec2(handle.x - 6.5f, handle.y), ImVec2(handle.x + 6.5f, handle.y), moveInk,
                1.6f);
  list->AddLine(ImVec2(handle.x, handle.y - 6.5f), ImVec2(handle.x, handle.y + 6.5f), moveInk,
                1.6f);

  const bool raiseHot = e.gizmoHover == 2;
  drawGizmoDisc(list, knob, 11.0f, raiseHot, 7.5f, {vec2(0.0f, -1.0f), vec2(0.0f, 1.0f)});
  list->AddLine(ImVec2(knob.x, knob.y - 5.5f), ImVec2(knob.x, knob.y + 5.5f),
                col(gizmoColours(raiseHot).ink), 1.6f);
}

void drawDecalOutline(const Editor& e, ImDrawList* list, uint32_t id) {
  const Decal* decal = e.network.findDecal(id);
  std::array<vec3, 4> corners;
  if (!decal || !decalOutline(e.network, e.geoCache, *decal, corners)) return;
  ImVec2 px[4];
  for (size_t i = 0; i < 4; ++i) {
    vec2 p;
    // One corner that cannot be projected drops the whole outline, since three corners would draw
    // a false shape.
    if (!e.worldToScreen(corners[i], p)) return;
    px[i] = iv(p);
  }
  // Only the primary selection counts here, so an item that is both hovered and selected is
  // outlined twice in the same colour.
  const bool primary = e.selected.kind == ItemDecal && e.selected.id == id;
  list->AddPolyline(px, 4, col(itemOutlineColour(primary, e.tool == ToolDelete)),
                    ImDrawFlags_Closed, 2.0f);
}

void drawSignOutline(const Editor& e, ImDrawList* list, uint32_t id) {
  const Sign* sign = e.network.findSign(id);
  vec3 pos, facing;
  if (!sign || !e.signPose(*sign, pos, facing)) return;
  // Two heights on the sign, 1.6 and 2.7 above its position, are projected, and the square's size
  // comes from their distance on screen, so it shrinks as the view moves away.
  vec2 low, high;
  if (!e.worldToScreen(pos + vec3(0.0f, 1.6f, 0.0f), low) ||
      !e.worldToScreen(pos + vec3(0.0f, 2.7f, 0.0f), high))
    return;
  const float half = signOutlineHalfSize(low, high);
  const vec2 mid = (low + high) * 0.5f;
  const bool primary = e.selected.kind == ItemSign && e.selected.id == id;
  list->AddRect(ImVec2(mid.x - half, mid.y - half), ImVec2(mid.x + half, mid.y + half),
                col(itemOutlineColour(primary, e.tool == ToolDelete)), 0.0f, 0, 2.0f);
}

void drawRoadCursor(const Editor& e, const RoadDrawState& s, ImDrawList* list) {
  const ImU32 green = col(kTargetGreen);
  vec2 c;
  if (e.worldToScreen(s.drawCursor, c)) {
    // A small white ring means the cursor is over nothing to connect to; a larger green one means
    // it has found an item.
    if (s.drawHover.kind == ItemNone)
      list->AddCircle(iv(c), 8.0f, IM_COL32(255, 255, 255, 200), 0, 2.0f);
    else
      list->AddCircle(iv(c), 11.0f, green, 0, 2.0f);
    if (s.drawHover.kind == ItemRoad)
      list->AddText(ImVec2(c.x + 14.0f, c.y - 22.0f), green, "split & connect");
    const std::string height = drawHeightLabel(s.drawing, s.drawHeight);
    if (!height.empty())
      list->AddText(ImVec2(c.x + 14.0f, c.y + 4.0f), IM_COL32_WHITE, height.c_str());
    const std::string readout = drawReadout(e.network, e.geoCache, s.drawing, s.drawFrom,
                                            s.drawRoad, s.drawPoints, s.drawCursor);
    if (!readout.empty()) {
      const ImVec2 size = ImGui::CalcTextSize(readout.c_str());
      list->AddRectFilled(ImVec2(c.x + 14.0f, c.y + 4.0f),
                          ImVec2(c.x + size.x + 20.0f, c.y + 24.0f), IM_COL32(0, 0, 0, 150));
      list->AddText(ImVec2(c.x + 17.0f, c.y + 6.0f), IM_COL32_WHITE, readout.c_str());
    }
  }
  // Outside the projection test above, so the points placed so far stay visible when the cursor is
  // off screen. They need a drawing in progress whose start node still exists.
  if (!s.drawing || !e.network.findNode(s.drawFrom)) return;
  for (const vec3& p : s.drawPoints) {
    vec2 px;
    if (e.worldToScreen(p, px)) list->AddCircleFilled(iv(px), 5.0f, IM_COL32(255, 200, 80, 255));
  }
}

}  // namespace

// Called once the map is rendered; the topology scope lasts until the function returns, by the
// early return as well.
void Editor::drawOverlays() {
  const TopologyScope topology(network);
  ImDrawList* list = ImGui::GetBackgroundDrawList();

  // In this order, each once its tool exists: the neighbour maps; in the
  // edit mode the lane and infrastructure tools' feedback; the traffic,
  // directions, speed limit and route overlays; finding markers and the
  // comparison.
  if (projectOpen(*this) && activeMap >= 0) drawNeighbourMaps(list);
  if (mode == ModeEdit) drawToolOverlays(list);
  if (mode == ModeEdit) drawSpanHandles(*this, list);
  drawTrafficOverlay(list);
  drawDirectionsOverlay(list);
  drawSpeedLimits(list);
  drawRoutesOverlay(list);
  drawFindingMarkers(list);
  drawCompareOverlay(list);
  drawSnapGuide(list);
  // Called in every mode, as it returns by itself when the measure tool is off.
  drawMeasure(list);
  drawJunctionBadges(list);
  drawFixPreview(list);
  drawOdrOverlay(list);
  // Then the scenario overlay, the north arrow and marking ids; and, in
  // every mode, the lane chevrons of the selected road.
  if (mode == ModeEdit && tool == ToolScenarios) drawScenarioOverlay(list);
  drawNorthArrow(list);
  drawMarkingHighlight(list);
  if (selected.kind == ItemRoad || selected.kind == ItemCurvePoint) {
    if (const Road* road = network.findRoad(selected.id)) {
      for (int32_t i = 0; i < int32_t(road->profile.lanes.size()); ++i) {
        const int32_t type = road->profile.lanes[size_t(i)].type;
        // Bus and bike lanes are named separately so that they get chevrons even if their type is
        // not flagged as traffic. The huge range takes in the lane's whole length.
        if (laneType(type)->traffic || type == LaneBus || type == LaneBike)
          drawLaneArrows(list, road->id, i, -1e9f, 1e9f, IM_COL32(255, 255, 255, 225), 2.5f);
      }
    }
  }

  // Nothing below this is drawn outside the edit mode.
  if (mode != ModeEdit) return;

  // Road handles: the selected road, then each other road with a selected
  // curve point, emphasised.
  const bool roadPrimary = selected.kind == ItemRoad || selected.kind == ItemCurvePoint;
  if (roadPrimary) drawRoadHandles(selected.id, true);
  // Keeps each road to one call: three selected points on road 7 and one on road 9 give two calls,
  // and the primary road is skipped because its handles are already drawn.
  std::vector<uint32_t> handled;
  for (const ItemRef& item : selection) {
    if (item.kind != ItemCurvePoint || (roadPrimary && item.id == selected.id)) continue;
    if (std::find(handled.begin(), handled.end(), item.id) != handled.end()) continue;
    handled.push_back(item.id);
    drawRoadHandles(item.id, true);
  }

  for (const uint32_t id : selectedRoadIds()) {
    const RoadGeo* geo = geoCache.findRoad(id);
    if (!geo) continue;
    std::vector<ImVec2> points;
    points.reserve(geo->curve.frames.size());
    for (const CurveFrame& f : geo->curve.frames) {
      vec2 p;
      if (worldToScreen(f.pos + vec3(0.0f, 0.2f, 0.0f), p)) points.push_back(iv(p));
    }
    // Points that could not be projected were left out, so the line needs at least two that
    // remain.
    if (points.size() >= 2)
      list->AddPolyline(points.data(), int(points.size()), IM_COL32(255, 255, 255, 225),
                        ImDrawFlags_None, 3.0f);
  }

  if (boxSelecting) {
    // Taken per axis, so the box is right whichever way it is dragged: a start at (300, 200) and a
    // pointer at (100, 250) give corners (100, 200) and (300, 250).
    const vec2 lo = glm::min(boxStart, mousePos), hi = glm::max(boxStart, mousePos);
    list->AddRectFilled(iv(lo), iv(hi), IM_COL32(120, 210, 255, 40));
    list->AddRect(iv(lo), iv(hi), IM_COL32(120, 210, 255, 220), 0.0f, 0, 1.5f);
  }

  // Hovered handles use the plain style and are skipped for the selected id, so they do not paint
  // over the emphasised ones.
  if ((hover.kind == ItemRoad || hover.kind == ItemCurvePoint) && hover.id != selected.id)
    drawRoadHandles(hover.id, false);

  vec2 handle, knob;
  // Asked before the markers are built because their state includes whether the gizmo is shown.
  // The two positions are used only when this is true.
  const bool gizmo = gizmoAnchor(handle, knob);
  NodeMarkerState state;
  state.hover = hover.ref();
  // A merge target counts only during a drag; 0 stands for none.
  state.mergeTarget = drag.active ? drag.mergeTarget : 0;
  state.deleteTool = tool == ToolDelete;
  state.gizmoShown = gizmo;
  for (const NodeMarker& m : nodeMarkers(pickScene(*this), state)) drawNodeMarker(list, m);

  // After the markers, so that the gizmo stays on top of the node it moves.
  if (gizmo) drawGizmo(*this, list, handle, knob);

  if (hover.kind == ItemDecal) drawDecalOutline(*this, list, hover.id);
  if (selected.kind == ItemDecal) drawDecalOutline(*this, list, selected.id);
  if (hover.kind == ItemSign) drawSignOutline(*this, list, hover.id);
  if (selected.kind == ItemSign) drawSignOutline(*this, list, selected.id);

  drawGroundToolOverlays(*this, list);
  // Hidden while a window has the mouse, as a click there would not place a point.
  if (tool == ToolRoads && roadsMode == RoadsDraw && !uiHasMouse)
    drawRoadCursor(*this, roadDraw, list);
}

}  // namespace tarvane
