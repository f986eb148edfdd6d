#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/lane_pos.h"
#include "model/types.h"

namespace tarvane {

struct ActorKind;

// Scenario records, held by value in a map. Speeds are m/s, distances
// metres, times seconds; indices are positions in the owning vectors.

struct ScenarioActor {
  std::string name = "NPC";
  int32_t kind = 0;  // 0 car, 1 truck, 2 bus, 3 motorbike, 4 bicycle, 5 pedestrian,
                     // 6 emergency vehicle, 7 obstacle
  std::string catalog;
  bool ego = false;
  uint32_t road = 0;
  int32_t lane = -1;
  float s = 0.0f;
  float speed = 13.9f;
  bool reverse = false;
  float lateral = 0.0f;
  int32_t control = 0;  // 0 scenario-driven, 1 driven from outside
  std::vector<LanePos> route;

  // Its catalog row when that row has the actor's base kind, else the base
  // kind's default row (kind clamped to 0..7).
  const ActorKind& kindInfo() const;
  // Its display colour, packed RGBA (red in the low byte) with this alpha.
  uint32_t colour(int32_t alpha) const;
};

struct ScenarioCondition {
  int32_t kind = 0;      // TriggerKind
  int32_t subject = -1;  // -1: the event's own actor
  int32_t other = 0;     // -1 (Collides only): anyone
  float value = 2.0f;
  bool greater = false;
  LanePos at;
  uint32_t node = 0;
  uint32_t road = 0;
  int32_t state = 0;  // 0 green, 1 amber, 2 red
  int32_t step = 0;
  int32_t event = -1;
  bool end = false;
};

struct ScenarioEvent {
  int32_t actor = 0;
  std::vector<ScenarioCondition> when;
  bool any = false;
  float delay = 0.0f;
  int32_t action = 0;  // ActionKind
  float target = 0.0f;
  int32_t lane = -1;
  float duration = 2.0f;
  uint32_t road = 0;
  int32_t other = 0;
  float gap = 20.0f;
  bool timeGap = false;
  float offset = 0.0f;
  LanePos syncAt;
  LanePos masterAt;
  std::vector<vec3> path;
  uint32_t node = 0;
  int32_t step = 0;
  std::string name;
};

struct ScenarioCriterion {
  int32_t kind = 0;    // CriterionKind
  int32_t actor = -1;  // -1 (or any index outside the actors): the ego
  float value = 1.5f;
  LanePos at;
};

// ScenarioParameter::dist.
enum ParameterDist : int32_t { kDistFixed = 0, kDistRange = 1, kDistList = 2, kDistRandom = 3 };

struct ScenarioParameter {
  std::string name = "p";
  int32_t unit = 0;  // 0 none, 1 speed, 2 metres, 3 seconds, 4 deceleration
  float value = 0.0f;
  int32_t dist = 0;  // 0 fixed, 1 range, 2 list, 3 uniform random
  float lo = 0.0f;
  float hi = 0.0f;
  float step = 1.0f;
  std::vector<float> list;
};

struct ScenarioBinding {
  std::string field;  // a field path such as actor.1.speed
  int32_t param = 0;  // index into the scenario's params
};

struct ScenarioTraffic {
  int32_t vehicles = 0;
  float speed = 13.9f;
  uint32_t seed = 1;
};

struct ScenarioEnvironment {
  bool enabled = false;
  std::array<int32_t, 3> date = {2026, 6, 21};
  float hour = 12.0f;
  bool animate = false;
  int32_t cloud = 0;   // oktas 0..8
  float fog = 0.0f;    // visual range, metres; 0 or less: none
  int32_t precip = 0;  // 0 dry, 1 rain, 2 snow
  float precipRate = 0.0f;
  std::array<float, 2> wind = {0.0f, 0.0f};  // m/s, degrees it blows from
  float temperature = 20.0f;
  float friction = 1.0f;
  int32_t wetness = 0;  // 0 dry .. 4 high flooding
};

struct Scenario {
  std::string name = "Scenario";
  std::string kind;  // template id; empty for a hand-made one
  std::vector<ScenarioActor> actors;
  std::vector<ScenarioEvent> events;
  std::vector<ScenarioCriterion> criteria;
  std::vector<ScenarioParameter> params;
  std::vector<ScenarioBinding> bindings;
  ScenarioTraffic traffic;
  ScenarioEnvironment environment;
  std::vector<int32_t> hidden;  // actors that start hidden until an Appear action
  float duration = 30.0f;
  std::string notes;
  std::vector<std::string> tags;

  // ---- Edits that keep every index and binding path consistent ----
  // The last actor is never removed; its events go, and After-event
  // conditions on them. Removing the ego makes actor 0 the ego.
  void removeActor(int32_t i);
  void removeEvent(int32_t i);
  // Removes the parameter and its bindings.
  void removeParameter(int32_t i);
  // The event's name, or its actor's name, "_e" and the index; "event"
  // when i names no event.
  std::string eventName(int32_t i) const;

  // ---- Parameters and bindings ----
  // The f32 field a binding's path names (not the derived "ahead" and
  // "decel"), or null.
  float* resolveField(const ScenarioBinding& binding);
  // The param of the first binding of exactly that path; -1 when none.
  int32_t boundParameter(const std::string& path) const;
  // Writes every bound parameter value into its field, bindings in order.
  void applyParameters();
  // One parameter and one binding from path to it.
  void addParameter(const std::string& name, int32_t unit, float value, int32_t dist, float lo,
                    float hi, float step, std::vector<float> list, const std::string& path);

  // ---- Road edits: positions move with their road ----
  // The road of length L with n lanes was turned around.
  void reanchorReversedRoad(uint32_t road, float L, int32_t n);
  // The road was cut at `cut`; what lies beyond it moves to `second`.
  void reanchorSplitRoad(uint32_t road, float cut, uint32_t second);
  // Roads first (A) and second (B) became the road `joined`; the lane
  // changes of actors on a road turned around for it turn with it.
  void reanchorJoinedRoads(uint32_t first, uint32_t second, const JoinMapping& map,
                           uint32_t joined);
};

// A binding path after element `removed` of the prefix's collection ("actor"
// or "event") went away: later indices move down by one. False when the path
// named the removed element and its binding must go.
bool renameIndexedPath(std::string& path, const std::string& prefix, int32_t removed);
// The path cut at every "."; "" gives no part, a trailing "." no empty last part.
std::vector<std::string> splitPath(const std::string& text);
// Unit class of a path by its last part: 0 none, 1 speed, 2 metres,
// 3 seconds, 4 deceleration.
int32_t bindingUnit(const std::string& path);

// Every LanePos of a scenario, the actors' starts included.
template <typename F>
void forEachScenarioPos(Scenario& sc, F&& f) {
  for (ScenarioActor& actor : sc.actors) {
    LanePos start{actor.road, actor.lane, actor.s, actor.lateral};
    f(start);
    actor.road = start.road;
    actor.lane = start.lane;
    actor.s = start.s;
    actor.lateral = start.lateral;
    for (LanePos& p : actor.route) f(p);
  }
  for (ScenarioEvent& ev : sc.events) {
    for (ScenarioCondition& cond : ev.when) f(cond.at);
    f(ev.syncAt);
    f(ev.masterAt);
  }
  for (ScenarioCriterion& cr : sc.criteria) f(cr.at);
}

}  // namespace tarvane
