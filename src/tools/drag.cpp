/*
 * Carries a mouse drag of map items from its first movement to its release. dragStep runs for each
 * mouse position and, for handles, roads and groups, computes the result from the positions stored
 * in DragState at the start, so rounding does not build up from step to step. Signs and decals are
 * instead placed afresh under the cursor. A node merge is only noted in mergeTarget during the
 * drag; dragRelease performs it and resets the state.
 */
#include "tools/drag.h"

#include <cmath>
#include <glm/geometric.hpp>

#include "tools/selection.h"

namespace tarvane {

// With a grid of 5, 12.6 becomes 15. A grid size of 0 returns the value as it is, which also
// avoids a division by zero.
float DragSnap::grid(float v) const {
  return on && gridSize > 0.0f ? std::round(v / gridSize) * gridSize : v;
}

// Heights snap to half metres whatever the grid size: 3.3 becomes 3.5.
float DragSnap::height(float v) const { return on ? std::round(v / 0.5f) * 0.5f : v; }

// Tells a drag from a click: true from 4 pixels of straight distance, so an offset of 3 by 3
// (about 4.2) already counts.
bool leftDeadZone(const DragState& drag, vec2 mouse) {
  return glm::length(mouse - drag.mouseStart) >= 4.0f;
}

// Adds a curve point where the road was grabbed and turns the running drag into a move of that
// point. When the insertion is refused, drag and selection stay as they were.
void bendToPoint(Network& network, GeoCache& cache, const PickScene& scene, DragState& drag,
                 ItemRef& selected) {
  const int32_t index = network.insertControlPoint(drag.item.id, drag.startS);
  if (index < 0) return;
  markRoadDirty(network, cache, drag.item.id);
  drag.item = ItemRef{ItemCurvePoint, drag.item.id, index};
  selected = drag.item;
  const vec3 p = handlePosition(network, drag.item);
  drag.startPositions = {p};
  drag.startHeight = p.y;
  vec3 q;
  // dragStep measures movement on the plane at startHeight, so the start point has to be taken
  // again on the new point's plane, or the point would jump at the next step.
  if (rayAtHeight(screenRay(scene.camera, scene.viewport, drag.mouseStart), p.y, q))
    drag.startPoint = q;
  drag.mode = DragMove;
}

// A prop's position is written directly; the other kinds go through setHandlePosition.
void moveDraggedItem(Network& network, GeoCache& cache, const ItemRef& item, vec3 pos) {
  if (item.kind == ItemProp) {
    if (Prop* prop = network.findProp(item.id)) prop->pos = pos;
    return;
  }
  setHandlePosition(network, cache, item, pos);
}

namespace {

// Projects the ground point under the cursor onto each road curve and attaches the sign to the
// nearest road.
void moveSign(Network& network, GeoCache& cache, const PickScene& scene, const Ray& ray,
              uint32_t id) {
  Sign* sign = network.findSign(id);
  vec3 ground;
  if (!sign || !pickGround(network.terrain, ray, ground)) return;
  const Road* best = nullptr;
  float bestDist = 1e30f, bestS = 0.0f, bestT = 0.0f;
  for (const Road& road : network.roads) {
    const RoadGeo* geo = cache.findRoad(road.id);
    // Roads without built geometry, or with fewer than two frames, have no stretch to project
    // onto.
    if (!geo || geo->curve.frames.size() < 2) continue;
    float dist = 1e30f, lateral = 0.0f;
    const float s = geo->curve.project(ground, &dist, &lateral);
    if (dist < bestDist) {
      best = &road, bestDist = dist, bestS = s, bestT = lateral;
    }
  }
  (void)scene;
  // The reach is half the road's width plus 12 m, so 16 m for a road 8 m wide. Beyond it the sign
  // stays where it last was.
  if (!best || bestDist > 0.5f * best->profile.totalWidth() + 12.0f) return;
  // The old road must be marked before its id is overwritten, or it would go on showing the sign.
  if (sign->road != best->id) markRoadDirty(network, cache, sign->road);
  sign->road = best->id;
  sign->s = bestS;
  sign->lateral = bestT;
  markRoadDirty(network, cache, best->id);
}

void moveDecal(Network& network, GeoCache& cache, const PickScene& scene, const Ray& ray,
               uint32_t id, bool alt, DragSnap snap) {
  Decal* decal = network.findDecal(id);
  if (!decal) return;
  const PickHit hit = pickRoad(scene, ray, 0);
  const Road* road = hit.kind == ItemRoad ? network.findRoad(hit.id) : nullptr;
  vec3 ground;
  if (road) {
    // A road id of 0 means a decal lying free on the ground. Its rotation is reset when it first
    // lands on a road, but kept when it passes from one road to another.
    if (decal->road == 0) decal->rot = 0.0f;
    decal->road = hit.id;
    decal->s = hit.s;
    decal->t = hit.t;
    // Without alt the decal jumps to the middle of the lane: a lane from 0 to 3.5 hit at 1 gives
    // 1.75. On a shared edge the lower lane index wins, and outside the lanes the hit position
    // stays.
    if (!alt) {
      const Profile& prof = road->profile;
      for (int32_t i = 0; i < int32_t(prof.lanes.size()); ++i) {
        const float lo = prof.boundary(i), hi = prof.boundary(i) + prof.lanes[size_t(i)].width;
        if (lo <= hit.t && hit.t <= hi) {
          decal->t = 0.5f * (lo + hi);
          break;
        }
      }
    }
  } else if (pickGround(network.terrain, ray, ground)) {
    decal->road = 0;
    decal->pos.x = snap.grid(ground.x);
    decal->pos.z = snap.grid(ground.z);
    // The height is read after snapping, since the snapped spot can lie away from the point the
    // ray hit.
    decal->pos.y = network.terrain.heightAt(decal->pos.x, decal->pos.z);
  }
  cache.decalsDirty = true;
}

// The last road in table order between the two nodes, or null.
const Road* lastRoadBetween(const Network& network, uint32_t a, uint32_t b) {
  const Road* found = nullptr;
  for (const Road& road : network.roads)
    if ((road.a == a && road.b == b) || (road.a == b && road.b == a)) found = &road;
  return found;
}

}  // namespace

void dragStep(Network& network, GeoCache& cache, const PickScene& scene, DragState& drag,
              vec2 mouse, bool alt, DragSnap snap) {
  // Screen y grows downwards, so moving the mouse up gives a positive value and raises the item.
  const float dy = drag.mouseStart.y - mouse.y;
  const Ray ray = screenRay(scene.camera, scene.viewport, mouse);
  vec3 q;
  // False when the ray misses the plane at the start height, for instance above the horizon. The
  // plane-based moves then leave everything in place.
  const bool haveQ = rayAtHeight(ray, drag.startHeight, q);
  const ItemRef item = drag.item;
  switch (drag.mode) {
    case DragRaise: {
      if (drag.startPositions.empty()) return;
      vec3 p = drag.startPositions[0];
      // The final height is snapped, not the change: from 10.2 at 0.05 m per pixel, 40 pixels up
      // give 12.2, which becomes 12.
      p.y = snap.height(p.y + metresPerPixel(scene.camera, scene.viewport, p) * dy);
      moveDraggedItem(network, cache, item, p);
      return;
    }
    case DragMoveRoad:
    case DragRaiseRoad: {
      Road* road = network.findRoad(item.id);
      // startPositions holds the start node, the curve points and the end node, in that order.
      // Another count means the road no longer matches what was stored.
      if (!road || drag.startPositions.size() != road->ctrl.size() + 2) return;
      const std::vector<vec3>& sp = drag.startPositions;
      vec3 delta(0.0f);
      if (drag.mode == DragMoveRoad) {
        if (!haveQ) return;
        // The shift is snapped instead of each point, so the road keeps its shape even if its
        // points lie off the grid.
        delta = vec3(snap.grid(q.x - drag.startPoint.x), 0.0f, snap.grid(q.z - drag.startPoint.z));
      } else {
        delta.y = snap.height(metresPerPixel(scene.camera, scene.viewport, sp[0]) * dy);
      }
      Node* a = network.findNode(road->a);
      Node* b = network.findNode(road->b);
      if (drag.mode == DragMoveRoad) {
        if (a) a->pos = sp.front() + delta;
        if (b) b->pos = sp.back() + delta;
      } else {
        if (a) a->pos.y = sp.front().y + delta.y;
        if (b) b->pos.y = sp.back().y + delta.y;
      }
      for (size_t k = 0; k < road->ctrl.size(); ++k) road->ctrl[k] = sp[k + 1] + delta;
      markRoadDirty(network, cache, road->id);
      return;
    }
    case DragMoveGroup: {
      if (!haveQ) return;
      const vec3 delta(snap.grid(q.x - drag.startPoint.x), 0.0f,
                       snap.grid(q.z - drag.startPoint.z));
      for (size_t i = 0; i < drag.group.size() && i < drag.startPositions.size(); ++i)
        setHandlePosition(network, cache, drag.group[i], drag.startPositions[i] + delta);
      return;
    }
    case DragRaiseGroup: {
      // One scale, taken at the grabbed point, serves the whole group, so its members rise by the
      // same amount and keep their height differences.
      const float f =
          snap.height(metresPerPixel(scene.camera, scene.viewport, drag.startPoint) * dy);
      for (size_t i = 0; i < drag.group.size() && i < drag.startPositions.size(); ++i)
        setHandlePosition(network, cache, drag.group[i],
                          drag.startPositions[i] + vec3(0.0f, f, 0.0f));
      return;
    }
    default:
      break;
  }
  // Move of a single item.
  if (item.kind == ItemSign) return moveSign(network, cache, scene, ray, item.id);
  if (item.kind == ItemDecal) return moveDecal(network, cache, scene, ray, item.id, alt, snap);
  if (item.kind != ItemNode && item.kind != ItemCurvePoint && item.kind != ItemProp) return;
  if (!haveQ || drag.startPositions.empty()) return;
  const vec3 s0 = drag.startPositions[0];
  vec3 pos(snap.grid(s0.x + q.x - drag.startPoint.x), s0.y,
           snap.grid(s0.z + q.z - drag.startPoint.z));
  if (item.kind == ItemNode) {
    // Cleared at each step, so moving off a node again withdraws the merge.
    drag.mergeTarget = 0;
    const PickHit w = pickHandle(scene, mouse, item.id);
    if (w.kind == ItemNode) {
      const Road* between = lastRoadBetween(network, item.id, w.id);
      // Merging across a straight road would leave it with both ends in one place, so that is
      // refused. A road with curve points between the nodes still allows it.
      if (network.roads.empty() || !between || !between->ctrl.empty()) {
        drag.mergeTarget = w.id;
        // Taking the other node's position overrides the grid and shows the merge before the
        // button is released.
        pos = w.point;
      }
    }
  } else if (item.kind == ItemProp) {
    vec3 surface;
    findSurfacePoint(scene, Ray{vec3(pos.x, 2000.0f, pos.z), vec3(0.0f, -1.0f, 0.0f)}, 0, surface);
    pos.y = surface.y;
  }
  moveDraggedItem(network, cache, item, pos);
}

std::string dragRelease(Network& network, GeoCache& cache, DragState& drag, ItemRef& selected) {
  std::string status;
  const uint32_t target = drag.mergeTarget;
  if (drag.moved && drag.item.kind == ItemNode && target != 0 && target != drag.item.id &&
      network.findNode(target) && network.findNode(drag.item.id)) {
    // Marked before the merge, while the dragged node can still list its roads. The second loop
    // below covers the roads of the surviving node, including those it took over.
    for (uint32_t road : network.roadsAtNode(drag.item.id)) markRoadDirty(network, cache, road);
    network.mergeNodes(target, drag.item.id);
    network.autoTunnels();
    markNodeDirty(cache, target);
    for (uint32_t road : network.roadsAtNode(target)) markRoadDirty(network, cache, road);
    // The dragged node's id is gone after the merge, so the selection moves to the target, or is
    // emptied if that is gone too.
    selected = network.findNode(target) ? ItemRef{ItemNode, target, -1} : ItemRef{};
    status = "Merged nodes";
  }
  // Runs whether or not anything was merged, so that no start position or merge target reaches the
  // next drag.
  drag = DragState{};
  return status;
}

}  // namespace tarvane
