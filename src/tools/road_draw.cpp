/*
 * Turns the pointer into roads, one segment at a time. drawCursorAt works out a snapped point
 * without changing the map; startRoadDraw or finishRoadSegment then acts on that cursor, and
 * followCursor moves the open segment between clicks. RoadDrawState ties them together with the
 * ids of a provisional node and road that already live in the network, so ending a draw means
 * keeping or removing those records.
 */
#include "tools/road_draw.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "tools/selection.h"
#include "tools/snap_guides.h"

namespace tarvane {

namespace {

constexpr float kEndSnap = 3.0f;            // metres from a road's end that mean its node
constexpr float kEdgeSnap = 3.0f;           // metres from the terrain's edge that mean the edge
constexpr float kAngleStep = 0.261799388f;  // 15 degrees
constexpr float kCancelDistance = 0.5f;     // a click this close to the start makes no road

float groundOrHeight(const Terrain& terrain, const DrawOptions& options, float x, float z,
                     float y) {
  return options.onTerrain ? terrain.heightAt(x, z) + options.height : y;
}

float gridRound(float v, float step) { return std::round(v / step) * step; }

// A new provisional end node at the point and a provisional road to it.
bool beginSegment(Network& network, GeoCache& cache, RoadDrawState& state, const Road& tmpl,
                  vec3 point) {
  state.drawEndNode = network.addNode(point);
  const Road* road = state.drawEndNode
                         ? addRoadFromTemplate(network, tmpl, state.drawFrom, state.drawEndNode)
                         : nullptr;
  // Id 0 means the node could not be added. If only the road failed, the new node is taken out
  // again so that it does not stay behind unconnected.
  if (!road) {
    if (state.drawEndNode) network.removeNode(state.drawEndNode);
    clearRunningDraw(state);
    return false;
  }
  state.drawRoad = road->id;
  markRoadDirty(network, cache, state.drawRoad);
  return true;
}

}  // namespace

DrawCursor drawCursorAt(const PickScene& scene, const RoadDrawState& state,
                        const DrawOptions& options, const DrawPointer& pointer) {
  const Network& net = *scene.network;
  const Terrain& terrain = net.terrain;
  DrawCursor c;
  vec3 p = pointer.lastCursor;

  // The provisional end node follows the cursor and could be picked in place of what lies under
  // it, so it is skipped, as is the provisional road below.
  PickHit h = pickHandle(scene, pointer.mouse, state.drawing ? state.drawEndNode : 0);
  if (h.kind != ItemNode) h = PickHit{};
  const Ray ray = screenRay(scene.camera, scene.viewport, pointer.mouse);
  if (!pointer.overUi && pointer.neighbourEnd >= 0) {
    c.bindCandidate = pointer.neighbourEnd;
    h = PickHit{};
    p = pointer.neighbourEndPos;
  } else if (h.kind == ItemNode) {
    p = h.point;
  } else if (const PickHit r = pickRoad(scene, ray, state.drawing ? state.drawRoad : 0);
             r.kind == ItemRoad && net.findRoad(r.id) && scene.cache->findRoad(r.id)) {
    const Road& road = *net.findRoad(r.id);
    const RoadCurve& curve = scene.cache->findRoad(r.id)->curve;
    // On a 40 m road, s = 2 gives node a, s = 38 gives node b and s = 20 gives 0 for no node. On a
    // road so short that both tests hold, a wins.
    const uint32_t endNode = r.s < kEndSnap ? road.a : r.s > curve.length - kEndSnap ? road.b : 0;
    const Node* node = endNode ? net.findNode(endNode) : nullptr;
    if (node) {
      h = PickHit{ItemNode, node->id, -1, node->pos, 0.0f, 0.0f, r.dist};
      p = node->pos;
    } else {
      h = r;
      p = curve.frameAt(r.s).pos;
    }
  } else {
    vec3 q;
    // A ray that finds nothing leaves p at the last cursor, and the snapping below works on that.
    if (options.onTerrain ? pickGround(terrain, ray, q) : rayAtHeight(ray, options.height, q))
      p = q;
    if (options.gridSnap && options.gridSize > 0.0f) {
      p.x = gridRound(p.x, options.gridSize);
      p.z = gridRound(p.z, options.gridSize);
    }
    p.y = groundOrHeight(terrain, options, p.x, p.z, options.height);

    const Node* start = state.drawing ? net.findNode(state.drawFrom) : nullptr;
    if (start) {
      const vec3 origin = state.drawPoints.empty() ? start->pos : state.drawPoints.back();
      const float dx = p.x - origin.x, dz = p.z - origin.z;
      float d = std::sqrt(dx * dx + dz * dz);
      if (options.angleSnap && !pointer.alt && d > 0.1f) {
        // A heading of 50 degrees is 3.33 steps, which rounds to 3 and becomes 45 degrees.
        const float a = std::round(std::atan2(dz, dx) / kAngleStep) * kAngleStep;
        // The length keeps at least one grid step: with a grid of 5, 1.8 m would round to 0 and
        // drop the point onto the origin, so it becomes 5.
        if (options.gridSnap && options.gridSize > 0.0f)
          d = std::max(gridRound(d, options.gridSize), options.gridSize);
        p.x = origin.x + d * std::cos(a);
        p.z = origin.z + d * std::sin(a);
        p.y = groundOrHeight(terrain, options, p.x, p.z, p.y);
      }
      if (!pointer.alt &&
          snapToGuides(scene,
                       GuideSource{state.drawFrom, state.drawRoad, !state.drawPoints.empty()},
                       origin, p, c.guide))
        p.y = groundOrHeight(terrain, options, p.x, p.z, p.y);
    }

    // Inside the terrain, and on its edge when near it. A point that moved
    // takes the ground's height where it lands.
    const vec2 corner = terrain.maxCorner();
    vec2 plan(std::clamp(p.x, terrain.originX, corner.x),
              std::clamp(p.z, terrain.originZ, corner.y));
    plan = terrain.snapToEdge(plan, kEdgeSnap);
    if (plan.x != p.x || plan.y != p.z) {
      p.x = plan.x;
      p.z = plan.y;
      p.y = groundOrHeight(terrain, options, p.x, p.z, p.y);
    }
  }
  if (pointer.overUi) h = PickHit{};
  c.hover = h;
  c.point = p;
  return c;
}

void followCursor(Network& network, GeoCache& cache, const RoadDrawState& state,
                  const Profile& profile, vec3 point) {
  if (!state.drawing) return;
  if (Node* end = network.findNode(state.drawEndNode)) end->pos = point;
  if (Road* road = network.findRoad(state.drawRoad)) {
    road->ctrl = state.drawPoints;
    road->profile = profile;
    road->profile.fitToLanes();
  }
  markNodeDirty(cache, state.drawEndNode);
  markRoadDirty(network, cache, state.drawRoad);
}

Road* addRoadFromTemplate(Network& network, const Road& tmpl, uint32_t from, uint32_t to) {
  const uint32_t id = network.addRoad(from, to, tmpl.profile);
  Road* road = network.findRoad(id);
  if (!road) return nullptr;
  // Copying tmpl overwrites the whole record, so the profile that addRoad stored is set aside
  // first, and the id and both ends are written back afterwards.
  Profile fitted = std::move(road->profile);
  *road = tmpl;
  road->id = id;
  road->a = from;
  road->b = to;
  road->ctrl.clear();
  road->profile = std::move(fitted);
  return road;
}

DrawClick drawClickKind(const Network& network, const RoadDrawState& state,
                        const DrawCursor& cursor, bool shift, bool curveMode) {
  if (!state.drawing) return DrawClickStart;
  // This test comes first, so shift adds a bend even on the start node. In curve mode a segment's
  // first click bends and the next can finish it.
  if (shift || (curveMode && state.drawPoints.empty())) return DrawClickBend;
  if (cursor.hover.kind == ItemNode && cursor.hover.id == state.drawFrom) return DrawClickCancel;
  const Node* start = network.findNode(state.drawFrom);
  // Once there is a bend, a free point close to the start no longer cancels; hitting the start
  // node itself still does.
  if (state.drawPoints.empty() && start &&
      glm::distance(cursor.point, start->pos) < kCancelDistance)
    return DrawClickCancel;
  return DrawClickFinish;
}

bool startRoadDraw(Network& network, GeoCache& cache, RoadDrawState& state, const Road& tmpl,
                   const DrawCursor& cursor) {
  const PickHit& h = cursor.hover;
  const bool onNode = cursor.bindCandidate < 0 && h.kind == ItemNode && network.findNode(h.id);
  const bool onRoad = cursor.bindCandidate < 0 && h.kind == ItemRoad && network.findRoad(h.id);
  // Two ids go to the end node and road of beginSegment. A start on a node needs no more, a free
  // point needs 3 in all, and a road adds what its split takes.
  const uint64_t need = 2 + (onRoad ? network.splitRoadIds(h.id) : onNode ? 0 : 1);
  if (!network.idsLeft(need)) return false;
  uint32_t o = 0;
  if (onNode) {
    o = h.id;
  } else if (onRoad) {
    o = network.splitRoad(h.id, h.s);
    if (o) markRoadsAt(network, cache, o);
  } else {
    // A neighbouring road end gets its own node here; binding it to that
    // end comes with projects.
    o = network.addNode(cursor.point);
  }
  if (!o) return false;
  clearRunningDraw(state);
  state.drawing = true;
  state.drawFrom = o;
  return beginSegment(network, cache, state, tmpl, cursor.point);
}

bool finishRoadSegment(Network& network, GeoCache& cache, RoadDrawState& state, const Road& tmpl,
                       const DrawCursor& cursor, bool cmd, uint32_t& finished) {
  finished = 0;
  if (!network.findRoad(state.drawRoad) || !network.findNode(state.drawEndNode)) return false;
  const PickHit& h = cursor.hover;
  const bool bound = cursor.bindCandidate >= 0;
  const bool onNode =
      !bound && h.kind == ItemNode && h.id != state.drawEndNode && network.findNode(h.id);
  const bool onRoad =
      !bound && !onNode && h.kind == ItemRoad && h.id != state.drawRoad && network.findRoad(h.id);
  const bool goesOn = cmd || !(bound || onNode || onRoad);
  // The segment being finished already has its road and node; the 2 are for the next segment's
  // pair.
  const uint64_t need = (goesOn ? 2 : 0) + (onRoad ? network.splitRoadIds(h.id) : 0);
  if (!network.idsLeft(need)) return false;

  uint32_t o = state.drawEndNode;
  if (onNode) {
    o = h.id;
  } else if (onRoad) {
    o = network.splitRoad(h.id, h.s);
    if (!o) return false;
    markRoadsAt(network, cache, o);
  } else {
    network.findNode(o)->pos = cursor.point;
  }
  // Looked up after the split, so the pointer does not rely on road records staying in place while
  // roads are added.
  Road* road = network.findRoad(state.drawRoad);
  road->ctrl = state.drawPoints;
  // The road moves to the node it was dropped on before the provisional node is removed, so its
  // end does not name a missing node.
  if (o != state.drawEndNode) {
    road->b = o;
    network.roadEndsChanged();
    network.removeNode(state.drawEndNode);
  }
  // With automatic tunnels on, the other roads at both ends are marked too, not just the new one.
  if (network.autoTunnels() > 0) {
    markRoadsAt(network, cache, o);
    markRoadsAt(network, cache, state.drawFrom);
  }
  markRoadDirty(network, cache, state.drawRoad);
  markNodeDirty(cache, o);
  markNodeDirty(cache, state.drawFrom);
  // The id is saved before clearRunningDraw sets drawRoad to 0.
  finished = state.drawRoad;
  clearRunningDraw(state);
  if (!goesOn) return true;
  state.drawing = true;
  state.drawFrom = o;
  // The result is not passed on: the previous segment is already finished, so the answer stays
  // true even if this fails and ends the draw.
  beginSegment(network, cache, state, tmpl, cursor.point);
  return true;
}

void cancelRoadDraw(Network& network, GeoCache& cache, RoadDrawState& state) {
  if (!state.drawing) return;
  if (network.findRoad(state.drawRoad)) {
    markRoadDirty(network, cache, state.drawRoad);
    network.removeRoad(state.drawRoad, true);
  }
  // The end node may be gone along with the road, and it is kept if another road still uses it.
  if (network.findNode(state.drawEndNode) && network.nodeDegree(state.drawEndNode) == 0)
    network.removeNode(state.drawEndNode);
  if (network.findNode(state.drawFrom)) markNodeDirty(cache, state.drawFrom);
  clearRunningDraw(state);
}

}  // namespace tarvane
