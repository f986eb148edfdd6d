// The road's "On its line" section: which boundary stays put on the road's
// line, and how far the whole cross-section is shifted off it.
#include <imgui.h>

#include <cmath>
#include <string>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/value_fields.h"

namespace tarvane {

namespace {

// Draws the controls for a road's pinned boundary: a combo chooses it, a drag field shifts the
// cross-section, and a button puts the boundary back on the line. Changes go through editing
// functions by road id, and later reads find the road again by id, so they show its current state.
void roadPinTip(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

}  // namespace

void Editor::uiRoadPinSection(uint32_t id) {
  Road* road = network.findRoad(id);
  if (!road) return;
  separatorText("On its line");
  const int32_t pin = road->profile.pin;
  const int32_t count = int32_t(road->profile.lanes.size());
  const std::string current = "Pinned: " + boundaryName(road->profile, pin);
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::BeginCombo("##pin", current.c_str())) {
    // Boundaries run from -1 to the lane count, both included: three lanes give five entries.
    for (int32_t i = -1; i <= count; ++i) {
      const std::string name = boundaryName(network.findRoad(id)->profile, i);
      if (ImGui::Selectable(name.c_str(), i == pin) && i != pin) setRoadPin(*this, id, i);
    }
    ImGui::EndCombo();
  }
  roadPinTip(
      "The boundary that stays where it is on the road's line when lanes change width or are added "
      "or removed.\nPin the edge two roads share (say, a sidewalk's outer edge) to keep them lined "
      "up while you edit.");

  const ImGuiStyle& style = ImGui::GetStyle();
  float v = network.findRoad(id)->profile.pinnedOffset();
  // Leaves room for the button on the same row: its text, its padding on both sides and the gap
  // between the items.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("On the line").x -
                          2.0f * style.FramePadding.x - style.ItemSpacing.x);
  editField(*this, dragFloat("##shift", &v, 0.02f, -60.0f, 60.0f, "shifted %+.2f m (+ right)"),
            [&] { shiftRoadPin(*this, id, v, true); });
  roadPinTip(
      "Moves the whole cross-section sideways off the road's line (its points and curve stay).");
  ImGui::SameLine();
  // Offsets under 1 mm count as on the line: 0.0004 disables the button, 0.02 does not.
  ImGui::BeginDisabled(std::fabs(network.findRoad(id)->profile.pinnedOffset()) < 0.001f);
  if (ImGui::Button("On the line")) putRoadOnLine(*this, id);
  ImGui::EndDisabled();
  roadPinTip("The pinned boundary exactly on the road's line.");
}

}  // namespace tarvane
