// The Scenarios panel's "What happens" header: the events and their conditions.
#include <imgui.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/scenario_actors.h"
#include "editor/scenario_edits.h"
#include "editor/scenario_events.h"
#include "editor/ui/scenario_sections.h"
#include "editor/ui_layout.h"
#include "kit/ui/undo_on_activate.h"
#include "kit/ui/value_fields.h"
#include "model/country.h"
#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

namespace {

// The "$" button of a value, drawn beside its control.
bool eventParamButton(Editor& editor, Scenario& scenario, const std::string& path, const char* id) {
  return editor.uiParamBinding(scenario, path, id);
}

// One DragFloat on a value that may be bound: disabled while it is, one undo
// step when it becomes active. A speed is shown and typed in the display unit.
bool eventValueDrag(Editor& editor, Scenario& scenario, const char* label, float* value,
                    float width, float speed, float lo, float hi, const char* format,
                    const std::string& path, const char* paramId, bool isSpeed = false) {
  bool changed = false;
  const float factor = isSpeed ? msToDisplayFactor() : 1.0f;
  float shown = *value * factor;
  const std::string text = isSpeed ? withSpeedUnit(format) : std::string(format);
  ImGui::BeginDisabled(scenario.boundParameter(path) >= 0);
  ImGui::SetNextItemWidth(width * interfaceScale());
  if (dragFloat(label, &shown, speed, lo, hi, text.c_str())) {
    *value = shown / factor;
    changed = true;
  }
  ImGui::EndDisabled();
  undoOnActivate(editor);
  changed |= eventParamButton(editor, scenario, path, paramId);
  return changed;
}

// An actor combo: the extra entry (when given) stands for -1; then every
// actor but `skip`. Picks record one undo step before they change `actor`.
bool eventActorCombo(Editor& editor, const Scenario& scenario, const char* id, float width,
                     int32_t& actor, const char* extra, int32_t skip) {
  const bool named = actor >= 0 && size_t(actor) < scenario.actors.size();
  const std::string preview =
      named ? scenario.actors[size_t(actor)].name : std::string(extra ? extra : "?");
  bool changed = false;
  ImGui::SetNextItemWidth(width * interfaceScale());
  if (ImGui::BeginCombo(id, preview.c_str())) {
    if (extra && ImGui::Selectable(extra, actor == -1) && actor != -1) {
      editScenario(editor, editor.scenarioPanel.selectedScenario, [&](Scenario&) { actor = -1; });
      changed = true;
    }
    for (size_t i = 0; i < scenario.actors.size(); ++i) {
      if (int32_t(i) == skip) continue;
      ImGui::PushID(int(i));
      if (ImGui::Selectable(scenario.actors[i].name.c_str(), actor == int32_t(i)) &&
          actor != int32_t(i)) {
        editScenario(editor, editor.scenarioPanel.selectedScenario,
                     [&](Scenario&) { actor = int32_t(i); });
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return changed;
}

// A combo over a few fixed words on an int value.
bool eventWordCombo(Editor& editor, const char* id, float width, int32_t& value,
                    const std::vector<const char*>& words) {
  const int32_t n = int32_t(words.size());
  const char* preview = words[size_t(value < 0 ? 0 : value >= n ? n - 1 : value)];
  bool changed = false;
  ImGui::SetNextItemWidth(width * interfaceScale());
  if (ImGui::BeginCombo(id, preview)) {
    for (int32_t k = 0; k < n; ++k)
      if (ImGui::Selectable(words[size_t(k)], value == k) && value != k) {
        editScenario(editor, editor.scenarioPanel.selectedScenario, [&](Scenario&) { value = k; });
        changed = true;
      }
    ImGui::EndCombo();
  }
  return changed;
}

bool eventFlagCombo(Editor& editor, const char* id, float width, bool& flag, const char* off,
                    const char* on) {
  int32_t value = flag ? 1 : 0;
  if (!eventWordCombo(editor, id, width, value, {off, on})) return false;
  flag = value == 1;
  return true;
}

// A junction combo over the map's nodes with signals.
bool eventJunctionCombo(Editor& editor, const char* id, float width, uint32_t node,
                        uint32_t& picked) {
  bool changed = false;
  ImGui::SetNextItemWidth(width * interfaceScale());
  if (ImGui::BeginCombo(id, junctionLabel(node).c_str())) {
    for (const uint32_t n : signalNodes(editor.network))
      if (ImGui::Selectable(junctionLabel(n).c_str(), n == node) && n != node) {
        editScenario(editor, editor.scenarioPanel.selectedScenario, [&](Scenario&) { picked = n; });
        changed = true;
      }
    ImGui::EndCombo();
  }
  return changed;
}

// The event's actor, action and name on one row.
bool eventHeadRow(Editor& editor, Scenario& scenario, int32_t j) {
  ScenarioEvent& e = scenario.events[size_t(j)];
  bool changed = eventActorCombo(editor, scenario, "##who", 100.0f, e.actor, nullptr, -2);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(140.0f * interfaceScale());
  if (ImGui::BeginCombo("##act", actionKindName(e.action))) {
    for (int32_t k = 0; k < kActionKindCount; ++k)
      if (ImGui::Selectable(actionKindName(k), e.action == k) && e.action != k) {
        editScenario(editor, editor.scenarioPanel.selectedScenario,
                     [&](Scenario&) { setEventAction(scenario, j, k, editor.scenarioPanel); });
        changed = true;
      }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  char name[48];
  copyToField(e.name, name, sizeof name);
  const std::string hint = scenario.eventName(j);
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::InputTextWithHint("##evname", hint.c_str(), name, sizeof name)) {
    e.name = spacesToUnderscores(name);
    changed = true;
  }
  undoOnActivate(editor);
  return changed;
}

// The other actor of the event, after a word saying how it relates.
bool eventOtherRow(Editor& editor, Scenario& scenario, ScenarioEvent& e, const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("%s", text);
  ImGui::SameLine();
  return eventActorCombo(editor, scenario, "##other", 100.0f, e.other, nullptr, e.actor);
}

bool changeLaneFields(Editor& editor, Scenario& scenario, int32_t j, const ScenarioActor* actor) {
  ScenarioEvent& e = scenario.events[size_t(j)];
  bool changed = false;
  if (actor && editor.network.findRoad(actor->road)) {
    ImGui::SetNextItemWidth(130.0f * interfaceScale());
    if (ImGui::BeginCombo("##lane", targetLaneText(e.lane).c_str())) {
      for (const int32_t lane : drivableLanes(editor.network, actor->road)) {
        const std::string entry = "lane " + std::to_string(lane + 1);
        if (ImGui::Selectable(entry.c_str(), e.lane == lane) && e.lane != lane) {
          editScenario(editor, editor.scenarioPanel.selectedScenario,
                       [&](Scenario&) { e.lane = lane; });
          changed = true;
        }
      }
      ImGui::EndCombo();
    }
  }
  changed |= eventValueDrag(editor, scenario, "##td", &e.duration, 130.0f, 0.1f, 0.5f, 20.0f,
                            "over %.1f s", eventFieldPath(j, ".duration"), "##td");
  return changed;
}

bool takeRoadFields(Editor& editor, ScenarioEvent& e) {
  bool changed = false;
  int typed = e.road > uint32_t(INT32_MAX) ? INT32_MAX : int(e.road);
  ImGui::SetNextItemWidth(130.0f * interfaceScale());
  if (inputInt("##road", &typed, 1, 100)) {
    e.road = takeRoadFromInput(typed);
    changed = true;
  }
  undoOnActivate(editor);
  ImGui::SameLine();
  ImGui::TextDisabled("%s", takeRoadText(editor.network, e.road).c_str());
  return changed;
}

bool arriveInSyncFields(Editor& editor, Scenario& scenario, int32_t j) {
  ScenarioEvent& e = scenario.events[size_t(j)];
  bool changed = eventOtherRow(editor, scenario, e, "with");
  ImGui::TextWrapped("%s",
                     "It times its arrival at its point to the moment the other reaches its "
                     "own (a conflict at the same place: put both points there).");
  editor.uiPickPlace("its point", PickTarget{3, j, -1}, e.syncAt);
  editor.uiPickPlace("the other's point", PickTarget{4, j, -1}, e.masterAt);
  changed |=
      eventValueDrag(editor, scenario, "##slat", &e.syncAt.lateral, 130.0f, 0.02f, -5.0f, 5.0f,
                     "its point %+.2f m across", eventFieldPath(j, ".syncat.lateral"), "slatp");
  changed |= eventValueDrag(editor, scenario, "##fv", &e.target, 130.0f, 0.5f, 0.0f, 250.0f,
                            e.target > 0.0f ? "then %.0f km/h" : "then as it is",
                            eventFieldPath(j, ".target"), "##fv", true);
  return changed;
}

bool followPathFields(Editor& editor, Scenario& scenario, int32_t j) {
  ScenarioEvent& e = scenario.events[size_t(j)];
  ScenarioPanelState& p = editor.scenarioPanel;
  bool changed = eventValueDrag(editor, scenario, "##tv", &e.target, 130.0f, 0.5f, 0.0f, 250.0f,
                                e.target > 0.0f ? "at %.0f km/h" : "at its speed",
                                eventFieldPath(j, ".target"), "##tv", true);
  ImGui::Text("%d points", int(e.path.size()));
  ImGui::SameLine();
  const bool drawing = p.pathDrawEvent == j;
  if (ImGui::SmallButton(drawing ? "drawing: click the map (Enter ends)" : "draw on the map"))
    p.pathDrawEvent = drawing ? -1 : j;
  if (!e.path.empty()) {
    ImGui::SameLine();
    if (ImGui::SmallButton("clear")) {
      editScenario(editor, editor.scenarioPanel.selectedScenario,
                   [&](Scenario&) { e.path.clear(); });
      changed = true;
    }
  }
  ImGui::TextDisabled("%s", "Drag points to move them, right-click one to remove it.");
  return changed;
}

bool setSignalFields(Editor& editor, ScenarioEvent& e) {
  bool changed = false;
  ImGui::TextDisabled("%s",
                      "The junction's plan jumps to this step and runs on from there. "
                      "(Exported as the plan step and as each light's\nstate: a simulator "
                      "without plan jumps, like esmini, sets the lights and keeps its own "
                      "plan's timing.)");
  uint32_t node = e.node;
  if (eventJunctionCombo(editor, "##node", 140.0f, e.node, node)) {
    e.node = node;
    e.step = 0;
    changed = true;
  }
  ImGui::SameLine();
  const std::vector<std::string> steps = signalStepNames(editor.network, editor.geoCache, e.node);
  const bool known = e.step >= 0 && size_t(e.step) < steps.size();
  ImGui::SetNextItemWidth(140.0f * interfaceScale());
  if (ImGui::BeginCombo("##step", known ? steps[size_t(e.step)].c_str() : "to step?")) {
    for (size_t k = 0; k < steps.size(); ++k) {
      ImGui::PushID(int(k));
      if (ImGui::Selectable(steps[k].c_str(), e.step == int32_t(k)) && e.step != int32_t(k)) {
        editScenario(editor, editor.scenarioPanel.selectedScenario,
                     [&](Scenario&) { e.step = int32_t(k); });
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return changed;
}

// The values of the event's action. actor is the event's actor as the row
// began, before its combo could change it.
bool eventActionFields(Editor& editor, Scenario& scenario, int32_t j, const ScenarioActor* actor) {
  ScenarioEvent& e = scenario.events[size_t(j)];
  const auto path = [j](const char* field) { return eventFieldPath(j, field); };
  bool changed = false;
  switch (e.action) {
    case kActionChangeSpeed:
      changed |= eventValueDrag(editor, scenario, "##tv", &e.target, 130.0f, 0.5f, 0.0f, 250.0f,
                                "to %.0f km/h", path(".target"), "##tv", true);
      changed |= eventValueDrag(editor, scenario, "##td", &e.duration, 130.0f, 0.1f, 0.0f, 60.0f,
                                "over %.1f s", path(".duration"), "##td");
      break;
    case kActionChangeLane:
      changed |= changeLaneFields(editor, scenario, j, actor);
      break;
    case kActionStop:
      changed |= eventValueDrag(editor, scenario, "##td", &e.duration, 130.0f, 0.1f, 0.1f, 60.0f,
                                "within %.1f s", path(".duration"), "##td");
      if (actor) {
        ImGui::TextDisabled("about %.1f m/s2 from its start speed",
                            double(stopDeceleration(actor->speed, e.duration)));
        changed |= eventParamButton(editor, scenario, path(".decel"), "dec");
      }
      break;
    case kActionWalkAcross:
      changed |= eventValueDrag(editor, scenario, "##tv", &e.target, 130.0f, 0.1f, 0.5f, 30.0f,
                                "at %.1f km/h", path(".target"), "##tv", true);
      break;
    case kActionTakeRoad:
      changed |= takeRoadFields(editor, e);
      break;
    case kActionKeepGap:
      changed |= eventOtherRow(editor, scenario, e, "behind");
      ImGui::SameLine();
      changed |= eventFlagCombo(editor, "##tg", 90.0f, e.timeGap, "metres", "seconds");
      changed |= eventValueDrag(editor, scenario, "##gap", &e.gap, 130.0f, 0.05f, 0.2f, 300.0f,
                                e.timeGap ? "%.2f s" : "%.1f m", path(".gap"), "##gap");
      break;
    case kActionMoveSideways:
      changed |= eventValueDrag(editor, scenario, "##off", &e.offset, 130.0f, 0.02f, -5.0f, 5.0f,
                                "%+.2f m (+ right)", path(".offset"), "##off");
      changed |= eventValueDrag(editor, scenario, "##td", &e.duration, 130.0f, 0.1f, 0.1f, 20.0f,
                                "over %.1f s", path(".duration"), "##td");
      break;
    case kActionArriveInSync:
      changed |= arriveInSyncFields(editor, scenario, j);
      break;
    case kActionFollowPath:
      changed |= followPathFields(editor, scenario, j);
      break;
    case kActionSetSignal:
      changed |= setSignalFields(editor, e);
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
  return changed;
}

// When the event happens: its conditions, the button adding one, the delay.
bool eventWhenRows(Editor& editor, Scenario& scenario, int32_t j) {
  ScenarioEvent& e = scenario.events[size_t(j)];
  ScenarioPanelState& p = editor.scenarioPanel;
  bool changed = false;
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("%s", "When");
  ImGui::SameLine();
  changed |=
      eventFlagCombo(editor, "##any", 160.0f, e.any, "all of these hold", "any of these holds");
  int32_t removeAt = -1;
  for (size_t c = 0; c < e.when.size(); ++c) {
    bool remove = false;
    changed |= editor.uiConditionRow(scenario, j, int32_t(c), remove);
    if (remove) removeAt = int32_t(c);
  }
  if (removeAt >= 0) {
    editScenario(editor, editor.scenarioPanel.selectedScenario,
                 [&](Scenario& edited) { removeCondition(edited, j, removeAt); });
    if (p.pickArmed && p.pickTarget.kind == 2 && p.pickTarget.index == j &&
        p.pickTarget.sub >= removeAt)
      p.pickArmed = false;
    changed = true;
  }
  if (ImGui::SmallButton("+ condition")) {
    editScenario(editor, editor.scenarioPanel.selectedScenario,
                 [&](Scenario&) { addEventCondition(scenario, j); });
    changed = true;
  }
  ImGui::SameLine();
  changed |= eventValueDrag(editor, scenario, "##delay", &e.delay, 120.0f, 0.05f, 0.0f, 60.0f,
                            e.delay > 0.0f ? "then %.2f s later" : "then at once",
                            eventFieldPath(j, ".delay"), "delayp");
  return changed;
}

// "and" or "or" after the first, the kind of condition and its remove button.
bool conditionKindRow(Editor& editor, Scenario& scenario, int32_t j, int32_t ci, bool& remove) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  const ScenarioCondition& c = e.when[size_t(ci)];
  bool changed = false;
  if (ci > 0) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", e.any ? "or" : "and");
    ImGui::SameLine();
  }
  ImGui::SetNextItemWidth(150.0f * interfaceScale());
  if (ImGui::BeginCombo("##ck", triggerKindName(c.kind))) {
    for (int32_t k = 0; k < kTriggerKindCount; ++k)
      if (ImGui::Selectable(triggerKindName(k), c.kind == k) && c.kind != k) {
        editScenario(editor, editor.scenarioPanel.selectedScenario,
                     [&](Scenario&) { setConditionKind(scenario, j, ci, k); });
        changed = true;
      }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (ImGui::SmallButton("x")) remove = true;
  return changed;
}

// Whose state the condition watches and, for a pair, the other actor.
bool conditionActorsRow(Editor& editor, Scenario& scenario, int32_t j, int32_t ci) {
  const ScenarioEvent& e = scenario.events[size_t(j)];
  ScenarioCondition& c = scenario.events[size_t(j)].when[size_t(ci)];
  if (c.kind == kTriggerAtTime || c.kind == kTriggerSignalStep || c.kind == kTriggerAfterEvent)
    return false;
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("%s", "of");
  ImGui::SameLine();
  const std::string itself = "itself (" + scenarioActorName(scenario, e.actor) + ")";
  bool changed = eventActorCombo(editor, scenario, "##subj", 90.0f, c.subject, itself.c_str(), -2);
  const bool paired = c.kind == kTriggerCloserThan || c.kind == kTriggerTimeToCollision ||
                      c.kind == kTriggerTimeGap || c.kind == kTriggerRelativeSpeed ||
                      c.kind == kTriggerCollides;
  if (paired) {
    const bool collides = c.kind == kTriggerCollides;
    ImGui::SameLine();
    ImGui::TextDisabled("%s", collides ? "with" : "to");
    ImGui::SameLine();
    changed |= eventActorCombo(editor, scenario, "##oth", 90.0f, c.other,
                               collides ? "anyone" : nullptr, -2);
  }
  return changed;
}

// The junction, its approach and the light's change a signal condition waits for.
bool conditionSignalFields(Editor& editor, Scenario& scenario, int32_t j, int32_t ci) {
  ScenarioCondition& c = scenario.events[size_t(j)].when[size_t(ci)];
  bool changed = false;
  uint32_t node = c.node;
  if (eventJunctionCombo(editor, "##node", 120.0f, c.node, node)) {
    setConditionJunction(scenario, editor.network, editor.geoCache, j, ci, node);
    changed = true;
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120.0f * interfaceScale());
  if (ImGui::BeginCombo("##road", approachPreview(c.road).c_str())) {
    for (const SignalApproach& a : signalApproaches(editor.network, editor.geoCache, c.node))
      if (ImGui::Selectable(a.label.c_str(), c.road == a.road) && c.road != a.road) {
        editScenario(editor, editor.scenarioPanel.selectedScenario,
                     [&](Scenario&) { c.road = a.road; });
        changed = true;
      }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  changed |= eventWordCombo(editor, "##state", 110.0f, c.state,
                            {"turns green", "turns amber", "turns red"});
  if (signalNodes(editor.network).empty())
    ImGui::TextDisabled("%s", "(no junction on this map has signals)");
  return changed;
}

// The other event a condition waits for, and whether its start or its end.
bool conditionAfterEventFields(Editor& editor, Scenario& scenario, int32_t j, int32_t ci) {
  ScenarioCondition& c = scenario.events[size_t(j)].when[size_t(ci)];
  bool changed = false;
  const bool known = c.event >= 0 && size_t(c.event) < scenario.events.size();
  const std::string preview = known ? scenario.eventName(c.event) : std::string("event?");
  ImGui::SetNextItemWidth(160.0f * interfaceScale());
  if (ImGui::BeginCombo("##ev", preview.c_str())) {
    for (size_t k = 0; k < scenario.events.size(); ++k) {
      if (int32_t(k) == j) continue;
      ImGui::PushID(int(k));
      if (ImGui::Selectable(scenario.eventName(int32_t(k)).c_str(), c.event == int32_t(k)) &&
          c.event != int32_t(k)) {
        editScenario(editor, editor.scenarioPanel.selectedScenario,
                     [&](Scenario&) { c.event = int32_t(k); });
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  changed |= eventFlagCombo(editor, "##end", 80.0f, c.end, "starts", "ends");
  return changed;
}

// The condition's value, in the words of its kind.
bool conditionValueFields(Editor& editor, Scenario& scenario, int32_t j, int32_t ci) {
  ScenarioCondition& c = scenario.events[size_t(j)].when[size_t(ci)];
  bool changed = false;
  const std::string valuePath = conditionValuePath(j, ci);
  const auto value = [&](float speed, float lo, float hi, const char* format, bool isSpeed) {
    changed |= eventValueDrag(editor, scenario, "##cv", &c.value, 110.0f, speed, lo, hi, format,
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
    case kTriggerTimeGap:
      value(0.02f, 0.1f, 30.0f, "below %.2f s", false);
      break;
    case kTriggerRelativeSpeed:
    case kTriggerSpeed:
      changed |= eventFlagCombo(editor, "##rule", 80.0f, c.greater, "below", "above");
      ImGui::SameLine();
      value(0.5f, c.kind == kTriggerRelativeSpeed ? -300.0f : 0.0f, 300.0f, "%.0f km/h", true);
      break;
    case kTriggerReachesPoint:
      value(0.1f, 0.5f, 50.0f, "within %.1f m", false);
      editor.uiPickPlace("point", PickTarget{2, j, ci}, c.at);
      break;
    case kTriggerStandsStill:
    case kTriggerOffRoad:
      value(0.1f, 0.0f, 600.0f, "for %.1f s", false);
      break;
    case kTriggerSignalStep:
      changed |= conditionSignalFields(editor, scenario, j, ci);
      break;
    case kTriggerAfterEvent:
      changed |= conditionAfterEventFields(editor, scenario, j, ci);
      break;
    default:  // Collides: no value
      break;
  }
  return changed;
}

}  // namespace

bool uiScenarioEvents(Editor& editor, Scenario& scenario) {
  ScenarioPanelState& p = editor.scenarioPanel;
  bool changed = false;
  ImGui::SetNextItemOpen(true, ImGuiCond_Once);
  if (!ImGui::CollapsingHeader("What happens")) return false;
  const std::shared_ptr<const ScenarioRun> run = editor.scenarioRun();
  int32_t removeEvent = -1;
  for (size_t jj = 0; jj < scenario.events.size(); ++jj) {
    const int32_t j = int32_t(jj);
    ImGui::PushID(j + 1000);
    const float t = run && jj < run->eventStart.size() ? run->eventStart[jj] : -1.0f;
    ImGui::PushStyleColor(
        ImGuiCol_Text, ImGui::GetStyleColorVec4(t >= 0.0f ? ImGuiCol_Text : ImGuiCol_TextDisabled));
    const std::string summary = eventSummary(scenario, j);
    if (ImGui::Selectable(summary.c_str(), p.selectedEvent == j))
      p.selectedEvent = p.selectedEvent == j ? -1 : j;
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
      if (t < 0.0f)
        ImGui::SetTooltip("%s", "Never happens in the preview");
      else
        ImGui::SetTooltip("Starts at %.1f s in the preview", double(t));
    }
    if (p.selectedEvent == j) {
      const float indent = 8.0f * interfaceScale();
      ImGui::Indent(indent);
      changed |= editor.uiEventDetails(scenario, j);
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
    if (p.pickArmed && p.pickTarget.kind >= 2 && p.pickTarget.kind <= 4 &&
        p.pickTarget.index >= removeEvent)
      p.pickArmed = false;
    changed = true;
  }
  if (ImGui::Button("Add an event")) {
    editScenario(editor, editor.scenarioPanel.selectedScenario,
                 [&](Scenario&) { p.selectedEvent = addScenarioEvent(scenario); });
    changed = true;
  }
  return changed;
}

bool Editor::uiEventDetails(Scenario& scenario, int32_t j) {
  if (j < 0 || size_t(j) >= scenario.events.size()) return false;
  bool changed = false;
  ImGui::PushID(j + 2000);
  const ScenarioEvent& e = scenario.events[size_t(j)];
  const ScenarioActor* actor = e.actor >= 0 && size_t(e.actor) < scenario.actors.size()
                                   ? &scenario.actors[size_t(e.actor)]
                                   : nullptr;
  changed |= eventHeadRow(*this, scenario, j);
  changed |= eventActionFields(*this, scenario, j, actor);
  changed |= eventWhenRows(*this, scenario, j);
  ImGui::PopID();
  return changed;
}

bool Editor::uiConditionRow(Scenario& scenario, int32_t j, int32_t ci, bool& remove) {
  if (j < 0 || size_t(j) >= scenario.events.size()) return false;
  const ScenarioEvent& e = scenario.events[size_t(j)];
  if (ci < 0 || size_t(ci) >= e.when.size()) return false;
  bool changed = false;
  ImGui::PushID(ci);
  changed |= conditionKindRow(*this, scenario, j, ci, remove);
  const float indent = 14.0f * interfaceScale();
  ImGui::Indent(indent);
  changed |= conditionActorsRow(*this, scenario, j, ci);
  changed |= conditionValueFields(*this, scenario, j, ci);
  ImGui::Unindent(indent);
  ImGui::PopID();
  return changed;
}

}  // namespace tarvane
