#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <random>
#include <string>
#include <vector>

#include "model/road_curve.h"

using namespace tarvane;

namespace {

// The sampling of road curves as it first shipped, kept verbatim as the
// reference: faster sampling must give the very same bits.
namespace reference {

constexpr float kDenseStep = 0.2f;          // metres between dense spline samples
constexpr int kMinSteps = 4;                // per polygon segment
constexpr int kMaxSteps = 4000;             // per polygon segment, bounds the work on long segments
constexpr float kMaxFrameGap = 12.0f;       // a frame at least this often on straight roads
constexpr float kTurnKeep = 0.02094395f;    // 1.2 degrees of heading between kept frames
constexpr float kPitchKeep = 0.004363323f;  // 0.25 degrees of pitch between kept frames
constexpr float kSamePoint = 0.001f;        // polygon points this close count as one

// Inner points next to an end within kSamePoint of it merge into it; other
// coincident points stay.
std::vector<vec3> distinctPolygon(const std::vector<vec3>& poly) {
  if (poly.size() < 3) return poly;
  size_t from = 1, to = poly.size() - 1;
  while (from < to && glm::length(poly[from] - poly.front()) < kSamePoint) ++from;
  while (to > from && glm::length(poly[to - 1] - poly.back()) < kSamePoint) --to;
  std::vector<vec3> out = {poly.front()};
  out.insert(out.end(), poly.begin() + ptrdiff_t(from), poly.begin() + ptrdiff_t(to));
  out.push_back(poly.back());
  return out;
}

using Lanes4f = float __attribute__((vector_size(16)));
using Lanes4d = double __attribute__((vector_size(32)));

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

  // at() of four u strictly between 0 and 1; out holds x, y and z.
  void at4(const Lanes4f& u, Lanes4f (&out)[3]) const {
    const Lanes4f t = t1 + (t2 - t1) * u;
    for (int c = 0; c < 3; ++c) {
      const Lanes4f a1 = ((t1 - t) * p0[c] + (t - t0) * p1[c]) / (t1 - t0);
      const Lanes4f a2 = ((t2 - t) * p1[c] + (t - t1) * p2[c]) / (t2 - t1);
      const Lanes4f a3 = ((t3 - t) * p2[c] + (t - t2) * p3[c]) / (t3 - t2);
      const Lanes4f b1 = ((t2 - t) * a1 + (t - t0) * a2) / (t2 - t0);
      const Lanes4f b2 = ((t3 - t) * a2 + (t - t1) * a3) / (t3 - t1);
      out[c] = ((t2 - t) * b1 + (t - t1) * b2) / (t2 - t1);
    }
  }
};

// The direction of the same segment's derivative, worked out in double from
// the points relative to p1: differences of float points lose more bits the
// further the road lies from the origin, and two roads through a node would
// then disagree.
class CatmullRomSlope {
 public:
  CatmullRomSlope(vec3 p0, vec3 p1, vec3 p2, vec3 p3) {
    const glm::dvec3 origin(p1);
    q0_ = glm::dvec3(p0) - origin;
    q2_ = glm::dvec3(p2) - origin;
    const glm::dvec3 q3 = glm::dvec3(p3) - origin;
    auto knot = [](glm::dvec3 d) { return std::max(0.001, std::sqrt(glm::length(d))); };
    t1_ = knot(q0_);
    t2_ = t1_ + knot(q2_);
    t3_ = t2_ + knot(q3 - q2_);
    d1_ = -q0_ / t1_;
    d2_ = q2_ / (t2_ - t1_);
    d3_ = (q3 - q2_) / (t3_ - t2_);
    inv02_ = 1.0 / t2_;
    inv13_ = 1.0 / (t3_ - t1_);
  }

  // Not normalised; in the direction of increasing u.
  glm::dvec3 at(float u) const {
    const double t = t1_ + (t2_ - t1_) * double(u);
    const glm::dvec3 a1 = q0_ + t * d1_;
    const glm::dvec3 a2 = (t - t1_) * d2_;
    const glm::dvec3 a3 = q2_ + (t - t2_) * d3_;
    const glm::dvec3 b1 = ((t2_ - t) * a1 + t * a2) * inv02_;
    const glm::dvec3 b2 = ((t3_ - t) * a2 + (t - t1_) * a3) * inv13_;
    const glm::dvec3 db1 = (a2 - a1 + (t2_ - t) * d1_ + t * d2_) * inv02_;
    const glm::dvec3 db2 = (a3 - a2 + (t3_ - t) * d2_ + (t - t1_) * d3_) * inv13_;
    return b2 - b1 + (t2_ - t) * db1 + (t - t1_) * db2;
  }

