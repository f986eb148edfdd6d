// The viewport feedback of the Lanes tool and of the infrastructure items:
// lanes, areas, width points, painted stretches, previews and the join source.
#include "tools/lane_overlays.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "editor/editor.h"
#include "model/enums.h"
#include "tools/lane_directions.h"
#include "tools/lanes_tool.h"

namespace tarvane {

namespace {

// Turns editor state into lines, discs and labels over the 3D view. Editor::drawToolOverlays is
// the entry point: it picks the helpers by tool and mode, and their order is the stacking order,
// later ones on top. Helpers that draw on a road look up the road and its cached geometry and draw
// nothing if either is missing. They choose a stretch and a colour, then mostly go through the
// Editor's line members, which build world points along the road's curve. Those lines end in
// lanePolyline, which projects them to pixels.
ImU32 laneCol(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImU32 laneColAlpha(Rgba c, uint8_t a) { return IM_COL32(c.r, c.g, c.b, a); }
ImVec2 lanePx(vec2 p) { return ImVec2(p.x, p.y); }

// Projects a world polyline, leaving out points that do not project.
void lanePolyline(const Editor& e, ImDrawList* list, const std::vector<vec3>& points, ImU32 colour,
                  float thickness, bool closed = false) {
  std::vector<ImVec2> pixels;
  pixels.reserve(points.size());
  for (const vec3& p : points) {
    vec2 px;
    // A point that fails to project is dropped and its neighbours are joined directly: if B fails
    // in A, B, C, the line runs from A to C.
    if (e.worldToScreen(p, px)) pixels.push_back(lanePx(px));
  }
  if (pixels.size() >= 2)
    list->AddPolyline(pixels.data(), int(pixels.size()), colour,
                      closed ? ImDrawFlags_Closed : ImDrawFlags_None, thickness);
}

// Text on a dark rounded box, wrapped at 320 px.
void drawLabel(ImDrawList* list, ImVec2 pos, ImU32 colour, const char* text) {
  // Measuring and drawing must use the same wrap width, or the box would not fit the text. The
  // padding lies outside pos, so the text itself starts exactly at pos.
  const float wrap = 320.0f;
  const ImVec2 size = ImGui::CalcTextSize(text, nullptr, false, wrap);
  list->AddRectFilled(ImVec2(pos.x - 6.0f, pos.y - 4.0f),
                      ImVec2(pos.x + size.x + 6.0f, pos.y + size.y + 4.0f),
                      IM_COL32(12, 12, 14, 200), 4.0f);
  list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), pos, colour, text, nullptr, wrap);
}

// A disc with a ring.
void laneDisc(ImDrawList* list, vec2 at, float radius, ImU32 fill, ImU32 ring) {
  list->AddCircleFilled(lanePx(at), radius, fill);
  list->AddCircle(lanePx(at), radius, ring, 0, 2.0f);
}

// Outlines the hovered and the selected area. The selected one comes second and so lies on top. An
// area that is both is drawn white in both passes, because the colour depends on the id and not on
// which pass it is; for the same reason the Delete tool's red does not reach a selected area.
void drawAreas(Editor& e, ImDrawList* list) {
  for (const ItemRef item : {e.hover.ref(), e.selected}) {
    if (item.kind != ItemArea) continue;
    const auto it = std::find_if(e.network.areas.begin(), e.network.areas.end(),
                                 [&](const Area& a) { return a.id == item.id; });
    // The reference may name an area that is no longer in the network; it is then skipped.
    if (it == e.network.areas.end()) continue;
    const bool isSelected = e.selected.kind == ItemArea && e.selected.id == item.id;
    const Rgba c = isSelected ? kSelectedWhite : e.tool == ToolDelete ? kDeleteRed : kHoverGrey;
    e.drawAreaOutline(list, it->road, it->pts, true, laneCol(c), 3.0f);
  }
}

// Shows the area being drawn: the placed corners, the hovered spot as a provisional next corner,
// and a faint line back to the start.
void drawDraftOutline(Editor& e, ImDrawList* list) {
  const AreaDraft& d = e.lanes.areaDraft;
  if (e.tool != ToolLanes || e.lanes.lanesMode != LanesAreas) return;
  if (d.points.empty() && !d.hoverValid) return;
  std::vector<vec2> outline = d.points;
  if (d.hoverValid) outline.push_back(d.hover);
  // Before the draft has a road of its own, the road of the hovered lane carries the outline.
  const uint32_t road = d.road != 0 ? d.road : e.lanes.laneHover.id;
  const Road* r = e.network.findRoad(road);
  const RoadGeo* geo = r ? e.geoCache.findRoad(road) : nullptr;
  if (!geo) return;
  e.drawAreaOutline(list, road, outline, false, laneCol(kPreviewGreen), 2.5f);
  // The closing edge needs three points, and the hovered spot counts: two placed corners and a
  // valid hover are enough.
  if (outline.size() >= 3)
    e.drawAreaOutline(list, road, {outline.back(), outline.front()}, false,
                      laneColAlpha(kPreviewGreen, 110), 1.5f);
  // This loops over the placed corners alone, so the hovered spot gets no disc. A corner's x is
  // the distance along the road and its y the sideways offset.
  for (size_t i = 0; i < d.points.size(); ++i) {
    const vec2 st = d.points[i];
    vec2 px;
    if (!e.worldToScreen(
            geo->curve.pointAt(st.x, st.y, r->profile.laneHeightAt(st.x, st.y) + 0.08f), px))
      continue;
    // The first corner grows from 4.5 to 7 px as soon as the closing line appears, which marks
    // where the outline ends.
    const float radius = i == 0 && outline.size() >= 3 ? 7.0f : 4.5f;
    list->AddCircleFilled(lanePx(px), radius, laneCol(kPreviewGreen));
  }
}

// Shows both edges of the edited lane with their width points, plus the width at the hovered spot.
// The edge under the mouse is drawn stronger.
void drawWidthEdit(Editor& e, ImDrawList* list) {
  const WidthEdit& w = e.lanes.widthEdit;
  const Road* r = e.network.findRoad(w.road);
  const RoadGeo* geo = r ? e.geoCache.findRoad(w.road) : nullptr;
  if (!geo || w.lane < 0 || size_t(w.lane) >= r->profile.lanes.size()) return;
  const Profile& p = r->profile;
  for (const int32_t side : {-1, 1}) {
    // Lane i has boundary i on side -1 and boundary i + 1 on side 1, so lane 2 is edited through
    // boundaries 2 and 3.
    const int32_t b = w.lane + (side > 0 ? 1 : 0);
    const bool hoveredSide = side == w.side;
    // The huge range stands for the whole road.
    e.drawBoundaryLine(list, w.road, -1e9f, 1e9f, b, nullptr,
                       hoveredSide ? laneCol(kHoverGrey) : laneColAlpha(kHoverGrey, 110),
                       hoveredSide ? 2.5f : 1.5f);
    // shape may hold fewer entries than there are boundaries. Such an edge has no points to show,
    // but its line is already drawn.
    if (size_t(b) >= p.shape.size()) continue;
    for (const WidthPoint& wp : p.shape[size_t(b)]) {
      const float t = p.boundaryAt(b, wp.s);
      vec2 px;
      if (!e.worldToScreen(geo->curve.pointAt(wp.s, t, p.laneHeightAt(wp.s, t) + 0.08f), px))
        continue;
      // The hovered point is found by its place along the road, not by an index: with w.s at
      // 40.00, a point at 40.04 is lit and one at 40.06 is not.
      const bool under = hoveredSide && w.onPoint && std::abs(wp.s - w.s) <= 0.05f;
      if (under)
        laneDisc(list, px, 7.5f, laneCol(kOverlayWhite), laneCol(kOverlayInk));
      else
        laneDisc(list, px, 5.5f, IM_COL32(12, 12, 14, 235), laneCol(kOverlayWhite));
    }
  }
  // The ring and the width appear just on a free spot of the edge, not on an existing point or
  // during a drag.
  if (w.hover && !w.onPoint && !w.dragging) {
    const int32_t b = w.lane + (w.side > 0 ? 1 : 0);
    const float t = p.boundaryAt(b, w.s);
    vec2 px;
    if (e.worldToScreen(geo->curve.pointAt(w.s, t, p.laneHeightAt(w.s, t) + 0.08f), px)) {
      list->AddCircle(lanePx(px), 6.0f, laneCol(kPreviewGreen), 0, 2.0f);
      char text[32];
      // This is the full width of the lane at that spot, not the offset of the edge: a lane 3.5
      // wide reads "3.50 m".
      std::snprintf(text, sizeof text, "%.2f m", double(p.laneWidthAt(w.lane, w.s)));
      drawLabel(list, ImVec2(px.x + 12.0f, px.y - 10.0f), laneCol(kPreviewGreen), text);
    }
  }
}

// Shows the boundary under the brush, the stretches already painted on it and the current stroke
// with its length.
void drawPaint(Editor& e, ImDrawList* list) {
  const LanesState& st = e.lanes;
  // A running stroke takes precedence over the hover, so the overlay stays on the stroke's
  // boundary even if the mouse drifts to another one.
  const PaintStroke& k = st.paintStroke.active ? st.paintStroke : st.paintHover;
  const Road* r = e.network.findRoad(k.road);
  const RoadGeo* geo = r ? e.geoCache.findRoad(k.road) : nullptr;
  if (!geo || k.boundary < 0 || size_t(k.boundary) >= r->profile.marks.size()) return;
  e.drawBoundaryLine(list, k.road, -1e9f, 1e9f, k.boundary, nullptr, laneColAlpha(kHoverGrey, 150),
                     2.0f);
  // spans is checked separately from marks because the range check above covers marks alone.
  if (size_t(k.boundary) < r->profile.spans.size())
    for (const MarkSpan& span : r->profile.spans[size_t(k.boundary)])
      e.drawBoundaryLine(list, k.road, span.s0, span.s1, k.boundary, nullptr,
                         laneCol(kPaintedStretch), 3.0f);
  // A stroke that still counts as a click gets no stretch and no label.
  if (!st.paintStroke.active || strokeIsClick(k)) return;
  // A stroke may run against the road's direction: from s0 = 80 to s1 = 30 it is drawn over 30 to
  // 80. The label sits at s1, here 30, and reads 50 m.
  e.drawBoundaryLine(list, k.road, std::min(k.s0, k.s1), std::max(k.s0, k.s1), k.boundary, nullptr,
                     laneCol(kPreviewGreen), 5.0f);
  const float t = r->profile.boundaryAt(k.boundary, k.s1);
  vec2 px;
  if (!e.worldToScreen(geo->curve.pointAt(k.s1, t, r->profile.laneHeightAt(k.s1, t) + 0.1f), px))
    return;
  char text[96];
  if (st.paintRoadLine)
    std::snprintf(text, sizeof text, "%s", "back to the road's line");
  else
    std::snprintf(text, sizeof text, "%.0f m %s", double(std::abs(k.s1 - k.s0)),
                  markingName(st.paintMarking));
  drawLabel(list, ImVec2(px.x + 14.0f, px.y - 10.0f), laneCol(kPreviewGreen), text);
}

// The dot at the hovered lane's centre with the preview's note or message.
void drawPreviewDot(Editor& e, ImDrawList* list, const LanePreview& pv, float radius, vec3 at) {
  // A valid preview shows its note in amber, an invalid one its message in red. Empty text gives
  // the dot alone, without an empty box.
  vec2 px;
  if (!e.worldToScreen(at, px)) return;
  list->AddCircleFilled(lanePx(px), radius, laneCol(pv.valid ? kPreviewGreen : kPreviewRed));
  const ImVec2 label(px.x + 14.0f, px.y - 10.0f);
  if (pv.valid && !pv.note.empty())
    drawLabel(list, label, laneCol(kNoteAmber), pv.note.c_str());
  else if (!pv.valid && !pv.message.empty())
    drawLabel(list, label, laneCol(kPreviewRed), pv.message.c_str());
}

// Draws the boundaries as they would be after the change, around the hovered spot. An invalid
// preview shows just the dot and its message.
void drawChangePreview(Editor& e, ImDrawList* list) {
  const LanePreview& pv = e.lanes.lanePreview;
  const Road* r = e.network.findRoad(pv.road);
  const RoadGeo* geo = r ? e.geoCache.findRoad(pv.road) : nullptr;
  if (!geo) return;
  if (pv.valid) {
    const float w = changePreviewWindow(e.lanes.taperLength);
    // The window is cut at the setbacks so the lines stay out of the junctions: with w = 60, pv.s
    // = 40 and a start setback of 10, it runs from 10 to 100 on a long road.
    const float s0 = std::max(pv.s - w, geo->startSetback);
    const float s1 = std::min(pv.s + w, geo->curve.length - geo->endSetback);
    // n lanes have n + 1 boundaries, hence the <=. The count comes from the proposed profile,
    // which need not have as many lanes as the road has now.
    for (int32_t b = 0; b <= int32_t(pv.profile.lanes.size()); ++b)
      e.drawBoundaryLine(list, pv.road, s0, s1, b, &pv.profile, laneCol(kPreviewGreen), 2.5f);
  }
  const CurveFrame f = geo->curve.frameAt(pv.s);
  // The dot uses the road's present profile, so it sits on the lane as it is now and not as it
  // would become.
  const float t = r->profile.laneCenterOffset(pv.lane, pv.s);
  drawPreviewDot(e, list, pv, 5.0f, f.pos + f.lateral * t + vec3(0.0f, 0.3f, 0.0f));
}

// Draws the ramp's curve and, except for a lane split, the line of the extra lane beside the road.
void drawRampPreview(Editor& e, ImDrawList* list) {
  const LanesState& st = e.lanes;
  const LanePreview& pv = st.lanePreview;
  // The check for an empty curve also protects the front() and back() calls further down.
  if (pv.road == 0 || pv.curve.empty()) return;
  const ImU32 colour = laneCol(pv.valid ? kPreviewGreen : kPreviewRed);
  // The copy is lifted 0.3 for drawing, while pv.curve stays as it is because its ends are
  // measured against the road below.
  std::vector<vec3> raised = pv.curve;
  for (vec3& p : raised) p.y += 0.3f;
  lanePolyline(e, list, raised, colour, 4.0f);
  const Road* r = e.network.findRoad(pv.road);
  const RoadGeo* geo = r ? e.geoCache.findRoad(pv.road) : nullptr;
  const bool entrance = st.ramp.kind == Entrance;
  if (geo && st.ramp.kind != LaneSplit) {
    // An entrance meets the road at the last point of its curve, the other kinds leave it at the
    // first.
    const vec3 end = entrance ? pv.curve.back() : pv.curve.front();
    float offset = 0.0f;
    // Fills offset with the sideways distance of the curve's end from the road, so that the extra
    // lane's line continues from where the ramp touches.
    geo->curve.project(end, nullptr, &offset);
    const float l = r->profile.laneWidthAt(pv.lane, pv.s);
    const float reach = standardTaperLength(l) + st.ramp.laneLength;
    const float k = r->laneDirection(pv.lane) < 0 ? -1.0f : 1.0f;
    // The extra lane lies after the ramp for an entrance and before it otherwise, seen in driving
    // direction. With pv.s = 300 and a reach of 100, a forward lane gives 300 to 400 for an
    // entrance and 200 to 300 for an exit; a backward lane swaps the two.
    const float other = entrance ? pv.s + k * reach : pv.s - k * reach;
    e.drawOffsetLine(list, pv.road, std::min(pv.s, other), std::max(pv.s, other), offset, colour,
                     4.0f);
  }
  const vec3 gore = entrance ? pv.curve.back() : pv.curve.front();
  drawPreviewDot(e, list, pv, 6.0f, gore + vec3(0.0f, 0.3f, 0.0f));
}

// Rings the node at the chosen end of the source road: b when atEnd is set, otherwise a. A road or
// node that cannot be found draws nothing.
void drawJoinSource(Editor& e, ImDrawList* list) {
  const JoinSource& j = e.lanes.joinSource;
  const Road* r = e.network.findRoad(j.road);
  const Node* n = r ? e.network.findNode(j.atEnd ? r->b : r->a) : nullptr;
  vec2 px;
  if (!n || !e.worldToScreen(n->pos, px)) return;
  list->AddCircle(lanePx(px), 12.0f, laneCol(kPreviewGreen), 0, 2.5f);
  list->AddText(ImVec2(px.x + 16.0f, px.y - 8.0f), laneCol(kPreviewGreen), "joins...");
}

// Selection wins over the Delete tool's red, so a selected item keeps its own colour there.
Rgba infraColour(const Editor& e, bool isSelected, Rgba selectedColour) {
  if (isSelected) return selectedColour;
  return e.tool == ToolDelete ? kDeleteRed : kHoverGrey;
}

// Marks the hovered, then the selected pier, barrier or tunnel. Other item kinds fall through
// without drawing.
void drawInfrastructure(Editor& e, ImDrawList* list) {
  for (const ItemRef item : {e.hover.ref(), e.selected}) {
    const bool isSelected = item == e.selected;
    if (item.kind == ItemPier) {
      for (const Pier& pier : e.network.piers) {
        if (pier.id != item.id) continue;
        vec3 top, foot, tangent, lateral;
        float radius = 0.0f;
        // The id has already matched, so a pier without a pose ends the search.
        if (!e.pierPose(pier, top, foot, tangent, lateral, radius)) break;
        // The half width is at least 0.7 so that a thin pier keeps a visible frame: a radius of
        // 0.4 is drawn as 0.7, one of 1.2 stays.
        const vec3 flat = planSide(tangent) * std::max(0.7f, radius);
        // The corners go round the rectangle, along the top and back along the foot. Another order
        // would make the closed line cross itself.
        lanePolyline(e, list, {top - flat, top + flat, foot + flat, foot - flat},
                     laneCol(infraColour(e, isSelected, kOverlayInk)), 2.0f, true);
      }
    } else if (item.kind == ItemBarrier) {
      for (const Barrier& b : e.network.barriers) {
        if (b.id != item.id) continue;
        e.drawBarrierLine(list, b.road, std::min(b.s0, b.s1), std::max(b.s0, b.s1), b,
                          laneCol(infraColour(e, isSelected, kSelectedWhite)), 3.0f);
      }
    } else if (item.kind == ItemTunnel) {
      for (const TunnelGeo& tube : e.geoCache.tunnels) {
        if (tube.id != item.id) continue;
        std::vector<vec3> crown = tube.axis;
        // Lifting the axis by the radius traces the top of the tube instead of its middle.
        for (vec3& p : crown) p.y += tube.radius;
        lanePolyline(e, list, crown, laneCol(infraColour(e, isSelected, kOverlayInk)), 3.0f);
      }
    }
  }
}

// The first click of a two-click placement, and in the Tunnels tool the
// tunnel it would make up to the hovered spot of the same road.
void drawPendingSpan(Editor& e, ImDrawList* list) {
  const PendingSpan& p = e.pendingSpan;
  // These tools share pendingSpan, so the dot of the first click looks the same in each of them.
  const bool twoClickTool = e.tool == ToolPiers || e.tool == ToolBarriers ||
                            e.tool == ToolTunnels || e.tool == ToolTraffic;
  const RoadGeo* geo = e.network.findRoad(p.road) ? e.geoCache.findRoad(p.road) : nullptr;
  if (!twoClickTool || !p.active || !geo) return;
  vec2 px;
  if (e.worldToScreen(geo->curve.pointAt(p.s, p.t, 0.3f), px))
    list->AddCircleFilled(lanePx(px), 6.0f, laneCol(kPreviewGreen));
  // Distances along different roads cannot be compared, so the stretch needs the mouse on the road
  // of the first click, either on the road itself or on one of its lanes.
  if (e.tool != ToolTunnels || e.hover.id != p.road ||
      (e.hover.kind != ItemRoad && e.hover.kind != ItemLane))
    return;
  const float length = std::abs(e.hover.s - p.s);
  // The second click may lie before the first, hence the min and max. The line turns green from 4
  // m on: 3.9 m is red, 4.0 m is green.
  e.drawCentreLine(list, p.road, std::min(p.s, e.hover.s), std::max(p.s, e.hover.s),
                   laneCol(length >= 4.0f ? kPreviewGreen : kPreviewRed), 5.0f);
  if (!e.worldToScreen(geo->curve.pointAt(e.hover.s, 0.0f, 0.0f), px)) return;
  char text[48];
  std::snprintf(text, sizeof text, "tunnel %.0f m", double(length));
  list->AddText(ImVec2(px.x + 14.0f, px.y - 20.0f), laneCol(kPreviewGreen), text);
}

// Every traffic lane of the road, whole or over the last 45 m before the
// node when arriving there.
void drawTrafficLanes(Editor& e, ImDrawList* list, uint32_t road, uint32_t node, ImU32 colour) {
  const Road* r = e.network.findRoad(road);
  const RoadGeo* geo = r ? e.geoCache.findRoad(road) : nullptr;
  if (!geo) return;
  const float startS = geo->startSetback, endS = geo->curve.length - geo->endSetback;
  for (int32_t i = 0; i < int32_t(r->profile.lanes.size()); ++i) {
    const ProfileLane& lane = r->profile.lanes[size_t(i)];
    // Lanes whose type carries no traffic are left out.
    if (!laneType(lane.type)->traffic) continue;
    if (node == 0) {
      e.drawLaneWithArrows(list, road, i, -1e9f, 1e9f, colour);
    } else if (r->b == node && lane.dir > 0) {
      // Lanes with a positive dir run towards b and arrive at the end of the road; those with a
      // negative dir run towards a and arrive at its start. A lane with dir 0 therefore shows just
      // in the whole-road case.
      e.drawLaneWithArrows(list, road, i, endS - 45.0f, endS, colour);
    } else if (r->a == node && lane.dir < 0) {
      e.drawLaneWithArrows(list, road, i, startS, startS + 45.0f, colour);
    }
  }
}

// Draws a turn as a cubic Bezier curve from the end of the arriving road to the start of the
// leaving one, with an arrowhead and a word for its state. If either end point cannot be found,
// nothing is drawn.
void drawMovementCurve(Editor& e, ImDrawList* list, const TrafficHighlight& h, ImU32 colour,
                       bool allowed) {
  vec3 p0, d0, p3, d3;
  if (!movementEndPoint(e.network, e.geoCache, h.road, h.node, true, p0, d0) ||
      !movementEndPoint(e.network, e.geoCache, h.toRoad, h.node, false, p3, d3))
    return;
  // The handles are half the distance between the ends, but at least 4: ends 20 apart give 10,
  // ends 6 apart give 4 instead of 3. p2 lies behind p3 against the driving direction, so the
  // curve runs into the road smoothly.
  const float m = std::max(4.0f, 0.5f * glm::distance(p0, p3));
  const vec3 p1 = p0 + d0 * m, p2 = p3 - d3 * m;
  std::vector<vec3> curve;
  // 25 samples make 24 pieces, so u reaches exactly 1 at index 24. The fixed indices below depend
  // on this count: 23 and 24 give the arrow's direction, 12 is the middle at u = 0.5.
  for (int32_t i = 0; i < 25; ++i) {
    const float u = float(i) / 24.0f, v = 1.0f - u;
    curve.push_back(p0 * (v * v * v) + p1 * (3.0f * v * v * u) + p2 * (3.0f * v * u * u) +
                    p3 * (u * u * u));
  }
  lanePolyline(e, list, curve, colour, 4.0f);
  vec2 a, b, mid;
  // The last two samples can land on the same pixel position when seen from far away; the distance
  // test prevents a division by zero.
  if (e.worldToScreen(curve[23], a) && e.worldToScreen(curve[24], b) &&
      glm::distance(a, b) > 0.0f) {
    const vec2 dir = (b - a) / glm::distance(a, b), side(-dir.y, dir.x);
    const vec2 tip = b + dir * 4.0f, base = b - dir * 6.0f;
    list->AddTriangleFilled(lanePx(tip), lanePx(base + side * 7.0f), lanePx(base - side * 7.0f),
                            colour);
  }
  if (e.worldToScreen(curve[12], mid))
    list->AddText(ImVec2(mid.x + 8.0f, mid.y - 18.0f), colour, allowed ? "allowed" : "not allowed");
}

void drawTrafficHighlight(Editor& e, ImDrawList* list) {
  const TrafficHighlight& h = e.trafficHighlight;
  const ImU32 green = laneCol(kPreviewGreen);
  if (h.kind == HighlightLane) {
    e.drawLaneWithArrows(list, h.road, h.lane, -1e9f, 1e9f, green);
  } else if (h.kind == HighlightRoad) {
    drawTrafficLanes(e, list, h.road, 0, green);
  } else if (h.kind == HighlightApproach || h.kind == HighlightMovement) {
    const Node* node = e.network.findNode(h.node);
    // An approach has no target road to test and counts as allowed, as does a node that cannot be
    // found. The null test must come first because turnAllowed is called through node.
    const bool allowed =
        !node || h.kind == HighlightApproach || node->turnAllowed(h.road, h.toRoad);
    const ImU32 colour = laneCol(allowed ? kPreviewGreen : kPreviewRed);
    drawTrafficLanes(e, list, h.road, h.node, colour);
    if (h.kind == HighlightMovement) drawMovementCurve(e, list, h, colour, allowed);
  }
}

}  // namespace

