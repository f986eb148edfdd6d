#pragma once

#include <cstdint>
#include <string>

#include "editor/scenario_panel.h"
#include "model/scenario.h"

namespace tarvane {

struct ActorKind;
class Editor;
class Network;

// ---- The Actors and Criteria sections' edits, without the interface ----

// What "+ Vehicle", "+ Pedestrian" and "+ Object" add.
enum NewActorKind : int32_t { kNewVehicle = 0, kNewPedestrian = 1, kNewObject = 2 };

// The actor the new ones copy: the last ego, else the first; -1 without actors.
int32_t scenarioTemplateActor(const Scenario& scenario);
// Appends a copy of the ego of that kind, ahead of it along its lane's
// direction of travel (where its lane is one of its road's lanes).
void addScenarioActor(Scenario& scenario, const Network& network, int32_t which);
// The binding path of one of an actor's values: "actor.<index>.<field>".
std::string actorFieldPath(int32_t actor, const char* field);
std::string spacesToUnderscores(const std::string& text);
// A typed name with its spaces as "_"; an empty one keeps the old name.
void renameActor(ScenarioActor& actor, const std::string& typed);
// A catalogue row picked for the actor: its kind and id; an obstacle stands.
void setActorKindRow(ScenarioActor& actor, const ActorKind& row);
// Ticking "Ego": this actor becomes the only ego.
void makeEgo(Scenario& scenario, int32_t index);
// "Hidden at start": the index listed once when ticked, not at all when not.
void setHiddenAtStart(Scenario& scenario, int32_t index, bool hidden);
// The "x" of an actor: removed unless it is the only one; false then.
bool removeActorIfNotLast(Scenario& scenario, int32_t index);

// The "x" of an actor, with its undo step: removed unless it is the only
// one, and the selected event let go; false, nothing recorded, then.
bool removeScenarioActor(Editor& editor, Scenario& scenario, int32_t index);
// A route picked for the actor, with its undo step: route -1 clears it, else
// the actor follows that map route's waypoints. False, nothing recorded,
// when nothing would change (no route to clear, or the map route has no
// waypoints or does not exist).
bool setActorRoute(Editor& editor, ScenarioActor& actor, int32_t route);

// A picked criterion kind, with the starting place or subject it needs.
void setCriterionKind(Scenario& scenario, int32_t index, int32_t kind);
// "Add a criterion": time to collision of at least 1.5 s.
void addCriterion(Scenario& scenario);
// The "x" of a criterion, with its undo step; false for no such criterion.
bool removeScenarioCriterion(Editor& editor, Scenario& scenario, int32_t index);
// The criterion's actor that stands for this actor: -1 for the ego.
int32_t criterionActorFor(const Scenario& scenario, int32_t actor);
// Whether a Reaches criterion for the actor lies within 1 m of its route's
// last waypoint (the reaches button is then not offered).
bool reachesRouteEnd(const Scenario& scenario, int32_t actor);
// Appends the Reaches criterion at the actor's last waypoint; false without a route.
bool addReachesCriterion(Scenario& scenario, int32_t actor);

// The lane position a pick target names, or null when its kind or an index
// is out of range.
LanePos* pickTargetPosition(Scenario& scenario, const PickTarget& target);
// Whether the pick button of this target shows as armed.
bool pickArmedFor(const ScenarioPanelState& panel, const PickTarget& target);
// A click on a pick button: arms it for this target, or disarms the armed one.
void clickPickButton(ScenarioPanelState& panel, const PickTarget& target);
// "point: road 3 lane 2 at 40 m", " (off centre)" added when not centred;
// "point: not set" without a road.
std::string pickPlaceText(const std::string& label, const LanePos& pos);

// The actor's route planned from its start on the lane graph.
RouteLine actorRouteLine(Editor& editor, const ScenarioActor& actor);

}  // namespace tarvane
