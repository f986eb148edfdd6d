/*
 * Drives a simulated car with scripted keys over a long flat road and compares the outcome with
 * figures worked out from forces, friction and geometry. Each test puts a map in place as the
 * world, sets a Driver on it, advances it by single steps or by seconds, and reads the car's
 * state. Most start facing east, along +x, so position.x measures the distance driven. Loops
 * written as n * 120 run for n seconds.
 */
#include "drive/car_physics.h"

#include <gtest/gtest.h>

#include "drive_harness.h"

using namespace tarvane;

namespace {

TEST(CarPhysics, RestsOnFlatGroundAtRideHeight) {
  // The map is declared before the scope that points to it, so it is destroyed after the scope
  // ends. The other tests keep the same order.
  auto map = longFlatRoadMap();
  WorldScope world(map.get());
  Driver d(vec3(0.0f, 0.0f, 0.0f), kFaceEast);
  d.run(keys(false), 2.0f);
  const float ground = groundHeightAt(d.car.position.x, d.car.position.z, 1e9f);
  EXPECT_NEAR(d.car.position.y - ground, 0.2519f, 1e-3f);
  for (const CarWheel& w : d.car.wheels) {
    // Compressed by 0.0981 m: 35000 N/m carry the 3433.5 N of a quarter car.
    EXPECT_NEAR(w.suspension, 0.2519f, 1e-3f);
    // The tolerance of 35 N is the 1 mm allowed above times the spring rate: 35000 * 0.001.
    EXPECT_NEAR(35000.0f * (0.35f - w.suspension), 3433.5f, 35.0f);
    EXPECT_TRUE(w.contact);
  }
  EXPECT_LT(d.speed(), 1e-3f);
  EXPECT_EQ(d.car.gear, 1);
}

TEST(CarPhysics, BrakeAtStandstillBacksUpAndThrottleSelectsFirst) {
  auto map = longFlatRoadMap();
  WorldScope world(map.get());
  Driver d(vec3(0.0f, 0.0f, 0.0f), kFaceEast);
  // A single braking step at standstill is enough to select reverse; the run after it checks that
  // the car really moves towards -x.
  d.step(keys(false, true));
  EXPECT_EQ(d.car.gear, -1);
  d.run(keys(false, true), 2.0f);
  EXPECT_LT(d.forwardSpeed(), -1.0f);
  EXPECT_LT(d.car.position.x, -0.5f);
  d.step(keys(true));
  EXPECT_EQ(d.car.gear, 1);

  // Rolling forward faster than 1 m/s in reverse selects first as well.
  Driver rolling(vec3(0.0f, 0.0f, 0.0f), kFaceEast);
  // Gear and velocity are set by hand to get a state the keys would not quickly produce: reverse
  // engaged while rolling forward.
  rolling.car.gear = -1;
  rolling.car.velocity = vec3(1.5f, 0.0f, 0.0f);
  rolling.step(keys(false));
  EXPECT_EQ(rolling.car.gear, 1);
  // Slower, reverse stays.
  Driver slow(vec3(0.0f, 0.0f, 0.0f), kFaceEast);
  slow.car.gear = -1;
  slow.car.velocity = vec3(0.5f, 0.0f, 0.0f);
  slow.step(keys(false));
  EXPECT_EQ(slow.car.gear, -1);
}

TEST(CarPhysics, SteeringNarrowsWithSpeed) {
  auto map = longFlatRoadMap();
  WorldScope world(map.get());
  const struct {
    float speed;
    // The steering limit falls in a line to a fifth at 34 m/s and stays there: at 17 m/s it is
    // 0.62 * (1 - 0.8 * 17 / 34) = 0.372.
    float steer;
  } cases[] = {{0.0f, 0.62f}, {17.0f, 0.372f}, {34.0f, 0.124f}, {50.0f, 0.124f}};
  for (const auto& c : cases) {
    Driver d(vec3(0.0f, 0.0f, 0.0f), kFaceEast);
    for (int32_t i = 0; i < 240; ++i) {
      // Held at the speed along the heading, so only the steering moves.
      d.car.velocity = carForward(d.car.yaw) * c.speed;
      // The car is put back at the origin so that it cannot leave the road, while y stays with the
      // suspension.
      d.car.position = vec3(0.0f, d.car.position.y, 0.0f);
      d.step(keys(false, false, false, true));
    }
    EXPECT_NEAR(d.car.steer, c.steer, 2e-3f) << c.speed;
    // A front wheel turns 1.3 times the steer value, 0.62 * 1.3 = 0.806 at rest; the rear wheels
    // do not steer.
    EXPECT_NEAR(d.car.wheels[0].steerAngle, c.steer * 1.3f, 3e-3f) << c.speed;
    EXPECT_EQ(d.car.wheels[2].steerAngle, 0.0f);
  }
}

TEST(CarPhysics, LeavingWaitsForTheCooldownThenStopsTheCar) {
  auto map = longFlatRoadMap();
  WorldScope world(map.get());
  Driver d(vec3(0.0f, 0.0f, 0.0f), kFaceEast);
  d.car.occupied = 1;
  d.car.leaveCooldown = 0.4f;
  // About 0.2 s of the 0.4 s cooldown is left here, so the first request to leave is refused. The
  // next 0.3 s uses up the rest.
  d.run(keys(true), 0.2f);
  EXPECT_EQ(d.step(keys(true), true).gotOut, 0);
  EXPECT_EQ(d.car.occupied, 1);
  d.run(keys(true), 0.3f);
  const vec3 at = d.car.position;
  // The position is taken just before this step, because the getting-out step must not move the
  // car even with the throttle held.
  const CarStepResult r = d.step(keys(true), true);
  ASSERT_EQ(r.gotOut, 1);
  EXPECT_EQ(d.car.occupied, 0);
  EXPECT_FLOAT_EQ(d.car.exitCooldown, 0.4f);
  EXPECT_EQ(d.car.velocity, vec3(0.0f));
  EXPECT_EQ(d.car.position, at);  // nothing else happens in that step
  EXPECT_EQ(d.car.gear, 1);
  // Facing +x, the left is -z.
  EXPECT_NEAR(r.exitPoint.x, at.x, 1e-4f);
  EXPECT_NEAR(r.exitPoint.z, at.z - 2.3f, 1e-4f);
  EXPECT_NEAR(r.exitPoint.y, groundHeightAt(r.exitPoint.x, r.exitPoint.z, 1e9f), 1e-6f);
}

TEST(CarPhysics, HandbrakeLocksTheRearWheelsAboveWalkingPace) {
  auto map = longFlatRoadMap();
  WorldScope world(map.get());
  Driver d(vec3(0.0f, 0.0f, 0.0f), kFaceEast);
  d.car.velocity = vec3(15.0f, 0.0f, 0.0f);
  d.run(keys(false, false, false, false, true), 0.5f);
  // The lock is only expected above walking pace, so the test stops here if the car has already
  // slowed too far to show it.
  ASSERT_GT(d.speed(), 1.5f);
  EXPECT_GT(d.car.handbrake, 0.99f);
  // Rotations are compared across one further step: a locked wheel keeps exactly the same angle
  // while the front one goes on turning.
  const float front = d.car.wheels[0].rotation;
  const float rear = d.car.wheels[2].rotation;
  d.step(keys(false, false, false, false, true));
  EXPECT_GT(d.car.wheels[0].rotation, front);
  EXPECT_EQ(d.car.wheels[2].rotation, rear);
  EXPECT_EQ(d.car.wheels[3].rotation, d.car.wheels[2].rotation);
  // The locked rear slows the car faster than rolling alone.
  Driver rolling(vec3(0.0f, 0.0f, 20.0f), kFaceEast);
  rolling.car.velocity = vec3(15.0f, 0.0f, 0.0f);
  rolling.run(keys(false), 0.5f);
  EXPECT_LT(d.speed(), rolling.speed() - 1.0f);
}

// Brake held from a speed along the heading: the farthest point, never
// nearer than the friction limit allows, then reverse.
TEST(CarPhysics, BrakingDistances) {
  auto map = longFlatRoadMap();
  WorldScope world(map.get());
  const struct {
    float speed;
    float farthest;
  } cases[] = {{10.0f, 3.0f}, {20.0f, 11.6f}, {30.0f, 25.7f}};
  for (const auto& c : cases) {
    Driver d(vec3(0.0f, 0.0f, 0.0f), kFaceEast);
    d.car.velocity = vec3(c.speed, 0.0f, 0.0f);
    float far = 0.0f;
    bool reversed = false;
    // Six seconds leave time to stop and then back up by more than a metre, so the farthest point
    // has to be tracked during the run, not read at the end.
    for (int32_t i = 0; i < 6 * 120; ++i) {
      d.step(keys(false, true));
      far = std::max(far, d.car.position.x);
      reversed = reversed || d.car.gear == -1;
    }
    // The shortest possible stop is v * v / (2 * a), with a = 1.05 * 2.05 * 9.81, about 21.1 m/s2.
    // From 20 m/s that is 400 / 42.2 = 9.5 m, below the 11.6 m expected.
    const float limit = c.speed * c.speed / (2.0f * 1.05f * 2.05f * 9.81f);
    EXPECT_NEAR(far, c.farthest, 0.05f * c.farthest) << c.speed;
    EXPECT_GE(far, limit) << c.speed;
    EXPECT_TRUE(reversed) << c.speed;
    EXPECT_LT(d.car.position.x, far - 1.0f) << c.speed;
  }
}

// Throttle held on a long flat road: first to sixth in order, then the
// speed where drive force meets drag and rolling.
TEST(CarPhysics, ThrottleShiftsUpAndSettlesAtTopSpeed) {
  auto map = longFlatRoadMap();
  WorldScope world(map.get());
  const struct {
    bool boost;
    float topSpeed;
  } cases[] = {{false, 72.1f}, {true, 79.8f}};
  for (const auto& c : cases) {
    // The start lies far to the west to leave room: 90 s at 79.8 m/s is 7182 m, which ends near x
    // = 3282.
    Driver d(vec3(-3900.0f, 0.0f, 0.0f), kFaceEast);
    std::vector<int32_t> gears = {1};
    // A negative value means that 100 km/h has not been reached yet. If it never is, the check
    // below fails on -1.
    float reached100 = -1.0f;
    for (int32_t i = 0; i < 90 * 120; ++i) {
      d.step(keys(true, false, false, false, false, c.boost));
      // Only changes are recorded, so a skipped gear or a shift back down would show up in the
      // list.
      if (d.car.gear != gears.back()) gears.push_back(d.car.gear);
      ASSERT_GE(d.car.rpm, 800.0f);
      ASSERT_LE(d.car.rpm, 7000.0f);
      // The step with index i has already run, so i + 1 steps have passed.
      if (reached100 < 0.0f && d.speed() >= 100.0f / 3.6f) reached100 = float(i + 1) * kStep;
    }
    EXPECT_EQ(gears, (std::vector<int32_t>{1, 2, 3, 4, 5, 6})) << c.boost;
    if (!c.boost) {
      EXPECT_NEAR(reached100, 3.5f, 0.35f);
    }
    EXPECT_NEAR(d.speed(), c.topSpeed, 0.5f) << c.boost;
  }
}

// Centre and radius of the circle through the points (least squares).
vec3 fitCircle(const std::vector<vec3>& pts) {
  double mx = 0.0, mz = 0.0;
  for (const vec3& p : pts) mx += p.x, mz += p.z;
  mx /= double(pts.size());
  mz /= double(pts.size());
  double suu = 0, suv = 0, svv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
  for (const vec3& p : pts) {
    // Measuring from the mean makes the plain sums of u and v vanish, which leaves two linear
    // equations for the centre.
    const double u = p.x - mx, v = p.z - mz;
    suu += u * u, suv += u * v, svv += v * v;
    suuu += u * u * u, svvv += v * v * v, suvv += u * v * v, svuu += v * u * u;
  }
  const double a = 0.5 * (suuu + suvv), b = 0.5 * (svvv + svuu);
  const double det = suu * svv - suv * suv;
  const double uc = (a * svv - b * suv) / det, vc = (b * suu - a * suv) / det;
  // For (1, 0), (-1, 0), (0, 1) and (0, -1) the centre offset is 0 and suu + svv = 4, so the
  // radius is sqrt(4 / 4) = 1.
  const double r = std::sqrt(uc * uc + vc * vc + (suu + svv) / double(pts.size()));
  return vec3(float(mx + uc), float(mz + vc), float(r));
}

// Right turn held, throttle while below a speed: the fitted circle, the
// yaw rate and the filtered side acceleration agree.
TEST(CarPhysics, SteadyCircleAgreesWithItsSideAcceleration) {
  auto map = longFlatRoadMap();
  WorldScope world(map.get());
  const struct {
    float speed;
    float radius;
  } cases[] = {{10.0f, 10.0f}, {15.0f, 18.0f}};
  for (const auto& c : cases) {
    Driver d(vec3(0.0f, 0.0f, 100.0f), kFaceEast);
    std::vector<vec3> pts;
    double speed = 0.0, yawRate = 0.0, side = 0.0;
    for (int32_t i = 0; i < 12 * 120; ++i) {
      d.step(keys(d.speed() < c.speed, false, false, true));
      // The first 9 s let the car settle into the turn. The last 3 s are measured, at 10 m/s about
      // 30 m or nearly half of a 10 m circle, enough arc for a steady fit.
      if (i < 9 * 120) continue;
      pts.push_back(d.car.position);
      speed += d.speed();
      yawRate += d.car.yawRate;
      side += d.car.accelSide;
    }
    const double n = double(pts.size());
    speed /= n, yawRate /= n, side /= n;
    const float radius = fitCircle(pts).z;
    // On a circle the side acceleration is both v * v / r and v times the yaw rate. At 10 m/s and
    // 10 m both come to 10 m/s2, well under the friction limit of about 21.1.
    const double fromCircle = speed * speed / radius;
    const double fromYaw = speed * yawRate;
    EXPECT_NEAR(radius, c.radius, 0.15f * c.radius) << c.speed;
    EXPECT_NEAR(fromYaw / fromCircle, 1.0, 0.03) << c.speed;
    EXPECT_NEAR(side / fromCircle, 1.0, 0.03) << c.speed;
    EXPECT_LT(side, 1.05 * 2.05 * 9.81) << c.speed;
    EXPECT_GT(side, 0.0) << c.speed;  // to the right
  }
}

}  // namespace
