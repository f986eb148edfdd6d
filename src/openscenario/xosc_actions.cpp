/*
 * Writes the Action elements of a scenario's events as OpenSCENARIO 1.x XML.
 * XoscWriter::writeAction checks the event's actor and picks a writer by the kind of action; the
 * other methods index the actor list without a check of their own and rely on that one. The free
 * functions each build one shape of element, while the methods work out the lanes, points and
 * times that go into it. One event can give several actions, such as a walk's speed and its
 * trajectory, and the event index in their names tells them apart. A method that cannot place
 * something returns through fail with a text for the user.
 */
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "export/xml_text.h"
#include "geometry/lane_position.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "openscenario/xosc_signals.h"
#include "openscenario/xosc_writer.h"
#include "scenario/signal_plan.h"

namespace tarvane {

namespace {

constexpr float kWalkingSpeed = 1.4f;  // m/s when a walk has no target speed
constexpr float kShortestStop = 0.1f;  // seconds
// Seconds; a lane change of 0.2 s is written as 0.5 s.
constexpr float kShortestLaneChange = 0.5f;
constexpr float kRouteInto = 20.0f;        // metres a route's second waypoint lies into its road
constexpr float kFewestLateralAcc = 0.2f;  // m/s^2
constexpr float kMeetingBeyond = 1.0f;     // metres a meeting walk goes on at least past its point

// The speed action: a step when time is 0, else linear over the duration
// text (or the time itself when there is none).
void speedAction(XmlOut& xml, const std::string& name, const std::string& target, float time,
                 const std::string* duration) {
  // Each close ends the innermost open element, so the closes at the end have to match the four
  // opens of the first two lines; a missing one would nest the next action inside this one.
  xml.open("Action").attr("name", name);
  xml.open("PrivateAction").open("LongitudinalAction").open("SpeedAction");
  // The shape follows time, but the value follows the duration text when there is one. That text
  // may be an expression, so a caller has to pass a time above 0 whenever it wants a linear
  // change.
  xml.open("SpeedActionDynamics")
      .attr("dynamicsShape", time > 0.0f ? "linear" : "step")
      .attr("value", duration ? *duration : numberText(double(time)))
      .attr("dynamicsDimension", "time")
      .close();
  xml.open("SpeedActionTarget").oneLine();
  xml.open("AbsoluteTargetSpeed").attr("value", target).close();
  xml.close();
  xml.close().close().close().close();
}

}  // namespace

// Writes the points as a polyline in the order given. The mode goes out as it is: the walks pass
// "position" and a followed path passes "follow".
void trajectoryAction(XmlOut& xml, const std::string& name, const std::string& trajectory,
                      const std::vector<TrajectoryPoint>& points, const char* mode) {
  xml.open("Action").attr("name", name);
  xml.open("PrivateAction").open("RoutingAction").open("FollowTrajectoryAction");
  xml.open("TrajectoryRef");
  xml.open("Trajectory").attr("name", trajectory).attr("closed", "false");
  xml.open("ParameterDeclarations").close();
  xml.open("Shape").open("Polyline");
  for (const TrajectoryPoint& p : points) {
    xml.open("Vertex").oneLine().open("Position");
    worldPosition(xml, p.point, p.heading);
    xml.close().close();
  }
  xml.close().close().close().close();
  // With no time reference the trajectory fixes only the path. How fast the actor moves along it
  // comes from a speed action, which the callers write before this one.
  xml.open("TimeReference").oneLine().open("None").close().close();
  xml.open("TrajectoryFollowingMode").attr("followingMode", mode).close();
  xml.close().close().close().close();
}

namespace {

// A line of a global traffic signal action.
void signalAction(XmlOut& xml, const std::string& name) {
  // Leaves four elements open: the caller adds one child, closes that, and then closes four times.
  xml.open("Action").attr("name", name).oneLine();
  xml.open("GlobalAction").open("InfrastructureAction").open("TrafficSignalAction");
}

// Red and amber together are one text with ";" between the names. A state without a case counts as
// red.
const char* stateNameOf(int32_t state) {
  switch (state) {
    case SignalGreen:
    case SignalFlashingAmber:
      return "green";
    case SignalAmber:
      return "yellow";
    case SignalRedAmber:
      return "red;yellow";
    default:
      return "red";
  }
}

// Height is left out: from (0, 5, 0) to (3, 0, 4) is 5 metres, whatever the slope.
float horizontalDistance(vec3 a, vec3 b) { return std::hypot(b.x - a.x, b.z - a.z); }

}  // namespace

// The duration is text so that it can hold what valueText returns, and the lane is an absolute id
// rather than a count of lanes.
void laneChangeAction(XmlOut& xml, const std::string& name, const std::string& duration,
                      int32_t laneId) {
  xml.open("Action").attr("name", name);
  xml.open("PrivateAction").open("LateralAction").open("LaneChangeAction");
  xml.open("LaneChangeActionDynamics")
      .attr("dynamicsShape", "sinusoidal")
      .attr("value", duration)
      .attr("dynamicsDimension", "time")
      .close();
  xml.open("LaneChangeTarget").oneLine();
  xml.open("AbsoluteTargetLane").attr("value", laneId).close();
  xml.close();
  xml.close().close().close().close();
}

bool XoscWriter::writeLaneChange(XmlOut& xml, int32_t i) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const ScenarioActor& actor = scenario_.actors[size_t(event.actor)];
  const std::string index = std::to_string(i);
  const Road* road = network_.findRoad(actor.road);
  // The lane's own id: a player reaches it from whichever lane the actor is
  // in when the event fires (a count of lanes would start from there, not
  // from where the actor started).
  XoscLanePlace target;
  // The lane index is tested before lanePlace is called with it. Of the place it fills in, only
  // the lane id is used, so the actor's start s serves as well as any other along the road.
  if (!road || event.lane < 0 || event.lane >= int32_t(road->profile.lanes.size()) ||
      !lanePlace(actor.road, event.lane, actor.s, 0.0f, false, {}, {}, target))
    return fail(actor.name + ": the lane-change target lane does not exist");
  const float d = std::max(event.duration, 0.0f);
  laneChangeAction(
      xml, "lanechange" + index,
      valueText("event." + index + ".duration", std::max(d, kShortestLaneChange), 1.0, 0.0),
      target.lane);
  return true;
}

