#include "opendrive/odr_road.h"

#include <algorithm>
#include <cmath>

#include "export/xml_text.h"
#include "opendrive/odr_lanes.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kFitTolerance = 0.02;  // metres in plan
constexpr double kShortestSplit = 1.0;  // pieces this long are taken as they are
constexpr int kSimpsonIntervals = 64;
// Readers place s on a paramPoly3 by share of its length or by arc length;
// connecting roads keep the two this close, in as many pieces as it takes.
constexpr double kEvenSpeedTolerance = 0.005;
constexpr int kMaxEvenPieces = 16;
// Curvature times a lane border's distance from the line is kept below
// this: at 1 the border stands still, beyond it runs backwards.
constexpr double kSafeBend = 0.7;

struct Cubic2 {
  double x0, y0, bx, by, cx, cy, dx, dy;  // P(p) = P0 + b p + c p^2 + d p^3
};

Cubic2 hermite(const OPose& a, const OPose& b, double T0, double T1) {
  const double Dx = b.x - a.x, Dy = b.y - a.y;
  const double t0x = T0 * std::cos(a.hdg), t0y = T0 * std::sin(a.hdg);
  const double t1x = T1 * std::cos(b.hdg), t1y = T1 * std::sin(b.hdg);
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

// The cubic as a paramPoly3 in the frame of the heading; its length by
// Simpson's rule.
OGeometry cubicGeometry(const Cubic2& k, double hdg) {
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
  double sum = 0.0;
  for (int i = 0; i <= kSimpsonIntervals; ++i) {
    const double w = (i == 0 || i == kSimpsonIntervals) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    sum += w * cubicSpeed(k, double(i) / kSimpsonIntervals);
  }
  g.length = sum / (3.0 * kSimpsonIntervals);
  return g;
}

// Arc length at p = i / n, by trapezoids.
std::vector<double> arcTable(const Cubic2& k, int n) {
  std::vector<double> at(size_t(n) + 1, 0.0);
  double last = cubicSpeed(k, 0.0);
  for (int i = 1; i <= n; ++i) {
    const double v = cubicSpeed(k, double(i) / n);
    at[size_t(i)] = at[size_t(i) - 1] + (last + v) / (2.0 * n);
    last = v;
  }
  return at;
}

// How far apart the point at the share p of the length and the point at
// arc length p * length lie, at most, over the cubic.
double evenSpeedError(const Cubic2& k) {
  const int n = 128;
  const std::vector<double> at = arcTable(k, n);
  const double L = at.back();
  double worst = 0.0;
  size_t j = 1;
  for (int i = 1; i < n; ++i) {
    const double want = L * double(i) / n;
    while (j < size_t(n) && at[j] < want) ++j;
    const double a = at[j - 1], b = at[j];
    const double q = (double(j - 1) + (b > a ? (want - a) / (b - a) : 0.0)) / n;
    double x0, y0, x1, y1;
    cubicPoint(k, double(i) / n, x0, y0);
    cubicPoint(k, q, x1, y1);
    worst = std::max(worst, std::hypot(x1 - x0, y1 - y0));
  }
  return worst;
}

// Spread of the speed over the cubic relative to its mean, plus a steep
// cost where a lane border reach0 .. reach1 to the side of it would bend
// tighter than its own distance from the line (there it would run
// backwards) or near that.
double curveCost(const Cubic2& k, double reach0, double reach1) {
  constexpr int n = 32;
  double sum = 0.0, sq = 0.0, worst = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double p = double(i) / n;
    const double dx = k.bx + 2.0 * k.cx * p + 3.0 * k.dx * p * p;
    const double dy = k.by + 2.0 * k.cy * p + 3.0 * k.dy * p * p;
    const double v = std::hypot(dx, dy);
    sum += v;
    sq += v * v;
    const double ddx = 2.0 * k.cx + 6.0 * k.dx * p, ddy = 2.0 * k.cy + 6.0 * k.dy * p;
    const double reach = reach0 + (reach1 - reach0) * p * p * (3.0 - 2.0 * p);
    const double bend = std::fabs(dx * ddy - dy * ddx) * reach;
    worst = std::max(worst, v > 1e-9 ? bend / (v * v * v) : (bend > 0.0 ? 1e9 : 0.0));
  }
  const double mean = sum / (n + 1);
  const double spread = mean > 0.0 ? sq / (n + 1) / (mean * mean) - 1.0 : 0.0;
  const double tight = std::max(worst - kSafeBend, 0.0);
  return spread + 1000.0 * tight * tight;
}

