#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/drive_judge.h"
#include "drive/drive_session.h"
#include "geometry/geo_cache.h"
#include "model/lane_pos.h"
#include "model/network.h"

namespace tarvane {

// ---- The driving menu's choices and texts, without the interface ----

// The cruise option clicked to `on`: the autopilot stays on only with it.
void setCruiseOption(DriveSession& session, bool on);
// The autopilot option clicked to `on`: cruise holds whenever either is on.
void setAutopilotOption(DriveSession& session, bool on);

// The car is this close to a route's first waypoint (in plan, m) when the
// route is chosen: that waypoint counts as reached.
inline constexpr float kRouteStartReach = 15.0f;

// A route chosen in the menu: `index` into the map's routes, -1 "No route".
// The drive's route state starts afresh; a route (not "No route") also
// switches navigate on, and cruise and the autopilot unless the autopilot
// cannot drive it: then the autopilot goes off and the result is why, in
// the words of the route's headless run (empty otherwise).
std::string chooseMenuRoute(DriveSession& session, const Network& network, const GeoCache& cache,
                            int32_t index, int32_t& navRouteIndex, bool& navigate);

// "Start the route again": the car at rest on the first waypoint, facing the
// way its lane runs, heading for waypoint 2. False, nothing changed, when
// the route has no waypoints or the first is not on the map.
bool restartMenuRoute(DriveSession& session, const Network& network, const GeoCache& cache,
                      const std::vector<LanePos>& waypoints);

// Where "Back onto the lane" puts the car at rest: the centre of the lane
// at the car's s, raised to the lane's surface, facing the way the lane
// runs (its travel direction where the lane has none). False when the road,
// its geometry or the lane is missing.
bool laneCentrePose(const Network& network, const GeoCache& cache, const LaneLocation& where,
                    vec3& position, float& yaw);

// "Leave the car  (E)", or the scenario's ending while a scenario drive runs.
const char* leaveDriveLabel(bool scenarioDrive);
// "m:ss" of whole minutes and seconds.
std::string driveClockText(float seconds);
// "%.2f km in m:ss".
std::string driveTotalsText(float metres, float seconds);

// One of the drive's five counts as the menu lists it.
struct DriveCountRow {
  int32_t count = 0;
  std::string text;  // "0  against the lane", "3  over the limit"
};
std::vector<DriveCountRow> driveCountRows(const DriveSession& session);

// "Limit fit: 87", "Safety at the limit: not scored yet".
std::string judgeScoreText(const DriveVerdict& verdict);

// The line under a chosen map route: failedPlan, the route's own plan when
// it failed, names the leg it failed on; else the next waypoint, and empty
// once arrived (the menu shows the arrival instead).
std::string menuRouteLine(const DriveSession& session, size_t waypointCount, bool navigate,
                          const RoutePlan* failedPlan);

// The height of the log region: two lines per entry, at most 220 px.
float driveLogHeight(size_t entries, float lineHeight, float spacing);

}  // namespace tarvane
