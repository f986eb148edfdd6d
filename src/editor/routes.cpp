// The Editor's lane graph and route plans, kept for the map version they
// were made at, and the Routes mode's clicks and edits.
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <string>
#include <utility>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "editor/traffic.h"
#include "geometry/lane_position.h"
#include "tools/lanes_tool.h"
#include "tools/routes_tool.h"

namespace tarvane {

namespace {

bool routeIndexValid(const Network& net, int32_t index) {
  return index >= 0 && size_t(index) < net.routes.size();
}

}  // namespace

// The graph of the map as it is now, rebuilt (after the geometry upkeep)
// when editCounter has moved on since it was made.
LaneGraph& Editor::laneGraph() {
  TrafficState& st = traffic;
  // Pending geometry first (a ban or a turned lane queues its junction), and
  // through the one upkeep, so the rebuild counts as an edit for every other
  // cache as well.
  if (geoCache.needsRebuild()) updateGeometry(*this, false);
  if (st.cachedLaneGraph && st.cachedLaneGraphVersion == editCounter) return *st.cachedLaneGraph;
  // Made before the old one goes, so a new graph never shares its address.
  auto fresh = std::make_unique<LaneGraph>(network, geoCache);
  st.cachedLaneGraph = std::move(fresh);
  st.cachedLaneGraphVersion = editCounter;
  return *st.cachedLaneGraph;
}

// The cached plan of map route `index`, valid until the plans are made
// again; an index outside the routes gives a shared empty plan, not ok.
const RoutePlan& Editor::routePlan(int32_t index) {
  static const RoutePlan kNoPlan;
  if (!routeIndexValid(network, index)) return kNoPlan;
  TrafficState& st = traffic;
  // Pending geometry first: a key made before the rebuild would be stale at once.
  if (geoCache.needsRebuild()) updateGeometry(*this, false);
  std::string key = std::to_string(editCounter) + "#" + routeKey(network);
  if (key != st.routePlansKey || st.routePlans.size() != network.routes.size()) {
    LaneGraph& graph = laneGraph();
    st.routePlans.clear();
    st.routePlans.reserve(network.routes.size());
    for (const Route& route : network.routes) st.routePlans.push_back(graph.route(route.points));
    st.routePlansKey = std::move(key);
    ++st.routePlanRuns;
  }
  return st.routePlans[size_t(index)];
}

// The plan's path from leg `first` on, lifted 0.12 m, ending at the first
// point at or past maxLength metres; startS NaN: that leg's own start.
std::vector<vec3> Editor::routePathPoints(const RoutePlan& plan, int32_t first, float maxLength,
                                          float startS) {
  LaneGraph& graph = laneGraph();
  std::vector<vec3> out;
  const size_t from = size_t(std::max(first, 0));
  if (from >= plan.legs.size() || !(maxLength > 0.0f)) return out;
  const vec3 lift(0.0f, kRoutePathLift, 0.0f);
  float sum = 0.0f;
  auto add = [&](vec3 p) {
    if (!out.empty()) sum += glm::length(p - out.back());
    out.push_back(p);
  };
  for (size_t j = from; j < plan.legs.size() && sum < maxLength; ++j) {
    const RouteLeg& leg = plan.legs[j];
    // The curve into the piece is drawn whole, even past the length asked for.
    if (j > from)
      for (const vec3& p : leg.curve) add(p + lift);
    float s = j == from && !std::isnan(startS) ? startS : leg.s0;
    if (j > from && leg.laneChange) {
      const float slant = std::min(0.5f * std::abs(leg.s1 - s), kLaneChangeSlant);
      s += leg.dir < 0 ? -slant : slant;
    }
    for (const vec3& p :
         graph.lanePoints(leg.road, leg.lane, s, leg.s1, kRoutePathStep, kRoutePathLift)) {
      add(p);
      if (sum >= maxLength) break;
    }
  }
  return out;
}

bool Editor::routeToolInput(const Ray& ray, bool clicked) {
  TrafficState& st = traffic;
  st.routeHover = RouteHover{};
  if (uiHasMouse) return false;
  if (routeIndexValid(network, st.selectedRoute)) {
    const Route& route = network.routes[size_t(st.selectedRoute)];
    for (size_t i = 0; i < route.points.size(); ++i) {
      vec3 point;
      vec2 pixel;
      if (!lanePositionToWorld(network, geoCache, route.points[i], point) ||
          !worldToScreen(point + vec3(0.0f, kWaypointLift, 0.0f), pixel) ||
          glm::length(pixel - mousePos) > kWaypointPickPixels)
        continue;
      st.routeHover.valid = true;
      st.routeHover.waypoint = int32_t(i);
      if (clicked) st.selectedWaypoint = st.selectedWaypoint == int32_t(i) ? -1 : int32_t(i);
      return true;
    }
  }
  const PickHit hit = pickRoad(ray, 0);
  const Road* road = hit.kind == ItemRoad ? network.findRoad(hit.id) : nullptr;
  if (!road) return false;
  const int32_t lane = laneAtOffset(road->profile, hit.s, hit.t);
  if (lane < 0) return false;
  const int32_t drivable = nearestTrafficLane(network, road->id, lane, hit.s);
  const LanePos at{road->id, drivable >= 0 ? drivable : lane, hit.s, 0.0f};
  st.routeHover.valid = true;
  st.routeHover.at = at;
  if (!clicked) return true;
  if (!waypointLaneUsable(network, at.road, at.lane)) {
    setStatus(*this, kWaypointLaneText, 3.0f);
    return true;
  }
  pushUndo();
  if (!routeIndexValid(network, st.selectedRoute)) {
    Route route;
    route.name = newRouteName(network);
    network.routes.push_back(route);
    st.selectedRoute = int32_t(network.routes.size()) - 1;
    st.selectedWaypoint = -1;
  }
  std::vector<LanePos>& points = network.routes[size_t(st.selectedRoute)].points;
  const bool after = st.selectedWaypoint >= 0 && size_t(st.selectedWaypoint) < points.size();
  const int32_t index = newWaypointIndex(network, st.selectedRoute, st.selectedWaypoint);
  points.insert(points.begin() + index, at);
  // Appending leaves no waypoint selected; an insertion selects the new one.
  st.selectedWaypoint = after ? index : -1;
  dirty = true;
  return true;
}

void addRoute(Editor& editor) {
  editor.pushUndo();
  Route route;
  route.name = newRouteName(editor.network);
  editor.network.routes.push_back(route);
  editor.traffic.selectedRoute = int32_t(editor.network.routes.size()) - 1;
  editor.traffic.selectedWaypoint = -1;
  editor.dirty = true;
}

void deleteSelectedRoute(Editor& editor) {
  const int32_t index = editor.traffic.selectedRoute;
  if (!routeIndexValid(editor.network, index)) return;
  editor.pushUndo();
  editor.network.routes.erase(editor.network.routes.begin() + index);
  editor.navRouteIndex = routeIndexAfterRemoval(editor.navRouteIndex, index);
  editor.traffic.selectedRoute = -1;
  editor.traffic.selectedWaypoint = -1;
  editor.dirty = true;
}

void renameRoute(Editor& editor, int32_t index, const std::string& name, bool fieldStep) {
  if (!routeIndexValid(editor.network, index)) return;
  takeEditStep(editor, fieldStep);
  editor.network.routes[size_t(index)].name = name;
  editor.dirty = true;
}

void moveWaypointEarlier(Editor& editor, int32_t index) {
  if (!routeIndexValid(editor.network, editor.traffic.selectedRoute)) return;
  std::vector<LanePos>& points = editor.network.routes[size_t(editor.traffic.selectedRoute)].points;
  if (index < 1 || size_t(index) >= points.size()) return;
  editor.pushUndo();
  std::swap(points[size_t(index)], points[size_t(index) - 1]);
  editor.traffic.selectedWaypoint = index - 1;
  editor.dirty = true;
}

void removeWaypoint(Editor& editor, int32_t index) {
  if (!routeIndexValid(editor.network, editor.traffic.selectedRoute)) return;
  std::vector<LanePos>& points = editor.network.routes[size_t(editor.traffic.selectedRoute)].points;
  if (index < 0 || size_t(index) >= points.size()) return;
  editor.pushUndo();
  points.erase(points.begin() + index);
  editor.traffic.selectedWaypoint = -1;
  editor.dirty = true;
}

void clickRouteRow(Editor& editor, int32_t index) {
  editor.traffic.selectedRoute = editor.traffic.selectedRoute == index ? -1 : index;
  editor.traffic.selectedWaypoint = -1;
}

void clickWaypointRow(Editor& editor, int32_t index) {
  editor.traffic.selectedWaypoint = editor.traffic.selectedWaypoint == index ? -1 : index;
  if (editor.traffic.selectedWaypoint < 0 ||
      !routeIndexValid(editor.network, editor.traffic.selectedRoute))
    return;
  const std::vector<LanePos>& points =
      editor.network.routes[size_t(editor.traffic.selectedRoute)].points;
  vec3 point;
  if (size_t(index) < points.size() &&
      lanePositionToWorld(editor.network, editor.geoCache, points[size_t(index)], point))
    editor.camera.target = point;
}

bool deleteSelectedWaypoint(Editor& editor) {
  if (editor.tool != ToolTraffic || !editor.infrastructure.routesMode ||
      !routeIndexValid(editor.network, editor.traffic.selectedRoute))
    return false;
  std::vector<LanePos>& points = editor.network.routes[size_t(editor.traffic.selectedRoute)].points;
  const int32_t index = editor.traffic.selectedWaypoint;
  if (index < 0 || size_t(index) >= points.size()) return false;
  editor.pushUndo();
  points.erase(points.begin() + index);
  editor.traffic.selectedWaypoint = std::min(index, int32_t(points.size()) - 1);
  editor.dirty = true;
  return true;
}

}  // namespace tarvane