// Writes a route of two waypoints: the actor's start place and a place a little way into the road
// it is to take.
bool XoscWriter::writeTakeRoad(XmlOut& xml, int32_t i) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const ScenarioActor& actor = scenario_.actors[size_t(event.actor)];
  const std::string index = std::to_string(i);
  XoscLanePlace first, second;
  if (!lanePlace(actor.road, actor.lane, actor.s, 0.0f, false, {}, {}, first))
    return fail(actor.name + " is not on an exported lane");
  const Road* target = network_.findRoad(event.road);
  const RoadGeo* geo = cache_.findRoad(event.road);
  const Road* own = network_.findRoad(actor.road);
  // The geometry is needed as well as the road, since the length and the setbacks come from it.
  if (!target || !geo || !own) return fail("A route goes to a road that no longer exists");
  // If the target begins at a node that the actor's road touches, it is driven along its own
  // direction, else against it. For an own road from node 1 to 2, a target from 2 to 5 is forward
  // and one from 5 to 2 is not.
  const bool forward = target->a == own->a || target->a == own->b;
  const int32_t wanted = forward ? 1 : -1;
  int32_t lane = -1;
  // Stops at the first drivable lane with the wanted direction, so the lowest index wins; lane
  // stays -1 if there is none.
  for (size_t k = 0; k < target->profile.lanes.size() && lane < 0; ++k) {
    const ProfileLane& l = target->profile.lanes[k];
    if (l.isDrivable() && l.dir == wanted) lane = int32_t(k);
  }
  if (lane < 0) return fail("The route's road has no lane leaving the junction");
  const float length = geo->curve.length;
  // Places the waypoint 20 m past the setback at the near end, but not beyond the setback at the
  // far end. On a road of 100 m with setbacks of 10 m, that is s = 30 forward and s = 70 backward;
  // on one of 25 m with setbacks of 5 m, the forward waypoint stops at 20.
  const float s = forward ? std::min(geo->startSetback + kRouteInto, length - geo->endSetback)
                          : std::max(length - geo->endSetback - kRouteInto, geo->startSetback);
  if (!lanePlace(event.road, lane, s, 0.0f, false, {}, {}, second))
    return fail("The route's road is not exported");
  routeAction(xml, "route" + index, "route" + index, {first, second});
  return true;
}

