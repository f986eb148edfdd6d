/*
 * Draws the side panel in which test scenarios are picked, created, edited, judged and exported,
 * redrawn with ImGui on each frame. Control enters at uiScenarioPanel, which lists the map's
 * scenarios and templates and then, if one is selected, passes it through a chain of section
 * functions. A control copies the stored value into a local, lets the widget change the copy, and
 * hands the result to editField with a setter, or to editScenario with a lambda that changes the
 * scenario. The sections share the editor's scenarioPanel state, where the selection is kept as an
 * index into network.scenarios. Row removals wait until their loop has ended, and the check runs
 * before the export section because that section takes its messages.
 */
#include "editor/scenario_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/menu_state.h"
#include "editor/scenario_actors.h"
#include "editor/scenario_edits.h"
#include "editor/scenario_weather.h"
#include "editor/ui/scenario_sections.h"
#include "editor/ui_layout.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "model/actor_kind.h"
#include "model/country.h"
#include "model/enums.h"
#include "scenario/scenario_check.h"
#include "scenario/scenario_templates.h"

namespace tarvane {

namespace {

const ImVec4 kPassColour(0.5f, 0.9f, 0.55f, 1.0f);
const ImVec4 kFailColour(1.0f, 0.45f, 0.38f, 1.0f);
// Used for the messages of checkScenario, which concern the scenario as written, while the two
// colours above mark how a run was judged.
const ImVec4 kCheckColour(1.0f, 0.4f, 0.36f, 1.0f);

// A plain cast that reorders no channels, so the value passed in must already have ImGui's packed
// byte order.
ImU32 packedColour(uint32_t rgba) { return ImU32(rgba); }

// The text goes through "%s%s" rather than serving as the format itself, so a percent sign in an
// outcome line is printed as it stands.
void outcomeLinesUi(const ScenarioRun& run, const char* indent) {
  for (const OutcomeLine& line : outcomeLines(run))
    ImGui::TextColored(line.passed ? kPassColour : kFailColour, "%s%s", indent, line.text.c_str());
}

}  // namespace

// One map-pick row of a lane position; true when its button was clicked.
bool Editor::uiPickPlace(const char* label, const PickTarget& target, const LanePos& pos) {
  // The label serves as the ID scope because the button texts are the same on different rows. Two
  // rows drawn in the same scope therefore need different labels.
  ImGui::PushID(label);
  // The armed state is read before the click is handled, so the button's text reflects the state
  // before this click and changes on the next frame.
  const bool clicked = ImGui::SmallButton(pickArmedFor(scenarioPanel, target) ? "click a lane..."
                                                                              : "pick on the map");
  if (clicked) clickPickButton(scenarioPanel, target);
  ImGui::SameLine();
  ImGui::TextDisabled("%s", pickPlaceText(label, pos).c_str());
  ImGui::PopID();
  return clicked;
}

namespace {

// The list of the map's scenarios; a click selects one.
void scenarioList(Editor& e, ScenarioPanelState& p) {
  separatorText("Scenarios on this map");
  if (e.network.scenarios.empty())
    ImGui::TextDisabled("%s", "None yet: start from a template below, or import one.");
  // The index is pushed as the ID, since two scenarios may produce the same label and ImGui would
  // otherwise treat their rows as one item.
  for (size_t i = 0; i < e.network.scenarios.size(); ++i) {
    ImGui::PushID(int(i));
    const std::string label = scenarioListLabel(e.network.scenarios[i]);
    if (ImGui::Selectable(label.c_str(), p.selectedScenario == int32_t(i)))
      selectScenario(e, int32_t(i));
    ImGui::PopID();
  }
}

// "New from a template": the templates by group, the chosen one's words and
// the two ways to place it.
void templateSection(Editor& e, ScenarioPanelState& p) {
  const float scale = interfaceScale();
  // Sets the starting state alone: the header begins open when no scenario is selected and folded
  // otherwise. With ImGuiCond_Once, later selections do not fold or open it again, so the user's
  // own choice stands.
  ImGui::SetNextItemOpen(!e.selectedScenario(), ImGuiCond_Once);
  if (!ImGui::CollapsingHeader("New from a template")) return;
  ImGui::BeginChild("##tpl", ImVec2(0.0f, 260.0f * scale), true);
  // Walks the whole template table twice, once per heading. Pass 0 keeps the rows whose ncap is
  // false and pass 1 those whose ncap is true, so the table need not be sorted by group.
  for (int32_t group = 0; group < 2; ++group) {
    ImGui::TextDisabled(
        "%s", group == 0 ? "Situations" : "Test protocols (the ego is the system under test)");
    for (int32_t t = 0; t < kScenarioTemplateCount; ++t) {
      const ScenarioTemplate& row = scenarioTemplate(t);
      if (row.ncap != (group == 1)) continue;
      // t is the row's place in the full table, not its place within the group, so the value
      // stored in templateIndex can be given straight to scenarioTemplate below.
      ImGui::PushID(t);
      if (ImGui::Selectable(row.title.c_str(), p.templateIndex == t)) p.templateIndex = t;
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s\nNeeds: %s", row.description.c_str(), row.requirement.c_str());
      ImGui::PopID();
    }
  }
  // ImGui wants EndChild after BeginChild whatever BeginChild returned, so its result is not
  // tested and nothing may return between the two.
  ImGui::EndChild();
  // templateIndex has to be a valid row here, from 0 to kScenarioTemplateCount - 1. The list above
  // writes values from that range.
  const ScenarioTemplate& chosen = scenarioTemplate(p.templateIndex);
  ImGui::TextWrapped("%s", chosen.description.c_str());
  ImGui::TextDisabled("Needs %s.", chosen.requirement.c_str());
  if (ImGui::Button(p.placeTemplate ? "Click the ego's lane on the map..."
                                    : "Place: click the ego's lane"))
    p.placeTemplate = !p.placeTemplate;
  // The second way needs no click on a lane: it calls placeScenarioTemplate at once, whereas the
  // button above just switches placeTemplate on or off.
  if (ImGui::Button("Find a place on the map", ImVec2(-1.0f, 0.0f))) placeScenarioTemplate(e);
}

// The scenario's name, duration, tags and notes.
// Each control reads into a local; its edit goes through the windowless
// setters by editField, which takes the step of a field before the field's
// first change reaches the map.
void scenarioFields(Editor& e, const Scenario& scenario) {
  const float scale = interfaceScale();
  // The setters address the scenario by this index. The -1 they get below stands where other
  // sections pass the number of an actor or a criterion, as these fields belong to the scenario as
  // a whole.
  const int32_t index = e.scenarioPanel.selectedScenario;
  separatorText("Scenario");
  // The buffer size is also the limit on typing: InputText keeps its closing zero inside it, so 64
  // bytes leave room for 63 bytes of name, and fewer characters if some take several bytes in
  // UTF-8.
  char name[64];
  copyToField(scenario.name, name, sizeof name);
  ImGui::SetNextItemWidth(-1.0f);
  editField(e, ImGui::InputText("##scname", name, sizeof name),
            [&] { setScenarioText(e, index, TextName, -1, name, true); });
  ImGui::SetNextItemWidth(-1.0f);
  float duration = scenario.duration;
  // The slider is an argument of editField, so it has run and written its result into duration
  // before editField starts. The lambda captures duration by reference and thus passes on the new
  // value. The other fields rely on the same order.
  editField(e, sliderFloat("##dur", &duration, 2.0f, 300.0f, "lasts %.0f s"),
            [&] { setScenarioValue(e, index, ValueDuration, -1, duration, true); });
  // The tags are stored as a list but edited as one line, so they are joined afresh on each frame
  // and the edited line goes back whole through setScenarioText.
  char tags[256];
  copyToField(joinTags(scenario.tags), tags, sizeof tags);
  ImGui::SetNextItemWidth(-1.0f);
  editField(e,
            ImGui::InputTextWithHint("##tags", "tags, comma separated (e.g. AEB, urban, night)",
                                     tags, sizeof tags),
            [&] { setScenarioText(e, index, TextTags, -1, tags, true); });
  char notes[1024];
  copyToField(scenario.notes, notes, sizeof notes);
  editField(e,
            ImGui::InputTextMultiline("##notes", notes, sizeof notes, ImVec2(-1.0f, 44.0f * scale)),
            [&] { setScenarioText(e, index, TextNotes, -1, notes, true); });
  // Both calls ask about the last item drawn, so they must stay directly behind the notes field,
  // before another widget is added.
  const bool notesActive = ImGui::IsItemActive();
  const ImVec2 notesCorner = ImGui::GetItemRectMin();
  // The multiline input takes no hint text, so the hint is painted over the empty field with the
  // draw list. It gives way as soon as the field is active. The notes are read again through
  // selectedScenario, after the edit above has had its turn.
  if (e.selectedScenario()->notes.empty() && !notesActive) {
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(notesCorner.x + 6.0f * scale, notesCorner.y + 4.0f * scale),
        ImGui::GetColorU32(ImGuiCol_TextDisabled), "notes (what it tests, its source...)");
  }
}

// The preview run's outcome, then the three ways to drive the scenario.
void outcomeAndDrive(Editor& e, const Scenario& scenario) {
  // The shared pointer holds the run for the length of this block, so the lines drawn from it stay
  // valid even if the editor replaces its own run meanwhile.
  if (const std::shared_ptr<const ScenarioRun> run = e.scenarioRun()) {
    separatorText(outcomeTitle(*run).c_str());
    outcomeLinesUi(*run, "");
    if (run->results.empty()) ImGui::TextDisabled("%s", "No criteria: add some below.");
    const std::string touch = backgroundContactLine(scenario, *run);
    if (!touch.empty()) ImGui::TextUnformatted(touch.c_str());
  }

  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Two buttons share the row with one gap between them: with 308 pixels free and a spacing of 8,
  // the first gets 150. The second asks for a width of -1, which stretches it to the right edge
  // and takes up what rounding leaves over.
  const float half = (ImGui::GetContentRegionAvail().x - spacing) * 0.5f;
  if (ImGui::Button("Drive it (you are the ego)", ImVec2(half, 0.0f))) e.driveScenarioEgo(false);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "You drive the ego with the car; everyone else plays the scenario around "
                      "you, and the criteria judge your drive.");
  ImGui::SameLine();
  if (ImGui::Button("Autopilot it", ImVec2(-1.0f, 0.0f))) e.driveScenarioEgo(true);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "The autopilot drives the ego with the car's own physics: along its route "
                      "(else its lane), at the lanes' speed limits,\npressing the same keys you "
                      "would. The scenario plays around it and the criteria judge the drive.\nAny "
                      "driving key takes over.");
  if (ImGui::Button("Autopilot run", ImVec2(-1.0f, 0.0f))) e.runScenarioAutopilot();
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "%s",
        "Simulated at once: the ego is the car, driven by the autopilot along its "
        "route (else its lane) at the speed limits;\nthe scenario plays around it and "
        "its criteria judge the drive. Not instead of the scenario's own run (there "
        "the\nego follows its lane as simulated): this is the car with its physics.");
}

