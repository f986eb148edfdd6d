#pragma once

// The speed a vehicle takes a bend at, and how far ahead it must start to
// slow for one: the one rule by which the simulator slows its vehicles and
// the templates choose where, and how fast, they start.

#include <limits>
#include <vector>

#include "model/road_curve.h"

namespace tarvane {

// Side acceleration a driver takes a bend at, m/s^2.
inline constexpr float kBendSideAccel = 4.0f;

// A line turning less than this, rad/m (a radius of 100 km), runs straight:
// the rounding of its frames' tangents moves nobody.
inline constexpr float kStraightTurn = 1e-5f;

// The least a lane's length shrinks to per metre of the line on the inside
// of a bend tighter than its offset.
inline constexpr float kLeastStretch = 0.05f;

// The tightest radius a vehicle of that half length can turn on.
float smallestTurnRadius(float halfLength);

// Plan radius of the curve at each inner point (from the turn between its
// two segments over their mean length); 1e9 where it runs straight.
std::vector<float> curveRadii(const std::vector<vec3>& points);

// How fast a road's line turns right between its frames, rad/m, per segment
// from frame k to k + 1 (0 where it runs straight), and the most anywhere.
struct LineTurns {
  std::vector<float> turn;
  float most = 0.0f;
};
LineTurns lineTurns(const RoadCurve& curve);

// How fast a lane `offset` metres right of the line turns where the line
// turns `turn`.
float laneTurn(float turn, float offset);

// Over a lane's bends on its own road, from sc (within the curve) on in the
// direction dir for reach metres, `before` metres ahead of the vehicle: the
// least of w^2 + 2 brake d, w a bend's speed and d how far ahead it begins.
// A bend tighter than the vehicle turns (radius under `tightest`) is one it
// stops `halfLength` before. Infinite without a bend.
float laneBendLeast(const RoadCurve& curve, const LineTurns& turns, float offset, float sc,
                    float dir, float before, float reach, float brake, float halfLength,
                    float tightest);

// What the bend rule reads of a curve through a junction.
struct CurveBends {
  size_t points = 0;  // of the curve
  // The least radius; no number when one is none; infinite without any.
  float tightest = std::numeric_limits<float>::infinity();
  std::vector<float> segments;  // length of the segment ending at each point; 0 first
  // The side acceleration times the radius where the curve bends at each
  // point (radius under 1e8 m, or of no number), else infinite; and half
  // the segment before it.
  std::vector<float> bendSpeeds2;
  std::vector<float> halfSegments;
  size_t lastBend = 0;  // the last inner point that bends; 0 none
  // The least of bendSpeeds2; infinite without any.
  float gentlest2 = std::numeric_limits<float>::infinity();
  float length = 0.0f;  // the sum of segments
};
CurveBends curveBends(const std::vector<vec3>& curve);

// The least of first + w^2 + 2 brake d over the curve's bends, the curve
// starting `before` metres ahead; infinite without a bend.
float curveBendLeast(const CurveBends& bends, float before, float brake, float first = 0.0f);

}  // namespace tarvane
