#include "editor/scenario_edits.h"

#include "editor/editor.h"
#include "editor/scenario_actors.h"
#include "editor/scenario_panel.h"
#include "editor/scenario_weather.h"

namespace tarvane {

namespace {

Scenario* scenarioAt(Editor& editor, int32_t index) {
  if (index < 0 || size_t(index) >= editor.network.scenarios.size()) return nullptr;
  return &editor.network.scenarios[size_t(index)];
}

bool actorField(ScenarioValue field) {
  return field == ValueActorSpeed || field == ValueActorLateral;
}

bool itemInRange(const Scenario& s, ScenarioValue field, int32_t item) {
  if (actorField(field)) return item >= 0 && size_t(item) < s.actors.size();
  if (field == ValueCriterion) return item >= 0 && size_t(item) < s.criteria.size();
  return true;
}

// The field's storage, for the fields held as floats.
template <class S>
auto* floatField(S& s, ScenarioValue field, int32_t item) {
  auto& env = s.environment;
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
    default:
      return none;
  }
}

// The step (unless the field took it), the change, the mark.
void applyEdit(Editor& editor, int32_t index, bool fieldStep,
               const std::function<void(Scenario&)>& change) {
  if (!scenarioAt(editor, index)) return;
  if (!fieldStep) editor.pushUndo();
  change(*scenarioAt(editor, index));
  editor.dirty = true;
}

}  // namespace

void setScenarioValue(Editor& editor, int32_t scenario, ScenarioValue field, int32_t item,
                      double value, bool fieldStep) {
  const Scenario* s = scenarioAt(editor, scenario);
  if (!s || !itemInRange(*s, field, item)) return;
  applyEdit(editor, scenario, fieldStep, [&](Scenario& edited) {
    if (float* f = floatField(edited, field, item)) {
      *f = float(value);
    } else if (field == ValueTrafficVehicles) {
      edited.traffic.vehicles = int32_t(value);
    } else if (field == ValueTrafficSeed) {
      edited.traffic.seed = trafficSeedFromInput(int32_t(value));
    } else if (field == ValueCloud) {
      edited.environment.cloud = int32_t(value);
    }
  });
}

double scenarioValue(const Scenario& scenario, ScenarioValue field, int32_t item) {
  const Scenario& s = scenario;
  if (!itemInRange(s, field, item)) return 0.0;
  if (const float* f = floatField(s, field, item)) return *f;
  if (field == ValueTrafficVehicles) return s.traffic.vehicles;
  if (field == ValueTrafficSeed) return s.traffic.seed;
  if (field == ValueCloud) return s.environment.cloud;
  return 0.0;
}

void setScenarioText(Editor& editor, int32_t scenario, ScenarioText field, int32_t item,
                     const std::string& text, bool fieldStep) {
  const Scenario* s = scenarioAt(editor, scenario);
  if (!s || (field == TextActorName && (item < 0 || size_t(item) >= s->actors.size()))) return;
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
        renameActor(edited.actors[size_t(item)], text);
        break;
    }
  });
}

void setScenarioDate(Editor& editor, int32_t scenario, const std::array<int32_t, 3>& date,
                     bool fieldStep) {
  applyEdit(editor, scenario, fieldStep,
            [&](Scenario& edited) { edited.environment.date = clampScenarioDate(date); });
}

void editScenario(Editor& editor, int32_t scenario, const std::function<void(Scenario&)>& change) {
  applyEdit(editor, scenario, false, change);
}

}  // namespace tarvane