// An actor's first line: its colour, name, kind and "x" (which sets remove).
void actorHeader(Editor& e, const ScenarioActor& a, int32_t i, int32_t& remove) {
  const float scale = interfaceScale();
  // The colour is popped straight after the bullet, so it tints the bullet and not the name or the
  // kind beside it.
  ImGui::PushStyleColor(ImGuiCol_Text, packedColour(a.colour(255)));
  ImGui::Bullet();
  ImGui::PopStyleColor();
  ImGui::SameLine();
  char actorName[32];
  copyToField(a.name, actorName, sizeof actorName);
  ImGui::SetNextItemWidth(90.0f * scale);
  editField(e, ImGui::InputText("##n", actorName, sizeof actorName), [&] {
    setScenarioText(e, e.scenarioPanel.selectedScenario, TextActorName, i, actorName, true);
  });
  ImGui::SameLine();
  ImGui::SetNextItemWidth(150.0f * scale);
  const ActorKind& row = a.kindInfo();
  // The current kind is marked by comparing ids, not labels. A pick changes the actor through
  // setActorKindRow, which is given the whole table row.
  if (ImGui::BeginCombo("##cat", row.label.c_str())) {
    for (const ActorKind& k : actorKinds())
      if (ImGui::Selectable(k.label.c_str(), k.id == row.id))
        editScenario(e, e.scenarioPanel.selectedScenario,
                     [&](Scenario& s) { setActorKindRow(s.actors[size_t(i)], k); });
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  // The click is merely noted here. Removing the actor now would shrink the list that
  // actorsSection is still walking, and the rest of this block still reads the same actor.
  if (ImGui::SmallButton("x")) remove = i;
}

// An actor's speed, switches and sideways offset.
void actorSettings(Editor& e, Scenario& scenario, int32_t i) {
  const float scale = interfaceScale();
  // The actor is a const view, so a change has to go through the setters or editScenario. Those
  // lambdas find the actor again by its number in the scenario they are handed.
  const ScenarioActor& a = scenario.actors[size_t(i)];
  const int32_t index = e.scenarioPanel.selectedScenario;
  // A value bound to a parameter takes the parameter's: its control
  // stays disabled and the path's parameter button beside it edits it.
  const std::string speedPath = actorFieldPath(i, "speed");
  const std::string lateralPath = actorFieldPath(i, "lateral");
  if (a.kind != kObstacle) {
    // Speeds are stored in metres per second and shown in the display unit. With a factor of 3.6,
    // a stored 12.5 shows as 45, and a slider left at 54 is stored as 54 / 3.6 = 15. The slider's
    // limits, 15 for a pedestrian and 200 for others, are in the shown unit.
    const float factor = msToDisplayFactor();
    float shown = a.speed * factor;
    ImGui::SetNextItemWidth(120.0f * scale);
    const std::string format = withSpeedUnit("%.0f km/h");
    ImGui::BeginDisabled(scenario.boundParameter(speedPath) >= 0);
    editField(
        e, sliderFloat("##v", &shown, 0.0f, a.kind == kPedestrian ? 15.0f : 200.0f, format.c_str()),
        [&] { setScenarioValue(e, index, ValueActorSpeed, i, shown / factor, true); });
    ImGui::EndDisabled();
    e.uiParamBinding(scenario, speedPath, "vp");
    ImGui::SameLine();
  }
  // Ticking the box on another actor makes that one the ego. Unticking the present ego does
  // nothing: the test on a.ego blocks the edit and the next frame reads the tick back, so this box
  // can move the role but not take it away.
  bool isEgo = a.ego;
  if (ImGui::Checkbox("Ego", &isEgo) && !a.ego)
    editScenario(e, index, [&](Scenario& s) { makeEgo(s, i); });
  if (a.kind != kPedestrian && a.kind != kObstacle) {
    ImGui::SameLine();
    bool reverse = a.reverse;
    if (ImGui::Checkbox("Wrong way", &reverse))
      editScenario(e, index, [&](Scenario& s) { s.actors[size_t(i)].reverse = reverse; });
  }
  // A control of 1 means driven from outside. Other values show as unticked, and unticking writes
  // 0.
  bool outside = a.control == 1;
  if (ImGui::Checkbox("Driven from outside", &outside))
    editScenario(e, index, [&](Scenario& s) { s.actors[size_t(i)].control = outside ? 1 : 0; });
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "The system under test (or a driver) drives it: exported with an "
                      "external controller. In the preview it keeps its lane and speed (and "
                      "its own events); in Drive it, you drive it.");
  ImGui::SameLine();
  // Hidden actors are kept on the scenario as a list of actor numbers, not as a flag on the actor,
  // so the box searches that list for i.
  const std::vector<int32_t>& hiddenList = scenario.hidden;
  bool hidden = std::find(hiddenList.begin(), hiddenList.end(), i) != hiddenList.end();
  if (ImGui::Checkbox("Hidden at start", &hidden))
    editScenario(e, index, [&](Scenario& s) { setHiddenAtStart(s, i, hidden); });
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "It is not there until an Appear action.");
  ImGui::SetNextItemWidth(130.0f * scale);
  ImGui::BeginDisabled(scenario.boundParameter(lateralPath) >= 0);
  // At exactly 0 the format is plain words, so the control reads "lane centre" instead of a
  // number. An offset of 1.25 reads "+1.25 m across", and the plus sign in the format keeps the
  // sign visible on both sides.
  float lateral = a.lateral;
  editField(e,
            dragFloat("##lat", &lateral, 0.02f, -6.0f, 6.0f,
                      a.lateral == 0.0f ? "lane centre" : "%+.2f m across"),
            [&] { setScenarioValue(e, index, ValueActorLateral, i, lateral, true); });
  ImGui::EndDisabled();
  e.uiParamBinding(scenario, lateralPath, "latp");
  uiActorAheadBinding(e, scenario, i);
  // Lanes are counted from 0 in the data and from 1 on screen, so lane 0 is shown as "lane 1".
  ImGui::TextDisabled("  road %u, lane %d, at %.0f m (drag it on the map)", a.road, a.lane + 1,
                      double(a.s));
}

