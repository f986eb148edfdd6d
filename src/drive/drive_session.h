#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/autopilot.h"
#include "drive/autopilot_run.h"
#include "drive/car_state.h"
#include "drive/drive_judge.h"
#include "geometry/lane_graph.h"
#include "model/scenario.h"
#include "render/camera.h"

namespace tarvane {

// One line of the drive log.
struct DriveLogEntry {
  float time = 0.0f;  // driveTime when it was logged
  std::string text;
  int32_t kind = 1;  // 1 a rule finding, 0 an arrival note
};

// The last lane the car was well inside.
struct DriveLastLane {
  uint32_t road = 0;
  int32_t lane = -1;
  int32_t travel = 1;
  bool valid = false;
};

// The whole state of one live drive, made when it starts, released when it ends.
struct DriveSession {
  CarState car;
  uint32_t rng = 0x9e3779b9u;
  NoFx fx;
  Camera savedCamera;
  float camHeading = 0.0f;
  float lookYaw = 0.0f;
  float lookPitch = 0.0f;
  double lastLookTime = -1e9;
  double lastCursorX = 0.0;
  double lastCursorY = 0.0;
  bool cursorSeen = false;
  int32_t bodyModel = -1;
  int32_t wheelModel = -1;
  int32_t wholeCarModel = -1;
  bool fallbackKit = false;
  float modelScale = 1.0f;
  float groundPitch = 0.0f;
  float groundRoll = 0.0f;
  float accelPitch = 0.0f;
  float accelRoll = 0.0f;
  double lastFrameTime = -1.0;
  double stepAccumulator = 0.0;
  vec3 prevVelocity{0.0f};
  float steppedTime = 0.0f;
  CarBodyTilt bodyTilt;
  float baseFov = 0.0f;
  bool paused = false;
  vec3 startPosition{0.0f};
  float startYaw = 0.0f;
  float driveTime = 0.0f;
  float distance = 0.0f;
  LaneLocation lane;
  DriveLastLane lastLane;
  uint32_t lastJunction = 0;
  float wrongWayTimer = 0.0f;
  float speedingTimer = 0.0f;
  float offRoadTimer = 0.0f;
  bool wrongWayLogged = false;
  bool speedingLogged = false;
  bool offRoadLogged = false;
  float speedLimit = 0.0f;  // km/h; 0 none
  std::vector<DriveLogEntry> log;
  int32_t wrongWayCount = 0;
  int32_t movementCount = 0;
  int32_t lineCrossCount = 0;
  int32_t speedingCount = 0;
  int32_t offRoadCount = 0;
  RoutePlan plan;
  int32_t nextWaypoint = 0;
  double lastPlanTime = -1.0;
  uint32_t planRoad = 0;
  int32_t planLane = -1;
  int32_t planTravel = 1;
  bool arrived = false;
  double arrivalTime = -1.0;
  std::vector<LanePos> waypoints;  // the drive's own route; empty: the Editor's map route
  std::string routeName;
  std::string message;  // the banner
  double messageUntil = 0.0;
  bool cruise = false;
  bool autopilot = false;
  // The autopilot drove the last frame: a frame that finds it on without
  // this has just switched it on.
  bool autopilotDriving = false;
  // Physics steps until cruise control or the autopilot presses its keys
  // again: it decides every kPilotSteps steps, whatever the frame rate.
  int32_t pilotStepsLeft = 0;
  DriveInput pilotKeys;      // what it pressed last
  bool pilotBraked = false;  // it braked in a step of this frame
  // The path ahead of the autopilot, without its search window.
  std::vector<vec3> pathPoints;
  std::vector<float> pathLimits;
  std::vector<uint8_t> pathJunction;
  bool pathEndsAtGoal = false;
  // That path as the autopilot is handed it, made once a frame.
  AutopilotPath pilotPath;
  float assistSpeed = 0.0f;
  float assistNextLimit = 0.0f;
  float assistNextLimitIn = -1.0f;
  bool assistNoLimit = false;
  AutopilotState pilot;
  std::unique_ptr<DriveJudge> judge;
  float judgeTimeBase = 0.0f;
  float judgeDistanceBase = 0.0f;
  int32_t findingsShown = 0;
  std::shared_ptr<AutopilotRun> replay;
  std::unique_ptr<Scenario> replayScenario;
  double replayTime = 0.0;
  bool replayPaused = false;
  bool replayRealSpeed = false;
  float replaySpeed = 1.0f;
  float laneEndsIn = -1.0f;  // m; -1: the lane does not end within reach
  int32_t moveSide = 0;      // -1 left, +1 right, 0 nowhere
};

// Key codes as the window library numbers them, so that the frame's input
// record can be filled and tested without a window.
inline constexpr int32_t kDriveKeySpace = 32;
inline constexpr int32_t kDriveKeyA = 65;
inline constexpr int32_t kDriveKeyC = 67;
inline constexpr int32_t kDriveKeyD = 68;
inline constexpr int32_t kDriveKeyE = 69;
inline constexpr int32_t kDriveKeyG = 71;
inline constexpr int32_t kDriveKeyR = 82;
inline constexpr int32_t kDriveKeyS = 83;
inline constexpr int32_t kDriveKeyW = 87;
inline constexpr int32_t kDriveKeyEscape = 256;
inline constexpr int32_t kDriveKeyRight = 262;
inline constexpr int32_t kDriveKeyLeft = 263;
inline constexpr int32_t kDriveKeyDown = 264;
inline constexpr int32_t kDriveKeyUp = 265;
inline constexpr int32_t kDriveKeyLeftShift = 340;
inline constexpr int32_t kDriveKeyRightShift = 344;

// What one driving frame reads of the window and the interface.
struct DriveFrameInput {
  std::vector<int32_t> held;     // keys down
  std::vector<int32_t> pressed;  // keys pressed this frame, without repeat
  double timer = 0.0;            // the window timer, s
  double now = 0.0;              // the interface time, s
  vec2 cursor{0.0f};             // px
  float wheel = 0.0f;            // notches, positive away from the user

