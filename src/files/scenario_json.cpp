/*
 * Turns a Scenario into a JSON tree or text and rebuilds one from such a tree. scenarioToJson and
 * scenarioFromJson handle the top-level keys and hand each list entry to a small writer or reader
 * for its type, events passing their conditions one level further down. Lists are filled in order
 * on both sides, so a number that refers to an entry by position still fits after a round trip.
 * Several keys are left out while they hold a plain value, and the reader's fallback then supplies
 * it, so a fallback and the test that leaves its key out have to change together.
 */
#include "files/scenario_json.h"

#include <algorithm>

#include "files/json_internal.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// ---- Writing ----------------------------------------------------------------

Json actorToJson(const ScenarioActor& a) {
  // The second argument to f32ToJson, here and in the other writers, is the same number the
  // matching reader falls back to, such as 13.9 for the speed. Where it is missing, the reader's
  // fallback is 0.
  Json o = Json::object();
  o["name"] = a.name;
  o["kind"] = a.kind;
  if (!a.catalog.empty()) o["catalog"] = a.catalog;
  o["ego"] = a.ego;
  o["road"] = a.road;
  o["lane"] = a.lane;
  o["s"] = f32ToJson(a.s);
  o["speed"] = f32ToJson(a.speed, 13.9f);
  o["reverse"] = a.reverse;
  o["lateral"] = f32ToJson(a.lateral);
  // Left out at 0 because actorFromJson reads a missing control as 0; the catalog above works the
  // same way with an empty string.
  if (a.control != 0) o["control"] = a.control;
  if (!a.route.empty()) {
    Json route = Json::array();
    for (const LanePos& p : a.route) route.push_back(lanePosToJson(p));
    o["route"] = std::move(route);
  }
  return o;
}

Json conditionToJson(const ScenarioCondition& c) {
  Json o = Json::object();
  o["kind"] = c.kind;
  o["subject"] = c.subject;
  o["other"] = c.other;
  o["value"] = f32ToJson(c.value, 2.0f);
  if (c.greater) o["greater"] = true;
  if (c.at.road != 0) o["at"] = lanePosToJson(c.at);
  // These four belong to the signal trigger alone. Values left in them by a condition of another
  // kind are not saved, and conditionFromJson gives 0 for each.
  if (c.kind == kTriggerSignalStep) {
    o["node"] = c.node;
    o["road"] = c.road;
    o["state"] = c.state;
    o["step"] = c.step;
  }
  // For other kinds the reader falls back to event -1, not 0, since 0 would be a valid position in
  // a list.
  if (c.kind == kTriggerAfterEvent) {
    o["event"] = c.event;
    o["end"] = c.end;
  }
  return o;
}

Json eventToJson(const ScenarioEvent& e) {
  Json o = Json::object();
  o["actor"] = e.actor;
  o["action"] = e.action;
  o["target"] = f32ToJson(e.target);
  o["lane"] = e.lane;
  o["duration"] = f32ToJson(e.duration, 2.0f);
  o["road"] = e.road;
  // Written even when it is empty: eventFromJson takes a missing "when" for the older form and
  // would give an event without conditions a trigger of kind 0.
  Json when = Json::array();
  for (const ScenarioCondition& c : e.when) when.push_back(conditionToJson(c));
  o["when"] = std::move(when);
  if (e.any) o["any"] = true;
  // A delay of zero or less is dropped and reads back as 0.
  if (e.delay > 0.0f) o["delay"] = f32ToJson(e.delay);
  if (!e.name.empty()) o["name"] = e.name;
  // From here on the keys depend on the action, and what another action left in the struct is lost
  // on saving. A keep-gap event with gap 35 and offset 1.5 writes other, gap and timeGap but no
  // offset, so it comes back with gap 35 and offset 0. A new action that uses one of these fields
  // must be added to the matching test, or its value will not survive a save.
  if (e.action == kActionKeepGap || e.action == kActionArriveInSync) o["other"] = e.other;
  if (e.action == kActionKeepGap) {
    o["gap"] = f32ToJson(e.gap, 20.0f);
    o["timeGap"] = e.timeGap;
  }
  if (e.action == kActionMoveSideways) o["offset"] = f32ToJson(e.offset);
  if (e.action == kActionArriveInSync) {
    o["syncAt"] = lanePosToJson(e.syncAt);
    o["masterAt"] = lanePosToJson(e.masterAt);
  }
  if (e.action == kActionFollowPath) {
    Json path = Json::array();
    for (vec3 p : e.path) path.push_back(vec3ToJson(p));
    o["path"] = std::move(path);
  }
  if (e.action == kActionSetSignal) {
    o["node"] = e.node;
    o["step"] = e.step;
  }
  return o;
}

