// The Scenarios panel's "What happens" header: the events and their conditions.
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/scenario_actors.h"
#include "editor/scenario_edits.h"
#include "editor/scenario_events.h"
#include "editor/ui/scenario_sections.h"
#include "editor/ui_layout.h"
#include "kit/ui/value_fields.h"
#include "model/country.h"
#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

namespace {

// The "$" button of a value, drawn beside its control.
void eventParamButton(Editor& editor, Scenario& scenario, const std::string& path, const char* id) {
  editor.uiParamBinding(scenario, path, id);
}

// One DragFloat on a value that may be bound, with its "$" button: disabled
// while it is bound. A speed is shown and typed in the display unit; write
// gets the value in the stored unit.
void boundValueDrag(Editor& editor, Scenario& scenario, float value,
                    const std::function<void(float)>& write, const char* label, float width,
                    float speed, float lo, float hi, const char* format, const std::string& path,
                    const char* paramId, bool isSpeed) {
  const float factor = isSpeed ? msToDisplayFactor() : 1.0f;
  // The drag works in the display unit, and so do lo and hi. With km/h the factor is 3.6: a stored
  // 10 m/s shows as 36, and typing 54 writes 15.
  float shown = value * factor;
  // Kept in a local string so that the pointer handed to the drag stays valid during the call.
  const std::string text = isSpeed ? withSpeedUnit(format) : std::string(format);
  // Only the drag is disabled. The "$" button comes after EndDisabled and stays usable, so that a
  // bound value can still be unbound.
  ImGui::BeginDisabled(scenario.boundParameter(path) >= 0);
  ImGui::SetNextItemWidth(width * interfaceScale());
  const bool moved = dragFloat(label, &shown, speed, lo, hi, text.c_str());
  ImGui::EndDisabled();
  editField(editor, moved, [&] { write(shown / factor); });
  eventParamButton(editor, scenario, path, paramId);
}

// The same over a value of event j.
void eventValueDrag(Editor& editor, Scenario& scenario, int32_t j, ScenarioValue field,
                    const char* label, float width, float speed, float lo, float hi,
                    const char* format, const std::string& path, const char* paramId,
                    bool isSpeed = false) {
  // Edits go to the scenario selected in the panel, while the value shown is read from the one
  // passed in, so both must be the same scenario.
  const auto write = [&](float value) {
    setScenarioValue(editor, editor.scenarioPanel.selectedScenario, field, j, value, true);
  };
  boundValueDrag(editor, scenario, float(scenarioValue(scenario, field, j)), write, label, width,
                 speed, lo, hi, format, path, paramId, isSpeed);
}

// The edits of event j, or of its condition ci, of the selected scenario.
void editEvent(Editor& editor, int32_t j, const std::function<void(ScenarioEvent&)>& change) {
  editScenarioEvent(editor, editor.scenarioPanel.selectedScenario, j, change);
}

void editCondition(Editor& editor, int32_t j, int32_t ci,
                   const std::function<void(ScenarioCondition&)>& change) {
  editScenarioCondition(editor, editor.scenarioPanel.selectedScenario, j, ci, change);
}

// An actor combo: the extra entry (when given) stands for -1; then every
// actor but `skip`. The actor picked, when it differs from `actor`.
std::optional<int32_t> eventActorCombo(const Scenario& scenario, const char* id, float width,
                                       int32_t actor, const char* extra, int32_t skip) {
  // An index that names no actor, -1 included, shows the extra entry's text, or "?" when there is
  // none.
  const bool named = actor >= 0 && size_t(actor) < scenario.actors.size();
  const std::string preview =
      named ? scenario.actors[size_t(actor)].name : std::string(extra ? extra : "?");
  std::optional<int32_t> picked;
  ImGui::SetNextItemWidth(width * interfaceScale());
  if (ImGui::BeginCombo(id, preview.c_str())) {
    // Without an extra entry the combo cannot give -1. Clicking the entry already chosen returns
    // nothing, so no edit is made.
    if (extra && ImGui::Selectable(extra, actor == -1) && actor != -1) picked = -1;
    for (size_t i = 0; i < scenario.actors.size(); ++i) {
      // Callers that want every actor listed pass -2, which matches no index.
      if (int32_t(i) == skip) continue;
      // Actors may share a name, and ImGui builds its ids from labels; the index keeps such
      // entries apart.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(scenario.actors[i].name.c_str(), actor == int32_t(i)) &&
          actor != int32_t(i))
        picked = int32_t(i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return picked;
}

// A combo over a few fixed words on an int value; the word picked, when it
// differs from value.
std::optional<int32_t> eventWordCombo(const char* id, float width, int32_t value,
                                      const std::vector<const char*>& words) {
  const int32_t n = int32_t(words.size());
  // The preview is held inside the list: with three words, 5 shows the third and -1 the first. The
  // list must hold at least one word. An out-of-range value matches no entry, so even the word
  // shown can be picked to store a proper value.
  const char* preview = words[size_t(value < 0 ? 0 : value >= n ? n - 1 : value)];
  std::optional<int32_t> picked;
  ImGui::SetNextItemWidth(width * interfaceScale());
  if (ImGui::BeginCombo(id, preview)) {
    for (int32_t k = 0; k < n; ++k)
      if (ImGui::Selectable(words[size_t(k)], value == k) && value != k) picked = k;
    ImGui::EndCombo();
  }
  return picked;
}

// The flag becomes a word index, off = 0 and on = 1. Callers must first test whether there is a
// result at all: picking the off word returns a present false, no change returns nothing.
std::optional<bool> eventFlagCombo(const char* id, float width, bool flag, const char* off,
                                   const char* on) {
  const std::optional<int32_t> picked = eventWordCombo(id, width, flag ? 1 : 0, {off, on});
  if (!picked) return std::nullopt;
  return *picked == 1;
}

// A junction combo over the map's nodes with signals; the one picked, when
// it differs from node.
std::optional<uint32_t> eventJunctionCombo(Editor& editor, const char* id, float width,
                                           uint32_t node) {
  std::optional<uint32_t> picked;
  ImGui::SetNextItemWidth(width * interfaceScale());
  if (ImGui::BeginCombo(id, junctionLabel(node).c_str())) {
    // The junctions are gathered only while the list is open. The preview shows the stored node
    // whether or not it is among them.
    for (const uint32_t n : signalNodes(editor.network))
      if (ImGui::Selectable(junctionLabel(n).c_str(), n == node) && n != node) picked = n;
    ImGui::EndCombo();
  }
  return picked;
}

// The event's actor, action and name on one row.
void eventHeadRow(Editor& editor, Scenario& scenario, int32_t j) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  if (const std::optional<int32_t> actor =
          eventActorCombo(scenario, "##who", 100.0f, e.actor, nullptr, -2))
    editEvent(editor, j, [&](ScenarioEvent& edited) { edited.actor = *actor; });
  ImGui::SameLine();
  ImGui::SetNextItemWidth(140.0f * interfaceScale());
  if (ImGui::BeginCombo("##act", actionKindName(e.action))) {
    for (int32_t k = 0; k < kActionKindCount; ++k)
      if (ImGui::Selectable(actionKindName(k), e.action == k) && e.action != k)
        editScenario(editor, editor.scenarioPanel.selectedScenario,
                     [&](Scenario& edited) { setEventAction(edited, j, k, editor.scenarioPanel); });
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  char name[48];
  // The field edits a copy of the name; 48 bytes with the closing zero leave room for 47.
  copyToField(e.name, name, sizeof name);
  // Shown greyed while the name is empty, so an unnamed event can still be told apart.
  const std::string hint = scenario.eventName(j);
  ImGui::SetNextItemWidth(-1.0f);
  editField(editor, ImGui::InputTextWithHint("##evname", hint.c_str(), name, sizeof name), [&] {
    setScenarioText(editor, editor.scenarioPanel.selectedScenario, TextEventName, j, name, true);
  });
}

// The other actor of the event, after a word saying how it relates.
void eventOtherRow(Editor& editor, Scenario& scenario, int32_t j, const char* text) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("%s", text);
  ImGui::SameLine();
  // The event's own actor is passed as the one to skip, so it is not offered as its own partner.
  if (const std::optional<int32_t> other =
          eventActorCombo(scenario, "##other", 100.0f, e.other, nullptr, e.actor))
    editEvent(editor, j, [&](ScenarioEvent& edited) { edited.other = *other; });
}

void changeLaneFields(Editor& editor, Scenario& scenario, int32_t j, const ScenarioActor* actor) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  // Lanes can be listed only for an actor whose road is in the network. Without one the combo is
  // left out, but the duration can still be edited.
  if (actor && editor.network.findRoad(actor->road)) {
    ImGui::SetNextItemWidth(130.0f * interfaceScale());
    if (ImGui::BeginCombo("##lane", targetLaneText(e.lane).c_str())) {
      for (const int32_t lane : drivableLanes(editor.network, actor->road)) {
        // Lanes are stored from 0 and shown from 1: stored lane 0 reads "lane 1".
        const std::string entry = "lane " + std::to_string(lane + 1);
        if (ImGui::Selectable(entry.c_str(), e.lane == lane) && e.lane != lane)
          editEvent(editor, j, [&](ScenarioEvent& edited) { edited.lane = lane; });
      }
      ImGui::EndCombo();
    }
  }
  eventValueDrag(editor, scenario, j, ValueEventDuration, "##td", 130.0f, 0.1f, 0.5f, 20.0f,
                 "over %.1f s", eventFieldPath(j, ".duration"), "##td");
}

void takeRoadFields(Editor& editor, const Scenario& scenario, int32_t j) {
  const uint32_t road = scenario.events[size_t(j)].road;
  // The road id is unsigned and the field takes an int, so larger ids are shown as the largest
  // int: 3000000000 appears as 2147483647. The stored id changes only when the field is edited.
  int typed = road > uint32_t(INT32_MAX) ? INT32_MAX : int(road);
  ImGui::SetNextItemWidth(130.0f * interfaceScale());
  editField(editor, inputInt("##road", &typed, 1, 100), [&] {
    setScenarioValue(editor, editor.scenarioPanel.selectedScenario, ValueEventRoad, j, typed, true);
  });
  ImGui::SameLine();
  // Reads the road from the scenario again and not from the copy above, which was taken before the
  // field could change it.
  ImGui::TextDisabled("%s", takeRoadText(editor.network, scenario.events[size_t(j)].road).c_str());
}

void arriveInSyncFields(Editor& editor, Scenario& scenario, int32_t j) {
  eventOtherRow(editor, scenario, j, "with");
  const ScenarioEvent& e = scenario.events[size_t(j)];
  ImGui::TextWrapped("%s",
                     "It times its arrival at its point to the moment the other reaches its "
                     "own (a conflict at the same place: put both points there).");
  // Pick kind 3 is the event's own point and kind 4 the other actor's; -1 stands for no condition.
  // uiScenarioEvents relies on these numbers when it cancels picks after an event is deleted.
  editor.uiPickPlace("its point", PickTarget{3, j, -1}, e.syncAt);
  editor.uiPickPlace("the other's point", PickTarget{4, j, -1}, e.masterAt);
  eventValueDrag(editor, scenario, j, ValueEventSyncLateral, "##slat", 130.0f, 0.02f, -5.0f, 5.0f,
                 "its point %+.2f m across", eventFieldPath(j, ".syncat.lateral"), "slatp");
  // A target of 0 stands for no change of speed, so the text then shows words in place of a
  // number.
  eventValueDrag(editor, scenario, j, ValueEventTarget, "##fv", 130.0f, 0.5f, 0.0f, 250.0f,
                 e.target > 0.0f ? "then %.0f km/h" : "then as it is", eventFieldPath(j, ".target"),
                 "##fv", true);
}

void followPathFields(Editor& editor, Scenario& scenario, int32_t j) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  ScenarioPanelState& p = editor.scenarioPanel;
  // As with arriving in sync, 0 means the actor keeps its speed, and the field says so.
  eventValueDrag(editor, scenario, j, ValueEventTarget, "##tv", 130.0f, 0.5f, 0.0f, 250.0f,
                 e.target > 0.0f ? "at %.0f km/h" : "at its speed", eventFieldPath(j, ".target"),
                 "##tv", true);
  ImGui::Text("%d points", int(e.path.size()));
  ImGui::SameLine();
  // pathDrawEvent holds the index of the one event being drawn, or -1. Pressing the button on
  // another event moves the drawing there.
  const bool drawing = p.pathDrawEvent == j;
  if (ImGui::SmallButton(drawing ? "drawing: click the map (Enter ends)" : "draw on the map"))
    p.pathDrawEvent = drawing ? -1 : j;
  // The button appears only when there are points to clear.
  if (!e.path.empty()) {
    ImGui::SameLine();
    if (ImGui::SmallButton("clear"))
      editEvent(editor, j, [](ScenarioEvent& edited) { edited.path.clear(); });
  }
  ImGui::TextDisabled("%s", "Drag points to move them, right-click one to remove it.");
}

