/*
 * Advances a live drive by fixed physics steps, whatever the frame rate, and turns held keys into
 * the car's controls. Frame time collects in stepAccumulator, whole steps of 1/120 s are taken
 * from it and the rest waits for the next frame. A pilot, when given, replaces the driver's keys
 * and keeps its own step count in the session, so its rhythm carries across frames.
 */
#include "drive/drive_session.h"

#include <algorithm>
#include <cmath>

#include "drive/car_physics.h"
#include "drive/drive_world.h"

namespace tarvane {

bool DriveFrameInput::down(int32_t key) const {
  return std::find(held.begin(), held.end(), key) != held.end();
}

bool DriveFrameInput::press(int32_t key) const {
  return std::find(pressed.begin(), pressed.end(), key) != pressed.end();
}

DriveInput driveKeys(const DriveFrameInput& input) {
  DriveInput out;
  out.throttle = input.down(kDriveKeyW) || input.down(kDriveKeyUp);
  out.brake = input.down(kDriveKeyS) || input.down(kDriveKeyDown);
  out.steerLeft = input.down(kDriveKeyA) || input.down(kDriveKeyLeft);
  out.steerRight = input.down(kDriveKeyD) || input.down(kDriveKeyRight);
  out.handbrake = input.down(kDriveKeySpace);
  out.boost = input.down(kDriveKeyLeftShift) || input.down(kDriveKeyRightShift);
  return out;
}

void resetDriveCar(DriveSession& session, vec3 position, float yaw) {
  CarState& car = session.car;
  placeCar(car, position, yaw);
  // The extra 0.5 m lets the search find a surface slightly above the given position.
  car.position.y = groundHeightAt(position.x, position.z, position.y + 0.5f) + kRideHeight;
  car.occupied = 1;
  session.camHeading = -yaw;
  // Forgetting the last lane keeps the jump from being judged as a lane change or a junction
  // movement.
  session.lastLane.valid = false;
}

bool stepDriveFrame(DriveSession& session, float dt, double timer, const DriveInput& input,
                    bool leave, const DrivePilot& pilot) {
  double frame = session.lastFrameTime > 0.0 ? timer - session.lastFrameTime : double(dt);
  session.lastFrameTime = timer;
  // A clock running backwards gives 0, and a long stall gives 0.25 s, so the car does not leap
  // ahead to catch up.
  frame = std::clamp(frame, 0.0, double(kDriveMaxFrame));
  session.stepAccumulator += frame;
  session.driveTime += float(frame);
  session.prevVelocity = session.car.velocity;
  session.steppedTime = 0.0f;
  // Counted rather than subtracted one by one, so that 0.25 s gives 30
  // whole steps and not 29 and a rounding remainder.
  const int32_t steps = int32_t(std::floor(session.stepAccumulator * 120.0 + 1e-6));
  // The small allowance in the count can take a hair more than was collected, hence the floor at
  // 0.
  session.stepAccumulator = std::max(0.0, session.stepAccumulator - steps / 120.0);
  DriveInput keys = input;
  session.pilotBraked = false;
  for (int32_t i = 0; i < steps; ++i) {
    if (pilot) {
      // The last keys hold to the end of their tick, across frames too.
      if (session.pilotStepsLeft <= 0) {
        session.pilotKeys = pilot();
        session.pilotStepsLeft = kPilotSteps;
      }
      --session.pilotStepsLeft;
      keys = session.pilotKeys;
      session.pilotBraked = session.pilotBraked || keys.brake;
    }
    session.steppedTime += kDriveStep;
    // Set before each step so that the world records the pose from which the step starts.
    setDriveWorldCar(&session.car);
    // The request to get out goes to the first step alone, so one key press is one attempt.
    const CarStepResult result =
        stepCar(session.car, kDriveStep, keys, leave && i == 0, session.rng, session.fx);
    if (result.gotOut) return true;
  }
  return false;
}

void appendDriveLog(DriveSession& session, const std::string& text) {
  session.log.push_back(DriveLogEntry{session.driveTime, text, 1});
  if (session.log.size() > kDriveLogLimit) session.log.erase(session.log.begin());
}

}  // namespace tarvane
