// Deleting, detaching, dissolving and reversing, pasting roads, adding a
// curve point, grabbing a span's handle and the work of the viewport context
// menu's entries: the Editor's undo steps and selection around the map edits
// of tools/.
#include "editor/editor_deletes.h"

#include <utility>

#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "editor/traffic.h"
#include "files/clipboard.h"
#include "tools/deletes.h"
#include "tools/roads_paste.h"
#include "tools/span_drag.h"

namespace tarvane {

// Applies edits to the road map on behalf of the Editor and keeps its undo steps and selection in
// line with the result. The map changes themselves happen in free functions such as
// tarvane::deleteItem or in Network methods. An undo step is pushed before the map is touched, and
// where an edit can report refusal, dropLastUndo takes the step back. Some methods push their own
// step while deletePoints, detachRoads, dissolveNode and reverseRoad leave it to the caller, so
// check which kind you call before adding a pushUndo. runMenuEntry routes a chosen menu entry to
// these methods or edits the network directly.
void Editor::deleteItem(const ItemRef& ref) {
  // A copy: the reference may be the selection, which validation clears.
  const ItemRef item = ref;
  // Returning before pushUndo means an empty reference leaves no undo step behind.
  if (item.kind == ItemNone) return;
  pushUndo();
  tarvane::deleteItem(network, geoCache, item);
  validateSelection();
  if (hover.id == item.id) hover = PickHit{};
}

// These leave the undo step to the caller. deletePoints empties the selection.
void Editor::deletePoints(const std::vector<ItemRef>& items) {
  tarvane::deletePoints(network, geoCache, items);
  selection.clear();
  rangeRoads.clear();
  selected = ItemRef{};
}

// Tries the candidates in a fixed order and stops at the first that applies: a selected waypoint,
// a selection of two or more items, several selected lanes, then the single selected item. A group
// goes in one undo step, so deleting five points takes one undo to restore.
void Editor::deleteSelection() {
  if (deleteSelectedWaypoint(*this)) return;
  if (selection.size() >= 2) {
    pushUndo();
    // deletePoints takes its list by reference and clears the selection, so it gets a copy rather
    // than the member itself.
    deletePoints(std::vector<ItemRef>(selection));
  } else if (selected.kind == ItemLane && laneSelection.size() > 1) {
    pushUndo();
    tarvane::deleteLanes(network, geoCache, laneSelection);
    laneSelection.clear();
  } else if (selected.kind != ItemNone) {
    // deleteItem pushes its own undo step, so none is pushed here.
    deleteItem(selected);
  } else {
    return;
  }
  selected = ItemRef{};
  validateSelection();
}

bool Editor::detachRoads(uint32_t node) { return tarvane::detachRoads(network, geoCache, node); }

bool Editor::dissolveNode(uint32_t node) { return tarvane::dissolveNode(network, geoCache, node); }

void Editor::reverseRoad(uint32_t road) { tarvane::reverseRoad(network, geoCache, road); }

bool contextMenuShown(const Editor& editor) { return !editor.drive; }

std::vector<MenuEntry> contextMenuEntries(const Editor& editor) {
  return tarvane::contextMenuEntries(editor.network, editor.contextMenu.contextTarget,
                                     editor.selection, editor.pointStep);
}

bool pasteRoadsAt(Editor& editor, const Network& clip, vec3 offset) {
  editor.pushUndo();
  std::string error;
  const std::vector<uint32_t> roads =
      tarvane::pasteRoads(editor.network, clip, offset, nullptr, &error);
  if (roads.empty()) {
    // The map refused the roads: no step to undo, the selection stays.
    editor.dropLastUndo();
    setStatus(editor, "Nothing pasted: " + error, 4.0f);
    return false;
  }
  // A paste can add many roads at once, so the whole geometry cache is marked instead of road by
  // road.
  editor.geoCache.allDirty = true;
  editor.dirty = true;
  editor.selectedRoads.clear();
  editor.rangeRoads = roads;
  editor.selection = pastedSelection(editor.network, roads);
  // The last pasted item becomes the primary selection and also the anchor for range selection.
  editor.selected = editor.selection.empty() ? ItemRef{} : editor.selection.back();
  editor.rangeAnchor = editor.selected;
  setStatus(editor, pastedStatus(roads.size()), 4.0f);
  return true;
}

int32_t addCurvePoint(Editor& editor, uint32_t road, float s) {
  // An unknown road is turned away before pushUndo, so there is no step to drop.
  if (!editor.network.findRoad(road)) return -1;
  editor.pushUndo();
  const int32_t index = editor.network.insertControlPoint(road, s);
  if (index < 0) {
    editor.dropLastUndo();
    return -1;
  }
  editor.markRoadDirty(road);
  editor.selected = ItemRef{ItemCurvePoint, road, index};
  return index;
}

void grabSpanHandle(Editor& editor, int32_t kind, uint32_t id, int32_t handle) {
  editor.pushUndo();
  const SpanStretch stretch = grabSpan(editor.network, kind, id);
  // Puts the ends in ascending order before the drag is armed: a stretch stored as 30 to 12
  // becomes 12 to 30, so handle 0 means the lower end.
  if (stretch.s0 && *stretch.s1 < *stretch.s0) std::swap(*stretch.s0, *stretch.s1);
  editor.span.drag = SpanHandle{true, kind, id, handle};
}

void runMenuEntry(Editor& editor, const MenuEntry& entry) {
  const PickHit& target = editor.contextMenu.contextTarget;
  // Deleting an item and adding a curve point push their undo step inside the method called; a
  // pushUndo in those cases would cost the user a second undo.
  switch (entry.action) {
    case MenuPointOp:
      editor.applyPointOp(entry.op, entry.value, vec3(0.0f));
      return;
    case MenuDeletePoints:
      editor.pushUndo();
      editor.deletePoints(std::vector<ItemRef>(editor.selection));
      return;
    case MenuDeselect:
      editor.selection.clear();
      editor.rangeRoads.clear();
      editor.selected = ItemRef{};
      return;
    case MenuDelete:
      editor.deleteItem(target.ref());
      return;
    case MenuDissolve:
      editor.pushUndo();
      if (!editor.dissolveNode(target.id)) editor.dropLastUndo();
      editor.selected = ItemRef{};
      editor.selection.clear();
      return;
    case MenuDetach:
      editor.pushUndo();
      if (!editor.detachRoads(target.id)) editor.dropLastUndo();
      return;
    case MenuSplit: {
      if (target.kind != ItemRoad || !editor.network.findRoad(target.id)) return;
      editor.pushUndo();
      const uint32_t node = editor.network.splitRoad(target.id, target.s);
      // Node id 0 means the road was not split.
      if (node == 0) {
        editor.dropLastUndo();
        return;
      }
      // The split leaves the old road's length shared between roads meeting at the new node, so
      // each road there needs its geometry rebuilt.
      for (uint32_t road : editor.network.roadsAtNode(node)) editor.markRoadDirty(road);
      editor.selected = ItemRef{ItemNode, node, -1};
      return;
    }
    case MenuAddCurvePoint:
      if (target.kind == ItemRoad) addCurvePoint(editor, target.id, target.s);
      return;
    case MenuApplyProfile:
      if (Road* road = editor.network.findRoad(target.id)) {
        editor.pushUndo();
        road->profile = editor.drawProfile();
        editor.markRoadDirty(target.id);
      }
      return;
    case MenuUseProfile:
      // Copies the road's profile into the drawing profile; the map is unchanged, so no undo step
      // is pushed.
      if (const Road* road = editor.network.findRoad(target.id))
        editor.drawProfile() = road->profile;
      return;
    default:
      // The rest touch only the target: one step when it is still there.
      editor.pushUndo();
      if (!applyItemEdit(editor.network, editor.geoCache, target, entry)) editor.dropLastUndo();
      return;
  }
}

}  // namespace tarvane