// Plan point of a paramPoly3 at the normalised parameter p.
void geometryPoint(const OGeometry& g, double p, double& x, double& y) {
  const double u = g.bU * p + g.cU * p * p + g.dU * p * p * p;
  const double v = g.bV * p + g.cV * p * p + g.dV * p * p * p;
  const double c = std::cos(g.hdg), s = std::sin(g.hdg);
  x = g.x + u * c - v * s;
  y = g.y + u * s + v * c;
}

void writeSignal(XmlOut& xml, const OSignal& sig) {
  const bool standard = sig.type.size() == 7 && sig.type.compare(0, 4, "1000") == 0;
  xml.open("signal").attr("s", sig.s).attr("t", sig.t).attr("id", sig.id);
  xml.attr("name", sig.name).attr("dynamic", sig.dynamic ? "yes" : "no");
  xml.attr("orientation", sig.orientation).attr("zOffset", sig.zOffset);
  if (standard)
    xml.attr("country", "OpenDRIVE");
  else
    xml.attr("country", sig.country);
  xml.attr("type", sig.type).attr("subtype", sig.subtype);
  if (sig.value >= 0.0) xml.attr("value", sig.value);
  if (!sig.unit.empty()) xml.attr("unit", sig.unit);
  xml.attr("height", sig.height).attr("width", sig.width);
  xml.attr("hOffset", sig.orientation == "+" ? "0" : "3.14159265");
  xml.attr("pitch", "0").attr("roll", "0");
  if (!sig.text.empty()) xml.attr("text", sig.text);
  for (const int32_t lane : sig.validity)
    xml.open("validity").attr("fromLane", lane).attr("toLane", lane).close();
  xml.close();
}

void writeBarrier(XmlOut& xml, const ORoad& road, size_t i) {
  const OBarrier& b = road.barriers[i];
  xml.open("object").attr("id", std::to_string(road.id) + "-barrier-" + std::to_string(i));
  xml.attr("name", b.name).attr("type", "barrier");
  xml.attr("s", b.s).attr("t", b.tStart).attr("zOffset", b.zOffset);
  xml.attr("validLength", "0").attr("orientation", "none");
  xml.attr("length", b.length).attr("width", b.width).attr("height", b.height);
  xml.attr("hdg", "0").attr("pitch", "0").attr("roll", "0");
  xml.open("repeat").attr("s", b.s).attr("length", b.length).attr("distance", "0");
  xml.attr("tStart", b.tStart).attr("tEnd", b.tEnd);
  xml.attr("heightStart", b.height).attr("heightEnd", b.height);
  xml.attr("zOffsetStart", b.zOffset).attr("zOffsetEnd", b.zOffset);
  xml.attr("widthStart", b.width).attr("widthEnd", b.width);
  xml.close().close();
}

void writeObjects(XmlOut& xml, const ORoad& road) {
  xml.open("objects");
  for (const std::string& text : road.objectTexts) xml.fragment(text);
  for (size_t i = 0; i < road.barriers.size(); ++i) writeBarrier(xml, road, i);
  for (size_t i = 0; i < road.tunnels.size(); ++i) {
    xml.open("tunnel").attr("s", road.tunnels[i].first).attr("length", road.tunnels[i].second);
    xml.attr("name", "tunnel").attr("id", std::to_string(road.id) + "-tunnel-" + std::to_string(i));
    xml.attr("type", "standard").attr("lighting", "0.5").attr("daylight", "0");
    xml.close();
  }
  xml.close();
}

