// Deleting, detaching, dissolving and reversing, and the work of the
// viewport context menu's entries: the Editor's undo steps and selection
// around the map edits of tools/.
#include "editor/context_menu_rules.h"
#include "editor/editor.h"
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

void Editor::deletePoints(const std::vector<ItemRef>& items) {
  tarvane::deletePoints(network, geoCache, items);
  selection.clear();
  rangeRoads.clear();
  selected = ItemRef{};
}

void Editor::deleteSelection() {
  if (deleteSelectedWaypoint()) return;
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

std::vector<MenuEntry> Editor::contextMenuEntries() const {
  return tarvane::contextMenuEntries(network, contextMenu.contextTarget, selection, pointStep);
}

void Editor::runMenuEntry(const MenuEntry& entry) {
  const PickHit& target = contextMenu.contextTarget;
  switch (entry.action) {
    case MenuPointOp:
      applyPointOp(entry.op, entry.value, vec3(0.0f));
      return;
    case MenuDeletePoints:
      pushUndo();
      deletePoints(std::vector<ItemRef>(selection));
      return;
    case MenuDeselect:
      selection.clear();
      rangeRoads.clear();
      selected = ItemRef{};
      return;
    case MenuDelete:
      deleteItem(target.ref());
      return;
    case MenuDissolve:
      pushUndo();
      if (!dissolveNode(target.id)) dropLastUndo();
      selected = ItemRef{};
      selection.clear();
      return;
    case MenuDetach:
      pushUndo();
      if (!detachRoads(target.id)) dropLastUndo();
      return;
    case MenuSplit: {
      if (target.kind != ItemRoad || !network.findRoad(target.id)) return;
      pushUndo();
      const uint32_t node = network.splitRoad(target.id, target.s);
      if (node == 0) {
        dropLastUndo();
        return;
      }
      for (uint32_t road : network.roadsAtNode(node)) markRoadDirty(road);
      selected = ItemRef{ItemNode, node, -1};
      return;
    }
    case MenuAddCurvePoint: {
      if (target.kind != ItemRoad || !network.findRoad(target.id)) return;
      pushUndo();
      const int32_t index = network.insertControlPoint(target.id, target.s);
      if (index < 0) {
        dropLastUndo();
        return;
      }
      markRoadDirty(target.id);
      selected = ItemRef{ItemCurvePoint, target.id, index};
      return;
    }
    case MenuApplyProfile:
      if (Road* road = network.findRoad(target.id)) {
        pushUndo();
        road->profile = drawProfile();
        markRoadDirty(target.id);
      }
      return;
    case MenuUseProfile:
      if (const Road* road = network.findRoad(target.id)) drawProfile() = road->profile;
      return;
    default:
      // The rest touch only the target: one step when it is still there.
      pushUndo();
      if (!applyItemEdit(network, geoCache, target, entry)) dropLastUndo();
      return;
  }
}

}  // namespace tarvane
