#include "model/road_curve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <glm/geometric.hpp>

#include "model/curve_blend.h"
#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

using curve_blend::blendPosition;
using curve_blend::blendTangent;
using curve_blend::fractionAt;
using curve_blend::frameAfter;

namespace {

constexpr float kDenseStep = 0.2f;          // metres between dense spline samples
constexpr int kMinSteps = 4;                // per polygon segment
constexpr int kMaxSteps = 4000;             // per polygon segment, bounds the work on long segments
constexpr float kMaxFrameGap = 12.0f;       // a frame at least this often on straight roads
constexpr float kTurnKeep = 0.02094395f;    // 1.2 degrees of heading between kept frames
constexpr float kPitchKeep = 0.004363323f;  // 0.25 degrees of pitch between kept frames
constexpr float kSamePoint = 0.001f;        // polygon points this close count as one
constexpr float kHandleLength = 5.0f;       // phantom point distance at a split
constexpr float kMaxJunctionGrade = 0.025f;
constexpr float kBankWindow = 15.0f;  // metres each side for the curvature mean
constexpr float kGravity2 = 19.62f;   // 2 g: v^2 k / 2g is the superelevation

// Lateral axis of a frame from its tangent and bank.
vec3 frameLateral(vec3 tangent, float bank) {
  vec3 side = planSide(tangent);
  if (bank == 0.0f) return side;
  return glm::normalize(side * std::cos(bank) + vec3(0.0f, std::sin(bank), 0.0f));
}

// Sorts the distances and drops every one within 0.05 m of the last kept.
// The largest is the curve's end and always stays: it takes the place of a
// kept value just short of it, so the curve still ends on its end node.
void sortDistances(std::vector<float>& ds) {
  std::sort(ds.begin(), ds.end());
  size_t kept = 0;
  for (size_t i = 0; i < ds.size(); ++i) {
    const float d = ds[i];
    if (kept == 0 || d - ds[kept - 1] > 0.05f)
      ds[kept++] = d;
    else if (i + 1 == ds.size() && kept > 1)
      ds[kept - 1] = d;
  }
  ds.resize(kept);
}

// The polygon without the inner points next to an end that lie within
// kSamePoint of its end point. Both roads at a node build their shared
// tangent from this one list, so a handle a hair from the node cannot count
// for one road and be dropped by the other. Coincident points away from the
// ends stay: the sampling makes a corner of them, as stored maps draw it.
std::vector<vec3> distinctPolygon(const std::vector<vec3>& poly) {
  if (poly.size() < 3) return poly;
  const vec3 first = poly.front();
  const vec3 last = poly.back();
  size_t from = 1, to = poly.size() - 1;  // the inner points kept: [from, to)
  while (from < to && glm::length(poly[from] - first) < kSamePoint) ++from;
  while (to > from && glm::length(poly[to - 1] - last) < kSamePoint) --to;
  if (from == 1 && to == poly.size() - 1) return poly;
  std::vector<vec3> out;
  out.reserve(to - from + 2);
  out.push_back(first);
  out.insert(out.end(), poly.begin() + ptrdiff_t(from), poly.begin() + ptrdiff_t(to));
  out.push_back(last);
  return out;
}

// The polygon point next to the node: point 1 at the road's start, else the
// second-to-last, after merging points that coincide.
vec3 pointNextTo(const std::vector<vec3>& poly, bool atStart) {
  const std::vector<vec3> d = distinctPolygon(poly);
  return atStart ? d[1] : d[d.size() - 2];
}

}  // namespace

// ---- Free functions ----------------------------------------------------------

vec3 planSide(vec3 d) {
  vec3 side(-d.z, 0.0f, d.x);
  float len = glm::length(side);
  return len > 1e-5f ? side / len : vec3(1.0f, 0.0f, 0.0f);
}

namespace {

// Four samples side by side. Each lane takes the operations of the scalar
// code one by one (the build contracts and reorders none), so the same bits.
using Lanes4f = float __attribute__((vector_size(16)));
using Lanes4d = double __attribute__((vector_size(32)));

// A scalar in every lane (assigned, not returned: returning four doubles
// would depend on whether AVX is on).
template <class Lanes, class T>
void spread(Lanes& out, T v) {
  out = Lanes{v, v, v, v};
}

// One centripetal segment from p1 to p2 with its knots worked out once; a
// point costs the same arithmetic as catmullRomPoint, so the same bits.
struct CatmullRomSegment {
  vec3 p0, p1, p2, p3;
  float t0 = 0.0f;
  float t1, t2, t3;

  CatmullRomSegment(vec3 q0, vec3 q1, vec3 q2, vec3 q3) : p0(q0), p1(q1), p2(q2), p3(q3) {
    t1 = t0 + std::max(0.001f, std::sqrt(glm::length(p1 - p0)));
    t2 = t1 + std::max(0.001f, std::sqrt(glm::length(p2 - p1)));
    t3 = t2 + std::max(0.001f, std::sqrt(glm::length(p3 - p2)));
  }

  vec3 at(float u) const {
    // The ends are returned as given so curves start and end exactly on their nodes.
    if (u <= 0.0f) return p1;
    if (u >= 1.0f) return p2;
    const float t = t1 + (t2 - t1) * u;
    const vec3 a1 = ((t1 - t) * p0 + (t - t0) * p1) / (t1 - t0);
    const vec3 a2 = ((t2 - t) * p1 + (t - t1) * p2) / (t2 - t1);
    const vec3 a3 = ((t3 - t) * p2 + (t - t2) * p3) / (t3 - t2);
    const vec3 b1 = ((t2 - t) * a1 + (t - t0) * a2) / (t2 - t0);
    const vec3 b2 = ((t3 - t) * a2 + (t - t1) * a3) / (t3 - t1);
    return ((t2 - t) * b1 + (t - t1) * b2) / (t2 - t1);
  }
};

// at() of a segment for four u at once, its scalars spread over the lanes
// once per segment: spreading them per sample cost more than the sums.
struct CatmullRomLanes {
  Lanes4f p[4][3];  // p0 .. p3, x y z
  Lanes4f t0, t1, t2, t3;
  Lanes4f d10, d21, d32, d20, d31;  // knot differences