// The caller has to make sure that event.other is a real actor, as writeAction does before it
// calls this.
void XoscWriter::writeKeepGap(XmlOut& xml, int32_t i, const std::string& actionName) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const ActorKind& kind = scenario_.actors[size_t(event.actor)].kindInfo();
  const std::string index = std::to_string(i);
  xml.open("Action").attr("name", actionName);
  xml.open("PrivateAction").open("LongitudinalAction");
  // Freespace measures the gap between the bounding boxes and not the reference points, and the
  // displacement keeps the actor behind the other one. Being continuous, the action goes on
  // holding the gap after it is reached.
  xml.open("LongitudinalDistanceAction")
      .attr("entityRef", actorName(event.other))
      .attr(event.timeGap ? "timeGap" : "distance",
            valueText("event." + index + ".gap", event.gap, 1.0, 0.0))
      .attr("freespace", "true")
      .attr("continuous", "true")
      .attr("coordinateSystem", "entity")
      .attr("displacement", "trailingReferencedEntity");
  // The limits of the actor's own kind bound how hard it may speed up or brake to hold the gap.
  xml.open("DynamicConstraints")
      .attr("maxAcceleration", double(kind.maxAcceleration))
      .attr("maxDeceleration", double(kind.maxDeceleration))
      .attr("maxSpeed", double(kind.maxSpeed))
      .close();
  xml.close().close().close().close();
}

void XoscWriter::writeMoveSideways(XmlOut& xml, int32_t i) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const std::string index = std::to_string(i);
  // The dynamics written below have no duration, so the duration is turned into a lateral
  // acceleration. An offset of 1 m in 2 s gives 4 * 1 / 4 = 1 m/s^2. The squared time counts as at
  // least 0.1, which avoids a division by zero, and a slow move of 0.5 m in 10 s, 0.02 by the
  // formula, is raised to 0.2.
  const float d = std::max(event.duration, 0.0f);
  // A sinusoid that moves by the offset in d seconds peaks at 4 * offset / d^2.
  const double acc =
      std::max(4.0 * std::fabs(double(event.offset)) / std::max(double(d) * double(d), 0.1),
               double(kFewestLateralAcc));
  xml.open("Action").attr("name", "offset" + index);
  xml.open("PrivateAction").open("LateralAction");
  xml.open("LaneOffsetAction").attr("continuous", "false");
  xml.open("LaneOffsetActionDynamics")
      .attr("maxLateralAcc", acc)
      .attr("dynamicsShape", "sinusoidal")
      .close();
  xml.open("LaneOffsetTarget").oneLine();
  xml.open("AbsoluteTargetLaneOffset")
      .attr("value", valueText("event." + index + ".offset", event.offset, -1.0, 0.0))
      .close();
  xml.close();
  xml.close().close().close().close();
}

// A target of 0 or less counts as not set and gives the walking speed. Shared by the plain
// crossing and the walk to a meeting point.
std::string XoscWriter::walkTarget(int32_t i) const {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  return valueText("event." + std::to_string(i) + ".target",
                   event.target > 0.0f ? event.target : kWalkingSpeed, 1.0, 0.0);
}

// A pedestrian gets a speed and a trajectory through the meeting point; any other actor gets a
// SynchronizeAction, which leaves the timing to the player.
bool XoscWriter::writeArriveInSync(XmlOut& xml, int32_t i) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const ScenarioActor& actor = scenario_.actors[size_t(event.actor)];
  const std::string& name = actor.name;
  const std::string index = std::to_string(i);
  const std::string prefix = "event." + index;
  if (actor.kind == kPedestrian) {
    vec3 p, a, m;
    if (!actorPoint(actor, p, a) || !lanePositionToWorld(network_, cache_, event.syncAt, m))
      return fail(name + ": its meeting point is not on the map");
    // Height is dropped, so reach is the distance in plan from the start to the meeting point.
    const vec3 v(m.x - p.x, 0.0f, m.z - p.z);
    const float reach = glm::length(v);
    // The walk goes on past the meeting point in the same direction, as far as the far point lies
    // from it, but at least 1 m. From x = 0 by a meeting at 4 with the far point at 10 it ends at
    // 10; with the far point at 4.5 it ends at 5. If the start is within 0.1 m of the meeting
    // point there is no usable direction, and the walk heads for the far point.
    const vec3 end =
        reach > 0.1f ? m + v / reach * std::max(horizontalDistance(m, a), kMeetingBeyond) : a;
    // One heading serves all the points, as they lie on one straight line in plan.
    const float heading = headingOf(end.x - p.x, end.z - p.z);
    speedAction(xml, "speed" + index, walkTarget(i), 0.0f, nullptr);
    trajectoryAction(xml, "cross" + index, "crossing" + index,
                     {{p, heading}, {m, heading}, {end, heading}}, "position");
    return true;
  }
  XoscLanePlace own, master;
  // Both places have to resolve before any element is opened, so a failure here leaves no
  // half-written action in the XML.
  if (!lanePlaceOf(event.syncAt, prefix + ".syncat", own) ||
      !lanePlaceOf(event.masterAt, prefix + ".masterat", master))
    return fail(name + ": its meeting points are not on exported lanes");
  xml.open("Action").attr("name", "sync" + index);
  xml.open("PrivateAction");
  xml.open("SynchronizeAction").attr("masterEntityRef", actorName(event.other));
  xml.open("TargetPositionMaster").oneLine().open("Position");
  writeLanePlace(xml, master);
  xml.close().close();
  xml.open("TargetPosition").oneLine().open("Position");
  writeLanePlace(xml, own);
  xml.close().close();
  // Without a target the final speed is left out, and the action does not say how fast the actor
  // arrives.
  if (event.target > 0.0f) {
    xml.open("FinalSpeed").oneLine();
    xml.open("AbsoluteSpeed")
        .attr("value", valueText(prefix + ".target", event.target, 1.0, 0.0))
        .close();
    xml.close();
  }
  xml.close().close().close();
  return true;
}

