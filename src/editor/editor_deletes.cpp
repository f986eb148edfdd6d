// Deleting, detaching, dissolving and reversing, and the work of the
// viewport context menu's entries: the Editor's undo steps and selection
// around the map edits of tools/.
#include "editor/editor_deletes.h"

#include "editor/editor.h"
#include "editor/traffic.h"
#include "tools/deletes.h"

namespace tarvane {

void Editor::deleteItem(const ItemRef& ref) {
  // A copy: the reference may be the selection, which validation clears.
  const ItemRef item = ref;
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

void Editor::deleteSelection() {
  if (deleteSelectedWaypoint(*this)) return;
  if (selection.size() >= 2) {
    pushUndo();
    deletePoints(std::vector<ItemRef>(selection));
  } else if (selected.kind == ItemLane && laneSelection.size() > 1) {
    pushUndo();
    tarvane::deleteLanes(network, geoCache, laneSelection);
    laneSelection.clear();
  } else if (selected.kind != ItemNone) {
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

void runMenuEntry(Editor& editor, const MenuEntry& entry) {
  const PickHit& target = editor.contextMenu.contextTarget;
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
      if (node == 0) {
        editor.dropLastUndo();
        return;
      }
      for (uint32_t road : editor.network.roadsAtNode(node)) editor.markRoadDirty(road);
      editor.selected = ItemRef{ItemNode, node, -1};
      return;
    }
    case MenuAddCurvePoint: {
      if (target.kind != ItemRoad || !editor.network.findRoad(target.id)) return;
      editor.pushUndo();
      const int32_t index = editor.network.insertControlPoint(target.id, target.s);
      if (index < 0) {
        editor.dropLastUndo();
        return;
      }
      editor.markRoadDirty(target.id);
      editor.selected = ItemRef{ItemCurvePoint, target.id, index};
      return;
    }
    case MenuApplyProfile:
      if (Road* road = editor.network.findRoad(target.id)) {
        editor.pushUndo();
        road->profile = editor.drawProfile();
        editor.markRoadDirty(target.id);
      }
      return;
    case MenuUseProfile:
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
