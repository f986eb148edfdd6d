#pragma once

#include <cstdint>
#include <vector>

#include "drive/car_state.h"

namespace tarvane {

// The autopilot: a path with speed limits and the car's state turned into
// the six keys a driver presses. Mode 0 ("Limit as guidance") also slows
// for bends; mode 1 ("Exactly at the limit") only for limits and the end.

struct AutopilotPath {
  std::vector<vec3> points;       // m, in driving order
  std::vector<float> limits;      // km/h at each point; 0 or less: none
  std::vector<uint8_t> junction;  // 1 inside a junction; missing entries count as 0
  bool endsAtGoal = false;        // the car must stop at the end
  uint64_t windowStart = 0;       // where the nearest point is searched
  int64_t windowLength = -1;      // -1: to the end
};

struct AutopilotState {
  float targetSpeed = 0.0f;         // m/s
  float nextLimit = 0.0f;           // km/h; 0 none
  float nextLimitDistance = -1.0f;  // m; -1 none
  bool noLimitHere = false;
  uint8_t reason = 0;      // AutopilotReason
  float bendSpeed = 0.0f;  // m/s, of the bend that set the target
  uint64_t nearest = 0;
  float steerCarry = 0.0f;  // the steering key modulation's remainder
};

// What set the target speed.
enum AutopilotReason : uint8_t {
  ReasonLimitHere = 0,
  ReasonBendAhead = 1,
  ReasonLimitAhead = 2,
  ReasonRouteEnd = 3,
  ReasonJunctionBend = 4,
  ReasonCurrentCurve = 5,
};

// The speed where no limit is set: 50 km/h.
inline constexpr float kDefaultPilotSpeed = 13.888889f;

// steer false leaves both steering keys up (cruise control); dt is the time
// until the next call; state may be null (nothing kept, nothing written).
DriveInput autopilotControl(const CarState& car, const AutopilotPath& path, bool steer, bool guided,
                            float dt, AutopilotState* state);
// "Limit as guidance" or "Exactly at the limit"; the index is clamped to 0..1.
const char* autopilotModeName(int32_t mode);

}  // namespace tarvane
