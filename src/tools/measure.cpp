/*
 * Computes and words the readings of the ruler, the road readout and the sight check. For the
 * ruler, rulerPolyline appends the pointer's point to the clicked ones, radiusPoints picks three
 * of them, rulerCircle fits a circle in plan, and rulerArc and radiusLabel turn its centre and
 * radius into a curve and a text. Heights are y and the plan is x and z, so a plan point in a vec2
 * keeps z in its y. No state is held between calls.
 */
#include "tools/measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "diag/text_format.h"
#include "model/country.h"
#include "model/design_formulas.h"
#include "model/network.h"

namespace tarvane {

namespace {

constexpr float kMeasurePi = 3.14159265358979f;

}  // namespace

// A plan length of 20 m with a rise of 1 m reads as 20.0 m, +1.0 m, +5.0%; the sign follows the
// order of the points, from a to b.
RulerSegment rulerSegment(vec3 a, vec3 b) {
  RulerSegment seg;
  seg.plan = std::hypot(b.x - a.x, b.z - a.z);
  seg.rise = b.y - a.y;
  // An almost vertical segment has no meaningful grade.
  if (seg.plan > 0.05f)
    seg.label =
        formatText("%.1f m  %+.1f m  %+.1f%%", seg.plan, seg.rise, 100.0 * seg.rise / seg.plan);
  else
    seg.label = formatText("%+.1f m", seg.rise);
  return seg;
}

RulerTotals rulerTotals(const std::vector<vec3>& points) {
  RulerTotals totals;
  for (size_t i = 1; i < points.size(); ++i) {
    const RulerSegment seg = rulerSegment(points[i - 1], points[i]);
    totals.plan += seg.plan;
    // Slope length is summed per segment, so climbs and descents both add to it: 4 m in plan with
    // 3 m of rise or fall counts as 5 m.
    totals.slope += std::sqrt(seg.plan * seg.plan + seg.rise * seg.rise);
  }
  return totals;
}

std::string rulerTotalsLabel(const RulerTotals& totals) {
  return formatText("total %.1f m (%.1f m along the slope)", totals.plan, totals.slope);
}

bool rulerCircle(vec3 a, vec3 b, vec3 c, vec2& centre, float& radius) {
  // Doubles: points a few km apart lose the circle in floats.
  const double xa = a.x, za = a.z, xb = b.x, zb = b.z, xc = c.x, zc = c.z;
  // m is four times the signed area of the triangle in plan, so it nears zero when the points lie
  // in line or two coincide, and the divisions below would blow up. For (10, 0), (0, 10) and (-10,
  // 0) it is 400, with centre (0, 0) and radius 10.
  const double m = 2.0 * ((zc - za) * xb + (za - zb) * xc + (zb - zc) * xa);
  if (std::abs(m) < 1e-4) return false;
  const double qa = xa * xa + za * za, qb = xb * xb + zb * zb, qc = xc * xc + zc * zc;
  const double ux = (qa * (zb - zc) + qb * (zc - za) + qc * (za - zb)) / m;
  const double uz = (qa * (xc - xb) + qb * (xa - xc) + qc * (xb - xa)) / m;
  const double r = std::hypot(xa - ux, za - uz);
  // Written as a negated test so that a NaN radius is refused too. centre and radius are assigned
  // only after this, so a false return leaves them as they were.
  if (!(r < 5000.0)) return false;
  centre = vec2(float(ux), float(uz));
  radius = float(r);
  return true;
}

std::vector<vec3> rulerArc(vec3 a, vec3 b, vec3 c, vec2 centre, float radius) {
  const auto angle = [&](vec3 p) { return std::atan2(p.z - centre.y, p.x - centre.x); };
  // The counter-clockwise angle between two directions, brought into one positive turn because
  // fmod keeps the sign of its input.
  const auto ccw = [](float from, float to) {
    float d = std::fmod(to - from, 2.0f * kMeasurePi);
    return d < 0.0f ? d + 2.0f * kMeasurePi : d;
  };
  // With a at 0, b at 90 and c at 180 degrees the sweep is +180; with b at 270 it lies beyond c,
  // so the sweep becomes 180 - 360 = -180 and runs the other way round.
  const float start = angle(a);
  const float toC = ccw(start, angle(c));
  // The sweep that passes the middle point.
  const float sweep = ccw(start, angle(b)) <= toC ? toC : toC - 2.0f * kMeasurePi;
  std::vector<vec3> arc;
  arc.reserve(49);
  // Both ends are included, giving 49 points, all at one height taken from the middle point.
  for (int32_t i = 0; i <= 48; ++i) {
    const float u = start + sweep * float(i) / 48.0f;
    arc.push_back(
        vec3(centre.x + radius * std::cos(u), b.y + 0.25f, centre.y + radius * std::sin(u)));
  }
  return arc;
}

std::string radiusLabel(float radius) {
  return withSpeedUnit(formatText("radius %.0f m: about %.0f km/h on the flat", radius,
                                  kmhToDisplay(maxSpeedForRadius(radius, 0.0f))));
}

std::vector<vec3> rulerPolyline(const std::vector<vec3>& clicked, bool pointerOnMap, vec3 surface) {
  std::vector<vec3> drawn = clicked;
  if (pointerOnMap && !clicked.empty()) drawn.push_back(surface);
  return drawn;
}

bool radiusPoints(const std::vector<vec3>& clicked, const std::vector<vec3>& drawn, vec3& a,
                  vec3& b, vec3& c) {
  // Once three points are clicked the pointer no longer affects the circle: four clicks use the
  // second to the fourth. With two clicks the pointer's point in drawn serves as the third.
  const std::vector<vec3>& from = clicked.size() >= 3 ? clicked : drawn;
  if (drawn.size() <= 2 || from.size() < 3) return false;
  a = from[from.size() - 3];
  b = from[from.size() - 2];
  c = from[from.size() - 1];
  return true;
}

bool showThirdPointHint(const std::vector<vec3>& clicked, bool pointerOnMap) {
  // With the pointer on the map radiusPoints already has its third point, so the hint would be out
  // of place.
  return clicked.size() == 2 && !pointerOnMap;
}

float tangentGrade(vec3 tangent) {
  // Dividing by the flat length makes the result independent of the tangent's length: (3, 0.2, 4)
  // gives 0.2 / 5 = 0.04. A vertical or zero tangent gives 0.
  const float flat = std::hypot(tangent.x, tangent.z);
  return flat > 1e-4f ? tangent.y / flat : 0.0f;
}

RoadReadout roadReadout(const Road& road, const RoadCurve& curve, float s) {
  RoadReadout out;
  const float length = curve.length;
  // A road shorter than the 4 m the headings need is read at its middle.
  out.s = length >= 4.0f ? std::clamp(s, 2.0f, length - 2.0f) : 0.5f * length;
  const vec3 ta = curve.frameAt(out.s - 2.0f).tangent;
  const vec3 tb = curve.frameAt(out.s + 2.0f).tangent;
  // The difference of two headings can jump by a full turn where atan2 wraps: from 3.1 to -3.1 it
  // is -6.2, which the loops below bring to about 0.08.
  float turn = std::atan2(tb.x, -tb.z) - std::atan2(ta.x, -ta.z);
  while (turn > kMeasurePi) turn -= 2.0f * kMeasurePi;
  while (turn < -kMeasurePi) turn += 2.0f * kMeasurePi;
  // Curvature is the turn over the 4 m between the two samples, so 0.04 rad gives 0.01 and a
  // radius of 100 m. At 1e-4 or less the road counts as straight, and the 1e9 stored then selects
  // the text without a radius.
  const float k = std::abs(turn) / 4.0f;
  out.radius = k > 1e-4f ? 1.0f / k : 1e9f;
  out.grade = tangentGrade(curve.frameAt(out.s).tangent);
  const float lanes = road.maxLaneSpeed();
  out.speed = lanes > 0.0f ? lanes : road.designSpeed();
  // The bank is a percentage and becomes a fraction here; a negative bank counts as none.
  const float e = road.bankMode != BankLevel ? std::max(road.bank, 0.0f) / 100.0f : 0.0f;
  out.pass = out.radius >= minCurveRadius(out.speed, e) &&
             std::abs(out.grade) <= maxGradeForSpeed(out.speed);
  char buffer[160];
  if (out.radius < 1e8f)
    std::snprintf(buffer, sizeof buffer, "road %u: radius %.0f m, grade %+.1f%% (%.0f km/h)",
                  road.id, out.radius, 100.0f * out.grade, kmhToDisplay(out.speed));
  else
    std::snprintf(buffer, sizeof buffer, "road %u: straight, grade %+.1f%% (%.0f km/h)", road.id,
                  100.0f * out.grade, kmhToDisplay(out.speed));
  out.text = withSpeedUnit(buffer);
  return out;
}

std::string sightLabel(const SightCheck& check) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "sees %.0f m%s; stopping from %.0f km/h needs %.0f m",
                check.sight, check.sight >= kSightOpenEnd ? "+" : "", kmhToDisplay(check.speed),
                check.stopping);
  return withSpeedUnit(buffer);
}

bool measureStopKey(bool escape, bool mKey, bool ctrl, int32_t frame, int32_t startFrame) {
  // The frame test keeps the M press of the starting frame from ending the measurement at once;
  // Escape ignores both the frame and Ctrl.
  return escape || (mKey && !ctrl && frame > startFrame);
}

}  // namespace tarvane