  explicit CatmullRomLanes(const CatmullRomSegment& s) {
    const vec3 ps[4] = {s.p0, s.p1, s.p2, s.p3};
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c) spread(p[i][c], ps[i][c]);
    spread(t0, s.t0);
    spread(t1, s.t1);
    spread(t2, s.t2);
    spread(t3, s.t3);
    spread(d10, s.t1 - s.t0);
    spread(d21, s.t2 - s.t1);
    spread(d32, s.t3 - s.t2);
    spread(d20, s.t2 - s.t0);
    spread(d31, s.t3 - s.t1);
  }

  // For u strictly between 0 and 1; out holds x, y and z.
  [[gnu::always_inline]] void at4(const Lanes4f& u, Lanes4f (&out)[3]) const {
    const Lanes4f t = t1 + d21 * u;
    for (int c = 0; c < 3; ++c) {
      const Lanes4f a1 = ((t1 - t) * p[0][c] + (t - t0) * p[1][c]) / d10;
      const Lanes4f a2 = ((t2 - t) * p[1][c] + (t - t1) * p[2][c]) / d21;
      const Lanes4f a3 = ((t3 - t) * p[2][c] + (t - t2) * p[3][c]) / d32;
      const Lanes4f b1 = ((t2 - t) * a1 + (t - t0) * a2) / d20;
      const Lanes4f b2 = ((t3 - t) * a2 + (t - t1) * a3) / d31;
      out[c] = ((t2 - t) * b1 + (t - t1) * b2) / d21;
    }
  }
};

// The points of a spline segment relative to p1, in double, and the
// centripetal knots through them.
struct CentripetalKnots {
  glm::dvec3 q0, q2, q3;
  double t1, t2, t3;
  CentripetalKnots(vec3 p0, vec3 p1, vec3 p2, vec3 p3) {
    const glm::dvec3 origin(p1);
    q0 = glm::dvec3(p0) - origin;
    q2 = glm::dvec3(p2) - origin;
    q3 = glm::dvec3(p3) - origin;
    auto knot = [](glm::dvec3 d) { return std::max(0.001, std::sqrt(glm::length(d))); };
    t1 = knot(q0);
    t2 = t1 + knot(q2);
    t3 = t2 + knot(q3 - q2);
  }
};

// The direction of the same segment's derivative, worked out in double from
// the points relative to p1: differences of float points lose more bits the
// further the road lies from the origin, and two roads through a node would
// then disagree. Four u at a time, with every scalar spread over the lanes.
class CatmullRomSlope {
 public:
  CatmullRomSlope(vec3 p0, vec3 p1, vec3 p2, vec3 p3) {
    const CentripetalKnots k(p0, p1, p2, p3);
    const glm::dvec3 &q0 = k.q0, &q2 = k.q2, &q3 = k.q3;
    const double t1 = k.t1, t2 = k.t2, t3 = k.t3;
    const glm::dvec3 d1 = -q0 / t1;
    const glm::dvec3 d2 = q2 / (t2 - t1);
    const glm::dvec3 d3 = (q3 - q2) / (t3 - t2);
    spread(t1_, t1);
    spread(t2_, t2);
    spread(t3_, t3);
    spread(d21_, t2 - t1);
    spread(inv02_, 1.0 / t2);
    spread(inv13_, 1.0 / (t3 - t1));
    for (int c = 0; c < 3; ++c) {
      spread(q0_[c], q0[c]);
      spread(q2_[c], q2[c]);
      spread(d1_[c], d1[c]);
      spread(d2_[c], d2[c]);
      spread(d3_[c], d3[c]);
    }
  }

  // Not normalised; in the direction of increasing u. out holds x, y and z.
  [[gnu::always_inline]] void at4(const Lanes4f& u, Lanes4d (&out)[3]) const {
    const Lanes4d ud = {double(u[0]), double(u[1]), double(u[2]), double(u[3])};
    const Lanes4d t = t1_ + d21_ * ud;
    for (int c = 0; c < 3; ++c) {
      const Lanes4d a1 = q0_[c] + t * d1_[c];
      const Lanes4d a2 = (t - t1_) * d2_[c];
      const Lanes4d a3 = q2_[c] + (t - t2_) * d3_[c];
      const Lanes4d b1 = ((t2_ - t) * a1 + t * a2) * inv02_;
      const Lanes4d b2 = ((t3_ - t) * a2 + (t - t1_) * a3) * inv13_;
      const Lanes4d db1 = (a2 - a1 + (t2_ - t) * d1_[c] + t * d2_[c]) * inv02_;
      const Lanes4d db2 = (a3 - a2 + (t3_ - t) * d2_[c] + (t - t1_) * d3_[c]) * inv13_;
      out[c] = b2 - b1 + (t2_ - t) * db1 + (t - t1_) * db2;
    }
  }

 private:
  Lanes4d q0_[3], q2_[3];          // p0 and p2 relative to p1
  Lanes4d t1_, t2_, t3_, d21_;     // knots (t0 = 0) and t2 - t1
  Lanes4d inv02_, inv13_;          // 1 / (t2 - t0), 1 / (t3 - t1)
  Lanes4d d1_[3], d2_[3], d3_[3];  // slopes of the first interpolation level
};

