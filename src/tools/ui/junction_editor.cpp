// The Junction Editor window: the plan on the left, the controls pane on
// the right.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "editor/junction_edits.h"
#include "editor/status_selection_modes.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "model/enums.h"
#include "tools/ui/junction_ui.h"

namespace tarvane {

namespace {

// Shows one node's arms, lane connections, conflicts and traffic control, and lets the user edit
// them. uiJunctionEditor brings the geometry up to date, gathers a JeFrame snapshot and hands it
// first to the plan canvas and then to the controls pane. The pane's functions list what the
// snapshot holds but look the node up by id for its live settings, which an earlier control may
// have changed in the same frame. They return true on an edit, and the joined result leads to a
// single junctionEdited call at the end. The selected connection is kept in the Editor, so it
// outlasts the snapshot.
constexpr int32_t kJeControlCount = 6;
// The position is the rule number handed to junctionSetRule, with 0 for automatic, so the order
// can't be changed freely.
const char* const kJeRuleItems[] = {"Automatic", "Priority", "Give way", "Stop"};

// What one frame gathered for the node.
struct JeFrame {
  // An id rather than a pointer, because edits during the frame could leave a pointer stale.
  uint32_t node = 0;
  std::vector<JunctionArm> arms;
  std::vector<LaneConnection> connections;
  std::vector<LaneConnection> active;
  // For each entry of active, its index in connections. If connections 0 and 2 of three are
  // active, this holds 0 and 2.
  std::vector<int32_t> activeIndex;
  std::vector<LaneConflict> conflicts;
};

// One of a phase's three times as a drag field; true when it changed.
bool jePhaseTime(Editor& e, uint32_t node, int32_t phase, float SignalPhase::*time, const char* id,
                 float speed, float lo, float hi, const char* format) {
  // Neither the node nor the phase number is checked here, so the caller must pass a node that
  // exists and a phase within its list.
  float v = e.network.findNode(node)->phases[size_t(phase)].*time;
  ImGui::SetNextItemWidth(70.0f);
  return editField(e, dragFloat(id, &v, speed, lo, hi, format),
                   [&] { setPhaseTime(e, node, phase, time, v, true); });
}

bool jeApproaches(Editor& e, const JeFrame& f) {
  bool changed = false;
  const Node* n = e.network.findNode(f.node);
  const bool signals = n->control == ControlSignals;
  separatorText("Approaches");
  // ImGui wants EndTable only after a BeginTable that returned true, hence the early return.
  if (!ImGui::BeginTable("##ap", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit))
    return false;
  ImGui::TableSetupColumn("road");
  ImGui::TableSetupColumn("in");
  ImGui::TableSetupColumn("out");
  ImGui::TableSetupColumn(signals ? "signal" : "gives way?");
  ImGui::TableHeadersRow();
  for (size_t i = 0; i < f.arms.size(); ++i) {
    const JunctionArm& arm = f.arms[i];
    // The row number goes into the ID, so that the "##rule" combos of different roads stay apart.
    ImGui::PushID(int(i));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::Text("%u", arm.road);
    ImGui::TableNextColumn();
    ImGui::Text("%d", int(arm.lanesIn.size()));
    ImGui::TableNextColumn();
    ImGui::Text("%d", int(arm.lanesOut.size()));
    ImGui::TableNextColumn();
    if (signals) {
      ImGui::TextDisabled("%s", "traffic light");
    } else if (arm.lanesIn.empty()) {
      ImGui::TextDisabled("%s", "leaving only");
    } else {
      // Stays 0, meaning automatic, if no rule names this road. The loop has no break, so the last
      // match would win if there were several.
      int32_t explicitRule = 0;
      for (const ApproachRule& r : e.network.findNode(f.node)->rules)
        if (r.road == arm.road) explicitRule = r.rule;
      // An automatic approach shows the rule that it currently resolves to after "auto: ", so the
      // user can see the outcome without setting anything.
      const std::string preview =
          explicitRule > 0
              ? std::string(approachRuleName(explicitRule))
              : std::string("auto: ") +
                    approachRuleName(resolveApproachRule(e.network, e.geoCache, f.node, arm.road));
      ImGui::SetNextItemWidth(130.0f);
      if (ImGui::BeginCombo("##rule", preview.c_str())) {
        for (int32_t j = 0; j < 4; ++j)
          if (ImGui::Selectable(kJeRuleItems[j], j == explicitRule))
            changed |= junctionSetRule(e, f.node, arm.road, j);
        ImGui::EndCombo();
      }
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
  return changed;
}

bool jeConnections(Editor& e, const JeFrame& f) {
  bool changed = false;
  JunctionEditorState& st = e.junctionEditor;
  // Read once before the buttons, so after a switch the controls below still belong to the old
  // mode until the next frame.
  const bool manual = e.network.findNode(f.node)->manualLinks;
  separatorText("Lane connections");
  // A radio button also reports a click when it is already on. Testing the mode as well keeps that
  // from counting as an edit.
  if (ImGui::RadioButton("Automatic", !manual) && manual)
    changed |= junctionSetManual(e, f.node, false);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "From the geometry, each lane's position and turn permissions, and the "
                      "movement table.");
  ImGui::SameLine();
  if (ImGui::RadioButton("Manual", manual) && !manual)
    changed |= junctionSetManual(e, f.node, true);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Exactly the connections listed (starting from the automatic ones). Pick an "
                      "arriving lane, then a leaving lane, in the plan.");
  if (manual) {
    if (ImGui::Button("Generate automatically again"))
      changed |= junctionRegenerateLinks(e, f.node);
    ImGui::SameLine();
    if (ImGui::Button("Clear")) changed |= junctionClearLinks(e, f.node);
  } else {
    ImGui::TextDisabled("%s", "Pick lanes in the plan to connect them by hand.");
  }
  const int32_t sel = st.selectedConnection;
  // The connections are gathered anew each frame while the selection is kept, so an old index may
  // lie past the end and has to be checked. A negative index means no selection.
  if (sel >= 0 && sel < int32_t(f.connections.size())) {
    const LaneConnection& c = f.connections[size_t(sel)];
    // Lanes are numbered from 0 in the data and from 1 on screen, so lane 0 reads as lane 1.
    ImGui::Text("Road %u lane %d -> road %u lane %d (%s)", c.fromRoad, c.fromLane + 1, c.toRoad,
                c.toLane + 1, junctionTurnLabel(c.turn));
    if (ImGui::Button("Remove this connection")) changed |= junctionRemoveConnection(e, f.node, c);
  }
  // About 22 px a row, capped at 170: 5 rows give 118 px, while 8 rows would need 184 and scroll
  // instead.
  const float height = std::min(22.0f * float(f.active.size()) + 8.0f, 170.0f);
  ImGui::BeginChild("##links", ImVec2(0.0f, height), true);
  char label[128];
  for (size_t m = 0; m < f.active.size(); ++m) {
    const LaneConnection& c = f.active[m];
    // The ## suffix is hidden and carries the row number, which keeps IDs distinct even if two
    // rows read the same.
    std::snprintf(label, sizeof label, "%u.%d -> %u.%d  %s##m%d", c.fromRoad, c.fromLane + 1,
                  c.toRoad, c.toLane + 1, junctionTurnLabel(c.turn), int(m));
    // The row is a position in active, while the selection counts in connections, so it is
    // translated through activeIndex. Selecting isn't an edit and leaves changed alone.
    if (ImGui::Selectable(label, st.selectedConnection == f.activeIndex[m]))
      st.selectedConnection = f.activeIndex[m];
  }
  ImGui::EndChild();
  return changed;
}

bool jeMovements(Editor& e, const JeFrame& f) {
  bool changed = false;
  if (!ImGui::CollapsingHeader("Allowed movements (road to road)")) return false;
  const std::vector<uint32_t> roads = e.network.roadsAtNode(f.node);
  // One column for the row's road number plus one for each road, so three roads make four columns.
  if (!ImGui::BeginTable("##mt", int(roads.size()) + 1, ImGuiTableFlags_Borders)) return false;
  ImGui::TableSetupColumn("from \\ to");
  char label[32];
  for (uint32_t r : roads) {
    std::snprintf(label, sizeof label, "%u", r);
    ImGui::TableSetupColumn(label);
  }
  ImGui::TableHeadersRow();
  for (size_t i = 0; i < roads.size(); ++i) {
    ImGui::PushID(int(i));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::Text("%u", roads[i]);
    for (size_t j = 0; j < roads.size(); ++j) {
      ImGui::TableNextColumn();
      // Together with the row's ID this gives every "##m" checkbox an ID of its own.
      ImGui::PushID(int(j));
      // A local copy that the checkbox flips, so the call below receives the new state. The
      // diagonal is included: a road's movement back into itself can be allowed or banned too.
      bool allowed = e.network.findNode(f.node)->turnAllowed(roads[i], roads[j]);
      if (ImGui::Checkbox("##m", &allowed))
        changed |= junctionSetMovement(e, f.node, roads[i], roads[j], allowed);
      ImGui::PopID();
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
  return changed;
}

bool jeSimplePlan(Editor& e, const JeFrame& f) {
  bool changed = false;
  separatorText("Simple signal plan");
  if (e.network.findNode(f.node)->phases.empty())
    ImGui::TextDisabled("%s", "Default: one 25 s phase per approach, in turn.");
  if (ImGui::Button("One phase per approach"))
    changed |= junctionPhasesPerApproach(e, f.node, f.arms);
  ImGui::SameLine();
  if (ImGui::Button("Add phase")) changed |= junctionAddPhase(e, f.node);
  // Removal waits until the loop is over. Erasing the first of three phases inside it would leave
  // two, and the loop would still go on to index 2.
  int32_t removal = -1;
  // Counted after the two buttons above, so that phases they add or replace are drawn in this same
  // frame.
  const size_t count = e.network.findNode(f.node)->phases.size();
  for (size_t i = 0; i < count; ++i) {
    ImGui::PushID(int(i));
    ImGui::Text("Phase %d", int(i) + 1);
    ImGui::SameLine();
    const int32_t phase = int32_t(i);
    changed |= jePhaseTime(e, f.node, phase, &SignalPhase::green, "##g", 0.2f, 1.0f, 300.0f,
                           "green %.0f s");
    ImGui::SameLine();
    changed |= jePhaseTime(e, f.node, phase, &SignalPhase::yellow, "##y", 0.1f, 0.0f, 20.0f,
                           "amber %.0f s");
    ImGui::SameLine();
    changed |=
        jePhaseTime(e, f.node, phase, &SignalPhase::allRed, "##r", 0.1f, 0.0f, 20.0f, "red %.0f s");
    ImGui::SameLine();
    if (ImGui::SmallButton("x")) removal = int32_t(i);
    for (const JunctionArm& arm : f.arms) {
      // An arm without arriving lanes has no traffic to give a green light to.
      if (arm.lanesIn.empty()) continue;
      // Looked up again for each arm, because the checkbox of the arm before may have changed the
      // phase's list.
      const std::vector<uint32_t>& roads = e.network.findNode(f.node)->phases[i].roads;
      bool on = std::find(roads.begin(), roads.end(), arm.road) != roads.end();
      char label[32];
      std::snprintf(label, sizeof label, "%u", arm.road);
      if (ImGui::Checkbox(label, &on))
        changed |= junctionSetPhaseRoad(e, f.node, int32_t(i), arm.road, on);
      ImGui::SameLine();
    }
    ImGui::NewLine();
    // Tested on the live phase after its checkboxes, so a tick made in this frame already counts
    // in the warning.
    const int32_t crossings =
        crossingsGreenTogether(e.network.findNode(f.node)->phases[i], f.active, f.conflicts);
    if (crossings > 0)
      ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.36f, 1.0f),
                         "   %d crossing connection(s) are green together in this phase",
                         crossings);
    ImGui::PopID();
  }
  if (removal >= 0) changed |= junctionRemovePhase(e, f.node, removal);
  // A cycle is the sum of all phases with their three times: two phases of 25 s green, 3 s amber
  // and 2 s red make 60 s. With no phases it stays 0 and no line is shown.
  float cycle = 0.0f;
  for (const SignalPhase& p : e.network.findNode(f.node)->phases)
    cycle += p.green + p.yellow + p.allRed;
  if (cycle > 0.0f) ImGui::TextDisabled("Cycle %.0f s", double(cycle));
  return changed;
}

bool jePane(Editor& e, const JeFrame& f) {
  bool changed = false;
  // Indexed by the conflict kind. The range check below keeps any other kind from writing outside
  // the array.
  int32_t counts[3] = {0, 0, 0};
  for (const LaneConflict& k : f.conflicts)
    if (k.kind >= 0 && k.kind < 3) ++counts[k.kind];
  ImGui::Text("%d approaches, %d lane connections", int(f.arms.size()), int(f.active.size()));
  ImGui::TextDisabled("Conflict points: %d crossing, %d merging, %d diverging",
                      counts[ConflictCrossing], counts[ConflictMerge], counts[ConflictDiverge]);

  separatorText("Control");
  const int32_t control = e.network.findNode(f.node)->control;
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##control", junctionControlName(control))) {
    for (int32_t c = 0; c < kJeControlCount; ++c)
      if (ImGui::Selectable(junctionControlName(c), c == control))
        changed |= junctionSetControl(e, f.node, c);
    ImGui::EndCombo();
  }
  changed |= jeApproaches(e, f);
  changed |= jeConnections(e, f);
  // The movement table is offered in automatic mode only. The mode is read afresh, as
  // jeConnections may just have switched it.
  if (!e.network.findNode(f.node)->manualLinks) changed |= jeMovements(e, f);
  if (e.network.findNode(f.node)->control == ControlSignals) {
    changed |= e.uiSignalProgram(f.node, f.arms);
    // Looked up and checked again after uiSignalProgram, which may have edited the node. The
    // simple plan is hidden while the node's program is enabled.
    const Node* n = e.network.findNode(f.node);
    if (n && !n->program.enabled) changed |= jeSimplePlan(e, f);
  }
  return changed;
}

}  // namespace