void setSignalFields(Editor& editor, const Scenario& scenario, int32_t j) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  ImGui::TextDisabled("%s",
                      "The junction's plan jumps to this step and runs on from there. "
                      "(Exported as the plan step and as each light's\nstate: a simulator "
                      "without plan jumps, like esmini, sets the lights and keeps its own "
                      "plan's timing.)");
  if (const std::optional<uint32_t> node = eventJunctionCombo(editor, "##node", 140.0f, e.node))
    editEvent(editor, j, [&](ScenarioEvent& edited) {
      // A step number belongs to one junction's plan, so a new junction starts again at step 0:
      // step 4 of the old plan may not exist in the new one.
      edited.node = *node;
      edited.step = 0;
    });
  ImGui::SameLine();
  const std::vector<std::string> steps = signalStepNames(editor.network, editor.geoCache, e.node);
  // The stored step may lie outside the plan, for example after the plan was shortened. The
  // preview then asks for a step and does not index past the names.
  const bool known = e.step >= 0 && size_t(e.step) < steps.size();
  ImGui::SetNextItemWidth(140.0f * interfaceScale());
  if (ImGui::BeginCombo("##step", known ? steps[size_t(e.step)].c_str() : "to step?")) {
    for (size_t k = 0; k < steps.size(); ++k) {
      // Two steps may have the same name, so the index keeps their ids apart.
      ImGui::PushID(int(k));
      if (ImGui::Selectable(steps[k].c_str(), e.step == int32_t(k)) && e.step != int32_t(k))
        editEvent(editor, j, [&](ScenarioEvent& edited) { edited.step = int32_t(k); });
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

// The values of the event's action. actor is the event's actor as the row
// began, before its combo could change it.
void eventActionFields(Editor& editor, Scenario& scenario, int32_t j, const ScenarioActor* actor) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  const auto path = [j](const char* field) { return eventFieldPath(j, field); };
  // Several actions share the stored target and duration, each with its own range and wording: a
  // duration reads "over" for a speed change and "within" for a stop. A new action kind needs its
  // case here, or it shows no fields.
  switch (e.action) {
    case kActionChangeSpeed:
      eventValueDrag(editor, scenario, j, ValueEventTarget, "##tv", 130.0f, 0.5f, 0.0f, 250.0f,
                     "to %.0f km/h", path(".target"), "##tv", true);
      eventValueDrag(editor, scenario, j, ValueEventDuration, "##td", 130.0f, 0.1f, 0.0f, 60.0f,
                     "over %.1f s", path(".duration"), "##td");
      break;
    case kActionChangeLane:
      changeLaneFields(editor, scenario, j, actor);
      break;
    case kActionStop:
      eventValueDrag(editor, scenario, j, ValueEventDuration, "##td", 130.0f, 0.1f, 0.1f, 60.0f,
                     "within %.1f s", path(".duration"), "##td");
      // The deceleration is worked out from the actor's start speed and the event's duration, so
      // it needs an actor. It has no drag of its own, but its "$" button binds it under a separate
      // path.
      if (actor) {
        ImGui::TextDisabled("about %.1f m/s2 from its start speed",
                            double(stopDeceleration(actor->speed, e.duration)));
        eventParamButton(editor, scenario, path(".decel"), "dec");
      }
      break;
    case kActionWalkAcross:
      eventValueDrag(editor, scenario, j, ValueEventTarget, "##tv", 130.0f, 0.1f, 0.5f, 30.0f,
                     "at %.1f km/h", path(".target"), "##tv", true);
      break;
    case kActionTakeRoad:
      takeRoadFields(editor, scenario, j);
      break;
    case kActionKeepGap:
      eventOtherRow(editor, scenario, j, "behind");
      ImGui::SameLine();
      // The flag changes the unit of the same stored number. Nothing is converted here, so a gap
      // of 2 goes from "2.0 m" to "2.00 s".
      if (const std::optional<bool> timeGap =
              eventFlagCombo("##tg", 90.0f, e.timeGap, "metres", "seconds"))
        editEvent(editor, j, [&](ScenarioEvent& edited) { edited.timeGap = *timeGap; });
      eventValueDrag(editor, scenario, j, ValueEventGap, "##gap", 130.0f, 0.05f, 0.2f, 300.0f,
                     e.timeGap ? "%.2f s" : "%.1f m", path(".gap"), "##gap");
      break;
    case kActionMoveSideways:
      // The offset is signed: positive values go to the right, negative ones to the left.
      eventValueDrag(editor, scenario, j, ValueEventOffset, "##off", 130.0f, 0.02f, -5.0f, 5.0f,
                     "%+.2f m (+ right)", path(".offset"), "##off");
      eventValueDrag(editor, scenario, j, ValueEventDuration, "##td", 130.0f, 0.1f, 0.1f, 20.0f,
                     "over %.1f s", path(".duration"), "##td");
      break;
    case kActionArriveInSync:
      arriveInSyncFields(editor, scenario, j);
      break;
    case kActionFollowPath:
      followPathFields(editor, scenario, j);
      break;
    case kActionSetSignal:
      setSignalFields(editor, scenario, j);
      break;
    case kActionDisappear:
      ImGui::TextDisabled("%s", "It leaves the scene (no longer seen, no longer in anyone's way).");
      break;
    case kActionAppear:
      ImGui::TextDisabled("%s", "It appears (start it hidden under Actors).");
      break;
    default:
      break;
  }
}

// When the event happens: its conditions, the button adding one, the delay.
void eventWhenRows(Editor& editor, Scenario& scenario, int32_t j) {
  ScenarioPanelState& p = editor.scenarioPanel;
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("%s", "When");
  ImGui::SameLine();
  if (const std::optional<bool> any =
          eventFlagCombo("##any", 160.0f, scenario.events[size_t(j)].any, "all of these hold",
                         "any of these holds"))
    editEvent(editor, j, [&](ScenarioEvent& edited) { edited.any = *any; });
  // Removal waits until the loop has ended, because taking a condition out while the rows are
  // drawn would shift the ones after it.
  int32_t removeAt = -1;
  for (size_t c = 0; c < scenario.events[size_t(j)].when.size(); ++c) {
    bool remove = false;
    editor.uiConditionRow(scenario, j, int32_t(c), remove);
    if (remove) removeAt = int32_t(c);
  }
  if (removeAt >= 0) {
    editScenario(editor, editor.scenarioPanel.selectedScenario,
                 [&](Scenario& edited) { removeCondition(edited, j, removeAt); });
    // Kind 2 is a condition's point. Removing condition 1 moves condition 2 into its place, so a
    // pick armed for 1 or later would set the wrong point and is dropped. A pick for condition 0
    // keeps its index and stays armed.
    if (p.pickArmed && p.pickTarget.kind == 2 && p.pickTarget.index == j &&
        p.pickTarget.sub >= removeAt)
      p.pickArmed = false;
  }
  if (ImGui::SmallButton("+ condition"))
    editScenario(editor, editor.scenarioPanel.selectedScenario,
                 [&](Scenario& edited) { addEventCondition(edited, j); });
  ImGui::SameLine();
  // Taken only now, after the buttons above may have removed or added a condition.
  const ScenarioEvent& e = scenario.events[size_t(j)];
  // A delay of 0 shows as "then at once"; above 0 the seconds are shown.
  eventValueDrag(editor, scenario, j, ValueEventDelay, "##delay", 120.0f, 0.05f, 0.0f, 60.0f,
                 e.delay > 0.0f ? "then %.2f s later" : "then at once", eventFieldPath(j, ".delay"),
                 "delayp");
}

// "and" or "or" after the first, the kind of condition and its remove button.
void conditionKindRow(Editor& editor, Scenario& scenario, int32_t j, int32_t ci, bool& remove) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  const ScenarioCondition& c = e.when[size_t(ci)];
  // The word comes from the event's single any flag, so the rows of one event are joined by "and"
  // throughout or by "or" throughout.
  if (ci > 0) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", e.any ? "or" : "and");
    ImGui::SameLine();
  }
  ImGui::SetNextItemWidth(150.0f * interfaceScale());
  if (ImGui::BeginCombo("##ck", triggerKindName(c.kind))) {
    for (int32_t k = 0; k < kTriggerKindCount; ++k)
      if (ImGui::Selectable(triggerKindName(k), c.kind == k) && c.kind != k)
        editScenario(editor, editor.scenarioPanel.selectedScenario,
                     [&](Scenario& edited) { setConditionKind(edited, j, ci, k); });
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  // This only raises the flag. It is not cleared here, so the caller sets it to false before each
  // row and removes the condition after its loop.
  if (ImGui::SmallButton("x")) remove = true;
}

