// Whole autopilot runs held to the figures the car and the autopilot are
// made for: the speed round a bend of one radius in both modes, the finding
// of too much sideways acceleration, and a lower limit kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "drive/autopilot_run.h"
#include "support/autopilot_maps.h"

using namespace tarvane;

namespace {

struct ArcSpeeds {
  float low = 1e9f;
  float high = 0.0f;
  float mean = 0.0f;
};

// Speeds while the car is in the middle of the half circle (30 to 150
// degrees round it).
ArcSpeeds arcSpeeds(const AutopilotRun& run) {
  ArcSpeeds a;
  int32_t n = 0;
  for (const DriveSample& s : run.samples) {
    const vec3 p = s.car.position;
    if (p.x < 0.5f * kBendRadius || p.z > 0.0f) continue;
    const float v = std::hypot(s.car.velocity.x, s.car.velocity.z);
    a.low = std::min(a.low, v);
    a.high = std::max(a.high, v);
    a.mean += v;
    ++n;
  }
  if (n > 0) a.mean /= float(n);
  return a;
}

AutopilotRun bendRun(const PilotMap& map, int32_t mode) {
  AutopilotRequest r;
  r.mode = mode;
  r.waypoints = {{map.road, kAlongLane, 5.0f, 0.0f}, {map.road, kAlongLane, 640.0f, 0.0f}};
  return runAutopilot(map.net, map.geo, r);
}

TEST(AutopilotFigures, GuidedTakesTheBendAtAComfortableSpeed) {
  auto map = bendMap();
  const AutopilotRun run = bendRun(*map, 0);
  ASSERT_TRUE(run.ok) << run.text;
  EXPECT_TRUE(run.completed) << run.text;
  const ArcSpeeds a = arcSpeeds(run);
  const float comfortable = std::sqrt(2.5f * kBendRadius);  // 11.2 m/s
  EXPECT_NEAR(a.mean, comfortable, 0.1f * comfortable);
  EXPECT_LT(a.high, 1.1f * comfortable);
  EXPECT_GT(a.low, 0.9f * comfortable);
  for (const DriveFinding& f : run.verdict.findings) EXPECT_NE(f.kind, FindingSideAccel) << f.text;
  std::printf("mode 0 on the bend: %.2f .. %.2f m/s, mean %.2f; %s\n", a.low, a.high, a.mean,
              run.verdict.text.c_str());
}

TEST(AutopilotFigures, AtTheLimitTheBendTakesTooMuchSideways) {
  auto map = bendMap();
  const AutopilotRun run = bendRun(*map, 1);
  ASSERT_TRUE(run.ok) << run.text;
  const ArcSpeeds a = arcSpeeds(run);
  // The coasting band round 80 km/h: the throttle comes on 0.4 m/s below it and
  // the brake 0.5 m/s above; the throttle's smoothing lets it sink a few cm/s lower.
  const float limit = 80.0f / 3.6f;
  EXPECT_GE(a.low, limit - 0.4f - 0.05f);
  EXPECT_LE(a.high, limit + 0.5f);
  const DriveFinding* side = nullptr;
  for (const DriveFinding& f : run.verdict.findings)
    if (f.kind == FindingSideAccel && f.serious) side = &f;
  ASSERT_NE(side, nullptr);
  const float expected = 22.2f * 22.2f / kBendRadius;  // 9.9 m/s^2
  EXPECT_NEAR(side->value, expected, 0.15f * expected);
  EXPECT_NE(side->text.find("About 40 km/h"), std::string::npos) << side->text;
  std::printf("mode 1 on the bend: %.2f .. %.2f m/s, mean %.2f; finding %.2f m/s^2: %s\n", a.low,
              a.high, a.mean, side->value, side->text.c_str());
}

TEST(AutopilotFigures, ALowerLimitIsKept) {
  auto map = limitDropMap();
  AutopilotRequest r;
  r.waypoints = {{map->road, kAlongLane, 10.0f, 0.0f}, {map->other, kAlongLane, 150.0f, 0.0f}};
  const AutopilotRun run = runAutopilot(map->net, map->geo, r);
  ASSERT_TRUE(run.ok) << run.text;
  EXPECT_TRUE(run.completed) << run.text;
  // The path the run followed, to find its first 30 km/h point.
  LaneGraph graph(map->net, map->geo);
  const RunPath path = buildRoutePath(map->net, graph, graph.route(r.waypoints),
                                      std::numeric_limits<float>::quiet_NaN());
  const auto& limits = path.path.limits;
  const int32_t first = int32_t(std::find(limits.begin(), limits.end(), 30.0f) - limits.begin());
  ASSERT_LT(size_t(first), limits.size());
  float passing = -1.0f;
  float before = 0.0f;
  for (const DriveSample& s : run.samples) {
    const float v = std::hypot(s.car.velocity.x, s.car.velocity.z);
    if (s.nearest < first) {
      before = std::max(before, v);
    } else if (passing < 0.0f) {
      passing = v;
    }
  }
  EXPECT_GT(before * 3.6f, 45.0f);  // it did drive at 50 before
  EXPECT_GE(passing, 0.0f);
  EXPECT_LE(passing * 3.6f, 30.0f * 1.05f + 2.0f);
  std::printf("limit drop: %.1f km/h before, %.1f km/h passing the 30 point\n", before * 3.6f,
              passing * 3.6f);
}

}  // namespace
