/*
 * Turns the driven car's state into something to draw, without changing the session. drawDriveCar
 * takes the body matrix from carBodyTransform and places either a separate body model or a
 * one-piece model with it; a negative model index rules a form out, and the box is what remains.
 * With a separate body, the four wheels get matrices of their own, because their height follows
 * the ground and the springs while the body also leans with acceleration.
 */
#include "drive/car_drawing.h"

#include <cmath>
#include <glm/ext/matrix_transform.hpp>

#include "drive/car_contacts.h"

namespace tarvane {

namespace {

constexpr vec3 kBoxTint(0.85f, 0.2f, 0.18f);
constexpr float kBoxHalfLength = 2.2f;
constexpr float kBoxHalfWidth = 0.9f;
constexpr float kBoxLow = 0.3f;
constexpr float kBoxHigh = 1.5f;

const vec3 kAxisX(1.0f, 0.0f, 0.0f);
const vec3 kAxisY(0.0f, 1.0f, 0.0f);
const vec3 kAxisZ(0.0f, 0.0f, 1.0f);

void addQuad(Mesh& mesh, vec3 a, vec3 b, vec3 c, vec3 d, vec3 normal) {
  // Taken before the four vertices go in, so the indices point at this quad even when the mesh
  // already holds others.
  const uint32_t v = uint32_t(mesh.vertices.size());
  for (const vec3& p : {a, b, c, d}) mesh.vertices.push_back(MeshVertex{p, normal, kBoxTint, 1.0f});
  mesh.indices.insert(mesh.indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
}

// Five faces: the top and the four sides, turned to the yaw, without tilt.
void addCarBox(const DriveSession& s, Mesh& mesh) {
  const CarState& car = s.car;
  const vec3 ground = car.position - vec3(0.0f, kRideHeight, 0.0f);
  const vec3 f = carForward(car.yaw), r = carRight(car.yaw);
  const auto corner = [&](float along, float across, float up) {
    return ground + f * along + r * across + vec3(0.0f, up, 0.0f);
  };
  const float L = kBoxHalfLength, W = kBoxHalfWidth;
  addQuad(mesh, corner(L, -W, kBoxHigh), corner(L, W, kBoxHigh), corner(-L, W, kBoxHigh),
          corner(-L, -W, kBoxHigh), kAxisY);
  addQuad(mesh, corner(L, -W, kBoxLow), corner(L, W, kBoxLow), corner(L, W, kBoxHigh),
          corner(L, -W, kBoxHigh), f);
  addQuad(mesh, corner(-L, W, kBoxLow), corner(-L, -W, kBoxLow), corner(-L, -W, kBoxHigh),
          corner(-L, W, kBoxHigh), -f);
  addQuad(mesh, corner(L, W, kBoxLow), corner(-L, W, kBoxLow), corner(-L, W, kBoxHigh),
          corner(L, W, kBoxHigh), r);
  addQuad(mesh, corner(-L, -W, kBoxLow), corner(L, -W, kBoxLow), corner(L, -W, kBoxHigh),
          corner(-L, -W, kBoxHigh), -r);
}

}  // namespace

mat4 carBodyTransform(const DriveSession& s) {
  mat4 m = glm::translate(mat4(1.0f), s.car.position - vec3(0.0f, kRideHeight, 0.0f));
  // Each rotate multiplies on the right, so the tilts that follow act about the car's already
  // turned axes. Tilting before the yaw would lean the car about the world's axes instead.
  m = glm::rotate(m, kPi - s.car.yaw, kAxisY);
  m = glm::rotate(m, -(s.accelPitch + s.groundPitch), kAxisX);
  return glm::rotate(m, -(s.accelRoll + s.groundRoll), kAxisZ);
}

bool drawDriveCar(const DriveSession& s, std::vector<ModelInstance>& models, Mesh& box) {
  const float k = s.modelScale;
  const mat4 body = carBodyTransform(s);
  if (s.bodyModel >= 0 && s.wheelModel >= 0) {
    models.push_back(ModelInstance{s.bodyModel, glm::scale(body, vec3(k))});
    const CarKitWheels kit = s.fallbackKit ? kFallbackCarKit : kMainCarKit;
    const CarBodyPose pose = carBodyPose(s.car);
    for (int32_t j = 0; j < 4; ++j) {
      const float side = j % 2 == 1 ? 1.0f : -1.0f;
      const float front = j < 2 ? 1.0f : -1.0f;
      const CarWheel& wheel = s.car.wheels[j];
      // Only x and z of this point are used. In the kit's axes the right-hand wheels (j 1 and 3)
      // sit at negative x, hence the minus on side.
      const vec3 hub = vec3(
          body * glm::vec4(-side * kit.halfTrack * k, 0.0f, front * kit.halfWheelbase * k, 1.0f));
      // A compressed spring has a smaller suspension value, which raises the wheel towards the
      // body. The drawn radius then lifts the wheel's centre off its contact point.
      const float y = s.car.position.y + pose.pitchSlope * front * kit.halfWheelbase * k +
                      pose.rollSlope * side * kit.halfTrack * k - wheel.suspension + kit.radius * k;
      mat4 m = glm::translate(mat4(1.0f), vec3(hub.x, y, hub.z));
      m = glm::rotate(m, kPi - s.car.yaw, kAxisY);
      m = glm::rotate(m, -s.groundPitch, kAxisX);
      m = glm::rotate(m, -s.groundRoll, kAxisZ);
      m = glm::rotate(m, -wheel.steerAngle, kAxisY);
      // Rescales the turn to the drawn radius, so that a larger wheel turns less: the main kit at
      // scale 1 gives 0.33 / 0.402, about 0.82 of the stored rotation.
      const float spin = wheel.rotation * 0.33f / (kit.radius * k);
      // The other side's wheels are the same model turned round.
      const bool plain = s.fallbackKit ? j % 2 == 0 : j % 2 == 1;
      if (plain) {
        m = glm::rotate(m, spin, kAxisX);
      } else {
        // The half turn reverses the wheel's own x axis, so the spin changes sign to keep both
        // sides rolling the same way.
        m = glm::rotate(m, kPi, kAxisY);
        m = glm::rotate(m, -spin, kAxisX);
      }
      models.push_back(ModelInstance{s.wheelModel, glm::scale(m, vec3(k))});
    }
    return false;
  }
  if (s.wholeCarModel >= 0) {
    models.push_back(ModelInstance{s.wholeCarModel, glm::scale(body, vec3(k))});
    return false;
  }
  addCarBox(s, box);
  return true;
}

}  // namespace tarvane