// Whose state the condition watches and, for a pair, the other actor.
void conditionActorsRow(Editor& editor, Scenario& scenario, int32_t j, int32_t ci) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  const ScenarioCondition& c = e.when[size_t(ci)];
  // A time, a signal step and another event involve no actor, so these kinds have no such row.
  if (c.kind == kTriggerAtTime || c.kind == kTriggerSignalStep || c.kind == kTriggerAfterEvent)
    return;
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("%s", "of");
  ImGui::SameLine();
  // A subject of -1 is the event's own actor. The name in brackets follows that actor when the
  // event is given to someone else.
  const std::string itself = "itself (" + scenarioActorName(scenario, e.actor) + ")";
  if (const std::optional<int32_t> subject =
          eventActorCombo(scenario, "##subj", 90.0f, c.subject, itself.c_str(), -2))
    editCondition(editor, j, ci, [&](ScenarioCondition& edited) { edited.subject = *subject; });
  // These five kinds compare the subject with a second actor; a new kind that does so must be
  // added here to get its combo.
  const bool paired = c.kind == kTriggerCloserThan || c.kind == kTriggerTimeToCollision ||
                      c.kind == kTriggerTimeGap || c.kind == kTriggerRelativeSpeed ||
                      c.kind == kTriggerCollides;
  if (paired) {
    const bool collides = c.kind == kTriggerCollides;
    ImGui::SameLine();
    ImGui::TextDisabled("%s", collides ? "with" : "to");
    ImGui::SameLine();
    // Only a collision offers "anyone", stored as -1. The other pair kinds need a particular actor
    // and show "?" until one is chosen.
    if (const std::optional<int32_t> other =
            eventActorCombo(scenario, "##oth", 90.0f, c.other, collides ? "anyone" : nullptr, -2))
      editCondition(editor, j, ci, [&](ScenarioCondition& edited) { edited.other = *other; });
  }
}

