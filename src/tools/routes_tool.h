#pragma once

#include <cstdint>
#include <string>

#include "model/lane_pos.h"
#include "model/network.h"

namespace tarvane {

struct RoutePlan;

// What the mouse is on in the Routes mode: with valid set, a waypoint of the
// selected route (waypoint >= 0) or the lane position `at` (waypoint -1).
struct RouteHover {
  bool valid = false;
  LanePos at{0, -1, 0.0f, 0.0f};
  int32_t waypoint = -1;
};

// Route paths float this far above the lanes, and waypoint discs 1 m, so
// that neither sinks into the road surface.
inline constexpr float kRoutePathLift = 0.12f;
inline constexpr float kRoutePathStep = 2.0f;  // metres between path points on a lane
inline constexpr float kWaypointLift = 1.0f;
inline constexpr float kWaypointPickPixels = 14.0f;
// A lane change is drawn as a slant over half the piece, at most this long.
inline constexpr float kLaneChangeSlant = 30.0f;
// Lanes narrower than this where the mouse is do not take waypoints.
inline constexpr float kWaypointLaneMinWidth = 0.05f;

inline constexpr const char* kWaypointLaneText =
    "Waypoints go on lanes traffic drives in (driving or bus lanes with a direction)";

// Every route's waypoints as "road,lane,s;" (s to two decimals), each route
// closed by "|": equal keys plan the same. Lateral offsets and names play no part.
std::string routeKey(const Network& network);

// The first lane whose boundaries at s enclose the lateral offset t and
// whose width there is above kWaypointLaneMinWidth; -1 none.
int32_t laneAtOffset(const Profile& profile, float s, float t);

// The road exists and the lane is one traffic drives in.
bool waypointLaneUsable(const Network& network, uint32_t road, int32_t lane);

// "Route " and the number after the map's routes.
std::string newRouteName(const Network& network);

// Where a click on a lane puts its waypoint in the selected route: the
// index it gets and so the number it is shown with (index + 1). A route
// out of range counts as none: the click starts a new route.
int32_t newWaypointIndex(const Network& network, int32_t selectedRoute, int32_t selectedWaypoint);

// The drive's route index after route `removed` is deleted: -1 when it was
// that route, one less when it came after it.
int32_t routeIndexAfterRemoval(int32_t index, int32_t removed);

// The route's row in the Routes list; broken is set for a plan that failed.
std::string routeRowLabel(const Route& route, const RoutePlan& plan, bool& broken);

}  // namespace tarvane
