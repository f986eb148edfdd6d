/*
 * Holds the rules by which clicks and rubber bands change the selection, and the edits made to
 * selected points. A click goes through clickSelect, which updates the borrowed lists; on
 * ClickDrag, armDrag then records the start state of the drag from the updated list. Point edits
 * read through handlePosition and write through setHandlePosition, which also queues the touched
 * geometry in the GeoCache. References are ids and indices that can outlive their items, so
 * validateSelection prunes them and the helpers check existence before they use one.
 */
#include "tools/selection.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "tools/picking.h"

namespace tarvane {

// The road id is queued even when the road is not found, but its end nodes are known only while it
// exists. To have both junctions queued for a road that is being deleted, call this before the
// removal.
void markRoadDirty(const Network& network, GeoCache& cache, uint32_t road) {
  cache.dirtyRoads.insert(road);
  if (const Road* r = network.findRoad(road)) {
    cache.dirtyNodes.insert(r->a);
    cache.dirtyNodes.insert(r->b);
  }
  cache.decalsDirty = true;
}

void markNodeDirty(GeoCache& cache, uint32_t node) {
  cache.dirtyNodes.insert(node);
  cache.decalsDirty = true;
}

void markRoadsAt(const Network& network, GeoCache& cache, uint32_t node) {
  for (uint32_t road : network.roadsAtNode(node)) markRoadDirty(network, cache, road);
}

bool itemExists(const Network& network, const ItemRef& item) {
  switch (item.kind) {
    case ItemNode:
      return network.findNode(item.id) != nullptr;
    case ItemRoad:
      return network.findRoad(item.id) != nullptr;
    case ItemCurvePoint: {
      const Road* road = network.findRoad(item.id);
      return road && item.index >= 0 && size_t(item.index) < road->ctrl.size();
    }
    case ItemLane: {
      const Road* road = network.findRoad(item.id);
      return road && item.index >= 0 && size_t(item.index) < road->profile.lanes.size();
    }
    case ItemDecal:
      return network.findDecal(item.id) != nullptr;
    case ItemProp:
      return network.findProp(item.id) != nullptr;
    case ItemSign:
      return network.findSign(item.id) != nullptr;
    case ItemPier:
      return network.findPier(item.id) != nullptr;
    case ItemTunnel:
      return network.findTunnel(item.id) != nullptr;
    case ItemBarrier:
      return network.findBarrier(item.id) != nullptr;
    case ItemArea:
      return network.findArea(item.id) != nullptr;
    // Kinds without a case, an empty reference among them, count as existing, so validateSelection
    // leaves an empty primary as it is.
    default:
      return true;
  }
}

bool handleExists(const Network& network, const ItemRef& item) {
  return (item.kind == ItemNode || item.kind == ItemCurvePoint) && itemExists(network, item);
}

// A missing item gives the origin, which looks like a real position. Filter with handleExists
// first where that matters.
vec3 handlePosition(const Network& network, const ItemRef& item) {
  if (item.kind == ItemNode) {
    if (const Node* n = network.findNode(item.id)) return n->pos;
  } else if (item.kind == ItemCurvePoint && handleExists(network, item)) {
    // handleExists has already confirmed both the road and the index, so neither is tested again
    // here.
    return network.findRoad(item.id)->ctrl[size_t(item.index)];
  }
  return vec3(0.0f);
}

// A missing item is skipped and queues nothing. A node queues itself, while a curve point queues
// its road and both of that road's end nodes; either way the decals are marked too.
void setHandlePosition(Network& network, GeoCache& cache, const ItemRef& item, vec3 pos) {
  if (item.kind == ItemNode) {
    if (Node* n = network.findNode(item.id)) {
      n->pos = pos;
      markNodeDirty(cache, item.id);
    }
  } else if (item.kind == ItemCurvePoint && handleExists(network, item)) {
    network.findRoad(item.id)->ctrl[size_t(item.index)] = pos;
    markRoadDirty(network, cache, item.id);
  }
}

std::vector<ItemRef> pointsBetween(const Network& network, const ItemRef& from, const ItemRef& to,
                                   std::vector<uint32_t>& roads) {
  roads.clear();
  std::vector<ItemRef> out;
  if (!handleExists(network, from) || !handleExists(network, to)) return out;
  // PointRef has no kind: index -1 means the id is a node's, otherwise it is a road's. The loop
  // below turns the path back by the same rule.
  auto point = [](const ItemRef& r) { return PointRef{r.id, r.kind == ItemNode ? -1 : r.index}; };
  for (const PointRef& p : network.pointPath(point(from), point(to), &roads))
    out.push_back(p.index < 0 ? ItemRef{ItemNode, p.id, -1}
                              : ItemRef{ItemCurvePoint, p.id, p.index});
  // Without a chain the caller must not see roads, so whatever the path search put there is
  // dropped.
  if (out.empty()) roads.clear();
  return out;
}

// A road can come in both from a range and through its two end nodes. The sort has to come before
// unique, which removes only neighbouring duplicates.
std::vector<uint32_t> selectedRoadIds(const Network& network, const std::vector<ItemRef>& list,
                                      const std::vector<uint32_t>& rangeRoads) {
  std::vector<uint32_t> out;
  for (uint32_t id : rangeRoads)
    if (network.findRoad(id)) out.push_back(id);
  auto nodeListed = [&](uint32_t node) {
    // Nodes are looked up with index -1, the form in which this code stores them in the list.
    return std::find(list.begin(), list.end(), ItemRef{ItemNode, node, -1}) != list.end();
  };
  for (const Road& road : network.roads)
    if (nodeListed(road.a) && nodeListed(road.b)) out.push_back(road.id);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<ItemRef> pointOpItems(const Network& network, const std::vector<ItemRef>& list) {
  std::vector<ItemRef> out;
  for (const ItemRef& item : list)
    if (handleExists(network, item)) out.push_back(item);
  return out;
}

// Works in three steps: read all positions, compute on the copy, write everything back. No point
// therefore sees a neighbour that has already moved. Pass items through pointOpItems first, since
// a missing one would be read as the origin and pull the mean towards it. List order matters for
// operations 4, 5 and 9, which treat the first and last items as fixed ends.
void applyPointOp(Network& network, GeoCache& cache, const std::vector<ItemRef>& items, int32_t op,
                  float value, vec3 offset) {
  if (items.empty()) return;
  const size_t n = items.size();
  std::vector<vec3> p(n);
  vec3 mean(0.0f);
  for (size_t i = 0; i < n; ++i) {
    p[i] = handlePosition(network, items[i]);
    mean += p[i];
  }
  mean /= float(n);
  // Running plan distance from the first item, in list order. Height is left out, so the even
  // grade is measured over horizontal metres.
  std::vector<float> d(n, 0.0f);
  for (size_t i = 1; i < n; ++i)
    d[i] = d[i - 1] + glm::length(vec2(p[i].x - p[i - 1].x, p[i].z - p[i - 1].z));
  const float total = d[n - 1];
  switch (op) {
    case 0:
      for (vec3& q : p) q.y += value;
      break;
    case 1:
      for (vec3& q : p) q.y = value;
      break;
    case 2:
      for (vec3& q : p) q.y = mean.y;
      break;
    case 3:
      // The value is the clearance above the terrain; 0 puts the points right on it.
      for (vec3& q : p) q.y = network.terrain.heightAt(q.x, q.z) + value;
      break;
    case 4:
      // With points stacked in plan the total is about 0 and the division would fail, so the
      // heights stay. Example: ends at heights 10 and 20, 100 m apart, put a point 30 m along at
      // 0.7 * 10 + 0.3 * 20 = 13.
      if (total > 0.001f) {
        const float y0 = p[0].y, y1 = p[n - 1].y;
        for (size_t i = 0; i < n; ++i) p[i].y = (1.0f - d[i] / total) * y0 + d[i] / total * y1;
      }
      break;
    case 5:
      for (int pass = 0; pass < 4; ++pass) {
        // Each pass reads from a copy, so a height smoothed in this pass does not feed into the
        // next point. Heights 0, 4, 0 give a middle of 2, 1, 0.5 and then 0.25 over the four
        // passes.
        const std::vector<vec3> c = p;
        for (size_t i = 1; i + 1 < n; ++i)
          p[i].y = (c[i - 1].y + 2.0f * c[i].y + c[i + 1].y) / 4.0f;
      }
      break;
    case 6:
      for (vec3& q : p) q += offset;
      break;
    case 7: {
      // The value is in degrees. The points turn in plan around their mean: at 90 an offset of 1
      // along x becomes 1 along z. Heights stay.
      const float a = value * 3.14159265358979f / 180.0f;
      const float c = std::cos(a), s = std::sin(a);
      for (vec3& q : p) {
        const float x = q.x - mean.x, z = q.z - mean.z;
        q.x = c * x - s * z + mean.x;
        q.z = s * x + c * z + mean.z;
      }
      break;
    }
    case 8:
      // Scales plan distances from the mean and leaves heights alone; 0.5 halves the spread, 1
      // changes nothing.
      for (vec3& q : p) {
        q.x = (q.x - mean.x) * value + mean.x;
        q.z = (q.z - mean.z) * value + mean.z;
      }
      break;
    case 9: {
      const vec2 a(p[0].x, p[0].z), b(p[n - 1].x, p[n - 1].z);
      const vec2 ab = b - a;
      const float l2 = glm::dot(ab, ab);
      // Moves each inner point to the foot of its perpendicular on the line through the ends,
      // keeping its height. With ends (0, 0) and (10, 0), the point (4, 3) has the factor 40 / 100
      // and lands on (4, 0). Ends that coincide give no line, hence the length test.
      if (n > 2 && l2 > 1e-6f)
        for (size_t i = 1; i + 1 < n; ++i) {
          const vec2 q(p[i].x, p[i].z);
          const vec2 r = a + ab * (glm::dot(q - a, ab) / l2);
          p[i].x = r.x;
          p[i].z = r.y;
        }
      break;
    }
    default:
      break;
  }
  for (size_t i = 0; i < n; ++i) setHandlePosition(network, cache, items[i], p[i]);
}

// The primary is checked first because the lane selection survives only while the primary is a
// lane. The range anchor is not touched here; clickSelect tests it before use.
void validateSelection(const Network& network, SelectionRefs sel,
                       std::vector<ItemRef>& laneSelection) {
  if (!itemExists(network, sel.selected)) sel.selected = ItemRef{};
  std::erase_if(laneSelection, [&](const ItemRef& item) {
    return item.kind != ItemLane || !itemExists(network, item);
  });
  if (sel.selected.kind != ItemLane) laneSelection.clear();
  std::erase_if(sel.list, [&](const ItemRef& item) { return !handleExists(network, item); });
  std::erase_if(sel.rangeRoads, [&](uint32_t id) { return !network.findRoad(id); });
}

std::string finishBoxSelection(const Network& network, const Camera& camera, vec2 viewport,
                               vec2 start, vec2 end, bool additive, SelectionRefs sel) {
  // A band shorter than 4 pixels counts as a click on empty ground: it clears the points and the
  // primary, unless it is additive.
  if (glm::length(end - start) < 4.0f) {
    if (!additive) {
      sel.list.clear();
      sel.rangeRoads.clear();
      sel.selected = ItemRef{};
    }
    return "";
  }
  if (!additive) {
    sel.list.clear();
    sel.rangeRoads.clear();
  }
  // The band can be dragged in any direction, so its corners are sorted before the bounds test.
  const vec2 lo = glm::min(start, end), hi = glm::max(start, end);
  auto add = [&](const ItemRef& item, vec3 pos) {
    vec2 px;
    if (!worldToScreen(camera, viewport, pos, px)) return;
    if (px.x < lo.x || px.y < lo.y || px.x > hi.x || px.y > hi.y) return;
    // An additive band keeps the earlier points, which may lie inside it again; this keeps each
    // listed once.
    if (std::find(sel.list.begin(), sel.list.end(), item) == sel.list.end())
      sel.list.push_back(item);
  };
  for (const Node& node : network.nodes) add({ItemNode, node.id, -1}, node.pos);
  for (const Road& road : network.roads)
    for (size_t k = 0; k < road.ctrl.size(); ++k)
      add({ItemCurvePoint, road.id, int32_t(k)}, road.ctrl[k]);
  // The primary is the last point listed. Curve points are added after nodes, so a newly added
  // curve point takes precedence over a newly added node.
  sel.selected = sel.list.empty() ? ItemRef{} : sel.list.back();
  sel.rangeAnchor = sel.selected;
  if (sel.list.empty()) return "";
  return std::to_string(sel.list.size()) + " point(s) selected";
}

// A hit on a point is handled as a Shift range, a Cmd toggle or a plain pick, in that order; other
// items drop the point selection first. ClickDone returns early, so only clicks that reach the end
// replace the primary and arm a drag.
ClickOutcome clickSelect(const Network& network, const PickHit& hit, ClickModifiers mods,
                         SelectionRefs sel, std::string& status, float& statusSeconds) {
  status.clear();
  statusSeconds = 0.0f;
  const ItemRef h = hit.ref();
  if (h.kind == ItemNone) return ClickBox;
  auto listed = [&](const ItemRef& item) {
    return std::find(sel.list.begin(), sel.list.end(), item) != sel.list.end();
  };
  if (h.kind == ItemNode || h.kind == ItemCurvePoint) {
    // Without an existing anchor, or with a click on the anchor itself, Shift has no range to span
    // and the click follows the rules below.
    if (mods.shift && handleExists(network, sel.rangeAnchor) && !(sel.rangeAnchor == h)) {
      std::vector<uint32_t> roads;
      const std::vector<ItemRef> chain = pointsBetween(network, sel.rangeAnchor, h, roads);
      statusSeconds = 3.0f;
      if (chain.empty()) {
        status = "No road connection between those points";
        return ClickDone;
      }
      // A list that lacks the anchor does not belong to this range and is replaced, unless Cmd
      // asks to add. The anchor stays where it is, so the next Shift click spans from the same
      // start.
      if (!mods.cmd && !listed(sel.rangeAnchor)) sel.list.clear();
      for (const ItemRef& item : chain)
        if (!listed(item)) sel.list.push_back(item);
      sel.rangeRoads.insert(sel.rangeRoads.end(), roads.begin(), roads.end());
      sel.selected = h;
      status = std::to_string(chain.size()) + " points in range (" + std::to_string(roads.size()) +
               " road segments)";
      return ClickDone;
    }
    if (mods.cmd) {
      auto it = std::find(sel.list.begin(), sel.list.end(), h);
      if (it != sel.list.end())
        sel.list.erase(it);
      else
        sel.list.push_back(h);
      // When the click took the point off the list, the last remaining one becomes primary. The
      // anchor still moves to the clicked point.
      sel.selected = listed(h) ? h : (sel.list.empty() ? ItemRef{} : sel.list.back());
      sel.rangeAnchor = h;
      return ClickDone;
    }
    // A plain click on a listed point keeps the whole list, so that the group can be dragged by
    // any of its points.
    if (!listed(h)) {
      sel.list = {h};
      sel.rangeRoads.clear();
    }
    sel.rangeAnchor = h;
  } else {
    sel.list.clear();
    sel.rangeRoads.clear();
    if (mods.cmd && h.kind == ItemRoad) {
      // The first Cmd click also takes in the road that is already primary. With road 3 primary, a
      // Cmd click on 5 gives 3 and 5, while one on 3 adds it and removes it again, leaving nothing
      // selected.
      if (sel.selectedRoads.empty() &&
          (sel.selected.kind == ItemRoad || sel.selected.kind == ItemCurvePoint) &&
          network.findRoad(sel.selected.id))
        sel.selectedRoads.push_back(sel.selected.id);
      auto it = std::find(sel.selectedRoads.begin(), sel.selectedRoads.end(), h.id);
      if (it != sel.selectedRoads.end())
        sel.selectedRoads.erase(it);
      else
        sel.selectedRoads.push_back(h.id);
      sel.selected =
          sel.selectedRoads.empty() ? ItemRef{} : ItemRef{ItemRoad, sel.selectedRoads.back(), -1};
      return ClickDone;
    }
  }
  sel.selectedRoads.clear();
  sel.selected = h;
  return ClickDrag;
}

// Call this after clickSelect, so that a list of several points already includes the clicked one.
// The start positions are saved here in the order of the group, one for each item.
DragState armDrag(const Network& network, const GeoCache& cache, const PickHit& hit,
                  const std::vector<ItemRef>& list, vec2 mouse, const Ray& pressRay,
                  ClickModifiers mods) {
  DragState drag;
  drag.active = true;
  drag.item = hit.ref();
  drag.mouseStart = mouse;
  drag.startPoint = hit.point;
  drag.startHeight = hit.point.y;
  drag.mode = DragMove;
  const ItemRef h = hit.ref();
  if ((h.kind == ItemNode || h.kind == ItemCurvePoint) && list.size() > 1) {
    drag.mode = mods.alt ? DragRaiseGroup : DragMoveGroup;
    drag.group = list;
    for (const ItemRef& item : list) drag.startPositions.push_back(handlePosition(network, item));
    // The height starts from the point itself, not from where the ray met its marker.
    drag.startHeight = handlePosition(network, h).y;
    return drag;
  }
  switch (h.kind) {
    case ItemNode:
    case ItemCurvePoint: {
      const vec3 p = handlePosition(network, h);
      drag.startPositions = {p};
      drag.startHeight = p.y;
      drag.mode = mods.alt ? DragRaise : DragMove;
      break;
    }
    case ItemRoad: {
      if (const Road* road = network.findRoad(h.id))
        drag.startPositions = network.controlPolygon(*road);
      drag.startS = hit.s;
      const RoadGeo* geo = cache.findRoad(h.id);
      // Without curve frames the height of the hit point, set above, stays in use.
      if (geo && !geo->curve.frames.empty()) drag.startHeight = geo->curve.frameAt(hit.s).pos.y;
      drag.mode = mods.alt ? DragRaiseRoad : (mods.shift ? DragMoveRoad : DragBend);
      break;
    }
    case ItemProp:
      if (const Prop* prop = network.findProp(h.id)) {
        drag.startPositions = {prop->pos};
        drag.startHeight = prop->pos.y;
        // The model is grabbed anywhere on it, but it moves in the plane of
        // its foot: the start point lies there too, so it stays under the
        // cursor.
        vec3 q;
        if (rayAtHeight(pressRay, prop->pos.y, q)) drag.startPoint = q;
      }
      drag.mode = mods.alt ? DragRaise : DragMove;
      break;
    default:
      break;
  }
  return drag;
}

// Unlike armDrag there is no hit, so the start point is the primary's own position. A primary
// outside the list is dragged alone, however many points are listed.
DragState armGizmoDrag(const Network& network, const ItemRef& primary,
                       const std::vector<ItemRef>& list, vec2 mouse, bool knob) {
  DragState drag;
  drag.active = true;
  drag.item = primary;
  drag.mouseStart = mouse;
  drag.startPoint = handlePosition(network, primary);
  drag.startHeight = drag.startPoint.y;
  const bool inList = std::find(list.begin(), list.end(), primary) != list.end();
  if (list.size() <= 1 || !inList) {
    drag.mode = knob ? DragRaise : DragMove;
    drag.startPositions = {drag.startPoint};
  } else {
    drag.mode = knob ? DragRaiseGroup : DragMoveGroup;
    drag.group = list;
    for (const ItemRef& item : list) drag.startPositions.push_back(handlePosition(network, item));
  }
  return drag;
}

}  // namespace tarvane
