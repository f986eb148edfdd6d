// Cubic and arc pieces of a plan view: a cubic through two poses, written
// as a paramPoly3, and arcs chained one after another.

#include "opendrive/odr_curves.h"

#include <cmath>

namespace tarvane {

namespace {

// Turns poses into plan-view pieces, with no state kept between calls. For a cubic, hermite solves
// the coefficients in plan coordinates and cubicGeometry rotates them into the start heading's
// frame and measures the length; geometryPoint undoes that rotation. odrFrameAt supplies poses
// from the map curve, and chainArcs steps a running position and heading through its pieces. The
// interval count must stay even for Simpson's rule.
constexpr int kSimpsonIntervals = 64;

}  // namespace

OHeading headingOf(const OPose& pose) { return {std::cos(pose.hdg), std::sin(pose.hdg)}; }

Cubic2 hermite(const OPose& a, const OPose& b, double T0, double T1) {
  return hermite(a, b, T0, T1, headingOf(a), headingOf(b));
}

Cubic2 hermite(const OPose& a, const OPose& b, double T0, double T1, OHeading ha, OHeading hb) {
  const double Dx = b.x - a.x, Dy = b.y - a.y;
  const double t0x = T0 * ha.cos, t0y = T0 * ha.sin;
  const double t1x = T1 * hb.cos, t1y = T1 * hb.sin;
  // c and d solve b + c + d = D and b + 2c + 3d = t1, the end conditions at p = 1. With D = (10,
  // 0), both headings 0 and T0 = T1 = 10, both vanish and the cubic is a straight at even speed.
  return {a.x,
          a.y,
          t0x,
          t0y,
          3.0 * Dx - 2.0 * t0x - t1x,
          3.0 * Dy - 2.0 * t0y - t1y,
          t0x + t1x - 2.0 * Dx,
          t0y + t1y - 2.0 * Dy};
}

double cubicSpeed(const Cubic2& k, double p) {
  return std::hypot(k.bx + 2.0 * k.cx * p + 3.0 * k.dx * p * p,
                    k.by + 2.0 * k.cy * p + 3.0 * k.dy * p * p);
}

void cubicPoint(const Cubic2& k, double p, double& x, double& y) {
  x = k.x0 + p * (k.bx + p * (k.cx + p * k.dx));
  y = k.y0 + p * (k.by + p * (k.cy + p * k.dy));
}

OGeometry cubicGeometry(const Cubic2& k, double hdg, double length) {
  OGeometry g;
  g.x = k.x0;
  g.y = k.y0;
  g.hdg = hdg;
  const double c = std::cos(g.hdg), s = std::sin(g.hdg);
  auto u = [&](double dx, double dy) { return dx * c + dy * s; };
  auto v = [&](double dx, double dy) { return -dx * s + dy * c; };
  g.bU = u(k.bx, k.by);
  g.bV = v(k.bx, k.by);
  g.cU = u(k.cx, k.cy);
  g.cV = v(k.cx, k.cy);
  g.dU = u(k.dx, k.dy);
  g.dV = v(k.dx, k.dy);
  // A given length of 0 is kept; only a negative one asks for integration.
  if (length >= 0.0) {
    g.length = length;
    return g;
  }
  double sum = 0.0;
  for (int i = 0; i <= kSimpsonIntervals; ++i) {
    // The weights 1, 4, 2, ..., 4, 1 sum to 192, the divisor below, so a constant speed of 10
    // gives length 10.
    const double w = (i == 0 || i == kSimpsonIntervals) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    sum += w * cubicSpeed(k, double(i) / kSimpsonIntervals);
  }
  g.length = sum / (3.0 * kSimpsonIntervals);
  return g;
}

void geometryPoint(const OGeometry& g, double p, double& x, double& y) {
  const double u = g.bU * p + g.cU * p * p + g.dU * p * p * p;
  const double v = g.bV * p + g.cV * p * p + g.dV * p * p * p;
  const double c = std::cos(g.hdg), s = std::sin(g.hdg);
  x = g.x + u * c - v * s;
  y = g.y + u * s + v * c;
}

OPose odrFrameAt(const RoadCurve& curve, double s) {
  const CurveFrame f = curve.frameAt(float(s));
  OPose p;
  p.x = f.pos.x;
  // Height is y on the map, so plan y is the negated z, and the heading negates z to match:
  // tangent (0, 0, -1) gives pi/2.
  p.y = -double(f.pos.z);
  p.z = f.pos.y;
  p.hdg = std::atan2(-double(f.tangent.z), double(f.tangent.x));
  const double run = std::hypot(double(f.tangent.x), double(f.tangent.z));
  // Rise per metre of plan, not of s: tangent (0.6, 0.8, 0) gives 1.33.
  p.slope = run > 1e-6 ? double(f.tangent.y) / run : 0.0;
  return p;
}

OPose shiftPoseLeft(const OPose& pose, double d) {
  OPose p = pose;
  // A negative d moves right; heading, height and slope stay.
  p.x = pose.x - std::sin(pose.hdg) * d;
  p.y = pose.y + std::cos(pose.hdg) * d;
  return p;
}

OGeometry paramPoly3Between(const OPose& a, const OPose& b, double T) {
  return cubicGeometry(hermite(a, b, T, T), a.hdg);
}

std::vector<OGeometry> chainArcs(const OPose& a, const double lengths[3],
                                 const double curvatures[3], OPose& end) {
  std::vector<OGeometry> path;
  path.reserve(3);
  double x = a.x, y = a.y, h = a.hdg;
  // The sine and cosine of the heading so far: each piece starts where the
  // last one turned to, and the connection search chains arcs by the
  // thousand.
  double sinH = std::sin(h), cosH = std::cos(h);
  for (int i = 0; i < 3; ++i) {
    // Negative lengths are dropped too, so the path can hold fewer than three pieces or none.
    if (lengths[i] < 1e-9) continue;
    OGeometry g;
    g.x = x;
    g.y = y;
    g.hdg = h;
    g.length = lengths[i];
    g.isArc = true;
    g.curvature = curvatures[i];
    if (g.curvature == 0.0) {
      x += g.length * cosH;
      y += g.length * sinH;
    } else {
      const double h1 = h + g.curvature * g.length;
      const double sin1 = std::sin(h1), cos1 = std::cos(h1);
      // From heading 0, curvature 0.1 over 15.708 m turns to pi/2 and moves x and y by 10 each.
      x += (sin1 - sinH) / g.curvature;
      y -= (cos1 - cosH) / g.curvature;
      h = h1;
      sinH = sin1;
      cosH = cos1;
    }
    path.push_back(g);
  }
  // Height and slope carry over from a; the heading is not wrapped to one turn.
  end = a;
  end.x = x;
  end.y = y;
  end.hdg = h;
  return path;
}

}  // namespace tarvane
