#include "kit/ui/imgui_layer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <vector>

namespace tarvane {

// The script's key table holds the window library's numbers.
static_assert(GLFW_KEY_ESCAPE == 256 && GLFW_KEY_ENTER == 257 && GLFW_KEY_F1 == 290 &&
              GLFW_KEY_LEFT == 263 && GLFW_KEY_KP_0 == 320 && GLFW_KEY_A == 'A');

void checkInterfaceVersion() { IMGUI_CHECKVERSION(); }

void setFontScale(float scale) { ImGui::GetIO().FontGlobalScale = scale; }

bool keyPressedOnce(int32_t glfwKey) { return ImGui::IsKeyPressed(glfwKey, false); }

bool keyPressed(int32_t glfwKey, bool repeat) { return ImGui::IsKeyPressed(glfwKey, repeat); }

bool keyDown(int32_t glfwKey) { return ImGui::IsKeyDown(glfwKey); }

bool ctrlHeld() { return ImGui::GetIO().KeyCtrl; }

bool shiftHeld() { return ImGui::GetIO().KeyShift; }

bool cmdHeld() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeyCtrl || io.KeySuper;
}

bool modalPopupOpen() {
  // Also a modal drawn later in the frame than the question: it was drawn
  // in the previous one.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiPopupData& popup : g.OpenPopupStack)
    if (popup.Window && (popup.Window->Flags & ImGuiWindowFlags_Modal) &&
        (popup.Window->Active || popup.Window->WasActive))
      return true;
  return false;
}

void separatorText(const char* label) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  ImGui::Dummy(ImVec2(0.0f, 3.0f));
  ImGui::TextUnformatted(label);
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const float x = max.x + style.ItemSpacing.x;
  const float y = (min.y + max.y) * 0.5f;
  if (x < right)
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, y), ImVec2(right, y),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 3.0f);
  ImGui::Dummy(ImVec2(0.0f, 3.0f));
}

namespace {

// The scales the pushed faces had before, innermost last.
std::vector<float>& pushedScales() {
  static std::vector<float> scales;
  return scales;
}

}  // namespace

void pushFont(ImFont* font, float size) {
  if (!font) font = ImGui::GetFont();
  pushedScales().push_back(font->Scale);
  // The window's text size follows the face's scale when it becomes current.
  font->Scale = size / font->FontSize;
  ImGui::PushFont(font);
}

void popFont() {
  // The scale goes back first: the face below may be this same face.
  if (!pushedScales().empty()) {
    ImGui::GetFont()->Scale = pushedScales().back();
    pushedScales().pop_back();
  }
  ImGui::PopFont();
}

void InterfaceScriptInput::mousePos(float x, float y) {
  x_ = x;
  y_ = y;
  ImGui::GetIO().MousePos = ImVec2(x, y);
}

void InterfaceScriptInput::mouseButton(int32_t button, bool down) {
  if (button < 0 || button >= 5) return;
  buttons_[button] = down;
  ImGui::GetIO().MouseDown[button] = down;
}

void InterfaceScriptInput::mouseWheel(float dy) { ImGui::GetIO().MouseWheel += dy; }

void InterfaceScriptInput::key(int32_t code, bool down) {
  ImGuiIO& io = ImGui::GetIO();
  switch (code) {
    case kModShift:
      shift_ = down;
      break;
    case kModCtrl:
      ctrl_ = down;
      break;
    case kModAlt:
      alt_ = down;
      break;
    default:
      if (code >= 0 && code < int32_t(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[code] = down;
      break;
  }
}

void InterfaceScriptInput::apply() {
  ImGuiIO& io = ImGui::GetIO();
  if (x_ >= 0.0f) io.MousePos = ImVec2(x_, y_);
  for (int i = 0; i < 5; ++i) io.MouseDown[i] = io.MouseDown[i] || buttons_[i];
  // As the back end derives them, plus what the script holds.
  io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT] || shift_;
  io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL] || ctrl_;
  io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT] || alt_;
}

}  // namespace tarvane
