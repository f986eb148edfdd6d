#pragma once

#include <cstdint>
#include <vector>

#include "model/types.h"

namespace tarvane {

// One sample of a road's reference line. The lateral axis points to the
// road's right and is always derived from tangent and bank (see planSide).
struct CurveFrame {
  vec3 pos{0.0f};
  vec3 tangent{0.0f};  // unit, from node a towards node b; has y on slopes
  vec3 lateral{0.0f};  // unit, to the right; horizontal when bank is 0
  float s = 0.0f;      // metres from the curve's start
  float bank = 0.0f;   // radians; positive raises the right side
};

// A road's sampled reference line: frames in order of increasing s. An empty
// curve (no frames, length 0) evaluates to all zeros.
struct RoadCurve {
  std::vector<CurveFrame> frames;
  float length = 0.0f;

  // The frame at any s, interpolated between frames; before 0 and past the
  // length the line runs on straight along the end tangent. Allocates nothing.
  CurveFrame frameAt(float s) const;
  // s of the curve point nearest to p in plan (x, z); ties go to the earlier
  // segment. planDistance gets that distance (1e30 with fewer than 2 frames),
  // lateral the offset of p along the frame's lateral axis at s.
  float project(vec3 p, float* planDistance = nullptr, float* lateral = nullptr) const;
  // The point t across the frame at s (along its lateral axis), raised by height.
  vec3 pointAt(float s, float t, float height) const;
};

// Reads a curve at growing distances: frameAt's position and tangent, going
// on from the frame the last read found instead of searching the whole
// curve, so that a scan along a long road costs its samples alone. A read
// further back searches again. The curve must outlive the walk and stay as it is.
class CurveWalk {
 public:
  explicit CurveWalk(const RoadCurve& curve);
  void at(float s, vec3& pos, vec3& tangent);
  vec3 tangentAt(float s);
  vec3 posAt(float s);
  // The frame frameAt blends towards for an s inside the curve, with the
  // one before it (or alone when it is the first). The curve has frames.
  size_t frameFor(float s) { return seek(s); }

 private:
  static constexpr size_t kNone = ~size_t(0);
  // The frame frameAt finds for s, going on from the last one.
  size_t seek(float s);

  const RoadCurve* curve_;
  size_t next_ = 0;  // the frame frameAt found for the last s
  bool ordered_ = true;
  size_t straight_ = kNone;  // the frame ending a span of one tangent, last read
  vec3 straightTangent_{0.0f};
};

// Most steps any walk along one road takes (about 500 km in 2 m steps), so
// a length read from a file that is huge or not finite cannot stall a loop.
inline constexpr int32_t kMaxRoadSteps = 1 << 18;

// A picked road point: the node `id` when index is -1, else control point
// `index` of the road `id`.
struct PointRef {
  uint32_t id = 0;
  int32_t index = -1;

  bool operator==(const PointRef&) const = default;
};

// Unit horizontal axis to the right of direction d; (1, 0, 0) for a vertical
// or zero direction.
vec3 planSide(vec3 d);

// Centripetal Catmull-Rom point between p1 (u = 0) and p2 (u = 1).
vec3 catmullRomPoint(vec3 p0, vec3 p1, vec3 p2, vec3 p3, float u);

// Samples a spline through the polygon into frames with bank 0. The handles
// are phantom points before the first and after the last point; without one
// the end segment is reflected. Inner points next to an end within 1 mm of
// the end point count as one with it (as at the other road of a node);
// coincident inner points elsewhere make a corner. Fewer than 2 points give
// the empty curve;
// a polygon of coincident points gives a 1 cm curve along +x.
// startRadius and endRadius (0: none) are the plan radius the end segment at
// a handle should keep near its end: where the spline turns tighter there,
// the segment takes the least tight of a few shapes with the same end points
// and tangent directions (other end derivatives, or an arc into the end), if
// that is less tight than the spline. Segments that keep it stay as they are.
RoadCurve sampleCurve(const std::vector<vec3>& polygon, const vec3* startHandle = nullptr,
                      const vec3* endHandle = nullptr, float startRadius = 0.0f,
                      float endRadius = 0.0f);

}  // namespace tarvane
