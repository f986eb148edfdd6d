// The Junction Editor's plan: roads, connections, conflict points and lane
// markers of one node, drawn to scale with the interface's draw list.
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/junction_edits.h"
#include "model/enums.h"
#include "tools/ui/junction_ui.h"

namespace tarvane {

namespace {

// Draws one node in plan and turns hover, wheel and clicks on that drawing into editor state and
// map edits. junctionPlanCanvas claims the region, applies the wheel to the zoom, and builds one
// plan transform that the painting and the hit tests share. It then paints from back to front:
// surface, roads, connections, conflict points, lane markers. Hover results are worked out along
// the way and decide the highlights, the tooltip and what a click acts on. Clicks are handled
// after that, and their result tells the caller whether the map changed.
const ImU32 kJpBackground = IM_COL32(24, 26, 30, 255);
const ImU32 kJpSurface = IM_COL32(60, 62, 68, 255);
const ImU32 kJpSurfaceLine = IM_COL32(110, 112, 120, 255);
const ImU32 kJpDrivable = IM_COL32(72, 76, 86, 255);
const ImU32 kJpSidewalk = IM_COL32(95, 95, 100, 255);
const ImU32 kJpOtherLane = IM_COL32(64, 84, 64, 255);
const ImU32 kJpLabel = IM_COL32(220, 220, 225, 255);
const ImU32 kJpActive = IM_COL32(255, 255, 255, 220);
const ImU32 kJpInactive = IM_COL32(255, 90, 80, 110);
const ImU32 kJpHighlight = IM_COL32(255, 210, 90, 255);
const ImU32 kJpCrossing = IM_COL32(255, 90, 80, 255);
const ImU32 kJpMerge = IM_COL32(255, 170, 60, 255);
const ImU32 kJpDiverge = IM_COL32(120, 200, 255, 255);
const ImU32 kJpArriving = IM_COL32(120, 255, 140, 255);
const ImU32 kJpLeaving = IM_COL32(120, 200, 255, 255);
const ImU32 kJpLegend = IM_COL32(160, 160, 170, 255);

ImVec2 jpIm(vec2 p) { return ImVec2(p.x, p.y); }

ImU32 jpLaneColour(const ProfileLane& lane) {
  if (lane.isDrivable()) return kJpDrivable;
  if (lane.type == LaneSidewalk) return kJpSidewalk;
  return kJpOtherLane;
}

// Paints each arm as lane-wide quads and labels it at its far end. An arm without a drawable
// stretch is skipped together with its label. The road and its cached curve are dereferenced
// unchecked right after armStretch, so a true result has to mean that both exist.
void jpRoads(const Editor& e, ImDrawList* dl, const std::vector<JunctionArm>& arms,
             const JunctionPlan& plan, bool signals, uint32_t node) {
  for (const JunctionArm& arm : arms) {
    float s0 = 0.0f, s1 = 0.0f;
    if (!armStretch(e.network, e.geoCache, arm, s0, s1)) continue;
    const Road& road = *e.network.findRoad(arm.road);
    const RoadCurve& curve = e.geoCache.findRoad(arm.road)->curve;
    const Profile& profile = road.profile;
    // Lane i lies between boundaries i and i + 1. The offset is looked up again at each s, so
    // lanes whose width varies keep their shape.
    const auto at = [&](float s, int32_t boundary) {
      const CurveFrame f = curve.frameAt(s);
      return jpIm(plan.toScreen(f.pos + f.lateral * profile.boundaryAt(boundary, s)));
    };
    for (int32_t i = 0; i < int32_t(profile.lanes.size()); ++i) {
      const ImU32 colour = jpLaneColour(profile.lanes[size_t(i)]);
      // Pieces are 2 m long and the last one is cut at s1: a stretch from 0 to 5 gives 0-2, 2-4
      // and 4-5. The small tolerance prevents a sliver quad when rounding leaves s just short of
      // s1.
      for (float s = s0; s < s1 - 1e-4f; s += 2.0f) {
        const float next = std::min(s + 2.0f, s1);
        dl->AddQuadFilled(at(s, i), at(s, i + 1), at(next, i + 1), at(next, i), colour);
      }
    }
    std::string label = "road " + std::to_string(arm.road) + "  " +
                        std::to_string(arm.lanesIn.size()) + " in / " +
                        std::to_string(arm.lanesOut.size()) + " out";
    // Signals replace the approach rule in the label. Without them, an arm with no arriving lanes
    // shows no rule, and neither does rule 0.
    if (signals) {
      label += "  signal";
    } else if (!arm.lanesIn.empty()) {
      const int32_t rule = resolveApproachRule(e.network, e.geoCache, node, arm.road);
      if (rule != 0) label += std::string("  ") + approachRuleName(rule);
    }
    // An arm with atEnd set meets the node at the end of its road, so its far side is s0;
    // otherwise it is s1.
    const vec2 far = plan.toScreen(curve.frameAt(arm.atEnd ? s0 : s1).pos);
    dl->AddText(ImVec2(far.x - 40.0f, far.y - 8.0f), kJpLabel, label.c_str());
  }
}

// Draws the line with an arrowhead along its last segment. The tip lies 3 px past the end, the
// base 7 px behind it and 4 px to either side. Fewer than two points draw nothing.
void jpPolyline(ImDrawList* dl, const std::vector<vec2>& line, ImU32 colour, float width) {
  std::vector<ImVec2> points;
  for (vec2 p : line) points.push_back(jpIm(p));
  if (points.size() >= 2) dl->AddPolyline(points.data(), int(points.size()), colour, 0, width);
  if (line.size() < 2) return;
  const vec2 end = line.back();
  const vec2 last = end - line[line.size() - 2];
  const float length = std::hypot(last.x, last.y);
  // Two equal final points have no direction and would divide by zero, so the line then stays
  // without an arrowhead.
  if (length <= 0.001f) return;
  const vec2 d = last / length;
  const vec2 side(-d.y * 4.0f, d.x * 4.0f);
  const vec2 base = end - d * 7.0f;
  dl->AddTriangleFilled(jpIm(end + d * 3.0f), jpIm(base + side), jpIm(base - side), colour);
}

}  // namespace

bool junctionPlanCanvas(Editor& e, uint32_t node, const std::vector<JunctionArm>& arms,
                        const std::vector<LaneConnection>& connections,
                        const std::vector<LaneConnection>& active,
                        const std::vector<int32_t>& activeIndex,
                        const std::vector<LaneConflict>& conflicts) {
  JunctionEditorState& st = e.junctionEditor;
  const Node* n = e.network.findNode(node);
  // Leaves before an item is submitted or a clip rectangle pushed, so there is nothing to undo.
  if (!n) return false;
  const bool signals = n->control == ControlSignals;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImVec2 size = ImGui::GetContentRegionAvail();
  // The available region can shrink to nothing, and ImGui asserts on an invisible button of zero
  // size.
  size.x = std::max(size.x, 1.0f);
  size.y = std::max(size.y, 1.0f);
  ImGui::InvisibleButton("##canvas", size,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  // IsItemHovered refers to the item submitted last, so it has to stay directly behind the button.
  const bool hovered = ImGui::IsItemHovered();
  const bool leftClick = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const bool rightClick = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  const ImGuiIO& io = ImGui::GetIO();
  const vec2 mouse(io.MousePos.x, io.MousePos.y);

  // The zoom changes before the plan is built, so drawing and hit tests of this frame already use
  // the new scale.
  if (hovered && io.MouseWheel != 0.0f) st.zoom = wheelZoom(st.zoom, io.MouseWheel);
  const JunctionPlan plan =
      junctionPlan(n->pos, arms, vec2(pos.x, pos.y), vec2(size.x, size.y), st.zoom);
  const PlanTransform toScreen = [plan](vec3 p) { return plan.toScreen(p); };

  ImDrawList* dl = ImGui::GetWindowDrawList();
  // From here on each path must reach PopClipRect; an early return added below would leave the
  // clip rectangle on the draw list.
  dl->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), true);
  dl->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), kJpBackground);

  // The surface as a fan from the node: the outline is star-shaped about it.
  const JunctionMesh* surface = e.geoCache.findJunction(node);
  if (surface && surface->outline.size() >= 3) {
    std::vector<ImVec2> outline;
    for (vec3 p : surface->outline) outline.push_back(jpIm(plan.toScreen(p)));
    const ImVec2 centre = jpIm(plan.toScreen(n->pos));
    // The modulo closes the fan: with five outline points the last triangle uses points 4 and 0.
    for (size_t i = 0; i < outline.size(); ++i)
      dl->AddTriangleFilled(centre, outline[i], outline[(i + 1) % outline.size()], kJpSurface);
    dl->AddPolyline(outline.data(), int(outline.size()), kJpSurfaceLine, ImDrawFlags_Closed, 1.0f);
  }
  jpRoads(e, dl, arms, plan, signals, node);

  // Connections: only active ones hover.
  std::vector<std::vector<vec2>> lines(connections.size());
  // lines keeps the index order of connections, which is what lets activeIndex and the drawing
  // loop below address it directly.
  for (size_t i = 0; i < connections.size(); ++i)
    for (vec3 p : connections[i].curve) lines[i].push_back(plan.toScreen(p));
  st.hoveredConnection = -1;
  if (hovered) {
    std::vector<std::vector<vec2>> activeLines;
    for (int32_t i : activeIndex) activeLines.push_back(lines[size_t(i)]);
    // The result counts within activeLines and has to be mapped back to the full list: with
    // activeIndex {0, 2, 5}, a k of 1 means connection 2. A negative k leaves the hover at -1.
    const int32_t k = nearestPolyline(activeLines, mouse, 6.0f);
    if (k >= 0) st.hoveredConnection = activeIndex[size_t(k)];
  }
  for (size_t i = 0; i < connections.size(); ++i) {
    // The selected connection stays highlighted without the mouse on it, and also when it is
    // inactive.
    const bool lit = int32_t(i) == st.hoveredConnection || int32_t(i) == st.selectedConnection;
    const ImU32 colour = lit ? kJpHighlight : connections[i].active ? kJpActive : kJpInactive;
    jpPolyline(dl, lines[i], colour, lit ? 3.5f : connections[i].active ? 1.8f : 1.2f);
  }

  std::vector<vec2> conflictPoints;
  for (const LaneConflict& k : conflicts) conflictPoints.push_back(plan.toScreen(k.position));
  st.hoveredConflict = hovered ? lastPointWithin(conflictPoints, mouse, 6.0f) : -1;
  for (size_t i = 0; i < conflicts.size(); ++i) {
    const ImVec2 p = jpIm(conflictPoints[i]);
    const bool lit = int32_t(i) == st.hoveredConflict;
    // Crossings get an X with 4 px arms. The other kinds get a dot, and a kind that is not a merge
    // takes the diverge colour.
    if (conflicts[i].kind == ConflictCrossing) {
      const ImU32 colour = lit ? kJpHighlight : kJpCrossing;
      dl->AddLine(ImVec2(p.x - 4, p.y - 4), ImVec2(p.x + 4, p.y + 4), colour, 2.0f);
      dl->AddLine(ImVec2(p.x - 4, p.y + 4), ImVec2(p.x + 4, p.y - 4), colour, 2.0f);
    } else {
      const ImU32 colour = lit                                  ? kJpHighlight
                           : conflicts[i].kind == ConflictMerge ? kJpMerge
                                                                : kJpDiverge;
      dl->AddCircleFilled(p, 3.5f, colour);
    }
  }

  // Markers come back already in screen pixels because they are given toScreen, so their positions
  // compare directly with the mouse.
  const std::vector<LaneMarker> markers =
      junctionLaneMarkers(e.network, e.geoCache, arms, toScreen);
  std::vector<vec2> markerPoints;
  for (const LaneMarker& m : markers) markerPoints.push_back(m.at);
  const int32_t hoveredMarker = hovered ? lastPointWithin(markerPoints, mouse, 8.0f) : -1;
  for (size_t i = 0; i < markers.size(); ++i) {
    const LaneMarker& m = markers[i];
    // Road 0 stands for no pick, and an arriving lane alone can show as picked.
    const bool picked =
        m.arriving && st.pickRoad != 0 && m.road == st.pickRoad && m.lane == st.pickLane;
    const bool lit = int32_t(i) == hoveredMarker || picked;
    const ImVec2 p = jpIm(m.at);
    if (m.arriving) {
      const float r = picked ? 7.0f : 5.0f;
      // The background fill hides the connection lines that run under the marker.
      dl->AddCircleFilled(p, r, kJpBackground);
      dl->AddCircle(p, r, lit ? kJpHighlight : kJpArriving, 0, 2.0f);
    } else {
      const ImVec2 a(p.x - 4.5f, p.y - 4.5f), b(p.x + 4.5f, p.y + 4.5f);
      dl->AddRectFilled(a, b, kJpBackground);
      dl->AddRect(a, b, lit ? kJpHighlight : kJpLeaving, 0.0f, 0, 2.0f);
    }
    // A rubber band from the picked lane to the mouse. It is drawn even when the mouse has left
    // the canvas, where the clip rectangle cuts it off.
    if (picked) dl->AddLine(p, io.MousePos, kJpHighlight, 1.5f);
  }

  if (hovered) {
    // Where several things lie under the mouse, a marker wins over a connection and a connection
    // over a conflict point.
    if (hoveredMarker >= 0) {
      const LaneMarker& m = markers[size_t(hoveredMarker)];
      const char* hint = m.arriving && st.pickRoad == 0
                             ? "\nClick, then click a leaving lane to connect them"
                         : !m.arriving && st.pickRoad != 0 ? "\nClick to connect (or disconnect)"
                                                           : "";
      // Lane indices start at 0 and are shown from 1, so lane 0 reads as "lane 1".
      ImGui::SetTooltip("%s lane %d of road %u%s", m.arriving ? "Arriving" : "Leaving", m.lane + 1,
                        m.road, hint);
    } else if (st.hoveredConnection >= 0) {
      const LaneConnection& c = connections[size_t(st.hoveredConnection)];
      ImGui::SetTooltip(
          "Road %u lane %d -> road %u lane %d: %s\nClick to select, right-click to remove",
          c.fromRoad, c.fromLane + 1, c.toRoad, c.toLane + 1, junctionTurnLabel(c.turn));
    } else if (st.hoveredConflict >= 0) {
      const LaneConflict& k = conflicts[size_t(st.hoveredConflict)];
      // A conflict's first and second index the active subset, not the full list. Looking them up
      // in connections would name the wrong movement once an inactive connection comes before
      // them.
      const LaneConnection& a = active[size_t(k.first)];
      const LaneConnection& b = active[size_t(k.second)];
      const char* kind = k.kind == ConflictCrossing ? "Crossing"
                         : k.kind == ConflictMerge  ? "Merging"
                                                    : "Diverging";
      ImGui::SetTooltip("%s: road %u -> %u (%s) and road %u -> %u (%s)", kind, a.fromRoad, a.toRoad,
                        junctionTurnLabel(a.turn), b.fromRoad, b.toRoad, junctionTurnLabel(b.turn));
    }
  }

  bool changed = false;
  // Copied because st lives inside e, which the click handlers below receive as changeable; the
  // overlay's click test must use the hover this frame was drawn with.
  const int32_t hoveredConnection = st.hoveredConnection;
  // Edits come after the painting above, so those parts show the change on a later frame. The node
  // pointer n is not read past this point, where an edit could have made it stale; signals was
  // taken from it earlier.
  if (leftClick)
    changed |= junctionPlanClick(e, markers, hoveredMarker, connections, hoveredConnection);
  if (rightClick && hoveredConnection >= 0)
    changed |= junctionPlanRightClick(e, connections, hoveredConnection);

  // The overlay may take a click only when no marker or connection is under the mouse, so that one
  // click does not do two things.
  if (signals)
    drawSignalOverlay(e, dl, node, arms, toScreen,
                      hovered && hoveredMarker < 0 && hoveredConnection < 0);

  dl->AddText(ImVec2(pos.x + 8.0f, pos.y + size.y - 22.0f), kJpLegend,
              "circles: arriving lanes   squares: leaving lanes   X: crossing   dots: merge / "
              "diverge   wheel: zoom");
  dl->PopClipRect();
  return changed;
}

}  // namespace tarvane
