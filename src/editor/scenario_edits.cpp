/*
 * Turns the panel's edits into changes of one scenario, and reads its numbers back. The setters
 * and edit functions first check their indices on the scenario as it stands, so a bad one returns
 * before an undo step is taken. They then hand a lambda to applyEdit, which takes the step, runs
 * the change and sets the editor's dirty flag, in that order. Numbers stored as floats share one
 * field-to-address mapping, floatField, used for both writing and reading; the few stored as
 * integers, or converted from what was typed, have branches of their own in setScenarioValue and
 * scenarioValue.
 */
#include "editor/scenario_edits.h"

#include "editor/editor.h"
#include "editor/scenario_actors.h"
#include "editor/scenario_events.h"
#include "editor/scenario_panel.h"
#include "editor/scenario_params.h"
#include "editor/scenario_weather.h"

namespace tarvane {

namespace {

// Null for an index outside the list. The pointer goes into the editor's own vector, so it holds
// only while that list is left alone; applyEdit therefore asks for it again after the undo step.
Scenario* scenarioAt(Editor& editor, int32_t index) {
  if (index < 0 || size_t(index) >= editor.network.scenarios.size()) return nullptr;
  return &editor.network.scenarios[size_t(index)];
}

bool actorField(ScenarioValue field) {
  return field == ValueActorSpeed || field == ValueActorLateral;
}

// A range test on the enum: it relies on the event values standing together in ScenarioValue, from
// ValueEventDuration to ValueEventRoad. A new event value has to go between those two, or its item
// would not be checked against the events. paramField relies on the same for the parameter values.
bool eventField(ScenarioValue field) {
  return field >= ValueEventDuration && field <= ValueEventRoad;
}

bool paramField(ScenarioValue field) { return field >= ValueParam && field <= ValueParamStep; }

// Valid items run from 0 to size - 1: with 3 items, 2 passes while 3 and -1 fail.
template <class T>
bool inRange(const std::vector<T>& items, int32_t item) {
  return item >= 0 && size_t(item) < items.size();
}

// Must come before floatField, which indexes the vectors without a check. Fields that belong to
// the scenario itself ignore the item and pass, so a new per-item field needs a line here too.
bool itemInRange(const Scenario& s, ScenarioValue field, int32_t item) {
  if (actorField(field)) return inRange(s.actors, item);
  if (field == ValueCriterion) return inRange(s.criteria, item);
  if (eventField(field)) return inRange(s.events, item);
  if (paramField(field)) return inRange(s.params, item);
  return true;
}

// The field's storage, for the fields held as floats.
template <class S>
auto* floatField(S& s, ScenarioValue field, int32_t item) {
  // S is Scenario when writing and const Scenario when reading, so the same switch yields a float*
  // or a const float*.
  auto& env = s.environment;
  // Null typed like the other returns: the deduced return type must be the same in each of them,
  // which a bare nullptr would break.
  decltype(&s.duration) none = nullptr;
  switch (field) {
    case ValueDuration:
      return &s.duration;
    case ValueActorSpeed:
      return &s.actors[size_t(item)].speed;
    case ValueActorLateral:
      return &s.actors[size_t(item)].lateral;
    case ValueCriterion:
      return &s.criteria[size_t(item)].value;
    case ValueTrafficSpeed:
      return &s.traffic.speed;
    case ValueHour:
      return &env.hour;
    case ValueFog:
      return &env.fog;
    case ValuePrecipRate:
      return &env.precipRate;
    case ValueFriction:
      return &env.friction;
    case ValueWindSpeed:
      return &env.wind[0];
    case ValueWindFrom:
      return &env.wind[1];
    case ValueTemperature:
      return &env.temperature;
    case ValueEventDuration:
      return &s.events[size_t(item)].duration;
    case ValueEventTarget:
      return &s.events[size_t(item)].target;
    case ValueEventGap:
      return &s.events[size_t(item)].gap;
    case ValueEventOffset:
      return &s.events[size_t(item)].offset;
    case ValueEventDelay:
      return &s.events[size_t(item)].delay;
    case ValueEventSyncLateral:
      return &s.events[size_t(item)].syncAt.lateral;
    case ValueParam:
      return &s.params[size_t(item)].value;
    case ValueParamLo:
      return &s.params[size_t(item)].lo;
    case ValueParamHi:
      return &s.params[size_t(item)].hi;
    // Reached by the vehicle count, the seed, the cloud, an event's road and a parameter's step;
    // null tells the callers to handle these themselves.
    default:
      return none;
  }
}

// The step (unless the field took it), the change, the mark.
void applyEdit(Editor& editor, int32_t index, bool fieldStep,
               const std::function<void(Scenario&)>& change) {
  // Tested before the step, so an index out of range leaves neither an undo step nor a dirty mark.
  if (!scenarioAt(editor, index)) return;
  takeEditStep(editor, fieldStep);
  // Runs before applyEdit returns, which is why the callers' lambdas can capture their arguments
  // by reference.
  change(*scenarioAt(editor, index));
  editor.dirty = true;
}

}  // namespace

void setScenarioValue(Editor& editor, int32_t scenario, ScenarioValue field, int32_t item,
                      double value, bool fieldStep) {
  const Scenario* s = scenarioAt(editor, scenario);
  if (!s || !itemInRange(*s, field, item)) return;
  applyEdit(editor, scenario, fieldStep, [&](Scenario& edited) {
    // The float fields are written as given, with no clamping here; the branches below cover the
    // fields for which floatField gives null.
    if (float* f = floatField(edited, field, item)) {
      *f = float(value);
    } else if (field == ValueTrafficVehicles) {
      // The cast drops the fraction: 7.9 becomes 7.
      edited.traffic.vehicles = int32_t(value);
    } else if (field == ValueTrafficSeed) {
      edited.traffic.seed = trafficSeedFromInput(int32_t(value));
    } else if (field == ValueCloud) {
      edited.environment.cloud = int32_t(value);
    } else if (field == ValueEventRoad) {
      edited.events[size_t(item)].road = takeRoadFromInput(int32_t(value));
    } else if (field == ValueParamStep) {
      edited.params[size_t(item)].step = paramStepFromInput(float(value));
    }
    // Has to follow the write above, since it passes the parameter's new value on to the fields
    // bound to it. Changing the low, high or step value does not trigger it.
    if (field == ValueParam) edited.applyParameters();
  });
}

void setConditionValue(Editor& editor, int32_t scenario, int32_t event, int32_t condition,
                       float value, bool fieldStep) {
  const Scenario* s = scenarioAt(editor, scenario);
  // The order of the tests matters: the event is known to exist before its condition list is
  // looked at.
  if (!s || !inRange(s->events, event) || !inRange(s->events[size_t(event)].when, condition))
    return;
  applyEdit(editor, scenario, fieldStep, [&](Scenario& edited) {
    edited.events[size_t(event)].when[size_t(condition)].value = value;
  });
}

void setParamList(Editor& editor, int32_t scenario, int32_t param, const std::string& text,
                  float factor, bool fieldStep) {
  const Scenario* s = scenarioAt(editor, scenario);
  if (!s || !inRange(s->params, param)) return;
  applyEdit(editor, scenario, fieldStep, [&](Scenario& edited) {
    // The text is parsed only once the indices have passed and the step is taken; the result
    // replaces the whole list.
    edited.params[size_t(param)].list = parseParamList(text, factor);
  });
}

double scenarioValue(const Scenario& scenario, ScenarioValue field, int32_t item) {
  const Scenario& s = scenario;
  // Keeps floatField and the indexing below within the vectors.
  if (!itemInRange(s, field, item)) return 0.0;
  // Null here means a field not held as a float, not a missing value, so the integer fields and
  // the parameter's step follow.
  if (const float* f = floatField(s, field, item)) return *f;
  if (field == ValueTrafficVehicles) return s.traffic.vehicles;
  if (field == ValueTrafficSeed) return s.traffic.seed;
  if (field == ValueCloud) return s.environment.cloud;
  if (field == ValueEventRoad) return s.events[size_t(item)].road;
  if (field == ValueParamStep) return s.params[size_t(item)].step;
  return 0.0;
}

void setScenarioText(Editor& editor, int32_t scenario, ScenarioText field, int32_t item,
                     const std::string& text, bool fieldStep) {
  const Scenario* s = scenarioAt(editor, scenario);
  // Only the three name fields use the item; for the name, tags and notes of the scenario it is
  // ignored.
  if (!s || (field == TextActorName && !inRange(s->actors, item)) ||
      (field == TextEventName && !inRange(s->events, item)) ||
      (field == TextParamName && !inRange(s->params, item)))
    return;
  applyEdit(editor, scenario, fieldStep, [&](Scenario& edited) {
    switch (field) {
      case TextName:
        edited.name = text;
        break;
      case TextTags:
        edited.tags = tagsFromText(text);
        break;
      case TextNotes:
        edited.notes = text;
        break;
      case TextActorName:
        // Goes through renameActor rather than a plain assignment, so that an empty text keeps the
        // actor's old name.
        renameActor(edited.actors[size_t(item)], text);
        break;
      case TextEventName:
        edited.events[size_t(item)].name = spacesToUnderscores(text);
        break;
      case TextParamName:
        edited.params[size_t(item)].name = spacesToUnderscores(text);
        break;
    }
  });
}

void setScenarioDate(Editor& editor, int32_t scenario, const std::array<int32_t, 3>& date,
                     bool fieldStep) {
  // No check of its own is needed: the date belongs to the scenario, and applyEdit tests the
  // scenario index.
  applyEdit(editor, scenario, fieldStep,
            [&](Scenario& edited) { edited.environment.date = clampScenarioDate(date); });
}

void editScenario(Editor& editor, int32_t scenario, const std::function<void(Scenario&)>& change) {
  // Passing false makes the edit take its own undo step, as there is no active field that took one
  // earlier.
  applyEdit(editor, scenario, false, change);
}

void editScenarioEvent(Editor& editor, int32_t scenario, int32_t event,
                       const std::function<void(ScenarioEvent&)>& change) {
  const Scenario* s = scenarioAt(editor, scenario);
  if (!s || !inRange(s->events, event)) return;
  // The event is looked up inside the lambda, so change gets a reference into the scenario as it
  // is after the undo step.
  applyEdit(editor, scenario, false,
            [&](Scenario& edited) { change(edited.events[size_t(event)]); });
}

void editScenarioCondition(Editor& editor, int32_t scenario, int32_t event, int32_t condition,
                           const std::function<void(ScenarioCondition&)>& change) {
  const Scenario* s = scenarioAt(editor, scenario);
  if (!s || !inRange(s->events, event) || !inRange(s->events[size_t(event)].when, condition))
    return;
  // Both indices were tested above, on the state before the step; the lambda uses them again
  // without a second test.
  applyEdit(editor, scenario, false, [&](Scenario& edited) {
    change(edited.events[size_t(event)].when[size_t(condition)]);
  });
}

}  // namespace tarvane
