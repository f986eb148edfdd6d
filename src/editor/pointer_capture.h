#pragma once

// Who a press of the mouse belongs to: the interface or the viewport. The
// frame the press lands in decides, and the drag and release that follow
// stay with it, even when the window under the pointer moves away (a tour
// card moving on to its next place) or one appears under it meanwhile.

namespace tarvane {

inline constexpr int kCapturedButtons = 3;  // left, right, middle

struct PointerCapture {
  bool held[kCapturedButtons] = {};         // a press not yet released
  bool onInterface[kCapturedButtons] = {};  // where that press landed
};

// One frame's buttons: went down, are down, went up.
struct PointerButtons {
  bool pressed[kCapturedButtons] = {};
  bool down[kCapturedButtons] = {};
  bool released[kCapturedButtons] = {};
};

// Whether the interface owns the pointer this frame. interfaceWants is the
// interface library's own answer (hovering a window, or a modal open);
// while a press is held, up to and with its release, the press decides.
bool interfaceOwnsPointer(PointerCapture& capture, bool interfaceWants,
                          const PointerButtons& buttons);

}  // namespace tarvane
