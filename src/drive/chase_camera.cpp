/*
 * Sets the chase camera once per driving frame from the car's motion, the cursor and the wheel.
 * The look angles and a smoothed heading persist in the session; yaw, pitch, target and field of
 * view are worked out afresh from them, while the distance carries over between frames. Distance,
 * yaw and target must be set before the clearance loop, which tests the eye they give.
 */
#include "drive/chase_camera.h"

#include <algorithm>
#include <cmath>

#include "drive/drive_world.h"

namespace tarvane {

namespace {

constexpr float kLookYawPerPixel = 0.0035f;
constexpr float kLookPitchPerPixel = 0.0025f;
constexpr double kLookHoldSeconds = 1.0;
constexpr float kZoomPerNotch = 0.9f;
constexpr float kMinDistance = 4.0f;
constexpr float kMaxDistance = 60.0f;
constexpr float kSlideSpeed = 4.0f;
constexpr float kSlideLean = 0.35f;
constexpr float kHeadingRate = 7.0f;
constexpr float kClearance = 0.6f;
constexpr float kClearanceStep = 0.0698132f;  // 4 deg
constexpr float kFovWidening = 0.1745329f;    // 10 deg

// Into [-pi, pi).
float wrapAngle(float a) {
  float r = std::fmod(a + kPi, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  return r - kPi;
}

}  // namespace

void updateChaseCamera(DriveSession& s, Camera& camera, float dt, double now, vec2 cursor,
                       float wheel) {
  const CarState& car = s.car;
  // The first frame just stores the cursor, so a stale position can't swing the view.
  if (!s.cursorSeen) {
    s.cursorSeen = true;
  } else {
    const float dx = float(cursor.x - s.lastCursorX), dy = float(cursor.y - s.lastCursorY);
    if (std::fabs(dx) + std::fabs(dy) > 0.5f) {
      s.lookYaw = wrapAngle(s.lookYaw - dx * kLookYawPerPixel);
      s.lookPitch = std::clamp(s.lookPitch + dy * kLookPitchPerPixel, -0.15f, 0.9f);
      s.lastLookTime = now;
    }
  }
  s.lastCursorX = cursor.x;
  s.lastCursorY = cursor.y;

  const float speed = carSpeed(car);
  if (now - s.lastLookTime > kLookHoldSeconds) {
    const float rate = speed > 2.0f ? 2.5f : 0.8f;
    const float k = 1.0f - std::exp(-dt * rate);
    s.lookYaw -= s.lookYaw * k;
    s.lookPitch -= s.lookPitch * k;
  }
  if (wheel != 0.0f)
    camera.distance =
        std::clamp(camera.distance * std::pow(kZoomPerNotch, wheel), kMinDistance, kMaxDistance);

  float target = -car.yaw;
  const float vx = car.velocity.x, vz = car.velocity.z;
  // Leans 35 % of the way from the nose to the direction of travel: yaw 0.4 and travel 0 give -0.4
  // + 0.14 = -0.26. Reversing is left out, as travel then lies about half a turn away.
  if (speed > kSlideSpeed && std::sin(car.yaw) * vx - std::cos(car.yaw) * vz > 0.0f)
    target += kSlideLean * wrapAngle(car.yaw - std::atan2(vx, -vz));
  s.camHeading += wrapAngle(target - s.camHeading) * (1.0f - std::exp(-kHeadingRate * dt));
  camera.yaw = s.camHeading + s.lookYaw;

  // 11 m gives 11 degrees, 4 m gives 7 and 60 m gives 41.
  const float degrees = std::clamp(0.9f * (camera.distance - 11.0f), -4.0f, 30.0f) + 11.0f;
  camera.pitch = degrees * kRadiansPerDegree - 0.8f * s.groundPitch + s.lookPitch;
  camera.target = vec3(car.position.x + 1.5f * std::sin(car.yaw), car.position.y + 1.4f,
                       car.position.z - 1.5f * std::cos(car.yaw));
  camera.topView = false;
  // Lifts by at most 32 degrees and leaves lookPitch alone, so the lift isn't carried into the
  // next frame.
  for (int32_t i = 0; i < 8; ++i) {
    const vec3 eye = camera.eye();
    if (eye.y > groundHeightAt(eye.x, eye.z, eye.y) + kClearance) break;
    camera.pitch += kClearanceStep;
  }
  camera.fov = s.baseFov + std::min(speed / 40.0f, 1.0f) * kFovWidening;
}

}  // namespace tarvane