Json criterionToJson(const ScenarioCriterion& c) {
  Json o = Json::object();
  o["kind"] = c.kind;
  o["actor"] = c.actor;
  o["value"] = f32ToJson(c.value, 1.5f);
  if (c.at.road != 0) o["at"] = lanePosToJson(c.at);
  return o;
}

Json parameterToJson(const ScenarioParameter& p) {
  Json list = Json::array();
  for (float v : p.list) list.push_back(f32ToJson(v));
  return Json{{"name", p.name},
              {"unit", p.unit},
              {"value", f32ToJson(p.value)},
              {"dist", p.dist},
              {"lo", f32ToJson(p.lo)},
              {"hi", f32ToJson(p.hi)},
              {"step", f32ToJson(p.step, 1.0f)},
              {"list", std::move(list)}};
}

Json environmentToJson(const ScenarioEnvironment& e) {
  return Json{{"date", e.date},
              {"hour", f32ToJson(e.hour, 12.0f)},
              {"animate", e.animate},
              {"cloud", e.cloud},
              {"fog", f32ToJson(e.fog)},
              {"precip", e.precip},
              {"precipRate", f32ToJson(e.precipRate)},
              {"wind", Json::array({f32ToJson(e.wind[0]), f32ToJson(e.wind[1])})},
              {"temperature", f32ToJson(e.temperature, 20.0f)},
              {"friction", f32ToJson(e.friction, 1.0f)},
              {"wetness", e.wetness}};
}

// ---- Reading ----------------------------------------------------------------

ScenarioActor actorFromJson(const Json& v) {
  ScenarioActor a;
  a.name = readString(v, "name", "NPC");
  // Kinds are limited to a known range on reading but written as they stand, so a new kind needs
  // the upper bound here raised as well.
  a.kind = readClamped(v, "kind", 0, 0, 7);
  a.catalog = readString(v, "catalog", "");
  a.ego = readBool(v, "ego", false);
  a.road = readU32(v, "road", 0);
  a.lane = readI32(v, "lane", -1);
  a.s = readF32(v, "s", 0.0f);
  a.speed = readF32(v, "speed", 13.9f);
  a.reverse = readBool(v, "reverse", false);
  a.lateral = readF32(v, "lateral", 0.0f);
  a.control = readClamped(v, "control", 0, 0, 1);
  for (const Json& p : jsonList(v, "route")) a.route.push_back(lanePosFromJson(p));
  return a;
}

ScenarioCondition conditionFromJson(const Json& v) {
  ScenarioCondition c;
  // The bound follows the enum's count, so a trigger kind added there is accepted here without a
  // change.
  c.kind = readClamped(v, "kind", 0, 0, kTriggerKindCount - 1);
  c.subject = readI32(v, "subject", -1);
  c.other = readI32(v, "other", 0);
  c.value = readF32(v, "value", 2.0f);
  c.greater = readBool(v, "greater", false);
  c.at = lanePosFromJson(jsonRequired(v, "at"));
  c.node = readU32(v, "node", 0);
  c.road = readU32(v, "road", 0);
  c.state = readI32(v, "state", 0);
  c.step = readI32(v, "step", 0);
  c.event = readI32(v, "event", -1);
  c.end = readBool(v, "end", false);
  return c;
}