// Four dense samples of a segment: the spline points and the unit slope,
// with the slope's length (unit only where that is above 0).
struct SampleLanes {
  Lanes4f pos[3];
  Lanes4d tan[3];
  Lanes4d length;
};

// Samples j0, j0 + 1, ... of a segment cut into m steps, in groups of four,
// u = j / m.
[[gnu::always_inline]] inline void sampleGroups(const CatmullRomLanes& segment,
                                                const CatmullRomSlope& slope, int j0, int m,
                                                int groups, SampleLanes* out) {
  for (int g = 0; g < groups; ++g, j0 += 4) {
    SampleLanes& o = out[g];
    const Lanes4f u = Lanes4f{float(j0), float(j0 + 1), float(j0 + 2), float(j0 + 3)} / float(m);
    segment.at4(u, o.pos);
    slope.at4(u, o.tan);
    const Lanes4d tl2 = o.tan[0] * o.tan[0] + o.tan[1] * o.tan[1] + o.tan[2] * o.tan[2];
    // Built whole rather than lane by lane: writing single lanes made the
    // divisions below wait on a round trip through memory.
    const Lanes4d tl = {std::sqrt(tl2[0]), std::sqrt(tl2[1]), std::sqrt(tl2[2]), std::sqrt(tl2[3])};
    for (int c = 0; c < 3; ++c) o.tan[c] /= tl;
    o.length = tl;
  }
}

// The same code built for AVX2 where the processor has it: four doubles are
// one instruction there instead of two. No FMA, so the same bits.
__attribute__((target("avx2"))) void sampleGroupsAvx2(const CatmullRomLanes& segment,
                                                      const CatmullRomSlope& slope, int j0, int m,
                                                      int groups, SampleLanes* out) {
  sampleGroups(segment, slope, j0, m, groups, out);
}

void sampleGroupsPlain(const CatmullRomLanes& segment, const CatmullRomSlope& slope, int j0, int m,
                       int groups, SampleLanes* out) {
  sampleGroups(segment, slope, j0, m, groups, out);
}

// The least x in [0, 1] with acosf(x) <= angle, for an angle below pi / 2:
// acosf falls as x grows, and positive floats order as their bits.
float leastCosineWithin(float angle) {
  uint32_t lo = std::bit_cast<uint32_t>(0.0f);  // acosf above the angle
  uint32_t hi = std::bit_cast<uint32_t>(1.0f);  // acosf 0
  while (hi - lo > 1) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (std::acos(std::bit_cast<float>(mid)) <= angle)
      hi = mid;
    else
      lo = mid;
  }
  return std::bit_cast<float>(hi);
}

// A segment of the spline as a cubic in u from p1 (the origin, in double)
// to p2 with end derivatives m1 and m2: the centripetal spline's own, or a
// longer one at an end joined to another road.
struct HermiteSegment {
  glm::dvec3 p2{0.0}, m1{0.0}, m2{0.0};

  glm::dvec3 at(double u) const {
    const double u2 = u * u, u3 = u2 * u;
    return (u3 - 2.0 * u2 + u) * m1 + (3.0 * u2 - 2.0 * u3) * p2 + (u3 - u2) * m2;
  }
  glm::dvec3 slope(double u) const {
    return (3.0 * u * u - 4.0 * u + 1.0) * m1 + 6.0 * u * (1.0 - u) * p2 +
           (3.0 * u * u - 2.0 * u) * m2;
  }
  glm::dvec3 bend(double u) const {
    return (6.0 * u - 4.0) * m1 + (6.0 - 12.0 * u) * p2 + (6.0 * u - 2.0) * m2;
  }
  // The least plan radius over [u0, u1], from 64 steps; 0 where it stops.
  // It stops at the first step at or below `floor`, the radius a shape must
  // beat: that step's radius is given, as no step after it could matter.
  double leastRadius(double u0, double u1, double floor = -1.0) const {
    double least = 1e30;
    for (int i = 0; i <= 64; ++i) {
      const double u = u0 + (u1 - u0) * double(i) / 64.0;
      const glm::dvec3 d = slope(u), b = bend(u);
      const double speed2 = d.x * d.x + d.z * d.z;
      const double cross = std::fabs(d.x * b.z - d.z * b.x);
      if (speed2 < 1e-18) return 0.0;
      if (cross > 1e-30) least = std::min(least, speed2 * std::sqrt(speed2) / cross);
      if (least <= floor) return least;
    }
    return least;
  }
};

// The centripetal segment from p1 to p2 with the knots of CatmullRomSlope.
HermiteSegment splineSegment(vec3 p0, vec3 p1, vec3 p2, vec3 p3) {
  const CentripetalKnots k(p0, p1, p2, p3);
  const glm::dvec3 &q0 = k.q0, &q2 = k.q2, &q3 = k.q3;
  const double t1 = k.t1, t2 = k.t2, t3 = k.t3;
  const double span = t2 - t1;
  HermiteSegment h;
  h.p2 = q2;
  h.m1 = (-q0 / t1 - (q2 - q0) / t2 + q2 / span) * span;
  h.m2 = (q2 / span - q3 / (t3 - t1) + (q3 - q2) / (t3 - t2)) * span;
  return h;
}

// A segment drawn in place of the spline's where a join turns too tightly:
// one cubic, or two meeting at share `split` of u, the second (from `mid`)
// a circular arc into the joined end. Built with the joined end last;
// `reversed` turns it round to run from p1 (the origin) to `end`.
struct SpreadSegment {
  HermiteSegment first, second;
  glm::dvec3 mid{0.0}, end{0.0};
  double split = 1.0;
  bool reversed = false;

