// The Roads tool's Draw mode: reads the interface library's input for the
// windowless road draw, and draws the active snap guide.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <glm/geometric.hpp>

#include "editor/editor.h"
#include "editor/road_draw.h"
#include "kit/ui/imgui_layer.h"
#include "kit/ui/theme.h"

namespace tarvane {

namespace {

// The frame's keys and clicks, read once.
RoadDrawInput readRoadDrawInput() {
  const ImGuiIO& io = ImGui::GetIO();
  RoadDrawInput in;
  in.alt = io.KeyAlt;
  in.shift = io.KeyShift;
  in.cmd = io.KeyCtrl || io.KeySuper;
  in.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  in.backspace = keyPressed(GLFW_KEY_BACKSPACE, true);
  in.enter = keyPressed(GLFW_KEY_ENTER, true);
  return in;
}

// Backspace takes back a bend point; Enter or a right click ends the
// chain, and the right click is spent here, so no menu opens.
void roadDrawChainKeys(Editor& e, const RoadDrawInput& in) {
  if (roadDrawRemovesBendPoint(e, in)) removeLastBendPoint(e);
  if (roadDrawEndsChain(e, in)) {
    e.cancelRoadDraw();
    e.contextMenu.contextMenuRequest = false;
  }
}

// The guide as a dashed line from its origin, named by its kind.
void snapGuideLine(const Editor& e, const SnapGuide& guide, ImDrawList* list) {
  const vec3 lift(0.0f, 0.3f, 0.0f);
  vec2 a, b;
  if (!e.worldToScreen(guide.origin + lift, a) ||
      !e.worldToScreen(guide.origin + guide.direction * 200.0f + lift, b))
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
  list->AddText(ImVec2(a.x + 8.0f, a.y - 18.0f), c, guide.kind == 1 ? "tangent" : "parallel");
}

}  // namespace

void Editor::roadDrawInput() {
  const RoadDrawInput in = readRoadDrawInput();
  roadDrawCursor(*this, in.alt);
  if (roadDrawTakesClick(*this, in)) roadDrawClick(*this, in.shift, in.cmd);
  roadDrawChainKeys(*this, in);
}

void Editor::drawSnapGuide(ImDrawList* list) {
  if (!list || !roadDraw.drawing || !roadDraw.snapGuide.active) return;
  snapGuideLine(*this, roadDraw.snapGuide, list);
}

}  // namespace tarvane