ScenarioEvent eventFromJson(const Json& v) {
  ScenarioEvent e;
  if (jsonMember(v, "when")) {
    for (const Json& c : jsonList(v, "when")) e.when.push_back(conditionFromJson(c));
  } else {
    // Older maps carried one trigger on the event itself.
    ScenarioCondition c;
    // The old form becomes a list of one condition. With trigger 1, value 5 and other 2 the event
    // gets a single condition of kind 1, value 5, other 2; its remaining fields keep the struct's
    // own defaults.
    c.kind = readClamped(v, "trigger", 0, 0, 2);
    c.value = readF32(v, "value", 2.0f);
    c.other = readI32(v, "other", 0);
    e.when.push_back(c);
  }
  e.actor = readI32(v, "actor", 0);
  e.action = readClamped(v, "action", 0, 0, kActionKindCount - 1);
  e.target = readF32(v, "target", 0.0f);
  e.lane = readI32(v, "lane", -1);
  e.duration = readF32(v, "duration", 2.0f);
  e.road = readU32(v, "road", 0);
  e.any = readBool(v, "any", false);
  e.delay = readF32(v, "delay", 0.0f);
  e.name = readString(v, "name", "");
  // In the older form this is the same key the trigger was read from, so one number ends up both
  // in the condition and in the event.
  e.other = readI32(v, "other", 0);
  e.gap = readF32(v, "gap", 20.0f);
  e.timeGap = readBool(v, "timeGap", false);
  e.offset = readF32(v, "offset", 0.0f);
  e.syncAt = lanePosFromJson(jsonRequired(v, "syncAt"));
  e.masterAt = lanePosFromJson(jsonRequired(v, "masterAt"));
  for (const Json& p : jsonList(v, "path")) e.path.push_back(vec3FromJson(p, "path"));
  e.node = readU32(v, "node", 0);
  e.step = readI32(v, "step", 0);
  return e;
}

ScenarioCriterion criterionFromJson(const Json& v) {
  ScenarioCriterion c;
  c.kind = readClamped(v, "kind", 0, 0, kCriterionKindCount - 1);
  c.actor = readI32(v, "actor", -1);
  c.value = readF32(v, "value", 1.5f);
  c.at = lanePosFromJson(jsonRequired(v, "at"));
  return c;
}

ScenarioParameter parameterFromJson(const Json& v) {
  ScenarioParameter p;
  p.name = readString(v, "name", "p");
  p.unit = readClamped(v, "unit", 0, 0, 4);
  p.value = readF32(v, "value", 0.0f);
  p.dist = readClamped(v, "dist", 0, 0, 3);
  p.lo = readF32(v, "lo", 0.0f);
  p.hi = readF32(v, "hi", 0.0f);
  p.step = readF32(v, "step", 1.0f);
  for (const Json& x : jsonList(v, "list")) p.list.push_back(jsonF32(x, "list"));
  return p;
}

ScenarioBinding bindingFromJson(const Json& v) {
  ScenarioBinding b;
  b.field = readString(v, "field", "");
  b.param = readI32(v, "param", 0);
  return b;
}

void readEnvironment(const Json& v, ScenarioEnvironment& env) {
  // The switch has no key of its own: scenarioToJson writes the environment object only while it
  // is on, so finding the object means on.
  env.enabled = true;
  // Taken whole or not at all: a list of any length but three leaves the date the caller's struct
  // already holds. The wind below is treated alike, with two numbers.
  if (const Json* date = jsonMember(v, "date"); date && date->is_array() && date->size() == 3)
    for (size_t i = 0; i < 3; ++i) env.date[i] = jsonI32((*date)[i]);
  env.hour = readF32(v, "hour", 12.0f);
  env.animate = readBool(v, "animate", false);
  env.cloud = readClamped(v, "cloud", 0, 0, 8);
  env.fog = readF32(v, "fog", 0.0f);
  env.precip = readClamped(v, "precip", 0, 0, 2);
  env.precipRate = readF32(v, "precipRate", 0.0f);
  if (const Json* wind = jsonMember(v, "wind"); wind && wind->is_array() && wind->size() == 2)
    for (size_t i = 0; i < 2; ++i) env.wind[i] = jsonF32((*wind)[i], "wind");
  env.temperature = readF32(v, "temperature", 20.0f);
  // Limited on reading only, so a friction of 0 is saved as 0 and comes back as 0.05, and 2 comes
  // back as 1.5.
  env.friction = std::clamp(readF32(v, "friction", 1.0f), 0.05f, 1.5f);
  env.wetness = readClamped(v, "wetness", 0, 0, 4);
}

}  // namespace