  glm::dvec3 at(double u) const {
    const double v = reversed ? 1.0 - u : u;
    const glm::dvec3 p =
        v < split ? first.at(v / split) : mid + second.at((v - split) / (1.0 - split));
    return reversed ? end + p : p;
  }
  glm::dvec3 slope(double u) const {
    const double v = reversed ? 1.0 - u : u;
    const glm::dvec3 d = v < split ? first.slope(v / split) / split
                                   : second.slope((v - split) / (1.0 - split)) / (1.0 - split);
    return reversed ? -d : d;
  }
  // As HermiteSegment's, the two pieces together.
  double leastRadius(double floor) const {
    const double r = first.leastRadius(0.0, 1.0, floor);
    return split < 1.0 && r > floor ? std::min(r, second.leastRadius(0.0, 1.0, floor)) : r;
  }
};

// The plan direction d turned by angle a (from +x towards +z), its height kept.
glm::dvec3 turnedInPlan(glm::dvec3 d, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {d.x * c - d.z * s, d.y, d.z * c + d.x * s};
}

// The best of a few shapes for a segment whose last end is joined, by least
// plan radius: one cubic with longer or shorter end derivatives, or a cubic
// into an arc of at least `radius` that ends on the joined end. The ends
// keep their points and tangent directions, so the road beyond still
// shares the tangent and the segment before still runs on smoothly.
void spreadLastEnd(const HermiteSegment& spline, double radius, bool bothJoined,
                   SpreadSegment& best, double& bestRadius) {
  const double chord = glm::length(spline.p2);
  const double l1 = glm::length(spline.m1), l2 = glm::length(spline.m2);
  if (!(chord > 1e-6) || !(l1 > 1e-12) || !(l2 > 1e-12)) return;
  constexpr double kShares[] = {0.5, 0.75, 1.0, 1.25, 1.5};
  // A shape no wider than the best so far is left at its first step as tight.
  auto consider = [&](const SpreadSegment& c) {
    const double r = c.leastRadius(bestRadius);
    if (r > bestRadius) {
      bestRadius = r;
      best = c;
    }
  };
  // About a chord long bends a cubic most evenly.
  for (const double a : kShares)
    for (const double b : kShares) {
      SpreadSegment c;
      c.first = spline;
      c.first.m1 = spline.m1 * (a * chord / l1);
      c.first.m2 = spline.m2 * (b * chord / l2);
      consider(c);
    }
  if (bothJoined) return;
  // The arc bends the way the spline turns into the end.
  const glm::dvec3 d = spline.slope(1.0), e = spline.bend(1.0);
  const double side = d.x * e.z - d.z * e.x < 0.0 ? -1.0 : 1.0;
  const double planLength = std::hypot(spline.m2.x, spline.m2.z);
  if (!(planLength > 1e-12)) return;
  const glm::dvec3 t(spline.m2.x / planLength, 0.0, spline.m2.z / planLength);
  for (const double grow : {1.0, 1.25, 1.5, 2.0})
    for (const double degrees : {20.0, 35.0, 50.0, 65.0, 80.0, 95.0}) {
      const double rho = radius * grow, angle = degrees * 0.017453292519943295;
      const double arc = rho * angle;
      if (arc > 0.8 * chord) continue;
      const glm::dvec3 c0 = spline.p2 + rho * turnedInPlan(t, side * 1.5707963267948966);
      const glm::dvec3 tm = turnedInPlan(t, -side * angle);
      glm::dvec3 mid = c0 + turnedInPlan(spline.p2 - c0, -side * angle);
      const double c1 = glm::length(mid);
      if (!(c1 > 1e-3)) continue;
      // Heights run evenly over the whole segment.
      const double split = c1 / (c1 + arc);
      mid.y = spline.p2.y * split;
      const double rise = spline.p2.y - mid.y;
      const double k = 4.0 * rho * std::tan(angle / 4.0);
      SpreadSegment c;
      c.split = split;
      c.mid = mid;
      c.second.p2 = spline.p2 - mid;
      c.second.m1 = k * tm + glm::dvec3(0.0, rise, 0.0);
      c.second.m2 = k * t + glm::dvec3(0.0, rise, 0.0);
      const glm::dvec3 into = glm::normalize(c.second.m1);
      for (const double a : kShares)
        for (const double b : kShares) {
          c.first.p2 = mid;
          c.first.m1 = spline.m1 * (a * c1 / l1);
          c.first.m2 = into * (b * c1);
          consider(c);
        }
    }
}

// The shape that spreads a join's turn where the spline turns tighter than
// a joined end's radius (above 0) in the half next to that end, when it
// leaves the segment less tight than the spline; false when the spline stays.
bool spreadJoinTurn(const HermiteSegment& spline, float startRadius, float endRadius,
                    SpreadSegment& out) {
  const bool startTight = startRadius > 0.0f && spline.leastRadius(0.0, 0.5) < double(startRadius);
  const bool endTight = endRadius > 0.0f && spline.leastRadius(0.5, 1.0) < double(endRadius);
  if (!startTight && !endTight) return false;
  double best = spline.leastRadius(0.0, 1.0);
  const double before = best;
  const bool both = startTight && endTight;
  if (endTight) spreadLastEnd(spline, double(endRadius), both, out, best);
  if (startTight && !both) {
    // The same, the segment turned round.
    HermiteSegment back;
    back.p2 = -spline.p2;
    back.m1 = -spline.m2;
    back.m2 = -spline.m1;
    SpreadSegment turned;
    double r = best;
    spreadLastEnd(back, double(startRadius), false, turned, r);
    if (r > best) {
      best = r;
      out = turned;
      out.reversed = true;
      out.end = spline.p2;
    }
  }
  return best > before;
}

}  // namespace

