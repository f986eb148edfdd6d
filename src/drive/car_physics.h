#pragma once

#include <cstdint>

#include "drive/car_state.h"

namespace tarvane {

// One passenger car: six-speed automatic with reverse, rear-wheel drive,
// springs and dampers, tyres with a friction circle, air drag, and contacts
// with the drive world. Deterministic: no clock, no threads; the random
// state is the caller's and moves only while a rear wheel smokes.

// Resets the car to rest at plan (x, z) on the highest ground there, facing yaw.
void placeCar(CarState& car, vec3 position, float yaw);
// One physics step of dt seconds (positive; the drives pass 1/120 s). The
// drive world's moving car must be set to this car first (setDriveWorldCar).
// With leave and no cooldown left the driver gets out instead.
CarStepResult stepCar(CarState& car, float dt, const DriveInput& input, bool leave,
                      uint32_t& random, DriveFx& fx);
// The body's displayed pitch, roll and lean, once a frame after the steps,
// from the velocity before them and the frame's simulated time.
void updateCarBodyPose(CarBodyTilt& tilt, const CarState& car, vec3 previousVelocity, float dt);

}  // namespace tarvane
