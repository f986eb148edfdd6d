// The Scenarios tool's viewport input: the interface library's mouse and
// keys handed to the windowless tool frame.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/editor.h"
#include "kit/ui/imgui_layer.h"

namespace tarvane {

void Editor::scenarioToolInput(float dt) {
  const ImGuiIO& io = ImGui::GetIO();
  ScenarioToolInput in;
  in.ray = mouseRay();
  in.mouse = mousePos;
  in.overInterface = uiHasMouse;
  in.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  in.leftDown = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  in.rightClicked = contextMenu.contextMenuRequest;
  in.escape = keyPressed(GLFW_KEY_ESCAPE, false);
  in.enter = keyPressed(GLFW_KEY_ENTER, false) || keyPressed(GLFW_KEY_KP_ENTER, false);
  in.typing = typing;
  in.shift = io.KeyShift;
  in.wheel = io.MouseWheel;
  scenarioToolFrame(*this, in, dt);
}

}  // namespace tarvane