void writePoly(XmlOut& xml, const char* element, const OPoly& p) {
  xml.open(element).attr("s", p.s).attr("a", p.a).attr("b", p.b).attr("c", p.c).attr("d", p.d);
  xml.close();
}

void writeRoadHead(XmlOut& xml, const ORoad& road) {
  xml.open("road").attr("name", road.name).attr("length", road.length).attr("id", road.id);
  xml.attr("junction", road.junction).attr("rule", road.leftHand ? "LHT" : "RHT");
  if (!road.predecessor.elementType.empty() || !road.successor.elementType.empty()) {
    xml.open("link");
    writeLink(xml, "predecessor", road.predecessor);
    writeLink(xml, "successor", road.successor);
    xml.close();
  }
  xml.open("type").attr("s", 0).attr("type", "town");
  if (road.speed > 0.0) xml.open("speed").attr("max", road.speed).attr("unit", "km/h").close();
  xml.close();
}

void writePlanView(XmlOut& xml, const ORoad& road) {
  xml.open("planView").body();
  double s = 0.0;
  for (const OGeometry& g : road.planView) {
    xml.open("geometry").attr("s", s).attr("x", g.x).attr("y", g.y).attr("hdg", g.hdg);
    xml.attr("length", g.length);
    if (g.isArc) {
      xml.open("arc").attr("curvature", g.curvature);
    } else {
      xml.open("paramPoly3").attr("aU", "0").attr("bU", g.bU).attr("cU", g.cU).attr("dU", g.dU);
      xml.attr("aV", "0").attr("bV", g.bV).attr("cV", g.cV).attr("dV", g.dV);
      xml.attr("pRange", "normalized");
    }
    xml.close().close();
    s += g.length;
  }
  xml.close();
}

void writeProfiles(XmlOut& xml, const ORoad& road) {
  xml.open("elevationProfile").body();
  for (const OPoly& e : road.elevation) writePoly(xml, "elevation", e);
  xml.close();
  xml.open("lateralProfile");
  for (const OPoly& e : road.superelevation) writePoly(xml, "superelevation", e);
  xml.close();
}

void writeLanes(XmlOut& xml, const ORoad& road) {
  xml.open("lanes");
  if (road.laneOffsets.empty()) {
    writePoly(xml, "laneOffset", OPoly{0.0, road.laneOffsetStart, 0.0, 0.0, 0.0});
  } else {
    for (const OPoly& p : road.laneOffsets) writePoly(xml, "laneOffset", p);
  }
  xml.open("laneSection").attr("s", 0);
  if (!road.left.empty()) {
    xml.open("left");
    for (auto it = road.left.rbegin(); it != road.left.rend(); ++it) writeLane(xml, road, *it);
    xml.close();
  }
  xml.open("center");
  xml.open("lane").attr("id", 0).attr("type", "none").attr("level", "false").body();
  writeRoadMarks(xml, road, road.centreMark, road.centreMarkRuns);
  xml.close().close();
  if (!road.right.empty()) {
    xml.open("right");
    for (const OLane& lane : road.right) writeLane(xml, road, lane);
    xml.close();
  }
  xml.close().close();
}

}  // namespace

OPose odrFrameAt(const RoadCurve& curve, double s) {
  const CurveFrame f = curve.frameAt(float(s));
  OPose p;
  p.x = f.pos.x;
  p.y = -double(f.pos.z);
  p.z = f.pos.y;
  p.hdg = std::atan2(-double(f.tangent.z), double(f.tangent.x));
  const double run = std::hypot(double(f.tangent.x), double(f.tangent.z));
  p.slope = run > 1e-6 ? double(f.tangent.y) / run : 0.0;
  return p;
}

OPose shiftPoseLeft(const OPose& pose, double d) {
  OPose p = pose;
  p.x = pose.x - std::sin(pose.hdg) * d;
  p.y = pose.y + std::cos(pose.hdg) * d;
  return p;
}

