// The viewport clicks of the Piers, Barriers, Tunnels and Traffic tools.
#include "tools/infrastructure_tool.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "editor/editor.h"
#include "editor/infrastructure_tool.h"
#include "editor/status_selection_modes.h"
#include "geometry/barrier_mesh.h"

namespace tarvane {

namespace {

// Records the undo step of a placement that needs `count` new ids; refuses
// with the map as it was when too few are left.
bool beginPlacement(Editor& e, uint64_t count) {
  // The step comes first so that it holds the map before any id is used. After true the caller
  // goes on to place its items without taking another step.
  e.pushUndo();
  if (e.network.idsLeft(count)) return true;
  e.dropLastUndo();
  setStatus(e, e.network.noIdLeftText(), 4.0f);
  return false;
}

void barriersFrame(Editor& e, const Ray& ray, bool click) {
  // The preview is rebuilt from nothing each frame, so every early return below leaves none
  // showing.
  e.previewMesh.clear();
  e.previewVisible = false;
  PendingSpan& pending = e.pendingSpan;
  const PickHit barrier = e.pickBarrier(ray);
  const PickHit road = e.pickRoad(ray, 0);
  // With a span pending, existing barriers can't win the pick, so the second click reaches the
  // road even where a barrier stands in front of it.
  const bool barrierWins = !pending.active && itemBeatsRoad(barrier, road, 0.5f);
  e.hover = barrierWins ? barrier : road;
  // Over a barrier or empty ground a click only changes the selection. A pending span is kept, so
  // a miss doesn't lose its first point.
  if (barrierWins || road.kind == ItemNone) {
    if (click) e.selected = barrierWins ? ItemRef{ItemBarrier, barrier.id, -1} : ItemRef{};
    return;
  }
  const RoadGeo* geo = e.geoCache.findRoad(road.id);
  if (!geo) return;
  // The defaults cover the whole road on the pointer's side; in span mode the two clicks replace
  // them.
  float sA = 0.0f, sB = geo->curve.length, side = road.t;
  if (!e.infrastructure.barrierWholeRoad) {
    if (!pending.active) {
      if (click) {
        // The first click stores the road, the distance along it and the side. Nothing is built
        // until the second.
        pending = PendingSpan{true, road.id, road.s, road.t};
        setStatus(e, "Now click where the barrier ends (Esc cancels)", 3.0f);
      }
      return;
    }
    // A span can't run over two roads: the pointer on another road gives no preview and its click
    // does nothing.
    if (road.id != pending.road) return;
    sA = pending.s;
    sB = road.s;
    // The side comes from the first click, so the barrier doesn't jump across the road when the
    // pointer does.
    side = pending.t;
    if (std::fabs(sB - sA) < kMinBarrierStretch) return;
  }
  const Road* r = e.network.findRoad(road.id);
  if (!r) return;
  // The preview and the click below ask for the layout with the same arguments, so what is shown
  // is what gets placed.
  for (const Barrier& b : e.barrierLayout(road.id, sA, sB, side)) {
    float from = 0.0f, to = 0.0f;
    if (e.geoCache.barrierSpan(e.network, b, from, to))
      buildBarrierMesh(e.previewMesh, geo->curve, r->profile, b, from, to);
  }
  e.previewVisible = !e.previewMesh.solid.vertices.empty();
  if (!click) return;

  std::vector<Barrier> made = e.barrierLayout(road.id, sA, sB, side);
  // One placement can make several barriers. The ids for all of them are checked before the first
  // is added, so it is placed whole or not at all.
  if (!beginPlacement(e, made.size())) return;
  for (Barrier& b : made) {
    b.id = e.network.nextId++;
    e.network.barriers.push_back(b);
  }
  e.markRoadDirty(road.id);
  e.dirty = true;
  pending = PendingSpan{};
  if (!made.empty()) e.selected = ItemRef{ItemBarrier, made.front().id, -1};
}

void tunnelsFrame(Editor& e, const Ray& ray, bool click) {
  PendingSpan& pending = e.pendingSpan;
  const PickHit tunnel = e.pickTunnel(ray);
  const PickHit road = e.pickRoad(ray, 0);
  // As with barriers, an existing tunnel can't be picked while a span is pending, so it can't take
  // the click meant for the end.
  const bool tunnelWins = !pending.active && itemBeatsRoad(tunnel, road, 1.0f);
  e.hover = tunnelWins ? tunnel : road;
  if (!click) return;
  if (tunnelWins) {
    e.selected = ItemRef{ItemTunnel, tunnel.id, -1};
    return;
  }
  if (road.kind == ItemNone) {
    e.selected = ItemRef{};
    return;
  }
  if (!pending.active) {
    pending = PendingSpan{true, road.id, road.s, road.t};
    setStatus(e, "Now click where the tunnel ends (Esc cancels)", 3.0f);
    return;
  }
  // A refusal keeps the pending start, so another click can try a different end.
  if (const char* refusal = tunnelEndRefusal(pending.road, pending.s, road.id, road.s)) {
    setStatus(e, refusal, 2.0f);
    return;
  }
  const Road* r = e.network.findRoad(road.id);
  if (!r || !beginPlacement(e, 1)) return;
  Tunnel t;
  t.id = e.network.nextId++;
  t.road = road.id;
  // The clicks may come in either order: 80 and then 30 still gives s0 = 30 and s1 = 80.
  t.s0 = std::min(pending.s, road.s);
  t.s1 = std::max(pending.s, road.s);
  t.diameter = e.infrastructure.tunnelDiameter;
  t.autoPlaced = false;
  const uint32_t a = r->a, b = r->b;
  e.network.tunnels.push_back(t);
  e.markRoadDirty(road.id);
  // Both end nodes are marked as well as the road, since a tunnel's mouths are built there.
  e.markNodeDirty(a);
  e.markNodeDirty(b);
  e.selected = ItemRef{ItemTunnel, t.id, -1};
  e.dirty = true;
  pending = PendingSpan{};
}

void piersFrame(Editor& e, const Ray& ray, bool click) {
  const PickHit pier = e.pickPier(ray);
  const PickHit road = e.pickRoad(ray, 0);
  // Piers need no pending test as the other two tools do, because one click places them.
  const bool pierWins = itemBeatsRoad(pier, road, 1.0f);
  e.hover = pierWins ? pier : road;
  if (!click) return;
  if (pierWins) {
    e.selected = ItemRef{ItemPier, pier.id, -1};
    return;
  }
  if (road.kind == ItemNone) {
    e.selected = ItemRef{};
    return;
  }
  if (e.infrastructure.pierFill) {
    e.pushUndo();
    const int32_t n = e.network.autoPiers(road.id, e.pierSpacing);
    // A negative count means the ids ran out; zero is a valid result.
    if (n < 0) {
      e.dropLastUndo();
      setStatus(e, e.network.noIdLeftText(), 4.0f);
      return;
    }
    // The step stays even when nothing was placed, as the user asked for it.
    setStatus(e,
              n > 0 ? std::to_string(n) + " piers along the elevated parts of the road"
                    : "This road has no elevated parts to stand on piers",
              3.0f);
    e.selected = ItemRef{ItemRoad, road.id, -1};
  } else {
    if (!beginPlacement(e, 1)) return;
    Pier p;
    p.id = e.network.nextId++;
    p.road = road.id;
    p.s = road.s;
    // Unless the pier is to stand at the pointer, it goes on the road's line, at lateral 0.
    p.lateral = e.infrastructure.pierAtPointer ? road.t : 0.0f;
    p.width = 0.0f;
    e.network.piers.push_back(p);
    e.selected = ItemRef{ItemPier, p.id, -1};
  }
  e.markRoadDirty(road.id);
  e.dirty = true;
}

void trafficFrame(Editor& e, const Ray& ray, bool click, bool mods) {
  // A node's handle is tried first, then the area of its junction, so a click anywhere on the
  // junction can pick it.
  PickHit node = e.pickHandle(e.mousePos, 0);
  if (node.kind != ItemNode) node = e.pickJunctionArea(ray);
  const PickHit road = e.pickRoad(ray, 0);
  const bool roadWins = trafficRoadWins(node, road);
  e.hover = roadWins ? road : node;
  if (!click) return;
  // Without a modifier the lists are emptied first, so the toggle below always adds and the click
  // leaves just that one item; on empty ground it leaves none. With a modifier the toggle adds a
  // new item or removes one already chosen.
  if (!mods) {
    e.traffic.nodes.clear();
    e.traffic.roads.clear();
  }
  if (roadWins)
    toggleId(e.traffic.roads, road.id);
  else if (node.kind == ItemNode && e.network.findNode(node.id))
    toggleId(e.traffic.nodes, node.id);
  // The traffic picks live in their own lists, so the ordinary selection is emptied.
  e.selected = ItemRef{};
}

}  // namespace

// The barriers a placement on the road would make, not yet in the map.
std::vector<Barrier> Editor::barrierLayout(uint32_t road, float sA, float sB, float t) const {
  return tarvane::barrierLayout(network, infrastructure, road, sA, sB, t);
}

void infrastructureToolFrame(Editor& editor, const Editor::InfraToolInput& in) {
  // Cancelling is tested before uiHasMouse, so Escape works with the pointer over a panel. The
  // frame ends there, so a click in it can't start a new span.
  if (editor.pendingSpan.active && (in.escape || editor.contextMenu.contextMenuRequest)) {
    editor.pendingSpan = PendingSpan{};
    return;
  }
  if (editor.uiHasMouse) return;
  const Ray ray = editor.mouseRay();
  const bool click = in.leftClicked;
  switch (editor.tool) {
    case ToolBarriers:
      barriersFrame(editor, ray, click);
      break;
    case ToolTunnels:
      tunnelsFrame(editor, ray, click);
      break;
    case ToolPiers:
      piersFrame(editor, ray, click);
      break;
    case ToolTraffic:
      trafficFrame(editor, ray, click, in.mods);
      break;
    default:
      break;
  }
}

}  // namespace tarvane

