// The Inspector while the Traffic tool is active: conflicts at the selected
// nodes, the junctions' control, turns and signals, and the selected roads'
// lane directions and speed limits.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "editor/traffic.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "model/country.h"
#include "model/enums.h"

namespace tarvane {

namespace {

const ImVec4 kConflictHere(1.0f, 0.45f, 0.40f, 1.0f);
// Control kinds run from 0 to 5; the combo passes the index itself as the kind.
constexpr int32_t kControlCount = 6;
// Indexed by a lane's direction plus one: -1 is B to A, 0 none, 1 A to B.
constexpr const char* kLaneDirectionItems[3] = {"B to A", "none", "A to B"};

// Asks about the last item, so it must directly follow the widget it belongs to. Callers pass 0
// for a node or road that does not apply and -1 for no lane. The highlight is cleared at the start
// of each frame's panel.
void hoverHighlight(Editor& e, uint32_t kind, uint32_t node, uint32_t road, uint32_t toRoad,
                    int32_t lane) {
  if (ImGui::IsItemHovered()) e.trafficHighlight = TrafficHighlight{kind, node, road, toRoad, lane};
}

// The conflicts at the selected nodes; false when a fix was carried out.
bool conflictsHere(Editor& e) {
  // Goes through every lane flow issue and shows those whose node is selected. The heading comes
  // with the first match, so without conflicts nothing is drawn.
  const std::vector<LaneFlowIssue>& issues = e.laneFlowCache();
  bool first = true;
  for (size_t j = 0; j < issues.size(); ++j) {
    if (std::find(e.traffic.nodes.begin(), e.traffic.nodes.end(), issues[j].node) ==
        e.traffic.nodes.end())
      continue;
    if (first) separatorText("Conflicts here");
    first = false;
    // Findings are matched to issues by index, and their list may be shorter. An issue without a
    // finding shows its own message and offers no fixes; a finding with an empty message borrows
    // the issue's.
    const Finding* finding =
        j < e.traffic.flowFindings.size() ? &e.traffic.flowFindings[j] : nullptr;
    const std::string& text =
        finding && !finding->message.empty() ? finding->message : issues[j].message;
    ImGui::PushStyleColor(ImGuiCol_Text, kConflictHere);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
    if (!finding) continue;
    // A copy, so the loop does not depend on the editor's own list while fixButton runs.
    const std::vector<FixAction> fixes = finding->fixes;
    for (size_t k = 0; k < fixes.size(); ++k) {
      if (fixes[k].kind == 0) continue;
      // Gives each fix its own id as long as a finding has no more than 16: issue 2, fix 3 gives
      // 35.
      ImGui::PushID(int(j * 16 + k));
      const bool pressed = e.fixButton(fixes[k], "fx", false);
      ImGui::PopID();
      // Stop at once: after a fix, the issues and findings held here may no longer describe the
      // network.
      if (pressed) return false;
    }
  }
  return true;
}

// Draws one checkbox for each ordered pair of roads at the node, U-turns on the diagonal. Three
// roads make four columns, the first for the row names, and nine boxes.
void movementMatrix(Editor& e, uint32_t node) {
  const std::vector<uint32_t> roads = e.network.roadsAtNode(node);
  separatorText("Allowed movements");
  ImGui::TextDisabled("%s", "Rows: from; columns: to (road numbers)");
  // A negative position turns text wrapping off, so the narrow cells do not break their labels.
  // The matching pop stands outside the table's if because the push happens even when the table is
  // not shown.
  ImGui::PushTextWrapPos(-1.0f);
  if (ImGui::BeginTable("moves", int(roads.size()) + 1,
                        ImGuiTableFlags_BordersInner | ImGuiTableFlags_BordersOuter |
                            ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("from \\ to");
    for (const uint32_t t : roads) {
      ImGui::TableNextColumn();
      ImGui::Text("#%u", t);
    }
    for (const uint32_t r : roads) {
      ImGui::PushID(int(r));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::Text("#%u", r);
      hoverHighlight(e, HighlightApproach, node, r, 0, -1);
      for (const uint32_t t : roads) {
        ImGui::TableNextColumn();
        // Every box has the same label, so the row's and the column's road numbers together make
        // its id unique.
        ImGui::PushID(int(t));
        // Looked up for each cell, since a tick in an earlier cell may have changed the network.
        // If the node is gone the box shows as not allowed.
        const Node* n = e.network.findNode(node);
        bool allowed = n && n->turnAllowed(r, t);
        // Checkbox has already flipped the value, so what is passed on is the new state.
        if (ImGui::Checkbox("##m", &allowed)) setMovementAllowed(e, node, r, t, allowed);
        if (ImGui::IsItemHovered()) {
          if (r == t)
            ImGui::SetTooltip("%s", "U-turn");
          else
            ImGui::SetTooltip("From road #%u into road #%u", r, t);
        }
        hoverHighlight(e, HighlightMovement, node, r, t, -1);
        ImGui::PopID();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopTextWrapPos();
}

// The simple signal plan of the node; true when it changed.
bool simpleSignalPlan(Editor& e, uint32_t node) {
  // The node must exist, as its lookups are used without a test; trafficIntersections checks that
  // just before. The result covers the phase times and the cycle offset. Adding or removing a
  // phase and ticking a road do not set it.
  separatorText("Signal plan");
  if (ImGui::SmallButton("Program the signals (stages, pedestrian phase, detectors)...")) {
    e.openJunctionEditor(node);
    return false;
  }
  if (e.network.findNode(node)->phases.empty())
    ImGui::TextDisabled("%s", "Default: one 25 s phase per approach, in turn.");
  bool changed = false;
  // A removal waits until the loop is over. Done inside, it would shift the later phases while
  // their rows are still being drawn.
  int32_t removal = -1;
  const std::vector<uint32_t> roads = e.network.roadsAtNode(node);
  for (size_t i = 0; i < e.network.findNode(node)->phases.size(); ++i) {
    ImGui::PushID(int(i));
    ImGui::Text("Phase %d", int(i) + 1);
    ImGui::SameLine();
    if (ImGui::SmallButton("remove")) removal = int32_t(i);
    // One row of the table below describes one time field; the member pointer lets a single loop
    // read and write all three.
    struct Field {
      const char* label;
      float width, speed, lo, hi;
      float SignalPhase::*member;
    };
    // Green lasts at least 1 s, while yellow and all red may be 0.
    const Field fields[3] = {{"green", 80.0f, 0.2f, 1.0f, 300.0f, &SignalPhase::green},
                             {"yellow", 70.0f, 0.1f, 0.0f, 20.0f, &SignalPhase::yellow},
                             {"all red", 70.0f, 0.1f, 0.0f, 20.0f, &SignalPhase::allRed}};
    for (int32_t f = 0; f < 3; ++f) {
      if (f > 0) ImGui::SameLine();
      // The field edits a copy, and setPhaseTime carries the new value to the phase.
      float v = e.network.findNode(node)->phases[i].*fields[f].member;
      ImGui::SetNextItemWidth(fields[f].width);
      // The |= does not short-circuit, so later fields are still drawn after one has changed.
      changed |= editField(
          e, dragFloat(fields[f].label, &v, fields[f].speed, fields[f].lo, fields[f].hi, "%.0f s"),
          [&] { setPhaseTime(e, node, int32_t(i), fields[f].member, v, true); });
    }
    ImGui::TextDisabled("%s", "Green for:");
    bool firstBox = true;
    for (const uint32_t road : roads) {
      const std::string label = "#" + std::to_string(road);
      // The first box always stays beside the caption; the others move to a new line when they do
      // not fit.
      if (firstBox)
        ImGui::SameLine();
      else
        sameLineIfFits(label.c_str(), true);
      firstBox = false;
      // Fetched again for each road, because ticking the previous box may have changed the phase.
      std::vector<uint32_t>& green = e.network.findNode(node)->phases[i].roads;
      bool on = std::find(green.begin(), green.end(), road) != green.end();
      if (ImGui::Checkbox(label.c_str(), &on)) setTrafficPhaseRoad(e, node, int32_t(i), road, on);
      hoverHighlight(e, HighlightApproach, node, road, 0, -1);
    }
    ImGui::PopID();
  }
  if (removal >= 0) removeTrafficPhase(e, node, removal);
  if (ImGui::Button("Add phase")) addTrafficPhase(e, node);
  // Read after a phase may have been removed or added, from a fresh lookup.
  float offset = e.network.findNode(node)->signalOffset;
  ImGui::SetNextItemWidth(100.0f);
  changed |= editField(e, dragFloat("Cycle offset", &offset, 0.2f, 0.0f, 600.0f, "%.0f s"),
                       [&] { setSignalOffset(e, node, offset, true); });
  // The cycle is the sum of all phase times: two phases of 25, 3 and 2 s make 60 s. Without phases
  // it stays 0 and the line is left out.
  float cycle = 0.0f;
  for (const SignalPhase& p : e.network.findNode(node)->phases)
    cycle += p.green + p.yellow + p.allRed;
  if (cycle > 0.0f) ImGui::TextDisabled("Cycle length %.0f s", cycle);
  return changed;
}

// Control, turns, phases, the matrix and the signals of the selected junctions.
bool trafficIntersections(Editor& e, const Node& reference) {
  // Counts all selected nodes, junctions or not. The whole-selection buttons come first; the
  // matrix and the signal plan need exactly one node.
  const bool one = e.traffic.nodes.size() == 1;
  separatorText(one ? "Intersection" : "Intersections");
  if (one && ImGui::Button("Open the Junction Editor", ImVec2(-1.0f, 0.0f))) {
    e.openJunctionEditor(e.traffic.nodes.front());
    return false;
  }
  // Both values are copied first, since reference points into the network that the widgets below
  // can change.
  const uint32_t ref = reference.id;
  const int32_t control = reference.control;
  if (ImGui::BeginCombo("Control", junctionControlName(control))) {
    for (int32_t c = 0; c < kControlCount; ++c)
      if (ImGui::Selectable(junctionControlName(c), c == control)) setTrafficControl(e, c);
    ImGui::EndCombo();
  }
  if (ImGui::Button("Allow every turn")) allowEveryTurn(e);
  ImGui::SameLine();
  if (ImGui::Button("No U-turns")) banUTurns(e);
  // Looked up again by id, so the signal buttons follow a control chosen in this same frame.
  const Node* n = e.network.findNode(ref);
  if (n && n->control == ControlSignals) {
    if (ImGui::Button("One phase per approach")) onePhasePerApproach(e);
    ImGui::SameLine();
    if (ImGui::Button("Opposite approaches together")) pairOppositeApproaches(e);
  }
  if (!one || !e.network.findNode(ref)) return false;
  movementMatrix(e, ref);
  // The matrix may have edited the node, so the earlier pointer is not used again.
  n = e.network.findNode(ref);
  if (!n || n->control != ControlSignals) return false;
  // An enabled program takes the place of the simple phases: only its summary is shown here.
  if (n->program.enabled) {
    separatorText("Signal program");
    ImGui::TextDisabled("%d groups, %d stages, cycle %.0f s, offset %.0f s",
                        int(n->program.groups.size()), n->program.stageCount(),
                        n->program.cycleLength(), n->program.offset);
    if (ImGui::Button("Edit in the Junction Editor")) e.openJunctionEditor(ref);
    return false;
  }
  // The only way this function can return true.
  return simpleSignalPlan(e, ref);
}

void roadDirections(Editor& e) {
  // The caller must make sure that at least one road is selected.
  const uint32_t first = e.traffic.roads.front();
  separatorText(e.traffic.roads.size() == 1 ? "Road direction" : "Road directions");
  const char* labels[3] = {"Two-way", "One-way A to B", "One-way B to A"};
  const int32_t choices[3] = {DirectionTwoWay, DirectionAToB, DirectionBToA};
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0) ImGui::SameLine();
    if (ImGui::Button(labels[i])) setRoadDirections(e, choices[i]);
    // However many roads are selected, hovering highlights only the first.
    hoverHighlight(e, HighlightRoad, 0, first, 0, -1);
  }
  if (ImGui::Button("Reverse every lane")) reverseEveryLane(e);
  if (e.traffic.roads.size() != 1) return;
  const Road* road = e.network.findRoad(first);
  if (!road) return;
  ImGui::TextDisabled("%s", "Lanes, left to right (looking from A to B):");
  for (size_t i = 0; i < road->profile.lanes.size(); ++i) {
    ImGui::PushID(int(i));
    const ProfileLane lane = e.network.findRoad(first)->profile.lanes[i];
    // Shifts the direction from -1..1 to the combo's 0..2, clamped so that the index stays inside
    // the list. Picking "A to B", item 2, is written back as 1.
    int item = std::clamp(lane.dir, -1, 1) + 1;
    ImGui::SetNextItemWidth(90.0f);
    if (ImGui::Combo(laneType(lane.type)->name, &item, kLaneDirectionItems, 3))
      setTrafficLaneDirection(e, first, int32_t(i), item - 1);
    hoverHighlight(e, HighlightLane, 0, first, 0, int32_t(i));
    ImGui::SameLine();
    // The click is kept until after PopID, so the early return leaves the id stack balanced.
    const bool edit = ImGui::SmallButton("edit lane");
    ImGui::PopID();
    if (edit) {
      e.editLane(first, int32_t(i));
      return;
    }
  }
}

void speedLimits(Editor& e) {
  separatorText("Speed limit");
  // The number is both the lanes' direction and the id that keeps the two rows' widgets apart.
  for (const int32_t d : {1, -1}) {
    const DirectionSpeed speed = directionSpeed(e.network, e.traffic.roads, d);
    if (!speed.any) continue;
    ImGui::PushID(d);
    const char* label = d > 0 ? "A to B" : "B to A";
    // Measured with the same text for both rows, so their fields come out equally wide.
    const float width = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("B to A").x -
                        ImGui::GetStyle().ItemInnerSpacing.x;
    // Speeds are held in km/h and edited in the display unit, as whole numbers not below 0.
    float shown = std::round(std::max(kmhToDisplay(speed.reference), 0.0f));
    const std::string unit = withSpeedUnit("%.0f km/h");
    // A format without a number makes the field show the word itself. The string in unit must
    // outlive the field, as format points into it.
    const char* format = speed.mixed ? "mixed" : speed.reference > 0.0f ? unit.c_str() : "none";
    ImGui::SetNextItemWidth(width);
    editField(e, dragFloat(label, &shown, 1.0f, 0.0f, 250.0f, format),
              [&] { writeDirectionSpeed(e, d, displayToKmh(std::max(std::round(shown), 0.0f))); });
    for (size_t k = 0; k < std::size(kSpeedPresets); ++k) {
      char text[16];
      // Only the label is converted and rounded; the click passes the preset's own km/h. Shown in
      // mph, 50 km/h would read 31 and still set 50.
      std::snprintf(text, sizeof text, "%.0f", std::round(kmhToDisplay(kSpeedPresets[k])));
      if (k > 0) sameLineIfFits(text, false);
      if (ImGui::SmallButton(text)) setDirectionSpeed(e, d, kSpeedPresets[k]);
    }
    ImGui::PopID();
  }
  ImGui::TextDisabled("%s",
                      "For every lane traffic drives in, that way along the selected roads. "
                      "Exported to OpenDRIVE (the lanes' speed records), used by scenarios and by "
                      "driving mode (its sign, the warning above it, cruise control and the "
                      "autopilot). A lane's own limit is in its Inspector.");
}

}  // namespace

void Editor::uiTrafficInspector() {
  // Starts empty each frame, so a highlight lasts only while something keeps setting it.
  trafficHighlight = TrafficHighlight{};
  if (traffic.nodes.empty() && traffic.roads.empty()) {
    ImGui::TextDisabled("%s", "Nothing selected.");
    ImGui::TextWrapped("%s", "Click intersections or roads in the viewport (Cmd/Shift adds more).");
    return;
  }
  bool changed = false;
  if (!traffic.nodes.empty()) {
    conflictsHere(*this);
    // Searched after the conflicts, so a fix made there cannot leave an old pointer in use. The
    // first selected node that still exists and is a junction speaks for the selection.
    const Node* reference = nullptr;
    for (const uint32_t id : traffic.nodes) {
      const Node* node = network.findNode(id);
      if (node && node->isJunction(network)) {
        reference = node;
        break;
      }
    }
    if (reference) {
      changed = trafficIntersections(*this, *reference);
    } else {
      separatorText(traffic.nodes.size() == 1 ? "Point" : "Points");
      ImGui::TextWrapped("%s",
                         "The arrows show which way each lane runs here. Click one to turn that "
                         "lane round, from here to the road's nearest point.");
    }
  }
  if (!traffic.roads.empty()) {
    roadDirections(*this);
    // Tested again because "edit lane" in roadDirections may have changed the selection, and
    // speedLimits works on the selected roads.
    if (!traffic.roads.empty()) speedLimits(*this);
  }
  // Called once, after everything is drawn, and only for changes reported by the signal plan.
  if (changed) finishTrafficEdit(*this);
}

}  // namespace tarvane
