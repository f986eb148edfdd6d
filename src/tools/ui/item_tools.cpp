// The Decals, Signs and Prop tools and the arrow-key nudge: read the
// interface library's keys and buttons for the windowless frames.
#define GLFW_INCLUDE_NONE
#include "editor/item_tools.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/editor.h"
#include "kit/ui/imgui_layer.h"

namespace tarvane {

namespace {

ItemToolInput readItemToolInput(bool turnRepeats) {
  const ImGuiIO& io = ImGui::GetIO();
  ItemToolInput in;
  in.turnKey = keyPressed(GLFW_KEY_R, turnRepeats);
  in.shift = io.KeyShift;
  in.alt = io.KeyAlt;
  in.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  in.leftDown = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  return in;
}

}  // namespace

void Editor::decalToolInput() { decalToolFrame(*this, readItemToolInput(true)); }

void Editor::signToolInput() { signToolFrame(*this, readItemToolInput(false)); }

void Editor::propToolInput() { propToolFrame(*this, readItemToolInput(false)); }

void Editor::nudgeSelection() {
  const ImGuiIO& io = ImGui::GetIO();
  NudgeKeys keys;
  keys.up = keyPressed(GLFW_KEY_UP, true);
  keys.down = keyPressed(GLFW_KEY_DOWN, true);
  keys.left = keyPressed(GLFW_KEY_LEFT, true);
  keys.right = keyPressed(GLFW_KEY_RIGHT, true);
  keys.shift = io.KeyShift;
  keys.cmd = io.KeyCtrl || io.KeySuper;
  // With keyboard navigation on, the arrows move the interface's focus.
  keys.navHoldsKeyboard =
      (io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0 && io.WantCaptureKeyboard;
  nudgeFrame(*this, keys);
}

}  // namespace tarvane
