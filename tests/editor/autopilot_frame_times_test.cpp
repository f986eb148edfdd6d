#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "drive/drive_session.h"
#include "drive/drive_world.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/lane_position.h"
#include "support/left_hand_maps.h"
#include "support/sample_maps.h"

using namespace tarvane;

// The live drive's autopilot on the town sample's divided street, road 12
// (west-east, a raised median, a dead end at its west end), as drawn and
// swapped to left-hand traffic, driven through the live frame loop at the
// frame rates a software renderer or a busy machine gives.

namespace {

constexpr uint32_t kStreet = 12;
constexpr float kCarHalfTyre = 0.12f;  // m either side of a wheel's spot

std::unique_ptr<Editor> townEditor(bool leftHand) {
  auto editor = std::make_unique<Editor>(nullptr);
  Network net;
  std::string error;
  EXPECT_TRUE(loadSampleMap("town-and-motorway", net, &error)) << error;
  editor->network = leftHand ? mirroredToLeftHand(std::move(net)) : std::move(net);
  editor->geoCache.gpuUpload = false;
  editor->geoCache.allDirty = true;
  updateGeometry(*editor, false);
  editor->viewportSize = vec2(1280.0f, 720.0f);
  return editor;
}

// The street's driving lane beside the median that runs dir (+1 east).
int32_t innerLane(const Network& net, int32_t dir) {
  const Road* road = net.findRoad(kStreet);
  int32_t median = -1;
  for (int32_t i = 0; road && i < int32_t(road->profile.lanes.size()); ++i)
    if (road->profile.lanes[size_t(i)].type == LaneMedian) median = i;
  for (const int32_t i : {median - 1, median + 1})
    if (i >= 0 && road && road->profile.lanes[size_t(i)].dir == dir) return i;
  return -1;
}

// The street's reference line and its drivable stretch, s0 (the dead end)
// to s1 (the junction).
struct StreetRange {
  const RoadGeo* geo = nullptr;
  float s0 = 0.0f, s1 = 0.0f;
};
StreetRange streetRange(Editor& editor) {
  StreetRange r;
  r.geo = editor.geoCache.findRoad(kStreet);
  EXPECT_NE(r.geo, nullptr);
  EXPECT_TRUE(editor.laneGraph().drivableRange(kStreet, r.s0, r.s1));
  return r;
}

// Frame times: steady at one rate, or uneven between 5 and 60 a second.
struct FrameClock {
  const char* name;
  float steady;  // s; 0: uneven
  int32_t frame = 0;

  float next() {
    ++frame;
    if (steady > 0.0f) return steady;
    return 1.0f / (5.0f + float((frame * 7919) % 56));
  }
};

const FrameClock kClocks[] = {
    {"5 fps", 1.0f / 5.0f},   {"10 fps", 1.0f / 10.0f}, {"30 fps", 1.0f / 30.0f},
    {"60 fps", 1.0f / 60.0f}, {"uneven", 0.0f},
};

// Runs the live drive with frames from clock, G pressed in the second, and
// calls look after each frame until it returns false or seconds pass.
template <typename Look>
void driveLive(Editor& editor, FrameClock clock, float seconds, Look look, bool pressG = true) {
  double t = 10.0;
  for (int32_t i = 0; t < 10.0 + seconds && editor.drive; ++i) {
    DriveFrameInput in;
    if (i == 1 && pressG) in.pressed = {kDriveKeyG};
    const float dt = clock.next();
    t += dt;
    in.timer = in.now = t;
    editor.interfaceTime = t;
    driveFrame(editor, dt, in);
    if (!look(*editor.drive, float(t - 10.0))) return;
  }
}

// The car's ground point with (along, across) m added in its own frame.
vec3 carSpot(const CarState& car, float along, float across) {
  return car.position - vec3(0.0f, kRideHeight, 0.0f) + carForward(car.yaw) * along +
         carRight(car.yaw) * across;
}

}  // namespace

