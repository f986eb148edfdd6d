#pragma once

// The Scenarios panel's edits of one scenario of the map, each one undo step
// taken before the change; the map is marked changed after it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvane {

class Editor;
struct Scenario;

// The panel's numbers. item: the actor or criterion the value is of (unused
// for the others). Speeds are in m/s.
enum ScenarioValue : int32_t {
  ValueDuration,
  ValueActorSpeed,
  ValueActorLateral,
  ValueCriterion,
  ValueTrafficVehicles,
  ValueTrafficSpeed,
  ValueTrafficSeed,  // as typed: trafficSeedFromInput
  ValueHour,
  ValueCloud,
  ValueFog,
  ValuePrecipRate,
  ValueFriction,
  ValueWindSpeed,
  ValueWindFrom,
  ValueTemperature,
};

// The panel's texts: the tags as typed (tagsFromText), the actor's name as
// typed (renameActor).
enum ScenarioText : int32_t { TextName, TextTags, TextNotes, TextActorName };

// fieldStep: the value comes from a slider, a drag or a text field, whose
// one step undoOnActivate took when it became active, so the edit takes
// none of its own. A scenario or item out of range changes nothing.
void setScenarioValue(Editor& editor, int32_t scenario, ScenarioValue field, int32_t item,
                      double value, bool fieldStep);
void setScenarioText(Editor& editor, int32_t scenario, ScenarioText field, int32_t item,
                     const std::string& text, bool fieldStep);
// The date as typed, clamped (clampScenarioDate).
void setScenarioDate(Editor& editor, int32_t scenario, const std::array<int32_t, 3>& date,
                     bool fieldStep);
// A one-action edit (a switch, a choice, a button): its step, then change
// on the scenario.
void editScenario(Editor& editor, int32_t scenario, const std::function<void(Scenario&)>& change);

// The value a field of setScenarioValue holds now; 0 when out of range.
double scenarioValue(const Scenario& scenario, ScenarioValue field, int32_t item);

}  // namespace tarvane
