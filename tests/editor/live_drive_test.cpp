/*
 * Plays whole frames of a live drive on a real editor and map, with hand-made keys and clock
 * readings in place of a window. A drive starts either straight through startDrive or by a
 * simulated click that drops the car, and driveFrame then moves the session. The tests read that
 * session, the editor's camera, status and preview, and the shared driveWorld. A session reference
 * is good only until the drive ends, so later checks go through the editor or a copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/geometric.hpp>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "drive/drive_session.h"
#include "drive/drive_world.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "files/map_file.h"
#include "support/drive_maps.h"
#include "support/left_hand_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// A windowless Editor over a straight two-way road along x (lane 0 runs
// against the reference line, lane 1 along it) and a one-way road whose
// lanes run against its reference line, 40 m north, seen
// from the top at 10 px per metre.
struct LiveDriveTest : testing::Test {
  Editor editor{nullptr};
  uint32_t twoWay = 0, against = 0;

  // The roads go in before the geometry is built from them, and the upload is switched off before
  // that build because there is no window to supply a graphics context.
  void SetUp() override {
    Network& net = editor.network;
    twoWay =
        addStraightRoad(net, vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f), twoLaneRoad());
    against = addStraightRoad(net, vec3(-150.0f, 0.0f, -40.0f), vec3(150.0f, 0.0f, -40.0f),
                              driveProfile({driveLane(LaneDriving, 3.5f, -1, 0.0f),
                                            driveLane(LaneDriving, 3.5f, -1, 0.0f)}));
    ASSERT_NE(net.findRoad(against), nullptr);
    editor.geoCache.gpuUpload = false;
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    editor.viewportSize = vec2(1280.0f, 720.0f);
    editor.camera = Camera{};
    editor.camera.topView = true;
    editor.camera.target = vec3(0.0f, 0.0f, -20.0f);
    // Showing 36 m either side of the target puts 72 m on 720 pixels. The 1280 pixels then span x
    // from -64 to 64, and the target at z -20 gives z from -56 to 16, so both roads can be
    // clicked.
    editor.camera.orthoHalfHeight = 36.0f;
  }
  // Runs after a failed assertion too, so the shared driveWorld does not keep pointing at the
  // network of an editor about to be destroyed.
  void TearDown() override { editor.endDrive(); }

  // Turns the map point into its pixel, so the drop has to find its own way back from pixel to
  // ground. A failed assertion here leaves only this helper, which is why callers check
  // editor.drive themselves.
  void clickAt(vec3 world) {
    vec2 pixel;
    ASSERT_TRUE(editor.worldToScreen(world, pixel));
    editor.mousePos = pixel;
    dropCarInput(editor, false, true);
  }
  // A drive at rest on the two-way road's lane 1, facing +x.
  DriveSession& startOnRoad() {
    editor.startDrive(vec3(0.0f, 0.0f, 1.75f), float(M_PI) / 2.0f, 0.0f);
    return *editor.drive;
  }
};

// Gives one clock reading to both timer and now, so frame lengths and message deadlines can be
// worked out from the same number.
DriveFrameInput frameAt(double timer, std::vector<int32_t> held = {},
                        std::vector<int32_t> pressed = {}) {
  DriveFrameInput in;
  in.held = std::move(held);
  in.pressed = std::move(pressed);
  in.timer = timer;
  in.now = timer;
  return in;
}

// Checks two counts: driveTime adds up over the drive, while steppedTime holds what the latest
// frame simulated, in steps of 1/120 s.
TEST_F(LiveDriveTest, FrameTimeComesFromTheShellFirstThenFromTheTimerClampedTo250ms) {
  struct Case {
    const char* what;
    float firstDt;
    double gap;  // timer difference to the second frame
    float firstStepped, secondStepped;
  };
  // The 1 s gap is cut to 0.25 s, which makes 30 steps. In the last row the second frame lasts
  // 0.05 s by the timer but 1/60 s by the shell, and 6 steps instead of 2 show that the timer
  // wins.
  const Case cases[] = {
      {"a steady 60 Hz", 1.0f / 60.0f, 1.0 / 60.0, 2.0f / 120.0f, 2.0f / 120.0f},
      {"a 1 s stall", 1.0f / 60.0f, 1.0, 2.0f / 120.0f, 30.0f / 120.0f},
      {"a slow first frame", 0.1f, 0.05, 12.0f / 120.0f, 6.0f / 120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriveSession& s = startOnRoad();
    driveFrame(editor, c.firstDt, frameAt(100.0));
    EXPECT_NEAR(s.steppedTime, c.firstStepped, 1e-5f);
    EXPECT_NEAR(s.driveTime, c.firstDt, 1e-6f);
    const float before = s.driveTime;
    driveFrame(editor, 1.0f / 60.0f, frameAt(100.0 + c.gap));
    EXPECT_NEAR(s.steppedTime, c.secondStepped, 1e-5f);
    EXPECT_NEAR(s.driveTime - before, std::min(c.gap, 0.25), 1e-5);
    editor.endDrive();
  }
}

TEST_F(LiveDriveTest, HoldingWMovesTheCarTheWayTheCameraLooked) {
  editor.camera.topView = false;
  editor.camera.yaw = glm::radians(30.0f);
  editor.startDrive(vec3(0.0f, 0.0f, 1.75f), std::numeric_limits<float>::quiet_NaN(), 0.0f);
  DriveSession& s = *editor.drive;
  const vec3 look =
      glm::normalize(vec3(-std::sin(glm::radians(30.0f)), 0.0f, -std::cos(glm::radians(30.0f))));
  const vec3 start = s.car.position;
  for (int32_t i = 0; i < 120; ++i)
    driveFrame(editor, 1.0f / 60.0f, frameAt(i / 60.0, {kDriveKeyW}));
  vec3 moved = s.car.position - start;
  moved.y = 0.0f;
  EXPECT_GT(glm::length(moved), 3.0f);
  EXPECT_GT(glm::dot(glm::normalize(moved), look), 0.99f);
  EXPECT_NEAR(s.distance, glm::length(moved), 0.5f);
}

// Switching the autopilot off, whether by C, G or Space, takes cruise down with it, while
// switching it on leaves cruise running. Space or steering held counts as taking over.
TEST_F(LiveDriveTest, AssistanceKeysToggleAndTakeOver) {
  struct Case {
    const char* what;
    bool cruise, autopilot;
    std::vector<int32_t> held, pressed;
    bool cruiseAfter, autopilotAfter;
    const char* message;
  };
  const Case cases[] = {
      {"C with the autopilot on", true, true, {}, {kDriveKeyC}, false, false, "Cruise control off"},
      {"C with nothing on",
       false,
       false,
       {},
       {kDriveKeyC},
       true,
       false,
       "Cruise control: at the speed limit"},
      {"G with cruise only", true, false, {}, {kDriveKeyG}, true, true, "Autopilot on"},
      {"G with the autopilot on", true, true, {}, {kDriveKeyG}, false, false, "Autopilot off"},
      {"Space takes over",
       true,
       true,
       {kDriveKeySpace},
       {},
       false,
       false,
       "Autopilot off: you took over"},
      {"steering takes over cruise",
       true,
       false,
       {kDriveKeyA},
       {},
       false,
       false,
       "Cruise control off: you took over"},
      {"Shift alone does not", true, true, {kDriveKeyLeftShift}, {}, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriveSession& s = startOnRoad();
    s.cruise = c.cruise;
    s.autopilot = c.autopilot;
    driveFrame(editor, 1.0f / 60.0f, frameAt(10.0, c.held, c.pressed));
    EXPECT_EQ(s.cruise, c.cruiseAfter);
    EXPECT_EQ(s.autopilot, c.autopilotAfter);
    EXPECT_EQ(s.message, c.message);
    // The frame is played at 10 s and a message stands for 2.5 s. The Shift row sends none, so it
    // has no deadline to compare.
    if (*c.message) {
      EXPECT_DOUBLE_EQ(s.messageUntil, 12.5);
    }
    editor.endDrive();
  }
}

TEST_F(LiveDriveTest, EscPausesAndNothingMovesThenEEnds) {
  DriveSession& s = startOnRoad();
  for (int32_t i = 0; i < 30; ++i)
    driveFrame(editor, 1.0f / 60.0f, frameAt(i / 60.0, {kDriveKeyW}));
  // Without car models in the catalogue the box drives, with its lane ahead.
  EXPECT_TRUE(editor.previewVisible);
  EXPECT_EQ(editor.previewMesh.solid.vertices.size(), 20u);
  EXPECT_TRUE(editor.carInstances.empty());
  EXPECT_FALSE(editor.guideLines.indices.empty());
  driveFrame(editor, 1.0f / 60.0f, frameAt(0.5, {kDriveKeyW}, {kDriveKeyEscape}));
  ASSERT_TRUE(s.paused);
  EXPECT_FALSE(editor.driveCursorCaptured);
  const vec3 at = s.car.position;
  const float time = s.driveTime;
  // W stays held and the readings lie a second apart, so a single frame let through would move
  // both the car and the drive time.
  for (int32_t i = 0; i < 10; ++i) driveFrame(editor, 1.0f / 60.0f, frameAt(1.0 + i, {kDriveKeyW}));
  EXPECT_EQ(s.car.position, at);
  EXPECT_EQ(s.driveTime, time);
  // E is taken while paused. The session is gone after this call, so the checks below no longer
  // touch s.
  driveFrame(editor, 1.0f / 60.0f, frameAt(20.0, {}, {kDriveKeyE}));
  EXPECT_EQ(editor.drive, nullptr);
  EXPECT_EQ(editor.driveOwner, nullptr);
}

// Both sums start from the drive time at the pause. The resuming frame adds 1/60 s, and the next
// adds its 0.05 s timer gap, so the timer counts again from the resuming frame on.
TEST_F(LiveDriveTest, EscAgainResumesWithoutCountingThePause) {
  DriveSession& s = startOnRoad();
  driveFrame(editor, 1.0f / 60.0f, frameAt(1.0));
  driveFrame(editor, 1.0f / 60.0f, frameAt(1.1, {}, {kDriveKeyEscape}));
  const float time = s.driveTime;
  // The frame that resumes takes the shell's dt, not the 49 s paused.
  driveFrame(editor, 1.0f / 60.0f, frameAt(50.0, {}, {kDriveKeyEscape}));
  EXPECT_FALSE(s.paused);
  EXPECT_TRUE(editor.driveCursorCaptured);
  EXPECT_NEAR(s.driveTime - time, 1.0f / 60.0f, 1e-6f);
  driveFrame(editor, 1.0f / 60.0f, frameAt(50.05));
  EXPECT_NEAR(s.driveTime - time, 1.0f / 60.0f + 0.05f, 1e-5f);
}

// An E in the drive's first frame does nothing. Forty frames bring the timer to about 1.67 s, and
// the E at 2.0 s ends the drive, so the cooldown is over within one second of timer.
TEST_F(LiveDriveTest, ELeavesOnlyAfterTheCooldown) {
  startOnRoad();
  driveFrame(editor, 1.0f / 60.0f, frameAt(1.0, {}, {kDriveKeyE}));
  EXPECT_NE(editor.drive, nullptr);
  for (int32_t i = 1; i <= 40; ++i) driveFrame(editor, 1.0f / 60.0f, frameAt(1.0 + i / 60.0));
  driveFrame(editor, 1.0f / 60.0f, frameAt(2.0, {}, {kDriveKeyE}));
  EXPECT_EQ(editor.drive, nullptr);
}

TEST_F(LiveDriveTest, RPutsTheCarAtRestOnTheGroundFoundFromHalfAMetreAbove) {
  DriveSession& s = startOnRoad();
  for (int32_t i = 0; i < 60; ++i)
    driveFrame(editor, 1.0f / 60.0f, frameAt(i / 60.0, {kDriveKeyW}));
  ASSERT_GT(carSpeed(s.car), 1.0f);
  s.car.position.y -= 0.3f;  // sunk into the road, as in a wall
  const vec3 at = s.car.position;
  const float yaw = s.car.yaw;
  // The reset comes before the frame's steps; these see no time pass.
  DriveFrameInput in = frameAt(59.0 / 60.0, {}, {kDriveKeyR});
  // Both clocks stand still: the shell gives 0, and the timer repeats 59/60 s, the reading of the
  // last driven frame.
  driveFrame(editor, 0.0f, in);
  EXPECT_EQ(s.car.velocity, vec3(0.0f));
  EXPECT_FLOAT_EQ(s.car.yaw, yaw);
  EXPECT_FLOAT_EQ(s.car.position.x, at.x);
  EXPECT_FLOAT_EQ(s.car.position.z, at.z);
  // With the car 0.3 m too low, a search from 0.5 m above it starts 0.2 m over its former height,
  // so the road is still below that start and is found.
  EXPECT_NEAR(s.car.position.y, groundHeightAt(at.x, at.z, at.y + 0.5f) + kRideHeight, 1e-5f);
  EXPECT_TRUE(s.car.occupied);
}

// The shared driveWorld points at the open map's network, so the drive must be gone when an action
// replaces it. Undo and redo are held to this too, though the test makes no edit for them.
TEST_F(LiveDriveTest, EveryChangeOfDocumentEndsTheDriveFirst) {
  TempFolder folder;
  const std::string mapPath = folder / "other.json";
  ASSERT_TRUE(saveMapFile(editor.network, mapPath));
  struct Case {
    const char* what;
    std::function<void(Editor&)> change;
  };
  const Case cases[] = {
      {"open", [&](Editor& e) { EXPECT_TRUE(e.openMap(mapPath)); }},
      {"new", [](Editor& e) { e.resetDocument(); }},
      {"undo", [](Editor& e) { e.undo(); }},
      {"redo", [](Editor& e) { e.redo(); }},
      {"close", [](Editor& e) { e.closeDocument(); }},
      {"restore", [&](Editor& e) { EXPECT_TRUE(e.restoreRecovery(mapPath, "")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    startOnRoad();
    c.change(editor);
    EXPECT_EQ(editor.drive, nullptr);
    EXPECT_EQ(driveWorld().network, nullptr);
  }
}

// Starts from a view the drive has to put aside. Yaw and pitch come back, but the target becomes
// the car, the 200 m distance comes down to 60 m, and the mode is edit instead of the earlier view
// mode.
TEST_F(LiveDriveTest, EndingPutsTheSavedCameraOverTheCarAndClearsTheDrive) {
  editor.mode = ModeView;
  editor.camera.topView = false;
  editor.camera.distance = 200.0f;
  editor.camera.yaw = 0.7f;
  const Camera before = editor.camera;
  DriveSession& s = startOnRoad();
  EXPECT_FLOAT_EQ(editor.camera.distance, 11.0f);
  EXPECT_NE(driveWorld().network, nullptr);
  for (int32_t i = 0; i < 60; ++i)
    driveFrame(editor, 1.0f / 60.0f, frameAt(i / 60.0, {kDriveKeyW}));
  // Copied because the session, and the car in it, does not outlive endDrive.
  const vec3 carAt = s.car.position;
  editor.carInstances.resize(5);
  editor.guideLines.indices = {0, 1, 2};
  editor.endDrive();
  EXPECT_EQ(editor.camera.target, carAt);
  EXPECT_FLOAT_EQ(editor.camera.distance, 60.0f);
  EXPECT_FLOAT_EQ(editor.camera.yaw, before.yaw);
  EXPECT_FLOAT_EQ(editor.camera.pitch, before.pitch);
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_FALSE(editor.driveCursorCaptured);
  EXPECT_TRUE(editor.carInstances.empty());
  EXPECT_TRUE(editor.guideLines.indices.empty());
  EXPECT_FALSE(editor.previewVisible);
  EXPECT_EQ(driveWorld().network, nullptr);
  EXPECT_FALSE(bool(driveWorld().boundsHook));
  editor.endDrive();  // nothing to end
  EXPECT_EQ(editor.drive, nullptr);
}

TEST_F(LiveDriveTest, DropArmsWithItsMessageAndEscCancels) {
  editor.mode = ModeView;
  editor.beginDropCar();
  EXPECT_TRUE(editor.dropCarArmed);
  EXPECT_EQ(editor.mode, ModeEdit);
  EXPECT_EQ(editor.statusText, "Click a spot on the map to drop the car (Esc cancels)");
  EXPECT_FLOAT_EQ(editor.statusSeconds, 5.0f);
  dropCarInput(editor, true, false);
  EXPECT_FALSE(editor.dropCarArmed);
  EXPECT_EQ(editor.drive, nullptr);
}

TEST_F(LiveDriveTest, AClickOffTheMapKeepsTheDropArmed) {
  struct Case {
    const char* what;
    vec2 pixel;
    std::function<void(Editor&)> view;
  };
  // The first row looks only 5 degrees down and clicks near the top edge, so the ray passes above
  // the horizon. The second keeps that camera but aims it at x 5000, and its pixel is the middle
  // of the view, so the ray meets the ground far outside the map.
  const Case cases[] = {
      {"the sky", vec2(640.0f, 20.0f),
       [](Editor& e) {
         e.camera = Camera{};
         e.camera.pitch = glm::radians(5.0f);
         e.camera.distance = 20.0f;
       }},
      {"beyond the grid", vec2(640.0f, 360.0f),
       [](Editor& e) { e.camera.target = vec3(5000.0f, 0.0f, 0.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.view(editor);
    editor.beginDropCar();
    editor.mousePos = c.pixel;
    dropCarInput(editor, false, true);
    EXPECT_EQ(editor.drive, nullptr);
    EXPECT_TRUE(editor.dropCarArmed);
    EXPECT_EQ(editor.statusText, "Drop the car on the map");
    EXPECT_FLOAT_EQ(editor.statusSeconds, 2.0f);
  }
}

TEST_F(LiveDriveTest, TheDroppedCarFollowsItsLanesTraffic) {
  struct Case {
    const char* what;
    vec3 at;
    vec3 forward;
  };
  const Case cases[] = {
      {"lane along the reference line", vec3(10.0f, 0.0f, 1.75f), vec3(1.0f, 0.0f, 0.0f)},
      {"lane against it", vec3(10.0f, 0.0f, -1.75f), vec3(-1.0f, 0.0f, 0.0f)},
      {"one-way road against it", vec3(10.0f, 0.0f, -40.0f + 1.75f), vec3(-1.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor.beginDropCar();
    clickAt(c.at);
    ASSERT_NE(editor.drive, nullptr);
    EXPECT_FALSE(editor.dropCarArmed);
    const DriveSession& s = *editor.drive;
    EXPECT_GT(glm::dot(carForward(s.car), c.forward), 0.999f);
    EXPECT_FLOAT_EQ(s.camHeading, -s.car.yaw);
    EXPECT_NEAR(s.car.position.x, c.at.x, 0.1f);
    EXPECT_NEAR(s.car.position.z, c.at.z, 0.1f);
    editor.endDrive();
  }
}

TEST_F(LiveDriveTest, ADropNearALaneLineLandsOnTheLanesMiddle) {
  struct Case {
    const char* what;
    vec3 at;
    float z;  // of the lane's middle
    vec3 forward;
  };
  // Lane 1 runs from z 0 to 3.5, so clicks at 0.3 and 3.3 both end at 1.75, while x stays as
  // clicked. On the one-way road -40.2 falls in the lane from -43.5 to -40, whose middle is
  // -41.75.
  const Case cases[] = {
      {"just inside lane 1", vec3(10.0f, 0.0f, 0.3f), 1.75f, vec3(1.0f, 0.0f, 0.0f)},
      {"just inside lane 0", vec3(10.0f, 0.0f, -0.3f), -1.75f, vec3(-1.0f, 0.0f, 0.0f)},
      {"at lane 1's outer edge", vec3(-20.0f, 0.0f, 3.3f), 1.75f, vec3(1.0f, 0.0f, 0.0f)},
      {"between the one-way road's lanes", vec3(10.0f, 0.0f, -40.0f - 0.2f), -40.0f - 1.75f,
       vec3(-1.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor.beginDropCar();
    clickAt(c.at);
    ASSERT_NE(editor.drive, nullptr);
    const DriveSession& s = *editor.drive;
    EXPECT_GT(glm::dot(carForward(s.car), c.forward), 0.999f);
    EXPECT_NEAR(s.car.position.x, c.at.x, 0.1f);
    EXPECT_NEAR(s.car.position.z, c.z, 0.1f);
    EXPECT_NEAR(s.startPosition.z, c.z, 0.1f);
    editor.endDrive();
  }
}

// A street along x with a footway, a lane each way, a median and one more
// lane with the line, and 40 m north a one-way road against its line.
Network dropStreets() {
  Network net;
  addStraightRoad(
      net, vec3(-150.0f, 0.0f, 0.0f), vec3(150.0f, 0.0f, 0.0f),
      driveProfile({driveLane(LaneSidewalk, 2.5f, 0, 0.15f), driveLane(LaneDriving, 3.5f, -1, 0.0f),
                    driveLane(LaneDriving, 3.5f, 1, 0.0f), driveLane(LaneMedian, 2.0f, 0, 0.0f),
                    driveLane(LaneDriving, 3.5f, 1, 0.0f)}));
  addStraightRoad(net, vec3(-150.0f, 0.0f, -40.0f), vec3(150.0f, 0.0f, -40.0f),
                  driveProfile({driveLane(LaneDriving, 3.5f, -1, 0.0f),
                                driveLane(LaneDriving, 3.5f, -1, 0.0f)}));
  return net;
}

// In every form of a map, a drop near either line of a driving lane puts the
// car at rest on the lane's middle facing the way it runs, and driving on
// straight is blamed for nothing; a drop off every driving lane leaves the
// car where it fell and says so.
TEST_F(LiveDriveTest, EveryFormOfAMapDropsTheCarOnItsLanesMiddleFacingItsWay) {
  const Network base = dropStreets();
  for (const MapHand& hand : kMapHands) {
    SCOPED_TRACE(hand.name);
    editor.network = hand.make(base);
    editor.geoCache.allDirty = true;
    updateGeometry(editor, false);
    for (const Road& road : editor.network.roads) {
      const RoadGeo& geo = *editor.geoCache.findRoad(road.id);
      // Ten metres past the middle, whichever way the road's line runs, stays inside the 64 m the
      // view shows to each side.
      const float s = geo.curve.length / 2.0f + 10.0f;
      const CurveFrame f = geo.curve.frameAt(s);
      const Profile& profile = road.profile;
      for (int32_t lane = 0; lane < int32_t(profile.lanes.size()); ++lane) {
        const float left = profile.boundaryAt(lane, s), right = profile.boundaryAt(lane + 1, s);
        const bool driving = profile.lanes[size_t(lane)].isDrivable();
        const vec3 middle = f.pos + f.lateral * profile.laneCenterOffset(lane, s);
        // The tangent follows the reference line, and a direction of 1 or -1 turns it to the way
        // traffic runs. For a lane that is not drivable the value goes unused.
        const vec3 way = f.tangent * float(road.laneDirection(lane));
        // A fifth of the width in from each line: on a 3.5 m lane that is 1.05 m off the middle,
        // far beyond the 0.05 m allowed below.
        for (const float t : {left + 0.2f * (right - left), right - 0.2f * (right - left)}) {
          SCOPED_TRACE("road " + std::to_string(road.id) + " lane " + std::to_string(lane) + " t " +
                       std::to_string(t));
          const vec3 at = f.pos + f.lateral * t;
          editor.statusText.clear();
          editor.beginDropCar();
          clickAt(at);
          ASSERT_NE(editor.drive, nullptr);
          DriveSession& d = *editor.drive;
          if (!driving) {
            EXPECT_EQ(editor.statusText, "The car stands off the driving lanes");
            EXPECT_NEAR(d.car.position.x, at.x, 0.15f);
            EXPECT_NEAR(d.car.position.z, at.z, 0.15f);
            editor.endDrive();
            continue;
          }
          EXPECT_NE(editor.statusText, "The car stands off the driving lanes");
          EXPECT_NEAR(d.car.position.x, middle.x, 0.05f);
          EXPECT_NEAR(d.car.position.z, middle.z, 0.05f);
          EXPECT_GT(glm::dot(carForward(d.car), way), 0.999f);
          // Frames of uneven length, as a busy machine gives them.
          const float frames[] = {1.0f / 60.0f, 1.0f / 5.0f,  1.0f / 30.0f,
                                  1.0f / 12.0f, 1.0f / 45.0f, 1.0f / 8.0f};
          // The clock advances by the length each frame is given, so shell and timer agree, and
          // the longest frame, 0.2 s, stays under the 0.25 s limit. Six frames take about 0.48 s,
          // so the loop ends in its fourth round at about 1.66 s.
          double clock = 0.0;
          for (int32_t i = 0; clock < 1.5; ++i) {
            const float dt = frames[size_t(i) % std::size(frames)];
            clock += dt;
            driveFrame(editor, dt, frameAt(clock, {kDriveKeyW}));
          }
          EXPECT_GT(d.distance, 3.0f);
          EXPECT_EQ(d.lane.road, road.id);
          EXPECT_EQ(d.lane.lane, lane);
          // An empty log is the pass; an entry fails the test with its own text, which tells what
          // the drive was blamed for.
          for (const DriveLogEntry& entry : d.log) ADD_FAILURE() << entry.text;
          editor.endDrive();
        }
      }
    }
    // Bare ground between the roads.
    editor.statusText.clear();
    editor.beginDropCar();
    clickAt(vec3(10.0f, 0.0f, -20.0f));
    ASSERT_NE(editor.drive, nullptr);
    EXPECT_EQ(editor.statusText, "The car stands off the driving lanes");
    EXPECT_NEAR(editor.drive->car.position.z, -20.0f, 0.15f);
    editor.endDrive();
  }
}

}  // namespace
