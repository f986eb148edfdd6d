#include <algorithm>
#include <string>

#include "openscenario/xosc_import.h"
#include "openscenario/xosc_writer.h"

// Which events of a file are pieces the writer adds from its run, told by
// the form the writer gives them and by their content alone: an event that
// is only named like one is the file's own, and is read.

namespace tarvane {

namespace {

std::string textOf(const pugi::xml_node& node, const char* attribute) {
  return node.attribute(attribute).value();
}

// The name is the prefix followed by one or more decimal digits.
bool numbered(const std::string& name, const std::string& prefix) {
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The one child of that name; empty when there is none or more than one.
pugi::xml_node only(const pugi::xml_node& parent, const char* name) {
  const pugi::xml_node first = parent.child(name);
  return first && !first.next_sibling(name) ? first : pugi::xml_node();
}

// What the action of a piece of that kind holds, as the writer writes it.
bool contentOf(RunEventKind kind, const pugi::xml_node& action, const std::string& event) {
  const pugi::xml_node p = only(action, "PrivateAction");
  const pugi::xml_node speed = p.child("LongitudinalAction").child("SpeedAction");
  switch (kind) {
    case RunEventKind::LaneEnd:
      return bool(p.child("LateralAction").child("LaneChangeAction"));
    case RunEventKind::BendSpeed:
    case RunEventKind::GapSpeed:
      return textOf(speed.child("SpeedActionDynamics"), "dynamicsShape") == "linear";
    case RunEventKind::GapHold:
      return bool(p.child("LongitudinalAction").child("LongitudinalDistanceAction"));
    case RunEventKind::Way:
      return textOf(p.child("RoutingAction").child("AssignRouteAction").child("Route"), "name") ==
             event;
    case RunEventKind::JunctionPath:
      return textOf(p.child("RoutingAction")
                        .child("FollowTrajectoryAction")
                        .child("TrajectoryRef")
                        .child("Trajectory"),
                    "name") == event;
    case RunEventKind::PathEnd:
      return textOf(speed.child("SpeedActionDynamics"), "dynamicsShape") == "step" &&
             textOf(speed.child("SpeedActionTarget").child("AbsoluteTargetSpeed"), "value") == "0";
  }
  return false;
}

// The start condition of a piece of that kind: once the actor has travelled
// a distance (or at a time, for the paths through junctions), or at once
// or after another element for the added ways and stops.
bool triggerOf(RunEventKind kind, const pugi::xml_node& condition, const std::string& entity) {
  const pugi::xml_node byValue = condition.child("ByValueCondition");
  const pugi::xml_node after = byValue.child("StoryboardElementStateCondition");
  switch (kind) {
    case RunEventKind::Way:
      return byValue.child("SimulationTimeCondition") ||
             textOf(after, "storyboardElementType") == "event";
    case RunEventKind::PathEnd:
      return textOf(after, "storyboardElementType") == "action";
    default: {
      // Earlier files timed the paths by distance too.
      if (kind == RunEventKind::JunctionPath && byValue.child("SimulationTimeCondition"))
        return true;
      const pugi::xml_node byEntity = condition.child("ByEntityCondition");
      return byEntity.child("EntityCondition").child("TraveledDistanceCondition") &&
             textOf(byEntity.child("TriggeringEntities").child("EntityRef"), "entityRef") == entity;
    }
  }
}

}  // namespace

bool writerRunEvent(const pugi::xml_node& event, const std::string& entity) {
  const std::string name = textOf(event, "name");
  const pugi::xml_node maneuver = event.parent();
  if (textOf(maneuver, "name") != name + "_m" || only(maneuver, "Event") != event) return false;
  const pugi::xml_node action = only(event, "Action");
  const pugi::xml_node condition =
      only(only(only(event, "StartTrigger"), "ConditionGroup"), "Condition");
  if (!action || textOf(condition, "name") != name + "_c0") return false;
  const std::string actionName = textOf(action, "name");
  for (const RunEventForm& form : kRunEventForms) {
    const std::string prefix = entity + form.mark;
    if (numbered(name, prefix) && actionName == form.action + name.substr(prefix.size()) &&
        contentOf(form.kind, action, name) && triggerOf(form.kind, condition, entity))
      return true;
  }
  return false;
}

pugi::xml_node standInLaneEnd(const pugi::xml_node& action, const pugi::xml_node& group,
                              const std::string& entity) {
  const pugi::xml_node visibility = only(action, "PrivateAction").child("VisibilityAction");
  const std::string shown = textOf(visibility, "graphics");
  if (!visibility || textOf(visibility, "traffic") != shown ||
      textOf(visibility, "sensors") != shown)
    return {};
  const std::string name = textOf(action, "name");
  if (!numbered(name, entity + kLaneEndEvent)) return {};
  for (const pugi::xml_node maneuver : group.children("Maneuver"))
    for (const pugi::xml_node other : maneuver.children("Event"))
      if (name == other.attribute("name").value() && writerRunEvent(other, entity))
        return other.child("Action");
  return {};
}

}  // namespace tarvane
