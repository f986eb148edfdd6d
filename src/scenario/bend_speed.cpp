#include "scenario/bend_speed.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace tarvane {

namespace {

float segmentLength(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

float smallestTurnRadius(float halfLength) {
  // A wheelbase of 60 % of the length and 0.62 rad of steering at most.
  return 1.2f * halfLength / std::tan(0.62f);
}

std::vector<float> curveRadii(const std::vector<vec3>& points) {
  std::vector<float> radii(points.size(), 1e9f);
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const vec2 u(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z);
    const vec2 w(points[i + 1].x - points[i].x, points[i + 1].z - points[i].z);
    const float lu = glm::length(u), lw = glm::length(w);
    if (lu < 1e-4f || lw < 1e-4f) continue;
    const float turn = std::acos(std::clamp(glm::dot(u, w) / (lu * lw), -1.0f, 1.0f));
    if (turn > 1e-6f) radii[i] = (lu + lw) / 2.0f / turn;
  }
  return radii;
}

LineTurns lineTurns(const RoadCurve& curve) {
  LineTurns turns;
  const std::vector<CurveFrame>& frames = curve.frames;
  if (frames.size() >= 2) turns.turn.assign(frames.size() - 1, 0.0f);
  for (size_t k = 0; k + 1 < frames.size(); ++k) {
    const float span = frames[k + 1].s - frames[k].s;
    if (!(span > 1e-4f)) continue;
    const vec3 side = planSide(frames[k].tangent);
    const vec3 d = frames[k + 1].tangent - frames[k].tangent;
    const float turn = (side.x * d.x + side.z * d.z) / span;
    if (!(std::fabs(turn) >= kStraightTurn)) continue;
    turns.turn[k] = turn;
    turns.most = std::max(turns.most, std::fabs(turn));
  }
  return turns;
}

float laneTurn(float turn, float offset) {
  // The lane o metres right of the line turns t / (1 - o t).
  return std::fabs(turn) / std::max(1.0f - offset * turn, kLeastStretch);
}

float laneBendLeast(const RoadCurve& curve, const LineTurns& turns, float offset, float sc,
                    float dir, float before, float reach, float brake, float halfLength,
                    float tightest) {
  const std::vector<CurveFrame>& frames = curve.frames;
  float least = std::numeric_limits<float>::infinity();
  if (turns.turn.empty()) return least;
  const auto at = std::upper_bound(frames.begin(), frames.end(), sc,
                                   [](float x, const CurveFrame& f) { return x < f.s; });
  // The segment holding s, then on in the vehicle's direction.
  int32_t k = std::clamp(int32_t(at - frames.begin()) - 1, 0, int32_t(turns.turn.size()) - 1);
  const int32_t step = dir > 0 ? 1 : -1;
  for (; k >= 0 && k < int32_t(turns.turn.size()); k += step) {
    // Where the segment begins on the vehicle's way.
    const float near = dir > 0 ? frames[size_t(k)].s - sc : sc - frames[size_t(k) + 1].s;
    if (near > reach) break;
    const float t = turns.turn[size_t(k)];
    if (t == 0.0f) continue;
    const float bend = laneTurn(t, offset);
    // Tighter than the vehicle turns, as a junction's way it cannot take:
    // it stops before the bend.
    if (bend * tightest > 1.0f) {
      least = std::min(least, 2.0f * brake * std::max(before + near - halfLength, 0.0f));
      continue;
    }
    least = std::min(least, kBendSideAccel / bend + 2.0f * brake * std::max(before + near, 0.0f));
  }
  return least;
}

CurveBends curveBends(const std::vector<vec3>& curve) {
  CurveBends shape;
  shape.points = curve.size();
  const std::vector<float> radii = curveRadii(curve);
  for (const float r : radii) {
    if (std::isnan(r)) {
      shape.tightest = r;
      break;
    }
    shape.tightest = std::min(shape.tightest, r);
  }
  shape.segments.assign(curve.size(), 0.0f);
  for (size_t i = 1; i < curve.size(); ++i) {
    shape.segments[i] = segmentLength(curve[i] - curve[i - 1]);
    shape.length += shape.segments[i];
  }
  shape.bendSpeeds2.assign(curve.size(), std::numeric_limits<float>::infinity());
  shape.halfSegments.assign(curve.size(), 0.0f);
  for (size_t i = 1; i + 1 < curve.size(); ++i) {
    shape.halfSegments[i] = shape.segments[i] / 2.0f;
    if (radii[i] >= 1e8f) continue;
    const float bend = kBendSideAccel * radii[i];
    shape.bendSpeeds2[i] = bend;
    shape.lastBend = i;
    shape.gentlest2 = std::min(shape.gentlest2, bend);
  }
  return shape;
}

float curveBendLeast(const CurveBends& shape, float before, float brake, float first) {
  // The distances add up segment by segment, as the curve is driven; a
  // point that does not bend weighs infinite, which no least takes.
  float least = std::numeric_limits<float>::infinity(), along = before;
  const float twoBrake = 2.0f * brake;
  const float* segments = shape.segments.data();
  const float* speeds2 = shape.bendSpeeds2.data();
  const float* halves = shape.halfSegments.data();
  for (size_t i = 1; i <= shape.lastBend; ++i) {
    along += segments[i];
    // The heading starts to turn towards a point halfway along the segment
    // before it.
    least = std::min(least, first + speeds2[i] + twoBrake * std::max(along - halves[i], 0.0f));
  }
  return least;
}

}  // namespace tarvane