vec3 catmullRomPoint(vec3 p0, vec3 p1, vec3 p2, vec3 p3, float u) {
  if (u <= 0.0f) return p1;
  if (u >= 1.0f) return p2;
  return CatmullRomSegment(p0, p1, p2, p3).at(u);
}

RoadCurve sampleCurve(const std::vector<vec3>& points, const vec3* startHandle,
                      const vec3* endHandle, float startRadius, float endRadius) {
  RoadCurve out;
  const std::vector<vec3> polygon = distinctPolygon(points);
  const size_t n = polygon.size();
  if (n < 2) return out;

  static const bool avx2 = __builtin_cpu_supports("avx2");
  std::vector<vec3> pts;
  std::vector<vec3> tans;
  std::vector<float> c;  // arc length at each point
  // The length to the last point is the arc-length step when the point
  // stays, so it is worked out once.
  auto keep = [&](vec3 p, vec3 tangent) {
    if (pts.empty()) {
      c.push_back(0.0f);
    } else {
      const float step = glm::length(p - pts.back());
      if (step < 1e-4f) return;
      c.push_back(c.back() + step);
    }
    pts.push_back(p);
    tans.push_back(tangent);
  };
  for (size_t k = 0; k + 1 < n; ++k) {
    const vec3 p1 = polygon[k];
    const vec3 p2 = polygon[k + 1];
    vec3 p0 = k > 0 ? polygon[k - 1] : (startHandle ? *startHandle : 2.0f * p1 - p2);
    vec3 p3 = k + 2 < n ? polygon[k + 2] : (endHandle ? *endHandle : 2.0f * p2 - p1);
    if (glm::length(p0 - p1) < kSamePoint) p0 = 2.0f * p1 - p2;
    if (glm::length(p3 - p2) < kSamePoint) p3 = 2.0f * p2 - p1;

    const float d = glm::length(p2 - p1);
    const bool spans = d >= 1e-4f;
    const float steps = std::ceil(d / kDenseStep);
    // Written so that a NaN length falls back to the fewest steps.
    const int m = !(steps >= float(kMinSteps)) ? kMinSteps
                  : steps > float(kMaxSteps)   ? kMaxSteps
                                               : int(steps);
    const CatmullRomSegment segment(p0, p1, p2, p3);
    const size_t need = pts.size() + size_t(m) + 1;
    if (pts.capacity() < need) {
      pts.reserve(std::max(need, 2 * pts.capacity()));
      tans.reserve(pts.capacity());
      c.reserve(pts.capacity());
    }
    const int jFirst = k == 0 ? 0 : 1;

    if (!spans) {
      const glm::dvec3 dd = glm::dvec3(p2) - glm::dvec3(p1);
      const double dl = glm::length(dd);
      const vec3 tangent = dl > 1e-9 ? vec3(dd / dl) : vec3(1.0f, 0.0f, 0.0f);
      for (int j = jFirst; j <= m; ++j) keep(p1, tangent);
      continue;
    }

    // Samples j of the segment: segment.at(u) and the unit slope.at(u) for
    // u = j / m, a block of groups of four at a time.
    // Inside a segment that spreads a join's turn the points and slopes are
    // the spread shape's; its ends keep the spline's, shared with the road
    // beyond.
    SpreadSegment spread;
    const bool spreads =
        spreadJoinTurn(splineSegment(p0, p1, p2, p3), k == 0 && startHandle ? startRadius : 0.0f,
                       k + 2 == n && endHandle ? endRadius : 0.0f, spread);
    const CatmullRomLanes segmentLanes(segment);
    const CatmullRomSlope slope(p0, p1, p2, p3);
    constexpr int kBlockGroups = 16;
    SampleLanes block[kBlockGroups];
    for (int j0 = jFirst; j0 <= m; j0 += 4 * kBlockGroups) {
      const int groups = std::min(kBlockGroups, (m - j0) / 4 + 1);
      (avx2 ? sampleGroupsAvx2 : sampleGroupsPlain)(segmentLanes, slope, j0, m, groups, block);
      for (int g = 0; g < groups; ++g) {
        const SampleLanes& o = block[g];
        for (int l = 0; l < 4; ++l) {
          const int j = j0 + 4 * g + l;
          if (j > m) break;
          if (spreads && j > 0 && j < m) {
            const double u = double(j) / double(m);
            const glm::dvec3 d = spread.slope(u);
            const double dl = glm::length(d);
            keep(vec3(glm::dvec3(p1) + spread.at(u)),
                 dl > 1e-9 ? vec3(d / dl) : vec3(1.0f, 0.0f, 0.0f));
            continue;
          }
          const vec3 p = j == 0 ? p1 : j == m ? p2 : vec3(o.pos[0][l], o.pos[1][l], o.pos[2][l]);
          keep(p, o.length[l] > 1e-9
                      ? vec3(float(o.tan[0][l]), float(o.tan[1][l]), float(o.tan[2][l]))
                      : vec3(1.0f, 0.0f, 0.0f));
        }
      }
    }
  }

  if (pts.size() < 2) {
    // All points coincide: a 1 cm stub along +x keeps every consumer working.
    pts = {polygon[0], polygon[0] + vec3(0.01f, 0.0f, 0.0f)};
    tans = {vec3(1.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f)};
    c = {0.0f, glm::length(pts[1] - pts[0])};
  }

  const size_t count = pts.size();

  auto frame = [&](size_t i) { return CurveFrame{pts[i], tans[i], planSide(tans[i]), c[i], 0.0f}; };
  auto pitch = [](vec3 t) { return std::asin(std::clamp(t.y, -1.0f, 1.0f)); };

  // The arc cosine of the turn falls as its cosine grows: the turn is above
  // kTurnKeep exactly when the cosine is below the least one whose arc
  // cosine is not. The pitches differ only where the tangents' heights do.
  static const float turnCosine = leastCosineWithin(kTurnKeep);
  out.frames.push_back(frame(0));
  float lastPitch = pitch(tans[0]);
  for (size_t i = 1; i + 1 < count; ++i) {
    const CurveFrame& last = out.frames.back();
    bool keep = std::clamp(glm::dot(tans[i], last.tangent), -1.0f, 1.0f) < turnCosine ||
                c[i] - last.s > kMaxFrameGap;
    if (!keep && tans[i].y != last.tangent.y)
      keep = std::fabs(pitch(tans[i]) - lastPitch) > kPitchKeep;
    if (!keep) continue;
    out.frames.push_back(frame(i));
    lastPitch = pitch(tans[i]);
  }
  out.frames.push_back(frame(count - 1));
  // The frames live as long as the map's geometry; a curved road keeps a
  // few dozen, and the doubling left up to half as many again unused.
  out.frames.shrink_to_fit();
  out.length = c.back();
  return out;
}

