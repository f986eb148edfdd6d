// The Lanes tool's mouse and keys of one frame, handed to the Editor.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/editor.h"
#include "editor/lanes_tool.h"
#include "kit/ui/imgui_layer.h"

namespace tarvane {

void Editor::laneToolInput() {
  const ImGuiIO& io = ImGui::GetIO();
  LaneToolInput in;
  in.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  in.leftDown = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  in.mods = io.KeyShift || io.KeyCtrl || io.KeySuper;
  in.alt = io.KeyAlt;
  in.escape = keyPressed(GLFW_KEY_ESCAPE, false);
  in.backspace = keyPressed(GLFW_KEY_BACKSPACE, true);
  in.enter = keyPressed(GLFW_KEY_ENTER, false);
  laneToolFrame(*this, in);
}

}  // namespace tarvane