namespace tarvane {

namespace {

// Runs one automatic placement over every road as one undo step; a road
// refused for want of ids puts the whole map back. The sum of the counts,
// or -1 when refused.
int32_t everyRoad(Editor& e, const std::function<int32_t(uint32_t)>& place) {
  e.pushUndo();
  int32_t sum = 0;
  std::vector<uint32_t> roads;
  // The ids are copied first because place changes the network during the loop.
  for (const Road& r : e.network.roads) roads.push_back(r.id);
  for (const uint32_t id : roads) {
    const int32_t n = place(id);
    if (n < 0) {
      // The newest snapshot is the map as pushUndo found it, so this also takes back what earlier
      // roads received. It must be copied before dropLastUndo removes it.
      e.network = e.undoSnapshots.back();
      e.dropLastUndo();
      setStatus(e, e.network.noIdLeftText(), 4.0f);
      return -1;
    }
    sum += n;
  }
  // The roads are marked only once all have succeeded, so a refused run leaves no rebuild behind.
  for (const uint32_t id : roads) e.markRoadDirty(id);
  e.dirty = true;
  return sum;
}

}  // namespace

uint32_t selectedRoadId(const Editor& editor) {
  if (editor.selected.kind != ItemRoad && editor.selected.kind != ItemCurvePoint) return 0;
  // A selection can name a road that is no longer in the map, so the id is looked up; 0 stands for
  // no road.
  return editor.network.findRoad(editor.selected.id) ? editor.selected.id : 0;
}

void fillEveryElevatedRoad(Editor& editor) {
  const int32_t n = everyRoad(
      editor, [&](uint32_t id) { return editor.network.autoPiers(id, editor.pierSpacing); });
  if (n >= 0) setStatus(editor, std::to_string(n) + " piers placed", 3.0f);
}

void barriersAlongElevatedRoads(Editor& editor) {
  // Clamped because the kind is also used to look up the name for the status line.
  const int32_t kind = std::clamp(editor.infrastructure.barrierType, 0, kBarrierTypeCount - 1);
  const int32_t n =
      everyRoad(editor, [&](uint32_t id) { return editor.network.autoBarriers(id, kind); });
  if (n >= 0)
    setStatus(editor, std::to_string(n) + " " + barrierType(kind)->name + " runs placed", 3.0f);
}

void removeSelectedRoadPiers(Editor& editor) {
  const uint32_t road = selectedRoadId(editor);
  if (!road) return;
  editor.pushUndo();
  std::erase_if(editor.network.piers, [&](const Pier& p) { return p.road == road; });
  editor.markRoadDirty(road);
  editor.dirty = true;
}

void removeSelectedRoadBarriers(Editor& editor) {
  const uint32_t road = selectedRoadId(editor);
  if (!road) return;
  editor.pushUndo();
  std::erase_if(editor.network.barriers, [&](const Barrier& b) { return b.road == road; });
  editor.markRoadDirty(road);
  editor.dirty = true;
}

void tunnelUndergroundRoads(Editor& editor) {
  editor.pushUndo();
  // The tunnels are collected without touching the map and get their ids only after the check, so
  // a refusal has nothing to take back but the step.
  std::vector<Tunnel> made =
      undergroundTunnels(editor.network, editor.geoCache, editor.infrastructure.tunnelDiameter);
  if (!editor.network.idsLeft(made.size())) {
    editor.dropLastUndo();
    setStatus(editor, editor.network.noIdLeftText(), 4.0f);
    return;
  }
  for (Tunnel& t : made) {
    t.id = editor.network.nextId++;
    editor.network.tunnels.push_back(t);
  }
  // Every road with built geometry and every node is marked, whether or not it received a tunnel.
  for (const Road& r : editor.network.roads)
    if (editor.geoCache.findRoad(r.id)) editor.markRoadDirty(r.id);
  for (const Node& n : editor.network.nodes) editor.markNodeDirty(n.id);
  setStatus(editor,
            made.empty() ? std::string("No road runs under the ground")
                         : std::to_string(made.size()) + " tunnels placed",
            3.0f);
  editor.dirty = true;
}

void setBarrierWholeRoad(Editor& editor, bool whole) {
  // Setting the same value again returns early, so it doesn't cancel a span in progress. A real
  // change drops the span, which would otherwise keep barriersFrame from picking existing
  // barriers.
  if (whole == editor.infrastructure.barrierWholeRoad) return;
  editor.infrastructure.barrierWholeRoad = whole;
  editor.pendingSpan = PendingSpan{};
}

void setRoutesMode(Editor& editor, bool routes) {
  // Only a real change of mode empties the picked nodes and roads.
  if (routes == editor.infrastructure.routesMode) return;
  editor.infrastructure.routesMode = routes;
  editor.traffic.nodes.clear();
  editor.traffic.roads.clear();
}

namespace {

// One edit of an item on a road: its step (unless a field took it), the
// change, the road (and with it its end points, where a tunnel's mouths are
// built) marked and the map changed. Nothing, and no step, when the item is
// gone.
template <typename Item, typename Change>
void editRoadItem(Editor& editor, Item* (Network::*find)(uint32_t), uint32_t id,
                  const Change& change, bool fieldStep = false) {
  if (!(editor.network.*find)(id)) return;
  takeEditStep(editor, fieldStep);
  // Looked up again so that no pointer from before the undo step is used.
  Item& item = *(editor.network.*find)(id);
  change(item);
  // Read after the change, so the road marked is the one the item now names.
  editor.markRoadDirty(item.road);
  editor.dirty = true;
}

// The item from its road's start to its end; nothing without the road's
// geometry.
template <typename Item>
void overWholeRoad(Editor& editor, Item* (Network::*find)(uint32_t), uint32_t id) {
  // Works for any item with road, s0 and s1, which is why barriers and tunnels share it. A missing
  // item and missing geometry end the same way, before any undo step.
  const Item* item = (editor.network.*find)(id);
  const RoadGeo* geo = item ? editor.geoCache.findRoad(item->road) : nullptr;
  if (!geo) return;
  const float length = geo->curve.length;
  editRoadItem(editor, find, id, [length](Item& edited) {
    edited.s0 = 0.0f;
    edited.s1 = length;
  });
}

}  // namespace

void setBarrierKind(Editor& editor, uint32_t barrier, int32_t kind) {
  editRoadItem(editor, &Network::findBarrier, barrier, [kind](Barrier& b) { b.kind = kind; });
}

void setBarrierLine(Editor& editor, uint32_t barrier, int32_t line) {
  editRoadItem(editor, &Network::findBarrier, barrier, [line](Barrier& b) { b.line = line; });
}

void barrierAlongWholeRoad(Editor& editor, uint32_t barrier) {
  overWholeRoad(editor, &Network::findBarrier, barrier);
}

void tunnelOverWholeRoad(Editor& editor, uint32_t tunnel) {
  overWholeRoad(editor, &Network::findTunnel, tunnel);
}

void setAreaKind(Editor& editor, uint32_t area, int32_t kind) {
  editRoadItem(editor, &Network::findArea, area, [kind](Area& a) { a.kind = kind; });
}

// The value replaces the whole pier, id and road included, so callers must pass a copy of the
// current pier with only the wanted fields changed. The other setters that take a whole item work
// the same way.
void setPierFields(Editor& editor, uint32_t pier, const Pier& value, bool fieldStep) {
  editRoadItem(
      editor, &Network::findPier, pier, [&](Pier& p) { p = value; }, fieldStep);
}

void setBarrierFields(Editor& editor, uint32_t barrier, const Barrier& value, bool fieldStep) {
  editRoadItem(
      editor, &Network::findBarrier, barrier, [&](Barrier& b) { b = value; }, fieldStep);
}

void setTunnelFields(Editor& editor, uint32_t tunnel, const Tunnel& value, bool fieldStep) {
  editRoadItem(
      editor, &Network::findTunnel, tunnel, [&](Tunnel& t) { t = value; }, fieldStep);
  // The assignment has made value.road the tunnel's road, so its two end nodes are marked through
  // it.
  if (const Road* r = editor.network.findRoad(value.road)) {
    editor.markNodeDirty(r->a);
    editor.markNodeDirty(r->b);
  }
}

void setAreaFields(Editor& editor, uint32_t area, const Area& value, bool fieldStep) {
  editRoadItem(
      editor, &Network::findArea, area, [&](Area& a) { a = value; }, fieldStep);
}

}  // namespace tarvane
