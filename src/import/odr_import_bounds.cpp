// What a road can be: how steep, how long in plan against the file's
// length, how sharp it bends and how far it turns.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "import/odr_import_work.h"
#include "model/height_bound.h"

namespace tarvane::odrimport {

namespace {

// A map road climbs at most twice as far as it runs in plan (a mean grade
// of 200 %, far past any road's), over at least kMinClimbRun: beyond it the
// road's length, and the piers, meshes and exports laid along it, would
// grow with its heights instead of its plan.
constexpr double kMaxMeanGrade = 2.0;
constexpr double kMinClimbRun = 2.0;
// Nor does its line run in plan more than kMaxPlanStretch times the file's
// length of the road, and kPlanReach more to reach the nodes of its ends
// (a junction's lies amid the ends of its roads): lanes whose widths grow
// to thousands of kilometres would make it so.
constexpr double kMaxPlanStretch = 4.0;
constexpr double kPlanReach = 1000.0;
// A bend sharper than a 1 m radius is no road's, nor one piece of a line
// that turns more than a full circle, whatever its kind: the reader's
// spirals cost in proportion to their turn at every point asked, and a
// road's samples, piers and meshes grow with the turn too. A millionth of
// the circle more is a written length's rounding.
constexpr double kMaxCurvature = 1.0;
constexpr double kMaxTurn = 2.0 * kPiD;
constexpr double kTurnSlack = 1e-6;
// Nor does a map hold a point further than this from its origin (6 cm of
// single precision there).
constexpr double kMaxMapReach = 1e6;
// A cubic's sharpest bend is measured over a run of kSharpRun, sampled
// kSharpStep apart.
constexpr double kSharpRun = 1.0;
constexpr double kSharpStep = 0.05;
// A curve that, at its pace at some point, would move less than this over
// its whole range stands still there: at a cusp, where it turns at once, or
// where its direction is not known.
constexpr double kStillReach = 1e-6;

// A figure rounded to a tenth, without the exponent %g would give it.
std::string tenths(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.12g", std::round(v * 10.0) / 10.0);
  return text;
}

// v and the bound it was compared with, each rounded to as few decimals
// (from the given number to six) as tell them apart, so that a value just past a bound
// does not read as the bound itself.
std::pair<std::string, std::string> apart(double v, double bound, int decimals = 1) {
  double scale = std::pow(10.0, decimals);
  for (int i = decimals; i < 6 && std::round(v * scale) == std::round(bound * scale); ++i)
    scale *= 10.0;
  auto text = [&](double x) {
    char out[48];
    std::snprintf(out, sizeof out, "%.12g", std::round(x * scale) / scale);
    return std::string(out);
  };
  return {text(v), text(bound)};
}

// A figure to six digits.
std::string sixDigits(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// A polynomial c[0] + c[1] x + ..., as short as its top non-zero term.
using Poly = std::vector<double>;

double valueAt(const Poly& c, double x) {
  double v = 0.0;
  for (size_t i = c.size(); i-- > 0;) v = v * x + c[i];
  return v;
}

Poly derivative(const Poly& c) {
  Poly d;
  for (size_t i = 1; i < c.size(); ++i) d.push_back(double(i) * c[i]);
  return d;
}

Poly times(const Poly& a, const Poly& b) {
  if (a.empty() || b.empty()) return {};
  Poly out(a.size() + b.size() - 1, 0.0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  return out;
}

Poly plus(Poly a, const Poly& b, double f = 1.0) {
  a.resize(std::max(a.size(), b.size()), 0.0);
  for (size_t i = 0; i < b.size(); ++i) a[i] += f * b[i];
  return a;
}

// The real roots of c within [lo, hi], appended to out: between the roots
// of its derivative it runs one way, so each piece holds at most one, found
// by halving.
void rootsIn(Poly c, double lo, double hi, std::vector<double>& out) {
  while (!c.empty() && c.back() == 0.0) c.pop_back();
  if (c.size() < 2) return;
  std::vector<double> stops{lo};
  rootsIn(derivative(c), lo, hi, stops);
  stops.push_back(hi);
  std::sort(stops.begin(), stops.end());
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    double a = stops[i], b = stops[i + 1];
    double fa = valueAt(c, a);
    const double fb = valueAt(c, b);
    if (fa == 0.0) out.push_back(a);
    if (fa == 0.0 || fb == 0.0 || (fa < 0.0) == (fb < 0.0)) continue;
    for (int k = 0; k < 200 && a < b; ++k) {
      const double m = 0.5 * (a + b);
      if (m <= a || m >= b) break;
      const double fm = valueAt(c, m);
      if ((fm < 0.0) == (fa < 0.0)) {
        a = m;
        fa = fm;
      } else {
        b = m;
      }
    }
    out.push_back(0.5 * (a + b));
  }
  if (valueAt(c, hi) == 0.0) out.push_back(hi);
}

// How a curve (u(p), v(p)) of cubics, of the given length, bends over p in
// [0, end]: its sharpest curvature (over a metre), how far it turns, and where it stands still (NaN
// when it never does).
struct CurveBend {
  double curvature = 0.0;
  double turn = 0.0;
  double stillAt = std::numeric_limits<double>::quiet_NaN();
};

CurveBend cubicBend(const Poly& u, const Poly& v, double end, double length) {
  CurveBend out;
  if (!(end > 0.0)) return out;
  const Poly du = derivative(u), dv = derivative(v);
  const Poly ddu = derivative(du), ddv = derivative(dv);
  // Curvature N / S^1.5: N how fast the direction turns, S the speed squared.
  const Poly n = plus(times(du, ddv), times(dv, ddu), -1.0);
  const Poly speed = plus(times(du, du), times(dv, dv));
  const Poly halfSlope = plus(times(du, ddu), times(dv, ddv));  // S' / 2
  // The speed is least at an end or where it stops falling.
  std::vector<double> at{0.0, end};
  rootsIn(halfSlope, 0.0, end, at);
  // A straight line whose pace alone runs down to nothing at an end keeps
  // its direction; anywhere else a curve that stands still may turn back.
  const bool straight = std::all_of(n.begin(), n.end(), [](double c) { return c == 0.0; });
  for (const double p : at)
    if (!(std::sqrt(valueAt(speed, p)) * end > kStillReach) &&
        !(straight && (p == 0.0 || p == end))) {
      out.stillAt = p;
      break;
    }
  if (straight && std::isnan(out.stillAt)) return out;
  if (!std::isnan(out.stillAt)) {
    out.curvature = std::numeric_limits<double>::infinity();
    return out;
  }
  // The sharpest bend: how far it turns within its sharpest metre. A cubic's
  // curvature at a point may spike where a converter rounds a street
  // corner (half a metre of radius over a metre or two), which no road's
  // samples see; over a metre it is what the road turns.
  // Counted in double first: a length of 1e20 is no 64-bit count.
  const double wanted = std::ceil(length / kSharpStep);
  const int64_t samples = !(wanted > 256.0) ? 256 : wanted < 20000.0 ? int64_t(wanted) : 20000;
  std::vector<double> along(size_t(samples) + 1, 0.0), turned(size_t(samples) + 1, 0.0);
  double atU = valueAt(u, 0.0), atV = valueAt(v, 0.0);
  double h = std::atan2(valueAt(dv, 0.0), valueAt(du, 0.0));
  for (int64_t i = 1; i <= samples; ++i) {
    const double p = end * double(i) / double(samples);
    const double nextU = valueAt(u, p), nextV = valueAt(v, p);
    const double h1 = std::atan2(valueAt(dv, p), valueAt(du, p));
    along[size_t(i)] = along[size_t(i - 1)] + std::hypot(nextU - atU, nextV - atV);
    turned[size_t(i)] = turned[size_t(i - 1)] + std::fabs(std::remainder(h1 - h, 2.0 * kPiD));
    atU = nextU;
    atV = nextV;
    h = h1;
  }
  // Over every run of samples within a metre, and every step longer.
  for (size_t i = 0, j = 0; j < along.size(); ++j) {
    while (along[j] - along[i] > kSharpRun && i + 1 < j) ++i;
    const double k = (turned[j] - turned[i]) / std::max(along[j] - along[i], kSharpRun);
    if (!(k <= out.curvature)) out.curvature = k;  // NaN is kept
  }
  // The direction runs one way between the roots of N; each such piece is
  // walked in steps short enough that none turns half a circle.
  std::vector<double> stops{0.0, end};
  rootsIn(n, 0.0, end, stops);
  std::sort(stops.begin(), stops.end());
  auto heading = [&](double p) { return std::atan2(valueAt(dv, p), valueAt(du, p)); };
  constexpr int kSteps = 64;
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    double h = heading(stops[i]);
    for (int j = 1; j <= kSteps; ++j) {
      const double h1 = heading(stops[i] + (stops[i + 1] - stops[i]) * j / kSteps);
      out.turn += std::fabs(std::remainder(h1 - h, 2.0 * kPiD));
      h = h1;
    }
  }
  return out;
}

// The bend of one piece of the reference line.
CurveBend geometryBend(const XodrGeometry& g) {
  CurveBend out;
  switch (g.kind) {
    case XodrGeometryKind::Line:
      break;
    case XodrGeometryKind::Arc:
      out.curvature = g.curvature;
      out.turn = std::fabs(g.curvature) * g.length;
      break;
    case XodrGeometryKind::Spiral: {
      out.curvature = std::fabs(g.curvStart) > std::fabs(g.curvEnd) ? g.curvStart : g.curvEnd;
      // How far it turns either way: the curvature runs evenly from start
      // to end, through 0 when their signs differ.
      const double a = std::fabs(g.curvStart), b = std::fabs(g.curvEnd);
      out.turn = (g.curvStart < 0.0) == (g.curvEnd < 0.0)
                     ? 0.5 * (a + b) * g.length
                     : 0.5 * (a * a + b * b) / (a + b) * g.length;
      break;
    }
    case XodrGeometryKind::Poly3: {
      // v(u) over u from 0 to where the curve's length runs out.
      const XodrPose end = geometryPose(g, g.length);
      const double u = (end.x - g.x) * std::cos(g.hdg) + (end.y - g.y) * std::sin(g.hdg);
      out = cubicBend({0.0, 1.0}, {g.a, g.b, g.c, g.d}, std::max(u, 0.0), g.length);
      break;
    }
    case XodrGeometryKind::ParamPoly3:
      out = cubicBend({g.aU, g.bU, g.cU, g.dU}, {g.aV, g.bV, g.cV, g.dV},
                      g.normalized ? 1.0 : g.length, g.length);
      break;
  }
  return out;
}

}  // namespace

// Why the map road's line, from node to node through its points, is no
// road's: too long in plan for the file's length, or too steep; empty when
// it is a road's.
std::string lineBeyondBounds(double length, vec3 from, const vec3* first, const vec3* last,
                             vec3 to) {
  double climb = 0.0, plan = 0.0;
  vec3 at = from;
  auto step = [&](vec3 p) {
    climb += std::fabs(double(p.y) - double(at.y));
    plan += std::hypot(double(p.x) - double(at.x), double(p.z) - double(at.z));
    at = p;
  };
  for (const vec3* p = first; p != last; ++p) step(*p);
  step(to);
  if (!(plan <= kMaxPlanStretch * length + kPlanReach))
    return "its line runs " + tenths(plan) + " m in plan on " + tenths(length) + " m of road";
  const double most = kMaxMeanGrade * std::max(plan, kMinClimbRun);
  if (!(climb <= most)) {
    const auto [climbText, mostText] = apart(climb, most);
    if (plan >= kMinClimbRun)
      return "climbs " + climbText + " m over " + tenths(plan) +
             " m: steeper than a grade of 200 %";
    // Over a short run the climb is compared with what the least run allows.
    return "climbs " + climbText + " m over " + apart(plan, kMinClimbRun).first +
           " m: more than the " + mostText + " m of a grade of 200 % over at least 2 m";
  }
  return "";
}

// Why the road's reference line bends sharper or turns further than a
// road can; empty when it does not.
std::string curvatureBeyondBound(const XodrRoad& road) {
  for (const XodrGeometry& g : road.geometries) {
    const CurveBend bend = geometryBend(g);
    const std::string kind = xodrGeometryName(g.kind);
    if (!std::isnan(bend.stillAt))
      return "a " + kind + " stands still at p " + sixDigits(bend.stillAt) +
             ": a cusp, where it turns at once";
    if (!(std::fabs(bend.curvature) <= kMaxCurvature))  // NaN is refused
      return "curvature " +
             apart(bend.curvature, std::copysign(kMaxCurvature, bend.curvature), 3).first +
             " /m is beyond \u00b11 /m";
    if (!(bend.turn <= kMaxTurn * (1.0 + kTurnSlack))) {
      const auto [turn, circle] = apart(bend.turn, kMaxTurn, 3);
      return std::string(g.kind == XodrGeometryKind::Arc ? "an " : "a ") + kind + " turns " + turn +
             " rad, more than a full circle (" + circle + " rad)";
    }
  }
  return "";
}

std::string laneHeightBeyondBound(const XodrLaneSection& section) {
  for (const XodrLane& lane : section.lanes)
    if (!lane.heights.empty() && !(std::fabs(lane.heights[0].inner) <= kMaxOdrHeight))
      return "lane " + std::to_string(lane.id) + ": " + heightBeyondText(lane.heights[0].inner);
  return "";
}

std::string pointBeyondReach(const XodrPoint& p) {
  const double reach = std::max(std::fabs(p.x), std::fabs(p.y));
  if (!(reach > kMaxMapReach)) return "";
  return "lies " + placeText(reach) + " m from the map's origin, beyond " +
         placeText(kMaxMapReach) + " m";
}

}  // namespace tarvane::odrimport
