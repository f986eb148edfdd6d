// The Editor's picking, selection and drag members: each hands its own
// state to the windowless tools.
#include "editor/editor_picking.h"

#include <algorithm>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "tools/drag.h"

namespace tarvane {

// Gathers what the tools read into one value: pointers to the live network, cache and selection,
// with the view and drawing state beside them. It is built anew for each pick, so a pick sees the
// current camera, and it must not be kept beyond the Editor. The viewport is raised to at least
// one pixel a side, so a window of 0 by 600 counts as 1 by 600 and the projection has no zero size
// to divide by.
PickScene pickScene(const Editor& editor) {
  PickScene scene;
  scene.network = &editor.network;
  scene.cache = &editor.geoCache;
  scene.camera = editor.camera;
  scene.viewport = glm::max(editor.viewportSize, vec2(1.0f));
  scene.edit = editor.mode == ModeEdit;
  scene.topView = editor.topView;
  scene.planLevel = editor.planLevel;
  scene.selected = editor.selected;
  scene.selection = &editor.selection;
  scene.hoveredRoad = editor.hoveredRoad;
  scene.drawing = editor.roadDraw.drawing;
  scene.drawEndNode = editor.roadDraw.drawEndNode;
  scene.propBounds = editor.propBounds;
  return scene;
}

// The namespace must be spelled out in these forwarders: inside a member, the plain name finds the
// Editor's own method first and hides the free function.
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
// A miss is not reported: the found flag is dropped and the point starts at the origin. A caller
// that must tell a miss from a hit uses findSurfacePoint.
vec3 Editor::pickSurfacePoint(const Ray& ray, uint32_t skipRoad) const {
  vec3 p(0.0f);
  tarvane::findSurfacePoint(pickScene(*this), ray, skipRoad, p);
  return p;
}
bool Editor::findSurfacePoint(const Ray& ray, vec3& point) const {
  return tarvane::findSurfacePoint(pickScene(*this), ray, 0, point);
}
PickHit Editor::pickAt(vec2 pixel) { return tarvane::pickAt(pickScene(*this), pixel); }
PickHit Editor::pickHandle(vec2 pixel, uint32_t skipNode) const {
  return tarvane::pickHandle(pickScene(*this), pixel, skipNode);
}
PickHit Editor::pickSign(const Ray& ray) const { return tarvane::pickSign(pickScene(*this), ray); }
PickHit Editor::pickDecal(const Ray& ray) const {
  return tarvane::pickDecal(pickScene(*this), ray);
}
PickHit Editor::pickProp(const Ray& ray) const { return tarvane::pickProp(pickScene(*this), ray); }
PickHit Editor::pickRoad(const Ray& ray, uint32_t skipRoad) const {
  return tarvane::pickRoad(pickScene(*this), ray, skipRoad);
}
PickHit Editor::pickJunctionArea(const Ray& ray) const {
  return tarvane::pickJunctionArea(pickScene(*this), ray);
}
PickHit Editor::pickLane(const Ray& ray) const { return tarvane::pickLane(pickScene(*this), ray); }
PickHit Editor::pickArea(const Ray& ray) const { return tarvane::pickArea(pickScene(*this), ray); }
PickHit Editor::pickBarrier(const Ray& ray) const {
  return tarvane::pickBarrier(pickScene(*this), ray);
}
PickHit Editor::pickPier(const Ray& ray) const { return tarvane::pickPier(pickScene(*this), ray); }
PickHit Editor::pickTunnel(const Ray& ray) const {
  return tarvane::pickTunnel(pickScene(*this), ray);
}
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

// The pivot travels in a local CameraNav, so a change the pan made to it would not reach the
// Editor's own pivot fields; the camera itself is handed over directly.
void Editor::panCamera(vec2 from, vec2 to) {
  CameraNav nav;
  nav.pivotValid = pivotValid;
  nav.pivotHeight = pivotHeight;
  tarvane::panCamera(camera, nav, glm::max(viewportSize, vec2(1.0f)), viewportSize.y, from, to,
                     topView);
}

// ---- Selection ----

SelectionRefs selectionRefs(Editor& editor) {
  // The tools change the selection through this value, since selectClick and endBoxSelection copy
  // nothing back afterwards. The order of the initializers must match the struct's members.
  return SelectionRefs{editor.selected, editor.selection, editor.rangeAnchor, editor.rangeRoads,
                       editor.selectedRoads};
}

// Searches the selection list and does not look at the single selected item. Right after
// focusFinding, which sets that item and clears the list, the focused item therefore gives false.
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

// Gives the selected handle's pixel and a knob whose y is 46 less, so a handle at (300, 200) has
// its knob at (300, 154). Existence is tested before the position is read, because the selected
// item may be gone from the map. On false the knob is left unwritten, so callers must check the
// result.
bool Editor::gizmoAnchor(vec2& handle, vec2& knob) const {
  if (mode != ModeEdit || tool != ToolSelect || !handleExists(selected)) return false;
  if (!worldToScreen(handlePosition(selected), handle)) return false;
  knob = handle - vec2(0.0f, 46.0f);
  return true;
}

// The items are gathered before the undo step is pushed, so a selection with nothing to work on
// leaves no empty step. The step comes before the change so that it holds the old state.
void Editor::applyPointOp(int32_t op, float value, vec3 offset) {
  const std::vector<ItemRef> items = pointOpItems(network, selection);
  if (items.empty()) return;
  pushUndo();
  tarvane::applyPointOp(network, geoCache, items, op, value, offset);
}

// Lets clickSelect change the selection, then starts what the outcome asks for: a rubber band,
// which endBoxSelection finishes, or a drag, which dragFrame carries on. Other outcomes end with
// the click.
void selectClick(Editor& editor, bool shift, bool cmd, bool alt) {
  const ClickModifiers mods{shift, cmd, alt};
  std::string status;
  float seconds = 0.0f;
  const ClickOutcome outcome =
      clickSelect(editor.network, editor.hover, mods, selectionRefs(editor), status, seconds);
  if (!status.empty()) setStatus(editor, status, seconds);
  if (outcome == ClickBox) {
    editor.boxSelecting = true;
    editor.boxAdditive = shift || cmd;
    editor.boxStart = editor.mousePos;
  } else if (outcome == ClickDrag) {
    // Armed after clickSelect has run, so the drag takes the selection as this click left it.
    editor.drag = armDrag(editor.network, editor.geoCache, editor.hover, editor.selection,
                          editor.mousePos, editor.mouseRay(), mods);
  }
}

// The box runs from the start stored by selectClick to the current mouse position, so this must
// run while mousePos still holds the place of the release.
void endBoxSelection(Editor& editor) {
  editor.boxSelecting = false;
  const std::string status = finishBoxSelection(
      editor.network, editor.camera, glm::max(editor.viewportSize, vec2(1.0f)), editor.boxStart,
      editor.mousePos, editor.boxAdditive, selectionRefs(editor));
  if (!status.empty()) setStatus(editor, status, 2.0f);
}

// ---- Dragging ----

void Editor::moveDraggedItem(vec3 pos) {
  tarvane::moveDraggedItem(network, geoCache, drag.item, pos);
}

// Runs one frame of the drag that selectClick armed. A released button ends it; a held one does
// nothing until the mouse leaves the dead zone, then moves the item in that frame and each later
// one.
void dragFrame(Editor& editor, bool buttonDown, bool alt) {
  if (!editor.drag.active) return;
  if (!buttonDown) {
    // A dropped dead end on a neighbour's road end binds to it.
    if (editor.drag.item.kind == ItemNode && editor.drag.moved && editor.drag.mergeTarget == 0 &&
        editor.bindCandidate >= 0 && editor.network.nodeDegree(editor.drag.item.id) == 1)
      editor.bindNodeToNeighbour(editor.drag.item.id, editor.bindCandidate);
    // Comes after the binding above, which reads the drag's item, moved flag and merge target as
    // the last held frame left them.
    const std::string status =
        dragRelease(editor.network, editor.geoCache, editor.drag, editor.selected);
    if (!status.empty()) {
      setStatus(editor, status, 2.0f);
      editor.validateSelection();
    }
    return;
  }
  // Passed once per drag, on the first frame beyond the dead zone. The undo step must precede the
  // bend and the first dragStep, which change the network, and a press that never leaves the zone
  // adds no step here. The same frame goes on to dragStep.
  if (!editor.drag.moved) {
    if (!leftDeadZone(editor.drag, editor.mousePos)) return;
    editor.drag.moved = true;
    editor.pushUndo();
    if (editor.drag.mode == DragBend)
      bendToPoint(editor.network, editor.geoCache, pickScene(editor), editor.drag, editor.selected);
  }
  DragSnap snap{editor.gridSnap, editor.gridSize};
  dragStep(editor.network, editor.geoCache, pickScene(editor), editor.drag, editor.mousePos, alt,
           snap);
  if (editor.drag.item.kind == ItemNode) {
    // Found again on each frame of a node drag; a negative value means no end is near. The release
    // reads the last one, and tests the item's kind first because drags of other items leave an
    // old value standing. The move below follows dragStep so that it overrides the position just
    // set, while a merge target takes precedence over the neighbour.
    editor.bindCandidate = editor.pickNeighbourEnd(editor.mousePos, 12.0f);
    // A neighbour's road end holds the node unless it is to merge.
    if (editor.bindCandidate >= 0 && editor.drag.mergeTarget == 0)
      editor.moveDraggedItem(editor.neighbourEnds[size_t(editor.bindCandidate)].position);
  }
}

}  // namespace tarvane