// ---- RoadCurve -----------------------------------------------------------------

vec3 RoadCurve::pointAt(float s, float t, float height) const {
  const CurveFrame f = frameAt(s);
  return f.pos + f.lateral * t + vec3(0.0f, height, 0.0f);
}

CurveFrame RoadCurve::frameAt(float s) const {
  if (frames.empty()) return CurveFrame{};
  if (s <= 0.0f) {
    CurveFrame f = frames.front();
    f.pos += f.tangent * s;
    f.s = s;
    return f;
  }
  if (s >= length) {
    CurveFrame f = frames.back();
    f.pos += f.tangent * (s - length);
    f.s = s;
    return f;
  }
  // frameAt and CurveWalk share the blends, for the same bits.
  const size_t b = frameAfter(frames, s);
  const float f = fractionAt(frames, b, s);
  CurveFrame out;
  out.pos = blendPosition(frames, b, f);
  out.tangent = blendTangent(frames, b, f);
  const float bankA = frames[b == 0 ? 0 : b - 1].bank;
  out.bank = bankA + (frames[b].bank - bankA) * f;
  out.lateral = frameLateral(out.tangent, out.bank);
  out.s = s;
  return out;
}

float RoadCurve::project(vec3 p, float* planDistance, float* lateral) const {
  float bestS = 0.0f;
  float bestDist = 1e30f;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    const CurveFrame& a = frames[i];
    const CurveFrame& b = frames[i + 1];
    const vec2 ab(b.pos.x - a.pos.x, b.pos.z - a.pos.z);
    const vec2 ap(p.x - a.pos.x, p.z - a.pos.z);
    const float len2 = glm::dot(ab, ab);
    const float t = len2 <= 1e-9f ? 0.0f : std::clamp(glm::dot(ap, ab) / len2, 0.0f, 1.0f);
    const float dist = glm::length(ap - ab * t);
    if (dist < bestDist) {
      bestDist = dist;
      bestS = a.s + t * (b.s - a.s);
    }
  }
  if (planDistance) *planDistance = bestDist;
  if (lateral) {
    const CurveFrame f = frameAt(bestS);
    *lateral = glm::dot(p - f.pos, f.lateral);
  }
  return bestS;
}

// ---- Network: building a road's curve ------------------------------------------

std::vector<vec3> Network::controlPolygon(const Road& road) const {
  auto endPoint = [&](uint32_t id, float offset) {
    const Node* node = findNode(id);
    if (!node) return vec3(0.0f);
    vec3 dir, side;
    if (offset != 0.0f && splitAxis(*node, dir, side)) return node->pos + side * offset;
    return node->pos;
  };
  std::vector<vec3> poly;
  poly.reserve(road.ctrl.size() + 2);
  poly.push_back(endPoint(road.a, road.offA));
  poly.insert(poly.end(), road.ctrl.begin(), road.ctrl.end());
  poly.push_back(endPoint(road.b, road.offB));
  return poly;
}

namespace {

NodeReach reachOf(const Network& net, uint32_t node, const NodeReachTable* table) {
  if (table) {
    const auto it = table->find(node);
    if (it != table->end()) return it->second;
  }
  return net.nodeReach(node);
}

}  // namespace

bool Network::endHandle(const Road& road, uint32_t n, vec3& handle,
                        const NodeReachTable* reach) const {
  const Node* node = findNode(n);
  if (node && node->split) {
    vec3 dir, side;
    if (!splitAxis(*node, dir, side)) return false;
    const vec3 p = node->pos + side * (road.a == n ? road.offA : road.offB);
    // The trunk runs straight through; branches leave parallel to it.
    handle = road.id == node->trunk ? p + kHandleLength * dir : p - kHandleLength * dir;
    return true;
  }
  const NodeReach at = reachOf(*this, n, reach);
  if (at.roads != 2) return false;
  // The last of the two that is not this road.
  const Road* other = nullptr;
  for (uint32_t id : {at.first, at.second})
    if (id != road.id)
      if (const Road* r = findRoad(id)) other = r;
  if (!other || other->a == other->b) return false;
  // Two roads through a node share their tangent there.
  handle = pointNextTo(controlPolygon(*other), other->a == n);
  return true;
}

// A branch's neighbour point this far or nearer beside the trunk's axis
// counts as on it.
constexpr float kLeadInAcross = 1e-3f;

