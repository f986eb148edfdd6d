// The Traffic tool's Directions mode without the interface: the junctions it
// works on, the hovered lane arrow or movement, and what a click changes.
#include <algorithm>
#include <string>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "editor/traffic.h"
#include "geometry/junction_topology.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// The node's lane arrows and movements measured against the mouse. Arrows
// keep the best distance across junctions; movements only count while no
// arrow or movement has been found.
void searchJunction(const Editor& e, uint32_t node, float& best, DirectionHover& hover) {
  // Distances are measured in screen pixels on the projected curves, so the reach of the mouse is
  // the same at any zoom.
  const std::vector<JunctionArm> arms = junctionArms(e.network, e.geoCache, node);
  for (const JunctionArm& arm : arms) {
    for (const bool arriving : {true, false}) {
      for (const int32_t lane : arriving ? arm.lanesIn : arm.lanesOut) {
        const float d = distanceToPolyline(e.projectPoints(e.laneArrowPath(arm, lane)), e.mousePos);
        // An equal distance does not replace the hover, so the first arrow found keeps it.
        if (d >= best) continue;
        best = d;
        hover = DirectionHover{};
        hover.kind = 1;
        hover.node = node;
        hover.road = arm.road;
        hover.lane = lane;
        hover.arriving = arriving ? 1 : 0;
      }
    }
  }
  // The hover may also come from an earlier junction. A movement found there stops later movements
  // but not later arrows, because movements never lower best.
  if (hover.kind != 0) return;
  float nearest = kMovementHoverPixels;
  for (const LaneConnection& c : laneConnections(e.network, e.geoCache, node, true, false)) {
    const float d = distanceToPolyline(e.projectPoints(c.curve), e.mousePos);
    if (d >= nearest) continue;
    nearest = d;
    hover = DirectionHover{};
    hover.kind = 2;
    hover.node = node;
    hover.road = c.fromRoad;
    hover.toRoad = c.toRoad;
    hover.lane = c.fromLane;
    hover.turn = c.turn;
    hover.allowed = c.allowed;
    hover.arriving = 0;
    hover.active = c.active;
  }
}

// Turns the hovered lane round at the junction; false when nothing changed.
bool reverseLane(Editor& e, const DirectionHover& h) {
  const Road* road = e.network.findRoad(h.road);
  if (!road) return false;
  // Copied before the edit, so the ends the road had until now are still known afterwards.
  const uint32_t a = road->a, b = road->b;
  e.pushUndo();
  // An arriving lane is turned to leave (-1) and a leaving one to arrive (1). The result is the id
  // of the changed road, or 0 when nothing changed, in which case the undo entry is taken back.
  const uint32_t changed = e.network.setLaneDirection(h.node, h.road, h.lane, h.arriving ? -1 : 1);
  if (changed == 0) {
    e.dropLastUndo();
    return false;
  }
  for (const uint32_t node : {a, b, h.node}) touchJunction(e, node);
  // The changed road can have other ends than the old one, so its junctions are touched too.
  if (const Road* piece = e.network.findRoad(changed)) {
    const uint32_t pa = piece->a, pb = piece->b;
    touchJunction(e, pa);
    touchJunction(e, pb);
  }
  setStatus(e,
            "Lane " + std::to_string(h.lane + 1) + (h.arriving ? " now leaves" : " now arrives") +
                " here, up to the road's nearest point",
            3.0f);
  return true;
}

// Bans or allows the road pair, or lets the from-lane make or stop making
// the turn; false when the lane would be left without a way out.
bool changeMovement(Editor& e, const DirectionHover& h, bool alt) {
  e.pushUndo();
  Node* node = e.network.findNode(h.node);
  if (!node) {
    e.dropLastUndo();
    return false;
  }
  const std::string pair =
      "from road #" + std::to_string(h.road) + " to road #" + std::to_string(h.toRoad);
  // A movement that is not allowed, or an Alt+click, toggles the ban for the whole road pair. A
  // plain click on an allowed movement concerns only the one lane.
  if (!h.allowed || alt) {
    const std::pair<uint32_t, uint32_t> p{h.road, h.toRoad};
    auto& banned = node->banned;
    if (std::find(banned.begin(), banned.end(), p) != banned.end()) {
      std::erase(banned, p);
      setStatus(e, "Allowed " + pair, 3.0f);
    } else {
      banned.push_back(p);
      setStatus(e, "Not allowed " + pair, 3.0f);
    }
  } else {
    const uint8_t mask = laneTurnMask(e.network, e.geoCache, h.node, h.road, h.lane);
    // The hovered turn is the only one this lane has left, so removing it would leave an empty
    // mask.
    if (mask == h.turn) {
      e.dropLastUndo();
      setStatus(
          e,
          "A lane has to be able to go somewhere: Alt+click bans the movement for the whole road "
          "instead",
          4.0f);
      return false;
    }
    Road* road = e.network.findRoad(h.road);
    if (road && h.lane >= 0 && size_t(h.lane) < road->profile.lanes.size()) {
      // Exclusive or flips just this turn. With a mask of 5, turn 4 leaves 1, and with a mask of 1
      // it gives 5. Storing the result also fixes the lane's other turns as they were computed.
      road->profile.lanes[size_t(h.lane)].turns = uint8_t(mask ^ h.turn);
      setStatus(e,
                "Lane " + std::to_string(h.lane + 1) +
                    ((mask & h.turn) ? " no longer makes this turn" : " may now make this turn"),
                3.0f);
    }
  }
  touchJunction(e, h.node);
  e.statusSeconds = 3.0f;
  return true;
}

}  // namespace

// The Traffic tool works on its own list of junctions. Outside it, a selected node counts only
// while it still exists in the network.
std::vector<uint32_t> Editor::workingJunctions() const {
  if (mode == ModeProject) return {};
  if (mode == ModeEdit && tool == ToolTraffic) return traffic.nodes;
  if (selected.kind == ItemNode && network.findNode(selected.id)) return {selected.id};
  return {};
}

std::vector<vec3> Editor::laneArrowPath(const JunctionArm& arm, int32_t lane) const {
  return tarvane::laneArrowPath(network, geoCache, arm, lane);
}

// The points that project, in order.
std::vector<vec2> Editor::projectPoints(const std::vector<vec3>& points) const {
  // A point that does not project is left out, so its neighbours end up joined by a straight line.
  std::vector<vec2> out;
  out.reserve(points.size());
  for (const vec3& p : points) {
    vec2 px(0.0f);
    if (worldToScreen(p, px)) out.push_back(px);
  }
  return out;
}

// Returns whether the mouse is on something, not whether a click changed anything: a refused click
// still gives true.
bool directionToolFrame(Editor& editor, const Editor::DirectionInput& in) {
  DirectionHover& hover = editor.traffic.directionHover;
  hover = DirectionHover{};
  if (editor.uiHasMouse) return false;
  // Shared by all junctions in the loop, so the closest arrow wins whichever junction it belongs
  // to.
  float best = kArrowHoverPixels;
  for (const uint32_t node : editor.workingJunctions())
    if (editor.network.findNode(node)) searchJunction(editor, node, best, hover);
  if (hover.kind == 0) return false;
  if (!in.leftClicked) return true;
  // The edits get a copy, because the hover itself lives inside the editor they modify.
  const DirectionHover h = hover;
  const bool changed = h.kind == 1 ? reverseLane(editor, h) : changeMovement(editor, h, in.alt);
  if (changed) {
    editor.dirty = true;
    editor.flowStale = true;
  }
  return true;
}

}  // namespace tarvane
