/*
 * Feeds a car's fields to a running hash one after another, so that whole simulation runs can be
 * compared through one short digest. The order of the calls is part of the result, and floats
 * count by their exact bits: 0.0 and -0.0 give different digests although they compare equal.
 */
#pragma once

// A car's state fed to a SHA-256 field by field: floats as their bit
// patterns, never a record's padding, so a digest means the same state.

#include <cstdint>
#include <cstring>
#include <string>

#include "drive/car_state.h"
#include "support/sha256.h"

namespace tarvane {

inline void digestFloat(Sha256& h, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  h.update(&bits, sizeof bits);
}
inline void digestVec(Sha256& h, vec3 v) {
  digestFloat(h, v.x);
  digestFloat(h, v.y);
  digestFloat(h, v.z);
}
inline void digestInt(Sha256& h, int32_t i) { h.update(&i, sizeof i); }
inline void digestByte(Sha256& h, uint8_t b) { h.update(&b, 1); }
// The length goes in first so that neighbouring texts cannot run together: "ab" then "c" differs
// from "a" then "bc".
inline void digestText(Sha256& h, const std::string& s) {
  digestInt(h, int32_t(s.size()));
  h.update(s.data(), s.size());
}

// A field added, dropped or moved here changes the digests computed with it, so a stored digest
// has to be renewed too.
inline void digestCarState(Sha256& h, const CarState& c) {
  digestVec(h, c.position);
  digestVec(h, c.velocity);
  digestFloat(h, c.yawRate);
  digestFloat(h, c.yaw);
  for (const CarWheel& w : c.wheels) {
    digestFloat(h, w.rotation);
    digestFloat(h, w.steerAngle);
    digestFloat(h, w.suspension);
    digestByte(h, w.contact);
    digestVec(h, w.contactPoint);
    digestVec(h, w.groundNormal);
    digestFloat(h, w.drift);
  }
  digestFloat(h, c.rpm);
  digestInt(h, c.gear);
  for (float f : {c.throttle, c.brake, c.handbrake, c.steer, c.accelForward, c.accelSide,
                  c.leanRoll, c.leanPitch})
    digestFloat(h, f);
  digestByte(h, c.hung);
  digestVec(h, c.supportNormal);
  digestByte(h, c.occupied);
  digestFloat(h, c.leaveCooldown);
  digestFloat(h, c.exitCooldown);
}

}  // namespace tarvane
