// The underlays' GPU records, rebuilt when their signature or the terrain
// changes, and the viewport's north arrow and scale bar.
#include <imgui.h>

#include "editor/editor.h"
#include "render/ui/renderer.h"

namespace tarvane {

namespace {

ImVec2 underlayScreen(vec2 p) { return ImVec2(p.x, p.y); }

}  // namespace

// The old records are released before the new ones are uploaded. The choice is made even without a
// renderer, since it also keeps the file list in step with the map.
void Editor::updateUnderlays() {
  std::vector<GpuUnderlay> released;
  const UnderlayRebuild rebuild = chooseUnderlayRebuild(*this, ImGui::IsMouseDown(0), released);
  if (renderer)
    for (GpuUnderlay& g : released) renderer->releaseUnderlay(g);
  if (rebuild != UnderlayKeep && renderer) {
    for (size_t i = 0; i < underlayLayers.gpuUnderlays.size(); ++i) {
      // The second argument is true only for a full rebuild; a terrain change alone asks for less.
      // An upload whose kind is neither 0 nor 1 leaves the record untouched.
      const UnderlayUpload up = underlayUpload(*this, i, rebuild == UnderlayAll);
      GpuUnderlay& g = underlayLayers.gpuUnderlays[i];
      if (up.kind == 0) {
        g.kind = 0;
        renderer->uploadUnderlayImage(g, up.picture(), up.width, up.height, up.grid.positions,
                                      up.grid.uvs, up.grid.indices);
      } else if (up.kind == 1) {
        g.kind = 1;
        renderer->uploadUnderlayPoints(g, up.points, up.colours);
      }
    }
  }
  // The renderer gets the address of the layer's own vector, not a copy, so later changes to the
  // records reach it directly.
  if (renderer) renderer->underlayList = &underlayLayers.gpuUnderlays;
}

void Editor::drawNorthArrow(ImDrawList* list) {
  if (mode == ModeProject) return;
  const NorthArrow a = northArrow(*this);
  // q is the north direction turned by a right angle. The two triangles share the base from c - 6q
  // to c + 6q, and their tips lie 18 pixels out, the red one towards north.
  const vec2 c = a.centre, u = a.north, q(u.y, -u.x);
  list->AddCircleFilled(underlayScreen(c), 22.0f, IM_COL32(12, 12, 14, 170));
  list->AddTriangleFilled(underlayScreen(c + 18.0f * u), underlayScreen(c - 6.0f * q),
                          underlayScreen(c + 6.0f * q), IM_COL32(255, 90, 80, 240));
  list->AddTriangleFilled(underlayScreen(c - 18.0f * u), underlayScreen(c - 6.0f * q),
                          underlayScreen(c + 6.0f * q), IM_COL32(230, 230, 235, 220));
  const ImU32 white = IM_COL32(255, 255, 255, 230);
  // AddText takes the top left corner, so 4 and 7 pixels are taken off to bring the letter's
  // middle near the point 30 pixels out.
  list->AddText(underlayScreen(c + 30.0f * u - vec2(4.0f, 7.0f)), white, "N");
  if (!a.bar) return;
  // The anchor is the bar's right end and the bar grows to the left: 50 metres at 2 pixels per
  // metre make it 100 pixels long.
  const float ax = a.anchor.x, ay = a.anchor.y, length = a.metres * a.pixelsPerMetre;
  list->AddRectFilled(ImVec2(ax - length - 8.0f, ay - 22.0f), ImVec2(ax + 8.0f, ay + 6.0f),
                      IM_COL32(12, 12, 14, 170), 4.0f);
  list->AddLine(ImVec2(ax - length, ay), ImVec2(ax, ay), white, 2.0f);
  list->AddLine(ImVec2(ax - length, ay), ImVec2(ax - length, ay - 6.0f), white, 2.0f);
  list->AddLine(ImVec2(ax, ay), ImVec2(ax, ay - 6.0f), white, 2.0f);
  const ImVec2 size = ImGui::CalcTextSize(a.label.c_str());
  // Subtracting the measured width aligns the label's right edge with the bar's right end.
  list->AddText(ImVec2(ax - size.x, ay - 20.0f), white, a.label.c_str());
}

}  // namespace tarvane
