/*
 * Drives updateCameraNav frame by frame with made-up input and checks the camera, the level and
 * the context menu request it leaves behind. The fixture keeps camera, navigation state, input and
 * level between frames, so each step of a test builds on the one before. After a frame the fixture
 * ages the input: the mouse position becomes the previous one, and clicks and wheel are cleared.
 * Held buttons and keys stay set until the test lets them go.
 */
#include "tools/camera_nav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/trigonometric.hpp>

using namespace tarvane;

namespace {

struct NavTest : testing::Test {
  Camera cam;
  CameraNav nav;
  CameraInput in;
  float level = 0.0f;
  SurfaceAt none = [](vec2, const Camera&, vec3&) { return false; };

  void SetUp() override {
    in.viewport = vec2(1280, 720);
    in.displayHeight = 720;
    in.mouse = in.prevMouse = vec2(640, 360);
  }
  void frame(const SurfaceAt& surface) {
    updateCameraNav(cam, nav, in, surface, level, 20.0f, -12.0f);
    in.prevMouse = in.mouse;
    for (bool& c : in.clicked) c = false;
    in.wheel = 0.0f;
  }
  void frame() { frame(none); }
  // A press, an optional move and a release of one button.
  void click(int button, vec2 move) {
    in.clicked[button] = in.down[button] = true;
    frame();
    in.mouse += move;
    frame();
    in.down[button] = false;
    frame();
  }
};

}  // namespace

TEST_F(NavTest, ZoomStaysWithinItsLimits) {
  cam.distance = 2.5f;
  in.wheel = 10.0f;
  frame();
  EXPECT_FLOAT_EQ(cam.distance, 2.0f);
  cam.distance = 2900.0f;
  in.wheel = -10.0f;
  frame();
  EXPECT_FLOAT_EQ(cam.distance, 3000.0f);
  in.topView = cam.topView = true;
  cam.orthoHalfHeight = 3.5f;
  in.wheel = 10.0f;
  frame();
  EXPECT_FLOAT_EQ(cam.orthoHalfHeight, 3.0f);
  in.wheel = -100.0f;
  frame();
  EXPECT_FLOAT_EQ(cam.orthoHalfHeight, 3000.0f);
}

TEST_F(NavTest, ZoomMovesTowardsANearFocusOnly) {
  const vec3 start = cam.target;
  // A hill far beyond 8 x distance is no focus, and the sky (pitch up) gives none.
  cam.pitch = glm::radians(2.0f);
  in.mouse = in.prevMouse = vec2(640, 10);
  SurfaceAt far = [](vec2, const Camera&, vec3& p) {
    p = vec3(0, 40, -2000);
    return true;
  };
  in.wheel = 1.0f;
  frame(far);
  EXPECT_EQ(cam.target, start);
  // A surface point near the target pulls the target towards it.
  SurfaceAt near = [](vec2, const Camera&, vec3& p) {
    p = vec3(10, 0, 0);
    return true;
  };
  in.wheel = 1.0f;
  const float d = cam.distance;
  frame(near);
  // The target covers the same share by which the distance shrinks: 1 - 0.88 = 0.12 of the 10 m,
  // so x goes from 0 to 1.2.
  EXPECT_NEAR(cam.target.x, 10.0f - 10.0f * 0.88f, 1e-4f);
  EXPECT_NEAR(cam.distance, d * 0.88f, 1e-3f);
}

TEST_F(NavTest, OrbitClampsPitchAndRightClicksAskForTheMenuInEditOnly) {
  in.clicked[1] = in.down[1] = true;
  frame();
  in.mouse += vec2(0, 1000);
  frame();
  // The pitch limits are 89 degrees here and 2 degrees below, in radians; both mouse moves are
  // long enough to overshoot them.
  EXPECT_NEAR(cam.pitch, 1.553343f, 1e-6f);
  in.mouse -= vec2(0, 3000);
  frame();
  EXPECT_NEAR(cam.pitch, 0.034906585f, 1e-6f);
  in.down[1] = false;
  frame();
  EXPECT_FALSE(nav.contextMenuRequest);  // it was a drag

  // The move is about 2.8 px long.
  click(1, vec2(2, 2));  // within 3 px: a click
  EXPECT_TRUE(nav.contextMenuRequest);
  frame();
  EXPECT_FALSE(nav.contextMenuRequest);  // for one frame only

  for (int navMode = 0; navMode < 2; ++navMode) {
    in.viewMode = navMode == 0;
    in.spaceHeld = navMode == 1;
    in.clicked[1] = in.down[1] = true;
    frame();
    in.down[1] = false;
    frame();
    EXPECT_FALSE(nav.contextMenuRequest);
  }
}

TEST_F(NavTest, EveryDragPansInTheTopViewAndCtrlKeysMoveNothing) {
  in.topView = cam.topView = true;
  const float yaw = cam.yaw;
  for (int button : {1, 2}) {
    const vec3 before = cam.target;
    in.clicked[button] = in.down[button] = true;
    frame();
    in.mouse += vec2(40, 0);
    frame();
    in.down[button] = false;
    frame();
    EXPECT_NE(cam.target, before) << button;
  }
  EXPECT_EQ(cam.yaw, yaw);
  const vec3 before = cam.target;
  in.ctrl = in.w = in.a = in.s = in.d = true;
  // With a time step of zero the keys would move nothing anyway, and the check below would prove
  // nothing.
  in.dt = 0.1f;
  frame();
  EXPECT_EQ(cam.target, before);
  in.ctrl = false;
  in.w = in.a = in.s = in.d = false;
  // Level steps of 5 m between floor(-12 / 5) x 5 - 10 and the top + 50.
  for (int i = 0; i < 20; ++i) {
    in.upPressed = true;
    frame();
  }
  // From 0, 14 steps reach 20 + 50 = 70; the other six presses must not pass it.
  EXPECT_FLOAT_EQ(level, 70.0f);
  // frame() does not clear this flag, so it would otherwise count along with the down presses.
  in.upPressed = false;
  for (int i = 0; i < 40; ++i) {
    in.downPressed = true;
    frame();
  }
  // -12 / 5 floors to -3, giving -15 - 10 = -25, reached after 19 of the 40 presses.
  EXPECT_FLOAT_EQ(level, -25.0f);
}

TEST_F(NavTest, KeysMoveAlongTheViewInThreeD) {
  cam.yaw = 0.0f;
  in.dt = 0.1f;
  in.w = true;
  frame();
  // At yaw 0 forward is -z, and the speed is 0.9 x distance per second, here over 0.1 s.
  EXPECT_NEAR(cam.target.z, -cam.distance * 0.9f * 0.1f, 1e-4f);
  in.w = false;
  in.z = true;
  const float d = cam.distance;
  frame();
  EXPECT_EQ(cam.distance, d);  // Z zooms only in the view mode
  in.viewMode = true;
  frame();
  EXPECT_LT(cam.distance, d);
}