  bool down(int32_t key) const;
  bool press(int32_t key) const;
};

inline constexpr float kDriveStep = 1.0f / 120.0f;
// The assistants decide every 1/60 s of driving, as the headless run does:
// keys held for a whole slow frame would make them weave.
inline constexpr int32_t kPilotSteps = 2;
inline constexpr float kPilotTick = kDriveStep * float(kPilotSteps);
inline constexpr float kDriveMaxFrame = 0.25f;
inline constexpr size_t kDriveLogLimit = 200;

// The six controls the keys held give.
DriveInput driveKeys(const DriveFrameInput& input);

inline vec3 carForward(const CarState& car) { return carForward(car.yaw); }
inline float carSpeed(const CarState& car) {
  return std::sqrt(car.velocity.x * car.velocity.x + car.velocity.z * car.velocity.z);
}

// The car at rest at position facing yaw, on the ground found from 0.5 m above.
void resetDriveCar(DriveSession& session, vec3 position, float yaw);

// Cruise control's or the autopilot's keys for the next kPilotTick.
using DrivePilot = std::function<DriveInput()>;

// The frame's time (the window timer's difference, dt on the first frame),
// clamped to 0.25 s, then the fixed physics steps, with input, or with the
// pilot's keys asked anew every kPilotSteps steps when a pilot is given.
// True when the driver got out; the remaining steps are then not run.
bool stepDriveFrame(DriveSession& session, float dt, double timer, const DriveInput& input,
                    bool leave, const DrivePilot& pilot = {});

// Appends a rule finding; the log keeps the newest 200.
void appendDriveLog(DriveSession& session, const std::string& text);

}  // namespace tarvane
