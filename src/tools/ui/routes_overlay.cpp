// The Routes mode's input and the routes drawn over the viewport: each
// along its planned path, with numbered waypoint discs and a dashed gap
// where no legal way joins two waypoints.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>
#include <vector>

#include "editor/editor.h"
#include "geometry/lane_position.h"
#include "tools/routes_tool.h"

namespace tarvane {

namespace {

constexpr ImU32 kRouteUnderlay = IM_COL32(12, 12, 14, 190);
constexpr ImU32 kRouteBroken = IM_COL32(255, 95, 80, 240);
constexpr ImU32 kRouteWhite = IM_COL32(255, 255, 255, 230);

ImU32 routeColour(bool selected) { return IM_COL32(90, 170, 255, selected ? 235 : 110); }

// Leaves out untouched when the point does not project, so callers must test the result first.
bool routeScreenPoint(const Editor& e, vec3 p, ImVec2& out) {
  vec2 px(0.0f);
  if (!e.worldToScreen(p, px)) return false;
  out = ImVec2(px.x, px.y);
  return true;
}

// The centre of a waypoint's disc: the lane position becomes a world point, is raised by
// kWaypointLift and is projected. False if either step fails.
bool waypointScreenPoint(const Editor& e, const LanePos& pos, ImVec2& out) {
  vec3 p;
  return lanePositionToWorld(e.network, e.geoCache, pos, p) &&
         routeScreenPoint(e, p + vec3(0.0f, kWaypointLift, 0.0f), out);
}

// Direction marks every 60 px along the selected route's screen path.
void drawRouteArrows(ImDrawList* list, const std::vector<ImVec2>& pts) {
  // Pixels since the last mark. A mark sits on a path point, not at an exact distance: with points
  // 25 px apart the sum runs 25, 50, 75, and every third point gets one.
  float sum = 0.0f;
  for (size_t i = 1; i < pts.size(); ++i) {
    const vec2 d(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    const float len = glm::length(d);
    sum += len;
    // A segment under 1 px gives no steady direction and may have no length to divide by. Its
    // length stays in the sum, so the mark moves on to the next longer segment.
    if (sum < 60.0f || len < 1.0f) continue;
    const vec2 u = d / len, n(-u.y, u.x), at(pts[i].x, pts[i].y);
    const vec2 tip = at + u * 6.0f, base = at - u * 4.0f;
    const vec2 left = base + n * 5.0f, right = base - n * 5.0f;
    list->AddTriangleFilled(ImVec2(tip.x, tip.y), ImVec2(left.x, left.y), ImVec2(right.x, right.y),
                            kRouteWhite);
    sum = 0.0f;
  }
}

// Dashes of 8 px every 14 px, the last one cut at b: a 20 px gap gets 0 to 8 and 14 to 20.
void drawDashedGap(ImDrawList* list, ImVec2 a, ImVec2 b) {
  const vec2 from(a.x, a.y), d(b.x - a.x, b.y - a.y);
  const float len = glm::length(d);
  if (len < 1e-3f) return;
  const vec2 u = d / len;
  for (float at = 0.0f; at < len; at += 14.0f) {
    const vec2 p = from + u * at, q = from + u * std::min(at + 8.0f, len);
    list->AddLine(ImVec2(p.x, p.y), ImVec2(q.x, q.y), kRouteBroken, 3.0f);
  }
}

void drawCentredText(ImDrawList* list, ImVec2 centre, ImU32 colour, const char* text) {
  const ImVec2 size = ImGui::CalcTextSize(text);
  list->AddText(ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), colour, text);
}

// Draws the path, then the gap, then the discs, because later calls in a draw list cover earlier
// ones.
void drawOneRoute(Editor& e, ImDrawList* list, int32_t index) {
  const Route& route = e.network.routes[size_t(index)];
  const bool selected = index == e.traffic.selectedRoute;
  const RoutePlan& plan = e.routePlan(index);
  std::vector<ImVec2> pts;
  for (const vec3& p : e.routePathPoints(plan, 0, 1e9f, NAN)) {
    ImVec2 px;
    if (routeScreenPoint(e, p, px)) pts.push_back(px);
  }
  if (pts.size() >= 2) {
    // The underlay is wider than the colour on top, 7 against 4 px when selected, which leaves a
    // dark rim of 1.5 px on both sides.
    list->AddPolyline(pts.data(), int(pts.size()), kRouteUnderlay, 0, selected ? 7.0f : 4.5f);
    list->AddPolyline(pts.data(), int(pts.size()), routeColour(selected), 0,
                      selected ? 4.0f : 2.5f);
    if (selected) drawRouteArrows(list, pts);
  }
  const int32_t f = plan.failedLeg;
  // Leg f joins waypoints f and f + 1, so both must exist: with three waypoints f can be 0 or 1.
  if (!plan.ok && f >= 0 && size_t(f) + 1 < route.points.size()) {
    ImVec2 a, b;
    if (waypointScreenPoint(e, route.points[size_t(f)], a) &&
        waypointScreenPoint(e, route.points[size_t(f) + 1], b)) {
      drawDashedGap(list, a, b);
      if (selected) {
        const char* text = "no legal way";
        const ImVec2 size = ImGui::CalcTextSize(text);
        const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        // The top left corner that centres the text on the gap's midpoint; the box pads it by 6 px
        // sideways and 3 px up and down.
        const ImVec2 lo(c.x - size.x * 0.5f, c.y - size.y * 0.5f);
        list->AddRectFilled(ImVec2(lo.x - 6.0f, lo.y - 3.0f),
                            ImVec2(lo.x + size.x + 6.0f, lo.y + size.y + 3.0f),
                            IM_COL32(20, 8, 8, 220), 3.0f);
        list->AddText(lo, kRouteBroken, text);
      }
    }
  }
  const RouteHover& hover = e.traffic.routeHover;
  for (size_t i = 0; i < route.points.size(); ++i) {
    ImVec2 c;
    // A waypoint that does not project loses its disc, but the others keep their numbers, which
    // come from the index.
    if (!waypointScreenPoint(e, route.points[i], c)) continue;
    char number[16];
    std::snprintf(number, sizeof number, "%d", int(i) + 1);
    if (!selected) {
      list->AddCircleFilled(c, 10.0f, kRouteUnderlay);
      list->AddCircleFilled(c, 8.0f, routeColour(false));
      drawCentredText(list, c, IM_COL32(255, 255, 255, 255), number);
      continue;
    }
    // The hovered index counts only while the hover is valid, so a stale one lights no disc.
    const bool white =
        int32_t(i) == e.traffic.selectedWaypoint || (hover.valid && hover.waypoint == int32_t(i));
    list->AddCircleFilled(c, 13.0f, kRouteUnderlay);
    list->AddCircleFilled(c, 11.0f, white ? IM_COL32(255, 255, 255, 255) : routeColour(true));
    drawCentredText(list, c, white ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255), number);
  }
}

}  // namespace

