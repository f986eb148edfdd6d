#include "drive/car_contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "drive_harness.h"
#include "geometry/tunnel_geo.h"

using namespace tarvane;

namespace {

// One feature at the origin of the default terrain (1024 m, cell 2 m).
template <typename Add>
std::unique_ptr<DriveMap> siteMap(Add&& add) {
  auto map = std::make_unique<DriveMap>();
  add(map->net);
  map->update();
  return map;
}

// The point at s and lateral offset t of the map's first road, on its surface.
vec3 roadPoint(const DriveMap& map, float s, float t) {
  const CurveFrame f = map.geo.findRoad(map.net.roads.front().id)->curve.frameAt(s);
  return f.pos + f.lateral * t;
}

float yawOf(vec3 d) { return std::atan2(d.x, -d.z); }

TEST(CarContacts, FastCarStaysOnTheNearSideOfAThinWall) {
  auto map = siteMap([](Network& net) { addWallSite(net, vec3(0.0f)); });
  WorldScope world(map.get());
  const CurveFrame f = map->geo.findRoad(map->net.roads.front().id)->curve.frameAt(30.0f);
  const vec3 wallAt = f.pos + f.lateral * 3.5f;
  for (float speed : {10.0f, 40.0f}) {
    Driver d(roadPoint(*map, 30.0f, -1.0f), yawOf(f.lateral));
    d.car.velocity = f.lateral * speed;
    float farthest = -1e9f;
    for (int32_t i = 0; i < 120; ++i) {
      d.step(keys(false));
      const vec3 nose = d.car.position + carForward(d.car.yaw) * 2.42f;
      farthest = std::max(farthest, glm::dot(nose - wallAt, f.lateral));
    }
    // The nose never crosses the fence's line (the fence is 0.12 m thick).
    EXPECT_LT(farthest, 0.0f) << speed;
    EXPECT_LT(glm::dot(d.car.position - wallAt, f.lateral), -2.0f) << speed;
  }
}

// Steering hard into a tunnel's side: the walls 2.1 m above the tube's
// axis keep the body inside the tube.
TEST(CarContacts, TunnelWallsKeepTheCarInTheTube) {
  auto map = siteMap([](Network& net) { addTunnelSite(net, vec3(0.0f)); });
  WorldScope world(map.get());
  ASSERT_EQ(map->geo.tunnels.size(), 1u);
  const TunnelGeo& tube = map->geo.tunnels[0];
  const float wall = std::sqrt(tube.radius * tube.radius - 2.1f * 2.1f);
  for (bool right : {false, true}) {
    Driver d(roadPoint(*map, 22.0f, 0.0f), kFaceEast);
    d.car.velocity = vec3(20.0f, 0.0f, 0.0f);
    float widest = 0.0f;
    for (int32_t i = 0; i < 120; ++i) {
      d.step(keys(true, false, !right, right));
      if (d.car.position.x > 58.0f) break;
      const vec3 f = carForward(d.car.yaw);
      const vec3 r = carRight(d.car.yaw);
      for (float along : {-2.42f, 2.42f})
        for (float across : {-0.95f, 0.95f}) {
          const vec3 corner = d.car.position + f * along + r * across;
          if (corner.x > 21.0f && corner.x < 59.0f)
            widest = std::max(widest, std::fabs(glm::dot(corner - tube.axis[0], tube.across[0])));
        }
    }
    EXPECT_GT(widest, wall - 1.0f) << right;  // it did reach the wall
    EXPECT_LT(widest, wall - 0.1f + 0.02f) << right;
  }
}

// Body against raised lanes beside it: a kerb it can climb, a median it cannot.
TEST(CarContacts, KerbDoesNotPushTheBodyAMedianDoes) {
  auto map = siteMap([](Network& net) { addKerbSite(net, vec3(0.0f)); });
  WorldScope world(map.get());
  const struct {
    const char* name;
    float t;  // the car's centre, 0.5 m of its side over the raised lane
    bool pushed;
  } cases[] = {
      {"on the lane beside the kerb", -5.0f + 0.95f - 0.5f, false},
      {"on the lane beside the median", 2.0f - 0.95f + 0.5f, true},
      {"clear of both", -0.5f, false},
  };
  const vec3 along = roadPoint(*map, 31.0f, 0.0f) - roadPoint(*map, 30.0f, 0.0f);
  const vec3 lateral = roadPoint(*map, 30.0f, 1.0f) - roadPoint(*map, 30.0f, 0.0f);
  for (const auto& c : cases) {
    CarState car;
    placeCar(car, roadPoint(*map, 30.0f, c.t), yawOf(along));
    setDriveWorldCar(&car);
    for (float end : {1.0f, -1.0f}) {
      const vec3 bumper = car.position + carForward(car.yaw) * (end * kBumperAlong);
      vec3 p = bumper;
      pushOutOfWalls(p, 1.02f);
      const float push = glm::dot(p - bumper, lateral);
      if (c.pushed) {
        // Away from the median, by about the overlap.
        EXPECT_NEAR(push, -0.5f, 0.1f) << c.name;
      } else {
        EXPECT_EQ(p, bumper) << c.name;
      }
    }
    setDriveWorldCar(nullptr);
  }
}

// Wheel spots across the edge of a road lifted 0.5 m, and across the kerb.
TEST(CarContacts, WheelsBeyondADropAreNotConnected) {
  auto step = siteMap([](Network& net) { addStepSite(net, vec3(0.0f)); });
  auto kerb = siteMap([](Network& net) { addKerbSite(net, vec3(0.0f)); });
  const struct {
    const char* name;
    const DriveMap* map;
    float t;  // car centre; the right wheels are 0.8 m to its right
    bool rightConnected;
  } cases[] = {
      {"right wheels over the drop", step.get(), 3.0f, false},
      {"all on the lifted road", step.get(), 2.0f, true},
      {"left wheels on the sidewalk", kerb.get(), -4.5f, true},
  };
  for (const auto& c : cases) {
    WorldScope world(c.map);
    const vec3 at = roadPoint(*c.map, 30.0f, c.t);
    const vec3 along = roadPoint(*c.map, 31.0f, c.t) - at;
    const float yaw = yawOf(along);
    float heights[4];
    bool connected[4];
    sampleWheelGround(at + vec3(0.0f, kRideHeight, 0.0f), carForward(yaw), carRight(yaw), heights,
                      connected);
    EXPECT_TRUE(connected[0]) << c.name;
    EXPECT_TRUE(connected[2]) << c.name;
    EXPECT_EQ(connected[1], c.rightConnected) << c.name;
    EXPECT_EQ(connected[3], c.rightConnected) << c.name;
    const vec2 slopes = wheelPitchRoll(heights, connected);
    EXPECT_NEAR(slopes.x, 0.0f, 1e-3f) << c.name;
    // No pair across.
    if (!c.rightConnected) {
      EXPECT_EQ(slopes.y, 0.0f) << c.name;
    }
  }
}

TEST(CarContacts, CarOverAStepEdgeSlidesOffAndSettles) {
  auto map = siteMap([](Network& net) { addStepSite(net, vec3(0.0f)); });
  WorldScope world(map.get());
  const vec3 at = roadPoint(*map, 30.0f, 3.9f);
  const vec3 lateral = roadPoint(*map, 30.0f, 1.0f) - roadPoint(*map, 30.0f, 0.0f);
  Driver d(at, yawOf(roadPoint(*map, 31.0f, 0.0f) - roadPoint(*map, 30.0f, 0.0f)));
  std::vector<vec3> path;
  for (int32_t i = 0; i < 4 * 120; ++i) {
    d.step(keys(false));
    path.push_back(d.car.position);
  }
  // Off the road's edge (t = 3.5) by the body's half width, on the ground.
  const float t = glm::dot(d.car.position - roadPoint(*map, 30.0f, 0.0f), lateral);
  EXPECT_GT(t, 3.5f + 0.9f);
  EXPECT_LT(t, 3.5f + 3.0f);
  const float ground = groundHeightAt(d.car.position.x, d.car.position.z, d.car.position.y);
  EXPECT_NEAR(ground, -0.04f, 1e-3f);
  EXPECT_NEAR(d.car.position.y - ground, kRideHeight, 5e-3f);
  for (const CarWheel& w : d.car.wheels) EXPECT_TRUE(w.contact);
  // Settled: the last second moves less than a millimetre.
  float ySpan = 0.0f;
  float planSpan = 0.0f;
  for (size_t i = path.size() - 120; i < path.size(); ++i) {
    ySpan = std::max(ySpan, std::fabs(path[i].y - path.back().y));
    planSpan = std::max(planSpan, std::hypot(path[i].x - path.back().x, path[i].z - path.back().z));
  }
  EXPECT_LT(ySpan, 1e-3f);
  EXPECT_LT(planSpan, 1e-3f);
}

TEST(CarContacts, GridEdgeLessOneMetreHoldsTheCar) {
  DriveMap map;  // flat ground from -512 to 512 on both axes
  map.update();
  WorldScope world(&map);
  Driver d(vec3(500.0f, 0.0f, 0.0f), kFaceEast);
  d.car.velocity = vec3(15.0f, 0.0f, 0.0f);
  float farthest = 0.0f;
  for (int32_t i = 0; i < 2 * 120; ++i) {
    d.step(keys(true));
    farthest = std::max(farthest, d.car.position.x);
  }
  // A move under 1 mm past it is kept.
  EXPECT_LE(farthest, 511.0f + 1e-3f);
  EXPECT_GT(farthest, 509.0f);
  EXPECT_LT(d.car.velocity.x, 0.5f);
}

// A car dropped in the outer metre of the grid is held at the boundary and
// drives away, instead of being put back where it stands every step.
TEST(CarContacts, CarDroppedInTheOuterBandDrivesAway) {
  DriveMap map;
  map.update();
  WorldScope world(&map);
  const struct {
    vec3 start;
    vec3 kept;
  } cases[] = {
      {vec3(511.5f, 0.3f, 0.0f), vec3(511.0f, 0.3f, 0.0f)},
      {vec3(-511.8f, 0.3f, 511.9f), vec3(-511.0f, 0.3f, 511.0f)},
      {vec3(600.0f, 0.3f, -600.0f), vec3(511.0f, 0.3f, -511.0f)},
  };
  for (const auto& c : cases) {
    vec3 p = c.start + vec3(0.1f, 0.0f, 0.0f);
    keepCarOnLand(p, c.start);
    EXPECT_EQ(p, c.kept);
  }
  Driver d(vec3(511.5f, 0.0f, 0.0f), -kFaceEast);
  d.run(keys(true), 2.0f);
  EXPECT_LT(d.car.position.x, 505.0f);
}

TEST(CarContacts, DeepWaterStopsTheCarShallowIsDrivenThrough) {
  auto map = siteMap([](Network& net) { addLakeSite(net, vec3(0.0f)); });
  WorldScope world(map.get());
  Driver d(roadPoint(*map, 10.0f, 1.75f), kFaceEast);
  d.car.velocity = vec3(10.0f, 0.0f, 0.0f);
  float farthest = 0.0f;
  for (int32_t i = 0; i < 8 * 120; ++i) {
    d.step(keys(true));
    farthest = std::max(farthest, d.car.position.x);
  }
  // Through the 0.3 m at x 30..45; the 0.6 m begins in the cell from x 64,
  // where moves under 1 mm a step are kept: a few centimetres of creep.
  EXPECT_GT(farthest, 50.0f);
  EXPECT_LT(farthest, 64.1f);
  EXPECT_LT(d.speed(), 0.5f);
}

// The same car stepped with and without a prop ahead: the impact step cuts
// the yaw rate by a quarter (a square hit: the impulse itself turns nothing).
TEST(CarContacts, FastImpactWithAPropSparksOnceAndCutsTheYawRate) {
  // A prop no catalogue has: a disc of 0.7 m at x 30.
  auto map = siteMap([](Network& net) { addPropSite(net, vec3(30.0f, 0.0f, 0.0f)); });
  auto open = siteMap([](Network&) {});
  const struct {
    float speed;
    int32_t sparks;
  } cases[] = {{5.0f, 0}, {10.0f, 1}};
  for (const auto& c : cases) {
    // The nose 0.18 m short of the disc.
    const vec3 start(30.0f - 0.7f - kBodyHalfLength - 0.18f, 0.0f, 0.0f);
    Driver hit(start, kFaceEast);
    Driver miss(start, kFaceEast);
    for (Driver* d : {&hit, &miss}) {
      d->car.velocity = vec3(c.speed, 0.0f, 0.0f);
      d->car.yawRate = 0.2f;
    }
    float ratio = 0.0f;
    for (int32_t i = 0; i < 2 * 120; ++i) {
      const int32_t before = hit.fx.sparks;
      buildDriveWorld(&map->net, &map->geo);
      hit.step(keys(false));
      buildDriveWorld(&open->net, &open->geo);
      miss.step(keys(false));
      if (hit.fx.sparks > before && ratio == 0.0f) ratio = hit.car.yawRate / miss.car.yawRate;
    }
    clearDriveWorld();
    EXPECT_EQ(hit.fx.sparks, c.sparks) << c.speed;
    if (c.sparks > 0) {
      EXPECT_NEAR(ratio, 0.75f, 0.01f);
    }
    // Held back in front of the disc.
    EXPECT_LT(hit.car.position.x + kBodyHalfLength, 30.0f - 0.7f + 0.01f) << c.speed;
  }
}

// Ground rising 0.05 m per metre towards +x, no roads.
std::unique_ptr<DriveMap> slopeMap() {
  return siteMap([](Network& net) {
    Terrain& t = net.terrain;
    float* h = t.mutableHeights();
    for (int32_t j = 0; j < t.resZ; ++j)
      for (int32_t i = 0; i < t.resX; ++i)
        h[size_t(j) * size_t(t.resX) + size_t(i)] = 0.1f * float(i);
    t.updateHeightRange();
  });
}

TEST(CarContacts, BodyPoseFollowsTheGroundUnderTheWheels) {
  auto map = slopeMap();
  WorldScope world(map.get());
  const struct {
    const char* name;
    float yaw;
    float pitchSlope;
    float rollSlope;
  } cases[] = {
      {"facing up the slope", kFaceEast, 0.05f, 0.0f},
      {"facing down the slope", -kFaceEast, -0.05f, 0.0f},
      {"facing +z, the right side down the slope", 3.14159265f, 0.0f, -0.05f},
      {"facing -z, the right side up the slope", 0.0f, 0.0f, 0.05f},
  };
  for (const auto& c : cases) {
    CarState car;
    placeCar(car, vec3(10.0f, 0.0f, 10.0f), c.yaw);
    const CarBodyPose pose = carBodyPose(car);
    EXPECT_NEAR(pose.pitchSlope, c.pitchSlope, 1e-4f) << c.name;
    EXPECT_NEAR(pose.rollSlope, c.rollSlope, 1e-4f) << c.name;
    EXPECT_NEAR(pose.pitch, std::atan(c.pitchSlope), 1e-4f) << c.name;
    EXPECT_NEAR(pose.roll, std::atan(c.rollSlope), 1e-4f) << c.name;

    // The display filter starts at the pose; standing still, gravity along
    // the slope leans the body the way the ground tilts it.
    CarBodyTilt tilt;
    updateCarBodyPose(tilt, car, car.velocity, 0.0f);
    EXPECT_EQ(tilt.initialised, 1) << c.name;
    EXPECT_NEAR(tilt.pitch, pose.pitch, 1e-6f) << c.name;
    EXPECT_EQ(tilt.accelForward, 0.0f) << c.name;
    for (int32_t i = 0; i < 240; ++i) updateCarBodyPose(tilt, car, car.velocity, kStep);
    const float g = 9.81f * 0.05f / std::sqrt(1.0025f);
    EXPECT_NEAR(tilt.accelForward,
                c.pitchSlope > 0.0f   ? g
                : c.pitchSlope < 0.0f ? -g
                                      : 0.0f,
                0.02f)
        << c.name;
    EXPECT_NEAR(tilt.accelSide,
                c.rollSlope > 0.0f   ? g
                : c.rollSlope < 0.0f ? -g
                                     : 0.0f,
                0.02f)
        << c.name;
    EXPECT_NEAR(tilt.leanForward, 0.006f * tilt.accelForward, 1e-3f) << c.name;
  }
}

// A hung body tips towards the way off its edge, whatever the wheels say.
TEST(CarContacts, HungBodyTipsTowardsItsSupport) {
  auto map = slopeMap();
  WorldScope world(map.get());
  CarState car;
  placeCar(car, vec3(10.0f, 0.0f, 10.0f), kFaceEast);
  car.hung = 1;
  car.supportNormal = vec3(0.0f, 0.0f, 1.0f);  // off to the right
  CarBodyTilt tilt;
  for (int32_t i = 0; i < 600; ++i) updateCarBodyPose(tilt, car, car.velocity, kStep);
  EXPECT_NEAR(tilt.pitch, 0.0f, 1e-3f);
  EXPECT_NEAR(tilt.roll, -0.55f, 1e-3f);
}

}  // namespace
