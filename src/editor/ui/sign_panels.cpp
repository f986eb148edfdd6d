// The sign view of the Inspector and the Signs mode's palette. Every edit
// records its undo step first: combos and boxes when changed, sliders and
// drags in the frame they start.
#include <imgui.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/inspector.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/value_fields.h"
#include "kit/ui/widgets.h"
#include "model/catalog.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

// Gives the order of the palette's sections. The names are compared with each kind's category, so
// they must match it exactly; a kind whose category is not listed here does not appear in the
// palette.
constexpr const char* kSignCategories[] = {"Priority",    "Speed",   "Prohibition", "Instruction",
                                           "Information", "Warning", "Signals"};

unsigned signAtlas(const Renderer* renderer) {
  return renderer ? unsigned(renderer->signAtlasTexture) : 0u;
}

bool validSignKind(int32_t kind) { return kind >= 0 && kind < int32_t(signKinds().size()); }

}  // namespace

void Editor::uiSignSection(uint32_t id) {
  const Sign* found = network.findSign(id);
  if (!found || !validSignKind(found->kind)) return;
  // The widgets edit this copy, and the map changes only through the edit functions, which leaves
  // room for the undo step before each change.
  Sign sign = *found;
  const std::vector<SignKind>& kinds = signKinds();
  const SignKind& row = kinds[size_t(sign.kind)];

  separatorText("Sign");
  signButton(signAtlas(renderer), sign.kind, sign.value, 72.0f, false, nullptr);
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImGui::TextUnformatted(row.name.c_str());
  ImGui::TextDisabled("OpenDRIVE %s / %s (DE)", row.odrType.c_str(), row.odrSubtype.c_str());
  ImGui::TextDisabled("Road %u", sign.road);
  ImGui::EndGroup();

  // Captures the copy by reference, so it writes the values the sign has when it is called, not
  // those from when it was made.
  const auto write = [&] { setSignFields(*this, id, sign, true); };
  if (ImGui::BeginCombo("Type", row.name.c_str())) {
    for (int32_t k = 0; k < int32_t(kinds.size()); ++k) {
      ImGui::PushID(k);
      // Choosing the kind the sign already has does nothing, so it leaves no empty undo step.
      if (ImGui::Selectable(kinds[size_t(k)].name.c_str(), k == sign.kind) && k != sign.kind) {
        setSignKind(*this, id, k);
        // Keeps the copy in step with the map for the rest of the frame. The name and the limit
        // field still follow the old row until the next one.
        sign.kind = k;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (row.hasValue) {
    // The slider works in whole km/h, so a stored 49.6 shows as 50. The rounded number reaches the
    // sign only when the slider is moved.
    int32_t limit = int32_t(std::lround(sign.value));
    editField(*this, sliderInt("Limit (km/h)", &limit, 10, 130, "%d"), [&] {
      sign.value = limitFromSlider(limit);
      write();
    });
  }
  // The road's length is the slider's upper end, so without built geometry for the road there is
  // no slider.
  if (const RoadGeo* geo = geoCache.findRoad(sign.road))
    editField(*this, sliderFloat("Along the road", &sign.s, 0.0f, geo->curve.length, "%.1f m"),
              write);
  editField(*this, dragFloat("Offset from centre", &sign.lateral, 0.05f, -60.0f, 60.0f, "%.2f m"),
            write);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", "Positive: right of the road (looking from its start to its end).");
  bool forward = sign.facing > 0;
  if (ImGui::Checkbox("For traffic driving start -> end", &forward)) {
    sign.facing = forward ? 1 : -1;
    setSignFacing(*this, id, sign.facing);
  }
  if (ImGui::Button("Delete sign")) {
    // The sign no longer exists after this, so nothing further may be drawn or written for the id.
    deleteItem(ItemRef{ItemSign, id, -1});
    return;
  }
}

void Editor::uiSignPalette() {
  const std::vector<SignKind>& kinds = signKinds();
  // Six tiles and the five gaps of 4 pixels between them fill the row: 320 pixels give tiles of
  // 50. Rounding down keeps the sixth from running over the edge.
  const float tile = std::floor((ImGui::GetContentRegionAvail().x - 20.0f) / 6.0f);
  for (const char* category : kSignCategories) {
    separatorText(category);
    int32_t column = 0;
    for (int32_t k = 0; k < int32_t(kinds.size()); ++k) {
      if (kinds[size_t(k)].category != category) continue;
      // Counts only the tiles of this category, while k runs over the whole catalogue, so every
      // section starts on a line of its own.
      if (column % 6 != 0) ImGui::SameLine(0.0f, 4.0f);
      ++column;
      const std::string tip = signTooltip(kinds[size_t(k)]);
      if (signButton(signAtlas(renderer), k, signValue, tile, k == signKind, tip.c_str()))
        signKind = k;
    }
  }
  if (validSignKind(signKind) && kinds[size_t(signKind)].hasValue) {
    separatorText("Limit");
    const std::vector<int32_t>& values = speedLimitChoices();
    const ImVec4 hovered = ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered];
    for (size_t i = 0; i < values.size(); ++i) {
      if (i % 7 != 0) ImGui::SameLine(0.0f, 3.0f);
      // Taken before the button, whose click changes signValue. Testing again afterwards could pop
      // a colour that was never pushed.
      const bool current = std::fabs(float(values[i]) - signValue) < 0.5f;
      if (current) ImGui::PushStyleColor(ImGuiCol_Button, hovered);
      const std::string label = std::to_string(values[i]);
      if (ImGui::Button(label.c_str(), ImVec2(38.0f, 0.0f))) signValue = float(values[i]);
      if (current) ImGui::PopStyleColor();
    }
    ImGui::TextDisabled("%s", "km/h");
  }
  separatorText("Placing");
  ImGui::TextWrapped("%s",
                     "Click beside a road. The sign stands on the side you click and faces the "
                     "traffic driving on that side.");
  ImGui::Checkbox("Face the other direction (R)", &signFlip);
  ImGui::TextDisabled("%s", "Signs are exported to OpenDRIVE as signals (country DE).");
}

}  // namespace tarvane
