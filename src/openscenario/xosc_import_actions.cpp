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

// How a note names an action of the actor's: "car's lane change in overtake",
// by the story event it came in when it has a name.
std::string actionIn(const ScenarioActor& actor, const char* what, const ScenarioEvent& event) {
  std::string text = actor.name + "'s " + what;
  if (!event.name.empty()) text += " in " + event.name;
  return text;
}

// 1. A speed change; a target near zero is a stop.
bool readSpeedAction(OscImport& im, const pugi::xml_node& speed, ScenarioEvent& event,
                     const ScenarioActor& actor, const std::string& prefix) {
  std::string target;
  const pugi::xml_attribute value =
      speed.child("SpeedActionTarget").child("AbsoluteTargetSpeed").attribute("value");
  const double v = im.evaluateFloat(value, -1.0, &target);
  if (v < 0.0) {
    // A speed below zero as written is no relative change: say which it is.
    if (im.evaluate(value, 0.0) < 0.0)
      im.note(actionIn(actor, "speed change", event) + " to a negative absolute speed (" +
              value.value() + "): left out.");
    else
      im.note("A relative speed change was left out.");
    return false;
  }
  event.action = v < kStandStill ? kActionStop : kActionChangeSpeed;
  event.target = float(v);
  if (!target.empty()) im.bindParameter(target, prefix + ".target");
  const pugi::xml_node dyn = speed.child("SpeedActionDynamics");
  std::string duration;
  double d = im.evaluateFloat(dyn.attribute("value"), 0.0, &duration);
  const std::string dimension = dyn.attribute("dynamicsDimension").value();
  const double u = double(actor.speed);
  if (dimension == "rate" && d > 0.0)
    d = std::fabs(u - v) / d;
  else if (dimension == "distance" && d > 0.0)
    d = d / std::max((u + v) / 2.0, kSlowestMean);
  event.duration = std::string(dyn.attribute("dynamicsShape").value()) == "step" ? 0.0f : float(d);
  if (!duration.empty() && dimension == "time") im.bindParameter(duration, prefix + ".duration");
  return true;
}

// 2. Keeping a gap, in time or in distance.
bool readGapAction(OscImport& im, const pugi::xml_node& gap, ScenarioEvent& event,
                   const ScenarioActor& actor, const std::string& prefix) {
  event.action = kActionKeepGap;
  event.other = im.otherEntity(gap.attribute("entityRef").value(), actionIn(actor, "gap", event));
  if (event.other < 0) return false;
  event.timeGap = bool(gap.attribute("timeGap"));
  std::string name;
  event.gap = float(im.evaluateFloat(
      event.timeGap ? gap.attribute("timeGap") : gap.attribute("distance"), 20.0, &name));
  if (!name.empty()) im.bindParameter(name, prefix + ".gap");
  return true;
}

// The lane an actor is in when an event of its fires: where the last of its
// lane changes read so far leads, else its start lane.
int32_t laneWhenFiring(const OscImport& im, int32_t actor) {
  int32_t lane = im.scenario.actors[size_t(actor)].lane;
  for (const ScenarioEvent& e : im.scenario.events)
    if (e.actor == actor && e.action == kActionChangeLane && e.lane >= 0) lane = e.lane;
  return lane;
}

// The map lane under the file's lane id on the road where the actor starts,
// at its start; false when the file did not place the actor on a lane or the
// lane is not on the actor's road here.
bool mapLaneOf(const OscImport& im, int32_t actor, int32_t id, int32_t& lane) {
  const auto start = im.startLanes.find(actor);
  if (start == im.startLanes.end()) return false;
  pugi::xml_document doc;
  pugi::xml_node place = doc.append_child("Position").append_child("LanePosition");
  place.append_attribute("roadId") = start->second.first.c_str();
  place.append_attribute("laneId") = id;
  place.append_attribute("s") = start->second.second;
  vec3 point(0.0f);
  float heading = 0.0f;
  LanePos pos;
  bool against = false;
  if (!im.positionToWorld(doc.first_child(), point, heading) ||
      !im.snapToLane(point, heading, pos, against, false) ||
      pos.road != im.scenario.actors[size_t(actor)].road)
    return false;
  lane = pos.lane;
  return true;
}

