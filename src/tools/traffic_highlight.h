#pragma once

#include <cstdint>

namespace tarvane {

// What a hovered control of the Traffic Inspector points at on the map for
// one frame; the lane overlays draw it.
enum TrafficHighlightKind : uint32_t {
  HighlightNone,
  HighlightLane,
  HighlightRoad,
  HighlightApproach,
  HighlightMovement,
};

// The Traffic Inspector's hovered control. Per document.
struct TrafficHighlight {
  uint32_t kind = HighlightNone;
  uint32_t node = 0;
  uint32_t road = 0;
  uint32_t toRoad = 0;
  int32_t lane = -1;
};

}  // namespace tarvane
