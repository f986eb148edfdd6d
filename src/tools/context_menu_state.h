#pragma once

#include "tools/item_ref.h"

namespace tarvane {

// The viewport context menu: the right click that may open it, the request
// a tool makes to open it, and the item it was opened for. Per document:
// the target names an element of the open map.
struct ContextMenuState {
  // The item the menu was opened for, with the s of the click on a road.
  PickHit contextTarget;
  // Set by a tool whose right click opens the menu; the next uiContextMenu takes it.
  bool contextOpenRequest = false;
  // A right click without a drag this frame; a running road draw spends it.
  bool contextMenuRequest = false;
};

}  // namespace tarvane