// 3. A lane change; true only when the target is a lane of the actor's road.
bool readLaneChange(OscImport& im, const pugi::xml_node& change, ScenarioEvent& event,
                    const ScenarioActor& actor) {
  event.action = kActionChangeLane;
  event.duration =
      float(im.evaluateFloat(change.child("LaneChangeActionDynamics").attribute("value"), 2.0));
  const Road* road = im.network.findRoad(actor.road);
  if (!road) return false;
  const int32_t self = event.actor;
  if (self < 0 || self >= int32_t(im.scenario.actors.size())) return false;
  const int32_t last = int32_t(road->profile.lanes.size()) - 1;
  const pugi::xml_node target = change.child("LaneChangeTarget");
  if (const pugi::xml_node rel = target.child("RelativeTargetLane")) {
    // Lanes to the left of the lane its reference entity is in when the
    // event fires, as that entity faces.
    int32_t ref = im.entityOf(rel.attribute("entityRef").value());
    if (ref < 0 || im.scenario.actors[size_t(ref)].road != actor.road) ref = self;
    const ScenarioActor& by = im.scenario.actors[size_t(ref)];
    const int32_t m = laneWhenFiring(im, ref);
    const int32_t dir = road->laneDirection(m) * (by.reverse ? -1 : 1);
    // A step that names no lane as a 32-bit number targets none.
    const std::optional<int32_t> r = toInt32(im.evaluate(rel.attribute("value"), 0.0));
    const int64_t lane = !r ? -1 : dir >= 1 ? int64_t(m) - *r : int64_t(m) + *r;
    event.lane = lane >= 0 && lane <= last ? int32_t(lane) : -1;
  } else if (const pugi::xml_node abs = target.child("AbsoluteTargetLane")) {
    const double v = im.evaluate(abs.attribute("value"), 0.0);
    const std::optional<int32_t> id = toInt32(v);
    int32_t lane = -1;
    if (id && mapLaneOf(im, self, *id, lane)) {
      event.lane = lane;
    } else {
      // Only the side counts here, also of an id past 32 bits.
      const int32_t m = laneWhenFiring(im, self);
      event.lane = v < 1.0 ? std::min(m + 1, last) : std::max(m - 1, 0);
      im.note("An absolute lane-change target was read as the neighbouring lane.");
    }
  } else {
    im.note(actionIn(actor, "lane change", event) + " names no target lane: left out.");
    return false;
  }
  if (event.lane < 0 || event.lane > last) {
    im.note(actionIn(actor, "lane change", event) + " leads off its road: left out.");
    return false;
  }
  return true;
}

// 4. A sideways move; the file's offsets are positive to the left, ours to the right.
bool readLaneOffset(OscImport& im, const pugi::xml_node& offset, ScenarioEvent& event) {
  event.action = kActionMoveSideways;
  std::string name;
  event.offset = -float(im.evaluateFloat(
      offset.child("LaneOffsetTarget").child("AbsoluteTargetLaneOffset").attribute("value"), 0.0,
      &name));
  event.duration = 2.0f;
  if (!name.empty()) im.note("A lane offset parameter was read as its value.");
  return true;
}

// 5. A path to follow; a pedestrian's two points are a walk across.
bool readTrajectory(OscImport& im, const pugi::xml_node& follow, ScenarioEvent& event,
                    const ScenarioActor& actor) {
  pugi::xml_node trajectory = follow.child("TrajectoryRef").child("Trajectory");
  if (!trajectory) trajectory = follow.child("Trajectory");
  event.path.clear();
  for (const pugi::xml_node v : trajectory.child("Shape").child("Polyline").children("Vertex")) {
    vec3 point(0.0f);
    float heading = 0.0f;
    if (im.positionToWorld(v.child("Position"), point, heading)) event.path.push_back(point);
  }
  if (event.path.empty()) {
    im.note(actionIn(actor, "path", event) + " has no point placed on this map: left out.");
    return false;
  }
  if (actor.kind == kPedestrian && event.path.size() == 2) {
    event.action = kActionWalkAcross;
    event.target = kPedestrianWalk;
    event.path.clear();
  } else {
    event.action = kActionFollowPath;
  }
  return true;
}

