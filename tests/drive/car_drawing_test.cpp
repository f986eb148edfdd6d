/*
 * Checks what is drawn for a driven car in three setups: no models, a body with four wheels, and a
 * single whole-car model. Each test fills a session, calls drawDriveCar with empty outputs and
 * reads back either the box mesh or the model list. The result is true when the box was drawn and
 * false when models were.
 */
#include "drive/car_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

using namespace tarvane;

namespace {

DriveSession drawnCar(float yaw) {
  DriveSession s;
  // kRideHeight is added so that the ground under the car lies at y = 2, the height the tests
  // measure from.
  s.car.position = vec3(10.0f, 2.0f + kRideHeight, -4.0f);
  s.car.yaw = yaw;
  return s;
}

TEST(CarDrawing, WithoutModelsARedBoxDrives) {
  const DriveSession s = drawnCar(0.6f);
  std::vector<ModelInstance> models;
  Mesh box;
  ASSERT_TRUE(drawDriveCar(s, models, box));
  EXPECT_TRUE(models.empty());
  ASSERT_EQ(box.vertices.size(), 20u);  // five faces
  EXPECT_EQ(box.indices.size(), 30u);
  // Each pair starts inside out, least at 1e9 and greatest at -1e9, so the first vertex replaces
  // both.
  float along[2] = {1e9f, -1e9f}, across[2] = {1e9f, -1e9f}, up[2] = {1e9f, -1e9f};
  const vec3 ground(10.0f, 2.0f, -4.0f);
  for (const MeshVertex& v : box.vertices) {
    const vec3 d = v.pos - ground;
    const float a = glm::dot(d, carForward(0.6f)), c = glm::dot(d, carRight(0.6f));
    along[0] = std::min(along[0], a), along[1] = std::max(along[1], a);
    across[0] = std::min(across[0], c), across[1] = std::max(across[1], c);
    up[0] = std::min(up[0], d.y), up[1] = std::max(up[1], d.y);
    EXPECT_EQ(v.tint, vec3(0.85f, 0.2f, 0.18f));
    EXPECT_EQ(v.material, 1.0f);
  }
  // The box is 4.4 m long and centred on the car, 1.8 m wide, and reaches from 0.3 m to 1.5 m
  // above the ground.
  EXPECT_NEAR(along[0], -2.2f, 1e-4f);
  EXPECT_NEAR(along[1], 2.2f, 1e-4f);
  EXPECT_NEAR(across[1] - across[0], 1.8f, 1e-4f);
  EXPECT_NEAR(up[0], 0.3f, 1e-4f);
  EXPECT_NEAR(up[1], 1.5f, 1e-4f);
}

TEST(CarDrawing, TheBodyAndFourWheelsSitAtTheKitsTrackAndWheelbase) {
  struct Case {
    const char* what;
    bool fallback;
    // Both distances run from the car's middle to one wheel, so they are half the spacing of a
    // pair, and they include the scale: 0.517 * 2 = 1.034 m.
    float scale, track, wheelbase;
  };
  const Case cases[] = {{"our car", false, 1.0f, 0.872f, 1.436f},
                        {"the fallback kit", true, 2.0f, 0.517f * 2.0f, 0.66f * 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriveSession s = drawnCar(0.6f);
    s.bodyModel = 3;
    s.wheelModel = 4;
    s.fallbackKit = c.fallback;
    s.modelScale = c.scale;
    std::vector<ModelInstance> models;
    Mesh box;
    EXPECT_FALSE(drawDriveCar(s, models, box));
    EXPECT_TRUE(box.vertices.empty());
    ASSERT_EQ(models.size(), 5u);
    EXPECT_EQ(models[0].model, 3);
    // The body stands on the ground point, its model's +z forward.
    EXPECT_NEAR(glm::distance(vec3(models[0].transform[3]), vec3(10.0f, 2.0f, -4.0f)), 0.0f, 1e-5f);
    // A w of 0 leaves out the translation, and normalize takes out any scale, so only the
    // direction is compared.
    const vec3 forward = glm::normalize(vec3(models[0].transform * glm::vec4(0, 0, 1, 0)));
    EXPECT_GT(glm::dot(forward, carForward(0.6f)), 0.9999f);
    for (int32_t j = 0; j < 4; ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(models[size_t(1 + j)].model, 4);
      const vec3 hub = vec3(models[size_t(1 + j)].transform[3]) - vec3(10.0f, 0.0f, -4.0f);
      // The wheels follow the body as front left, front right, rear left, rear right: j = 2 gives
      // side -1 and front -1.
      const float side = j % 2 == 1 ? 1.0f : -1.0f, front = j < 2 ? 1.0f : -1.0f;
      EXPECT_NEAR(glm::dot(hub, carForward(0.6f)), front * c.wheelbase, 1e-4f);
      EXPECT_NEAR(glm::dot(hub, carRight(0.6f)), side * c.track, 1e-4f);
    }
  }
}

TEST(CarDrawing, AOnePieceCarIsOneModel) {
  DriveSession s = drawnCar(0.0f);
  s.wholeCarModel = 7;
  s.bodyModel = 3;  // without a wheel the body is not used
  std::vector<ModelInstance> models;
  Mesh box;
  EXPECT_FALSE(drawDriveCar(s, models, box));
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0].model, 7);
}

}  // namespace
