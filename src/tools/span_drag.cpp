/*
 * Handles the dragging of tunnel and barrier ends: spanHandleUnder finds the end, grabSpan gives
 * access to its stored value, and moveSpanEnd changes it.
 */
#include "tools/span_drag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/network.h"

namespace tarvane {

float spanMinLength(int32_t kind) { return kind == ItemTunnel ? 4.0f : 1.0f; }

// The pointers lead into the network's own item, so writing through them edits it; do not keep
// them past its removal. Grabbing alone already clears autoPlaced, even if nothing moves.
SpanStretch grabSpan(Network& network, int32_t kind, uint32_t id) {
  SpanStretch out;
  if (kind == ItemTunnel) {
    if (Tunnel* tunnel = network.findTunnel(id)) {
      // A tunnel the user shapes is no longer fitted automatically.
      tunnel->autoPlaced = false;
      out = {tunnel->road, &tunnel->s0, &tunnel->s1};
    }
  } else if (kind == ItemBarrier) {
    if (Barrier* barrier = network.findBarrier(id))
      out = {barrier->road, &barrier->s0, &barrier->s1};
  }
  return out;
}

void moveSpanEnd(float& s0, float& s1, int32_t end, float g, float length, float minLength) {
  // On a 100 m road 98.5 becomes 100 and 1.5 becomes 0. With s0 at 60 and a minimum of 4, dragging
  // the end to 61 leaves it at 64.
  if (g < 2.0f) g = 0.0f;
  if (g > length - 2.0f) g = length;
  if (end == 1)
    s1 = std::max(s0 + minLength, g);
  else
    s0 = std::min(s1 - minLength, g);
  s0 = std::max(0.0f, s0);
  s1 = std::min(s1, length);
}

int32_t spanHandleUnder(bool startShown, vec2 start, bool endShown, vec2 end, vec2 mouse) {
  const auto near = [&](vec2 p) {
    return std::hypot(p.x - mouse.x, p.y - mouse.y) <= kSpanHandleReach;
  };
  if (startShown && near(start)) return 0;
  if (endShown && near(end)) return 1;
  return -1;
}

std::string spanStatus(int32_t kind, float s0, float s1) {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%s: %.1f - %.1f m",
                kind == ItemTunnel ? "Tunnel" : "Barrier", s0, s1);
  return buffer;
}

}  // namespace tarvane
