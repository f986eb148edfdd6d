#include "drive/car_physics.h"

#include <gtest/gtest.h>

#include "drive_harness.h"

using namespace tarvane;

namespace {

TEST(CarPhysics, RestsOnFlatGroundAtRideHeight) {
  auto map = longFlatRoadMap();
  WorldScope world(map.get());
  Driver d(vec3(0.0f, 0.0f, 0.0f), kFaceEast);
  d.run(keys(false), 2.0f);
  const float ground = groundHeightAt(d.car.position.x, d.car.position.z, 1e9f);
  EXPECT_NEAR(d.car.position.y - ground, 0.2519f, 1e-3f);
  for (const CarWheel& w : d.car.wheels) {
    EXPECT_NEAR(w.suspension, 0.2519f, 1e-3f);
    EXPECT_TRUE(w.contact);
  }
  EXPECT_LT(d.speed(), 1e-3f);
}

}  // namespace
