// The Editor's picking, selection and drag members: each hands its own
// state to the windowless tools.
#include <algorithm>

#include "editor/editor.h"
#include "tools/drag.h"

namespace tarvane {

PickScene Editor::pickScene() const {
  PickScene scene;
  scene.network = &network;
  scene.cache = &geoCache;
  scene.camera = camera;
  scene.viewport = glm::max(viewportSize, vec2(1.0f));
  scene.edit = mode == ModeEdit;
  scene.topView = topView;
  scene.planLevel = planLevel;
  scene.selected = selected;
  scene.selection = &selection;
  scene.hoveredRoad = hoveredRoad;
  scene.drawing = roadDraw.drawing;
  scene.drawEndNode = roadDraw.drawEndNode;
  scene.propBounds = propBounds;
  return scene;
}

Ray Editor::screenRay(vec2 pixel) const {
  return tarvane::screenRay(camera, glm::max(viewportSize, vec2(1.0f)), pixel);
}
Ray Editor::mouseRay() const { return screenRay(mousePos); }
bool Editor::worldToScreen(vec3 point, vec2& pixel) const {
  return tarvane::worldToScreen(camera, glm::max(viewportSize, vec2(1.0f)), point, pixel);
}
float Editor::metresPerPixel(vec3 point) const {
  return tarvane::metresPerPixel(camera, glm::max(viewportSize, vec2(1.0f)), point);
}
bool Editor::pickGround(const Ray& ray, vec3& point) const {
  return tarvane::pickGround(network.terrain, ray, point);
}
vec3 Editor::pickSurfacePoint(const Ray& ray, uint32_t skipRoad) const {
  vec3 p(0.0f);
  tarvane::findSurfacePoint(pickScene(), ray, skipRoad, p);
  return p;
}
bool Editor::findSurfacePoint(const Ray& ray, vec3& point) const {
  return tarvane::findSurfacePoint(pickScene(), ray, 0, point);
}
PickHit Editor::pickAt(vec2 pixel) { return tarvane::pickAt(pickScene(), pixel); }
PickHit Editor::pickHandle(vec2 pixel, uint32_t skipNode) const {
  return tarvane::pickHandle(pickScene(), pixel, skipNode);
}
PickHit Editor::pickSign(const Ray& ray) const { return tarvane::pickSign(pickScene(), ray); }
PickHit Editor::pickDecal(const Ray& ray) const { return tarvane::pickDecal(pickScene(), ray); }
PickHit Editor::pickProp(const Ray& ray) const { return tarvane::pickProp(pickScene(), ray); }
PickHit Editor::pickRoad(const Ray& ray, uint32_t skipRoad) const {
  return tarvane::pickRoad(pickScene(), ray, skipRoad);
}
PickHit Editor::pickJunctionArea(const Ray& ray) const {
  return tarvane::pickJunctionArea(pickScene(), ray);
}
PickHit Editor::pickLane(const Ray& ray) const { return tarvane::pickLane(pickScene(), ray); }
PickHit Editor::pickArea(const Ray& ray) const { return tarvane::pickArea(pickScene(), ray); }
PickHit Editor::pickBarrier(const Ray& ray) const { return tarvane::pickBarrier(pickScene(), ray); }
PickHit Editor::pickPier(const Ray& ray) const { return tarvane::pickPier(pickScene(), ray); }
PickHit Editor::pickTunnel(const Ray& ray) const { return tarvane::pickTunnel(pickScene(), ray); }
bool Editor::handleBar(const ItemRef& item, vec3& a, vec3& b) const {
  return tarvane::handleBar(network, geoCache, item, a, b);
}
bool Editor::pierPose(const Pier& pier, vec3& top, vec3& foot, vec3& tangent, vec3& lateral,
                      float& radius) const {
  return tarvane::pierPose(network, geoCache, pier, top, foot, tangent, lateral, radius);
}
bool Editor::spanEndHandle(int32_t kind, uint32_t id, bool atEnd, vec3& point) const {
  return tarvane::spanEndHandle(network, geoCache, kind, id, atEnd, point);
}

void Editor::panCamera(vec2 from, vec2 to) {
  CameraNav nav;
  nav.pivotValid = pivotValid;
  nav.pivotHeight = pivotHeight;
  tarvane::panCamera(camera, nav, glm::max(viewportSize, vec2(1.0f)), viewportSize.y, from, to,
                     topView);
}

// ---- Selection ----

SelectionRefs Editor::selectionRefs() {
  return SelectionRefs{selected, selection, rangeAnchor, rangeRoads, selectedRoads};
}

bool Editor::isSelected(const ItemRef& item) const {
  return std::find(selection.begin(), selection.end(), item) != selection.end();
}
bool Editor::handleExists(const ItemRef& item) const {
  return tarvane::handleExists(network, item);
}
vec3 Editor::handlePosition(const ItemRef& item) const {
  return tarvane::handlePosition(network, item);
}
void Editor::setHandlePosition(const ItemRef& item, vec3 pos) {
  tarvane::setHandlePosition(network, geoCache, item, pos);
}
std::vector<ItemRef> Editor::pointsBetween(const ItemRef& from, const ItemRef& to,
                                           std::vector<uint32_t>& roads) const {
  return tarvane::pointsBetween(network, from, to, roads);
}
std::vector<uint32_t> Editor::selectedRoadIds() const {
  return tarvane::selectedRoadIds(network, selection, rangeRoads);
}
void Editor::markNodeDirty(uint32_t node) { tarvane::markNodeDirty(geoCache, node); }

bool Editor::gizmoAnchor(vec2& handle, vec2& knob) const {
  if (mode != ModeEdit || tool != ToolSelect || !handleExists(selected)) return false;
  if (!worldToScreen(handlePosition(selected), handle)) return false;
  knob = handle - vec2(0.0f, 46.0f);
  return true;
}

void Editor::applyPointOp(int32_t op, float value, vec3 offset) {
  const std::vector<ItemRef> items = pointOpItems(network, selection);
  if (items.empty()) return;
  pushUndo();
  tarvane::applyPointOp(network, geoCache, items, op, value, offset);
}

void Editor::selectClick(bool shift, bool cmd, bool alt) {
  const ClickModifiers mods{shift, cmd, alt};
  std::string status;
  float seconds = 0.0f;
  const ClickOutcome outcome = clickSelect(network, hover, mods, selectionRefs(), status, seconds);
  if (!status.empty()) setStatus(status, seconds);
  if (outcome == ClickBox) {
    boxSelecting = true;
    boxAdditive = shift || cmd;
    boxStart = mousePos;
  } else if (outcome == ClickDrag) {
    drag = armDrag(network, geoCache, hover, selection, mousePos, mouseRay(), mods);
  }
}

void Editor::endBoxSelection() {
  boxSelecting = false;
  const std::string status = finishBoxSelection(network, camera, glm::max(viewportSize, vec2(1.0f)),
                                                boxStart, mousePos, boxAdditive, selectionRefs());
  if (!status.empty()) setStatus(status, 2.0f);
}

// ---- Dragging ----

void Editor::moveDraggedItem(vec3 pos) {
  tarvane::moveDraggedItem(network, geoCache, drag.item, pos);
}

void Editor::dragFrame(bool buttonDown, bool alt) {
  if (!drag.active) return;
  if (!buttonDown) {
    // A dropped dead end on a neighbour's road end binds to it.
    if (drag.item.kind == ItemNode && drag.moved && drag.mergeTarget == 0 && bindCandidate >= 0 &&
        network.nodeDegree(drag.item.id) == 1)
      bindNodeToNeighbour(drag.item.id, bindCandidate);
    const std::string status = dragRelease(network, geoCache, drag, selected);
    if (!status.empty()) {
      setStatus(status, 2.0f);
      validateSelection();
    }
    return;
  }
  if (!drag.moved) {
    if (!leftDeadZone(drag, mousePos)) return;
    drag.moved = true;
    pushUndo();
    if (drag.mode == DragBend) bendToPoint(network, geoCache, pickScene(), drag, selected);
  }
  DragSnap snap{gridSnap, gridSize};
  dragStep(network, geoCache, pickScene(), drag, mousePos, alt, snap);
  if (drag.item.kind == ItemNode) {
    bindCandidate = pickNeighbourEnd(mousePos, 12.0f);
    // A neighbour's road end holds the node unless it is to merge.
    if (bindCandidate >= 0 && drag.mergeTarget == 0)
      moveDraggedItem(neighbourEnds[size_t(bindCandidate)].position);
  }
}

}  // namespace tarvane
