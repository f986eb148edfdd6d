// The viewport's camera, the Select tool and item dragging: reads the
// interface library's input and hands it to the windowless tools.
#define GLFW_INCLUDE_NONE
#include "tools/ui/select_tool.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <glm/geometric.hpp>

#include "editor/editor.h"
#include "editor/editor_deletes.h"
#include "editor/editor_picking.h"

namespace tarvane {

void drawArrowhead(ImDrawList* draw, vec2 tip, vec2 dir, uint32_t colour) {
  // A direction too short to normalise would give NaN corners. It falls back to straight up the
  // screen, where y grows downwards.
  const vec2 d = glm::length(dir) > 1e-6f ? glm::normalize(dir) : vec2(0.0f, -1.0f);
  const vec2 n(-d.y, d.x);
  const vec2 base = tip - d * 4.0f;
  const vec2 a = base + n * 3.2f, b = base - n * 3.2f;
  draw->AddTriangleFilled(ImVec2(tip.x, tip.y), ImVec2(a.x, a.y), ImVec2(b.x, b.y), colour);
}

// Gathers ImGui's input and the editor's state into plain structs, lets updateCameraNav move the
// camera, and copies the navigation state back. A field of nav that is set before the call but not
// copied back would lose its value between frames, and a running drag with it.
void Editor::updateCamera(float dt) {
  const ImGuiIO& io = ImGui::GetIO();
  CameraInput in;
  in.dt = dt;
  // At least 1 by 1, so that a viewport without a size does not lead to a division by zero.
  in.viewport = glm::max(viewportSize, vec2(1.0f));
  in.displayHeight = io.DisplaySize.y;
  in.mouse = mousePos;
  in.prevMouse = prevMousePos;
  for (int b = 0; b < 3; ++b) {
    in.clicked[b] = ImGui::IsMouseClicked(b);
    in.down[b] = ImGui::IsMouseDown(b);
  }
  // A wheel turn that the scenario tools have taken must not move the camera as well.
  in.wheel = scenarioWheelTaken(*this, io.KeyShift) ? 0.0f : io.MouseWheel;
  in.wheelH = io.MouseWheelH;
  in.uiHasMouse = uiHasMouse;
  in.itemDrag = drag.active;
  in.typing = typing;
  in.viewMode = mode == ModeView;
  in.spaceHeld = spaceHeld;
  in.topView = topView;
  in.ctrl = io.KeyCtrl;
  in.shift = io.KeyShift;
  in.super = io.KeySuper;
  in.w = ImGui::IsKeyDown(GLFW_KEY_W);
  in.a = ImGui::IsKeyDown(GLFW_KEY_A);
  in.s = ImGui::IsKeyDown(GLFW_KEY_S);
  in.d = ImGui::IsKeyDown(GLFW_KEY_D);
  in.q = ImGui::IsKeyDown(GLFW_KEY_Q);
  in.e = ImGui::IsKeyDown(GLFW_KEY_E);
  in.z = ImGui::IsKeyDown(GLFW_KEY_Z);
  in.x = ImGui::IsKeyDown(GLFW_KEY_X);
  in.up = ImGui::IsKeyDown(GLFW_KEY_UP);
  in.down_ = ImGui::IsKeyDown(GLFW_KEY_DOWN);
  in.left = ImGui::IsKeyDown(GLFW_KEY_LEFT);
  in.right = ImGui::IsKeyDown(GLFW_KEY_RIGHT);
  in.upPressed = ImGui::IsKeyPressed(GLFW_KEY_UP, true);
  in.downPressed = ImGui::IsKeyPressed(GLFW_KEY_DOWN, true);

  CameraNav nav;
  nav.dragButton = cameraDragButton;
  nav.dragMoved = cameraDragMoved;
  nav.pressPos = pressPos;
  nav.pivotHeight = pivotHeight;
  nav.pivotValid = pivotValid;
  // The ray and the scene use the camera passed in, not the editor's own, so a query for a camera
  // that is still being worked out stays consistent.
  const SurfaceAt surface = [this](vec2 pixel, const Camera& cam, vec3& point) {
    PickScene scene = pickScene(*this);
    scene.camera = cam;
    return tarvane::findSurfacePoint(scene, tarvane::screenRay(cam, scene.viewport, pixel), 0,
                                     point);
  };
  updateCameraNav(camera, nav, in, surface, planLevel, topLevel(), network.terrain.minHeight);
  cameraDragButton = nav.dragButton;
  cameraDragMoved = nav.dragMoved;
  pressPos = nav.pressPos;
  pivotHeight = nav.pivotHeight;
  pivotValid = nav.pivotValid;
  // Overwritten on each call, so a request lasts until the next one. Code that answers it, such as
  // selectToolInput, has to run in between.
  contextMenu.contextMenuRequest = nav.contextMenuRequest;
}

// Advances or ends the running item drag for a button that is down or up.
void Editor::dragSelection() {
  dragFrame(*this, ImGui::IsMouseDown(ImGuiMouseButton_Left), ImGui::GetIO().KeyAlt);
}

// Handles the mouse by priority: a running item drag, a box selection, the interface, the gizmo,
// then picking. Each case returns before the next, so a press on the gizmo does not also select
// what lies behind it. The first two come before the uiHasMouse test so that they can go on and
// end over a panel.
void Editor::selectToolInput() {
  const ImGuiIO& io = ImGui::GetIO();
  if (drag.active) {
    // Copied first, because dragSelection may end the drag and the hover below still needs the
    // item.
    const ItemRef item = drag.item;
    dragSelection();
    hover = PickHit{item.kind, item.id, item.index, vec3(0.0f), 0.0f, 0.0f, 1e30f};
    return;
  }
  if (boxSelecting) {
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) endBoxSelection(*this);
    return;
  }
  if (uiHasMouse) return;

