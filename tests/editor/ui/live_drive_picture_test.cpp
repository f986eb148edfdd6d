// The live drive as the renderer draws it: a car dropped on the straight
// road and driven forward for two seconds, seen from its chase camera.
#include <gtest/gtest.h>

#include <cmath>

#include "drive/drive_session.h"
#include "drive/ui/drive_models.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/geo_fixtures.h"
#include "support/render_fixtures.h"
#include "support/ui_fixture.h"

using namespace tarvane;

namespace {

// Pixels around p (a square of 2 r + 1) that pass the test.
template <typename Test>
int32_t countAround(const RgbaImage& image, vec2 p, int32_t r, Test test) {
  int32_t n = 0;
  for (int32_t y = int32_t(p.y) - r; y <= int32_t(p.y) + r; ++y)
    for (int32_t x = int32_t(p.x) - r; x <= int32_t(p.x) + r; ++x) {
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      const uint8_t* c = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
      if (test(int32_t(c[0]), int32_t(c[1]), int32_t(c[2]))) ++n;
    }
  return n;
}

}  // namespace

TEST(LiveDrivePicture, TheDroppedCarDrivesWithItsLaneRibbonAhead) {
  UiFixture ui;  // the drive's cursor capture talks to the interface
  Renderer& renderer = fixtureRenderer();
  Editor editor{&renderer};
  StraightRoad fixture(90.0f);
  editor.network = fixture.net;
  smallGrid(editor.network.terrain);
  editor.geoCache.allDirty = true;
  updateGeometry(editor, false);
  editor.driveBoundsLookup = driveModelBounds(renderer.models);
  editor.driveSliceLookup = driveModelSlice(renderer.models);
  editor.viewportSize = vec2(float(kShotWidth), float(kShotHeight));
  editor.camera = Camera{};
  editor.camera.topView = true;
  editor.camera.target = vec3(30.0f, 0.0f, 0.0f);
  editor.camera.orthoHalfHeight = 30.0f;

  editor.beginDropCar();
  ASSERT_TRUE(editor.dropCarArmed);
  vec2 pixel;
  ASSERT_TRUE(editor.worldToScreen(vec3(30.0f, 0.0f, 1.75f), pixel));
  editor.mousePos = pixel;
  dropCarInput(editor, false, true);
  ASSERT_NE(editor.drive, nullptr);
  DriveSession& s = *editor.drive;
  const vec3 start = s.car.position;
  for (int32_t i = 0; i < 120; ++i) {
    DriveFrameInput in;
    in.held = {kDriveKeyW};
    in.timer = in.now = double(i) / 60.0;
    driveFrame(editor, 1.0f / 60.0f, in);
  }
  ASSERT_NE(editor.drive, nullptr);
  // Our own car: a body and four wheels, no stand-in box.
  EXPECT_FALSE(s.fallbackKit);
  EXPECT_EQ(editor.carInstances.size(), 5u);
  EXPECT_FALSE(editor.previewVisible);
  EXPECT_FALSE(editor.guideLines.indices.empty());
  const vec3 moved = s.car.position - start;
  EXPECT_GT(std::fabs(moved.x), 5.0f);
  EXPECT_LT(std::fabs(s.car.position.z - 1.75f), 0.5f);

  OffscreenTarget target;
  renderer.targetFramebuffer = target.framebuffer();
  editor.render(kShotWidth, kShotHeight);
  const RgbaImage picture = target.read();
  renderer.targetFramebuffer = 0;
  writeTestOutput(picture, "live_drive");

  // The chase camera sees the red body in the lower middle and the blue
  // ribbon on the lane 12 m ahead of the car.
  const vec3 forward = carForward(s.car);
  const vec3 ground = s.car.position - vec3(0.0f, 0.25f, 0.0f);
  vec2 body, ahead;
  ASSERT_TRUE(editor.worldToScreen(ground + vec3(0.0f, 0.8f, 0.0f), body));
  ASSERT_TRUE(editor.worldToScreen(ground + forward * 12.0f, ahead));
  EXPECT_GT(body.y, ahead.y);
  EXPECT_GT(countAround(
                picture, body, 12,
                [](int32_t r, int32_t g, int32_t b) { return r > 120 && r > 2 * g && r > 2 * b; }),
            60);
  EXPECT_GT(countAround(picture, ahead, 8,
                        [](int32_t r, int32_t, int32_t b) { return b > 150 && b > r + 40; }),
            20);
  editor.endDrive();
}
