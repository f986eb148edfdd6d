#include <algorithm>
#include <cmath>

#include "model/enums.h"
#include "opendrive/odr_writer.h"
#include "openscenario/xosc_import.h"
#include "scenario/signal_plan.h"

namespace tarvane {

namespace {

constexpr double kStandStill = 0.05;     // m/s: a target below it is a stop
constexpr float kPedestrianWalk = 1.4f;  // m/s of a crossing without a speed of its own
constexpr double kSlowestMean = 0.5;     // m/s: a distance over a slower mean speed is no time

// A point of a synchronisation: the element's first child as a Position,
// else the element itself.
bool syncPoint(const OscImport& im, const pugi::xml_node& target, LanePos& pos) {
  vec3 point(0.0f);
  float heading = 0.0f;
  bool against = false;
  const bool found = im.positionToWorld(target.first_child(), point, heading) ||
                     im.positionToWorld(target, point, heading);
  return found && im.snapToLane(point, heading, pos, against, true);
}

}  // namespace

bool OscImport::readAction(const pugi::xml_node& action, ScenarioEvent& event, int32_t index,
                           int32_t actorIndex) {
  const std::string prefix = "event." + std::to_string(index);
  const ScenarioActor& actor = scenario.actors[size_t(actorIndex)];

  if (const pugi::xml_node pa = action.child("PrivateAction")) {
    const pugi::xml_node longitudinal = pa.child("LongitudinalAction");
    const pugi::xml_node lateral = pa.child("LateralAction");
    const pugi::xml_node routing = pa.child("RoutingAction");
    if (const pugi::xml_node speed = longitudinal.child("SpeedAction")) {
      std::string target;
      const double v = evaluateFloat(
          speed.child("SpeedActionTarget").child("AbsoluteTargetSpeed").attribute("value"), -1.0,
          &target);
      if (v < 0.0) {
        note("A relative speed change was left out.");
        return false;
      }
      event.action = v < kStandStill ? kActionStop : kActionChangeSpeed;
      event.target = float(v);
      if (!target.empty()) bindParameter(target, prefix + ".target");
      const pugi::xml_node dyn = speed.child("SpeedActionDynamics");
      std::string duration;
      double d = evaluateFloat(dyn.attribute("value"), 0.0, &duration);
      const std::string dimension = dyn.attribute("dynamicsDimension").value();
      const double u = double(actor.speed);
      if (dimension == "rate" && d > 0.0)
        d = std::fabs(u - v) / d;
      else if (dimension == "distance" && d > 0.0)
        d = d / std::max((u + v) / 2.0, kSlowestMean);
      event.duration =
          std::string(dyn.attribute("dynamicsShape").value()) == "step" ? 0.0f : float(d);
      if (!duration.empty() && dimension == "time") bindParameter(duration, prefix + ".duration");
      return true;
    }
    if (const pugi::xml_node gap = longitudinal.child("LongitudinalDistanceAction")) {
      event.action = kActionKeepGap;
      event.other = std::max(entityOf(gap.attribute("entityRef").value()), 0);
      event.timeGap = bool(gap.attribute("timeGap"));
      std::string name;
      event.gap = float(evaluateFloat(
          event.timeGap ? gap.attribute("timeGap") : gap.attribute("distance"), 20.0, &name));
      if (!name.empty()) bindParameter(name, prefix + ".gap");
      return true;
    }
    if (const pugi::xml_node change = lateral.child("LaneChangeAction")) {
      event.action = kActionChangeLane;
      event.duration =
          float(evaluateFloat(change.child("LaneChangeActionDynamics").attribute("value"), 2.0));
      const Road* road = network.findRoad(actor.road);
      if (!road) return false;
      const int32_t m = actor.lane;
      const int32_t dir = road->laneDirection(m) * (actor.reverse ? -1 : 1);
      const int32_t last = int32_t(road->profile.lanes.size()) - 1;
      const pugi::xml_node target = change.child("LaneChangeTarget");
      if (const pugi::xml_node rel = target.child("RelativeTargetLane")) {
        // A step that names no lane as a 32-bit number targets none.
        const std::optional<int32_t> r = toInt32(evaluate(rel.attribute("value"), 0.0));
        const int64_t lane = !r ? -1 : dir >= 1 ? int64_t(m) - *r : int64_t(m) + *r;
        event.lane = lane >= 0 && lane <= last ? int32_t(lane) : -1;
      } else if (const pugi::xml_node abs = target.child("AbsoluteTargetLane")) {
        const std::optional<int32_t> v = toInt32(evaluate(abs.attribute("value"), 0.0));
        if (v) event.lane = *v < 1 ? std::min(m + 1, last) : std::max(m - 1, 0);
        note("An absolute lane-change target was read as the neighbouring lane.");
      }
      return event.lane >= 0 && event.lane <= last;
    }
    if (const pugi::xml_node offset = lateral.child("LaneOffsetAction")) {
      event.action = kActionMoveSideways;
      std::string name;
      event.offset = -float(evaluateFloat(
          offset.child("LaneOffsetTarget").child("AbsoluteTargetLaneOffset").attribute("value"),
          0.0, &name));
      event.duration = 2.0f;
      if (!name.empty()) note("A lane offset parameter was read as its value.");
      return true;
    }
    if (const pugi::xml_node follow = routing.child("FollowTrajectoryAction")) {
      pugi::xml_node trajectory = follow.child("TrajectoryRef").child("Trajectory");
      if (!trajectory) trajectory = follow.child("Trajectory");
      event.path.clear();
      for (const pugi::xml_node v :
           trajectory.child("Shape").child("Polyline").children("Vertex")) {
        vec3 point(0.0f);
        float heading = 0.0f;
        if (positionToWorld(v.child("Position"), point, heading)) event.path.push_back(point);
      }
      if (event.path.empty()) return false;
      if (actor.kind == kPedestrian && event.path.size() == 2) {
        event.action = kActionWalkAcross;
        event.target = kPedestrianWalk;
        event.path.clear();
      } else {
        event.action = kActionFollowPath;
      }
      return true;
    }
    if (const pugi::xml_node route = routing.child("AssignRouteAction")) {
      pugi::xml_node last;
      for (const pugi::xml_node w : route.child("Route").children("Waypoint")) last = w;
      vec3 point(0.0f);
      float heading = 0.0f;
      LanePos pos;
      bool against = false;
      if (!last || !positionToWorld(last.child("Position"), point, heading) ||
          !snapToLane(point, heading, pos, against, false))
        return false;
      event.action = kActionTakeRoad;
      event.road = pos.road;
      return true;
    }
    if (const pugi::xml_node sync = pa.child("SynchronizeAction")) {
      event.action = kActionArriveInSync;
      event.other = std::max(entityOf(sync.attribute("masterEntityRef").value()), 0);
      const bool own = syncPoint(*this, sync.child("TargetPosition"), event.syncAt);
      const bool master = syncPoint(*this, sync.child("TargetPositionMaster"), event.masterAt);
      std::string name;
      event.target = float(evaluateFloat(
          sync.child("FinalSpeed").child("AbsoluteSpeed").attribute("value"), 0.0, &name));
      if (!name.empty()) bindParameter(name, prefix + ".target");
      return own && master;
    }
    if (const pugi::xml_node vis = pa.child("VisibilityAction")) {
      event.action = std::string(vis.attribute("graphics").value()) == "false" ? kActionDisappear
                                                                               : kActionAppear;
      return true;
    }
    note(std::string("A ") + pa.first_child().name() + " was left out.");
    return false;
  }

  if (const pugi::xml_node global = action.child("GlobalAction")) {
    const pugi::xml_node signal = global.child("InfrastructureAction").child("TrafficSignalAction");
    if (const pugi::xml_node control = signal.child("TrafficSignalControllerAction")) {
      const std::string phase = control.attribute("phase").value();
      auto stepOf = [&](uint32_t node) {
        const std::vector<SignalPlanStep> plan = junctionSignalPlan(network, cache, node);
        for (size_t k = 0; k < plan.size(); ++k)
          if (plan[k].name == phase) return int32_t(k);
        return -1;
      };
      // Our own controllers name their junction, whose steps may share
      // their names with every other junction's.
      buildSignals();
      const auto named = controllers.find(control.attribute("trafficSignalControllerRef").value());
      if (named != controllers.end() && network.hasSignals(named->second)) {
        const int32_t step = stepOf(named->second);
        if (step >= 0) {
          event.action = kActionSetSignal;
          event.node = named->second;
          event.step = step;
          return true;
        }
      }
      for (const Node& node : network.nodes) {
        if (!network.hasSignals(node.id)) continue;
        const int32_t step = stepOf(node.id);
        if (step < 0) continue;
        event.action = kActionSetSignal;
        event.node = node.id;
        event.step = step;
        return true;
      }
      note("A signal action names a plan this map does not have.");
      return false;
    }
    if (signal.child("TrafficSignalStateAction")) {
      note("Traffic lights set one by one were left out (set a junction's plan step instead).");
      return false;
    }
    note(std::string("A global ") + global.first_child().name() + " was left out.");
    return false;
  }

  note("A user-defined action was left out.");
  return false;
}

}  // namespace tarvane