void XoscWriter::writeFollowPath(XmlOut& xml, int32_t i) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const std::string index = std::to_string(i);
  // Without a target no speed action is written and the path alone is given; with one, the speed
  // changes linearly over half a second.
  if (event.target > 0.0f)
    speedAction(xml, "speed" + index,
                valueText("event." + index + ".target", event.target, 1.0, 0.0), 0.5f, nullptr);
  std::vector<TrajectoryPoint> points;
  const size_t n = event.path.size();
  for (size_t k = 0; k < n; ++k) {
    // Each point faces the next; the last keeps the way it came.
    float heading = 0.0f;
    // A single point has no direction and keeps heading 0. The test also keeps k - 1 from wrapping
    // round at k = 0.
    if (n > 1) {
      const vec3 from = event.path[k + 1 < n ? k : k - 1];
      const vec3 to = event.path[k + 1 < n ? k + 1 : k];
      heading = headingOf(to.x - from.x, to.z - from.z);
    }
    points.push_back({event.path[k], heading});
  }
  trajectoryAction(xml, "path" + index, "path" + index, points, "follow");
}

bool XoscWriter::writeSetSignal(XmlOut& xml, int32_t i) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const std::string index = std::to_string(i);
  std::string controller;
  // The first controller found at the event's node is taken, and its junction id makes up the name
  // that the action refers to.
  for (const OdrController& c : stats_.controllers)
    if (c.node == event.node) {
      controller = "junction_" + std::to_string(c.junction);
      break;
    }
  const std::string phase = stepName(event.node, event.step);
  // Has to come before the loop below, which uses event.step as an index into the plan: a step
  // without a name ends here.
  if (controller.empty() || phase.empty())
    return fail(scenario_.eventName(i) + ": its junction has no exported signal plan");
  signalAction(xml, "signal" + index);
  xml.open("TrafficSignalControllerAction")
      .attr("trafficSignalControllerRef", controller)
      .attr("phase", phase)
      .close();
  xml.close().close().close().close();
  const std::vector<SignalPlanStep> plan = junctionSignalPlan(network_, cache_, event.node);
  int32_t written = 0;
  // After the controller's phase, each signal of the junction gets the state it has in that step.
  for (const auto& [road, state] : plan[size_t(event.step)].states) {
    const int32_t signal = signalIdFor(event.node, road);
    // An id of 0 means there is no signal to address for this road. Skipped roads do not use up a
    // number, so event 3 gives "signal3_0", "signal3_1" and so on without gaps.
    if (signal == 0) continue;
    signalAction(xml, "signal" + index + "_" + std::to_string(written++));
    xml.open("TrafficSignalStateAction")
        .attr("name", signal)
        .attr("state", lampStates(stateNameOf(state), 3))
        .close();
    xml.close().close().close().close();
  }
  return true;
}

