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
struct ScenarioCondition;
struct ScenarioEvent;

// The panel's numbers. item: the actor, criterion, event or parameter the
// value is of (unused for the scenario's own). Speeds are in m/s.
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
  ValueEventDuration,
  ValueEventTarget,
  ValueEventGap,
  ValueEventOffset,
  ValueEventDelay,
  ValueEventSyncLateral,  // the lateral of the event's own sync point
  ValueEventRoad,         // as typed: takeRoadFromInput
  ValueParam,             // the parameter's value, written on to its bound fields
  ValueParamLo,
  ValueParamHi,
  ValueParamStep,  // as typed: paramStepFromInput
};

// The panel's texts: the tags as typed (tagsFromText), the actor's name as
// typed (renameActor), an event's or a parameter's name as typed
// (spacesToUnderscores).
enum ScenarioText : int32_t {
  TextName,
  TextTags,
  TextNotes,
  TextActorName,
  TextEventName,
  TextParamName,
};

// fieldStep: the value comes from a slider, a drag or a text field, whose
// one step editField took when it became active, so the edit takes none of
// its own. A scenario or item out of range changes nothing.
void setScenarioValue(Editor& editor, int32_t scenario, ScenarioValue field, int32_t item,
                      double value, bool fieldStep);
void setScenarioText(Editor& editor, int32_t scenario, ScenarioText field, int32_t item,
                     const std::string& text, bool fieldStep);
// The value of an event's condition.
void setConditionValue(Editor& editor, int32_t scenario, int32_t event, int32_t condition,
                       float value, bool fieldStep);
// A list parameter's values, read from the text typed in the unit shown
// (parseParamList).
void setParamList(Editor& editor, int32_t scenario, int32_t param, const std::string& text,
                  float factor, bool fieldStep);
// The date as typed, clamped (clampScenarioDate).
void setScenarioDate(Editor& editor, int32_t scenario, const std::array<int32_t, 3>& date,
                     bool fieldStep);
// A one-action edit (a switch, a choice, a button): its step, then change
// on the scenario.
void editScenario(Editor& editor, int32_t scenario, const std::function<void(Scenario&)>& change);
// The same on one event, or on one condition of an event, of the scenario;
// nothing when either is out of range.
void editScenarioEvent(Editor& editor, int32_t scenario, int32_t event,
                       const std::function<void(ScenarioEvent&)>& change);
void editScenarioCondition(Editor& editor, int32_t scenario, int32_t event, int32_t condition,
                           const std::function<void(ScenarioCondition&)>& change);

// The value a field of setScenarioValue holds now; 0 when out of range.
double scenarioValue(const Scenario& scenario, ScenarioValue field, int32_t item);

}  // namespace tarvane