  // at() of four u; out holds x, y and z.
  void at4(const Lanes4f& u, Lanes4d (&out)[3]) const {
    const Lanes4d ud = {double(u[0]), double(u[1]), double(u[2]), double(u[3])};
    const Lanes4d t = t1_ + (t2_ - t1_) * ud;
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
  glm::dvec3 q0_, q2_;       // p0 and p2 relative to p1
  double t1_, t2_, t3_;      // knots, t0 = 0
  double inv02_, inv13_;     // 1 / (t2 - t0), 1 / (t3 - t1)
  glm::dvec3 d1_, d2_, d3_;  // slopes of the first interpolation level
};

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

RoadCurve referenceSampleCurve(const std::vector<vec3>& points, const vec3* startHandle,
                               const vec3* endHandle) {
  RoadCurve out;
  const std::vector<vec3> polygon = distinctPolygon(points);
  const size_t n = polygon.size();
  if (n < 2) return out;

  std::vector<vec3> pts;
  std::vector<vec3> tans;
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
    const CatmullRomSlope slope(p0, p1, p2, p3);
    const size_t need = pts.size() + size_t(m) + 1;
    if (pts.capacity() < need) {
      pts.reserve(std::max(need, 2 * pts.capacity()));
      tans.reserve(pts.capacity());
    }

    // Samples j of the segment four at a time: segment.at(u) and the unit
    // slope.at(u) for u = j / m.
    for (int j0 = k == 0 ? 0 : 1; j0 <= m; j0 += 4) {
      const Lanes4f u = Lanes4f{float(j0), float(j0 + 1), float(j0 + 2), float(j0 + 3)} / float(m);
      Lanes4f at[3] = {};
      Lanes4d tan[3] = {};
      Lanes4d tl = {};
      if (spans) {
        segment.at4(u, at);
        slope.at4(u, tan);
        tl = tan[0] * tan[0] + tan[1] * tan[1] + tan[2] * tan[2];
        for (int l = 0; l < 4; ++l) tl[l] = std::sqrt(tl[l]);
        for (int c = 0; c < 3; ++c) tan[c] /= tl;
      }
      for (int l = 0; l < 4 && j0 + l <= m; ++l) {
        const vec3 p = !spans         ? p1
                       : u[l] <= 0.0f ? p1
                       : u[l] >= 1.0f ? p2
                                      : vec3(at[0][l], at[1][l], at[2][l]);
        if (!pts.empty() && glm::length(p - pts.back()) < 1e-4f) continue;
        pts.push_back(p);
        if (!spans) {
          const glm::dvec3 d = glm::dvec3(p2) - glm::dvec3(p1);
          const double dl = glm::length(d);
          tans.push_back(dl > 1e-9 ? vec3(d / dl) : vec3(1.0f, 0.0f, 0.0f));
        } else {
          tans.push_back(tl[l] > 1e-9 ? vec3(float(tan[0][l]), float(tan[1][l]), float(tan[2][l]))
                                      : vec3(1.0f, 0.0f, 0.0f));
        }
      }
    }
  }

  if (pts.size() < 2) {
    // All points coincide: a 1 cm stub along +x keeps every consumer working.
    pts = {polygon[0], polygon[0] + vec3(0.01f, 0.0f, 0.0f)};
    tans = {vec3(1.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f)};
  }

  const size_t count = pts.size();
  std::vector<float> c(count, 0.0f);
  for (size_t i = 1; i < count; ++i) c[i] = c[i - 1] + glm::length(pts[i] - pts[i - 1]);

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
  out.length = c.back();
  return out;
}

}  // namespace reference

// Every field of every frame, compared by its bits.
void expectSameBits(const RoadCurve& got, const RoadCurve& want, const std::string& what) {
  ASSERT_EQ(got.frames.size(), want.frames.size()) << what;
  EXPECT_EQ(std::bit_cast<uint32_t>(got.length), std::bit_cast<uint32_t>(want.length)) << what;
  for (size_t i = 0; i < got.frames.size(); ++i) {
    const CurveFrame& g = got.frames[i];
    const CurveFrame& w = want.frames[i];
    float gf[11] = {g.pos.x,     g.pos.y,     g.pos.z,     g.tangent.x, g.tangent.y, g.tangent.z,
                    g.lateral.x, g.lateral.y, g.lateral.z, g.s,         g.bank};
    float wf[11] = {w.pos.x,     w.pos.y,     w.pos.z,     w.tangent.x, w.tangent.y, w.tangent.z,
                    w.lateral.x, w.lateral.y, w.lateral.z, w.s,         w.bank};
    ASSERT_EQ(std::memcmp(gf, wf, sizeof gf), 0) << what << ", frame " << i;
  }
}

struct Shape {
  const char* name;
  std::vector<vec3> poly;
  std::vector<vec3> handles;  // none, or the start and the end handle
};

