#include <cmath>

#include "export/xml_text.h"
#include "model/enums.h"
#include "openscenario/xosc_writer.h"

namespace tarvane {

namespace {

// The trigger of an added event: at once, or once a storyboard element of
// that type and name has ended.
void addedTrigger(XmlOut& xml, const std::string& name, const char* type,
                  const std::string& element) {
  xml.open("StartTrigger").open("ConditionGroup");
  xml.open("Condition").attr("name", name + "_c0").attr("delay", "0");
  xml.attr("conditionEdge", "none");
  xml.open("ByValueCondition").oneLine();
  if (type)
    xml.open("StoryboardElementStateCondition")
        .attr("storyboardElementType", type)
        .attr("storyboardElementRef", element)
        .attr("state", "endTransition")
        .close();
  else
    xml.open("SimulationTimeCondition").attr("value", "0").attr("rule", "greaterOrEqual").close();
  xml.close();
  xml.close().close().close().close().close();
}

void openAddedEvent(XmlOut& xml, const std::string& name) {
  xml.open("Maneuver").attr("name", name + "_m");
  xml.open("Event")
      .attr("name", name)
      .attr("priority", "override")
      .attr("maximumExecutionCount", 1);
}

// The name of the trajectory action event i writes, or empty when it
// writes none.
std::string trajectoryActionOf(const Scenario& scenario, int32_t i) {
  const ScenarioEvent& e = scenario.events[size_t(i)];
  const int32_t actors = int32_t(scenario.actors.size());
  if (e.actor < 0 || e.actor >= actors) return {};
  const bool walker = scenario.actors[size_t(e.actor)].kind == kPedestrian;
  const std::string index = std::to_string(i);
  switch (e.action) {
    case kActionWalkAcross:
      return "cross" + index;
    case kActionArriveInSync:
      return walker && e.other >= 0 && e.other < actors ? "cross" + index : std::string();
    case kActionFollowPath:
      return e.path.empty() ? std::string() : "path" + index;
    default:
      return {};
  }
}

}  // namespace

void routeAction(XmlOut& xml, const std::string& action, const std::string& route,
                 const std::vector<XoscLanePlace>& places) {
  xml.open("Action").attr("name", action);
  xml.open("PrivateAction").open("RoutingAction").open("AssignRouteAction");
  xml.open("Route").attr("name", route).attr("closed", "false");
  xml.open("ParameterDeclarations").close();
  for (const XoscLanePlace& place : places) {
    xml.open("Waypoint").attr("routeStrategy", "shortest").oneLine().open("Position");
    writeLanePlace(xml, place);
    xml.close().close();
  }
  xml.close().close().close().close().close();
}

bool XoscWriter::drivesItsWay(int32_t actor) const {
  const ScenarioActor& a = scenario_.actors[size_t(actor)];
  return a.kind != kPedestrian && a.kind != kObstacle && a.control == 0 && !a.reverse;
}

void XoscWriter::keepWaySteps(const std::vector<ActorPose>& poses) {
  ways_.resize(poses.size());
  for (size_t a = 0; a < poses.size(); ++a)
    if (drivesItsWay(int32_t(a))) ways_[a].push_back({poses[a].road, poses[a].lane, poses[a].s});
}

std::vector<XoscLanePlace> XoscWriter::wayFrom(int32_t actor, size_t step) const {
  std::vector<XoscLanePlace> places;
  if (size_t(actor) >= ways_.size()) return places;
  const std::vector<WayStep>& steps = ways_[size_t(actor)];
  // The way the actor drives along the road: a turn at a dead end starts
  // another stretch on the same road.
  const auto along = [this](const WayStep& w) {
    const Road* road = network_.findRoad(w.road);
    return road && w.lane >= 0 ? road->laneDirection(w.lane) : 0;
  };
  for (size_t k = step; k < steps.size();) {
    size_t end = k;
    while (end + 1 < steps.size() && steps[end + 1].road == steps[k].road &&
           along(steps[end + 1]) == along(steps[k]))
      ++end;
    // Where it is now, then the middle of each stretch after: a waypoint
    // near a stretch's end could fall into the junction beyond.
    const WayStep& w = steps[k == step ? k : (k + end) / 2];
    XoscLanePlace place;
    if (w.road != 0 && w.lane >= 0 && lanePlace(w.road, w.lane, w.s, 0.0f, false, {}, {}, place))
      places.push_back(place);
    k = end + 1;
  }
  if (places.size() < 2) places.clear();
  return places;
}

int32_t XoscWriter::writeWays(XmlOut& xml, int32_t actor) {
  const std::string& name = actorName(actor);
  int32_t k = 0;
  const auto write = [&](size_t step, const char* type, const std::string& after) {
    const std::vector<XoscLanePlace> way = wayFrom(actor, step);
    if (way.empty()) return;
    const std::string event = name + kWayEvent + std::to_string(k);
    openAddedEvent(xml, event);
    routeAction(xml, "way" + std::to_string(k), event, way);
    addedTrigger(xml, event, type, after);
    ++k;
  };
  // From the start, after the actor's own routes of the first step (the
  // player runs the story's events in order); and again once a route the
  // actor takes later is set, from where the run had it then.
  write(0, nullptr, {});
  for (size_t j = 0; j < scenario_.events.size(); ++j) {
    const ScenarioEvent& e = scenario_.events[j];
    const float start = j < eventStarts_.size() ? eventStarts_[j] : -1.0f;
    // One started in the first step is the start's.
    if (e.actor != actor || e.action != kActionTakeRoad || !(start > kCourseRunStep * 1.5f))
      continue;
    write(size_t(std::lround(start / kCourseRunStep)), "event", scenario_.eventName(int32_t(j)));
  }
  return k;
}

int32_t XoscWriter::writePathEnds(XmlOut& xml, int32_t actor) {
  int32_t k = 0;
  for (size_t j = 0; j < scenario_.events.size(); ++j) {
    if (scenario_.events[j].actor != actor) continue;
    const std::string trajectory = trajectoryActionOf(scenario_, int32_t(j));
    if (trajectory.empty()) continue;
    // The run stops the actor where its path ends; a player would drive on
    // at the speed it has.
    const std::string event = actorName(actor) + kPathEndEvent + std::to_string(k);
    openAddedEvent(xml, event);
    xml.open("Action").attr("name", "pathend" + std::to_string(k));
    xml.open("PrivateAction").open("LongitudinalAction").open("SpeedAction");
    xml.open("SpeedActionDynamics")
        .attr("dynamicsShape", "step")
        .attr("value", "0")
        .attr("dynamicsDimension", "time")
        .close();
    xml.open("SpeedActionTarget").oneLine();
    xml.open("AbsoluteTargetSpeed").attr("value", "0").close();
    xml.close();
    xml.close().close().close().close();
    addedTrigger(xml, event, "action", trajectory);
    ++k;
  }
  return k;
}

}  // namespace tarvane
