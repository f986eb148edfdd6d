#pragma once

#include <cstdint>
#include <vector>

#include "model/types.h"
#include "tools/item_ref.h"

namespace tarvane {

enum DragMode : int32_t {
  DragMove = 0,
  DragRaise = 1,
  DragBend = 2,
  DragMoveRoad = 3,
  DragRaiseRoad = 4,
  DragMoveGroup = 5,
  DragRaiseGroup = 6,
};

// The armed or running item drag. A reset drag is all zero, item index -1.
struct DragState {
  bool active = false;  // armed or running
  bool moved = false;   // left the dead zone; the undo step is recorded
  ItemRef item;
  int32_t mode = DragMove;
  std::vector<ItemRef> group;
  vec2 mouseStart{0.0f};  // pixels
  vec3 startPoint{0.0f};
  float startHeight = 0.0f;
  float startS = 0.0f;
  std::vector<vec3> startPositions;
  uint32_t mergeTarget = 0;  // node id, 0 none
};

// The first click of a two-click barrier or tunnel.
struct PendingSpan {
  bool active = false;
  uint32_t road = 0;
  float s = 0.0f;
  float t = 0.0f;
};

// The end of a barrier or tunnel being dragged.
struct SpanHandle {
  bool active = false;
  int32_t kind = ItemNone;  // ItemTunnel or ItemBarrier
  uint32_t id = 0;
  int32_t end = 0;  // 0 the start, 1 the end
};

}  // namespace tarvane
