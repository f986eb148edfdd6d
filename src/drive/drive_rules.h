#pragma once

#include <string>
#include <vector>

#include "drive/drive_session.h"
#include "geometry/lane_graph.h"

namespace tarvane {

// The rules log of one driving frame over the time stepped in it: locates
// the car on the lanes, times wrong-way driving, speeding and leaving the
// road, notes forbidden movements and lines crossed, and looks ahead for the
// end of the car's lane. The graph's map and cache must be set.
void logDriveRules(DriveSession& session, LaneGraph& graph, float dt);

// Navigation through the route's waypoints: announces each one reached and
// the arrival, and plans from the car to the rest at most once a second
// unless the car's lane changes. now: the interface time.
void updateDriveNavigation(DriveSession& session, LaneGraph& graph,
                           const std::vector<LanePos>& route, const std::string& routeName,
                           bool navigate, double now);

}  // namespace tarvane
