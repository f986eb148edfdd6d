#pragma once

#include <cmath>
#include <cstdint>

#include "model/types.h"

namespace tarvane {

// The driven car: y up, metres, seconds. At yaw θ the car faces
// (sin θ, 0, -cos θ) and its right side is (cos θ, 0, sin θ).

struct CarWheel {
  float rotation = 0.0f;    // rad, the spin shown
  float steerAngle = 0.0f;  // rad
  float suspension = 0.0f;  // m, the spring's length; 0.35 fully extended
  uint8_t contact = 0;      // bool
  vec3 contactPoint{0.0f};
  vec3 groundNormal{0.0f};
  float drift = 0.0f;  // rad, between the wheel's heading and its contact's motion
};

struct CarState {
  vec3 position{0.0f};  // the reference point; 0.2519 m above the ground at rest
  vec3 velocity{0.0f};
  float yawRate = 0.0f;  // rad/s, within ±3
  float yaw = 0.0f;
  CarWheel wheels[4];  // front left, front right, rear left, rear right
  float rpm = 0.0f;
  int32_t gear = 0;       // -1 reverse, 0 neutral, 1..6
  float throttle = 0.0f;  // smoothed controls; steer in rad, positive right
  float brake = 0.0f;
  float handbrake = 0.0f;
  float steer = 0.0f;
  float accelForward = 0.0f;  // m/s², filtered
  float accelSide = 0.0f;
  float leanRoll = 0.0f;  // rad, the body's lean shown
  float leanPitch = 0.0f;
  uint8_t hung = 0;            // bool: the body rests on a step edge (read by the next step)
  vec3 supportNormal{0.0f};    // the way off such an edge
  uint8_t occupied = 0;        // bool
  float leaveCooldown = 0.0f;  // s before the driver may get out
  float exitCooldown = 0.0f;   // s; set on getting out, not read by the physics
};

// The six controls of one step.
struct DriveInput {
  bool throttle = false;
  bool brake = false;
  bool steerLeft = false;
  bool steerRight = false;
  bool handbrake = false;
  bool boost = false;
};

struct CarStepResult {
  uint8_t gotOut = 0;  // bool
  vec3 exitPoint{0.0f};
};

// The effects a step drives; what they draw is the caller's.
class DriveFx {
 public:
  virtual ~DriveFx() = default;
  virtual void emitTyreSmoke(vec3 position, int32_t count, vec3 direction, float size) = 0;
  virtual void emitImpactSparks(vec3 position, int32_t count, vec3 colour, float speed, float size,
                                float spread, float gravity, vec3 velocity) = 0;
};

class NoFx : public DriveFx {
 public:
  void emitTyreSmoke(vec3, int32_t, vec3, float) override {}
  void emitImpactSparks(vec3, int32_t, vec3, float, float, float, float, vec3) override {}
};

// The display filter of the body's pitch, roll and lean.
struct CarBodyTilt {
  float pitch = 0.0f;
  float roll = 0.0f;
  float leanForward = 0.0f;
  float leanSide = 0.0f;
  float accelForward = 0.0f;
  float accelSide = 0.0f;
  uint8_t initialised = 0;  // bool
};

// The car's constants.
inline constexpr float kCarMass = 1400.0f;
inline constexpr float kCarYawInertia = 1608.8334f;
inline constexpr float kGravity = 9.81f;
inline constexpr float kStaticWheelLoad = 3433.5f;  // mass × g / 4
inline constexpr float kWheelAlong = 1.35f;
inline constexpr float kWheelAcross = 0.8f;
inline constexpr float kWheelbase = 2.7f;
inline constexpr float kMaxSteer = 0.62f;  // radians, at a standstill
inline constexpr float kTrack = 1.6f;
inline constexpr float kSpringTravel = 0.35f;
inline constexpr float kMaxCompression = 0.16f;
inline constexpr float kSpringRate = 35000.0f;
inline constexpr float kDamperRate = 2200.0f;
inline constexpr float kWheelRadius = 0.33f;
inline constexpr float kFinalDrive = 3.7f;
inline constexpr float kPeakTorque = 385.0f;
inline constexpr float kGripFront = 1.65f;
inline constexpr float kGripRear = 2.05f;
inline constexpr float kDragFactor = 0.4312f;
inline constexpr float kBumperAlong = 1.134f;
inline constexpr float kExitLeft = 2.3f;
// At rest the reference point stands this far above the ground (the car's base).
inline constexpr float kRideHeight = 0.2519f;
// The body: 2.42 m each way along, 0.95 m each side.
inline constexpr float kBodyHalfLength = 2.42f;
inline constexpr float kBodyHalfWidth = 0.95f;
// The body's vertical extent above its base that meets walls and solids.
inline constexpr float kBodyLow = 0.15f;
inline constexpr float kBodyHigh = 1.45f;

inline vec3 carForward(float yaw) { return vec3(std::sin(yaw), 0.0f, -std::cos(yaw)); }
inline vec3 carRight(float yaw) { return vec3(std::cos(yaw), 0.0f, std::sin(yaw)); }

}  // namespace tarvane
