#pragma once

#include <cstdint>

#include "tools/item_ref.h"

namespace tarvane {

// The first click of a two-click barrier or tunnel. Per document.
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
