/*
 * Pins the camera to worked numbers in its orbit and plan views, and the defaults of the render
 * settings beside it. Points are sent through the view and projection matrices, and the results
 * are read as screen positions and depths from -1 to 1. Perspective results are divided by w
 * first; the plan view is orthographic, where w stays 1.
 */
#include "render/camera.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

using namespace tarvane;

TEST(Camera, NearPlaneFollowsTheDistanceWithinItsLimits) {
  // The near plane is a hundredth of the distance, held between 0.05 and 2: 3 gives 0.03 and is
  // raised to 0.05, 90 gives 0.9, and 5000 gives 50 and is cut to 2.
  struct Case {
    float distance, nearPlane;
  } cases[] = {{3.0f, 0.05f}, {90.0f, 0.9f}, {200.0f, 2.0f}, {5000.0f, 2.0f}};
  for (const Case& c : cases) {
    Camera cam;
    cam.distance = c.distance;
    EXPECT_FLOAT_EQ(cam.nearPlane(), c.nearPlane) << c.distance;
    // The projection uses it: a point on the near plane maps to depth -1.
    const glm::vec4 clip = cam.projection(1.5f) * glm::vec4(0.0f, 0.0f, -c.nearPlane, 1.0f);
    EXPECT_NEAR(clip.z / clip.w, -1.0f, 1e-4f) << c.distance;
    // The far plane stays at kCameraFar for each distance; only the near one moves.
    const glm::vec4 far = cam.projection(1.5f) * glm::vec4(0.0f, 0.0f, -kCameraFar, 1.0f);
    EXPECT_NEAR(far.z / far.w, 1.0f, 1e-4f) << c.distance;
  }
}

TEST(Camera, OrbitEyeFromYawPitchAndDistance) {
  Camera cam;
  cam.target = {10.0f, 2.0f, -5.0f};
  cam.yaw = 0.0f;
  cam.pitch = 0.0f;
  cam.distance = 50.0f;
  const glm::vec3 eye = cam.eye();  // towards +z at yaw 0
  EXPECT_NEAR(eye.x, 10.0f, 1e-4f);
  EXPECT_NEAR(eye.y, 2.0f, 1e-4f);
  EXPECT_NEAR(eye.z, 45.0f, 1e-4f);
  cam.yaw = glm::radians(90.0f);
  cam.pitch = glm::radians(30.0f);
  EXPECT_NEAR(cam.eye().x, 10.0f + 50.0f * std::cos(glm::radians(30.0f)), 1e-3f);
  // The height gained is 50 * sin(30°) = 25 above the target's 2.
  EXPECT_NEAR(cam.eye().y, 2.0f + 25.0f, 1e-3f);
  // The target sits in the middle of the screen.
  const glm::vec4 clip = cam.projection(1.0f) * cam.view() * glm::vec4(cam.target, 1.0f);
  EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-5f);
  EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-5f);
}

TEST(Camera, PlanViewLooksStraightDownWithNorthUp) {
  Camera cam;
  cam.target = {100.0f, 7.0f, 200.0f};
  cam.topView = true;
  cam.orthoHalfHeight = 50.0f;
  // The eye sits 3000 m above the target, 7 + 3000, and the orbit pitch must not move it.
  for (float pitch : {0.1f, 0.66f, 1.5f}) {
    cam.pitch = pitch;
    EXPECT_EQ(cam.eye(), glm::vec3(100.0f, 3007.0f, 200.0f));
  }
  const glm::mat4 vp = cam.projection(2.0f) * cam.view();
  const glm::vec4 below = vp * glm::vec4(100.0f, -40.0f, 200.0f, 1.0f);
  EXPECT_NEAR(below.x, 0.0f, 1e-5f);
  EXPECT_NEAR(below.y, 0.0f, 1e-5f);
  // Up on screen is -z (north); right is +x. Half height 50 m, aspect 2.
  const glm::vec4 north = vp * glm::vec4(100.0f, 0.0f, 175.0f, 1.0f);
  // 25 m north of the target is half of the 50 m half height. To the side the half width is 2 * 50
  // = 100 m, so 50 m east gives 0.5 as well.
  EXPECT_NEAR(north.y, 0.5f, 1e-5f);
  const glm::vec4 east = vp * glm::vec4(150.0f, 0.0f, 200.0f, 1.0f);
  EXPECT_NEAR(east.x, 0.5f, 1e-5f);
  // Near 1 and far 6000 below the eye.
  EXPECT_NEAR((vp * glm::vec4(100.0f, 3006.0f, 200.0f, 1.0f)).z, -1.0f, 1e-4f);
  EXPECT_NEAR((vp * glm::vec4(100.0f, -2993.0f, 200.0f, 1.0f)).z, 1.0f, 1e-4f);
}

TEST(RenderSettings, DefaultsAndAnEmptyHighlight) {
  const RenderSettings s;
  EXPECT_TRUE(s.shadows && s.grid && s.showProps);
  EXPECT_FALSE(s.linework || s.semantic || s.clipOn || s.blueprintDark);
  EXPECT_EQ(s.sunAzimuth, 40.0f);
  EXPECT_EQ(s.sunElevation, 48.0f);
  EXPECT_EQ(s.clipY, 1e9f);
  const Camera c;
  EXPECT_FLOAT_EQ(c.yaw, glm::radians(35.0f));
  EXPECT_FLOAT_EQ(c.pitch, glm::radians(38.0f));
  EXPECT_EQ(c.distance, 90.0f);
  EXPECT_EQ(Highlight{}.selectedRoad, 0u);
}
