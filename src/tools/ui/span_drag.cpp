// Dragging the end handles of a selected tunnel or barrier along its road.
#include "tools/ui/span_drag.h"

#include <imgui.h>

#include "editor/editor.h"
#include "editor/editor_deletes.h"
#include "editor/status_selection_modes.h"
#include "tools/picking.h"

namespace tarvane {

// Lets the user pull either end of the selected tunnel or barrier along its road, and draws the
// two round handles for it. dragSpanEnds first clears the hover, then either carries on an active
// drag or looks for a handle under the mouse and grabs it on a click. It leaves the result in
// span.hover, which drawSpanHandles compares with the selection to enlarge one handle, so the drag
// step has to run before the drawing for the highlight to be current.
bool Editor::dragSpanEnds() {
  span.hover = SpanHandle{false, ItemNone, 0, -1};
  if (span.drag.active) {
    const SpanStretch stretch = grabSpan(network, span.drag.kind, span.drag.id);
    const RoadGeo* geo = stretch.s0 ? geoCache.findRoad(stretch.road) : nullptr;
    // The span is looked up by id on each call, so a drag ends by itself once the span or its road
    // is gone. On a plain release geo is still set, and the call still returns true.
    if (!stretch.s0 || !geo || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      span.drag.active = false;
      return geo != nullptr;
    }
    const RoadCurve& curve = geo->curve;
    const float current = span.drag.end == 1 ? *stretch.s1 : *stretch.s0;
    // The mouse ray is cut with a horizontal plane at the dragged end's own height, so the handle
    // follows the cursor on raised roads too.
    const CurveFrame frame = curve.frameAt(std::clamp(current, 0.0f, curve.length));
    vec3 cut;
    if (rayAtHeight(mouseRay(), frame.pos.y, cut)) {
      moveSpanEnd(*stretch.s0, *stretch.s1, span.drag.end, curve.project(cut), curve.length,
                  spanMinLength(span.drag.kind));
      markRoadDirty(stretch.road);
      dirty = true;
      setStatus(*this, spanStatus(span.drag.kind, *stretch.s0, *stretch.s1), 1.5f);
    }
    span.hover = span.drag;
    return true;
  }

  // Tested after the active drag, so a drag under way continues while the pointer is over the UI.
  if (uiHasMouse || (selected.kind != ItemTunnel && selected.kind != ItemBarrier)) return false;
  vec3 world;
  vec2 start{0.0f}, end{0.0f};
  const bool startShown =
      spanEndHandle(selected.kind, selected.id, false, world) && worldToScreen(world, start);
  const bool endShown =
      spanEndHandle(selected.kind, selected.id, true, world) && worldToScreen(world, end);
  const int32_t handle = spanHandleUnder(startShown, start, endShown, end, mousePos);
  if (handle < 0) return false;
  span.hover = SpanHandle{false, selected.kind, selected.id, handle};
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return true;
  grabSpanHandle(*this, selected.kind, selected.id, handle);
  return true;
}

void drawSpanHandles(Editor& editor, ImDrawList* list) {
  if (editor.mode != ModeEdit) return;
  if (editor.tool != ToolSelect && editor.tool != ToolPiers && editor.tool != ToolBarriers &&
      editor.tool != ToolTunnels && editor.tool != ToolTraffic)
    return;
  if (editor.selected.kind != ItemTunnel && editor.selected.kind != ItemBarrier) return;
  for (int32_t end = 0; end < 2; ++end) {
    vec3 world;
    vec2 p;
    if (!editor.spanEndHandle(editor.selected.kind, editor.selected.id, end == 1, world) ||
        !editor.worldToScreen(world, p))
      continue;
    const ImVec2 c(p.x, p.y);
    const bool hovered = editor.span.hover.kind == editor.selected.kind &&
                         editor.span.hover.id == editor.selected.id && editor.span.hover.end == end;
    if (hovered) {
      list->AddCircleFilled(c, 9.0f, IM_COL32(255, 255, 255, 255));
      list->AddCircle(c, 9.0f, IM_COL32(12, 12, 14, 255), 0, 2.0f);
    } else {
      list->AddCircleFilled(c, 7.0f, IM_COL32(12, 12, 14, 235));
      list->AddCircle(c, 7.0f, IM_COL32(255, 255, 255, 255), 0, 2.0f);
    }
  }
}

}  // namespace tarvane