// A driving actor's route: the choice of one, how its plan went and the
// offer to judge that it reaches the end.
void actorRoute(Editor& e, Scenario& scenario, int32_t i) {
  const ThemeColours& theme = themeColours();
  // Not const here, unlike in actorSettings, because setActorRoute is given the actor itself. It
  // takes a number from network.routes, or -1 for going straight on.
  ScenarioActor& a = scenario.actors[size_t(i)];
  char preview[64];
  if (a.route.empty())
    std::snprintf(preview, sizeof preview, "%s", "Straight on at junctions (no route)");
  else
    std::snprintf(preview, sizeof preview, "Route: %d waypoint%s", int(a.route.size()),
                  a.route.size() == 1 ? "" : "s");
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::BeginCombo("##route", preview)) {
    if (ImGui::Selectable("Straight on at junctions (no route)", a.route.empty()))
      setActorRoute(e, a, -1);
    if (e.network.routes.empty())
      ImGui::TextDisabled("%s", "No routes on this map: make one in the Traffic tool (Routes).");
    for (size_t r = 0; r < e.network.routes.size(); ++r) {
      ImGui::PushID(int(r));
      const std::string label = "Follow \"" + e.network.routes[r].name + "\"";
      // No entry is marked as chosen. The closed combo tells how many waypoints the actor has, not
      // which of the map's routes they came from.
      if (ImGui::Selectable(label.c_str(), false)) setActorRoute(e, a, int32_t(r));
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "The actor drives from its start through the route's waypoints in "
                      "order, by the legal way (lane directions, allowed turns).\nExported "
                      "as its route (AssignRouteAction); the preview and Drive it take its "
                      "turns.");
  // Worked out after the combo, so a route picked above has already been handed to setActorRoute.
  // A tone other than the three below draws nothing.
  const RouteLine line = actorRouteLine(e, a);
  if (line.tone == RouteLine::Warning)
    ImGui::TextColored(theme.warning, "%s", line.text.c_str());
  else if (line.tone == RouteLine::Success)
    ImGui::TextColored(theme.success, "%s", line.text.c_str());
  else if (line.tone == RouteLine::Error) {
    // Errors are wrapped, as they may be longer than the panel is wide. TextWrapped takes no
    // colour argument, so the colour is pushed around it.
    ImGui::PushStyleColor(ImGuiCol_Text, theme.danger);
    ImGui::TextWrapped("%s", line.text.c_str());
    ImGui::PopStyleColor();
  }
  // Offered while the actor has a route and reachesRouteEnd finds no such criterion for it, which
  // keeps the button from adding the same one twice.
  if (!a.route.empty() && !reachesRouteEnd(scenario, i)) {
    if (ImGui::SmallButton("Pass only if it reaches the route's end"))
      editScenario(e, e.scenarioPanel.selectedScenario,
                   [&](Scenario& s) { addReachesCriterion(s, i); });
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        "Adds the criterion \"Reaches\" at the last waypoint (within 5 m "
                        "before the end).");
  }
}