OGeometry paramPoly3Between(const OPose& a, const OPose& b, double T) {
  return cubicGeometry(hermite(a, b, T, T), a.hdg);
}

std::vector<OGeometry> evenParamPoly3(const OPose& a, const OPose& b, double shortest,
                                      double reach0, double reach1) {
  const double chord = std::hypot(b.x - a.x, b.y - a.y);
  // Poses closer than the shortest tangent get the one cubic with it: the
  // readers' difference stays within millimetres.
  if (chord < shortest) return {cubicGeometry(hermite(a, b, shortest, shortest), a.hdg)};
  // A circular arc's cubic runs at nearly even speed with tangents of
  // chord / cos^2(turn / 4); from there the two lengths are searched for the
  // evenest speed that keeps the lanes' borders from turning back, within a
  // quarter and two and a half times the chord.
  const double turn = std::remainder(b.hdg - a.hdg, 2.0 * kPiD);
  const double q = std::cos(turn / 4.0);
  const double lo = std::max(0.25 * chord, shortest), hi = std::max(2.5 * chord, shortest);
  double m0 = std::clamp(chord / (q * q), lo, hi), m1 = m0;
  double best = curveCost(hermite(a, b, m0, m1), reach0, reach1);
  // Where that bends too tight, the search starts from the best of a grid.
  constexpr int kGrid = 12;
  for (int i = 0; i <= kGrid && best > 1.0; ++i)
    for (int j = 0; j <= kGrid; ++j) {
      const double t0 = lo + (hi - lo) * i / kGrid, t1 = lo + (hi - lo) * j / kGrid;
      const double f = curveCost(hermite(a, b, t0, t1), reach0, reach1);
      if (f < best) {
        best = f;
        m0 = t0;
        m1 = t1;
      }
    }
  for (double step = 0.25 * std::max(m0, m1); step > 1e-4 * std::max(chord, shortest);
       step *= 0.5) {
    bool moved = true;
    while (moved) {
      moved = false;
      for (const auto& [d0, d1] : {std::pair{step, 0.0}, {-step, 0.0}, {0.0, step}, {0.0, -step}}) {
        const double t0 = std::clamp(m0 + d0, lo, hi), t1 = std::clamp(m1 + d1, lo, hi);
        const double f = curveCost(hermite(a, b, t0, t1), reach0, reach1);
        if (f < best - 1e-15) {
          best = f;
          m0 = t0;
          m1 = t1;
          moved = true;
        }
      }
    }
  }
  const Cubic2 k = hermite(a, b, m0, m1);
  if (evenSpeedError(k) <= kEvenSpeedTolerance) return {cubicGeometry(k, a.hdg)};
  // Otherwise cubics from point to point of the curve at even arc lengths,
  // each with the tangents of a circular arc through its ends: short enough,
  // they follow the curve and run at even speed.
  constexpr int kTable = 1024;
  const std::vector<double> at = arcTable(k, kTable);
  auto poseAt = [&](double share) {
    const double want = at.back() * share;
    const size_t j = size_t(std::lower_bound(at.begin(), at.end(), want) - at.begin());
    double p = 1.0;
    if (j == 0) {
      p = 0.0;
    } else if (j < at.size()) {
      const double lo = at[j - 1], hi = at[j];
      p = (double(j - 1) + (hi > lo ? (want - lo) / (hi - lo) : 0.0)) / kTable;
    }
    OPose pose;
    cubicPoint(k, p, pose.x, pose.y);
    pose.hdg = std::atan2(k.by + 2.0 * k.cy * p + 3.0 * k.dy * p * p,
                          k.bx + 2.0 * k.cx * p + 3.0 * k.dx * p * p);
    return pose;
  };
  std::vector<OGeometry> pieces;
  for (int n = 2; n <= kMaxEvenPieces; n *= 2) {
    pieces.clear();
    double worst = 0.0;
    OPose p0 = a;
    for (int i = 1; i <= n; ++i) {
      OPose p1 = i == n ? b : poseAt(double(i) / n);
      const double c = std::hypot(p1.x - p0.x, p1.y - p0.y);
      const double q = std::cos(std::remainder(p1.hdg - p0.hdg, 2.0 * kPiD) / 4.0);
      const Cubic2 part = hermite(p0, p1, c / (q * q), c / (q * q));
      worst = std::max(worst, evenSpeedError(part));
      pieces.push_back(cubicGeometry(part, p0.hdg));
      p0 = p1;
    }
    if (worst <= kEvenSpeedTolerance) break;
  }
  return pieces;
}