// 6. A route: the road of its last waypoint.
bool readRoute(OscImport& im, const pugi::xml_node& route, ScenarioEvent& event,
               const ScenarioActor& actor) {
  pugi::xml_node last;
  for (const pugi::xml_node w : route.child("Route").children("Waypoint")) last = w;
  vec3 point(0.0f);
  float heading = 0.0f;
  LanePos pos;
  bool against = false;
  if (!last || !im.positionToWorld(last.child("Position"), point, heading) ||
      !im.snapToLane(point, heading, pos, against, false)) {
    im.note(actionIn(actor, "route", event) + " does not end on this map's lanes: left out.");
    return false;
  }
  event.action = kActionTakeRoad;
  event.road = pos.road;
  return true;
}

// 7. Arriving in sync; true when both meeting points lie on lanes.
bool readSync(OscImport& im, const pugi::xml_node& sync, ScenarioEvent& event,
              const ScenarioActor& actor, const std::string& prefix) {
  event.action = kActionArriveInSync;
  event.other = im.otherEntity(sync.attribute("masterEntityRef").value(),
                               actionIn(actor, "synchronisation", event));
  if (event.other < 0) return false;
  const bool own = syncPoint(im, sync.child("TargetPosition"), event.syncAt);
  const bool master = syncPoint(im, sync.child("TargetPositionMaster"), event.masterAt);
  std::string name;
  event.target = float(im.evaluateFloat(
      sync.child("FinalSpeed").child("AbsoluteSpeed").attribute("value"), 0.0, &name));
  if (own && master) {
    // Bound only when taken: the next event taken gets this index.
    if (!name.empty()) im.bindParameter(name, prefix + ".target");
    return true;
  }
  im.note(actionIn(actor, "synchronisation", event) +
          " meets at a point off this map's lanes: left out.");
  return false;
}

// A PrivateAction by the first kind it holds.
bool readPrivateAction(OscImport& im, const pugi::xml_node& pa, ScenarioEvent& event,
                       const ScenarioActor& actor, const std::string& prefix) {
  const pugi::xml_node longitudinal = pa.child("LongitudinalAction");
  const pugi::xml_node lateral = pa.child("LateralAction");
  const pugi::xml_node routing = pa.child("RoutingAction");
  if (const pugi::xml_node speed = longitudinal.child("SpeedAction"))
    return readSpeedAction(im, speed, event, actor, prefix);
  if (const pugi::xml_node gap = longitudinal.child("LongitudinalDistanceAction"))
    return readGapAction(im, gap, event, actor, prefix);
  if (const pugi::xml_node change = lateral.child("LaneChangeAction"))
    return readLaneChange(im, change, event, actor);
  if (const pugi::xml_node offset = lateral.child("LaneOffsetAction"))
    return readLaneOffset(im, offset, event);
  if (const pugi::xml_node follow = routing.child("FollowTrajectoryAction"))
    return readTrajectory(im, follow, event, actor);
  if (const pugi::xml_node route = routing.child("AssignRouteAction"))
    return readRoute(im, route, event, actor);
  if (const pugi::xml_node sync = pa.child("SynchronizeAction"))
    return readSync(im, sync, event, actor, prefix);
  if (const pugi::xml_node vis = pa.child("VisibilityAction")) {
    event.action = std::string(vis.attribute("graphics").value()) == "false" ? kActionDisappear
                                                                             : kActionAppear;
    return true;
  }
  im.note(std::string("A ") + pa.first_child().name() + " was left out.");
  return false;
}

}  // namespace

bool OscImport::readAction(const pugi::xml_node& action, ScenarioEvent& event, int32_t index,
                           int32_t actorIndex) {
  const std::string prefix = "event." + std::to_string(index);
  const ScenarioActor& actor = scenario.actors[size_t(actorIndex)];

  if (const pugi::xml_node pa = action.child("PrivateAction"))
    return readPrivateAction(*this, pa, event, actor, prefix);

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