// Dropped off the lane's middle and askew, as a click drops it, the car
// is brought onto its lane and then keeps every tyre inside its lines at
// a steady speed all along the straight, with no finding of the judge.
TEST(AutopilotFrameTimes, TheAutopilotHoldsItsLaneAndItsSpeedOnAStraight) {
  for (const bool leftHand : {false, true})
    for (const int32_t dir : {1, -1})
      for (const FrameClock& clock : kClocks) {
        SCOPED_TRACE(std::string(leftHand ? "left-hand, " : "right-hand, ") +
                     (dir > 0 ? "eastbound, " : "westbound, ") + clock.name);
        auto editor = townEditor(leftHand);
        const Road* road = editor->network.findRoad(kStreet);
        const RoadGeo* geo = editor->geoCache.findRoad(kStreet);
        ASSERT_TRUE(road && geo);
        const int32_t lane = innerLane(editor->network, dir);
        ASSERT_GE(lane, 0);
        // 250 m of straight street before the junction (east) or the dead end.
        const float from = dir > 0 ? 200.0f : 300.0f;
        vec3 at(0.0f), along(0.0f);
        ASSERT_TRUE(lanePositionToWorld(editor->network, editor->geoCache,
                                        LanePos{kStreet, lane, from, 0.6f}, at, &along));
        editor->startDrive(at + vec3(0.0f, 0.3f, 0.0f), std::atan2(along.x, -along.z) + 0.05f,
                           0.0f);
        float worst = -1e9f, slowest = 1e9f, fastest = 0.0f, target = 0.0f;
        int32_t looked = 0;
        driveLive(*editor, clock, 30.0f, [&](DriveSession& s, float t) {
          if (t > 0.5f) {
            EXPECT_TRUE(s.autopilot);
          }
          const float sCar = geo->curve.project(s.car.position);
          if (t < 8.0f || (dir > 0 ? sCar > 440.0f : sCar < 60.0f)) return true;
          ++looked;
          // How far the worst tyre edge reaches past the lane's lines.
          const float lo = road->profile.boundaryAt(lane, sCar);
          const float hi = road->profile.boundaryAt(lane + 1, sCar);
          for (const float a : {kWheelAlong, -kWheelAlong})
            for (const float c : {-kWheelAcross - kCarHalfTyre, kWheelAcross + kCarHalfTyre}) {
              float side = 0.0f;
              geo->curve.project(carSpot(s.car, a, c), nullptr, &side);
              worst = std::max({worst, std::min(lo, hi) - side, side - std::max(lo, hi)});
            }
          slowest = std::min(slowest, carSpeed(s.car));
          fastest = std::max(fastest, carSpeed(s.car));
          target = s.assistSpeed;
          return true;
        });
        ASSERT_GT(looked, 0);
        EXPECT_LT(worst, 0.0f) << "a tyre over the lane's line by " << worst << " m";
        EXPECT_GT(target, 13.0f);
        EXPECT_GT(slowest * 3.6f, target * 3.6f - 5.0f);
        EXPECT_LT(fastest * 3.6f, target * 3.6f + 5.0f);
        ASSERT_NE(editor->drive->judge, nullptr);
        for (const DriveFinding& f : editor->drive->judge->verdict().findings)
          ADD_FAILURE() << f.text;
        editor->endDrive();
      }
}

// Dropped on the westbound lane heading for the street's dead end and
// switched on from rest: the car stops with its front wheels still on the
// road and stands there, the autopilot holding it.
TEST(AutopilotFrameTimes, TheAutopilotStopsBeforeADeadEndAndStands) {
  for (const bool leftHand : {false, true})
    for (const FrameClock& clock : kClocks)
      for (const float before : {10.0f, 20.0f, 35.0f, 200.0f}) {
        SCOPED_TRACE(std::string(leftHand ? "left-hand, " : "right-hand, ") + clock.name + ", " +
                     std::to_string(int(before)) + " m before the end");
        auto editor = townEditor(leftHand);
        const StreetRange street = streetRange(*editor);
        const RoadGeo* geo = street.geo;
        const float s0 = street.s0;
        ASSERT_NE(geo, nullptr);
        const int32_t lane = innerLane(editor->network, -1);
        ASSERT_GE(lane, 0);
        vec3 at(0.0f), along(0.0f);
        ASSERT_TRUE(lanePositionToWorld(editor->network, editor->geoCache,
                                        LanePos{kStreet, lane, s0 + before, 0.0f}, at, &along));
        editor->startDrive(at + vec3(0.0f, 0.3f, 0.0f), std::atan2(along.x, -along.z), 0.0f);
        float nearest = 1e9f;
        vec3 stoppedAt(0.0f);
        float stoppedFor = -1.0f, last = 0.0f;
        driveLive(*editor, clock, 60.0f, [&](DriveSession& s, float t) {
          nearest = std::min(nearest, geo->curve.project(carSpot(s.car, kWheelAlong, 0.0f)) - s0);
          if (stoppedFor < 0.0f && t > 2.0f && carSpeed(s.car) < 0.01f) {
            stoppedFor = 0.0f;
            stoppedAt = s.car.position;
            last = t;
          } else if (stoppedFor >= 0.0f) {
            stoppedFor += t - last;
            last = t;
          }
          return stoppedFor < 10.0f;
        });
        DriveSession& s = *editor->drive;
        ASSERT_GE(stoppedFor, 10.0f) << "it never stood";
        EXPECT_GT(nearest, 0.5f);
        EXPECT_LT(glm::distance(s.car.position, stoppedAt), 0.05f);
        EXPECT_TRUE(s.autopilot);
        EXPECT_EQ(s.offRoadCount, 0);
        editor->endDrive();
      }
}

