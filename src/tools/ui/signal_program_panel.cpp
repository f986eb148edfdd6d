// The Junction Editor's signal program panel: templates, the timing
// diagram, the preview, the stage, group and detector editors and the
// program's problems.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/junction_edits.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/value_fields.h"
#include "model/enums.h"
#include "scenario/signal_program.h"
#include "tools/ui/junction_ui.h"

namespace tarvane {

namespace {

// Indexed by a group's kind, 0 to 2. Another order would relabel the groups that exist.
const char* const kSpKinds[] = {"Vehicles", "Pedestrians", "Bicycles"};
const ImVec4 kSpError(1.0f, 0.42f, 0.38f, 1.0f);
const ImVec4 kSpWarning(1.0f, 0.78f, 0.35f, 1.0f);
// The column of group names to the left of the diagram's bars, in pixels.
constexpr float kSpLabelWidth = 110.0f;
// From one group's row to the next; a bar fills 13 px of it, from 1 to 14.
constexpr float kSpRowStep = 17.0f;

// Brightens or darkens the colour and leaves its alpha alone. Channels stop at 255, since a larger
// number would spill into the next channel of the packed colour: 240 * 1.15 is 276 and becomes
// 255.
ImU32 spColour(const SignalColour& c, float factor = 1.0f) {
  const auto scale = [factor](uint8_t v) { return int(std::min(255.0f, float(v) * factor)); };
  return IM_COL32(scale(c.r), scale(c.g), scale(c.b), c.a);
}

// A kind outside the table is shown as the nearest one in it instead of reading past its end.
const char* spKindName(int32_t kind) { return kSpKinds[std::clamp(kind, 0, 2)]; }

std::string spCut(const std::string& text, size_t n) { return text.substr(0, n); }

// A drag over a float of the node's program: one undo step when it starts.
bool spDrag(Editor& e, uint32_t node, const char* id, float* value, float speed, float lo, float hi,
            const char* format, float width) {
  // The widget works on a copy, and the program is written only inside the edit, so
  // editSignalProgram can still see the old value before it runs it. value must point into this
  // node's program and stay valid until then.
  float v = *value;
  ImGui::SetNextItemWidth(width);
  bool edited = false;
  editField(e, dragFloat(id, &v, speed, lo, hi, format, ImGuiSliderFlags_AlwaysClamp), [&] {
    // Takes the result of editSignalProgram, so a frame in which the edit does not run returns
    // false.
    edited = editSignalProgram(
        e, node, [&](SignalProgram&) { *value = std::clamp(v, lo, hi); }, true);
  });
  return edited;
}

// A text field over a name of the node's program: one undo step when it
// starts.
bool spText(Editor& e, uint32_t node, const char* id, std::string* text, float width) {
  // InputText needs a fixed buffer, refilled from the name each frame. As in spDrag, text must
  // point into the node's program, and it is written only inside the edit.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s", text->c_str());
  ImGui::SetNextItemWidth(width);
  bool edited = false;
  editField(e, ImGui::InputText(id, buffer, sizeof buffer), [&] {
    edited = editSignalProgram(
        e, node, [&](SignalProgram&) { *text = buffer; }, true);
  });
  return edited;
}

// Speaks of the item drawn last, so it has to follow directly after the widget it explains.
void spTip(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Only stores the choice; the program changes when the button beside the combo is pressed.
void spTemplateCombo(JunctionEditorState& st, float width) {
  ImGui::SetNextItemWidth(width);
  if (!ImGui::BeginCombo("##tpl", signalTemplateName(st.templateChoice))) return;
  for (int32_t t = 0; t < kSignalTemplateCount; ++t) {
    if (ImGui::Selectable(signalTemplateName(t), t == st.templateChoice)) st.templateChoice = t;
    spTip(signalTemplateText(t));
  }
  ImGui::EndCombo();
}

// The road number keeps two arms with the same approach name apart, for the reader and for ImGui,
// which takes the label as the widget's ID.
std::string spArmLabel(const Editor& e, const JunctionArm& arm) {
  return approachName(e.network, arm) + " (" + std::to_string(arm.road) + ")";
}

// The timing diagram: a row per group and a bar per stage, as wide as the stage is long. Hovering
// turns the mouse position back into a time to find the stage. The program is only read here; a
// click changes selectedStage.
void spDiagram(Editor& e, const SignalProgram& p) {
  JunctionEditorState& st = e.junctionEditor;
  const float width = ImGui::GetContentRegionAvail().x;
  const float cycle = p.cycleLength();
  // Pixels per second: a width of 514 px and a cycle of 80 s give (514 - 110 - 4) / 80 = 5, so a
  // 20 s stage is 100 px wide. The cycle counts as at least 1 s, which avoids dividing by zero in
  // a program without stages.
  const float scale = (width - kSpLabelWidth - 4.0f) / std::max(cycle, 1.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float left = origin.x + kSpLabelWidth;
  const int32_t rows = int32_t(p.groups.size());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int32_t g = 0; g < rows; ++g) {
    const float top = origin.y + kSpRowStep * float(g);
    const std::string name = spCut(p.groups[size_t(g)].name, 16);
    dl->AddText(ImVec2(origin.x, top), IM_COL32(210, 210, 215, 255), name.c_str());
    float start = 0.0f;
    for (const SignalStage& stage : p.stages) {
      // A negative duration counts as 0 here, in the separators and in the tooltip's sum, so that
      // the three agree on where a stage starts.
      const float duration = std::max(stage.duration, 0.0f);
      const ImVec2 a(left + start * scale, top + 1.0f);
      const ImVec2 b(left + (start + duration) * scale, top + 14.0f);
      // The blink argument is fixed to true, so a blinking state keeps its lit colour in the
      // diagram.
      dl->AddRectFilled(a, b, spColour(signalStateColour(stageState(stage, g), true)));
      if (stage.actuated) dl->AddRect(a, b, IM_COL32(120, 200, 255, 255), 0.0f, 0, 1.5f);
      start += duration;
    }
  }
  // The separators come after all the bars, which would cover them otherwise, and the preview's
  // time marker goes on top of both.
  if (rows > 0) {
    float start = 0.0f;
    const float bottom = origin.y + kSpRowStep * float(rows);
    for (const SignalStage& stage : p.stages) {
      const float x = left + start * scale;
      dl->AddLine(ImVec2(x, origin.y), ImVec2(x, bottom), IM_COL32(20, 20, 24, 255), 1.0f);
      start += std::max(stage.duration, 0.0f);
    }
    if (st.previewReady) {
      const float x = left + float(p.cyclePosition(st.preview)) * scale;
      dl->AddLine(ImVec2(x, origin.y - 2.0f),
                  ImVec2(x, origin.y + kSpRowStep * float(rows - 1) + 14.0f + 2.0f),
                  IM_COL32(255, 255, 255, 255), 2.0f);
    }
  }
  // The bars go straight into the draw list and take up no layout space. This button reserves
  // their area and gives it hover and click. Its sides are at least 1 px because ImGui does not
  // accept a size of zero.
  ImGui::InvisibleButton("##timing",
                         ImVec2(std::max(width, 1.0f), std::max(kSpRowStep * float(rows), 1.0f)));
  if (!ImGui::IsItemHovered()) return;
  // The bars' mapping in reverse: at 5 px per second, a mouse 150 px to the right of left is at 30
  // s.
  const double t = (double(ImGui::GetIO().MousePos.x) - double(left)) / double(scale);
  const int32_t k = stageAtTime(p, t);
  if (k < 0) return;
  double start = 0.0;
  for (int32_t i = 0; i < k; ++i) start += std::max(double(p.stages[size_t(i)].duration), 0.0);
  const SignalStage& stage = p.stages[size_t(k)];
  ImGui::SetTooltip("%s: %.0f s%s (t %.0f-%.0f s of the cycle)\nClick to select",
                    stage.name.c_str(), double(stage.duration), stage.actuated ? ", actuated" : "",
                    start, start + double(stage.duration));
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) st.selectedStage = k;
}

// The table of stages against groups; true if something was edited. Moves, copies and deletions
// are noted in the loop and done after EndTable, because they would shift the stages that the loop
// still points into.
bool spStages(Editor& e, uint32_t node) {
  JunctionEditorState& st = e.junctionEditor;
  bool changed = false;
  separatorText("Stages");
  SignalProgram* p = &e.network.findNode(node)->program;
  // The cell edits below write states[g] without a range check, so each stage needs a state for
  // each group before the table is drawn.
  squareSignalStages(*p);
  const int32_t groups = int32_t(p->groups.size());
  // The rows plus 1.6 more, which leaves room for the header, up to 320 px: four stages at a frame
  // height of 20 px give 5.6 * 24 = 134.4 px. Beyond the limit the table scrolls.
  const float height =
      std::min((float(p->stages.size()) + 1.6f) * (ImGui::GetFrameHeight() + 4.0f), 320.0f);
  int32_t moveUp = -1, duplicate = -1, remove = -1;
  // Number, name, seconds and the row's buttons make four columns beside those of the groups. The
  // count must match the TableSetupColumn calls below.
  if (ImGui::BeginTable("##stages", groups + 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollX,
                        ImVec2(0.0f, height))) {
    // The number and name columns and the header row stay in sight while the groups scroll
    // sideways.
    ImGui::TableSetupScrollFreeze(2, 1);
    ImGui::TableSetupColumn("#");
    ImGui::TableSetupColumn("stage");
    ImGui::TableSetupColumn("seconds");
    for (int32_t g = 0; g < groups; ++g)
      ImGui::TableSetupColumn(spCut(p->groups[size_t(g)].name, 12).c_str());
    ImGui::TableSetupColumn("");
    ImGui::TableHeadersRow();
    for (int32_t k = 0; k < p->stageCount(); ++k) {
      SignalStage* stage = &p->stages[size_t(k)];
      // Widget names such as "##n" repeat in each row, and "##c" in each cell; the pushed stage
      // and group indices keep their IDs apart.
      ImGui::PushID(k);
      ImGui::TableNextRow();
      if (st.previewReady && st.preview.stage == k)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, IM_COL32(80, 80, 40, 120));
      ImGui::TableNextColumn();
      char number[16];
      std::snprintf(number, sizeof number, "%d", k + 1);
      // A second click on the selected stage clears the selection, which also hides the part drawn
      // by spStageDetails.
      if (ImGui::Selectable(number, st.selectedStage == k))
        st.selectedStage = st.selectedStage == k ? -1 : k;
      ImGui::TableNextColumn();
      changed |= spText(e, node, "##n", &stage->name, 130.0f);
      ImGui::TableNextColumn();
      // The tilde marks an actuated stage's seconds as nominal: when called it runs between
      // minGreen and maxGreen.
      changed |= spDrag(e, node, "##d", &stage->duration, 0.2f, 0.0f, 300.0f,
                        stage->actuated ? "~%.0f" : "%.0f", 56.0f);
      if (stage->actuated && ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Actuated: runs %.0f-%.0f s when called; %.0f s is its time in the fixed-time export.",
            double(stage->minGreen), double(stage->maxGreen), double(stage->duration));
      for (int32_t g = 0; g < groups; ++g) {
        ImGui::TableNextColumn();
        ImGui::PushID(g);
        // Read once for the whole cell. The tooltip and the popup go on using this value after a
        // click, so a new state shows from the next frame.
        const int32_t state = stageState(*stage, g);
        const SignalColour c = signalStateColour(state, true);
        ImGui::PushStyleColor(ImGuiCol_Button, spColour(c));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, spColour(c, 1.15f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, spColour(c, 1.15f));
        if (ImGui::Button("##c", ImVec2(34.0f, 0.0f)))
          changed |= editSignalProgram(e, node, [&](SignalProgram& program) {
            // The state is addressed by its indices in the program handed to the edit, not through
            // the stage pointer taken earlier.
            program.stages[size_t(k)].states[size_t(g)] = nextSignalState(state);
          });
        ImGui::PopStyleColor(3);
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("%s: %s\nClick: next state | right-click: choose",
                            p->groups[size_t(g)].name.c_str(), signalStateName(state));
        // The popup's name is combined with the pushed stage and group indices, so each cell has
        // its own. OpenPopup and BeginPopup must therefore be called at the same ID level.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##st");
        if (ImGui::BeginPopup("##st")) {
          // Offers the states 0 to 5. Choosing the one already shown makes no edit.
          for (int32_t s = 0; s < 6; ++s)
            if (ImGui::MenuItem(signalStateName(s), nullptr, s == state) && s != state)
              changed |= editSignalProgram(e, node, [&](SignalProgram& program) {
                program.stages[size_t(k)].states[size_t(g)] = s;
              });
          ImGui::EndPopup();
        }
        ImGui::PopID();
      }
      ImGui::TableNextColumn();
      if (ImGui::SmallButton("^")) moveUp = k;
      spTip("Move up");
      ImGui::SameLine();
      if (ImGui::SmallButton("+")) duplicate = k;
      spTip("Duplicate");
      ImGui::SameLine();
      if (ImGui::SmallButton("x")) remove = k;
      spTip("Delete");
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  // Index 0 is ignored along with -1, as nothing comes before the first stage.
  if (moveUp > 0)
    changed |= editSignalProgram(
        e, node, [moveUp](SignalProgram& program) { moveStageUp(program, moveUp); });
  if (duplicate >= 0)
    changed |= editSignalProgram(
        e, node, [duplicate](SignalProgram& program) { duplicateStage(program, duplicate); });
  if (remove >= 0) {
    changed |= editSignalProgram(e, node, [remove](SignalProgram& program) {
      program.stages.erase(program.stages.begin() + remove);
    });
    // The stages behind the removed one have moved down by one, so a kept index could name another
    // stage or lie past the end.
    st.selectedStage = -1;
  }
  if (ImGui::Button("Add stage")) changed |= editSignalProgram(e, node, appendDefaultStage);
  ImGui::SameLine();
  ImGui::TextDisabled("%s", "click a colour to change it");
  return changed;
}

// The settings of the selected stage that concern actuation. The selection is a bare index that
// outlives edits to the program, so it is checked against the present number of stages before use.
bool spStageDetails(Editor& e, uint32_t node) {
  JunctionEditorState& st = e.junctionEditor;
  SignalProgram& p = e.network.findNode(node)->program;
  if (st.selectedStage < 0 || st.selectedStage >= p.stageCount()) return false;
  bool changed = false;
  SignalStage* stage = &p.stages[size_t(st.selectedStage)];
  ImGui::Text("Stage %d \"%s\"", st.selectedStage + 1, stage->name.c_str());
  bool actuated = stage->actuated;
  const int32_t k = st.selectedStage;
  if (ImGui::Checkbox("Actuated (runs only when a detector calls it)", &actuated))
    changed |= editSignalProgram(e, node, [k, actuated](SignalProgram& program) {
      program.stages[size_t(k)].actuated = actuated;
    });
  // The green times, the gap and the callers concern actuated stages, so a fixed one ends here.
  if (!stage->actuated) return changed;
  changed |= spDrag(e, node, "Min green", &stage->minGreen, 0.2f, 0.0f, 120.0f, "%.0f s", 90.0f);
  changed |= spDrag(e, node, "Max green", &stage->maxGreen, 0.2f, 0.0f, 300.0f, "%.0f s", 90.0f);
  changed |= spDrag(e, node, "Gap", &stage->gap, 0.1f, 0.0f, 20.0f, "%.1f s", 80.0f);
  spTip("Each detection extends the green by this much (until the maximum).");
  ImGui::TextUnformatted("Called by:");
  if (p.detectors.empty()) ImGui::TextDisabled("%s", "No detectors yet: add one below.");
  for (int32_t j = 0; j < p.detectorCount(); ++j) {
    ImGui::PushID(j);
    // A stage lists its detectors by their index in the program. Their order therefore matters: if
    // a detector moved in the list and the stages were not adjusted, another one would call the
    // stage.
    bool on =
        std::find(stage->detectors.begin(), stage->detectors.end(), j) != stage->detectors.end();
    if (ImGui::Checkbox(p.detectors[size_t(j)].name.c_str(), &on))
      changed |= editSignalProgram(e, node, [k, j, on](SignalProgram& program) {
        setListed(program.stages[size_t(k)].detectors, j, on);
      });
    ImGui::PopID();
  }
  return changed;
}

// Edits each group's name, kind and roads, and the turns of vehicle groups. Kind 0 offers the arms
// with arriving lanes as approaches, the other kinds offer all arms as crossings. A deletion waits
// until after the loop, which holds pointers into the groups.
bool spGroups(Editor& e, uint32_t node, const std::vector<JunctionArm>& arms) {
  bool changed = false;
  separatorText("Signal groups");
  int32_t remove = -1;
  SignalProgram& p = e.network.findNode(node)->program;
  for (int32_t g = 0; g < int32_t(p.groups.size()); ++g) {
    SignalGroup* group = &p.groups[size_t(g)];
    ImGui::PushID(g);
    // ImGui builds the ID from "###" onwards and ignores the text before it. The node therefore
    // stays open while the group's name, shown in front, is being typed.
    if (ImGui::TreeNode("###grp", "%s  (%s)", group->name.c_str(), spKindName(group->kind))) {
      changed |= spText(e, node, "Name", &group->name, 160.0f);
      // Clamped so that the combo has an entry to show; the stored kind stays as it is until
      // another one is picked.
      int32_t kind = std::clamp(group->kind, 0, 2);
      ImGui::SetNextItemWidth(110.0f);
      if (ImGui::Combo("##kind", &kind, kSpKinds, 3) && kind != group->kind)
        changed |= editSignalProgram(
            e, node, [g, kind](SignalProgram& program) { program.groups[size_t(g)].kind = kind; });
      const bool vehicles = group->kind == 0;
      ImGui::TextUnformatted(vehicles ? "Approaches:" : "Crossings over:");
      for (const JunctionArm& arm : arms) {
        if (vehicles && arm.lanesIn.empty()) continue;
        bool on =
            std::find(group->roads.begin(), group->roads.end(), arm.road) != group->roads.end();
        if (ImGui::Checkbox(spArmLabel(e, arm).c_str(), &on))
          changed |= editSignalProgram(e, node, [g, road = arm.road, on](SignalProgram& program) {
            setListed(program.groups[size_t(g)].roads, road, on);
          });
      }
      if (vehicles) {
        ImGui::TextUnformatted("Turns:");
        const char* names[] = {"left", "straight", "right", "U-turn"};
        // bits[b] is the turn that names[b] labels, so both lists must keep the same order.
        const uint8_t bits[] = {TurnLeft, TurnStraight, TurnRight, TurnU};
        for (int32_t b = 0; b < 4; ++b) {
          ImGui::SameLine();
          bool on = groupTurnTicked(*group, bits[b]);
          if (ImGui::Checkbox(names[b], &on))
            changed |= editSignalProgram(e, node, [g, bit = bits[b], on](SignalProgram& program) {
              setGroupTurn(program.groups[size_t(g)], bit, on);
            });
        }
      }
      if (ImGui::SmallButton("Delete group")) remove = g;
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
  // A group's index is also its place in the states of the stages, so groups and states have to
  // shrink together.
  if (remove >= 0)
    changed |= editSignalProgram(
        e, node, [remove](SignalProgram& program) { deleteSignalGroup(program, remove); });
  if (ImGui::Button("Add group")) changed |= editSignalProgram(e, node, appendVehicleGroup);
  ImGui::SameLine();
  if (ImGui::Button("Add pedestrian group"))
    changed |= editSignalProgram(
        e, node, [&arms](SignalProgram& program) { appendPedestrianGroup(program, arms); });
  return changed;
}

// A line of fields per detector. Name, distance and length are edited through pointers into the
// list, so a deletion is noted and done after the loop.
bool spDetectors(Editor& e, uint32_t node, const std::vector<JunctionArm>& arms) {
  bool changed = false;
  separatorText("Detectors");
  int32_t remove = -1;
  SignalProgram& p = e.network.findNode(node)->program;
  for (int32_t j = 0; j < p.detectorCount(); ++j) {
    SignalDetector* d = &p.detectors[size_t(j)];
    ImGui::PushID(j);
    changed |= spText(e, node, "##n", &d->name, 120.0f);
    ImGui::SameLine();
    // Shown when no arm of this junction has the detector's road; otherwise the loop puts the
    // approach's name in its place.
    std::string preview = "road " + std::to_string(d->road);
    for (const JunctionArm& arm : arms)
      if (arm.road == d->road) preview = approachName(e.network, arm);
    ImGui::SetNextItemWidth(100.0f);
    if (ImGui::BeginCombo("##road", preview.c_str())) {
      for (size_t a = 0; a < arms.size(); ++a) {
        // An arm without arriving lanes has no traffic to detect before its stop line.
        if (arms[a].lanesIn.empty()) continue;
        ImGui::PushID(int(a));
        if (ImGui::Selectable(spArmLabel(e, arms[a]).c_str(), arms[a].road == d->road))
          changed |= editSignalProgram(e, node, [j, road = arms[a].road](SignalProgram& program) {
            program.detectors[size_t(j)].road = road;
            // The lane number belonged to the old road, so it goes back to -1, which stands for
            // every arriving lane.
            program.detectors[size_t(j)].lane = -1;
          });
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::SameLine();
    // The field shows the lane plus one: -1 reads as 0, every lane, and lane 0 as 1.
    // detectorLaneFromInput turns the typed number back.
    int32_t shown = d->lane + 1;
    ImGui::SetNextItemWidth(60.0f);
    editField(e, inputInt("##lane", &shown, 1), [&] {
      changed |= editSignalProgram(
          e, node,
          [j, shown](SignalProgram& program) {
            program.detectors[size_t(j)].lane = detectorLaneFromInput(shown);
          },
          true);
    });
    spTip("Lane (0: every arriving lane)");
    ImGui::SameLine();
    changed |= spDrag(e, node, "##dist", &d->distance, 0.2f, 0.5f, 200.0f, "%.0f m", 70.0f);
    spTip("Distance of its far end before the stop line");
    ImGui::SameLine();
    changed |= spDrag(e, node, "##len", &d->length, 0.1f, 0.5f, 50.0f, "%.0f m", 60.0f);
    spTip("Length");
    ImGui::SameLine();
    bool button = d->button;
    if (ImGui::Checkbox("button", &button))
      changed |= editSignalProgram(e, node, [j, button](SignalProgram& program) {
        program.detectors[size_t(j)].button = button;
      });
    spTip("A pedestrian push button rather than a loop in the road");
    ImGui::SameLine();
    if (ImGui::SmallButton("x")) remove = j;
    ImGui::PopID();
  }
  if (remove >= 0)
    changed |= editSignalProgram(
        e, node, [remove](SignalProgram& program) { deleteSignalDetector(program, remove); });
  if (ImGui::Button("Add detector"))
    changed |= editSignalProgram(e, node, [&](SignalProgram& program) {
      appendDefaultDetector(program, arms,
                            [&](const JunctionArm& arm) { return approachName(e.network, arm); });
    });
  return changed;
}

// The check runs each time the panel is drawn, after the editors above it, so the list follows an
// edit in the same frame. A click on a problem that names a stage selects that stage.
void spProblems(Editor& e, uint32_t node) {
  const std::vector<SignalProblem> problems = checkSignalProgram(e.network, e.geoCache, node);
  separatorText(problems.empty() ? "No problems" : "Problems");
  for (size_t i = 0; i < problems.size(); ++i) {
    const SignalProblem& problem = problems[i];
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::PushStyleColor(ImGuiCol_Text, problem.error ? kSpError : kSpWarning);
    ImGui::TextWrapped("%s %s", problem.error ? "Error:" : "Warning:", problem.message.c_str());
    ImGui::PopStyleColor();
    // The line as a button of its own size, so that a click on it counts.
    const ImVec2 size = ImGui::GetItemRectSize();
    ImGui::SetCursorPos(at);
    // Two problems can have the same text, so the button's ID comes from the index.
    char id[24];
    std::snprintf(id, sizeof id, "##problem%d", int(i));
    if (ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f))) &&
        problem.stage >= 0)
      e.junctionEditor.selectedStage = problem.stage;
  }
}

}  // namespace

// The signal program panel of the node; true when it changed the map.
bool Editor::uiSignalProgram(uint32_t id, const std::vector<JunctionArm>& arms) {
  // The panel has two forms. Without an enabled program it offers the templates and returns. With
  // one it shows the offset, templates, diagram and preview, then the editors for stages, groups
  // and detectors, and the problems last, so that they are found in the program as just edited.
  JunctionEditorState& st = junctionEditor;
  Node* n = network.findNode(id);
  if (!n) return false;
  // A preview made for another number of stages may point at a stage that is gone. Clearing the
  // flag makes drawSignalOverlay reset it, or the Reset button below.
  if (st.previewStages != n->program.stageCount()) st.previewReady = false;
  bool changed = false;
  if (!n->program.enabled) {
    separatorText("Signal program");
    ImGui::TextWrapped("%s",
                       "Program the signals stage by stage: signal groups (per approach, turn, "
                       "pedestrians), what each shows in every stage, the cycle, its offset, a "
                       "pedestrian phase and detector-actuated stages.");
    spTemplateCombo(st, 230.0f);
    ImGui::SameLine();
    if (ImGui::Button("Program signals"))
      changed |= editSignalProgram(*this, id, [&](SignalProgram& program) {
        // Assigned as a whole, so stages, groups and detectors of an earlier program do not
        // remain.
        program = buildSignalTemplate(network, geoCache, id, st.templateChoice, 25.0f);
      });
    if (changed) st.previewReady = false;
    return changed;
  }

  separatorText("Signal program");
  const float cycle = n->program.cycleLength();
  ImGui::Text("Cycle %.0f s", double(cycle));
  ImGui::SameLine();
  // The offset is a time within the cycle, so it ends at the cycle's length. The floor of 1 s
  // keeps the range from being empty when the cycle is 0.
  if (spDrag(*this, id, "Offset", &n->program.offset, 0.2f, 0.0f, std::max(cycle, 1.0f), "%.1f s",
             110.0f))
    changed = true;
  spTip("Seconds into the cycle at time 0 (coordinates neighbouring junctions: a green wave).");

  spTemplateCombo(st, 200.0f);
  ImGui::SameLine();
  if (ImGui::Button("Replace with template")) {
    editSignalProgram(*this, id, [&](SignalProgram& program) {
      program = buildSignalTemplate(network, geoCache, id, st.templateChoice, 25.0f);
    });
    // The index and the preview belong to the stages just replaced. Returning here leaves the
    // editors to the next frame, which reads the new program from the start.
    st.selectedStage = -1;
    st.previewReady = false;
    return true;
  }
  ImGui::SameLine();
  if (ImGui::SmallButton("Remove program")) {
    editSignalProgram(*this, id, [](SignalProgram& program) { program.enabled = false; });
    // Stopped here because the form shown without a program has no Pause button.
    signalPreviewPlaying = false;
    st.previewReady = false;
    return true;
  }
  spTip("Back to the simple phase plan (the program is kept until replaced).");

  spDiagram(*this, network.findNode(id)->program);

  if (ImGui::Button(signalPreviewPlaying ? "Pause" : "Preview"))
    signalPreviewPlaying = !signalPreviewPlaying;
  ImGui::SameLine();
  if (ImGui::Button("Reset##sig")) {
    const SignalProgram& program = network.findNode(id)->program;
    // Restarts the preview and leaves playing or paused as it is. The number of stages is noted
    // with it, or the test at the top would discard the preview in the next frame.
    st.preview.reset(program);
    st.previewReady = true;
    st.previewStages = program.stageCount();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70.0f);
  sliderFloat("##speed", &st.previewSpeed, 1.0f, 20.0f, "%.0fx");
  {
    const SignalProgram& program = network.findNode(id)->program;
    // The preview's stage can be negative or past the end, so it is checked before the name is
    // read.
    if (st.previewReady && st.preview.stage >= 0 && st.preview.stage < program.stageCount()) {
      ImGui::SameLine();
      ImGui::TextDisabled("t %.0f s  %s, %.0f s left", st.preview.clock,
                          program.stages[size_t(st.preview.stage)].name.c_str(),
                          st.preview.remaining(program));
    }
    // Advances by the time of the last frame in seconds. After an edit the preview waits here
    // until a reset has made it ready again.
    if (signalPreviewPlaying && st.previewReady)
      stepSignalPreview(st, program, ImGui::GetIO().DeltaTime);
    if (!program.detectors.empty())
      ImGui::TextDisabled("%s", "In the plan, click a detector (blue box) to call its stage.");
  }

  // Written with |= because each section has to be drawn in every frame: changed || spStages(...)
  // would skip the call once something had changed.
  changed |= spStages(*this, id);
  changed |= spStageDetails(*this, id);
  changed |= spGroups(*this, id, arms);
  changed |= spDetectors(*this, id, arms);
  spProblems(*this, id);
  // The edit may have altered the stage that the preview is in, so it has to start again from a
  // reset.
  if (changed) st.previewReady = false;
  return changed;
}

}  // namespace tarvane
