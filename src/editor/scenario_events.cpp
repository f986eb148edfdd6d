/*
 * Builds the texts of a scenario's events and makes the edits that need more than one field set.
 * Events refer to actors by index, and parameter bindings refer to conditions by a path containing
 * their position, so an edit that moves conditions must rewrite those paths too. Picking an
 * action, a condition kind or a junction also fills in starting values, taken from the event's
 * actor where it has one. The signal functions build on each other: signalApproaches lists the
 * arms that traffic arrives on, and setConditionJunction chooses the condition's light from that
 * list. The edits here take no undo step themselves.
 */
#include "editor/scenario_events.h"

#include <cstdio>

#include "drive/drive_judge.h"
#include "geometry/junction_topology.h"
#include "model/country.h"
#include "model/network.h"
#include "scenario/signal_plan.h"
#include "scenario/signal_program.h"

namespace tarvane {

namespace {

// Where a new sync point starts: ahead of the actor on its lane.
constexpr float kSyncPointAhead = 40.0f;
// Seconds from the start, for the at-time condition of a new event.
constexpr float kNewEventTime = 3.0f;
// Seconds; at or below this, stopDeceleration gives 0 instead of dividing by almost nothing.
constexpr float kStopMinDuration = 0.01f;

bool eventInRange(const Scenario& scenario, int32_t event) {
  return event >= 0 && size_t(event) < scenario.events.size();
}

bool actorInRange(const Scenario& scenario, int32_t actor) {
  return actor >= 0 && size_t(actor) < scenario.actors.size();
}

// One condition as it appears inside the brackets of eventSummary. Distances are rounded to whole
// metres and times to a tenth, so 2.04 s reads "at 2.0 s".
std::string conditionPhrase(const Scenario& scenario, const ScenarioCondition& c) {
  const double v = double(c.value);
  switch (c.kind) {
    case kTriggerAtTime:
      return formatText("at %.1f s", v);
    case kTriggerCloserThan:
      return formatText("within %.0f m", v);
    case kTriggerAfterTravelling:
      return formatText("after %.0f m", v);
    case kTriggerTimeToCollision:
      return formatText("TTC < %.1f s", v);
    case kTriggerTimeGap:
      return formatText("gap < %.1f s", v);
    case kTriggerSignalStep: {
      // Any state other than 0 and 1 reads as red.
      const char* state = c.state == 0 ? "green" : c.state == 1 ? "amber" : "red";
      return "light on road " + std::to_string(c.road) + " " + state;
    }
    case kTriggerAfterEvent:
      return "after " + scenario.eventName(c.event) + (c.end ? " ends" : " starts");
    // Kinds without a phrase of their own show just their name, without the value.
    default:
      return triggerKindName(c.kind);
  }
}

// The index and the rest of a path "event.<event>.when.<n><rest>"; false
// for any other path.
bool conditionOfPath(const std::string& path, int32_t event, int64_t& n, std::string& rest) {
  // The closing dot keeps event 1 from matching the paths of event 11. For event 1,
  // "event.1.when.12.value" gives n = 12 and the rest ".value".
  const std::string head = "event." + std::to_string(event) + ".when.";
  if (path.compare(0, head.size(), head) != 0) return false;
  size_t pos = head.size();
  if (pos >= path.size() || path[pos] < '0' || path[pos] > '9') return false;
  // Read into 64 bits, with the limit tested before each further digit, so a very long number in a
  // path cannot overflow.
  n = 0;
  while (pos < path.size() && path[pos] >= '0' && path[pos] <= '9') {
    if (n > INT32_MAX) return false;  // names no condition: left alone
    n = n * 10 + (path[pos] - '0');
    ++pos;
  }
  rest = path.substr(pos);
  return n <= INT32_MAX;
}

}  // namespace

std::string scenarioActorName(const Scenario& scenario, int32_t actor) {
  return actorInRange(scenario, actor) ? scenario.actors[size_t(actor)].name : std::string("?");
}

std::string eventSummary(const Scenario& scenario, int32_t event) {
  if (!eventInRange(scenario, event)) return "";
  const ScenarioEvent& e = scenario.events[size_t(event)];
  std::string text = scenarioActorName(scenario, e.actor) + ": " + actionKindName(e.action);
  // Holds only numbers and short unit words; names, which can be of any length, are appended as
  // strings outside it.
  char part[160];
  if (e.action == kActionChangeSpeed) {
    // The target is stored in m/s and converted for display only: with km/h shown, 13.9 reads as
    // 50.
    std::snprintf(part, sizeof part, " to %.0f %s", double(e.target * msToDisplayFactor()),
                  speedUnitName(currentCountry()));
    text += part;
  } else if (e.action == kActionChangeLane) {
    text += " to lane " + std::to_string(e.lane + 1);
  } else if (e.action == kActionKeepGap) {
    std::snprintf(part, sizeof part, " %.1f %s behind ", double(e.gap), e.timeGap ? "s" : "m");
    text += part + scenarioActorName(scenario, e.other);
  }
  std::string phrases;
  for (const ScenarioCondition& c : e.when) {
    // The event's any flag joins its conditions with "or", otherwise with "and"; the first phrase
    // gets no joining word.
    if (!phrases.empty()) phrases += e.any ? " or " : " and ";
    phrases += conditionPhrase(scenario, c);
  }
  if (!phrases.empty()) text += " (" + phrases + ")";
  return text;
}

std::string eventFieldPath(int32_t event, const char* field) {
  return "event." + std::to_string(event) + field;
}

std::string conditionValuePath(int32_t event, int32_t condition) {
  return "event." + std::to_string(event) + ".when." + std::to_string(condition) + ".value";
}

void removeCondition(Scenario& scenario, int32_t event, int32_t condition) {
  if (!eventInRange(scenario, event)) return;
  std::vector<ScenarioCondition>& when = scenario.events[size_t(event)].when;
  if (condition < 0 || size_t(condition) >= when.size()) return;
  when.erase(when.begin() + condition);
  // Bindings name a condition by its position, so after the erase they must follow the shift. With
  // condition 1 of three removed, the binding of "when.1" is dropped, "when.2" becomes "when.1"
  // and "when.0" stays. Without this, a parameter would write to the wrong condition.
  std::vector<ScenarioBinding> kept;
  for (ScenarioBinding& b : scenario.bindings) {
    int64_t n = 0;
    std::string rest;
    if (conditionOfPath(b.field, event, n, rest)) {
      if (n == condition) continue;
      if (n > condition)
        b.field = "event." + std::to_string(event) + ".when." + std::to_string(n - 1) + rest;
    }
    // Bindings of other events and other fields come through unchanged, in their old order.
    kept.push_back(std::move(b));
  }
  scenario.bindings = std::move(kept);
}

void setEventAction(Scenario& scenario, int32_t event, int32_t action, ScenarioPanelState& panel) {
  if (!eventInRange(scenario, event)) return;
  ScenarioEvent& e = scenario.events[size_t(event)];
  e.action = action;
  // Road 0 means that no sync point is set. A point that already exists is kept, and so is the
  // other actor chosen with it.
  if (action == kActionArriveInSync && actorInRange(scenario, e.actor) && e.syncAt.road == 0) {
    const ScenarioActor& a = scenario.actors[size_t(e.actor)];
    e.syncAt = LanePos{a.road, a.lane, a.s + kSyncPointAhead, 0.0f};
    // Both points start at the same place, until one of them is changed.
    e.masterAt = e.syncAt;
    // Searches from the back, so the last ego that is not the event's own actor is taken. If there
    // is none, the other actor stays as it was.
    for (size_t i = scenario.actors.size(); i-- > 0;)
      if (scenario.actors[i].ego && int32_t(i) != e.actor) {
        e.other = int32_t(i);
        break;
      }
  } else if (action == kActionKeepGap) {
    // Replaces the other actor on each pick of this action: for an event of actor 0 it becomes 1,
    // for one of actor 2 it becomes 0. With a single actor nothing is found and it is left alone.
    for (size_t i = 0; i < scenario.actors.size(); ++i)
      if (int32_t(i) != e.actor) {
        e.other = int32_t(i);
        break;
      }
  } else if (action == kActionFollowPath && e.path.empty()) {
    // Changes the panel's state, not the scenario: it names the event whose path is to be drawn.
    // An event that already has points does not start drawing.
    panel.pathDrawEvent = event;
  }
}

void setConditionKind(Scenario& scenario, int32_t event, int32_t condition, int32_t kind) {
  if (!eventInRange(scenario, event)) return;
  ScenarioEvent& e = scenario.events[size_t(event)];
  if (condition < 0 || size_t(condition) >= e.when.size()) return;
  ScenarioCondition& c = e.when[size_t(condition)];
  c.kind = kind;
  // A point set earlier is kept, so switching to another kind and back does not lose it.
  if (kind == kTriggerReachesPoint && c.at.road == 0 && actorInRange(scenario, e.actor)) {
    const ScenarioActor& a = scenario.actors[size_t(e.actor)];
    c.at = LanePos{a.road, a.lane, a.s, 0.0f};
  }
}

int32_t addScenarioEvent(Scenario& scenario) {
  ScenarioEvent e;
  // With no actors at all this is still 0, an index that names nobody; the target below is then 0
  // instead of being read from a missing actor.
  e.actor = scenario.actors.size() >= 2 ? 1 : 0;
  ScenarioCondition at;
  at.kind = kTriggerAtTime;
  at.value = kNewEventTime;
  e.when.push_back(at);
  e.action = kActionChangeSpeed;
  // An actor at 20 m/s gets a target of 10 m/s.
  e.target = actorInRange(scenario, e.actor) ? scenario.actors[size_t(e.actor)].speed * 0.5f : 0.0f;
  scenario.events.push_back(e);
  return int32_t(scenario.events.size()) - 1;
}

void addEventCondition(Scenario& scenario, int32_t event) {
  if (!eventInRange(scenario, event)) return;
  // The starting kind and value are the defaults of ScenarioCondition.
  scenario.events[size_t(event)].when.push_back(ScenarioCondition{});
}

// Tested before the cast, as a typed -1 would otherwise turn into road 4294967295.
uint32_t takeRoadFromInput(int32_t typed) { return typed < 1 ? 0u : uint32_t(typed); }

std::string takeRoadText(const Network& network, uint32_t road) {
  return road != 0 && network.findRoad(road) ? "road to take at the next junction" : "no such road";
}

// 20 m/s over 4 s gives 5 m/s².
float stopDeceleration(float speed, float duration) {
  return duration <= kStopMinDuration ? 0.0f : speed / duration;
}

// Gives positions in the road's profile, counted from 0, not a running number: if only lanes 1 and
// 3 are drivable the result is 1 and 3, which targetLaneText shows as lanes 2 and 4.
std::vector<int32_t> drivableLanes(const Network& network, uint32_t road) {
  std::vector<int32_t> lanes;
  const Road* r = network.findRoad(road);
  if (!r) return lanes;
  for (size_t i = 0; i < r->profile.lanes.size(); ++i)
    if (r->profile.lanes[i].isDrivable()) lanes.push_back(int32_t(i));
  return lanes;
}

std::string targetLaneText(int32_t lane) {
  return lane < 0 ? std::string("to lane ?") : "to lane " + std::to_string(lane + 1);
}

std::vector<uint32_t> signalNodes(const Network& network) {
  std::vector<uint32_t> nodes;
  for (const Node& n : network.nodes)
    if (network.hasSignals(n.id)) nodes.push_back(n.id);
  return nodes;
}

std::string junctionLabel(uint32_t node) {
  return node == 0 ? std::string("junction?") : "junction " + std::to_string(node);
}

std::vector<std::string> signalStepNames(const Network& network, const GeoCache& cache,
                                         uint32_t node) {
  std::vector<std::string> names;
  for (const SignalPlanStep& step : junctionSignalPlan(network, cache, node))
    names.push_back(step.name);
  return names;
}

std::vector<SignalApproach> signalApproaches(const Network& network, const GeoCache& cache,
                                             uint32_t node) {
  std::vector<SignalApproach> approaches;
  // An unknown node, such as 0 for none picked, gives an empty list.
  if (!network.findNode(node)) return approaches;
  for (const JunctionArm& arm : junctionArms(network, cache, node)) {
    // An arm that traffic only leaves by has no light to wait for.
    if (arm.lanesIn.empty()) continue;
    approaches.push_back(
        {arm.road, "road " + std::to_string(arm.road) + "  (" + approachName(network, arm) + ")"});
  }
  return approaches;
}

std::string approachPreview(uint32_t road) {
  return road == 0 ? std::string("approach?") : "light on road " + std::to_string(road);
}

void setConditionJunction(Scenario& scenario, const Network& network, const GeoCache& cache,
                          int32_t event, int32_t condition, uint32_t node) {
  if (!eventInRange(scenario, event)) return;
  ScenarioEvent& e = scenario.events[size_t(event)];
  if (condition < 0 || size_t(condition) >= e.when.size()) return;
  ScenarioCondition& c = e.when[size_t(condition)];
  c.node = node;
  const std::vector<SignalApproach> approaches = signalApproaches(network, cache, node);
  // The fallback, set first: the first arriving arm, or road 0 when the junction has none, so that
  // no road of the junction picked before remains.
  c.road = approaches.empty() ? 0u : approaches.front().road;
  if (approaches.empty() || !actorInRange(scenario, e.actor)) return;
  const uint32_t start = scenario.actors[size_t(e.actor)].road;
  // Takes the actor's starting road only if it is among the approaches. With approaches 7, 9 and
  // 12, an actor starting on 9 gets 9, and one starting on 3 keeps the fallback 7.
  for (const SignalApproach& a : approaches)
    if (a.road == start) c.road = start;
}

}  // namespace tarvane
