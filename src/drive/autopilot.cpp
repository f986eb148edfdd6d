/*
 * Drives a car along a path by choosing keys, once per call. autopilotControl finds the path point
 * nearest the car in the search window, scans ahead from it for the lowest speed that limits,
 * bends and the path's end allow, and then aims at a point further on for the steering. The speed
 * becomes throttle, brake or handbrake, the steering a left or right key pressed in part of the
 * calls. Of the state only steerCarry is read back; the other fields are results.
 */
#include "drive/autopilot.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace tarvane {

namespace {

// Braking assumed when slowing for what lies ahead: 2 × 2.2 m/s².
constexpr float kPilotBrakeFactor = 4.4f;
constexpr float kPilotScanAhead = 450.0f;
constexpr float kPilotBendArm = 6.0f;
constexpr float kPilotNoScore = 1e9f;

float pilotPlanDistance(vec3 a, vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

float pilotLimitAt(const AutopilotPath& path, size_t i) {
  return i < path.limits.size() ? path.limits[i] : 0.0f;
}

// The limit as a speed: the default where none is set.
float pilotLimitSpeed(float limitKmh) {
  return limitKmh > 0.0f ? limitKmh / 3.6f : kDefaultPilotSpeed;
}

// A comfortable speed through a curvature: 2.5 m/s² sideways for slow
// bends, easing to 1.8 m/s² for fast ones.
float comfortableBendSpeed(float k) {
  // k has to be above 0; both callers test k > 0.001 first. For k = 0.01, a radius of 100 m, vk is
  // 15.8 m/s, share 0.14 and the result sqrt(2.40 / 0.01) = 15.5 m/s.
  const float vk = std::sqrt(2.5f / k);
  float share = 0.0f;
  if (vk >= 27.8f)
    share = 1.0f;
  else if (vk > 13.9f)
    share = (vk - 13.9f) / 13.9f;
  return std::sqrt((2.5f - 0.7f * share) / k);
}

// The curvature at point j over arms of at least 6 m each way; 0 when an
// arm is 1 m or shorter in plan.
float pilotCurvatureAt(const std::vector<vec3>& pts, size_t j) {
  size_t a = j;
  float back = 0.0f;
  while (a > 0 && back < kPilotBendArm) {
    back += glm::length(pts[a] - pts[a - 1]);
    --a;
  }
  size_t c = j;
  float ahead = 0.0f;
  while (c + 1 < pts.size() && ahead < kPilotBendArm) {
    ahead += glm::length(pts[c + 1] - pts[c]);
    ++c;
  }
  const vec2 u(pts[j].x - pts[a].x, pts[j].z - pts[a].z);
  const vec2 w(pts[c].x - pts[j].x, pts[c].z - pts[j].z);
  const float lu = glm::length(u);
  const float lw = glm::length(w);
  if (lu <= 1.0f || lw <= 1.0f) return 0.0f;
  // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. A bend of 0.2
  // rad over arms of 6 m gives 0.033, a radius of 30 m.
  const float angle = std::acos(std::clamp(glm::dot(u, w) / (lu * lw), -1.0f, 1.0f));
  return angle / ((lu + lw) / 2.0f);
}

}  // namespace

const char* autopilotModeName(int32_t mode) {
  return std::clamp(mode, 0, 1) == 0 ? "Limit as guidance" : "Exactly at the limit";
}

DriveInput autopilotControl(const CarState& car, const AutopilotPath& path, bool steer, bool guided,
                            float dt, AutopilotState* state) {
  DriveInput in;
  float carry = state ? state->steerCarry : 0.0f;
  const float v = std::hypot(car.velocity.x, car.velocity.z);
  const float base = car.position.y - kRideHeight;
  const std::vector<vec3>& pts = path.points;
  const size_t n = pts.size();

  // The nearest point inside the search window.
  const size_t lo = size_t(std::min<uint64_t>(path.windowStart, n));
  size_t hi = n;
  if (path.windowLength >= 0)
    hi = size_t(std::min<uint64_t>(path.windowStart + uint64_t(path.windowLength), n));
  float bestScore = kPilotNoScore;
  size_t nearest = 0;
  bool found = false;
  for (size_t i = lo; i < hi; ++i) {
    // Height counts double: a point 5 m overhead on a bridge costs as much as one 10 m away on the
    // level, so the car keeps to its own deck.
    const float score = pilotPlanDistance(car.position, pts[i]) + 2.0f * std::fabs(pts[i].y - base);
    if (score < bestScore) {
      bestScore = score;
      nearest = i;
      found = true;
    }
  }
  if (!found) nearest = n == 0 ? 0 : size_t(std::min<uint64_t>(path.windowStart, n - 1));

  float target = 0.0f;
  float nextLimit = 0.0f;
  float nextLimitDistance = -1.0f;
  bool noLimitHere = false;
  uint8_t reason = ReasonLimitHere;
  float bendSpeed = 0.0f;
  // At the last point, or with fewer than two points, target stays 0 and the car is brought to a
  // halt.
  if (n >= 2 && nearest + 1 < n) {
    const float hereLimit = pilotLimitAt(path, nearest);
    target = pilotLimitSpeed(hereLimit);
    noLimitHere = !(hereLimit > 0.0f);
    float d = 0.0f;
    bool nextFound = false;
    for (size_t j = nearest + 1; j < n; ++j) {
      d += glm::length(pts[j] - pts[j - 1]);
      const float limit = pilotLimitAt(path, j);
      const float vj = pilotLimitSpeed(limit);
      if (!nextFound && limit > 0.0f && std::fabs(limit - hereLimit) > 0.5f) {
        nextFound = true;
        nextLimit = limit;
        nextLimitDistance = d;
      }
      // The speed here from which braking reaches vj 4 m before the point: a 50 km/h limit 104 m
      // ahead allows sqrt(4.4 × 100 + 193) = 25.2 m/s.
      const float brakeTo = std::sqrt(kPilotBrakeFactor * std::max(0.0f, d - 4.0f) + vj * vj);
      if (brakeTo < target - 0.001f) {
        target = brakeTo;
        reason = ReasonLimitAhead;
      }
      if (d > kPilotScanAhead) break;
      if (!(steer && guided) || j + 1 >= n) continue;
      const float k = pilotCurvatureAt(pts, j);
      if (k <= 0.001f) continue;
      const float vc = comfortableBendSpeed(k);
      const float bendTo = std::sqrt(kPilotBrakeFactor * std::max(0.0f, d - 2.0f) + vc * vc);
      if (bendTo < target - 0.001f) {
        target = bendTo;
        bendSpeed = vc;
        reason =
            (j < path.junction.size() && path.junction[j]) ? ReasonJunctionBend : ReasonBendAhead;
      }
    }
    if (path.endsAtGoal) {
      // The end counts as speed 0, reached 3 m early: 103 m before it sqrt(4.4 × 100) allows 21
      // m/s.
      const float stopTo = std::sqrt(kPilotBrakeFactor * std::max(0.0f, d - 3.0f));
      if (stopTo < target - 0.001f) {
        target = stopTo;
        reason = ReasonRouteEnd;
      }
    }
  }

  float wanted = 0.0f;
  if (steer && n >= 2) {
    const float lookAhead = std::clamp(0.55f * v + 4.0f, 5.0f, 26.0f);
    size_t aim = n - 1;
    float along = 0.0f;
    for (size_t j = nearest + 1; j < n; ++j) {
      along += glm::length(pts[j] - pts[j - 1]);
      if (along >= lookAhead) {
        aim = j;
        break;
      }
    }
    const float dx = pts[aim].x - car.position.x;
    const float dz = pts[aim].z - car.position.z;
    const float r = std::max(1.0f, std::hypot(dx, dz));
    const float sy = std::sin(car.yaw);
    const float cy = std::cos(car.yaw);
    // The angle from the heading (sin yaw, -cos yaw) to the aim point, positive to the right.
    const float alpha = std::atan2(dx * cy + dz * sy, dx * sy - dz * cy);
    wanted = std::atan(5.4f * std::sin(alpha) / r);
    if (guided) {
      // The circle that leaves the car along its heading and meets the aim point has this
      // curvature.
      const float k = std::fabs(2.0f * std::sin(alpha) / r);
      if (k > 0.001f) {
        const float vc = comfortableBendSpeed(k);
        if (vc < target - 0.001f) {
          target = vc;
          reason = ReasonCurrentCurve;
        }
      }
    }
  }

  if (car.gear < 0) {
    in.throttle = v < 0.5f;  // the throttle puts the car back into first gear
  } else if (target < 0.3f && v < 1.0f) {
    in.handbrake = true;
  } else if (v < target - 0.4f) {
    in.throttle = true;
  } else if (v > target + 0.5f) {
    in.brake = true;
  }

  if (steer && n >= 2) {
    // The car's steering follows its key by this share per call; a full
    // key is worth less the faster it goes.
    const float follow = 1.0f - std::exp(-6.0f * std::max(dt, 1.0f / 240.0f));
    const float fullKey = (1.0f - 0.8f * std::min(v / 34.0f, 1.0f)) * 0.62f;
    // Solves steer' = (1 - follow) × steer + follow × fullKey × key for the share of a key that
    // reaches wanted in one call.
    const float key = std::clamp(
        (wanted - (1.0f - follow) * car.steer) / std::max(1e-4f, fullKey * follow), -1.0f, 1.0f);
    // A key is only up or down, so the share is spread over calls: with key 0.3 and no carry the
    // first call presses nothing and carries 0.3, the second reaches 0.6, presses right and
    // carries -0.4. The carry ends within -0.5 to 0.5.
    const float h = std::clamp(carry + key, -1.5f, 1.5f);
    if (h >= 0.5f) {
      in.steerRight = true;
      carry = h - 1.0f;
    } else if (h <= -0.5f) {
      in.steerLeft = true;
      carry = h + 1.0f;
    } else {
      carry = h;
    }
  }

  if (state) {
    state->targetSpeed = target;
    state->nextLimit = nextLimit;
    state->nextLimitDistance = nextLimitDistance;
    state->noLimitHere = noLimitHere;
    state->reason = reason;
    state->bendSpeed = bendSpeed;
    state->nearest = nearest;
    state->steerCarry = carry;
  }
  return in;
}

}  // namespace tarvane