void Editor::uiJunctionEditor() {
  JunctionEditorState& st = junctionEditor;
  if (st.node == 0) return;
  // The node can disappear while the window is open. Clearing the id then closes the window
  // instead of leaving it on a missing junction.
  if (!network.findNode(st.node)) {
    st.node = 0;
    return;
  }
  char title[64];
  // ImGui takes the window's ID from ### onwards, so the title can name another junction while the
  // window keeps its place and size.
  std::snprintf(title, sizeof title, "Junction %u###junctioned", st.node);
  ImGui::SetNextWindowSize(ImVec2(940.0f, 620.0f), ImGuiCond_FirstUseEver);
  bool open = true;
  const bool shown = beginWindow(title, &open);
  if (!open) st.node = 0;
  // End is called on this path as well, because ImGui needs it for every window begun, even one
  // that is closed or collapsed.
  if (!open || !shown) {
    ImGui::End();
    return;
  }
  // Through the frame's own upkeep, so the rebuild counts as an edit.
  updateGeometry(*this, ImGui::IsMouseDown(ImGuiMouseButton_Left));

  JeFrame f;
  f.node = st.node;
  f.arms = junctionArms(network, geoCache, f.node);
  // This pointer is used only before the canvas and the pane run, since their edits could
  // invalidate it.
  const Node* node = network.findNode(f.node);
  f.connections = laneConnections(network, geoCache, f.node, !node->manualLinks, false);
  for (size_t i = 0; i < f.connections.size(); ++i)
    if (f.connections[i].active) {
      f.active.push_back(f.connections[i]);
      f.activeIndex.push_back(int32_t(i));
    }
  f.conflicts = findConflicts(f.active);

  bool changed = false;
  const float pane = junctionPaneWidth(*node);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The plan gets what the pane and the gap leave, but at least 300 px. With 900 available, a pane
  // of 330 and a gap of 8 it is 562 px; with 500 available it would be 162 and is raised to 300.
  const float planWidth = std::max(ImGui::GetContentRegionAvail().x - pane - spacing, 300.0f);
  ImGui::BeginChild("##plan", ImVec2(planWidth, 0.0f), true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // The canvas comes first and may already edit the junction. The pane then still lists this
  // frame's snapshot, and the next frame gathers a new one.
  changed |= junctionPlanCanvas(*this, f.node, f.arms, f.connections, f.active, f.activeIndex,
                                f.conflicts);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##controls", ImVec2(0.0f, 0.0f), false);
  changed |= jePane(*this, f);
  ImGui::EndChild();
  // Called once for all edits of the frame, after both panes have finished with the snapshot, and
  // only if the node still exists.
  if (changed && network.findNode(f.node)) junctionEdited(*this, f.node);
  ImGui::End();
}

}  // namespace tarvane