bool Editor::routeToolInput() {
  return routeToolInput(screenRay(mousePos), ImGui::IsMouseClicked(ImGuiMouseButton_Left));
}

// The ring for a new waypoint is drawn after the routes so that it lies on top of them, and is
// left out when the hover names an existing waypoint.
void Editor::drawRoutesOverlay(ImDrawList* list) {
  if (mode != ModeEdit || tool != ToolTraffic || !infrastructure.routesMode) return;
  for (int32_t i = 0; i < int32_t(network.routes.size()); ++i) drawOneRoute(*this, list, i);
  const RouteHover& hover = traffic.routeHover;
  if (!hover.valid || hover.waypoint >= 0) return;
  const bool usable = waypointLaneUsable(network, hover.at.road, hover.at.lane);
  ImVec2 c;
  if (!waypointScreenPoint(*this, hover.at, c)) return;
  list->AddCircle(c, 10.0f, usable ? kRouteWhite : kRouteBroken, 0, 2.0f);
  // Indices and lanes count from 0 and are shown from 1: a new index of 2 reads as waypoint 3, the
  // number its disc will carry.
  if (usable)
    ImGui::SetTooltip(
        "Click: waypoint %d here (road %u, lane %d)",
        int(newWaypointIndex(network, traffic.selectedRoute, traffic.selectedWaypoint)) + 1,
        unsigned(hover.at.road), int(hover.at.lane) + 1);
  else
    ImGui::SetTooltip("%s", "Not a lane traffic drives in: waypoints go on driving and bus lanes");
}

}  // namespace tarvane