RoadCurve Network::buildRoadCurve(const Road& road, const NodeReachTable* reach) const {
  vec3 handleA, handleB;
  const bool hasA = endHandle(road, road.a, handleA, reach);
  const bool hasB = endHandle(road, road.b, handleB, reach);
  std::vector<vec3> poly = controlPolygon(road);

  // Split lead-in: a branch leaves (or joins) a split parallel to the trunk.
  for (int end = 0; end < 2; ++end) {
    const bool atStart = end == 0;
    const Node* node = findNode(atStart ? road.a : road.b);
    vec3 dir, side;
    if (!node || !node->split || node->trunk == road.id || poly.size() < 2 ||
        !splitAxis(*node, dir, side))
      continue;
    const vec3 e = atStart ? poly.front() : poly.back();
    const vec3 nb = atStart ? poly[1] : poly[poly.size() - 2];
    const float w = std::min(0.3f * glm::length(nb - e), 6.0f);
    if (!(w >= 0.2f)) continue;
    const float along = (nb.x - e.x) * dir.x + (nb.z - e.z) * dir.z;
    const float across = (nb.x - e.x) * side.x + (nb.z - e.z) * side.z;
    vec3 lead = e + w * dir + vec3(0.0f, 0.3f * (nb.y - e.y), 0.0f);
    if (std::fabs(across) > kLeadInAcross) {
      // On the circle that touches the trunk's axis at the end and runs
      // through the neighbour, w along it: on the axis itself the spline
      // would come in at an angle and bend over and back to meet it. The
      // handle mirrors it across the end, which keeps the tangent there on
      // the axis.
      const float radius = (along * along + across * across) / (2.0f * across);
      const float angle = w / std::fabs(radius);
      const vec3 forth = dir * (std::fabs(radius) * std::sin(angle));
      const vec3 over = side * (radius * (1.0f - std::cos(angle)));
      lead = e + forth + over;
      lead.y = e.y + 0.3f * (nb.y - e.y);
      vec3& handle = atStart ? handleA : handleB;
      if (atStart ? hasA : hasB) handle = vec3(e.x, handle.y, e.z) - forth + over;
    }
    poly.insert(atStart ? poly.begin() + 1 : poly.end() - 1, lead);
  }

  // Where the road shares its tangent with the one road beyond, it keeps a
  // radius no smaller than its wider side's reach, so no lane border there
  // folds back on itself.
  float joinRadius[2] = {0.0f, 0.0f};
  float polyLength = 0.0f;
  for (size_t i = 1; i < poly.size(); ++i) polyLength += glm::length(poly[i] - poly[i - 1]);
  for (int end = 0; end < 2; ++end) {
    const Node* node = findNode(end == 0 ? road.a : road.b);
    if (!node || node->split || !(end == 0 ? hasA : hasB)) continue;
    const float s = end == 0 ? 0.0f : polyLength;
    const int32_t last = int32_t(road.profile.lanes.size());
    joinRadius[end] = std::max({-road.profile.boundary(0), road.profile.boundary(last),
                                -road.profile.boundaryAt(0, s), road.profile.boundaryAt(last, s)});
  }
  RoadCurve curve = sampleCurve(poly, hasA ? &handleA : nullptr, hasB ? &handleB : nullptr,
                                joinRadius[0], joinRadius[1]);
  flattenJunctionApproaches(curve, road, reach);
  bankCurve(curve, road);
  return curve;
}

void Network::flattenJunctionApproaches(RoadCurve& curve, const Road& road,
                                        const NodeReachTable* reach) const {
  // A length that is no finite number (nodes at NaN or far out) has no
  // approach to flatten.
  if (curve.frames.size() < 2 || !(curve.length >= 4.0f) || !std::isfinite(curve.length)) return;
  const float L = curve.length;

  struct End {
    bool active = false;
    float flat = 0.0f, ramp = 0.0f, grade = 0.0f, y0 = 0.0f;
  };
  End ends[2];
  for (int e = 0; e < 2; ++e) {
    const bool atStart = e == 0;
    const Node* node = findNode(atStart ? road.a : road.b);
    if (!node || node->split) continue;
    const NodeReach at = reachOf(*this, node->id, reach);
    const int32_t count = at.through;
    const float h = at.halfWidth;
    if (count < 3 && node->control != ControlRoundabout) continue;
    End& end = ends[e];
    end.flat = std::min(h + 4.0f, L / 2.0f);
    end.ramp = std::min(std::max(0.45f * L - end.flat, 2.0f), std::max(1.5f * end.flat, 6.0f));
    const CurveFrame f = curve.frameAt(atStart ? end.flat : L - end.flat);
    const float g = (f.pos.y - node->pos.y) / std::max(end.flat, 0.001f);
    end.grade = std::clamp(g, -kMaxJunctionGrade, kMaxJunctionGrade);
    end.y0 = node->pos.y;
    end.active = std::fabs(g - end.grade) > 0.001f;
  }
  if (!ends[0].active && !ends[1].active) return;

  std::vector<float> ds;
  for (const CurveFrame& f : curve.frames) ds.push_back(f.s);
  for (int e = 0; e < 2; ++e) {
    if (!ends[e].active) continue;
    for (int32_t d = 0; float(d) <= ends[e].flat + ends[e].ramp && d <= kMaxRoadSteps; ++d)
      ds.push_back(e == 0 ? float(d) : L - float(d));
  }
  sortDistances(ds);

  std::vector<CurveFrame> frames;
  frames.reserve(ds.size());
  for (float d : ds) frames.push_back(curve.frameAt(std::clamp(d, 0.0f, L)));

  for (int e = 0; e < 2; ++e) {
    const End& end = ends[e];
    if (!end.active) continue;
    for (CurveFrame& f : frames) {
      const float d = e == 0 ? f.s : L - f.s;
      if (!(d < end.flat + end.ramp)) continue;
      const float q = d > end.flat ? (d - end.flat) / end.ramp : 0.0f;
      const float w = (3.0f - 2.0f * q) * q * q;
      f.pos.y = (end.y0 + d * end.grade) * (1.0f - w) + w * f.pos.y;
    }
  }

  const size_t n = frames.size();
  std::vector<vec3> tangents(n);
  for (size_t i = 0; i < n; ++i) {
    const vec3 d = frames[std::min(i + 1, n - 1)].pos - frames[i > 0 ? i - 1 : 0].pos;
    const float len = glm::length(d);
    tangents[i] = len > 1e-6f ? d / len : frames[i].tangent;
  }
  // An end left as it was keeps its tangent: the road beyond a node it runs
  // through shares it, and a chord's direction would put a kink there.
  if (!ends[0].active) tangents.front() = curve.frames.front().tangent;
  if (!ends[1].active) tangents.back() = curve.frames.back().tangent;
  float s = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) s += glm::length(frames[i].pos - frames[i - 1].pos);
    frames[i].s = s;
    frames[i].tangent = tangents[i];
  }
  curve.frames = std::move(frames);
  curve.length = s;
}