// "Actors": a block per actor, then the buttons that add one.
void actorsSection(Editor& e, Scenario& scenario) {
  ImGui::SetNextItemOpen(true, ImGuiCond_Once);
  if (!ImGui::CollapsingHeader("Actors")) return;
  // -1 means that no "x" was clicked. actorHeader puts an actor's number here, and the removal
  // follows once the loop is over.
  int32_t removeActor = -1;
  for (size_t i = 0; i < scenario.actors.size(); ++i) {
    // The blocks use the same widget names, such as "##n" and "##v", so the actor's number has to
    // be in the ID scope to tell them apart.
    ImGui::PushID(int(i));
    actorHeader(e, scenario.actors[i], int32_t(i), removeActor);
    actorSettings(e, scenario, int32_t(i));
    // Read after the header, whose combo can change the kind. Pedestrians and obstacles get no
    // route controls, the same split that hides "Wrong way" in actorSettings.
    const int32_t kind = scenario.actors[i].kind;
    if (kind != kPedestrian && kind != kObstacle) actorRoute(e, scenario, int32_t(i));
    ImGui::PopID();
  }
  if (removeActor >= 0) removeScenarioActor(e, scenario, removeActor);
  // The order of the labels carries meaning: the position k is what addScenarioActor receives, so
  // 0 adds a vehicle, 1 a pedestrian and 2 an object.
  const char* addLabels[] = {"+ Vehicle", "+ Pedestrian", "+ Object"};
  for (int32_t k = 0; k < 3; ++k) {
    if (k > 0) ImGui::SameLine();
    if (ImGui::Button(addLabels[k]))
      editScenario(e, e.scenarioPanel.selectedScenario,
                   [&](Scenario& s) { addScenarioActor(s, e.network, k); });
  }
}

