#pragma once

#include <cstdint>
#include <vector>

#include "model/types.h"
#include "tools/item_ref.h"

namespace tarvane {

enum DragMode : int32_t {
  DragMove,
  DragRaise,
  DragBend,
  DragMoveRoad,
  DragRaiseRoad,
  DragMoveGroup,
  DragRaiseGroup,
};

// An item drag armed or running in the viewport; the default is no drag. Per
// document.
struct DragState {
  bool active = false;
  bool moved = false;  // past the dead zone: the undo step is recorded
  ItemRef item;
  int32_t mode = DragMove;
  std::vector<ItemRef> group;
  vec2 mouseStart{0.0f};
  vec3 startPoint{0.0f};
  float startHeight = 0.0f;
  float startS = 0.0f;
  std::vector<vec3> startPositions;
  uint32_t mergeTarget = 0;
};

}  // namespace tarvane
