#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/scenario_panel.h"
#include "model/scenario.h"

namespace tarvane {

struct GeoCache;
class Network;

// ---- The "What happens" section's texts and edits, without the interface ----

// The actor's name, "?" when the index names no actor.
std::string scenarioActorName(const Scenario& scenario, int32_t actor);
// One line for the event: "Lead: Change speed to 50 km/h (at 2.0 s and
// within 30 m)"; speeds in the current country's unit.
std::string eventSummary(const Scenario& scenario, int32_t event);

// Binding keys of an event's values: "event.<event><field>", field as
// ".target"; of a condition's value "event.<event>.when.<condition>.value".
std::string eventFieldPath(int32_t event, const char* field);
std::string conditionValuePath(int32_t event, int32_t condition);

// Erases the condition; the binding of its value goes and those of the
// later conditions of the event move down by one.
void removeCondition(Scenario& scenario, int32_t event, int32_t condition);
// A picked action with the starting values it needs: a sync point ahead of
// the actor and the ego as the other for Arrive in sync (unless its point is
// set), the first other actor for Keep a gap, and for Follow a path without
// points the path drawing starts at once.
void setEventAction(Scenario& scenario, int32_t event, int32_t action, ScenarioPanelState& panel);
// A picked condition kind; Reaches a point without a point starts at the
// event actor's place.
void setConditionKind(Scenario& scenario, int32_t event, int32_t condition, int32_t kind);
// "Add an event": at 3.0 s, the second actor (else the first) changes to
// half its speed. Returns the new event's index.
int32_t addScenarioEvent(Scenario& scenario);
// "+ condition": at 2.0 s.
void addEventCondition(Scenario& scenario, int32_t event);

// The road typed for Take road: anything below 1 is no road (0).
uint32_t takeRoadFromInput(int32_t typed);
// The words beside the road field.
std::string takeRoadText(const Network& network, uint32_t road);
// Stop's deceleration from the actor's speed over the duration; 0 for a
// duration of 0.01 s or less.
float stopDeceleration(float speed, float duration);
// The profile lanes of the road a vehicle can drive; none without the road.
std::vector<int32_t> drivableLanes(const Network& network, uint32_t road);
// "to lane 2", "to lane ?" for a lane below 0.
std::string targetLaneText(int32_t lane);

// ---- Signal pickers ----

// Nodes of the map with signals, in node order.
std::vector<uint32_t> signalNodes(const Network& network);
// "junction 7"; "junction?" for node 0.
std::string junctionLabel(uint32_t node);
// The names of the node's plan steps, in cycle order.
std::vector<std::string> signalStepNames(const Network& network, const GeoCache& cache,
                                         uint32_t node);
// An arm of a junction that drivable lanes arrive on: its road and its
// entry "road 7  (North)".
struct SignalApproach {
  uint32_t road = 0;
  std::string label;
};
std::vector<SignalApproach> signalApproaches(const Network& network, const GeoCache& cache,
                                             uint32_t node);
// "light on road 7"; "approach?" for road 0.
std::string approachPreview(uint32_t road);
// A junction picked for a Signal step condition: its light is the one on the
// road the event's actor starts on when that road arrives there, else the
// first arriving arm's.
void setConditionJunction(Scenario& scenario, const Network& network, const GeoCache& cache,
                          int32_t event, int32_t condition, uint32_t node);

}  // namespace tarvane