void Network::bankCurve(RoadCurve& curve, const Road& road) const {
  // Modes other than automatic and fixed (only reachable in memory) stay level.
  if (road.bankMode != BankAutomatic && road.bankMode != BankFixed) return;
  if (curve.frames.size() < 2 || !(curve.length >= 1.0f) || !std::isfinite(curve.length)) return;
  const float L = curve.length;

  std::vector<float> ds;
  for (const CurveFrame& f : curve.frames) ds.push_back(f.s);
  for (int32_t k = 0; 2.0f * float(k) < L && k < kMaxRoadSteps; ++k) ds.push_back(2.0f * float(k));
  sortDistances(ds);
  std::vector<CurveFrame> frames;
  frames.reserve(ds.size());
  for (float d : ds) frames.push_back(curve.frameAt(std::clamp(d, 0.0f, L)));
  const size_t n = frames.size();

  const float v = road.designSpeed() / 3.6f;
  const float eMax = std::max(0.0f, road.bankMax) / 100.0f;
  auto superelevation = [&](float k) { return -std::clamp(v * v * k / kGravity2, -eMax, eMax); };
  const float fixed = std::clamp(road.bank, -15.0f, 15.0f) / 100.0f;

  std::vector<float> e(n, fixed);
  if (road.bankMode == BankAutomatic) {
    std::vector<float> k(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
      const CurveFrame& from = frames[i > 0 ? i - 1 : 0];
      const CurveFrame& to = frames[std::min(i + 1, n - 1)];
      const float ds = to.s - from.s;
      if (ds < 0.001f) continue;
      const vec3 p = from.tangent, q = to.tangent;
      k[i] = std::atan2(p.x * q.z - p.z * q.x, p.x * q.x + p.z * q.z) / ds;
    }
    size_t lo = 0, hi = 0;  // window [lo, hi) of frames within kBankWindow of frame i
    for (size_t i = 0; i < n; ++i) {
      while (frames[i].s - frames[lo].s > kBankWindow) ++lo;
      if (hi < i + 1) hi = i + 1;
      while (hi < n && frames[hi].s - frames[i].s <= kBankWindow) ++hi;
      float sum = 0.0f;
      for (size_t j = lo; j < hi; ++j) sum += k[j];
      e[i] = superelevation(sum / float(hi - lo));
    }
  }

  // End values: level at junctions, dead ends and splits; carried on where
  // the road continues into one banked the same way.
  const std::vector<vec3> ownPoly = controlPolygon(road);
  const float A = std::min(0.4f * L, 30.0f);
  for (int end = 0; end < 2; ++end) {
    const bool atStart = end == 0;
    const uint32_t id = atStart ? road.a : road.b;
    const Node* node = findNode(id);
    float E = 0.0f;
    if (node && !node->split && nodeDegree(id) == 2) {
      const Road* F = nullptr;
      for (uint32_t rid : roadsAtNode(id))
        if (rid != road.id)
          if (const Road* r = findRoad(rid)) F = r;
      if (F && road.bankMode == BankAutomatic && F->bankMode == BankAutomatic) {
        const vec3 o = pointNextTo(ownPoly, atStart);
        const vec3 f = pointNextTo(controlPolygon(*F), F->a == id);
        const vec3 before = atStart ? f : o;
        const vec3 after = atStart ? o : f;
        const vec2 in(node->pos.x - before.x, node->pos.z - before.z);
        const vec2 out(after.x - node->pos.x, after.z - node->pos.z);
        const float inLen = glm::length(in), outLen = glm::length(out);
        if (inLen > 0.001f && outLen > 0.001f) {
          // vec2.y holds plan z.
          const float angle = std::atan2(out.y * in.x - out.x * in.y, out.y * in.y + out.x * in.x);
          E = superelevation(angle / ((inLen + outLen) / 2.0f));
        }
        const float fv = F->designSpeed() / 3.6f;
        const float fMax = std::max(0.0f, F->bankMax) / 100.0f;
        if (std::fabs(fv - v) > 0.001f || std::fabs(fMax - eMax) > 1e-6f) E = 0.0f;
      } else if (F && road.bankMode == BankFixed && F->bankMode == BankFixed &&
                 std::fabs(F->bank - road.bank) < 0.001f &&
                 ((F->a == id && !atStart) || (F->b == id && atStart))) {
        E = fixed;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      const float d = atStart ? frames[i].s : L - frames[i].s;
      if (!(d < A)) continue;
      const float h = d / std::max(A, 0.001f);
      e[i] = E + (3.0f - 2.0f * h) * h * h * (e[i] - E);
    }
  }

  for (size_t i = 0; i < n; ++i) {
    frames[i].bank = std::atan(e[i]);
    frames[i].lateral = frameLateral(frames[i].tangent, frames[i].bank);
  }
  curve.frames = std::move(frames);
}

}  // namespace tarvane
