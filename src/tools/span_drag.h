#pragma once

#include <cstdint>
#include <string>

#include "model/types.h"
#include "tools/span_state.h"

namespace tarvane {

class Network;

// The ends of a selected tunnel or barrier dragged along their road. Per
// document.
struct SpanDragState {
  SpanHandle drag;                           // the handle being dragged, when active
  SpanHandle hover{false, ItemNone, 0, -1};  // under the pointer this frame, for drawing
};

// Handles within this many pixels of the pointer are grabbed.
inline constexpr float kSpanHandleReach = 11.0f;

// Shortest stretch a drag leaves: 4 m for a tunnel, 1 m for a barrier.
float spanMinLength(int32_t kind);

// The stretch of a tunnel or barrier: its road and its two ends, null when
// the item is gone. A tunnel grabbed here stops being an automatic one.
struct SpanStretch {
  uint32_t road = 0;
  float* s0 = nullptr;
  float* s1 = nullptr;
};
SpanStretch grabSpan(Network& network, int32_t kind, uint32_t id);

// Moves the dragged end (0 the start, 1 the end) to g metres along a road of
// the given length: within 2 m of a road end it snaps there, and the stretch
// keeps its minimum length and stays on the road.
void moveSpanEnd(float& s0, float& s1, int32_t end, float g, float length, float minLength);

// The handle under the pointer: 0 the start, 1 the end, -1 none; the start
// wins when both are in reach.
int32_t spanHandleUnder(bool startShown, vec2 start, bool endShown, vec2 end, vec2 mouse);

// "Tunnel: 10.0 - 80.0 m".
std::string spanStatus(int32_t kind, float s0, float s1);

}  // namespace tarvane