// With the handles given as `use` says: bit 0 the start one, bit 1 the end one.
void expectSameAsReference(const Shape& c, int use) {
  const vec3* a = !c.handles.empty() && (use & 1) ? &c.handles[0] : nullptr;
  const vec3* b = !c.handles.empty() && (use & 2) ? &c.handles[1] : nullptr;
  expectSameBits(sampleCurve(c.poly, a, b), reference::referenceSampleCurve(c.poly, a, b),
                 std::string(c.name) + ", handles " + std::to_string(use));
}

}  // namespace

TEST(CurveSamplingBits, EdgeShapesMatchTheReference) {
  const std::vector<Shape> shapes = {
      {"empty", {}, {}},
      {"one point", {{1, 2, 3}}, {}},
      {"coincident", {{4, 0, 4}, {4, 0, 4}, {4, 0, 4}}, {}},
      {"under a tenth of a millimetre", {{0, 0, 0}, {5e-5f, 0, 0}}, {}},
      {"just over a tenth of a millimetre", {{0, 0, 0}, {1.2e-4f, 0, 0}}, {}},
      {"vertical step", {{0, 0, 0}, {0, 3, 0}, {10, 3, 0}}, {}},
      {"vertical road", {{2, 0, 2}, {2, 7, 2}}, {}},
      {"handles", {{0, 0, 0}, {40, 1, 10}}, {{-5, 0, 2}, {45, 2, 20}}},
      {"handle on the node", {{0, 0, 0}, {40, 1, 10}}, {{0, 0, 0.0005f}, {40, 1, 10}}},
      {"hair apart inner points", {{0, 0, 0}, {20, 0, 0}, {20.0005f, 0, 0}, {40, 0, 5}}, {}},
      {"at the step limit", {{0, 0, 0}, {800, 0, 0}}, {}},
      {"past the step limit", {{0, 0, 0}, {3000, 20, 900}}, {}},
      {"far from the origin",
       {{9e4f, 10, -7e4f}, {9.01e4f, 12, -7e4f}, {9.02e4f, 9, -6.99e4f}},
       {}},
      {"hairpin", {{0, 0, 0}, {60, 0, 0}, {60.5f, 0, 30}, {0, 0, 30}}, {}},
      {"back and forth", {{0, 0, 0}, {30, 0, 0}, {0, 0, 0}, {30, 0, 0.1f}}, {}},
      {"huge", {{0, -100, 0}, {1e18f, -100, 0}}, {}},
  };
  for (const Shape& c : shapes)
    for (int use = 0; use < 4; ++use) expectSameAsReference(c, use);
}

// Random polygons with every kind of segment: coincident and near-coincident
// points, sub-millimetre to kilometre segments, vertical steps and handles,
// near the origin and far from it.
TEST(CurveSamplingBits, RandomCurvesMatchTheReference) {
  std::mt19937 rng(20261215);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto direction = [&] {
    const float h = uniform(0.0f, 6.2831853f);
    return vec3(std::cos(h), uniform(-0.3f, 0.3f), std::sin(h));
  };
  for (int k = 0; k < 1500; ++k) {
    const float far = pick(4) == 0 ? 1e5f : 100.0f;
    Shape c{"random", {vec3(uniform(-far, far), uniform(-50, 50), uniform(-far, far))}, {}};
    const int points = 2 + pick(7);
    while (int(c.poly.size()) < points) {
      const vec3 last = c.poly.back();
      // Long segments are rarer: they cost as much as ten others.
      switch (pick(24)) {
        case 0:
          c.poly.push_back(last);
          break;
        case 1:
          c.poly.push_back(last + direction() * uniform(0.0f, 0.003f));
          break;
        case 2:
          c.poly.push_back(last + direction() * uniform(0.003f, 1.0f));
          break;
        case 3:
          c.poly.push_back(last + vec3(0, uniform(-5, 5), 0));
          break;
        case 4:
          c.poly.push_back(last + direction() * uniform(300.0f, 1500.0f));
          break;
        case 5:
        case 6:
        case 7:
          c.poly.push_back(last + direction() * uniform(0.0f, 0.0002f));
          break;
        default:
          c.poly.push_back(last + direction() * uniform(1.0f, 150.0f));
          break;
      }
    }
    for (const vec3 node : {c.poly.front(), c.poly.back()}) {
      const float away = pick(4) == 0 ? uniform(0.0f, 0.002f) : uniform(0.5f, 60.0f);
      c.handles.push_back(node + direction() * away);
    }
    expectSameAsReference(c, pick(4));
    if (HasFatalFailure()) {
      ADD_FAILURE() << "curve " << k;
      return;
    }
  }
}
