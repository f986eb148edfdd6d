#pragma once

#include <vector>

#include "drive/car_state.h"

namespace tarvane {

// The car's body and wheels against the drive world. The functions read the
// moving car that setDriveWorldCar registered (its pose now and at the start
// of the step) and never move it: they return pushed points or positions.
// Car coordinates: (along forward, along right); the body is 4.84 m by 1.9 m.

// The tilt of the ground under the car: angles (rad) and slopes.
struct CarBodyPose {
  float pitch = 0.0f;
  float roll = 0.0f;
  float pitchSlope = 0.0f;
  float rollSlope = 0.0f;
};

// The grid's extent less 1 m bounds the drive, and water deeper than 0.3 m
// stops the car: the position goes back to the start position (held inside
// that extent). No world: unchanged.
void keepCarOnLand(vec3& position, vec3 start);
// Moves a bumper point (radius: its reach without a car) out of walls and,
// with a moving car, off steps the body cannot climb; plan only.
void pushOutOfWalls(vec3& point, float radius);
// Moves a bumper point out of solid obstacles; plan only.
void pushOutOfSolids(vec3& point, float radius);
// Whether the body rests on a step edge: the plan push off it and the
// step's height above the car's base.
bool bodyStepContact(vec3& direction, float& height);
// Ground under the four wheel spots (front left, front right, rear left,
// rear right), and whether each joins the wheel nearest the car's base
// without a drop steeper than 1.5 per metre of 0.3 m probes.
void sampleWheelGround(vec3 position, vec3 forward, vec3 right, float heights[4],
                       bool connected[4]);
// Pitch and roll slopes from connected pairs, each within ±0.6.
vec2 wheelPitchRoll(const float heights[4], const bool connected[4]);
CarBodyPose carBodyPose(const CarState& car);
// The 13 plan outline points of the front (side > 0) or rear half of the
// body in car coordinates.
const std::vector<vec2>& carBodyHalfOutline(float side);

}  // namespace tarvane
