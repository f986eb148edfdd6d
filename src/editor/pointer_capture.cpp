/*
 * Remembers for each button where its press landed, so a drag keeps its owner through the release
 * frame.
 */
#include "editor/pointer_capture.h"

namespace tarvane {

bool interfaceOwnsPointer(PointerCapture& capture, bool interfaceWants,
                          const PointerButtons& buttons) {
  bool anyHeld = false, heldOnInterface = false;
  for (int b = 0; b < kCapturedButtons; ++b) {
    if (buttons.pressed[b]) {
      capture.held[b] = true;
      capture.onInterface[b] = interfaceWants;
    }
    if (!capture.held[b]) continue;
    anyHeld = true;
    heldOnInterface = heldOnInterface || capture.onInterface[b];
    // The release frame still belongs to the press.
    if (buttons.released[b] || (!buttons.down[b] && !buttons.pressed[b])) capture.held[b] = false;
  }
  // Among several held buttons, one press that landed on the interface is enough to give it the
  // pointer.
  return anyHeld ? heldOnInterface : interfaceWants;
}

}  // namespace tarvane
