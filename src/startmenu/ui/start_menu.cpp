#include "startmenu/ui/start_menu.h"

#include <imgui.h>

namespace tarvane {

AppAction StartMenu::draw(const MenuState&) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;
  ImGui::Begin("##start", nullptr, flags);
  ImGui::SetCursorPos(ImVec2(48.0f, 40.0f));
  ImGui::SetWindowFontScale(3.0f);
  ImGui::TextUnformatted("Tarvane");
  ImGui::SetWindowFontScale(1.0f);
  if (!toastText_.empty() && ImGui::GetTime() < toastUntil_) {
    ImGui::SetCursorPosX(48.0f);
    const ImVec4 colour =
        toastError_ ? ImVec4(1.0f, 0.42f, 0.38f, 1.0f) : ImVec4(0.85f, 0.88f, 0.92f, 1.0f);
    ImGui::TextColored(colour, "%s", toastText_.c_str());
  }
  ImGui::End();
  return {};
}

void StartMenu::toast(const std::string& text, bool error) {
  toastText_ = text;
  toastError_ = error;
  toastUntil_ = ImGui::GetTime() + 6.0;
}

}  // namespace tarvane