// The junction, its approach and the light's change a signal condition waits for.
void conditionSignalFields(Editor& editor, Scenario& scenario, int32_t j, int32_t ci) {
  const ScenarioCondition& c = scenario.events[size_t(j)].when[size_t(ci)];
  if (const std::optional<uint32_t> node = eventJunctionCombo(editor, "##node", 120.0f, c.node))
    editScenario(editor, editor.scenarioPanel.selectedScenario, [&](Scenario& edited) {
      // Set through a function that gets the network and the geometry cache, not by assigning the
      // node alone, since the approach chosen below belongs to a junction.
      setConditionJunction(edited, editor.network, editor.geoCache, j, ci, *node);
    });
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120.0f * interfaceScale());
  if (ImGui::BeginCombo("##road", approachPreview(c.road).c_str())) {
    // The approaches are those of the stored junction, so the list follows the combo before it.
    for (const SignalApproach& a : signalApproaches(editor.network, editor.geoCache, c.node))
      if (ImGui::Selectable(a.label.c_str(), c.road == a.road) && c.road != a.road)
        editCondition(editor, j, ci, [&](ScenarioCondition& edited) { edited.road = a.road; });
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  // The state is the index of the word: 0 green, 1 amber, 2 red.
  if (const std::optional<int32_t> state =
          eventWordCombo("##state", 110.0f, c.state, {"turns green", "turns amber", "turns red"}))
    editCondition(editor, j, ci, [&](ScenarioCondition& edited) { edited.state = *state; });
  // Explains why the junction list is empty.
  if (signalNodes(editor.network).empty())
    ImGui::TextDisabled("%s", "(no junction on this map has signals)");
}

