// The mouse and keys of the Piers, Barriers, Tunnels and Traffic tools,
// handed to the Editor.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/editor.h"
#include "editor/infrastructure_tool.h"
#include "kit/ui/imgui_layer.h"

namespace tarvane {

void Editor::infrastructureToolInput() {
  if (tool == ToolTraffic) {
    if (infrastructure.routesMode) {
      routeToolInput();
      return;
    }
    if (directionToolInput()) return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  InfraToolInput in;
  in.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  in.mods = io.KeyShift || io.KeyCtrl || io.KeySuper;
  in.escape = keyPressed(GLFW_KEY_ESCAPE, false);
  infrastructureToolFrame(*this, in);
}

}  // namespace tarvane