// A criterion's kind and whom it judges (its "x" sets remove).
void criterionSubject(Editor& e, Scenario& scenario, int32_t j, int32_t& remove) {
  const float scale = interfaceScale();
  const ScenarioCriterion& c = scenario.criteria[size_t(j)];
  const int32_t index = e.scenarioPanel.selectedScenario;
  ImGui::SetNextItemWidth(170.0f * scale);
  if (ImGui::BeginCombo("##crit", criterionKindName(c.kind))) {
    for (int32_t k = 0; k < kCriterionKindCount; ++k)
      if (ImGui::Selectable(criterionKindName(k), c.kind == k))
        editScenario(e, index, [&](Scenario& s) { setCriterionKind(s, j, k); });
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (c.kind == kCriterionSeenInTime) {
    ImGui::TextDisabled("%s", "of");
    ImGui::SameLine();
  }
  // A criterion that names no existing actor is shown as judging the ego. That covers the stored
  // -1 as well as a number past the end, such as 3 in a scenario with two actors.
  const bool namesActor = c.actor >= 0 && size_t(c.actor) < scenario.actors.size();
  ImGui::SetNextItemWidth(90.0f * scale);
  if (ImGui::BeginCombo("##who",
                        namesActor ? scenario.actors[size_t(c.actor)].name.c_str() : "the ego")) {
    if (ImGui::Selectable("the ego", !namesActor))
      editScenario(e, index, [&](Scenario& s) { s.criteria[size_t(j)].actor = -1; });
    for (size_t i = 0; i < scenario.actors.size(); ++i) {
      ImGui::PushID(int(i));
      if (ImGui::Selectable(scenario.actors[i].name.c_str(), c.actor == int32_t(i)))
        editScenario(e, index, [&](Scenario& s) { s.criteria[size_t(j)].actor = int32_t(i); });
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (ImGui::SmallButton("x")) remove = j;
}

// A criterion's place or threshold, as its kind needs.
void criterionValue(Editor& e, const ScenarioCriterion& c, int32_t j) {
  const float scale = interfaceScale();
  struct ValueControl {
    float speed, lo, hi;
    const char* format;
  };
  // Drag step, range and format, looked up by the criterion's kind, so the rows must follow the
  // numbering of the kinds: kind 1 moves by 0.02 between 0 and 20 seconds. A new kind needs its
  // row here, because the test below compares with kCriterionKindCount and not with the length of
  // this table.
  const ValueControl controls[] = {{0, 0, 0, nullptr},
                                   {0.02f, 0.0f, 20.0f, "%.2f s"},
                                   {0.05f, 0.0f, 100.0f, "%.2f m"},
                                   {0.05f, 0.0f, 15.0f, "%.1f m/s2"},
                                   {0, 0, 0, nullptr},
                                   {0, 0, 0, nullptr},
                                   {0.5f, 0.0f, 300.0f, "%.0f km/h"},
                                   {0.05f, 0.0f, 20.0f, "%.1f s ahead"}};
  // These two kinds are judged at a point on a lane, so they get a map pick instead of a number.
  // Kind 0 passes neither test and draws no control at all.
  if (c.kind == kCriterionStopsBefore || c.kind == kCriterionReaches) {
    e.uiPickPlace("point", PickTarget{5, j, -1}, c.at);
  } else if (c.kind > 0 && c.kind < kCriterionKindCount) {
    const ValueControl& v = controls[c.kind];
    ImGui::SetNextItemWidth(130.0f * scale);
    // A speed shows in the country's unit.
    const float factor = c.kind == kCriterionSpeed ? msToDisplayFactor() : 1.0f;
    float shown = c.value * factor;
    // withSpeedUnit is called inside the argument list on purpose: the string behind c_str() lives
    // until the whole editField call is done. Pulled out into a separate pointer, it could be gone
    // before the drag reads it.
    editField(e,
              dragFloat("##cv", &shown, v.speed, v.lo, v.hi,
                        c.kind == kCriterionSpeed ? withSpeedUnit(v.format).c_str() : v.format),
              [&] {
                setScenarioValue(e, e.scenarioPanel.selectedScenario, ValueCriterion, j,
                                 shown / factor, true);
              });
    if (c.kind == kCriterionSeenInTime && ImGui::IsItemHovered())
      ImGui::SetTooltip("%s",
                        "The ego sees them, unbroken, for at least this long before they come "
                        "closest (terrain, vehicles, buildings and fog block the view).");
  }
}

// "Criteria (pass / fail)": a line per criterion and the button adding one.
void criteriaSection(Editor& e, Scenario& scenario) {
  if (!ImGui::CollapsingHeader("Criteria (pass / fail)")) return;
  int32_t removeCriterion = -1;
  for (size_t j = 0; j < scenario.criteria.size(); ++j) {
    // The offset keeps these IDs clear of the actor blocks, which push their plain number in the
    // same window. Without it, the "x" of actor 0 and the "x" of criterion 0 would share one ID.
    ImGui::PushID(int(j) + 3000);
    criterionSubject(e, scenario, int32_t(j), removeCriterion);
    criterionValue(e, scenario.criteria[j], int32_t(j));
    ImGui::PopID();
  }
  // Done after the loop for the same reason as with the actors: the rows behind the removed one
  // would shift while they are being drawn.
  if (removeCriterion >= 0) removeScenarioCriterion(e, scenario, removeCriterion);
  if (ImGui::Button("Add a criterion"))
    editScenario(e, e.scenarioPanel.selectedScenario, [](Scenario& s) { addCriterion(s); });
  ImGui::TextDisabled("%s",
                      "Judged on the preview, on each variant, and on your drive. Exported beside "
                      "the .xosc (OpenSCENARIO has no place for them).");
}

// "Background traffic": how many, how fast and their seed.
void trafficSection(Editor& e, const Scenario& scenario) {
  if (!ImGui::CollapsingHeader("Background traffic")) return;
  const int32_t index = e.scenarioPanel.selectedScenario;
  const ScenarioTraffic& t = scenario.traffic;
  // The finished text is passed as the slider's format, so the slider shows these words in place
  // of the bare number. They are built from the stored count, before this frame's movement.
  const std::string count = vehicleCountText(t.vehicles);
  int vehicles = t.vehicles;
  editField(e, sliderInt("##veh", &vehicles, 0, 200, count.c_str()),
            [&] { setScenarioValue(e, index, ValueTrafficVehicles, -1, vehicles, true); });
  // Without vehicles the file keeps no traffic: their speed and seed would
  // be lost, so they wait for the first vehicle.
  ImGui::BeginDisabled(t.vehicles == 0);
  const float factor = msToDisplayFactor();
  // Shown in the display unit and divided back on storing, as for an actor's speed. The limits of
  // 10 and 130 are therefore display units too.
  float shown = t.speed * factor;
  editField(e,
            sliderFloat("##tspd", &shown, 10.0f, 130.0f,
                        withSpeedUnit("%.0f km/h (where lanes have no limit)").c_str()),
            [&] { setScenarioValue(e, index, ValueTrafficSpeed, -1, shown / factor, true); });
  // The seed is unsigned but the input field works on int, so it is capped first. A seed of
  // 3000000000 shows as 2147483647, where a bare cast would usually come out negative.
  int seed = int(std::min<uint32_t>(t.seed, 0x7fffffffu));
  editField(e, inputInt("seed", &seed, 1, 100),
            [&] { setScenarioValue(e, index, ValueTrafficSeed, -1, seed, true); });
  ImGui::EndDisabled();
  ImGui::TextDisabled("%s",
                      "They follow the lanes through junctions, keep their distance and stop at "
                      "red lights. Exported as a traffic swarm around the ego.");
}

// The date, the clock and where the sun stands then.
void weatherClock(Editor& e, const ScenarioEnvironment& env) {
  const float scale = interfaceScale();
  const ThemeColours& theme = themeColours();
  const int32_t index = e.scenarioPanel.selectedScenario;
  // The three parts are edited in one field and handed over together, so setScenarioDate gets a
  // complete date and not a single part.
  int date[3] = {env.date[0], env.date[1], env.date[2]};
  ImGui::SetNextItemWidth(160.0f * scale);
  editField(e, inputInt3("date (y m d)", date), [&] {
    setScenarioDate(e, index, {date[0], date[1], date[2]}, true);
  });
  ImGui::SetNextItemWidth(220.0f * scale);
  const std::string clock = clockText(env.hour);
  // The hour is a decimal number, but the slider shows the clock text passed as its format. The
  // upper limit stays just below 24: 23.99 is 23:59, so the slider does not run on into the next
  // day.
  float hour = env.hour;
  editField(e, sliderFloat("time", &hour, 0.0f, 23.99f, clock.c_str()),
            [&] { setScenarioValue(e, index, ValueHour, -1, hour, true); });
  ImGui::SameLine();
  bool animate = env.animate;
  if (ImGui::Checkbox("runs on", &animate))
    editScenario(e, index, [&](Scenario& s) { s.environment.animate = animate; });
  const SunCompass sun = sunCompass(e.network, env);
  // The compass is painted straight onto the window from the cursor's position, with its centre 20
  // scaled pixels in and down. sun.x and sun.y are offsets from that centre before scaling. Screen
  // y grows downwards, so with "N" at the top, a negative y lies to the north.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 centre(at.x + 20.0f * scale, at.y + 20.0f * scale);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImU32 faint = ImGui::GetColorU32(theme.faint);
  list->AddCircle(centre, 16.0f * scale, faint, 24, 1.0f);
  list->AddText(ImVec2(centre.x - 3.0f * scale, centre.y - 29.0f * scale), faint, "N");
  const ImVec2 spot(centre.x + sun.x * scale, centre.y + sun.y * scale);
  // A look of 2 gives a bright filled dot, 1 a dull filled one, and other values a faint outline.
  if (sun.look == 2)
    list->AddCircleFilled(spot, 4.5f * scale, IM_COL32(255, 205, 80, 255));
  else if (sun.look == 1)
    list->AddCircleFilled(spot, 4.5f * scale, IM_COL32(150, 120, 90, 255));
  else
    list->AddCircle(spot, 4.0f * scale, faint, 12, 1.2f);
  // Draw list shapes take no room in the layout. This empty item reserves the 40 by 40 square
  // around the ring, so that the caption lands beside it and not on top.
  ImGui::Dummy(ImVec2(40.0f * scale, 40.0f * scale));
  ImGui::SameLine();
  ImGui::TextDisabled("%s", sun.caption.c_str());
}

// Cloud, fog, rain or snow, the road's grip and surface, wind and warmth.
// A float slider or drag through its setter; drag picks the drag.
void weatherNumber(Editor& e, const char* label, ScenarioValue field, float now, float lo, float hi,
                   const char* format, float dragSpeed = 0.0f) {
  // The conditional below runs one widget, never both. A caller that leaves out dragSpeed gets the
  // slider, and a positive speed gives the drag. The width has to be set by the caller just before
  // the call.
  float value = now;
  editField(e,
            dragSpeed > 0.0f ? dragFloat(label, &value, dragSpeed, lo, hi, format)
                             : sliderFloat(label, &value, lo, hi, format),
            [&] { setScenarioValue(e, e.scenarioPanel.selectedScenario, field, -1, value, true); });
}

void weatherSky(Editor& e, const ScenarioEnvironment& env) {
  const float scale = interfaceScale();
  const int32_t index = e.scenarioPanel.selectedScenario;
  ImGui::SetNextItemWidth(200.0f * scale);
  int cloud = env.cloud;
  editField(e, sliderInt("cloud", &cloud, 0, 8, cloudText(env.cloud).c_str()),
            [&] { setScenarioValue(e, index, ValueCloud, -1, cloud, true); });
  ImGui::SetNextItemWidth(200.0f * scale);
  // A fog of 0 means no fog and reads "none". Above that, the number is the distance one can see,
  // so small values are the thickest fog.
  weatherNumber(e, "fog", ValueFog, env.fog, 0.0f, 2000.0f,
                env.fog > 0.0f ? "seen to %.0f m" : "none");
  const char* precipNames[] = {"dry", "rain", "snow"};
  ImGui::SetNextItemWidth(90.0f * scale);
  // The clamp protects the array index: a stored value of 7 would show as "snow" and is not
  // changed by being shown. Picking the entry that is already set is ignored below, so it causes
  // no edit.
  if (ImGui::BeginCombo("##precip", precipNames[std::clamp(env.precip, 0, 2)])) {
    for (int32_t k = 0; k < 3; ++k)
      if (ImGui::Selectable(precipNames[k], env.precip == k) && env.precip != k)
        editScenario(e, index, [&](Scenario& s) { setPrecipitation(s.environment, k); });
    ImGui::EndCombo();
  }
  // The rate appears only with rain or snow, and its slider starts at 0.1, not 0. Dry weather is
  // chosen in the combo rather than by sliding the rate down.
  if (env.precip != 0) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f * scale);
    weatherNumber(e, "##rate", ValuePrecipRate, env.precipRate, 0.1f, 50.0f, "%.1f mm/h");
  }
  ImGui::SetNextItemWidth(200.0f * scale);
  weatherNumber(e, "road grip", ValueFriction, env.friction, 0.1f, 1.0f, "%.2f x dry");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Scales how hard vehicles can brake and accelerate (wet asphalt about "
                      "0.7, snow 0.3, ice 0.1).");
  // The position in this list is the stored wetness, from 0 to 4, so the entries must keep their
  // order. The clamp and the loop bound below have to grow with the list.
  const char* surfaces[] = {"dry", "moist", "wet with puddles", "low flooding", "high flooding"};
  ImGui::SetNextItemWidth(200.0f * scale);
  if (ImGui::BeginCombo("surface", surfaces[std::clamp(env.wetness, 0, 4)])) {
    for (int32_t k = 0; k < 5; ++k)
      if (ImGui::Selectable(surfaces[k], env.wetness == k) && env.wetness != k)
        editScenario(e, index, [&](Scenario& s) { s.environment.wetness = k; });
    ImGui::EndCombo();
  }
  ImGui::SetNextItemWidth(95.0f * scale);
  // wind[0] is the speed and wind[1] the direction it blows from, in degrees. These three pass a
  // drag speed, which suits their narrow fields: 0.1 m/s, 1 degree or 0.2 C per pixel of movement.
  weatherNumber(e, "##wind", ValueWindSpeed, env.wind[0], 0.0f, 60.0f, "wind %.1f m/s", 0.1f);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(95.0f * scale);
  weatherNumber(e, "##wdir", ValueWindFrom, env.wind[1], 0.0f, 359.0f, "from %.0f deg", 1.0f);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80.0f * scale);
  weatherNumber(e, "##temp", ValueTemperature, env.temperature, -40.0f, 50.0f, "%.0f C", 0.2f);
}

