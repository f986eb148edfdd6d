#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"
#include "tools/item_ref.h"

namespace tarvane {

// The viewport context menu as data: the interface draws the entries in
// order and hands the chosen one back to the Editor, which runs it.

enum MenuEntryType : int32_t {
  EntryTitle,      // dimmed text, a separator follows it
  EntryItem,       // a menu item
  EntrySeparator,  //
};

enum MenuAction : int32_t {
  MenuNone,
  // Group of points.
  MenuPointOp,       // Editor::applyPointOp with op and value
  MenuDeletePoints,  // the selection list
  MenuDeselect,
  // Node.
  MenuDissolve,
  MenuControl,  // op: the JunctionControl
  MenuDetach,
  MenuSnapNode,
  // Road.
  MenuSplit,
  MenuAddCurvePoint,
  MenuStraighten,
  MenuReverse,
  MenuApplyProfile,
  MenuUseProfile,
  // Decal, prop, sign.
  MenuRotateDecal,
  MenuRotateProp,
  MenuFaceOther,
  MenuOtherSide,
  // Every kind: Editor::deleteItem of the target.
  MenuDelete,
};

struct MenuEntry {
  int32_t type = EntryItem;
  std::string label;
  std::string shortcut;  // shown only; the keys are handled elsewhere
  bool enabled = true;
  bool checked = false;  // the current choice of a submenu
  std::string submenu;   // non-empty: the entry sits in the submenu of that name
  int32_t action = MenuNone;
  int32_t op = 0;
  float value = 0.0f;
};

// The menu for the target: the group menu when the selection list holds
// more than one item and the target among them, else the entries of the
// target's kind. Empty (the menu closes) for nothing, a lane, pier,
// tunnel, barrier or area, and for an item that no longer exists.
std::vector<MenuEntry> contextMenuEntries(const Network& network, const PickHit& target,
                                          const std::vector<ItemRef>& selection, float pointStep);

// The edits of an entry that touch nothing but the target in the map (the
// node's control and height, straightening and reversing a road, turning a
// decal, prop or sign, moving a sign across). False, with nothing changed,
// for every other action or a target that is gone.
bool applyItemEdit(Network& network, GeoCache& cache, const PickHit& target,
                   const MenuEntry& entry);

}  // namespace tarvane