// Draws a line at a fixed sideways distance from the road's curve between s0 and s1; an offset of
// 0 is the curve itself.
void Editor::drawOffsetLine(ImDrawList* list, uint32_t road, float s0, float s1, float offset,
                            uint32_t colour, float thickness) {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? geoCache.findRoad(road) : nullptr;
  if (!geo) return;
  lanePolyline(*this, list,
               roadLinePoints(geo->curve, r->profile, s0, s1, [&](float) { return offset; }),
               colour, thickness);
}

void Editor::drawCentreLine(ImDrawList* list, uint32_t road, float s0, float s1, uint32_t colour,
                            float thickness) {
  drawOffsetLine(list, road, s0, s1, 0.0f, colour, thickness);
}

// The offset is asked for anew at each point, from the road's profile, so the line can follow a
// barrier whose distance from the centre changes along the road.
void Editor::drawBarrierLine(ImDrawList* list, uint32_t road, float s0, float s1,
                             const Barrier& barrier, uint32_t colour, float thickness) {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? geoCache.findRoad(road) : nullptr;
  if (!geo) return;
  lanePolyline(*this, list,
               roadLinePoints(geo->curve, r->profile, s0, s1,
                              [&](float s) { return barrier.lateralAt(r->profile, s); }),
               colour, thickness);
}

