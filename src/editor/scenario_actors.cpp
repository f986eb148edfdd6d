/*
 * Edits a scenario's actors and criteria, finds the positions that map picks write to, and words
 * the panel's lines about them. Functions that take only the scenario or an actor change the data
 * and leave the undo step and the dirty flag to their caller. The edits that take the Editor check
 * their input first, then push the step, change the data and set the flag, so a refused edit
 * leaves no step. Actors are referred to by their place in the list, and a criterion can also name
 * the ego as -1.
 */
#include "editor/scenario_actors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "geometry/lane_graph.h"
#include "model/actor_kind.h"
#include "model/network.h"

namespace tarvane {

namespace {

// What a new actor does not take from its template; ahead is the distance from the template along
// the lane's direction.
struct NewActorRow {
  int32_t kind;
  const char* catalog;
  const char* name;
  float speed;
  float ahead;
};

// Indexed by addScenarioActor's which, so the order of the rows matters.
constexpr NewActorRow kNewActorRows[] = {
    {kCar, "car", "NPC", 13.9f, 30.0f},
    {kPedestrian, "pedestrian", "Pedestrian", 0.0f, 40.0f},
    {kObstacle, "cone", "Object", 0.0f, 50.0f},
};

// Where a new Stops-before or Reaches point starts: ahead of the ego.
constexpr float kCriterionPointAhead = 60.0f;
constexpr float kSeenInTimeStart = 3.0f;
constexpr float kReachesTolerance = 1.0f;

// Null when the road is unknown or the lane is not one of its lanes. The pointer leads into the
// network's own profile, so use it at once.
const ProfileLane* actorLane(const Network& network, uint32_t road, int32_t lane) {
  const Road* r = network.findRoad(road);
  if (!r || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return nullptr;
  return &r->profile.lanes[size_t(lane)];
}

}  // namespace

// The ego if there is one, else the first actor; -1 only for an empty list.
int32_t scenarioTemplateActor(const Scenario& scenario) {
  if (scenario.actors.empty()) return -1;
  const int32_t ego = scenarioEgo(scenario);
  return ego >= 0 ? ego : 0;
}

// The new actor is a copy of the template with the row's values put over it. From a template at s
// 100, a car starts at 130 in a lane with dir 1 and at 70 in one with dir -1.
void addScenarioActor(Scenario& scenario, const Network& network, int32_t which) {
  const int32_t from = scenarioTemplateActor(scenario);
  if (from < 0 || which < 0 || which > kNewObject) return;
  const NewActorRow& row = kNewActorRows[which];
  ScenarioActor actor = scenario.actors[size_t(from)];
  // The number is the count before the actor is added: with two actors present, a new car is
  // "NPC2".
  actor.name = row.name + std::to_string(scenario.actors.size());
  actor.kind = row.kind;
  actor.catalog = row.catalog;
  // The copy may come from the ego, and adding an actor must not make a second one.
  actor.ego = false;
  actor.reverse = false;
  actor.lateral = 0.0f;
  actor.control = 0;
  actor.speed = row.speed;
  // A lane that is not one of the road's keeps the copied s.
  if (const ProfileLane* lane = actorLane(network, actor.road, actor.lane))
    actor.s += lane->dir >= 0 ? row.ahead : -row.ahead;
  scenario.actors.push_back(actor);
}

// For actor 2 and field "speed" this gives "actor.2.speed".
std::string actorFieldPath(int32_t actor, const char* field) {
  return "actor." + std::to_string(actor) + "." + field;
}

std::string spacesToUnderscores(const std::string& text) {
  std::string out = text;
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

// Empty text keeps the old name; a single space is not empty and becomes "_".
void renameActor(ScenarioActor& actor, const std::string& typed) {
  const std::string name = spacesToUnderscores(typed);
  if (!name.empty()) actor.name = name;
}

void setActorKindRow(ScenarioActor& actor, const ActorKind& row) {
  actor.kind = row.kind;
  actor.catalog = row.id;
  // An obstacle stands still; the other kinds keep the speed the actor had.
  if (row.kind == kObstacle) actor.speed = 0.0f;
}

void makeEgo(Scenario& scenario, int32_t index) {
  // Checked before the flags are cleared, so a bad index does not leave the scenario without its
  // ego.
  if (index < 0 || size_t(index) >= scenario.actors.size()) return;
  for (ScenarioActor& a : scenario.actors) a.ego = false;
  scenario.actors[size_t(index)].ego = true;
}

void setHiddenAtStart(Scenario& scenario, int32_t index, bool hidden) {
  std::vector<int32_t>& list = scenario.hidden;
  // Erasing first keeps each index in the list at most once, however often it is hidden.
  list.erase(std::remove(list.begin(), list.end(), index), list.end());
  if (hidden) list.push_back(index);
}

bool removeActorIfNotLast(Scenario& scenario, int32_t index) {
  if (scenario.actors.size() < 2 || index < 0 || size_t(index) >= scenario.actors.size())
    return false;
  scenario.removeActor(index);
  return true;
}

bool removeScenarioActor(Editor& editor, Scenario& scenario, int32_t index) {
  // The same test as in removeActorIfNotLast, repeated here so that a refused removal pushes no
  // undo step.
  if (scenario.actors.size() < 2 || index < 0 || size_t(index) >= scenario.actors.size())
    return false;
  editor.pushUndo();
  removeActorIfNotLast(scenario, index);
  editor.scenarioPanel.selectedEvent = -1;
  editor.dirty = true;
  return true;
}

// A negative route clears the actor's own. False means nothing changed and no step was taken:
// there was no route to clear, the index is out of range, or the route has no points.
bool setActorRoute(Editor& editor, ScenarioActor& actor, int32_t route) {
  const std::vector<Route>& routes = editor.network.routes;
  if (route < 0) {
    if (actor.route.empty()) return false;
    editor.pushUndo();
    actor.route.clear();
    editor.dirty = true;
    return true;
  }
  if (size_t(route) >= routes.size() || routes[size_t(route)].points.empty()) return false;
  editor.pushUndo();
  // The points are copied, so later edits of the map's route do not reach the actor.
  actor.route = routes[size_t(route)].points;
  editor.dirty = true;
  return true;
}

bool removeScenarioCriterion(Editor& editor, Scenario& scenario, int32_t index) {
  if (index < 0 || size_t(index) >= scenario.criteria.size()) return false;
  editor.pushUndo();
  scenario.criteria.erase(scenario.criteria.begin() + index);
  editor.dirty = true;
  return true;
}

void setCriterionKind(Scenario& scenario, int32_t index, int32_t kind) {
  if (index < 0 || size_t(index) >= scenario.criteria.size()) return;
  ScenarioCriterion& c = scenario.criteria[size_t(index)];
  c.kind = kind;
  const int32_t ego = scenarioTemplateActor(scenario);
  // Road 0 marks a place not set yet; one already chosen survives the change of kind.
  if ((kind == kCriterionStopsBefore || kind == kCriterionReaches) && c.at.road == 0 && ego >= 0) {
    const ScenarioActor& e = scenario.actors[size_t(ego)];
    c.at = LanePos{e.road, e.lane, e.s + kCriterionPointAhead, 0.0f};
  }
  if (kind == kCriterionSeenInTime) {
    // This kind is about an actor other than the ego, so -1, an index out of range or the ego
    // itself is replaced by the first non-ego actor. If there is none, the criterion's actor stays
    // as it was.
    const bool namesEgo = c.actor < 0 || size_t(c.actor) >= scenario.actors.size() ||
                          scenario.actors[size_t(c.actor)].ego;
    if (namesEgo)
      for (size_t i = 0; i < scenario.actors.size(); ++i)
        if (!scenario.actors[i].ego) {
          c.actor = int32_t(i);
          break;
        }
    c.value = kSeenInTimeStart;
  }
}

void addCriterion(Scenario& scenario) {
  ScenarioCriterion c;
  c.kind = kCriterionTimeToCollision;
  c.value = 1.5f;
  scenario.criteria.push_back(c);
}

// The ego is written as -1, so the criterion still means the ego after makeEgo gives the role to
// another actor.
int32_t criterionActorFor(const Scenario& scenario, int32_t actor) {
  if (actor >= 0 && size_t(actor) < scenario.actors.size() && scenario.actors[size_t(actor)].ego)
    return -1;
  return actor;
}

bool reachesRouteEnd(const Scenario& scenario, int32_t actor) {
  if (actor < 0 || size_t(actor) >= scenario.actors.size()) return false;
  const ScenarioActor& a = scenario.actors[size_t(actor)];
  if (a.route.empty()) return false;
  const LanePos& end = a.route.back();
  const bool isEgo = a.ego;
  for (const ScenarioCriterion& c : scenario.criteria) {
    if (c.kind != kCriterionReaches) continue;
    // The ego can be named in two ways, as -1 or by its index; both count.
    const bool forActor = isEgo ? (c.actor == -1 || c.actor == actor) : c.actor == actor;
    // The lane is not compared. For a route ending at s 120, a point at 120.6 matches and one at
    // 121 does not.
    if (forActor && c.at.road == end.road && std::fabs(c.at.s - end.s) < kReachesTolerance)
      return true;
  }
  return false;
}

// Does not look for an equal criterion; reachesRouteEnd answers that question.
bool addReachesCriterion(Scenario& scenario, int32_t actor) {
  if (actor < 0 || size_t(actor) >= scenario.actors.size()) return false;
  const ScenarioActor& a = scenario.actors[size_t(actor)];
  if (a.route.empty()) return false;
  ScenarioCriterion c;
  c.kind = kCriterionReaches;
  c.actor = criterionActorFor(scenario, actor);
  c.at = a.route.back();
  scenario.criteria.push_back(c);
  return true;
}

// Kind 2 is a condition of an event, chosen by sub; 3 and 4 are the event's two meeting points,
// and 5 is a criterion's place. Null means the target no longer fits the lists. The pointer leads
// into the scenario's vectors, so do not keep it while they grow or shrink.
LanePos* pickTargetPosition(Scenario& scenario, const PickTarget& target) {
  const int32_t i = target.index;
  switch (target.kind) {
    case 2:
    case 3:
    case 4: {
      if (i < 0 || size_t(i) >= scenario.events.size()) return nullptr;
      ScenarioEvent& event = scenario.events[size_t(i)];
      if (target.kind == 3) return &event.syncAt;
      if (target.kind == 4) return &event.masterAt;
      if (target.sub < 0 || size_t(target.sub) >= event.when.size()) return nullptr;
      return &event.when[size_t(target.sub)].at;
    }
    case 5:
      if (i < 0 || size_t(i) >= scenario.criteria.size()) return nullptr;
      return &scenario.criteria[size_t(i)].at;
    default:
      return nullptr;
  }
}

bool pickArmedFor(const ScenarioPanelState& panel, const PickTarget& target) {
  return panel.pickArmed && panel.pickTarget == target;
}

void clickPickButton(ScenarioPanelState& panel, const PickTarget& target) {
  // Must come before the target is stored, or the comparison would always match. A second click on
  // the armed button disarms it, while a click on another moves the pick there.
  panel.pickArmed = !pickArmedFor(panel, target);
  panel.pickTarget = target;
}

std::string pickPlaceText(const std::string& label, const LanePos& pos) {
  if (pos.road == 0) return label + ": not set";
  char text[200];
  // Lanes count from 0 in the data and from 1 in the text: lane 0 at s 41.7 reads "lane 1 at 42
  // m".
  std::snprintf(text, sizeof text, "%s: road %u lane %d at %.0f m%s", label.c_str(), pos.road,
                pos.lane + 1, double(pos.s), pos.lateral != 0.0f ? " (off centre)" : "");
  return text;
}

RouteLine actorRouteLine(Editor& editor, const ScenarioActor& actor) {
  RouteLine line;
  if (actor.route.empty()) return line;
  // Answered before the lane graph is asked for, as no plan is needed.
  if (actor.reverse) {
    line.tone = RouteLine::Warning;
    line.text = "  A wrong-way actor does not follow a route.";
    return line;
  }
  // A missing lane, or one whose dir is 0, is planned as running forward.
  int32_t dir = 1;
  if (const ProfileLane* lane = actorLane(editor.network, actor.road, actor.lane))
    if (lane->dir != 0) dir = lane->dir;
  // Planned from where the actor stands, so the way to the first waypoint has to be legal too.
  const RoutePlan plan =
      editor.laneGraph().routeFrom(LaneState{actor.road, actor.lane, dir}, actor.s, actor.route);
  char text[400];
  if (plan.ok) {
    line.tone = RouteLine::Success;
    std::snprintf(text, sizeof text, "  Legal from its start: %.2f km",
                  double(plan.length) / 1000.0);
  } else if (plan.failedLeg >= 0) {
    line.tone = RouteLine::Error;
    // Legs count from 0 and waypoints from 1: failedLeg 0 is the way from waypoint 1 to 2. A
    // negative one, below, means the first waypoint cannot be reached.
    std::snprintf(text, sizeof text, "  No legal way from waypoint %d to %d: %s.",
                  plan.failedLeg + 1, plan.failedLeg + 2, plan.message.c_str());
  } else {
    line.tone = RouteLine::Error;
    std::snprintf(text, sizeof text, "  No legal way from its start to waypoint 1: %s.",
                  plan.message.c_str());
  }
  line.text = text;
  return line;
}

}  // namespace tarvane