void fitReferenceLine(const RoadCurve& curve, double a, double b, ORoad& road, OdrStats& stats) {
  const OPose p0 = odrFrameAt(curve, a);
  const OPose p1 = odrFrameAt(curve, b);
  const OGeometry g = paramPoly3Between(p0, p1, b - a);
  double deviation = 0.0;
  for (int k = 1; k <= 7; ++k) {
    const double p = 0.125 * k;
    double x = 0.0, y = 0.0;
    geometryPoint(g, p, x, y);
    const CurveFrame f = curve.frameAt(float(a + (b - a) * p));
    deviation = std::max(deviation, std::hypot(x - double(f.pos.x), y + double(f.pos.z)));
  }
  // A road of absurd length would split without end: past the curve's own
  // step bound the pieces are taken as they are.
  if (deviation > kFitTolerance && b - a > kShortestSplit &&
      road.planView.size() < size_t(kMaxRoadSteps)) {
    const double mid = (a + b) / 2.0;
    fitReferenceLine(curve, a, mid, road, stats);
    fitReferenceLine(curve, mid, b, road, stats);
    return;
  }
  stats.maxDeviation = std::max(stats.maxDeviation, deviation);
  road.planView.push_back(g);
  const double L = g.length;
  OPoly e;
  e.s = road.length;
  e.a = p0.z;
  e.b = p0.slope;
  if (L > 1e-6) {
    e.c = ((p1.z - p0.z) * 3.0 / L - 2.0 * p0.slope - p1.slope) / L;
    e.d = ((p0.z - p1.z) * 2.0 / L + p0.slope + p1.slope) / (L * L);
  }
  road.elevation.push_back(e);
  road.length += L;
}

OSignal& addSignalHead(ORoad& road, bool atStart, double t, const std::string& orientation,
                       const std::string& label, const std::string& group, const std::string& type,
                       double zOffset, double height, std::vector<int32_t>& groupSignals,
                       int32_t& signalCounter, OdrStats& stats) {
  OSignal sig;
  sig.id = signalCounter++;
  sig.s = atStart ? 1.0 : std::max(0.0, road.length - 1.0);
  sig.t = t;
  sig.orientation = orientation;
  sig.name = group.empty() ? label : label + " (" + group + ")";
  sig.type = type;
  sig.zOffset = zOffset;
  sig.height = height;
  sig.dynamic = true;
  sig.width = 0.3;
  groupSignals.push_back(sig.id);
  road.signals.push_back(std::move(sig));
  ++stats.signals;
  return road.signals.back();
}

void writeLink(XmlOut& xml, const char* element, const OLink& link) {
  if (link.elementType.empty()) return;
  xml.open(element).attr("elementType", link.elementType).attr("elementId", link.elementId);
  if (!link.contactPoint.empty()) xml.attr("contactPoint", link.contactPoint);
  xml.close();
}

void writeRoad(XmlOut& xml, const ORoad& road) {
  writeRoadHead(xml, road);
  writePlanView(xml, road);
  writeProfiles(xml, road);
  writeLanes(xml, road);
  writeObjects(xml, road);
  if (!road.signals.empty()) {
    xml.open("signals");
    for (const OSignal& sig : road.signals) writeSignal(xml, sig);
    xml.close();
  }
  xml.close();
}

void writeRoad(std::string& out, const ORoad& road) {
  XmlOut xml(out, &appendOdrNumber, 1);
  writeRoad(xml, road);
}

}  // namespace tarvane