// A route's end: the autopilot hands back only once the car stands, and
// with no key down it stands on.
TEST(AutopilotFrameTimes, AfterArrivingTheCarStands) {
  for (const FrameClock& clock : kClocks) {
    SCOPED_TRACE(clock.name);
    auto editor = townEditor(false);
    const int32_t lane = innerLane(editor->network, -1);
    Route route;
    route.name = "West";
    route.points = {LanePos{kStreet, lane, 300.0f, 0.0f}, LanePos{kStreet, lane, 200.0f, 0.0f}};
    editor->network.routes = {route};
    editor->interfaceTime = 10.0;
    editor->watchRouteAutopilot(0);
    ASSERT_NE(editor->drive, nullptr);
    vec3 handedAt(0.0f);
    float handedAtTime = -1.0f;
    driveLive(
        *editor, clock, 80.0f,
        [&](DriveSession& s, float t) {
          if (handedAtTime < 0.0f && !s.autopilot) {
            handedAtTime = t;
            handedAt = s.car.position;
            EXPECT_EQ(s.message, "Arrived: the autopilot hands back to you");
          }
          return handedAtTime < 0.0f || t < handedAtTime + 40.0f;
        },
        false);
    ASSERT_GE(handedAtTime, 0.0f) << "it never handed back";
    const DriveSession& s = *editor->drive;
    EXPECT_TRUE(s.arrived);
    EXPECT_LT(glm::distance(s.car.position, handedAt), 0.02f);
    editor->endDrive();
  }
}

// The autopilot starts with the car's middle on a lane it may drive: just
// out of a junction with the rear wheels still on its level surface it
// starts; standing wholly on the junction, where it has no lane to follow,
// it is refused in words that stay up as long as the driving menu's.
TEST(AutopilotFrameTimes, OnAJunctionTheAutopilotStartsOnlyFromItsLane) {
  auto editor = townEditor(false);
  const float s1 = streetRange(*editor).s1;
  const int32_t lane = innerLane(editor->network, -1);
  vec3 mouth(0.0f), along(0.0f);
  // Heading west out of the junction at the street's east end, its rear
  // wheels still on the junction.
  ASSERT_TRUE(lanePositionToWorld(editor->network, editor->geoCache,
                                  LanePos{kStreet, lane, s1 - 0.8f, 0.0f}, mouth, &along));
  const float west = std::atan2(along.x, -along.z);
  const Node* node = editor->network.findNode(editor->network.findRoad(kStreet)->b);
  ASSERT_NE(node, nullptr);
  const struct {
    const char* name;
    vec3 at;
    bool starts;
  } cases[] = {
      {"just out of the junction", mouth, true},
      {"wholly on the junction", node->pos, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor->startDrive(c.at + vec3(0.0f, 0.3f, 0.0f), west, 0.0f);
    const vec3 start = editor->drive->car.position;
    LaneLocation rear;
    editor->laneGraph().locate(carSpot(editor->drive->car, -kWheelAlong, 0.0f),
                               carForward(editor->drive->car), rear);
    if (c.starts) {
      EXPECT_NE(rear.junction, 0u);
    }
    // The time of the second frame, the one G is pressed in.
    double pressedAt = -1.0;
    int32_t frames = 0;
    driveLive(*editor, FrameClock{"30 fps", 1.0f / 30.0f}, 4.0f, [&](DriveSession&, float) {
      if (++frames == 2) pressedAt = editor->interfaceTime;
      return true;
    });
    const DriveSession& s = *editor->drive;
    EXPECT_EQ(s.autopilot, c.starts);
    const float moved = glm::distance(s.car.position, start);
    if (c.starts) {
      EXPECT_GT(moved, 5.0f);
    } else {
      EXPECT_LT(moved, 0.5f);
      EXPECT_EQ(s.message, kAutopilotCannotStart);
      EXPECT_NEAR(s.messageUntil - pressedAt, kRouteRefusalSeconds, 1e-6);
    }
    editor->endDrive();
  }
}

// G on the grass, then a frame that stalls for 3 s (a busy machine): the
// refusal is still up for the rest of its 6 s once frames come again, as
// the car lost the stall's time too.
TEST(AutopilotFrameTimes, ARefusalOutlastsAStalledFrame) {
  auto editor = townEditor(false);
  editor->startDrive(vec3(-300.0f, 0.3f, 40.0f), 0.0f, 0.0f);
  DriveSession& s = *editor->drive;
  const auto frameAt = [&](double t, std::vector<int32_t> pressed = {}) {
    DriveFrameInput in;
    in.pressed = std::move(pressed);
    in.timer = in.now = t;
    driveFrame(*editor, 1.0f / 30.0f, in);
  };
  frameAt(10.0);
  frameAt(10.0 + 1.0 / 30.0, {kDriveKeyG});
  ASSERT_EQ(s.message, kAutopilotCannotStart);
  double t = 13.0 + 1.0 / 30.0;  // the stall
  double lastShown = -1.0;
  for (; t < 30.0; t += 1.0 / 30.0) {
    frameAt(t);
    if (t < s.messageUntil) lastShown = t;
  }
  EXPECT_FALSE(s.autopilot);
  // 6 s less the 0.25 s the car itself was moved on by the stalled frame.
  EXPECT_GT(lastShown - (13.0 + 1.0 / 30.0), kRouteRefusalSeconds - 0.25 - 0.1);
  EXPECT_LT(lastShown - (13.0 + 1.0 / 30.0), kRouteRefusalSeconds);
}
