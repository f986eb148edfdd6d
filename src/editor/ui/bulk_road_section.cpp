// The Inspector's section for several selected roads: one road's lanes or
// one speed limit on all of them, copying and reversing them together.
#include <imgui.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/value_fields.h"
#include "model/country.h"

namespace tarvane {

// Sections of other panels the Inspector shows.
void Editor::uiBulkRoadSection() {
  const std::vector<uint32_t> roads = roadsToCopy();
  if (roads.size() < 2) return;
  separatorText((std::to_string(roads.size()) + " roads selected").c_str());
  const uint32_t reference =
      selected.kind == ItemRoad && network.findRoad(selected.id) ? selected.id : roads.front();
  if (const Road* ref = network.findRoad(reference)) {
    if (ImGui::Button("Give them all this road's lanes")) {
      std::vector<uint32_t> others;
      for (uint32_t id : roads)
        if (id != reference) others.push_back(id);
      const Profile profile = ref->profile;
      applyLanes(profile, others);
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Road %u's cross-section (lanes, widths, types, markings, speed limits) on every "
          "selected road.",
          reference);
  }
  ImGui::SetNextItemWidth(110.0f);
  dragFloat("##bulkspeed", &bulkSpeed, 1.0f, 0.0f, 200.0f, withSpeedUnit("%.0f km/h").c_str());
  ImGui::SameLine();
  if (ImGui::Button("Set the speed limit")) setBulkSpeed(*this, roads, bulkSpeed);
  if (ImGui::Button("Copy them")) copyRoads();
  ImGui::SameLine();
  if (ImGui::Button("Reverse them all")) reverseRoads(*this, roads);
}

}  // namespace tarvane