// "Weather and time of day": the switch, and the settings when it is on.
void weatherSection(Editor& e, ScenarioPanelState& p, const Scenario& scenario) {
  if (!ImGui::CollapsingHeader("Weather and time of day")) return;
  const ScenarioEnvironment& env = scenario.environment;
  // The edit writes nothing but the switch, so the settings below keep their values while it is
  // off and return when it is ticked again.
  bool enabled = env.enabled;
  if (ImGui::Checkbox("Set the weather and time", &enabled))
    editScenario(e, p.selectedScenario, [&](Scenario& s) { s.environment.enabled = enabled; });
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Off: the simulator's own. On: exported as an OpenSCENARIO "
                      "EnvironmentAction; the road's grip also limits braking here.");
  if (!env.enabled) return;
  weatherClock(e, env);
  weatherSky(e, env);
  // This flag is part of the panel's state and not of the scenario, so the checkbox writes it
  // directly, without editScenario.
  ImGui::Checkbox("Show it on the map", &p.showScenarioWeather);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "The view takes this light, cloud and fog while the Scenarios tool is "
                      "open.");
}

}  // namespace

// The sections above the null test are drawn with or without a selection, so that a first scenario
// can be made or imported. Those below work on the selected one, in the order a scenario is
// usually built up.
void Editor::uiScenarioPanel() {
  ScenarioPanelState& p = scenarioPanel;
  ImGui::TextWrapped(
      "%s",
      "Test situations for simulators: start from a template, shape it on the map, "
      "the panel and the timeline, preview it or drive it, and export OpenSCENARIO.");
  scenarioList(*this, p);
  uiScenarioImport(*this);
  templateSection(*this, p);

  // Fetched after the list, the import and the templates, because a click there can change the
  // selection. A pointer taken earlier might belong to another scenario or to storage that has
  // since moved.
  Scenario* scenario = selectedScenario();
  if (!scenario) return;
  scenarioFields(*this, *scenario);
  outcomeAndDrive(*this, *scenario);
  actorsSection(*this, *scenario);
  uiScenarioEvents(*this, *scenario);
  criteriaSection(*this, *scenario);
  uiScenarioParameters(*this, *scenario);
  trafficSection(*this, *scenario);
  weatherSection(*this, p, *scenario);

  // Checked on each frame, after the sections have made their edits, so the messages fit what was
  // just changed. The same list is shown here and handed to the export, which keeps the two in
  // agreement.
  const std::vector<std::string> problems = checkScenario(network, *scenario);
  for (const std::string& message : problems)
    ImGui::TextColored(kCheckColour, "%s", message.c_str());

  uiScenarioExport(*this, *scenario, problems);

  // Kept last because deleting ends the use of scenario: a section drawn after this would work on
  // a scenario that may be gone.
  if (ImGui::Button("Delete this scenario", ImVec2(-1.0f, 0.0f))) deleteSelectedScenario(*this);
}

}  // namespace tarvane
