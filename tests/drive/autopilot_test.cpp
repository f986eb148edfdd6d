/*
 * Checks the autopilot's control step by feeding it hand-built paths and cars and comparing the
 * keys and the state it gives back. Path helpers lay points of known spacing on flat ground, so
 * distances, limits and bend radii can be worked out by hand. Each call of autopilotControl takes
 * a car, a path, the steer and guided flags and a time step, then returns the keys and fills an
 * optional AutopilotState. No physics runs: a car keeps its position and speed between calls, so
 * only the state carries anything from one step to the next.
 */
#include "drive/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drive_harness.h"

using namespace tarvane;

namespace {

// A car at rest or moving along +x at plan (x, z) on flat ground.
CarState pilotCar(float x, float z, float speed) {
  CarState car;
  car.position = vec3(x, kRideHeight, z);
  // Yaw has to be set before the velocity, which is built from it.
  car.yaw = kFaceEast;
  car.velocity = carForward(car.yaw) * speed;
  car.gear = 1;
  return car;
}

// Points every 2 m along +x from the origin; limit(i) gives each point's limit.
template <typename Limit>
AutopilotPath straightAhead(int32_t count, Limit limit) {
  // Leaves the junction flags empty; point i lies at x = 2i, so an index converts directly to
  // metres ahead of a car at the origin.
  AutopilotPath p;
  for (int32_t i = 0; i < count; ++i) {
    p.points.push_back(vec3(2.0f * float(i), 0.0f, 0.0f));
    p.limits.push_back(limit(i));
  }
  return p;
}

// 30 m straight along +x, then a left turn of radius 10 m through 90
// degrees, then 30 m along -z; junction flags on the turn when asked.
AutopilotPath tightBend(bool junction) {
  // The arc's centre is (30, -10). The first straight already ends at (30, 0) and the arc at (40,
  // -10), so the arc starts at 10 degrees and the last straight at i = 1, which avoids doubled
  // points. That gives 16 + 9 + 15 = 40 points, with the turn at indices 16 to 24.
  AutopilotPath p;
  for (int32_t i = 0; i <= 15; ++i) p.points.push_back(vec3(2.0f * float(i), 0.0f, 0.0f));
  const size_t turnFrom = p.points.size();
  for (int32_t deg = 10; deg <= 90; deg += 10) {
    const float th = float(deg) * kRadiansPerDegree;
    p.points.push_back(vec3(30.0f + 10.0f * std::sin(th), 0.0f, -10.0f + 10.0f * std::cos(th)));
  }
  const size_t turnTo = p.points.size();
  for (int32_t i = 1; i <= 15; ++i) p.points.push_back(vec3(40.0f, 0.0f, -10.0f - 2.0f * float(i)));
  // Limits and junction flags run parallel to the points, so they are sized only once the points
  // are complete. A limit of 0 means none is set.
  p.limits.assign(p.points.size(), 0.0f);
  p.junction.assign(p.points.size(), 0);
  if (junction)
    for (size_t i = turnFrom; i < turnTo; ++i) p.junction[i] = 1;
  return p;
}

// One row of the target speed table. The marker for "no exact value" is negative because 0 is a
// real expectation, at the path's last point.
struct PilotCase {
  const char* name;
  AutopilotPath path;
  CarState car;
  bool steer;
  bool guided;
  float target;  // < 0: only below `below`
  float below;   // the target must lie below this when target < 0
  uint8_t reason;
};

TEST(AutopilotControl, TargetSpeedFromLimitsBendsAndEnds) {
  auto noLimit = [](int32_t) { return 0.0f; };
  // 50 km/h up to the 30 km/h point at index k (2k metres ahead).
  auto dropAt = [](int32_t k) {
    return straightAhead(100, [k](int32_t i) { return i < k ? 50.0f : 30.0f; });
  };
  // Eleven points put the end at x = 20. The expected sqrt(4.4 x 17), about 8.65 m/s, is the speed
  // that a braking of 2.2 m/s² brings to zero in 17 m, 3 m before the end.
  AutopilotPath ending = straightAhead(11, noLimit);
  ending.endsAtGoal = true;
  // The rows at 34 m and 32 m are one point apart and bracket where slowing for a lower limit
  // begins. The bend rows without a junction differ only in the guided flag: unguided, the car
  // keeps the full 50 km/h through the same bend.
  const std::vector<PilotCase> cases = {
      {"no limit: 50 km/h", straightAhead(100, noLimit), pilotCar(0, 0, 10), true, true, 13.888889f,
       0, ReasonLimitHere},
      {"30 point 34 m ahead: no drop yet", dropAt(17), pilotCar(0, 0, 10), true, true, 13.888889f,
       0, ReasonLimitHere},
      {"30 point 32 m ahead: drops", dropAt(16), pilotCar(0, 0, 10), true, true, -1,
       13.888889f - 0.001f, ReasonLimitAhead},
      {"30 point 4 m ahead", dropAt(2), pilotCar(0, 0, 10), true, true, 8.333333f, 0,
       ReasonLimitAhead},
      {"tight bend, guided", tightBend(false), pilotCar(0, 0, 10), true, true, -1, 13.0f,
       ReasonBendAhead},
      {"tight bend in a junction", tightBend(true), pilotCar(0, 0, 10), true, true, -1, 13.0f,
       ReasonJunctionBend},
      {"tight bend, exactly at the limit", tightBend(false), pilotCar(0, 0, 10), true, false,
       13.888889f, 0, ReasonLimitHere},
      {"route's end 20 m ahead", ending, pilotCar(0, 0, 10), true, true, std::sqrt(4.4f * 17.0f), 0,
       ReasonRouteEnd},
      {"at the last point", ending, pilotCar(20, 0, 0), true, true, 0.0f, 0, ReasonLimitHere},
  };
  for (const PilotCase& c : cases) {
    SCOPED_TRACE(c.name);
    AutopilotState st;
    autopilotControl(c.car, c.path, c.steer, c.guided, 1.0f / 60.0f, &st);
    if (c.target >= 0.0f)
      EXPECT_NEAR(st.targetSpeed, c.target, 1e-4f);
    else
      EXPECT_LT(st.targetSpeed, c.below);
    // Cast to int32_t so that a failure prints plain numbers, not characters.
    EXPECT_EQ(int32_t(st.reason), int32_t(c.reason));
    // About sqrt(2.5 x 10) = 5 m/s; the 6 m arms see the 10 m radius a little wider.
    if (c.reason == ReasonBendAhead || c.reason == ReasonJunctionBend) {
      EXPECT_GT(st.bendSpeed, 4.5f);
      EXPECT_LT(st.bendSpeed, 7.0f);
    }
  }
}

TEST(AutopilotControl, ReportsTheNextLimitAndNoLimitHere) {
  // The first limited point is index 20, hence x = 40 and a distance of 40 m from the origin.
  const AutopilotPath p = straightAhead(100, [](int32_t i) { return i < 20 ? 0.0f : 30.0f; });
  AutopilotState st;
  autopilotControl(pilotCar(0, 0, 5), p, true, true, 1.0f / 60.0f, &st);
  EXPECT_TRUE(st.noLimitHere);
  EXPECT_FLOAT_EQ(st.nextLimit, 30.0f);
  EXPECT_FLOAT_EQ(st.nextLimitDistance, 40.0f);
  EXPECT_EQ(st.nearest, 0u);

  const AutopilotPath flat = straightAhead(100, [](int32_t) { return 50.0f; });
  // Reuses the state filled above, so the earlier 30 km/h and 40 m must be overwritten by the "no
  // further limit" values, 0 and -1.
  autopilotControl(pilotCar(31, 0, 5), flat, true, true, 1.0f / 60.0f, &st);
  EXPECT_FALSE(st.noLimitHere);
  EXPECT_EQ(st.nextLimit, 0.0f);
  EXPECT_EQ(st.nextLimitDistance, -1.0f);
  EXPECT_EQ(st.nearest, 15u);  // x = 30 and 32 tie at 1 m: the first wins
}

// The car stands on point 0, outside the window, so the answer is the window's first point, 40,
// and not the truly nearest one.
TEST(AutopilotControl, SearchWindowBoundsTheNearestPoint) {
  AutopilotPath p = straightAhead(100, [](int32_t) { return 0.0f; });
  p.windowStart = 40;
  p.windowLength = 45;
  AutopilotState st;
  autopilotControl(pilotCar(0, 0, 5), p, true, true, 1.0f / 60.0f, &st);
  EXPECT_EQ(st.nearest, 40u);
  p.windowStart = 500;  // past the end: the last point
  autopilotControl(pilotCar(0, 0, 5), p, true, true, 1.0f / 60.0f, &st);
  EXPECT_EQ(st.nearest, 99u);
}

TEST(AutopilotControl, SteeringOffKeepsBothKeysUp) {
  const AutopilotPath p = straightAhead(100, [](int32_t) { return 0.0f; });
  // On the path, 30 m beside it and 250 m beside it: the size of the error must not matter.
  for (float z : {0.0f, 30.0f, -250.0f}) {
    CarState car = pilotCar(10, z, 8);
    car.yaw = 2.5f;  // facing well away from the path
    AutopilotState st;
    // Repeated with one state, so that a steering remainder building up over several steps would
    // show.
    for (int32_t i = 0; i < 10; ++i) {
      const DriveInput in = autopilotControl(car, p, false, true, 1.0f / 60.0f, &st);
      EXPECT_FALSE(in.steerLeft);
      EXPECT_FALSE(in.steerRight);
    }
    EXPECT_EQ(st.steerCarry, 0.0f);
  }
}

TEST(AutopilotControl, HalfKeyAngleAlternatesRightAndNoKey) {
  // A straight path from the car turned right by alpha, so that the point
  // 5 m ahead (the look-ahead at rest) asks for half a full key (0.31 rad).
  const float alpha = std::asin(std::tan(0.31f) * 5.0f / 5.4f);
  const vec3 dir = carForward(kFaceEast) * std::cos(alpha) + carRight(kFaceEast) * std::sin(alpha);
  AutopilotPath p;
  for (int32_t i = 0; i <= 20; ++i) p.points.push_back(dir * float(i));
  CarState car = pilotCar(0, 0, 0);
  // The wheels already stand at the wanted angle, so the keys only have to hold it.
  car.steer = 0.31f;
  // Shared by all 20 calls: the car never changes, so the alternation can come only from what the
  // state carries over.
  AutopilotState st;
  std::string keysPressed;
  for (int32_t i = 0; i < 20; ++i) {
    const DriveInput in = autopilotControl(car, p, true, true, 1.0f / 60.0f, &st);
    EXPECT_FALSE(in.steerLeft);
    keysPressed += in.steerRight ? 'R' : '-';
  }
  // Ten presses alone would also allow ten in a row; ruling out "RR" and "--" leaves strict
  // alternation, whichever comes first.
  EXPECT_EQ(std::count(keysPressed.begin(), keysPressed.end(), 'R'), 10) << keysPressed;
  EXPECT_EQ(keysPressed.find("RR"), std::string::npos) << keysPressed;
  EXPECT_EQ(keysPressed.find("--"), std::string::npos) << keysPressed;
}

// With a target of 10 m/s, 10.2 presses nothing and 11 brakes, so the band's upper edge lies
// between them. In reverse gear the throttle waits until the car has nearly stopped. A single
// point gives no direction to drive in, so the car is braked and then held.
TEST(AutopilotControl, SpeedKeys) {
  const AutopilotPath p = straightAhead(100, [](int32_t) { return 36.0f; });  // 10 m/s
  const AutopilotPath one = straightAhead(1, [](int32_t) { return 0.0f; });
  struct KeyCase {
    const char* name;
    const AutopilotPath* path;
    float speed;
    int32_t gear;
    const char* keys;  // T throttle, B brake, H handbrake
  };
  const KeyCase cases[] = {
      {"below the target", &p, 5.0f, 1, "T"},
      {"inside the band", &p, 10.2f, 1, ""},
      {"above the target", &p, 11.0f, 1, "B"},
      {"reverse, nearly stopped", &p, 0.2f, -1, "T"},
      {"reverse, moving", &p, 2.0f, -1, ""},
      {"one point, moving: brake", &one, 5.0f, 1, "B"},
      {"one point, stopped: handbrake", &one, 0.5f, 1, "H"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    CarState car = pilotCar(0, 0, c.speed);
    car.gear = c.gear;
    // Passing no state is allowed; the keys are still returned.
    const DriveInput in = autopilotControl(car, *c.path, true, true, 1.0f / 60.0f, nullptr);
    std::string got;
    if (in.throttle) got += 'T';
    if (in.brake) got += 'B';
    if (in.handbrake) got += 'H';
    EXPECT_EQ(got, c.keys);
    if (c.path == &one) {
      EXPECT_FALSE(in.steerLeft || in.steerRight);
    }
  }
}

TEST(AutopilotControl, EmptyPathGivesNearestZero) {
  AutopilotState st;
  // A stale value, so that the 0 expected below proves the field was written.
  st.nearest = 7;
  const DriveInput in =
      autopilotControl(pilotCar(3, 3, 0), AutopilotPath{}, true, true, 1.0f / 60.0f, &st);
  EXPECT_EQ(st.nearest, 0u);
  EXPECT_EQ(st.targetSpeed, 0.0f);
  EXPECT_TRUE(in.handbrake);
}

TEST(AutopilotControl, ModeNames) {
  EXPECT_STREQ(autopilotModeName(0), "Limit as guidance");
  EXPECT_STREQ(autopilotModeName(1), "Exactly at the limit");
  // Modes out of range take the name of the nearer end: -4 reads as 0 and 9 as 1.
  EXPECT_STREQ(autopilotModeName(-4), "Limit as guidance");
  EXPECT_STREQ(autopilotModeName(9), "Exactly at the limit");
}

}  // namespace