// The other event a condition waits for, and whether its start or its end.
void conditionAfterEventFields(Editor& editor, Scenario& scenario, int32_t j, int32_t ci) {
  const ScenarioCondition& c = scenario.events[size_t(j)].when[size_t(ci)];
  // An index that names no event shows "event?" and is not used to look one up.
  const bool known = c.event >= 0 && size_t(c.event) < scenario.events.size();
  const std::string preview = known ? scenario.eventName(c.event) : std::string("event?");
  ImGui::SetNextItemWidth(160.0f * interfaceScale());
  if (ImGui::BeginCombo("##ev", preview.c_str())) {
    for (size_t k = 0; k < scenario.events.size(); ++k) {
      // An event is not offered as its own trigger, since it would wait for itself.
      if (int32_t(k) == j) continue;
      // Events can have equal names; the index keeps their entries apart.
      ImGui::PushID(int(k));
      if (ImGui::Selectable(scenario.eventName(int32_t(k)).c_str(), c.event == int32_t(k)) &&
          c.event != int32_t(k))
        editCondition(editor, j, ci, [&](ScenarioCondition& edited) { edited.event = int32_t(k); });
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  // False waits for the other event's start, true for its end.
  if (const std::optional<bool> end = eventFlagCombo("##end", 80.0f, c.end, "starts", "ends"))
    editCondition(editor, j, ci, [&](ScenarioCondition& edited) { edited.end = *end; });
}

// The condition's value, in the words of its kind.
void conditionValueFields(Editor& editor, Scenario& scenario, int32_t j, int32_t ci) {
  const ScenarioCondition& c = scenario.events[size_t(j)].when[size_t(ci)];
  const std::string valuePath = conditionValuePath(j, ci);
  const auto write = [&](float value) {
    setConditionValue(editor, editor.scenarioPanel.selectedScenario, j, ci, value, true);
  };
  // Holds what all kinds share, so that each case gives only its drag speed, range, text and
  // whether the value is a speed. All kinds use the same stored number.
  const auto value = [&](float speed, float lo, float hi, const char* format, bool isSpeed) {
    boundValueDrag(editor, scenario, c.value, write, "##cv", 110.0f, speed, lo, hi, format,
                   valuePath, "cvp", isSpeed);
  };
  switch (c.kind) {
    case kTriggerAtTime:
      value(0.1f, 0.0f, 3600.0f, "at %.1f s", false);
      break;
    case kTriggerCloserThan:
      value(0.5f, 0.5f, 2000.0f, "within %.0f m", false);
      break;
    case kTriggerAfterTravelling:
      value(1.0f, 0.0f, 100000.0f, "after %.0f m", false);
      break;
    case kTriggerTimeToCollision:
    // Both kinds are times in seconds and fire below a limit, so they share one field.
    case kTriggerTimeGap:
      value(0.02f, 0.1f, 30.0f, "below %.2f s", false);
      break;
    case kTriggerRelativeSpeed:
    case kTriggerSpeed:
      // The flag picks the side of the limit: "below" is false and "above" is true.
      if (const std::optional<bool> greater =
              eventFlagCombo("##rule", 80.0f, c.greater, "below", "above"))
        editCondition(editor, j, ci, [&](ScenarioCondition& edited) { edited.greater = *greater; });
      ImGui::SameLine();
      // A relative speed can be negative, so its range starts at -300, while a plain speed starts
      // at 0. Both limits are in the display unit.
      value(0.5f, c.kind == kTriggerRelativeSpeed ? -300.0f : 0.0f, 300.0f, "%.0f km/h", true);
      break;
    case kTriggerReachesPoint:
      value(0.1f, 0.5f, 50.0f, "within %.1f m", false);
      // Kind 2 with the event's and the condition's index is what eventWhenRows looks for when it
      // drops a pick after a removal.
      editor.uiPickPlace("point", PickTarget{2, j, ci}, c.at);
      break;
    case kTriggerStandsStill:
    case kTriggerOffRoad:
      value(0.1f, 0.0f, 600.0f, "for %.1f s", false);
      break;
    // This kind and the next have no number; they draw their own combos.
    case kTriggerSignalStep:
      conditionSignalFields(editor, scenario, j, ci);
      break;
    case kTriggerAfterEvent:
      conditionAfterEventFields(editor, scenario, j, ci);
      break;
    default:  // Collides: no value
      break;
  }
}

}  // namespace

void uiScenarioEvents(Editor& editor, Scenario& scenario) {
  ScenarioPanelState& p = editor.scenarioPanel;
  // Opens the header the first time only; after that it stays as the user leaves it.
  ImGui::SetNextItemOpen(true, ImGuiCond_Once);
  if (!ImGui::CollapsingHeader("What happens")) return;
  // Held for the whole function, so the start times stay valid even if the editor swaps its run
  // while the rows are drawn.
  const std::shared_ptr<const ScenarioRun> run = editor.scenarioRun();
  int32_t removeEvent = -1;
  for (size_t jj = 0; jj < scenario.events.size(); ++jj) {
    const int32_t j = int32_t(jj);
    // The offset keeps the rows' ids apart from small plain indices used as ids nearby: event 3
    // gets 1003 here and 2003 in uiEventDetails.
    ImGui::PushID(j + 1000);
    // The run may be missing or cover fewer events than the scenario now has. Such events get -1,
    // the same as one that does not start, and are dimmed.
    const float t = run && jj < run->eventStart.size() ? run->eventStart[jj] : -1.0f;
    ImGui::PushStyleColor(
        ImGuiCol_Text, ImGui::GetStyleColorVec4(t >= 0.0f ? ImGuiCol_Text : ImGuiCol_TextDisabled));
    const std::string summary = eventSummary(scenario, j);
    // A click on the open event closes it; at most one event is open at a time.
    if (ImGui::Selectable(summary.c_str(), p.selectedEvent == j))
      p.selectedEvent = p.selectedEvent == j ? -1 : j;
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
      if (t < 0.0f)
        ImGui::SetTooltip("%s", "Never happens in the preview");
      else
        ImGui::SetTooltip("Starts at %.1f s in the preview", double(t));
    }
    // Tested after the click, so the details open or close in the same frame.
    if (p.selectedEvent == j) {
      const float indent = 8.0f * interfaceScale();
      ImGui::Indent(indent);
      editor.uiEventDetails(scenario, j);
      // Only noted here and carried out after the loop, which is still walking the events.
      if (ImGui::SmallButton("Delete this event")) removeEvent = j;
      ImGui::Unindent(indent);
      ImGui::Separator();
    }
    ImGui::PopID();
  }
  if (removeEvent >= 0) {
    editScenario(editor, editor.scenarioPanel.selectedScenario,
                 [&](Scenario& edited) { edited.removeEvent(removeEvent); });
    p.selectedEvent = -1;
    // Drawing and picks aimed at events from the removed one on would land
    // on another event now.
    if (p.pathDrawEvent >= removeEvent) p.pathDrawEvent = -1;
    // Kinds 2 to 4 carry an event index; other kinds are left alone. Deleting event 1 drops a pick
    // for event 1 or 3 but keeps one for event 0.
    if (p.pickArmed && p.pickTarget.kind >= 2 && p.pickTarget.kind <= 4 &&
        p.pickTarget.index >= removeEvent)
      p.pickArmed = false;
  }
  // The new event's index becomes the selection, so its details are open when the list is next
  // drawn.
  if (ImGui::Button("Add an event"))
    editScenario(editor, editor.scenarioPanel.selectedScenario,
                 [&](Scenario& edited) { p.selectedEvent = addScenarioEvent(edited); });
}

