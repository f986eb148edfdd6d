/*
 * Turns the car's state after a frame of driving into log entries, counts and a route plan, all
 * kept in the DriveSession. The rules pass places the car on the road network, runs a timer per
 * kind of offence so that one long offence gives one entry, and compares the present lane with the
 * last accepted one to judge lane changes and junction movements. Navigation then reads that same
 * lane and last lane, so it works from the current place only when it runs after the rules pass.
 * It advances through the waypoints and keeps the plan fresh.
 */
#include "drive/drive_rules.h"

#include <cmath>
#include <cstdio>

#include "geometry/junction_topology.h"
#include "geometry/lane_position.h"
#include "model/country.h"

namespace tarvane {

namespace {

constexpr float kRuleSpeed = 1.0f;  // m/s; slower never counts as wrong way or off road
constexpr float kWrongWaySeconds = 1.0f;
constexpr float kSpeedingSeconds = 2.0f;
constexpr float kOffRoadSeconds = 1.0f;
// Metres the car must be from both lane boundaries before a lane change counts, so a car weaving
// along a line does not change lanes over and over.
constexpr float kWellInside = 0.4f;
// A lane narrower than this, in metres, counts as ended; a neighbour must be wider than the next
// constant to be offered instead.
constexpr float kLaneEndWidth = 0.6f;
constexpr float kNeighbourWidth = 2.5f;
constexpr float kLookAhead = 300.0f;
constexpr float kReachRadius = 9.0f;
constexpr float kReachHeight = 3.0f;
constexpr double kArrivalSeconds = 5.0;
constexpr double kWaypointSeconds = 3.0;
constexpr double kReplanSeconds = 1.0;

// Lane indices start at 0 but the log counts from 1: lane 0 of road 7 reads "lane 1 of road 7".
std::string laneOf(int32_t lane, uint32_t road) {
  return "lane " + std::to_string(lane + 1) + " of road " + std::to_string(road);
}

// Codes other than 1, 4 and 8 read as straight on, including the 0 that checkMovement starts with
// when no connection joins the two roads.
const char* turnText(uint8_t turn) {
  switch (turn) {
    case 1:
      return "turned left";
    case 4:
      return "turned right";
    case 8:
      return "made a U-turn";
    default:
      return "went straight on";
  }
}

// Judges the move from the last accepted lane to a different road. It passes when a successor of
// that lane lies on the new road in the car's travel direction; which lane of the new road was
// entered does not matter. Otherwise the junction's connections are searched for a more exact
// reason.
void checkMovement(DriveSession& s, LaneGraph& graph, const Road& road) {
  const DriveLastLane last = s.lastLane;
  const LaneLocation& at = s.lane;
  bool allowed = false;
  graph.visitSuccessors(LaneState{last.road, last.lane, last.travel},
                        [&](const LaneState& to, uint32_t, uint8_t, const std::vector<vec3>&) {
                          if (to.road == at.road && to.dir == at.travel) allowed = true;
                        });
  if (allowed) return;
  ++s.movementCount;
  const Road* lastRoad = graph.network->findRoad(last.road);
  // Travel below 1 means driving towards lower s, so the road was left at node a, otherwise at
  // node b. A road no longer found gives 0, which skips the search below.
  const uint32_t node = !lastRoad ? 0u : last.travel < 1 ? lastRoad->a : lastRoad->b;
  std::string reason = "not a movement the junction allows";
  uint8_t turn = 0;
  if (node != 0) {
    // Several connections can join the same two roads. A later match overwrites the turn and may
    // overwrite the reason, so the text follows the list's order.
    for (const LaneConnection& c : laneConnections(*graph.network, *graph.geo, node, true, false)) {
      if (c.fromRoad != last.road || c.toRoad != road.id) continue;
      turn = c.turn;
      if (!c.allowed)
        reason = "the junction does not allow it from that road";
      else if (c.fromLane == last.lane && !c.active)
        reason = "that lane may not make that turn";
      else if (c.fromLane != last.lane)
        reason = "not from that lane";
    }
  }
  appendDriveLog(s, "At node " + std::to_string(node) + ", " + turnText(turn) + " from " +
                        laneOf(last.lane, last.road) + " onto road " + std::to_string(road.id) +
                        ": " + reason);
}

// Steps ahead along the lane, 2 m at a time in the travel direction, until it gets too narrow. The
// caller has already set laneEndsIn to -1 and moveSide to 0, and they stay so when nothing is
// found.
void lookForLaneEnd(DriveSession& s, LaneGraph& graph, const Road& road) {
  const LaneLocation& at = s.lane;
  float s0 = 0.0f, s1 = 0.0f;
  if (!graph.drivableRange(at.road, s0, s1)) return;
  const int32_t lanes = int32_t(road.profile.lanes.size());
  for (float d = 2.0f; d < kLookAhead; d += 2.0f) {
    const float x = at.s + float(at.travel) * d;
    // Reaching the end of the drivable stretch is the junction ahead or the road's end, not a lane
    // running out.
    if (x <= s0 || x >= s1) return;
    if (graph.laneWidth(at.road, at.lane, x) >= kLaneEndWidth) continue;
    s.laneEndsIn = d;
    // The neighbour is measured at the point where this lane ends, not beside the car. Multiplying
    // by travel turns an index step into the driver's side: with travel -1, the lane of the next
    // higher index gives -1, left. If both neighbours fit, the higher index wins.
    for (int32_t step : {-1, 1}) {
      const int32_t n = at.lane + step;
      if (n < 0 || n >= lanes) continue;
      const ProfileLane& lane = road.profile.lanes[size_t(n)];
      if (lane.dir == at.laneDir && lane.isDrivable() &&
          graph.laneWidth(at.road, n, x) > kNeighbourWidth)
        s.moveSide = step * at.travel;
    }
    return;
  }
}

// The car on the goal's lane, the way that lane runs (either way on a lane
// without a direction); on a junction's surface the last lane it was well
// inside counts.
bool onGoalLane(const DriveSession& s, const LaneGraph& graph, const LanePos& goal) {
  const int32_t dir = graph.laneDir(goal.road, goal.lane);
  const LaneLocation& at = s.lane;
  if (at.road != 0)
    return at.road == goal.road && at.lane == goal.lane && (dir == 0 || at.travel == dir);
  const DriveLastLane& last = s.lastLane;
  return last.valid && last.road == goal.road && last.lane == goal.lane &&
         (dir == 0 || last.travel == dir);
}

}  // namespace

void logDriveRules(DriveSession& s, LaneGraph& graph, float dt) {
  const CarState& car = s.car;
  // The car's position is kRideHeight above the ground, while lanes are looked up at their
  // surface.
  const vec3 ground(car.position.x, car.position.y - kRideHeight, car.position.z);
  LaneLocation located;
  // A failed search may leave values behind, so the location is reset; road 0 then means on no
  // road.
  if (!graph.locate(ground, carForward(car), located)) located = LaneLocation{};
  s.lane = located;
  const LaneLocation& at = s.lane;
  const Road* road = at.road != 0 ? graph.network->findRoad(at.road) : nullptr;
  const float speed = carSpeed(car);
  const float kmh = speed * 3.6f;

  // The timer must pass one second without a break, and the flag then holds back further entries.
  // Slowing to 1 m/s or less, or leaving the wrong lane, ends the episode, and a new one can be
  // counted.
  if (road && at.wrongWay && speed > kRuleSpeed) {
    s.wrongWayTimer += dt;
    if (s.wrongWayTimer > kWrongWaySeconds && !s.wrongWayLogged) {
      s.wrongWayLogged = true;
      ++s.wrongWayCount;
      appendDriveLog(s, "Drove against the direction of " + laneOf(at.lane, at.road));
    }
  } else {
    s.wrongWayTimer = 0.0f;
    s.wrongWayLogged = false;
  }

  s.speedLimit = 0.0f;
  if (road && at.lane >= 0 && at.lane < int32_t(road->profile.lanes.size()))
    s.speedLimit = road->profile.lanes[size_t(at.lane)].speed;
  // The tolerance is 5 percent plus 2 km/h: at a limit of 50 the timer runs above 54.5 km/h. At 52
  // it stands still, and at 50 or less it is cleared.
  if (s.speedLimit > 0.0f && kmh > s.speedLimit * 1.05f + 2.0f) {
    s.speedingTimer += dt;
    if (s.speedingTimer > kSpeedingSeconds && !s.speedingLogged) {
      s.speedingLogged = true;
      ++s.speedingCount;
      char text[160];
      std::snprintf(text, sizeof text, "%.0f %s where the limit is %.0f (road %u)",
                    double(kmhToDisplay(kmh)), speedUnitName(currentCountry()),
                    double(kmhToDisplay(s.speedLimit)), unsigned(at.road));
      appendDriveLog(s, text);
    }
  } else if (s.speedLimit >= kmh || s.speedLimit <= 0.0f) {
    // Between the limit and the threshold the episode neither grows nor ends.
    s.speedingTimer = 0.0f;
    s.speedingLogged = false;
  }

  // A junction's surface belongs to no road but is not off the road, so both must be 0. Standing
  // still out there holds the timer instead of clearing it.
  if (at.road == 0 && at.junction == 0) {
    if (speed > kRuleSpeed) {
      s.offRoadTimer += dt;
      if (s.offRoadTimer > kOffRoadSeconds && !s.offRoadLogged) {
        s.offRoadLogged = true;
        ++s.offRoadCount;
        appendDriveLog(s, "Left the road");
      }
    }
  } else {
    s.offRoadTimer = 0.0f;
    s.offRoadLogged = false;
  }
  if (at.junction != 0) s.lastJunction = at.junction;

  // Cleared before the early return, so a warning from an earlier frame does not stay up once the
  // car is on a junction or facing the wrong way.
  s.laneEndsIn = -1.0f;
  s.moveSide = 0;
  // Returning here leaves lastLane alone, so crossing a junction keeps the lane the car came from
  // and the movement can be judged once it reaches the next road.
  if (!road || !at.drivable || at.wrongWay) return;
  const DriveLastLane here{at.road, at.lane, at.travel, true};
  // In a lane 3.5 m wide this leaves the middle 2.7 m.
  const bool wellInside = at.t > road->profile.boundaryAt(at.lane, at.s) + kWellInside &&
                          at.t < road->profile.boundaryAt(at.lane + 1, at.s) - kWellInside;
  // After a start or a reset there is nothing to compare with, so the first lane is accepted
  // unjudged.
  if (!s.lastLane.valid) {
    s.lastLane = here;
  } else if (s.lastLane.road == at.road) {
    if (s.lastLane.lane != at.lane && wellInside) {
      // When the travel direction differs, the car has turned round on the road; the new lane is
      // accepted without a line being counted.
      if (s.lastLane.travel == at.travel &&
          !graph.canChangeLane(at.road, s.lastLane.lane, at.lane, at.s)) {
        ++s.lineCrossCount;
        appendDriveLog(s, "Changed lanes across a line that may not be crossed (road " +
                              std::to_string(at.road) + ")");
      }
      s.lastLane = here;
    }
  } else {
    checkMovement(s, graph, *road);
    s.lastLane = here;
  }
  lookForLaneEnd(s, graph, *road);
}

void updateDriveNavigation(DriveSession& s, LaneGraph& graph, const std::vector<LanePos>& route,
                           const std::string& routeName, bool navigate, double now) {
  // Only the plan is dropped here; nextWaypoint and arrived stay, so switching navigation back on
  // resumes the route where it was.
  if (!navigate || route.empty()) {
    s.plan = RoutePlan{};
    return;
  }
  if (s.arrived) return;
  const int32_t count = int32_t(route.size());
  // The index may come from a longer route, so it is brought into range before use.
  s.nextWaypoint = std::clamp(s.nextWaypoint, 0, count - 1);
  vec3 point;
  const vec3& car = s.car.position;
  const LanePos& next = route[size_t(s.nextWaypoint)];
  // A waypoint that cannot be placed on the map cannot be reached, but planning below still goes
  // on.
  if (lanePositionToWorld(*graph.network, *graph.geo, next, point)) {
    const float dx = point.x - car.x, dz = point.z - car.z;
    // A waypoint on a bridge above or a road below is not reached.
    const float dy = point.y - (car.y - kRideHeight);
    // Nor is the goal from a lane beside it: across the road from a dead end
    // the car has not turned round yet.
    const bool goal = s.nextWaypoint == count - 1;
    if (std::sqrt(dx * dx + dz * dz) < kReachRadius && std::fabs(dy) < kReachHeight &&
        (!goal || onGoalLane(s, graph, next))) {
      ++s.nextWaypoint;
      // A negative time forces a new plan in this same call if the car is on a usable lane, since
      // the old plan still leads to the waypoint just reached.
      s.lastPlanTime = -1.0;
      if (s.nextWaypoint >= count) {
        s.arrived = true;
        s.arrivalTime = now;
        s.plan = RoutePlan{};
        s.message = "Arrived: the end of " + routeName;
        s.messageUntil = now + kArrivalSeconds;
        // Pushed directly because appendDriveLog marks its entries as rule findings, kind 1.
        s.log.push_back(DriveLogEntry{s.driveTime, "Arrived at the end of " + routeName, 0});
        return;
      }
      // The index was already raised, so it equals the reached waypoint's number counted from 1:
      // reaching index 0 of 3 gives "Waypoint 1 of 3".
      s.message = "Waypoint " + std::to_string(s.nextWaypoint) + " of " + std::to_string(count);
      s.messageUntil = now + kWaypointSeconds;
    }
  }
  const LaneLocation& at = s.lane;
  // On a junction or against the traffic there is no lane to plan from, so the last plan stays in
  // place.
  if (at.road == 0 || !at.drivable || at.wrongWay) return;
  const bool laneChanged =
      at.road != s.planRoad || at.lane != s.planLane || at.travel != s.planTravel;
  if (s.lastPlanTime < 0.0 || now - s.lastPlanTime > kReplanSeconds || laneChanged) {
    // Never empty: reaching the last waypoint has returned above.
    const std::vector<LanePos> rest(route.begin() + s.nextWaypoint, route.end());
    s.plan = graph.routeFrom(LaneState{at.road, at.lane, at.travel}, at.s, rest);
    s.lastPlanTime = now;
    // Remembered whatever the plan's outcome, so a failed search is tried again after a second and
    // not in the next frame.
    s.planRoad = at.road;
    s.planLane = at.lane;
    s.planTravel = at.travel;
  }
}

}  // namespace tarvane
