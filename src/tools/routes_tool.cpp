/*
 * Gives the Routes mode its derived values: a key that tells whether waypoints changed, the lane
 * under an offset, the place a new waypoint takes, and the texts for names and rows. These
 * functions keep no state and leave the network as it is, so the caller applies the returned
 * indices itself.
 */
#include "tools/routes_tool.h"

#include <cstdio>

#include "geometry/lane_graph.h"

namespace tarvane {

std::string routeKey(const Network& network) {
  std::string key;
  char entry[64];
  for (const Route& route : network.routes) {
    for (const LanePos& p : route.points) {
      std::snprintf(entry, sizeof entry, "%u,%d,%.2f;", unsigned(p.road), int(p.lane), double(p.s));
      key += entry;
    }
    // The bar is added for a route without points too, so adding an empty route changes the key.
    key += '|';
  }
  return key;
}

int32_t laneAtOffset(const Profile& profile, float s, float t) {
  // Lane i lies between boundaries i and i + 1. Both ends count as inside, so an offset on a
  // shared boundary goes to the lower lane.
  for (int32_t i = 0; i < int32_t(profile.lanes.size()); ++i)
    if (profile.boundaryAt(i, s) <= t && t <= profile.boundaryAt(i + 1, s) &&
        profile.laneWidthAt(i, s) > kWaypointLaneMinWidth)
      return i;
  return -1;
}

bool waypointLaneUsable(const Network& network, uint32_t road, int32_t lane) {
  const Road* r = network.findRoad(road);
  return r && lane >= 0 && size_t(lane) < r->profile.lanes.size() &&
         r->profile.lanes[size_t(lane)].isDrivable();
}

std::string newRouteName(const Network& network) {
  return "Route " + std::to_string(network.routes.size() + 1);
}

// With waypoint 1 of 3 selected the result is 2, right behind it; with none selected it is 3, the
// end.
int32_t newWaypointIndex(const Network& network, int32_t selectedRoute, int32_t selectedWaypoint) {
  if (selectedRoute < 0 || size_t(selectedRoute) >= network.routes.size()) return 0;
  const int32_t count = int32_t(network.routes[size_t(selectedRoute)].points.size());
  if (selectedWaypoint < 0 || selectedWaypoint >= count) return count;
  return selectedWaypoint + 1;
}

int32_t routeIndexAfterRemoval(int32_t index, int32_t removed) {
  if (index == removed) return -1;
  return index > removed ? index - 1 : index;
}

std::string routeRowLabel(const Route& route, const RoutePlan& plan, bool& broken) {
  char label[160];
  const int count = int(route.points.size());
  broken = false;
  if (count < 2) {
    std::snprintf(label, sizeof label, "%s  \u00b7  %d waypoint%s", route.name.c_str(), count,
                  count == 1 ? "" : "s");
  } else if (plan.ok) {
    std::snprintf(label, sizeof label, "%s  \u00b7  %.2f km, %d waypoints", route.name.c_str(),
                  double(plan.length) / 1000.0, count);
  } else {
    broken = true;
    // Legs count from 0, so failedLeg 0 reads "broken after waypoint 1".
    std::snprintf(label, sizeof label, "%s  \u00b7  broken after waypoint %d", route.name.c_str(),
                  int(plan.failedLeg) + 1);
  }
  return label;
}

}  // namespace tarvane