void Editor::uiEventDetails(Scenario& scenario, int32_t j) {
  // Both returns of this kind come before PushID, so the id stack stays balanced.
  if (j < 0 || size_t(j) >= scenario.events.size()) return;
  ImGui::PushID(j + 2000);
  const ScenarioEvent& e = scenario.events[size_t(j)];
  // Null when the index names no actor; the lane and stop fields test for that.
  const ScenarioActor* actor = e.actor >= 0 && size_t(e.actor) < scenario.actors.size()
                                   ? &scenario.actors[size_t(e.actor)]
                                   : nullptr;
  eventHeadRow(*this, scenario, j);
  eventActionFields(*this, scenario, j, actor);
  eventWhenRows(*this, scenario, j);
  ImGui::PopID();
}

void Editor::uiConditionRow(Scenario& scenario, int32_t j, int32_t ci, bool& remove) {
  if (j < 0 || size_t(j) >= scenario.events.size()) return;
  const ScenarioEvent& e = scenario.events[size_t(j)];
  // The kind row reads the condition without checks of its own, so a bad index must stop here.
  if (ci < 0 || size_t(ci) >= e.when.size()) return;
  ImGui::PushID(ci);
  conditionKindRow(*this, scenario, j, ci, remove);
  // Sets the actors and the value below the kind they belong to; the same amount is taken back at
  // the end.
  const float indent = 14.0f * interfaceScale();
  ImGui::Indent(indent);
  conditionActorsRow(*this, scenario, j, ci);
  conditionValueFields(*this, scenario, j, ci);
  ImGui::Unindent(indent);
  ImGui::PopID();
}

}  // namespace tarvane
