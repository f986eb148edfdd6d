/*
 * Checks the helpers around a drive: the replay's speed, its label and its jumps between findings,
 * the path builder and the distance from a path, and the boxes drawn for actors. The tests need no
 * map or running simulation; they pass small hand-made inputs to one function or builder and
 * compare the result with a table of cases. Findings are given as start and end times in seconds.
 */
#include "drive/drive_assist.h"

#include <gtest/gtest.h>

#include <glm/common.hpp>
#include <vector>

using namespace tarvane;

namespace {

DriveFinding findingAt(float start, float end) {
  DriveFinding f;
  f.start = start;
  f.end = end;
  return f;
}

}  // namespace

TEST(ReplayRate, SlowAtAFindingFastAwayFromIt) {
  const std::vector<DriveFinding> one = {findingAt(10.0f, 12.0f)};
  struct Case {
    const char* what;
    std::vector<DriveFinding> findings;
    double t;
    bool paused, realSpeed;
    // A finding is widened by 2 s at both ends, so 10 to 12 becomes 8 to 14. Outside it the rate
    // eases from 0.25 to 4 over 3 s: 2 s away, t = 2 / 3 gives t * t * (3 - 2 * t) = 0.7407, and
    // 0.25 + 3.75 * 0.7407 = 3.0278.
    float rate;
  };
  const Case cases[] = {
      {"inside the stretch", one, 11.0, false, false, 0.25f},
      {"in the 2 s before it", one, 8.5, false, false, 0.25f},
      {"2 s from the widened stretch", one, 6.0, false, false, 3.0278f},
      {"2 s after it", one, 16.0, false, false, 3.0278f},
      {"beyond 3 s", one, 30.0, false, false, 4.0f},
      {"no findings", {}, 11.0, false, false, 4.0f},
      {"real speed", one, 30.0, false, true, 1.0f},
      {"paused", one, 11.0, true, true, 0.0f},
      {"the nearest of two",
       {findingAt(2.0f, 2.0f), findingAt(20.0f, 21.0f)},
       16.0,
       false,
       false,
       3.0278f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(replayRate(c.findings, c.t, c.paused, c.realSpeed), c.rate, 1e-3f);
  }
}

TEST(ReplayRate, LabelNamesTheRate) {
  struct Case {
    float rate;
    bool paused;
    const char* label;
  };
  // Two decimals are cut, not rounded: 3.0278 reads x3.02. A rate close to 1 reads x1, which is
  // why 0.995 does not become x0.99.
  const Case cases[] = {{0.25f, false, "x0.25"}, {1.0f, false, "x1"},       {0.995f, false, "x1"},
                        {0.5f, true, "paused"},  {3.0278f, false, "x3.02"}, {4.0f, false, "x4.00"}};
  for (const Case& c : cases) EXPECT_EQ(replaySpeedLabel(c.rate, c.paused), c.label) << c.rate;
}

TEST(ReplayJump, LandsThreeSecondsBeforeTheNextOrPreviousFinding) {
  // The findings are deliberately out of time order, so the jump cannot rely on a sorted list.
  // Their landing points are 7, 37 and 0, the last held at 0 because 1 - 3 is negative.
  const std::vector<DriveFinding> findings = {findingAt(10.0f, 11.0f), findingAt(40.0f, 42.0f),
                                              findingAt(1.0f, 1.5f)};
  struct Case {
    const char* what;
    double time;
    bool forward;
    double target;
  };
  const Case cases[] = {
      {"Right from the start: before the first", 0.0, true, 7.0},
      {"Right from there: the next", 7.0, true, 37.0},
      {"Right after the last: the end", 38.0, true, 60.0},
      {"Left before the first: 0", 5.0, false, 0.0},
      {"Left after the last", 50.0, false, 37.0},
      {"Left just after a jump skips it", 37.2, false, 7.0},
      // A finding 1 s in is taken at 0, not before it.
      {"Right at 0 is not a jump to 0", 0.2, true, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(replayJumpTarget(findings, c.time, 60.0, c.forward), c.target);
  }
  // Without findings a jump goes to the end of the replay or to its start.
  EXPECT_DOUBLE_EQ(replayJumpTarget({}, 12.0, 60.0, true), 60.0);
  EXPECT_DOUBLE_EQ(replayJumpTarget({}, 12.0, 60.0, false), 0.0);
}

TEST(AutopilotPathBuilder, PointsCarryTheirLimitAndJunctionFlagAndTheLengthIn3D) {
  PathBuilder b;
  b.pushPathPoint(vec3(0.0f), 50.0f);
  // The flag is read when a point is pushed, so it marks the points added while it is set and has
  // to be cleared again by hand.
  b.junction = true;
  b.pushPathPoint(vec3(3.0f, 4.0f, 0.0f), 30.0f);
  b.junction = false;
  b.pushPoints({vec3(3.0f, 4.0f, 12.0f)}, 0.0f);
  // The first point adds no length; then come 5 m for the 3-4-5 step and 12 m along z.
  EXPECT_FLOAT_EQ(b.length, 17.0f);
  EXPECT_EQ(b.path.limits, (std::vector<float>{50.0f, 30.0f, 0.0f}));
  EXPECT_EQ(b.path.junction, (std::vector<uint8_t>{0, 1, 0}));
}

TEST(AutopilotPathBuilder, OffsetLooksAroundTheNearestPointOnly) {
  // A path along x, then far off to the side beyond the searched segments.
  std::vector<vec3> points;
  // Twelve points give x = 0 to 11, and the one added after them makes a last segment 50 m long.
  for (int32_t i = 0; i < 12; ++i) points.push_back(vec3(float(i), 0.0f, 0.0f));
  points.push_back(vec3(11.0f, 0.0f, 50.0f));
  struct Case {
    const char* what;
    std::vector<vec3> points;
    size_t nearest;
    vec3 at;
    float offset;
  };
  const Case cases[] = {
      {"beside a segment, height ignored", points, 2, vec3(2.5f, 9.0f, 1.2f), 1.2f},
      {"segments before n - 3 are not searched", points, 10, vec3(2.0f, 0.0f, 0.0f), 5.0f},
      {"a single point: nothing examined", {vec3(0.0f)}, 0, vec3(3.0f, 0.0f, 4.0f), 0.0f},
      {"a segment under 1 mm is its first point",
       {vec3(0.0f), vec3(0.0f, 0.0f, 0.0005f)},
       0,
       vec3(3.0f, 0.0f, 4.0f),
       5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(pathOffset(c.points, c.nearest, c.at), c.offset, 1e-4f);
  }
}

TEST(DriveActors, BoxStandsOnThePoseAlongItsDirection) {
  ActorKind kind;
  kind.length = 4.0f;
  kind.width = 2.0f;
  kind.height = 1.5f;
  ActorPose pose;
  pose.position = vec3(10.0f, 1.0f, 0.0f);
  pose.direction = vec3(1.0f, 0.0f, 0.0f);
  Mesh mesh;
  addActorBox(mesh, pose, kind, driveActorColour(5));
  ASSERT_EQ(mesh.vertices.size(), 20u);
  EXPECT_EQ(mesh.indices.size(), 30u);
  vec3 lo(1e9f), hi(-1e9f);
  for (const MeshVertex& v : mesh.vertices) {
    lo = glm::min(lo, v.pos);
    hi = glm::max(hi, v.pos);
    EXPECT_EQ(v.tint, vec3(0.35f, 0.6f, 1.0f));
  }
  // The 4 m length lies along the direction, here x, centred on 10; the 2 m width falls on z.
  EXPECT_NEAR(lo.x, 8.0f, 1e-5f);
  EXPECT_NEAR(hi.x, 12.0f, 1e-5f);
  EXPECT_NEAR(hi.z - lo.z, 2.0f, 1e-5f);
  // The base is sunk 0.05 m below the pose, and the 1.5 m height counts from there: 0.95 + 1.5 =
  // 2.45.
  EXPECT_NEAR(lo.y, 0.95f, 1e-5f);
  EXPECT_NEAR(hi.y, 2.45f, 1e-5f);
  // An invisible actor adds nothing to the mesh, whether or not it is active.
  for (bool active : {false, true}) {
    ActorPose hidden = pose;
    hidden.active = active;
    hidden.visible = false;
    Mesh none;
    addActorBox(none, hidden, kind, vec3(1.0f));
    EXPECT_TRUE(none.vertices.empty());
  }
  EXPECT_EQ(driveActorColour(6), vec3(1.0f, 0.35f, 0.3f));
  EXPECT_EQ(driveActorColour(0), vec3(1.0f, 0.7f, 0.3f));
}
