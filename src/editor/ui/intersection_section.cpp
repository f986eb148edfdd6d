// The Inspector's view of a node where three or more road ends meet.
#include <imgui.h>

#include <string>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "editor/intersection_panel.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"
#include "kit/ui/value_fields.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// Indexed by control number, in the order of junctionControlName. The loop over six controls reads
// one entry for each, so a new control needs a tip here.
constexpr const char* kControlTips[6] = {
    "Stop lines where enabled on each road; turn arrows.",
    "Traffic signals on every approach, stop lines, turn arrows.",
    "Every approach stops: stop line and STOP text.",
    "Dashed give-way lines instead of stop lines.",
    "No stop lines or arrows (e.g. quiet residential streets).",
    "Circular carriageway with a central island; entries give way.",
};

void junctionMarkingRow(Editor& e, uint32_t node, const char* label, int32_t kind) {
  // The rows share the labels On and Off; the kind in the id keeps their buttons apart.
  ImGui::PushID(kind);
  ImGui::TextUnformatted(label);
  ImGui::SameLine(140.0f * interfaceScale());
  if (ImGui::SmallButton("On")) setApproachMarking(e, node, kind, true);
  ImGui::SameLine();
  if (ImGui::SmallButton("Off")) setApproachMarking(e, node, kind, false);
  ImGui::PopID();
}

}  // namespace

// Reads the node passed in just for its id and control. From then on it looks the node up by id
// after edits, because an edit may have moved or removed it.
void Editor::uiIntersectionSection(Node& node) {
  const uint32_t id = node.id;
  ImGui::Text("Intersection #%u", id);
  ImGui::SameLine();
  ImGui::TextDisabled("%d roads meet here", network.nodeDegree(id));

  separatorText("Control");
  const int32_t current = node.control;
  for (int32_t c = 0; c < 6; ++c) {
    if (ImGui::RadioButton(junctionControlName(c), current == c)) setJunctionControl(*this, id, c);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kControlTips[c]);
    // Sets the controls out in pairs: after 0, 2 and 4 the next button joins the line, and after
    // 1, 3 and 5 a new line begins.
    if (c % 2 == 0) ImGui::SameLine(160.0f * interfaceScale());
  }
  Node* n = network.findNode(id);
  if (!n) return;

  separatorText("Shape");
  // Tests the control as it stands after the buttons above, so choosing a roundabout brings up its
  // sliders in the same frame.
  if (n->control == ControlRoundabout) {
    float ring = n->roundaboutRadius;
    editField(*this, sliderFloat("Ring radius", &ring, kRingMin, kRingMax, "%.1f m"),
              [&] { setJunctionRadius(*this, id, RadiusRing, ring, true); });
    // Read again so that the island's value and upper limit come from the node as the ring edit
    // left it.
    n = network.findNode(id);
    float island = n->islandRadius;
    editField(*this,
              sliderFloat("Island radius", &island, kIslandMin, islandRadiusMax(*n), "%.1f m"),
              [&] { setJunctionRadius(*this, id, RadiusIsland, island, true); });
    n = network.findNode(id);
    // May be null when no mesh is cached for the junction, so it is tested before its capped roads
    // are read.
    const JunctionMesh* mesh = geoCache.findJunction(id);
    ImGui::TextDisabled("%s", carriagewayText(*n, mesh).c_str());
    const std::string builtAt = builtAtText(*n, mesh);
    if (!builtAt.empty()) ImGui::TextDisabled("%s", builtAt.c_str());
    if (mesh && !mesh->cappedRoads.empty()) {
      ImGui::PushStyleColor(ImGuiCol_Text, themeColours().warning);
      ImGui::TextWrapped("%s", shortApproachText(mesh->cappedRoads.size()).c_str());
      ImGui::PopStyleColor();
    }
  } else {
    float corner = n->cornerRadius;
    editField(*this, sliderFloat("Corner radius", &corner, 0.0f, 40.0f, "%.1f m"),
              [&] { setJunctionRadius(*this, id, RadiusCorner, corner, true); });
  }
  n = network.findNode(id);
  vec3 pos = n->pos;
  editField(*this, dragFloat3("Position", &pos.x, 0.1f, 0.0f, 0.0f, "%.3f"),
            [&] { setJunctionPosition(*this, id, pos, true); });

  separatorText("All approaches");
  // Fetched again since the edits above may have changed the node. It only decides the wording of
  // the second row: yield and roundabout call the lines give-way lines, but the kind set is 1 in
  // both cases.
  const int32_t control = network.findNode(id)->control;
  junctionMarkingRow(*this, id, "Crosswalks", 0);
  junctionMarkingRow(
      *this, id,
      control == ControlYield || control == ControlRoundabout ? "Give-way lines" : "Stop lines", 1);
  junctionMarkingRow(*this, id, "Turn arrows", 2);

  separatorText("Actions");
  if (ImGui::Button("Select approach points")) selectApproachPoints(*this, id);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      "Select this intersection and its neighbouring points, e.g. to raise the "
                      "whole junction.");
  if (ImGui::Button("Snap to terrain")) snapJunctionToTerrain(*this, id);
  ImGui::SameLine();
  if (ImGui::Button("Detach roads")) detachRoadsAt(*this, id);
  ImGui::SameLine();
  // Acts on the editor's selection rather than on this id, and comes last, so nothing here reads
  // the node afterwards.
  if (ImGui::Button("Delete")) deleteSelection();
}

}  // namespace tarvane
