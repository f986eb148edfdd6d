// The Roads tool's Draw mode: reads the interface library's input for the
// windowless road draw, and draws the active snap guide.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <glm/geometric.hpp>

#include "editor/editor.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"

namespace tarvane {

void Editor::roadDrawInput() {
  const ImGuiIO& io = ImGui::GetIO();
  roadDrawCursor(io.KeyAlt);
  if (uiHasMouse) return;
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    roadDrawClick(io.KeyShift, io.KeyCtrl || io.KeySuper);
  if (!drawing) return;
  if (!typing && keyPressed(GLFW_KEY_BACKSPACE, true)) removeLastBendPoint();
  // Enter or a right click ends the chain; the finished roads stay. The
  // right click is spent here, so no menu opens.
  if ((!typing && keyPressed(GLFW_KEY_ENTER, true)) || contextMenuRequest) {
    cancelRoadDraw();
    contextMenuRequest = false;
  }
}

void Editor::drawSnapGuide(ImDrawList* list) {
  if (!list || !drawing || !snapGuide.active) return;
  const vec3 lift(0.0f, 0.3f, 0.0f);
  vec2 a, b;
  if (!worldToScreen(snapGuide.origin + lift, a) ||
      !worldToScreen(snapGuide.origin + snapGuide.direction * 200.0f + lift, b))
    return;
  ImVec4 colour = themeColours().accent;
  colour.w *= 0.85f;
  const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
  const float length = glm::distance(a, b);
  if (length > 1e-3f) {
    const vec2 d = (b - a) / length;
    // Dashes of 8 px every 14 px; a line that runs far off the screen stops
    // after a bounded number of them.
    for (int32_t i = 0; i < 4096 && float(i) * 14.0f < length; ++i) {
      const vec2 p = a + d * (float(i) * 14.0f);
      const vec2 q = a + d * std::min(float(i) * 14.0f + 8.0f, length);
      list->AddLine(ImVec2(p.x, p.y), ImVec2(q.x, q.y), c, 1.5f);
    }
  }
  list->AddText(ImVec2(a.x + 8.0f, a.y - 18.0f), c, snapGuide.kind == 1 ? "tangent" : "parallel");
}

}  // namespace tarvane
