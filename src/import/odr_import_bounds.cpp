// What a road can be: how steep, how long in plan against the file's
// length, how sharp it bends and how far it turns.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "import/odr_import_work.h"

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
// A bend sharper than a 1 m radius is no road's, nor a spiral (a road's
// transition from one bend to another) that turns more than a full circle:
// the reader's spirals cost in proportion to their turn at every point
// asked, and a road's samples grow with the turn too.
constexpr double kMaxCurvature = 1.0;
constexpr double kMaxSpiralTurn = 2.0 * kPiD;

// A figure rounded to a tenth, without the exponent %g would give it.
std::string tenths(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.12g", std::round(v * 10.0) / 10.0);
  return text;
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
  if (!(climb <= kMaxMeanGrade * std::max(plan, kMinClimbRun)))
    return "climbs " + tenths(climb) + " m over " + tenths(plan) +
           " m: steeper than a grade of 200 %";
  return "";
}

// Why the road's reference line bends sharper than a road can; empty when
// it does not.
std::string curvatureBeyondBound(const XodrRoad& road) {
  for (const XodrGeometry& g : road.geometries) {
    double k = 0.0;
    if (g.kind == XodrGeometryKind::Arc) k = g.curvature;
    if (g.kind == XodrGeometryKind::Spiral)
      k = std::fabs(g.curvStart) > std::fabs(g.curvEnd) ? g.curvStart : g.curvEnd;
    if (!(std::fabs(k) <= kMaxCurvature)) {  // NaN is refused
      char number[64];
      const std::to_chars_result r = std::to_chars(number, number + sizeof number, k);
      return "curvature " + std::string(number, r.ptr) + " /m is beyond \u00b11 /m";
    }
    if (g.kind != XodrGeometryKind::Spiral) continue;
    // How far it turns either way: the curvature runs evenly from start to
    // end, through 0 when their signs differ.
    const double a = std::fabs(g.curvStart), b = std::fabs(g.curvEnd);
    const double turn = (g.curvStart < 0.0) == (g.curvEnd < 0.0)
                            ? 0.5 * (a + b) * g.length
                            : 0.5 * (a * a + b * b) / (a + b) * g.length;
    if (turn > kMaxSpiralTurn)
      return "a spiral turns " + tenths(turn) + " rad, more than a full circle";
  }
  return "";
}

}  // namespace tarvane::odrimport
