/*
 * Applies one frame of mouse and keyboard input to the camera. updateCameraNav is the per-frame
 * entry: it starts, continues or ends a button drag, hands wheel steps to zoomCamera and pans to
 * panCamera, then reads the keys. CameraNav carries the drag between frames, so the same object
 * must come back each frame. Both helpers cast screen rays through the camera as it stands, so
 * their results depend on when its fields are changed.
 */
#include "tools/camera_nav.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "tools/picking.h"

namespace tarvane {

namespace {
constexpr float kMinPitch = 0.034906585f;  // 2 degrees
constexpr float kMaxPitch = 1.553343f;     // 89 degrees
}  // namespace

// Tries the plane at the pressed point's height first, then the target's plane, and falls back to
// a flat pixels-to-metres scale when neither gives a usable shift.
void panCamera(Camera& camera, const CameraNav& nav, vec2 viewport, float displayHeight, vec2 a,
               vec2 b, bool topView) {
  // Near the horizon a few pixels can span a huge stretch of ground. With a distance of 100 in 3D,
  // a shift over 50 is rejected.
  const float limit = topView ? 2.0f * camera.orthoHalfHeight : 0.5f * camera.distance;
  const float heights[2] = {nav.pivotValid ? nav.pivotHeight : camera.target.y, camera.target.y};
  const Ray ra = screenRay(camera, viewport, a);
  const Ray rb = screenRay(camera, viewport, b);
  for (float h : heights) {
    vec3 pa, pb;
    if (!rayAtHeight(ra, h, pa) || !rayAtHeight(rb, h, pb)) continue;
    if (glm::length(pa - pb) > limit) continue;
    camera.target += pa - pb;
    return;
  }
  const float k =
      (topView ? 2.0f * camera.orthoHalfHeight : camera.distance) / std::max(displayHeight, 1.0f);
  const vec2 d = b - a;
  // Dragging down moves the target forward and dragging right moves it left, turned by yaw. At yaw
  // 0 with k 0.1, a drag of 10 pixels right gives x - 1.
  camera.target.x += (-d.y * std::sin(camera.yaw) - d.x * std::cos(camera.yaw)) * k;
  camera.target.z += (-d.y * std::cos(camera.yaw) + d.x * std::sin(camera.yaw)) * k;
}

void zoomCamera(Camera& camera, vec2 viewport, vec2 mouse, float w, bool topView,
                const SurfaceAt& surface) {
  if (w == 0.0f) return;
  // One notch in turns a distance of 100 into 88, one notch out into about 113.6.
  const float factor = std::pow(0.88f, w);
  if (topView) {
    vec3 p0{0.0f}, p1{0.0f};
    const bool had = rayAtHeight(screenRay(camera, viewport, mouse), camera.target.y, p0);
    camera.orthoHalfHeight = std::clamp(camera.orthoHalfHeight * factor, 3.0f, 3000.0f);
    // p0 was taken before the resize and p1 after it; adding the difference brings the same ground
    // point back under the mouse.
    if (had && rayAtHeight(screenRay(camera, viewport, mouse), camera.target.y, p1))
      camera.target += p0 - p1;
    return;
  }
  const float next = std::clamp(camera.distance * factor, 2.0f, 3000.0f);
  const float reach = 8.0f * camera.distance;
  vec3 focus;
  bool haveFocus =
      surface && surface(mouse, camera, focus) && glm::length(focus - camera.target) < reach;
  if (!haveFocus)
    haveFocus = rayAtHeight(screenRay(camera, viewport, mouse), camera.target.y, focus) &&
                glm::length(focus - camera.target) < reach;
  // Uses the clamped distance, so the target does not creep at the zoom limits. With distance 100
  // going to 88, target x 0 and focus x 50, the target moves to 6. camera.distance must still hold
  // the old value here.
  if (haveFocus) camera.target = focus + (camera.target - focus) * (next / camera.distance);
  camera.distance = next;
}

void updateCameraNav(Camera& camera, CameraNav& nav, const CameraInput& in,
                     const SurfaceAt& surface, float& planLevel, float topLevel,
                     float lowestGround) {
  const bool leftNav = in.viewMode || in.spaceHeld;
  const int32_t orbitButton = leftNav ? 0 : 1;
  nav.contextMenuRequest = false;
  if (!in.uiHasMouse && nav.dragButton < 0 && !in.itemDrag) {
    for (int32_t b = 0; b < 3; ++b) {
      // The left button drags the camera only in view mode or with space held, and then it orbits
      // while the right button pans.
      if (!in.clicked[b] || (b == 0 && !leftNav)) continue;
      nav.dragButton = b;
      nav.dragMoved = false;
      nav.pressPos = in.mouse;
      vec3 p;
      // The height is sampled once at the press, so the whole pan keeps to one plane.
      nav.pivotValid = surface && surface(in.mouse, camera, p);
      nav.pivotHeight = nav.pivotValid ? p.y : 0.0f;
      break;
    }
    zoomCamera(camera, in.viewport, in.mouse, in.wheel, in.topView, surface);
    if (in.wheelH != 0.0f && !in.topView) camera.yaw += in.wheelH * 0.06f;
  }
  if (in.clicked[0] && leftNav) nav.pressPos = in.mouse;
  if (nav.dragButton >= 0) {
    if (!in.down[nav.dragButton]) {
      // A right button released before the drag passed 3 pixels counts as a click. The request
      // lasts one frame, since it is cleared on each call.
      if (nav.dragButton == 1 && !nav.dragMoved && !leftNav) nav.contextMenuRequest = true;
      nav.dragButton = -1;
    } else {
      if (glm::length(in.mouse - nav.pressPos) > 3.0f) nav.dragMoved = true;
      if (nav.dragMoved) {
        const vec2 d = in.mouse - in.prevMouse;
        if (nav.dragButton == orbitButton && !in.topView) {
          camera.yaw -= d.x * 0.006f;
          camera.pitch = std::clamp(camera.pitch + d.y * 0.006f, kMinPitch, kMaxPitch);
        } else {
          panCamera(camera, nav, in.viewport, in.displayHeight, in.prevMouse, in.mouse, in.topView);
        }
      }
    }
  }
  if (in.typing || in.ctrl || in.super) return;
  if (in.topView) {
    const float step = camera.orthoHalfHeight * 1.2f * in.dt * (in.shift ? 3.0f : 1.0f);
    if (in.w) camera.target.z -= step;
    if (in.s) camera.target.z += step;
    if (in.d || in.right) camera.target.x += step;
    if (in.a || in.left) camera.target.x -= step;
    if (in.upPressed) planLevel = std::min(topLevel + 50.0f, planLevel + 5.0f);
    // The floor is rounded down to a multiple of 5 and lowered by 10: ground at 12 gives 0, ground
    // at -3 gives -15.
    if (in.downPressed)
      planLevel = std::max(std::floor(lowestGround / 5.0f) * 5.0f - 10.0f, planLevel - 5.0f);
    return;
  }
  // Pitch is left out, so the keys move the target without changing its height.
  const vec3 forward(-std::sin(camera.yaw), 0.0f, -std::cos(camera.yaw));
  const vec3 right(std::cos(camera.yaw), 0.0f, -std::sin(camera.yaw));
  const float step = camera.distance * 0.9f * in.dt * (in.shift ? 3.0f : 1.0f);
  if (in.w || in.up) camera.target += forward * step;
  if (in.s || in.down_) camera.target -= forward * step;
  if (in.d || in.right) camera.target += right * step;
  if (in.a || in.left) camera.target -= right * step;
  if (in.q) camera.yaw += 1.6f * in.dt;
  if (in.e) camera.yaw -= 1.6f * in.dt;
  if (in.viewMode) {
    // The clamp also catches a long frame in which the factor turns negative.
    if (in.z) camera.distance = std::max(2.0f, camera.distance * (1.0f - 1.5f * in.dt));
    if (in.x) camera.distance = std::min(3000.0f, camera.distance * (1.0f + 1.5f * in.dt));
  }
}

}  // namespace tarvane
