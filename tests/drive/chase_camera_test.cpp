/*
 * Checks how the chase camera follows a car: its resting pose, zoom, lean into slides, widening
 * view and mouse look. Each test changes the session's car or the cursor and wheel input, runs one
 * or more camera frames, and compares the camera and the session's look state with worked values.
 * The session carries state from frame to frame, so loops over cases reset whatever the next case
 * depends on.
 */
#include "drive/chase_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "drive/drive_world.h"

using namespace tarvane;

namespace {

// A car at rest at the origin's ground facing yaw, over no ground at all
// (the ground answers 0), the camera as a drive starts it.
struct ChaseCameraTest : testing::Test {
  DriveSession session;
  Camera camera;

  void SetUp() override {
    clearDriveWorld();
    session.car.position = vec3(5.0f, kRideHeight, -3.0f);
    session.baseFov = camera.fov;
    camera.distance = 11.0f;
  }
  void setYaw(float yaw) {
    session.car.yaw = yaw;
    // The camera's heading runs opposite in sign to the car's yaw. Setting both starts the camera
    // already behind the car, with no swing to wait for.
    session.camHeading = -yaw;
  }
  void step(float dt, double now, vec2 cursor = vec2(0.0f), float wheel = 0.0f) {
    updateChaseCamera(session, camera, dt, now, cursor, wheel);
  }
};

TEST_F(ChaseCameraTest, AtRestItLooksDown11DegreesFrom11MetresBehindAPointAheadOfTheCar) {
  setYaw(0.7f);
  step(1.0f / 60.0f, 5.0);
  EXPECT_NEAR(camera.pitch, glm::radians(11.0f), 1e-5f);
  EXPECT_NEAR(camera.yaw, -0.7f, 1e-5f);
  EXPECT_FALSE(camera.topView);
  // The point looked at is 1.5 m ahead of the car and 1.4 m above it, with forward as (sin yaw, 0,
  // -cos yaw).
  const vec3 expected =
      session.car.position + vec3(1.5f * std::sin(0.7f), 1.4f, -1.5f * std::cos(0.7f));
  EXPECT_NEAR(glm::distance(camera.target, expected), 0.0f, 1e-5f);
  // The eye stands behind the car.
  const vec3 back = camera.eye() - camera.target;
  // At 11 m and 11 degrees the eye is 11 * cos(11) = 10.8 m back along the ground, hence a bound
  // of -10.
  EXPECT_LT(glm::dot(vec3(back.x, 0.0f, back.z), carForward(0.7f)), -10.0f);
  EXPECT_FLOAT_EQ(camera.fov, session.baseFov);
}

TEST_F(ChaseCameraTest, TheWheelZoomsWithin4And60MetresAndThePitchFollows) {
  struct Case {
    float notches, distance, pitchDegrees;
  };
  // A notch in scales the distance by 0.9 and a notch out divides by it. The pitch changes by 0.9
  // degrees per metre from 11 m: 9.9 m gives 10.01 degrees. At 4 m that would be 4.7 and at 60 m
  // 55.1, so the limits of 7 and 41 apply.
  const Case cases[] = {{1.0f, 9.9f, 11.0f - 0.9f * 1.1f},
                        {-1.0f, 11.0f / 0.9f, 11.0f + 0.9f * (11.0f / 0.9f - 11.0f)},
                        {40.0f, 4.0f, 7.0f},
                        {-40.0f, 60.0f, 41.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notches);
    camera.distance = 11.0f;
    step(1.0f / 60.0f, 5.0, vec2(0.0f), c.notches);
    EXPECT_NEAR(camera.distance, c.distance, 1e-4f);
    EXPECT_NEAR(camera.pitch, glm::radians(c.pitchDegrees), 1e-5f);
  }
}

TEST_F(ChaseCameraTest, ASlideLeansTheHeadingTowardsTheWayOfTravel) {
  struct Case {
    const char* what;
    // The lean is 0.35 of the slide angle, 60 * 0.35 = 21, negative because the heading's sign is
    // opposite to yaw.
    float travelDegrees, speed, headingDegrees;
  };
  const Case cases[] = {
      {"a fast slide", 60.0f, 10.0f, -21.0f},
      {"a slow slide", 60.0f, 3.9f, 0.0f},
      {"sliding backwards", 150.0f, 10.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setYaw(0.0f);
    session.car.velocity = carForward(glm::radians(c.travelDegrees)) * c.speed;
    // A long frame settles the heading on its target.
    step(10.0f, 5.0);
    EXPECT_NEAR(session.camHeading, glm::radians(c.headingDegrees), 1e-4f);
  }
}

TEST_F(ChaseCameraTest, TheFieldOfViewWidensWithSpeedUpTo10Degrees) {
  struct Case {
    // The view widens by a quarter degree per m/s, so 20 m/s gives 5 degrees and 40 m/s reaches
    // the cap.
    float speed, widening;
  };
  const Case cases[] = {{0.0f, 0.0f}, {20.0f, 5.0f}, {40.0f, 10.0f}, {70.0f, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    session.car.velocity = carForward(session.car.yaw) * c.speed;
    step(1.0f / 60.0f, 5.0);
    EXPECT_NEAR(camera.fov, session.baseFov + glm::radians(c.widening), 1e-5f);
  }
}

TEST_F(ChaseCameraTest, MouseLookSwingsBackASecondAfterTheMouseStops) {
  struct Case {
    float speed, rate;
  };
  const Case cases[] = {{0.0f, 0.8f}, {2.5f, 2.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    // A fresh session forgets the last cursor position; otherwise the first reading would count as
    // a move from the previous case's cursor.
    session = DriveSession{};
    session.car.velocity = carForward(0.0f) * c.speed;
    step(0.1f, 10.0, vec2(500.0f, 300.0f));  // the first reading only
    EXPECT_EQ(session.lookYaw, 0.0f);
    step(0.1f, 10.1, vec2(400.0f, 320.0f));
    // The cursor went 100 left and 20 down: 100 * 0.0035 = 0.35 and 20 * 0.0025 = 0.05.
    EXPECT_NEAR(session.lookYaw, 0.35f, 1e-5f);
    EXPECT_NEAR(session.lookPitch, 0.05f, 1e-5f);
    // Only 0.9 s have passed since the last move at 10.1, so the look holds still.
    step(0.1f, 11.0, vec2(400.0f, 320.0f));
    EXPECT_NEAR(session.lookYaw, 0.35f, 1e-5f);
    step(0.1f, 11.2, vec2(400.0f, 320.0f));
    // Now 1.1 s have passed and the look decays by the frame's 0.1 s, not by the difference in
    // clock time. At rest 0.35 becomes 0.35 * exp(-0.08) = 0.323.
    EXPECT_NEAR(session.lookYaw, 0.35f * std::exp(-0.1f * c.rate), 1e-5f);
    EXPECT_NEAR(session.lookPitch, 0.05f * std::exp(-0.1f * c.rate), 1e-5f);
  }
}

}  // namespace