// A null profile means the road's own. The lane change preview passes its proposed profile
// instead, which puts boundaries that do not exist yet on the present curve.
void Editor::drawBoundaryLine(ImDrawList* list, uint32_t road, float s0, float s1, int32_t boundary,
                              const Profile* profile, uint32_t colour, float thickness) {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? geoCache.findRoad(road) : nullptr;
  if (!geo) return;
  lanePolyline(*this, list,
               boundaryLinePoints(geo->curve, profile ? *profile : r->profile, s0, s1, boundary),
               colour, thickness);
}

void Editor::drawLaneEdges(ImDrawList* list, uint32_t road, int32_t lane, uint32_t colour,
                           float thickness) {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? geoCache.findRoad(road) : nullptr;
  if (!geo) return;
  std::vector<vec3> left, right;
  laneEdgeLines(*geo, r->profile, lane, left, right);
  lanePolyline(*this, list, left, colour, thickness);
  lanePolyline(*this, list, right, colour, thickness);
}

// Draws the direction marks of one lane between s0 and s1. An index outside the profile draws
// nothing. The camera distance goes into the layout, so the marks can adapt to the zoom.
void Editor::drawLaneArrows(ImDrawList* list, uint32_t road, int32_t lane, float s0, float s1,
                            uint32_t colour, float thickness) {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? geoCache.findRoad(road) : nullptr;
  if (!geo || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return;
  const int32_t dir = r->profile.lanes[size_t(lane)].dir;
  for (const Chevron& c : laneChevrons(*geo, r->profile, lane, dir, s0, s1, camera.distance)) {
    // A mark without an arrow shape is a plain disc at its centre, slightly wider than the
    // strokes: thickness 3 gives a radius of 3.5.
    if (c.dot) {
      vec2 px;
      if (worldToScreen(c.centre, px)) list->AddCircleFilled(lanePx(px), thickness + 0.5f, colour);
      continue;
    }
    vec2 tip, left, right;
    // An arrow is dropped whole if one of its three points does not project, so no half arrows
    // appear.
    if (!worldToScreen(c.tip, tip) || !worldToScreen(c.left, left) ||
        !worldToScreen(c.right, right))
      continue;
    list->AddLine(lanePx(tip), lanePx(left), colour, thickness);
    list->AddLine(lanePx(tip), lanePx(right), colour, thickness);
  }
}

// s0 and s1 limit the arrows alone; the edges are drawn without a range.
void Editor::drawLaneWithArrows(ImDrawList* list, uint32_t road, int32_t lane, float s0, float s1,
                                uint32_t colour) {
  drawLaneEdges(list, road, lane, colour, 2.5f);
  drawLaneArrows(list, road, lane, s0, s1, colour, 3.0f);
}

// areaOutlinePoints receives closed and handles the closing edge, so lanePolyline is told false;
// passing closed there as well would add a second, straight closing segment.
void Editor::drawAreaOutline(ImDrawList* list, uint32_t road, const std::vector<vec2>& points,
                             bool closed, uint32_t colour, float thickness) {
  const Road* r = network.findRoad(road);
  const RoadGeo* geo = r ? geoCache.findRoad(road) : nullptr;
  if (!geo) return;
  lanePolyline(*this, list, areaOutlinePoints(geo->curve, r->profile, points, closed), colour,
               thickness, false);
}

// Runs the overlays in stacking order. Areas, infrastructure and pending spans are called with
// each tool and sort out for themselves whether there is something to show.
void Editor::drawToolOverlays(ImDrawList* list) {
  drawAreas(*this, list);
  drawDraftOutline(*this, list);
  const bool lanesTool = tool == ToolLanes;
  // Lane selection stays visible outside the Lanes tool as long as the main selected item is a
  // lane.
  if (lanesTool || selected.kind == ItemLane) {
    if (selected.kind == ItemLane)
      drawLaneEdges(list, selected.id, selected.index, laneCol(kSelectedWhite), 3.0f);
    // The main selection is already outlined at 3 px, so the loop leaves it out and gives the
    // others 2 px.
    for (const ItemRef& lane : laneSelection)
      if (lane != selected) drawLaneEdges(list, lane.id, lane.index, laneCol(kSelectedWhite), 2.0f);
  }
  if (lanesTool) {
    const int32_t m = lanes.lanesMode;
    if (m == LanesWidth && lanes.widthEdit.road != 0) drawWidthEdit(*this, list);
    if (m == LanesPaint) drawPaint(*this, list);
    // Comes after the selection, so the grey hover edge lies over the white one when a selected
    // lane is hovered.
    if (lanes.laneHover.kind == ItemLane)
      drawLaneEdges(list, lanes.laneHover.id, lanes.laneHover.index, laneCol(kHoverGrey), 2.0f);
    if (m == LanesChange && lanes.lanePreview.road != 0) drawChangePreview(*this, list);
    if (m == LanesRamps) drawRampPreview(*this, list);
    if (lanes.joinSource.road != 0) drawJoinSource(*this, list);
  }
  drawInfrastructure(*this, list);
  drawPendingSpan(*this, list);
  // What follows belongs to the Traffic tool alone; an overlay meant for other tools has to go
  // above this return.
  if (tool != ToolTraffic) return;
  drawTrafficHighlight(*this, list);
  // The Traffic tool's chosen nodes and roads.
  for (const uint32_t id : traffic.nodes) {
    const Node* n = network.findNode(id);
    vec2 px;
    // The chosen ids may outlive their nodes, so an id that finds nothing is passed over.
    if (n && worldToScreen(n->pos, px))
      list->AddCircle(lanePx(px), 16.0f, laneCol(kSelectedWhite), 0, 3.0f);
  }
  for (const uint32_t id : traffic.roads) {
    const RoadGeo* geo = network.findRoad(id) ? geoCache.findRoad(id) : nullptr;
    if (!geo) continue;
    std::vector<vec3> line;
    // Uses the curve's own frames, so the line covers the road's full length without regard to the
    // setbacks, lifted 0.3 above the centre line.
    for (const CurveFrame& f : geo->curve.frames) line.push_back(f.pos + vec3(0.0f, 0.3f, 0.0f));
    lanePolyline(*this, list, line, laneCol(kSelectedWhite), 4.0f);
  }
}

}  // namespace tarvane