namespace {

// The three flags go together: the actor is shown to, or hidden from, graphics, traffic and
// sensors alike.
void writeVisibility(XmlOut& xml, const std::string& name, bool visible) {
  xml.open("Action").attr("name", name).oneLine();
  xml.open("PrivateAction");
  xml.open("VisibilityAction")
      .attr("graphics", visible)
      .attr("traffic", visible)
      .attr("sensors", visible)
      .close();
  xml.close().close();
}

}  // namespace

// Entry for one event. The actor test comes first because everything after it, in the methods
// called from here as well, indexes the actor list with event.actor.
bool XoscWriter::writeAction(XmlOut& xml, int32_t i) {
  const ScenarioEvent& event = scenario_.events[size_t(i)];
  const int32_t actors = int32_t(scenario_.actors.size());
  if (event.actor < 0 || event.actor >= actors)
    return fail(scenario_.eventName(i) + ": its actor does not exist");
  const ScenarioActor& actor = scenario_.actors[size_t(event.actor)];
  const std::string& name = actor.name;
  const std::string index = std::to_string(i);
  const std::string prefix = "event." + index;
  const float d = std::max(event.duration, 0.0f);
  // Tested only by the two actions that need a second actor, the gap and the synchronised arrival.
  const bool otherValid = event.other >= 0 && event.other < actors;

  switch (event.action) {
    case kActionChangeSpeed: {
      // A duration of 0 makes this a step to the target speed.
      const std::string duration = valueText(prefix + ".duration", d, 1.0, 0.0);
      speedAction(xml, "speed" + index, valueText(prefix + ".target", event.target, 1.0, 0.0), d,
                  &duration);
      return true;
    }
    case kActionChangeLane:
      if (const int32_t c = standInFor(i); c >= 0) {
        // The run went on with the actor's own change into that lane; a
        // player would begin this one afresh from where the car is, with a
        // sideways jerk. The event stays for what waits on it, and its
        // action names that change for a reader.
        const RunEvent& laneEnd = runEvents_[size_t(c)];
        writeVisibility(xml, runEventName(laneEnd), laneEnd.change.visible);
        return true;
      }
      return writeLaneChange(xml, i);
    case kActionStop: {
      // Bound to a deceleration: the time to brake from the start speed at it.
      const int32_t decel = boundParameter(prefix + ".decel");
      // A start speed of 10 m/s with the parameter set to 5 m/s^2 comes to 2 s when the player
      // evaluates the expression.
      const std::string duration =
          decel >= 0 ? "${" + numberText(double(actor.speed)) + " / $" + parameterName(decel) + "}"
                     : valueText(prefix + ".duration", d, 1.0, 0.0);
      // The floor serves speedAction's test of the time: the shape is linear even with d at 0, as
      // it may be when the parameter gives the braking time.
      speedAction(xml, "speed" + index, "0", std::max(d, kShortestStop), &duration);
      return true;
    }
    case kActionWalkAcross: {
      vec3 point, across;
      if (!actorPoint(actor, point, across)) return fail(name + ": no such road");
      // The speed rises over kWalkRampSeconds, while the trajectory below is a straight line of
      // two points from the actor's place to the far side.
      speedAction(xml, "speed" + index, walkTarget(i), kWalkRampSeconds, nullptr);
      const float heading = headingOf(across.x - point.x, across.z - point.z);
      trajectoryAction(xml, "cross" + index, "crossing" + index,
                       {{point, heading}, {across, heading}}, "position");
      return true;
    }
    case kActionTakeRoad:
      return writeTakeRoad(xml, i);
    case kActionKeepGap:
      if (!otherValid) return fail(name + ": keeps a gap to nobody");
      writeKeepGap(xml, i, "gap" + std::to_string(i));
      return true;
    case kActionMoveSideways:
      writeMoveSideways(xml, i);
      return true;
    case kActionArriveInSync:
      if (!otherValid) return fail(name + ": arrives in sync with nobody");
      return writeArriveInSync(xml, i);
    case kActionFollowPath:
      // writeFollowPath does not test for this itself, and an empty path would give a polyline
      // without vertices.
      if (event.path.empty()) return fail(name + ": a path with no points");
      writeFollowPath(xml, i);
      return true;
    case kActionSetSignal:
      return writeSetSignal(xml, i);
    case kActionDisappear:
    case kActionAppear:
      writeVisibility(xml, "visibility" + index, event.action == kActionAppear);
      return true;
    // A kind without a case writes no action and still counts as success, so the export goes on.
    default:
      return true;
  }
}

}  // namespace tarvane