  // 0 is neither, 1 the handle, 2 the knob 46 px above it. Their circles of 14 and 12 px reach 26
  // px together, so they do not overlap.
  gizmoHover = 0;
  vec2 handle, knob;
  if (handleExists(selected) && worldToScreen(handlePosition(selected), handle)) {
    knob = handle - vec2(0.0f, 46.0f);
    if (glm::distance(mousePos, handle) < 14.0f)
      gizmoHover = 1;
    else if (glm::distance(mousePos, knob) < 12.0f)
      gizmoHover = 2;
  }
  if (gizmoHover != 0) {
    hover = PickHit{selected.kind, selected.id, selected.index, handlePosition(selected),
                    0.0f,          0.0f,        1e30f};
    ImGui::SetTooltip("%s", gizmoHover == 1 ? "Drag to move" : "Drag up or down to raise or lower");
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
      drag = armGizmoDrag(network, selected, selection, mousePos, gizmoHover == 2);
    return;
  }

  // No picking while a camera drag is moving. A button that is held without movement still picks,
  // so a plain click finds its target.
  hover = cameraDragButton >= 0 && cameraDragMoved ? PickHit{} : pickAt(mousePos);
  const bool cmd = io.KeyCtrl || io.KeySuper;
  // ImGui reports the second press of a double click as a click too, so the double click must be
  // tested first.
  if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    const Node* junction = hover.kind == ItemNode ? network.findNode(hover.id) : nullptr;
    if (junction && junction->isJunction(network)) {
      openJunctionEditor(hover.id);
    } else if (hover.kind == ItemRoad && addCurvePoint(*this, hover.id, hover.s) >= 0) {
      // The condition has already added the point; with a negative result this is skipped and the
      // selection stays.
      selection = {selected};
      rangeAnchor = selected;
    }
  } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    selectClick(*this, io.KeyShift, cmd, io.KeyAlt);
  }
  if (contextMenu.contextMenuRequest && hover.kind != ItemNone) {
    const ItemRef h = hover.ref();
    // An item outside the selection replaces it, while one inside keeps the whole group.
    if (!isSelected(h)) {
      selection.clear();
      // Of the kinds that can be hit, nodes and curve points go into the list; others are held by
      // selected alone.
      if (h.kind == ItemNode || h.kind == ItemCurvePoint) selection.push_back(h);
      rangeRoads.clear();
    }
    selected = h;
    contextMenu.contextTarget = hover;
    contextMenu.contextOpenRequest = true;
  }
}

// Draws the control polygon, a bar at the curve points and a thin line from raised or sunken
// points to height 0. All of it goes into the background list, so windows cover it.
void Editor::drawRoadHandles(uint32_t roadId, bool emphasised) {
  const Road* road = network.findRoad(roadId);
  if (!road) return;
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  const std::vector<vec3> polygon = network.controlPolygon(*road);
  // Written as i + 1 < size because size - 1 would wrap round for an empty polygon.
  for (size_t i = 0; i + 1 < polygon.size(); ++i) {
    vec2 a, b;
    if (worldToScreen(polygon[i], a) && worldToScreen(polygon[i + 1], b))
      draw->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y),
                    IM_COL32(255, 255, 255, emphasised ? 110 : 60), 1.0f);
  }
  vec2 gizmoHandle, gizmoKnob;
  // While the gizmo is shown, the primary point gets no bar of its own, so the two are not drawn
  // over each other.
  const bool gizmo = gizmoAnchor(gizmoHandle, gizmoKnob);
  for (size_t k = 0; k < road->ctrl.size(); ++k) {
    const ItemRef item{ItemCurvePoint, roadId, int32_t(k)};
    const vec3 p = road->ctrl[k];
    vec2 px;
    if (!worldToScreen(p, px)) continue;
    const bool isPrimary = selected == item;
    const bool chosen = isPrimary || isSelected(item);
    const bool hovered = hover.ref() == item;
    vec3 a, b;
    vec2 pa, pb;
    if (!(gizmo && isPrimary) && handleBar(item, a, b) && worldToScreen(a, pa) &&
        worldToScreen(b, pb)) {
      const ImVec2 ia(pa.x, pa.y), ib(pb.x, pb.y);
      const uint32_t dark = IM_COL32(12, 12, 14, 220);
      // Drawn from wide to narrow so that each stroke leaves a rim of the one before: 7, 4 and 1.5
      // px give a dark edge, a white band and a dark core.
      if (chosen) {
        draw->AddLine(ia, ib, dark, 7.0f);
        draw->AddLine(ia, ib, IM_COL32(255, 255, 255, 255), 4.0f);
        draw->AddLine(ia, ib, IM_COL32(12, 12, 14, 255), 1.5f);
      } else if (hovered) {
        draw->AddLine(ia, ib, dark, 7.0f);
        draw->AddLine(
            ia, ib, tool == ToolDelete ? IM_COL32(255, 80, 70, 255) : IM_COL32(185, 188, 194, 255),
            4.0f);
      } else {
        draw->AddLine(ia, ib, dark, 5.5f);
        draw->AddLine(ia, ib, IM_COL32(255, 255, 255, 230), 2.5f);
      }
    }
    vec2 foot;
    // A point within 0.05 of height 0 would get a line too short to see.
    if (std::abs(p.y) > 0.05f && worldToScreen(vec3(p.x, 0.0f, p.z), foot))
      draw->AddLine(ImVec2(px.x, px.y), ImVec2(foot.x, foot.y), IM_COL32(255, 255, 255, 70), 1.0f);
  }
}

}  // namespace tarvane
