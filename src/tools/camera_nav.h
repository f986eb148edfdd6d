#pragma once

#include <functional>

#include "render/camera.h"
#include "tools/item_ref.h"

namespace tarvane {

// The camera drag of the viewport and the right-click request it decides.
struct CameraNav {
  int32_t dragButton = -1;  // 0 left, 1 right, 2 middle, -1 none
  bool dragMoved = false;
  vec2 pressPos{0.0f};
  float pivotHeight = 0.0f;
  bool pivotValid = false;
  bool contextMenuRequest = false;
};

// One frame's input for the camera.
struct CameraInput {
  float dt = 0.0f;
  vec2 viewport{1.0f};
  float displayHeight = 1.0f;  // the interface's display height, pixels
  vec2 mouse{0.0f};
  vec2 prevMouse{0.0f};
  bool clicked[3] = {};  // left, right, middle pressed this frame
  bool down[3] = {};
  float wheel = 0.0f;  // notches
  float wheelH = 0.0f;
  bool uiHasMouse = false;
  bool itemDrag = false;  // an item drag runs
  bool typing = false;
  bool viewMode = false;
  bool spaceHeld = false;
  bool topView = false;
  bool ctrl = false, shift = false, super = false;
  // Keys held: W, A, S, D, Q, E, Z, X and the arrows; Up/Down pressed with repeat.
  bool w = false, a = false, s = false, d = false, q = false, e = false, z = false, x = false;
  bool up = false, down_ = false, left = false, right = false;
  bool upPressed = false, downPressed = false;
};

// The surface point under a screen pixel, for the pivot and the zoom focus.
using SurfaceAt = std::function<bool(vec2 pixel, const Camera& camera, vec3& point)>;

// Moves the target so that the ground under a follows the cursor to b.
void panCamera(Camera& camera, const CameraNav& nav, vec2 viewport, float displayHeight, vec2 a,
               vec2 b, bool topView);
// w notches of the wheel at the mouse; in 3D towards the focus when it
// lies within 8 x distance of the target.
void zoomCamera(Camera& camera, vec2 viewport, vec2 mouse, float w, bool topView,
                const SurfaceAt& surface);
// The frame's mouse and keyboard navigation; planLevel moves in the 2D view
// between lowest and highest.
void updateCameraNav(Camera& camera, CameraNav& nav, const CameraInput& in,
                     const SurfaceAt& surface, float& planLevel, float topLevel,
                     float lowestGround);

}  // namespace tarvane
