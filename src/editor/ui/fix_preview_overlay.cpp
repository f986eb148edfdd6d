// The map preview of a join or gore fix while the pointer rests on its
// button: the lines are computed once per fix and map state, then only
// projected.
#include <imgui.h>

#include "editor/editor.h"
#include "editor/fix_preview_lines.h"

namespace tarvane {

void Editor::drawFixPreview(ImDrawList* list) {
  refreshFixPreview(*this, ImGui::GetFrameCount());
  if (!fixPreview.fixPreviewValid) return;
  std::vector<ImVec2> points;
  for (const std::vector<vec3>& line : fixPreview.fixPreviewLines) {
    points.clear();
    for (vec3 p : line) {
      vec2 pixel;
      if (worldToScreen(p, pixel)) points.push_back(ImVec2(pixel.x, pixel.y));
    }
    if (points.size() < 2) continue;
    list->AddPolyline(points.data(), int(points.size()), IM_COL32(12, 12, 14, 200), 0, 4.0f);
    list->AddPolyline(points.data(), int(points.size()), IM_COL32(120, 210, 255, 255), 0, 2.0f);
  }
}

}  // namespace tarvane
