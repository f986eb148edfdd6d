/*
 * Computes road design limits from speed in km/h, and measures how far along a road the view stays
 * clear. The limits are closed formulas or steps, except that the top speed for a radius is found
 * by trying speeds against minCurveRadius. The sight distance instead samples the curve and the
 * terrain.
 */
#include "model/design_formulas.h"

#include <algorithm>

#include "model/network.h"

namespace tarvane {

float maxGradeForSpeed(float v) {
  if (v >= 100.0f) return 0.05f;
  if (v >= 80.0f) return 0.06f;
  if (v >= 60.0f) return 0.08f;
  if (v >= 40.0f) return 0.10f;
  return 0.12f;
}

float minCurveRadius(float v, float e) {
  // Side friction falls with speed. At v = 50 it is 0.1505, so with e = 0.04 the radius is 2500 /
  // (127 * 0.1905), about 103 m.
  const float f = std::clamp(0.188f - 0.00075f * v, 0.09f, 0.18f);
  return v * v / (127.0f * (std::max(e, 0.0f) + f));
}

// The needed radius grows with speed, so the first failure ends the search. For r = 100 and e =
// 0.04, 40 needs about 64 m and 50 about 103 m, giving 40. The result stays within 10 to 200, even
// for a zero radius.
float maxSpeedForRadius(float r, float e) {
  float best = 10.0f;
  for (int32_t c = 20; c <= 200; c += 10) {
    if (!(minCurveRadius(float(c), e) <= r)) break;
    best = float(c);
  }
  return best;
}

float stoppingSightDistance(float v, float grade) {
  // 3.4 m/s2 of braking (0.34658512 g) and 2.5 s of reaction.
  const float braking = v * v / (254.0f * (0.34658512f + std::clamp(grade, -0.2f, 0.2f)));
  return braking + 0.278f * v * 2.5f;
}

float Road::maxLaneSpeed() const {
  float best = 0.0f;
  for (const ProfileLane& lane : profile.lanes)
    if (lane.isDrivable()) best = std::max(best, lane.speed);
  return best;
}

float Network::sightDistance(const RoadCurve& curve, float s, float t, int32_t dir,
                             float limit) const {
  constexpr float kEyeHeight = 1.08f;
  constexpr float kObjectHeight = 0.6f;
  constexpr float kStep = 2.0f;
  constexpr float kNearRoad = 4.0f;  // plan distance within which the road itself can block

  const float L = curve.length;
  auto roadPoint = [&](float x) {
    const CurveFrame f = curve.frameAt(std::clamp(x, 0.0f, L));
    return f.pos + f.lateral * t;
  };
  const float gridX1 = terrain.originX + float(terrain.resX - 1) * terrain.cell;
  const float gridZ1 = terrain.originZ + float(terrain.resZ - 1) * terrain.cell;
  auto groundAt = [&](vec3 p) {
    // Off the terrain grid the ground counts as far below, so it can't block the view.
    if (p.x < terrain.originX || p.x > gridX1 || p.z < terrain.originZ || p.z > gridZ1)
      return -1e9f;
    return terrain.heightAt(p.x, p.z);
  };

  const vec3 eye = roadPoint(s) + vec3(0.0f, kEyeHeight, 0.0f);
  const float step = dir < 0 ? -kStep : kStep;
  float seen = 0.0f;
  // Stops at the first hidden target, so road that reappears behind a crest doesn't count. The
  // result is a multiple of 2 m.
  for (int32_t i = 1; float(i) * kStep <= limit; ++i) {
    const float d = float(i) * kStep;
    const float at = s + step * float(i);
    if (at < 0.0f || at > L) break;
    const vec3 target = roadPoint(at) + vec3(0.0f, kObjectHeight, 0.0f);
    bool blocked = false;
    // Tests the sight line between eye and target: for d = 6 at 2 and 4 m, for d = 2 nowhere.
    for (int32_t j = 1; float(j) * kStep < d - 1.0f && !blocked; ++j) {
      const float k = float(j) * kStep;
      const vec3 p = eye + (k / d) * (target - eye);
      const vec3 r = roadPoint(s + step * float(j));
      const float ground = groundAt(p);
      const float dx = p.x - r.x, dz = p.z - r.z;
      // On a bend the straight sight line leaves the road; beyond 4 m in plan only the terrain can
      // block it.
      if (dx * dx + dz * dz <= kNearRoad * kNearRoad) {
        // Below the road surface (a crest), or a bank or cutting beside it.
        blocked = p.y < r.y - 0.02f || (ground > r.y + 0.5f && ground > p.y);
      } else {
        blocked = ground > p.y;
      }
    }
    if (blocked) break;
    seen = d;
  }
  return seen;
}

}  // namespace tarvane