Json scenarioToJson(const Scenario& s) {
  Json o = Json::object();
  o["name"] = s.name;
  o["kind"] = s.kind;
  o["duration"] = f32ToJson(s.duration, 30.0f);
  Json actors = Json::array();
  for (const ScenarioActor& a : s.actors) actors.push_back(actorToJson(a));
  o["actors"] = std::move(actors);
  Json events = Json::array();
  for (const ScenarioEvent& e : s.events) events.push_back(eventToJson(e));
  o["events"] = std::move(events);
  if (!s.notes.empty()) o["notes"] = s.notes;
  if (!s.tags.empty()) o["tags"] = s.tags;
  if (!s.hidden.empty()) o["hidden"] = s.hidden;
  // Without vehicles the speed and seed are not kept either: a seed of 7 with 0 vehicles is gone
  // after a round trip.
  if (s.traffic.vehicles > 0)
    o["traffic"] = Json{{"vehicles", s.traffic.vehicles},
                        {"speed", f32ToJson(s.traffic.speed, 13.9f)},
                        {"seed", s.traffic.seed}};
  if (s.environment.enabled) o["environment"] = environmentToJson(s.environment);
  if (!s.criteria.empty()) {
    Json criteria = Json::array();
    for (const ScenarioCriterion& c : s.criteria) criteria.push_back(criterionToJson(c));
    o["criteria"] = std::move(criteria);
  }
  // Bindings point into the parameters, so they travel only with them.
  if (!s.params.empty()) {
    Json params = Json::array();
    for (const ScenarioParameter& p : s.params) params.push_back(parameterToJson(p));
    o["params"] = std::move(params);
    Json bindings = Json::array();
    for (const ScenarioBinding& b : s.bindings)
      bindings.push_back(Json{{"field", b.field}, {"param", b.param}});
    o["bindings"] = std::move(bindings);
  }
  return o;
}

Scenario scenarioFromJson(const Json& v) {
  Scenario s;
  s.name = readString(v, "name", "Scenario");
  s.kind = readString(v, "kind", "");
  s.duration = readF32(v, "duration", 30.0f);
  s.notes = readString(v, "notes", "");
  for (const Json& t : jsonList(v, "tags")) s.tags.push_back(jsonString(t));
  for (const Json& h : jsonList(v, "hidden")) s.hidden.push_back(jsonI32(h));
  // Filled in place, so without this key the environment stays as a new Scenario has it.
  if (const Json* env = jsonMember(v, "environment")) readEnvironment(*env, s.environment);
  if (const Json* traffic = jsonMember(v, "traffic")) {
    s.traffic.vehicles = readI32(*traffic, "vehicles", 0);
    s.traffic.speed = readF32(*traffic, "speed", 13.9f);
    s.traffic.seed = readU32(*traffic, "seed", 1);
  }
  for (const Json& a : jsonList(v, "actors")) s.actors.push_back(actorFromJson(a));
  for (const Json& e : jsonList(v, "events")) s.events.push_back(eventFromJson(e));
  for (const Json& c : jsonList(v, "criteria")) s.criteria.push_back(criterionFromJson(c));
  for (const Json& p : jsonList(v, "params")) s.params.push_back(parameterFromJson(p));
  for (const Json& b : jsonList(v, "bindings")) s.bindings.push_back(bindingFromJson(b));
  return s;
}

std::string scenarioToJsonText(const Scenario& scenario) {
  return dumpJson(scenarioToJson(scenario), -1, false);
}

}  // namespace tarvane
