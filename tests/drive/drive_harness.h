#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "drive/car_physics.h"
#include "drive/drive_world.h"
#include "support/drive_maps.h"

namespace tarvane {

inline constexpr float kStep = 1.0f / 120.0f;

// The drive world of one test: built from a map (or none), and cleared
// with both hooks emptied when the test ends.
class WorldScope {
 public:
  explicit WorldScope(const DriveMap* map) {
    buildDriveWorld(map ? &map->net : nullptr, map ? &map->geo : nullptr);
  }
  ~WorldScope() {
    clearDriveWorld();
    setDriveWorldBoundsHook({});
    setDriveWorldSliceHook({});
  }
  WorldScope(const WorldScope&) = delete;
  WorldScope& operator=(const WorldScope&) = delete;
};

// What the effects were asked for.
struct RecordingFx : DriveFx {
  int32_t smoke = 0;
  int32_t sparks = 0;
  void emitTyreSmoke(vec3, int32_t, vec3, float) override { ++smoke; }
  void emitImpactSparks(vec3, int32_t, vec3, float, float, float, float, vec3) override {
    ++sparks;
  }
};

// A car stepped at 1/120 s as the live drive steps it.
struct Driver {
  CarState car;
  uint32_t random = 0x9e3779b9u;
  RecordingFx fx;

  Driver(vec3 at, float yaw) { placeCar(car, at, yaw); }
  CarStepResult step(const DriveInput& input, bool leave = false) {
    setDriveWorldCar(&car);
    const CarStepResult r = stepCar(car, kStep, input, leave, random, fx);
    setDriveWorldCar(nullptr);
    return r;
  }
  void run(const DriveInput& input, float seconds) {
    const int32_t n = int32_t(std::lround(seconds / kStep));
    for (int32_t i = 0; i < n; ++i) step(input);
  }
  float speed() const { return std::hypot(car.velocity.x, car.velocity.z); }
  // Along the car's heading.
  float forwardSpeed() const {
    return car.velocity.x * std::sin(car.yaw) - car.velocity.z * std::cos(car.yaw);
  }
};

inline DriveInput keys(bool throttle, bool brake = false, bool left = false, bool right = false,
                       bool handbrake = false, bool boost = false) {
  DriveInput in;
  in.throttle = throttle;
  in.brake = brake;
  in.steerLeft = left;
  in.steerRight = right;
  in.handbrake = handbrake;
  in.boost = boost;
  return in;
}

// Yaw that faces +x.
inline constexpr float kFaceEast = 1.57079633f;

}  // namespace tarvane
