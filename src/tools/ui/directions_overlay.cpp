// The Directions mode of the Traffic tool on the map: every movement through
// the working junctions, an arrow per lane end, the hovered one lit, the
// lane-flow cards, and the mouse and keys handed to the Editor.
#include <imgui.h>

#include <vector>

#include "editor/editor.h"
#include "editor/traffic.h"
#include "geometry/junction_topology.h"
#include "kit/ui/theme.h"
#include "tools/lane_directions.h"
#include "tools/ui/traffic_overlay_ui.h"

namespace tarvane {

namespace {

const ImU32 kDirectionWhite = IM_COL32(255, 255, 255, 215);
const ImU32 kDirectionUnderlay = IM_COL32(12, 12, 14, 170);

std::vector<ImVec2> directionPoints(const std::vector<vec2>& points) {
  std::vector<ImVec2> out;
  out.reserve(points.size());
  for (const vec2 p : points) out.emplace_back(p.x, p.y);
  return out;
}

void drawDirectionLine(ImDrawList* list, const std::vector<ImVec2>& points, ImU32 colour,
                       float width) {
  list->AddPolyline(points.data(), int(points.size()), colour, 0, width);
}

// An issue with lane -1 concerns the whole road at that node, so it flags each of the road's lanes
// there.
bool laneFlagged(const std::vector<LaneFlowIssue>& issues, uint32_t node, uint32_t road,
                 int32_t lane) {
  for (const LaneFlowIssue& i : issues)
    if (i.node == node && i.road == road && (i.lane == -1 || i.lane == lane)) return true;
  return false;
}

}  // namespace

// The filled arrowhead at the last of the screen points.
void drawArrowHead(ImDrawList* list, const std::vector<vec2>& points, ImU32 colour, float size) {
  const ArrowHeadShape head = arrowHeadShape(points, size);
  if (!head.drawn) return;
  list->AddTriangleFilled(ImVec2(head.tip.x, head.tip.y), ImVec2(head.left.x, head.left.y),
                          ImVec2(head.right.x, head.right.y), colour);
}

// The Traffic tool's Directions and Routes inputs; true when they took the frame.
bool Editor::directionToolInput() {
  // Only the click and the Alt key are read here; directionToolFrame decides what they do and
  // whether the frame is taken.
  DirectionInput in;
  in.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  in.alt = ImGui::GetIO().KeyAlt;
  return directionToolFrame(*this, in);
}

// Draws junction by junction: movements first, then the lane arrows over them, then the markers.
// The hover is read from traffic.directionHover and must be set before this runs for the highlight
// to match the mouse. Outside the Traffic tool's edit mode the lines are still drawn, but no
// tooltip is shown.
void Editor::drawDirectionsOverlay(ImDrawList* list) {
  const std::vector<uint32_t> junctions = workingJunctions();
  if (junctions.empty()) return;
  const bool editing = mode == ModeEdit && tool == ToolTraffic;
  const DirectionHover& h = traffic.directionHover;
  for (const uint32_t node : junctions) {
    // A working junction's id may no longer have a node in the network; such an id is skipped.
    if (!network.findNode(node)) continue;
    for (const LaneConnection& c : laneConnections(network, geoCache, node, editing, false)) {
      const std::vector<vec2> points = projectPoints(c.curve);
      // A line and its arrowhead need at least two points, so a curve that projects to fewer is
      // left out.
      if (points.size() < 2) continue;
      // Kind 2 is a hovered movement. Node, both roads, lane and turn must all match, because one
      // lane can lead to several roads and would otherwise light several curves.
      const bool hovered = h.kind == 2 && h.node == node && h.road == c.fromRoad &&
                           h.toRoad == c.toRoad && h.lane == c.fromLane && h.turn == c.turn;
      ImU32 colour = kDirectionWhite;
      float width = 2.0f, head = 8.0f;
      // The hover is tested first, so a movement that is inactive or not allowed still lights up
      // under the mouse instead of staying in the fail colour.
      if (hovered) {
        colour = passColour(1.0f);
        width = 3.5f;
        head = 11.0f;
      } else if (!c.active || !c.allowed) {
        colour = failColour(0.47f);
        width = 1.5f;
      }
      drawDirectionLine(list, directionPoints(points), colour, width);
      drawArrowHead(list, points, colour, head);
    }
    const std::vector<LaneFlowIssue>& issues = laneFlowCache();
    for (const JunctionArm& arm : junctionArms(network, geoCache, node)) {
      // Runs once for the lanes into the node and once for those out of it, so an arm with two
      // lanes in and one out gets up to three arrows.
      for (const bool arriving : {true, false}) {
        for (const int32_t lane : arriving ? arm.lanesIn : arm.lanesOut) {
          const std::vector<vec2> points = projectPoints(laneArrowPath(arm, lane));
          if (points.size() < 2) continue;
          // Kind 1 is a hovered lane arrow. Road and lane identify it within the node, so the
          // arriving flag is not compared.
          const bool hovered =
              h.kind == 1 && h.node == node && h.road == arm.road && h.lane == lane;
          ImU32 colour = kDirectionWhite;
          float under = 5.0f, width = 2.5f, head = 9.0f;
          // The hover also wins over a flagged lane, which turns back to the fail colour once the
          // mouse leaves it.
          if (hovered) {
            colour = passColour(1.0f);
            under = 6.0f;
            width = 3.5f;
            head = 12.0f;
          } else if (laneFlagged(issues, node, arm.road, lane)) {
            colour = failColour(1.0f);
          }
          const std::vector<ImVec2> line = directionPoints(points);
          // The dark underlay must go first, or it would cover the coloured line. At widths 5 and
          // 2.5 it shows 1.25 pixels on each side, and the hovered pair 6 and 3.5 keeps the same
          // rim.
          drawDirectionLine(list, line, kDirectionUnderlay, under);
          drawDirectionLine(list, line, colour, width);
          drawArrowHead(list, points, colour, head);
        }
      }
    }
    for (MapMarker& marker : flowMarkers(*this, node)) addMapMarker(std::move(marker));
  }
  // Shown once, after the loop, since there is a single hover for the whole map; kind 0 means
  // nothing is hovered. The "%s" keeps a percent sign in the text from being read as a format.
  if (editing && h.kind != 0) ImGui::SetTooltip("%s", directionTooltip(h).c_str());
}

}  // namespace tarvane
