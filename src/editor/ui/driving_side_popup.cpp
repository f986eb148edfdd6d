// The question after a change of driving side: swap the roads' lanes too?
#include <imgui.h>

#include "editor/country_change.h"
#include "editor/editor.h"
#include "kit/ui/widgets.h"

namespace tarvane {

namespace {

// OpenPopup and BeginPopupModal find each other by this name, so both must use the same one.
constexpr const char* kDrivingSidePopup = "Driving side";

}  // namespace

void Editor::uiDrivingSidePopup() {
  // The flag is a one-time request from elsewhere. It is cleared at once, so the question is not
  // opened again in the next frame.
  if (drivingSidePrompt) {
    drivingSidePrompt = false;
    ImGui::OpenPopup(kDrivingSidePopup);
  }
  // EndPopup may only follow a true result, hence the early return.
  if (!ImGui::BeginPopupModal(kDrivingSidePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return;
  ImGui::TextUnformatted(drivingSideLine(network.country));
  ImGui::TextDisabled("%s",
                      "The roads already on the map keep their lanes as they are. Swap them to "
                      "the other side as well?");
  if (iconButton("swap", 32, "Swap every road's lanes", ImVec2(0.0f, 0.0f), ButtonAccent)) {
    swapDrivingSide(*this);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Only closes the question; the lanes stay as they are.
  if (iconButton("keep", 16, "Keep them", ImVec2(0.0f, 0.0f), ButtonPlain))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace tarvane
