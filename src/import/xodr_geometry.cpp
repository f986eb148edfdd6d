// The reference line: the five planView geometry kinds.

#include <algorithm>
#include <cmath>

#include "import/xodr_map.h"

namespace tarvane {

namespace {

// Five-point Gauss-Legendre on [-1, 1].
constexpr double kGaussX[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                               0.9061798459386640};
constexpr double kGaussW[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                               0.4786286704993665, 0.2369268850561891};
// Heading change per integration step: with five Gauss points the error of a
// step is far below 1e-9 of its length at this turn.
constexpr double kStepTurn = 0.3;
constexpr double kMaxStepLength = 10.0;
// Bounds the work of absurd geometries (curvatures of 1e300): they lose
// accuracy instead of hanging the reader's caller.
constexpr int64_t kMaxSteps = 20000;

int64_t steps(double length, double turn) {
  const double n = std::max(length / kMaxStepLength, turn / kStepTurn);
  if (!(n < double(kMaxSteps))) return kMaxSteps;
  return std::max<int64_t>(1, int64_t(std::ceil(n)));
}

// Integral of f over 0..b in n equal steps.
template <typename F>
double integrate(F f, double b, int64_t n) {
  const double h = b / double(n);
  double sum = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const double mid = (double(i) + 0.5) * h;
    for (int k = 0; k < 5; ++k) sum += kGaussW[k] * f(mid + 0.5 * h * kGaussX[k]);
  }
  return sum * 0.5 * h;
}

// sin(x) / x without the cancellation near 0.
double sinc(double x) {
  if (std::fabs(x) < 1e-4) return 1.0 - x * x / 6.0;
  return std::sin(x) / x;
}

XodrPose local(const XodrGeometry& g, double u, double v, double turn) {
  const double c = std::cos(g.hdg), s = std::sin(g.hdg);
  return {g.x + c * u - s * v, g.y + s * u + c * v, g.hdg + turn};
}

XodrPose spiral(const XodrGeometry& g, double ds) {
  const double rate = g.length > 0.0 ? (g.curvEnd - g.curvStart) / g.length : 0.0;
  auto heading = [&](double u) { return g.hdg + g.curvStart * u + 0.5 * rate * u * u; };
  const double maxCurvature = std::max(std::fabs(g.curvStart), std::fabs(g.curvStart + rate * ds));
  // Steps by the turn alone: five Gauss points hold along a gentle stretch
  // of any length, and steps by length would make every point of a long
  // spiral cost its length again.
  const int64_t n = steps(0.0, maxCurvature * ds);
  const double x = integrate([&](double u) { return std::cos(heading(u)); }, ds, n);
  const double y = integrate([&](double u) { return std::sin(heading(u)); }, ds, n);
  return {g.x + x, g.y + y, heading(ds)};
}

double poly3Slope(const XodrGeometry& g, double u) { return g.b + (2.0 * g.c + 3.0 * g.d * u) * u; }

// Arc length of the poly3 from u = 0 to u.
double poly3Arc(const XodrGeometry& g, double u) {
  const double turn = std::fabs(std::atan(poly3Slope(g, u)) - std::atan(poly3Slope(g, 0.0)));
  const int64_t n = std::min<int64_t>(steps(std::fabs(u), turn) * 2, kMaxSteps);
  return integrate(
      [&](double x) {
        const double d = poly3Slope(g, x);
        return std::sqrt(1.0 + d * d);
      },
      u, n);
}

XodrPose poly3(const XodrGeometry& g, double ds) {
  // Newton on the arc length: it only grows with u, and from u = ds it
  // converges in a few steps for any road-like curve.
  double u = ds;
  for (int i = 0; i < 50; ++i) {
    const double slope = poly3Slope(g, u);
    const double step = (poly3Arc(g, u) - ds) / std::sqrt(1.0 + slope * slope);
    if (!std::isfinite(step)) break;
    u -= step;
    if (std::fabs(step) < 1e-10) break;
  }
  const double v = g.a + (g.b + (g.c + g.d * u) * u) * u;
  return local(g, u, v, std::atan(poly3Slope(g, u)));
}

XodrPose paramPoly3(const XodrGeometry& g, double ds) {
  double p = ds;
  if (g.normalized) p = g.length > 0.0 ? ds / g.length : 0.0;
  const double u = g.aU + (g.bU + (g.cU + g.dU * p) * p) * p;
  const double v = g.aV + (g.bV + (g.cV + g.dV * p) * p) * p;
  const double du = g.bU + (2.0 * g.cU + 3.0 * g.dU * p) * p;
  const double dv = g.bV + (2.0 * g.cV + 3.0 * g.dV * p) * p;
  // A curve standing still at p keeps the start heading.
  const double turn = du == 0.0 && dv == 0.0 ? 0.0 : std::atan2(dv, du);
  return local(g, u, v, turn);
}

}  // namespace

XodrPose geometryPose(const XodrGeometry& g, double ds) {
  ds = std::clamp(ds, 0.0, std::max(g.length, 0.0));
  switch (g.kind) {
    case XodrGeometryKind::Line:
      return local(g, ds, 0.0, 0.0);
    case XodrGeometryKind::Arc: {
      // The chord from the start, half the turn off the start heading.
      const double half = 0.5 * g.curvature * ds;
      const double chord = ds * sinc(half);
      return {g.x + chord * std::cos(g.hdg + half), g.y + chord * std::sin(g.hdg + half),
              g.hdg + g.curvature * ds};
    }
    case XodrGeometryKind::Spiral:
      return spiral(g, ds);
    case XodrGeometryKind::Poly3:
      return poly3(g, ds);
    case XodrGeometryKind::ParamPoly3:
      return paramPoly3(g, ds);
  }
  return {g.x, g.y, g.hdg};
}

XodrPose referencePose(const XodrRoad& road, double s) {
  if (road.geometries.empty()) return {};
  s = std::clamp(s, 0.0, std::max(road.length, 0.0));
  auto it = std::upper_bound(road.geometries.begin(), road.geometries.end(), s,
                             [](double v, const XodrGeometry& g) { return v < g.s; });
  if (it != road.geometries.begin()) --it;
  return geometryPose(*it, s - it->s);
}

}  // namespace tarvane
