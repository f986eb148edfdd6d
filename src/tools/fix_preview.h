#pragma once

#include <cstdint>
#include <vector>

#include "model/finding.h"

namespace tarvane {

// The fix whose button the pointer rests on, for the overlay that previews
// it: it shows while the frame is the current or the previous one. Per
// document.
struct FixPreview {
  FixAction hoveredFix;
  int32_t hoveredFixFrame = -10;
  bool fixPreviewValid = false;  // the computed preview belongs to hoveredFix
  uint64_t fixPreviewKey = 0;    // the history's move count the preview was computed at
  std::vector<std::vector<vec3>> fixPreviewLines;  // world polylines the fix would move
  int32_t fixPreviewComputations = 0;              // how often the preview was computed
};

// Fix kinds whose buttons preview what they would move.
inline bool fixHasPreview(const FixAction& fix) { return fix.kind == 22 || fix.kind == 23; }

// The button of fix is hovered in frame: another fix makes the computed
// preview stale; resting on the same one keeps it.
inline void noteHoveredFix(FixPreview& slot, const FixAction& fix, int32_t frame) {
  const FixAction& held = slot.hoveredFix;
  if (held.kind != fix.kind || held.id != fix.id || held.id2 != fix.id2 || held.value != fix.value)
    slot.fixPreviewValid = false;
  slot.hoveredFix = fix;
  slot.hoveredFixFrame = frame;
}

}  // namespace tarvane
