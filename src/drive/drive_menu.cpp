/*
 * Applies the drive menu's choices to the running session and words the session's state for the
 * menu. The option setters keep cruise and autopilot consistent, and the route functions set the
 * next waypoint and mark the plan as not yet made through lastPlanTime, which menuRouteLine()
 * reads later. The remaining functions only compute a pose, a text or a height from what they are
 * given.
 */
#include "drive/drive_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drive/autopilot_run.h"
#include "geometry/lane_graph.h"
#include "geometry/lane_position.h"

namespace tarvane {

namespace {

// A fresh start of the drive's way along its route.
void clearRouteState(DriveSession& session) {
  session.arrived = false;
  // Negative means that no plan has been tried yet; menuRouteLine() then does not claim that there
  // is no legal way.
  session.lastPlanTime = -1.0;
  session.plan = RoutePlan{};
  session.nextWaypoint = 0;
}

// Height is left out, so only the distance on the ground counts.
float planDistance(vec3 a, vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

// The autopilot does not stay on without cruise: switching cruise off drops both, while switching
// it on leaves the autopilot as it was.
void setCruiseOption(DriveSession& session, bool on) {
  session.cruise = on;
  session.autopilot = session.autopilot && on;
}

// The same rule from the other side: switching the autopilot on brings cruise along, switching it
// off leaves cruise alone.
void setAutopilotOption(DriveSession& session, bool on) {
  session.autopilot = on;
  session.cruise = session.cruise || on;
}

// Returns the reason the autopilot refuses the route, or an empty string when it does not or when
// index names no route. In the latter case navRouteIndex becomes -1 and the old route state is
// cleared, but navigate, cruise and autopilot keep their values.
std::string chooseMenuRoute(DriveSession& session, const Network& network, const GeoCache& cache,
                            int32_t index, int32_t& navRouteIndex, bool& navigate) {
  const bool isRoute = index >= 0 && size_t(index) < network.routes.size();
  navRouteIndex = isRoute ? index : -1;
  clearRouteState(session);
  if (!isRoute) return std::string();
  const std::vector<LanePos>& points = network.routes[size_t(index)].points;
  // The autopilot refuses what the headless run of the route refuses, in its
  // words; the route is still there to navigate by.
  std::string refusal;
  if (points.size() >= 2) {
    LaneGraph graph(network, cache);
    refusal = routeRefusal(network, graph.route(points));
  }
  navigate = true;
  if (refusal.empty()) {
    session.cruise = true;
    session.autopilot = true;
  } else {
    session.autopilot = false;
  }
  vec3 first(0.0f);
  // A car already near the first waypoint counts as having reached it and heads for the second.
  if (!points.empty() && lanePositionToWorld(network, cache, points.front(), first) &&
      planDistance(first, session.car.position) <= kRouteStartReach)
    session.nextWaypoint = 1;
  return refusal;
}

bool restartMenuRoute(DriveSession& session, const Network& network, const GeoCache& cache,
                      const std::vector<LanePos>& waypoints) {
  if (waypoints.empty()) return false;
  vec3 point(0.0f), direction(0.0f);
  // Both failures return before the session is touched, so a failed restart leaves the drive as it
  // was.
  if (!lanePositionToWorld(network, cache, waypoints.front(), point, &direction)) return false;
  // Yaw 0 faces -z: a direction of (0, 0, -1) gives atan2(0, 1) = 0, and +x gives a quarter turn.
  resetDriveCar(session, point, std::atan2(direction.x, -direction.z));
  session.nextWaypoint = 1;
  session.arrived = false;
  session.lastPlanTime = -1.0;
  return true;
}

// On failure position and yaw are left untouched.
bool laneCentrePose(const Network& network, const GeoCache& cache, const LaneLocation& where,
                    vec3& position, float& yaw) {
  const Road* road = network.findRoad(where.road);
  const RoadGeo* geo = cache.findRoad(where.road);
  if (!road || !geo || geo->curve.frames.empty() || where.lane < 0 ||
      size_t(where.lane) >= road->profile.lanes.size())
    return false;
  const Profile& profile = road->profile;
  // Halfway between the lane's two boundaries: at 0 and 3.5 m the centre lies at 1.75 m.
  const float t = 0.5f * (profile.boundaryAt(where.lane, where.s) +
                          profile.boundaryAt(where.lane + 1, where.s));
  // laneDir decides the direction when set, otherwise travel; a negative one turns the yaw against
  // the curve's tangent.
  const int32_t way = where.laneDir != 0 ? where.laneDir : where.travel;
  const float sign = way < 0 ? -1.0f : 1.0f;
  const CurveFrame frame = geo->curve.frameAt(where.s);
  yaw = std::atan2(sign * frame.tangent.x, -sign * frame.tangent.z);
  position = frame.pos + frame.lateral * t + vec3(0.0f, profile.laneHeightAt(where.s, t), 0.0f);
  return true;
}

const char* leaveDriveLabel(bool scenarioDrive) {
  return scenarioDrive ? "End the drive and the scenario  (E)" : "Leave the car  (E)";
}

// Fractions are cut off and minutes run on past an hour: 125.9 s reads 2:05, 3700 s reads 61:40.
// Negative times read 0:00.
std::string driveClockText(float seconds) {
  const int32_t whole = int32_t(std::max(seconds, 0.0f));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", int(whole / 60), int(whole % 60));
  return text;
}

std::string driveTotalsText(float metres, float seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f km in %s", double(metres) / 1000.0,
                driveClockText(seconds).c_str());
  return text;
}

std::vector<DriveCountRow> driveCountRows(const DriveSession& session) {
  const std::pair<int32_t, const char*> counts[] = {{session.wrongWayCount, "against the lane"},
                                                    {session.movementCount, "turns not allowed"},
                                                    {session.lineCrossCount, "solid lines crossed"},
                                                    {session.speedingCount, "over the limit"},
                                                    {session.offRoadCount, "off the road"}};
  std::vector<DriveCountRow> rows;
  for (const auto& [count, label] : counts)
    rows.push_back({count, std::to_string(count) + "  " + label});
  return rows;
}

std::string judgeScoreText(const DriveVerdict& verdict) {
  const char* name = verdict.mode == 0 ? "Limit fit" : "Safety at the limit";
  char text[96];
  if (verdict.scored)
    std::snprintf(text, sizeof text, "%s: %.0f", name, double(verdict.score));
  else
    std::snprintf(text, sizeof text, "%s: not scored yet", name);
  return text;
}

// A failed plan takes precedence over the rest. Legs count from 0 and waypoints are shown from 1,
// so failed leg 0 reads "from waypoint 1 to 2". After arrival the line is empty.
std::string menuRouteLine(const DriveSession& session, size_t waypointCount, bool navigate,
                          const RoutePlan* failedPlan) {
  char text[400];
  if (failedPlan) {
    std::snprintf(text, sizeof text, "This route has no legal way on from waypoint %d to %d (%s).",
                  int(failedPlan->failedLeg + 1), int(failedPlan->failedLeg + 2),
                  failedPlan->message.c_str());
    return text;
  }
  if (session.arrived) return {};
  const bool lost = navigate && session.lastPlanTime >= 0.0 && !session.plan.ok;
  std::snprintf(text, sizeof text, "Next: waypoint %d of %d%s", int(session.nextWaypoint + 1),
                int(waypointCount), lost ? "  (no legal way from here)" : "");
  return text;
}

// Each entry takes two lines, plus 8 of margin, up to 220: with lines of 16 and spacing 4, three
// entries need 128 and six reach the cap.
float driveLogHeight(size_t entries, float lineHeight, float spacing) {
  return std::min(220.0f, float(entries) * 2.0f * (lineHeight + spacing) + 8.0f);
}

}  // namespace tarvane
