#include "opendrive/odr_road.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "diag/text_format.h"
#include "export/xml_text.h"
#include "opendrive/odr_lanes.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kFitTolerance = 0.02;  // metres in plan
constexpr double kShortestSplit = 1.0;  // pieces this long are taken as they are
constexpr double kFitPiece = 40.0;      // longest first piece of a reference line
constexpr int kSimpsonIntervals = 64;
// Readers place s on a paramPoly3 by share of its length or by arc length;
// connecting roads keep the two within kEvenSpeedTolerance, in as many
// pieces as it takes, up to this many.
constexpr int kMaxEvenPieces = 16;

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
// Simpson's rule unless given.
OGeometry cubicGeometry(const Cubic2& k, double hdg, double length = -1.0) {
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
  if (length >= 0.0) {
    g.length = length;
    return g;
  }
  double sum = 0.0;
  for (int i = 0; i <= kSimpsonIntervals; ++i) {
    const double w = (i == 0 || i == kSimpsonIntervals) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    sum += w * cubicSpeed(k, double(i) / kSimpsonIntervals);
  }
  g.length = sum / (3.0 * kSimpsonIntervals);
  return g;
}

// What one pass over a cubic's samples at p = i / n tells (n up to kRunSamples).
constexpr int kRunSamples = 64;
// A piece of a curve is nearly an arc: a quarter of the samples do.
constexpr int kPieceSamples = kRunSamples / 4;
struct CubicRun {
  double spread = 0.0;  // of the speed, relative to its mean
  // Largest curvature times the reach on the side the curve bends to: at 1
  // a lane border there stands still, beyond it runs backwards.
  double bend = 0.0;
  // Bounds how far apart the point at the share p of the length and the
  // point at arc length p * length lie (their distance along the curve).
  double uneven = 0.0;
  double length = 0.0;             // Simpson's rule over the samples
  double at[kRunSamples / 2 + 1];  // arc length at p = k / (n / 2)
};

// Pieces of a curve, nearly arcs, need fewer samples than the whole.
CubicRun runOf(const Cubic2& k, const OSideReach& reach, int n = kRunSamples) {
  // The sample parameters i / n, worked out once for either count.
  static const auto shares = [] {
    std::array<std::array<double, kRunSamples + 1>, 2> t{};
    for (int i = 0; i <= kRunSamples; ++i) {
      t[0][size_t(i)] = double(i) / kRunSamples;
      t[1][size_t(i)] = i <= kPieceSamples ? double(i) / kPieceSamples : 1.0;
    }
    return t;
  }();
  const double* ps = n == kRunSamples     ? shares[0].data()
                     : n == kPieceSamples ? shares[1].data()
                                          : nullptr;
  CubicRun r;
  double v[kRunSamples + 1];
  double sum = 0.0, sq = 0.0;
  // The tightest bend as a fraction, divided out once at the end.
  double bendUp = 0.0, bendDown = 1.0;
  bool still = false;  // a bend where the curve stands still
  for (int i = 0; i <= n; ++i) {
    const double p = ps ? ps[i] : double(i) / n;
    const double dx = k.bx + 2.0 * k.cx * p + 3.0 * k.dx * p * p;
    const double dy = k.by + 2.0 * k.cy * p + 3.0 * k.dy * p * p;
    const double v2 = dx * dx + dy * dy;
    v[i] = std::sqrt(v2);
    sum += v[i];
    sq += v2;
    const double ddx = 2.0 * k.cx + 6.0 * k.dx * p, ddy = 2.0 * k.cy + 6.0 * k.dy * p;
    const double blend = p * p * (3.0 - 2.0 * p);
    const double cross = dx * ddy - dy * ddx;
    const double side = cross > 0.0 ? reach.left0 + (reach.left1 - reach.left0) * blend
                                    : reach.right0 + (reach.right1 - reach.right0) * blend;
    const double bend = std::fabs(cross) * side;
    if (v[i] > 1e-9) {
      const double down = v2 * v[i];
      if (bend * bendDown > bendUp * down) {
        bendUp = bend;
        bendDown = down;
      }
    } else {
      still = still || bend > 0.0;
    }
  }
  r.bend = std::max(bendUp / bendDown, still ? 1e9 : 0.0);
  const double mean = sum / (n + 1);
  r.spread = mean > 0.0 ? sq / (n + 1) / (mean * mean) - 1.0 : 0.0;
  r.at[0] = 0.0;
  double steepest = 0.0;
  for (int j = 0; j < n / 2; ++j) {
    r.at[j + 1] = r.at[j] + (v[2 * j] + 4.0 * v[2 * j + 1] + v[2 * j + 2]) / (3.0 * n);
    steepest = std::max(
        {steepest, std::fabs(v[2 * j + 1] - v[2 * j]), std::fabs(v[2 * j + 2] - v[2 * j + 1])});
  }
  r.length = r.at[n / 2];
  for (int j = 1; j < n / 2; ++j)
    r.uneven = std::max(r.uneven, std::fabs(r.at[j] - r.length * j / (n / 2)));
  // Between the nodes the difference bulges by at most an eighth of a node
  // step squared times the speed's steepest change (taken twice over).
  r.uneven += steepest / n;
  return r;
}

// Spread of the speed plus a steep cost where a lane border bends near or
// past standing still.
double runCost(const CubicRun& r) {
  const double tight = std::max(r.bend - kSafeLaneBend, 0.0);
  return r.spread + 1000.0 * tight * tight;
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
    // Readers take an arc's radius as one over its curvature: a straight
    // piece is a line, never an arc of curvature 0.
    if (g.isArc && std::fabs(g.curvature) < 1e-12) {
      xml.open("line");
    } else if (g.isArc) {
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

namespace {

// The even cubics between two poses, and how tight their lanes bend.
struct EvenCurve {
  std::vector<OGeometry> pieces;
  double bend = 0.0;
  double uneven = 0.0;
};

// The one tangent length for both ends with which the cubic runs as fast at
// its middle as at its ends: |1.5 D - T (e0 + e1) / 4| = T, D the chord and
// e0, e1 the unit headings.
double evenTangent(const OPose& a, const OPose& b) {
  const double Dx = b.x - a.x, Dy = b.y - a.y;
  const double Ex = std::cos(a.hdg) + std::cos(b.hdg), Ey = std::sin(a.hdg) + std::sin(b.hdg);
  const double qa = 1.0 - (Ex * Ex + Ey * Ey) / 16.0;  // at least 3/4
  const double qb = 0.75 * (Dx * Ex + Dy * Ey);
  const double qc = 2.25 * (Dx * Dx + Dy * Dy);
  return (std::sqrt(qb * qb + 4.0 * qa * qc) - qb) / (2.0 * qa);
}

// The lanes' reach on either side over the shares share0 to share1 of a
// curve's length.
OSideReach reachBetween(const OSideReach& reach, double share0, double share1) {
  const auto blend = [](double q) { return q * q * (3.0 - 2.0 * q); };
  const double w0 = blend(share0), w1 = blend(share1);
  return {reach.left0 + (reach.left1 - reach.left0) * w0,
          reach.left0 + (reach.left1 - reach.left0) * w1,
          reach.right0 + (reach.right1 - reach.right0) * w0,
          reach.right0 + (reach.right1 - reach.right0) * w1};
}

// The two circular arcs from a to b that meet with a common heading, their
// tangent lines as long at both ends, each cut into cubics of an even
// tangent: a cubic through an arc's stretch runs at near even speed, far
// more so than one through a stretch of an uneven curve, so the arcs take
// fewer pieces. False where the arcs turn too far or the pieces bend the
// lanes too tight or run unevenly.
bool biarcCubics(const OPose& a, const OPose& b, const OSideReach& reach, EvenCurve& out) {
  // Turns beyond this an arc leaves to the curve.
  constexpr double kLongestArc = 2.0 * kPiD / 3.0;
  // A cubic through an arc of angle phi and length L runs unevenly by about
  // kArcUneven L phi^4; the count of pieces allows a fifth more.
  constexpr double kArcUneven = 1.4e-4 * 1.2;
  const double t1x = std::cos(a.hdg), t1y = std::sin(a.hdg);
  const double t2x = std::cos(b.hdg), t2y = std::sin(b.hdg);
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double vv = vx * vx + vy * vy, vt = vx * (t1x + t2x) + vy * (t1y + t2y);
  const double denom = 2.0 * (1.0 - (t1x * t2x + t1y * t2y));
  const double d = denom > 1e-9 ? (std::sqrt(vt * vt + denom * vv) - vt) / denom
                                : (vt > 1e-9 ? vv / (2.0 * vt) : -1.0);
  if (!(d > 1e-6) || !std::isfinite(d)) return false;
  OPose joint;
  joint.x = (a.x + b.x + d * (t1x - t2x)) / 2.0;
  joint.y = (a.y + b.y + d * (t1y - t2y)) / 2.0;
  // An arc's chord runs midway between its end headings.
  struct Arc {
    OPose from;
    double turn, length;
  };
  auto arcFrom = [](const OPose& p, double x, double y) {
    const double chord = std::hypot(x - p.x, y - p.y);
    const double turn = 2.0 * std::remainder(std::atan2(y - p.y, x - p.x) - p.hdg, 2.0 * kPiD);
    const double half = std::fabs(turn) / 2.0;
    return Arc{p, turn, half > 1e-9 ? chord * half / std::sin(half) : chord};
  };
  const Arc first = arcFrom(a, joint.x, joint.y);
  joint.hdg = std::remainder(a.hdg + first.turn, 2.0 * kPiD);
  const Arc second = arcFrom(joint, b.x, b.y);
  if (std::fabs(first.turn) > kLongestArc || std::fabs(second.turn) > kLongestArc ||
      std::fabs(std::remainder(joint.hdg + second.turn - b.hdg, 2.0 * kPiD)) > 1e-6)
    return false;
  const double total = first.length + second.length;
  if (!(total > 0.0)) return false;
  out = EvenCurve{};
  double done = 0.0;
  const Arc arcs[2] = {first, second};
  for (int which = 0; which < 2; ++which) {
    const Arc& arc = arcs[which];
    const double phi = std::fabs(arc.turn);
    const int n = std::max(
        1, int(std::ceil(std::pow(
               kArcUneven * arc.length * phi * phi * phi * phi / kEvenSpeedTolerance, 0.2))));
    if (int(out.pieces.size()) + n > kMaxEvenPieces) return false;
    // The pose at the share f of the arc.
    auto at = [&arc](double f) {
      const double h = arc.turn * f, half = std::fabs(h) / 2.0;
      const double chord = half > 1e-9 ? arc.length * f * std::sin(half) / half : arc.length * f;
      OPose p = arc.from;
      p.x += chord * std::cos(arc.from.hdg + h / 2.0);
      p.y += chord * std::sin(arc.from.hdg + h / 2.0);
      p.hdg = std::remainder(arc.from.hdg + h, 2.0 * kPiD);
      return p;
    };
    OPose p0 = arc.from;
    for (int i = 1; i <= n; ++i) {
      const bool end = i == n;
      const OPose p1 = !end ? at(double(i) / n) : which == 0 ? joint : b;
      const double share0 = (done + arc.length * (i - 1) / n) / total;
      const double share1 = (done + arc.length * i / n) / total;
      const double c = std::hypot(p1.x - p0.x, p1.y - p0.y);
      const double t = std::max(evenTangent(p0, p1), 1e-3 * c);
      const Cubic2 part = hermite(p0, p1, t, t);
      const CubicRun r = runOf(part, reachBetween(reach, share0, share1), kPieceSamples);
      if (r.uneven > kEvenSpeedTolerance || r.bend > kSafeLaneBend) return false;
      out.uneven = std::max(out.uneven, r.uneven);
      out.bend = std::max(out.bend, r.bend);
      out.pieces.push_back(cubicGeometry(part, p0.hdg, r.length));
      p0 = p1;
    }
    done += arc.length;
  }
  return true;
}

EvenCurve evenCubics(const OPose& a, const OPose& b, double shortest, const OSideReach& reach) {
  const double chord = std::hypot(b.x - a.x, b.y - a.y);
  if (chord < shortest) {
    const Cubic2 k = hermite(a, b, shortest, shortest);
    const CubicRun r = runOf(k, reach);
    return {{cubicGeometry(k, a.hdg)}, r.bend, r.uneven};
  }
  // The arc's tangents first. Where lane borders would bend too tight with
  // them, a few trial tangents within a quarter and two and a half times
  // the chord, then halving steps around the best.
  const double lo = std::max(0.25 * chord, shortest), hi = std::max(2.5 * chord, shortest);
  double m0 = std::clamp(evenTangent(a, b), lo, hi);
  double m1 = m0;
  CubicRun run = runOf(hermite(a, b, m0, m1), reach);
  if (run.bend > kSafeLaneBend) {
    double best = runCost(run);
    auto tryTangents = [&](double t0, double t1) {
      const CubicRun r = runOf(hermite(a, b, t0, t1), reach);
      const double f = runCost(r);
      if (f >= best) return false;
      best = f;
      m0 = t0;
      m1 = t1;
      run = r;
      return true;
    };
    constexpr int kGrid = 6;
    for (int i = 0; i <= kGrid; ++i)
      for (int j = 0; j <= kGrid; ++j)
        tryTangents(lo + (hi - lo) * i / kGrid, lo + (hi - lo) * j / kGrid);
    for (double step = (hi - lo) / kGrid / 2.0; step > 0.01 * (hi - lo) / kGrid; step *= 0.5)
      for (const auto& [d0, d1] : {std::pair{step, 0.0}, {-step, 0.0}, {0.0, step}, {0.0, -step}})
        tryTangents(std::clamp(m0 + d0, lo, hi), std::clamp(m1 + d1, lo, hi));
  }
  const Cubic2 k = hermite(a, b, m0, m1);
  if (run.uneven <= kEvenSpeedTolerance)
    return {{cubicGeometry(k, a.hdg, run.length)}, run.bend, run.uneven};
  if (EvenCurve arcs; biarcCubics(a, b, reach, arcs)) return arcs;
  // Otherwise cubics from point to point of the curve, each with the
  // tangents of a circular arc through its ends: short enough, they follow
  // the curve and run at even speed.
  constexpr int nodes = kRunSamples / 2;
  // The parameter at a share of the arc length, by the run's table.
  auto paramAt = [&](double share) {
    const double want = run.length * share;
    const int j = int(std::lower_bound(run.at, run.at + nodes + 1, want) - run.at);
    if (j == 0) return 0.0;
    if (j > nodes) return 1.0;
    const double lo = run.at[j - 1], hi = run.at[j];
    return (double(j - 1) + (hi > lo ? (want - lo) / (hi - lo) : 0.0)) / nodes;
  };
  auto poseAt = [&](double p) {
    OPose pose;
    cubicPoint(k, p, pose.x, pose.y);
    pose.hdg = std::atan2(k.by + 2.0 * k.cy * p + 3.0 * k.dy * p * p,
                          k.bx + 2.0 * k.cx * p + 3.0 * k.dx * p * p);
    return pose;
  };
  // Pieces from the start, each as long as it can be and run evenly: a
  // piece's unevenness grows about as its length to the power 3.5, which
  // guesses the length to try first and next.
  constexpr double kRate = 1.0 / 3.5, kMargin = 0.95;
  auto lengthFor = [&](double length, double uneven) {
    return length * kMargin * std::pow(kEvenSpeedTolerance / std::max(uneven, 1e-12), kRate);
  };
  EvenCurve out;
  double share0 = 0.0, q0 = 0.0;
  OPose p0 = a;
  double length = lengthFor(1.0, run.uneven);
  for (;;) {
    // Within a twentieth of the end the piece takes the rest.
    const bool forced = int(out.pieces.size()) + 1 >= kMaxEvenPieces;
    const bool last = share0 + 1.05 * length >= 1.0 || forced;
    const double share1 = last ? 1.0 : share0 + length;
    const double q1 = last ? 1.0 : paramAt(share1);
    const OPose p1 = last ? b : poseAt(q1);
    const OSideReach mine = reachBetween(reach, share0, share1);
    const double c = std::hypot(p1.x - p0.x, p1.y - p0.y);
    const double t = std::max(evenTangent(p0, p1), 1e-3 * c);
    Cubic2 part = hermite(p0, p1, t, t);
    CubicRun r = runOf(part, mine, kPieceSamples);
    // Where evening out the speed would bend the lanes tighter than the
    // whole curve does, the piece is that stretch of the curve itself.
    if (r.bend > std::max(run.bend, kSafeLaneBend)) {
      const double span = q1 - q0;
      part = hermite(p0, p1, span * cubicSpeed(k, q0), span * cubicSpeed(k, q1));
      r = runOf(part, mine, kPieceSamples);
    }
    // Up to kMaxEvenPieces; the last takes the rest as it is, and so does
    // a sliver.
    if (r.uneven > kEvenSpeedTolerance && !forced && share1 - share0 > 1e-6) {
      length = std::min(lengthFor(share1 - share0, r.uneven), 0.9 * (share1 - share0));
      continue;
    }
    out.uneven = std::max(out.uneven, r.uneven);
    out.bend = std::max(out.bend, r.bend);
    out.pieces.push_back(cubicGeometry(part, p0.hdg, r.length));
    if (last) break;
    length = std::min(lengthFor(share1 - share0, r.uneven), 2.0 * (share1 - share0));
    share0 = share1;
    q0 = q1;
    p0 = p1;
  }
  return out;
}

}  // namespace

std::vector<OGeometry> evenParamPoly3(const OPose& a, const OPose& b, double shortest,
                                      double reach0, double reach1) {
  return evenCubics(a, b, shortest, {reach0, reach1, reach0, reach1}).pieces;
}

std::vector<OGeometry> evenParamPoly3(const OPose& a, const OPose& b, double shortest,
                                      const OSideReach& reach, OCurveFit& fit) {
  EvenCurve c = evenCubics(a, b, shortest, reach);
  fit = {c.bend, c.uneven};
  return std::move(c.pieces);
}

std::vector<OGeometry> chainArcs(const OPose& a, const double lengths[3],
                                 const double curvatures[3], OPose& end) {
  std::vector<OGeometry> path;
  double x = a.x, y = a.y, h = a.hdg;
  for (int i = 0; i < 3; ++i) {
    if (lengths[i] < 1e-9) continue;
    OGeometry g;
    g.x = x;
    g.y = y;
    g.hdg = h;
    g.length = lengths[i];
    g.isArc = true;
    g.curvature = curvatures[i];
    if (g.curvature == 0.0) {
      x += g.length * std::cos(h);
      y += g.length * std::sin(h);
    } else {
      const double h1 = h + g.curvature * g.length;
      x += (std::sin(h1) - std::sin(h)) / g.curvature;
      y -= (std::cos(h1) - std::cos(h)) / g.curvature;
      h = h1;
    }
    path.push_back(g);
  }
  end = a;
  end.x = x;
  end.y = y;
  end.hdg = h;
  return path;
}

std::vector<OGeometry> turnArcs(const OPose& a, const OPose& b, double radius) {
  const double tau = 2.0 * kPiD;
  auto mod = [tau](double x) { return x - tau * std::floor(x / tau); };
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double d = std::hypot(dx, dy) / radius, phi = std::atan2(dy, dx);
  const double al = mod(a.hdg - phi), be = mod(b.hdg - phi);
  const double sa = std::sin(al), sb = std::sin(be), ca = std::cos(al), cb = std::cos(be);
  const double cab = std::cos(al - be);
  // The six words of turns (left +1, right -1) and straights (0), each
  // with its three lengths in radii.
  struct Word {
    int turns[3];
    double t, p, q;
  };
  std::vector<Word> words;
  // Squares and cosines a rounding off their bounds still count.
  constexpr double kSlack = 1e-9;
  double sq = 2.0 + d * d - 2.0 * cab + 2.0 * d * (sa - sb);
  if (sq > -kSlack) {
    sq = std::max(sq, 0.0);
    const double g = std::atan2(cb - ca, d + sa - sb);
    words.push_back({{1, 0, 1}, mod(g - al), std::sqrt(sq), mod(be - g)});
  }
  sq = 2.0 + d * d - 2.0 * cab + 2.0 * d * (sb - sa);
  if (sq > -kSlack) {
    sq = std::max(sq, 0.0);
    const double g = std::atan2(ca - cb, d - sa + sb);
    words.push_back({{-1, 0, -1}, mod(al - g), std::sqrt(sq), mod(g - be)});
  }
  sq = -2.0 + d * d + 2.0 * cab + 2.0 * d * (sa + sb);
  if (sq > -kSlack) {
    const double p = std::sqrt(std::max(sq, 0.0));
    const double g = std::atan2(-ca - cb, d + sa + sb) - std::atan2(-2.0, p);
    words.push_back({{1, 0, -1}, mod(g - al), p, mod(g - be)});
  }
  sq = -2.0 + d * d + 2.0 * cab - 2.0 * d * (sa + sb);
  if (sq > -kSlack) {
    const double p = std::sqrt(std::max(sq, 0.0));
    const double g = std::atan2(ca + cb, d - sa - sb) - std::atan2(2.0, p);
    words.push_back({{-1, 0, 1}, mod(al - g), p, mod(be - g)});
  }
  double c = (6.0 - d * d + 2.0 * cab + 2.0 * d * (sa - sb)) / 8.0;
  if (std::fabs(c) <= 1.0 + kSlack) {
    const double p = mod(tau - std::acos(std::clamp(c, -1.0, 1.0)));
    const double t = mod(al - std::atan2(ca - cb, d - sa + sb) + p / 2.0);
    words.push_back({{-1, 1, -1}, t, p, mod(al - be - t + p)});
  }
  c = (6.0 - d * d + 2.0 * cab + 2.0 * d * (sb - sa)) / 8.0;
  if (std::fabs(c) <= 1.0 + kSlack) {
    const double p = mod(tau - std::acos(std::clamp(c, -1.0, 1.0)));
    const double t = mod(-al - std::atan2(ca - cb, d + sa - sb) + p / 2.0);
    words.push_back({{1, -1, 1}, t, p, mod(be - al - t + p)});
  }
  std::vector<OGeometry> best;
  double bestLength = 1e300;
  for (const Word& w : words) {
    const double lengths[3] = {w.t * radius, w.p * radius, w.q * radius};
    if (lengths[0] + lengths[1] + lengths[2] >= bestLength) continue;
    const double curvatures[3] = {w.turns[0] / radius, w.turns[1] / radius, w.turns[2] / radius};
    OPose end;
    std::vector<OGeometry> path = chainArcs(a, lengths, curvatures, end);
    // Each word is checked against the pose it must reach.
    if (std::hypot(end.x - b.x, end.y - b.y) > 1e-6 * std::max(1.0, radius) ||
        std::fabs(std::remainder(end.hdg - b.hdg, tau)) > 1e-6)
      continue;
    best = std::move(path);
    bestLength = lengths[0] + lengths[1] + lengths[2];
  }
  return best;
}

namespace {

// One piece of a reference line fit: the curve's stretch [a, b] and the
// cubic through its end poses.
struct FitPiece {
  double a = 0.0, b = 0.0;
  OGeometry g;
  double deviation = 0.0;
};

// The curve's pose at s; along the chord of the frames around s with
// alongChord. Between two frames the curve runs straight while its heading
// turns from one frame's to the next: a cut there with the turned heading
// bends the pieces on either side to make up for it.
OPose fitPose(const RoadCurve& curve, double s, bool alongChord) {
  OPose pose = odrFrameAt(curve, s);
  if (!alongChord) return pose;
  const auto next = std::upper_bound(curve.frames.begin(), curve.frames.end(), float(s),
                                     [](float v, const CurveFrame& f) { return v < f.s; });
  if (next == curve.frames.begin() || next == curve.frames.end() || (next - 1)->s == float(s))
    return pose;
  const vec3 d = next->pos - (next - 1)->pos;
  if (std::hypot(double(d.x), double(d.z)) > 1e-6) pose.hdg = std::atan2(-double(d.z), double(d.x));
  return pose;
}

double pieceDeviation(const RoadCurve& curve, const OGeometry& g, double a, double b) {
  double deviation = 0.0;
  for (int k = 1; k <= 7; ++k) {
    const double p = 0.125 * k;
    double x = 0.0, y = 0.0;
    geometryPoint(g, p, x, y);
    const CurveFrame f = curve.frameAt(float(a + (b - a) * p));
    deviation = std::max(deviation, std::hypot(x - double(f.pos.x), y + double(f.pos.z)));
  }
  return deviation;
}

FitPiece fitPiece(const RoadCurve& curve, double a, double b, bool chordA, bool chordB) {
  const OPose p0 = fitPose(curve, a, chordA), p1 = fitPose(curve, b, chordB);
  FitPiece piece{a, b, paramPoly3Between(p0, p1, b - a), 0.0};
  piece.deviation = pieceDeviation(curve, piece.g, a, b);
  // s runs along the slope, the cubic in plan: on a steep road tangents as
  // long as the stretch's s run ahead of the curve by the same share in
  // every piece, however short. Tangents as long as its plan length then.
  if (piece.deviation > kFitTolerance && (p0.slope != 0.0 || p1.slope != 0.0)) {
    const double plan =
        (b - a) *
        (1.0 / std::sqrt(1.0 + p0.slope * p0.slope) + 1.0 / std::sqrt(1.0 + p1.slope * p1.slope)) /
        2.0;
    const OGeometry g = paramPoly3Between(p0, p1, plan);
    const double deviation = pieceDeviation(curve, g, a, b);
    if (deviation < piece.deviation) {
      piece.g = g;
      piece.deviation = deviation;
    }
  }
  return piece;
}

// The s of the curve's frame nearest to s within (lo, hi); -1 for none.
double frameNear(const RoadCurve& curve, double s, double lo, double hi) {
  const auto first = std::upper_bound(curve.frames.begin(), curve.frames.end(), float(lo),
                                      [](float v, const CurveFrame& f) { return v < f.s; });
  double best = -1.0;
  for (auto k = first; k != curve.frames.end() && double(k->s) < hi; ++k)
    if (best < 0.0 || std::fabs(double(k->s) - s) < std::fabs(best - s)) best = double(k->s);
  return best;
}

// The largest curvature of a piece on each side (left positive).
void pieceCurvature(const OGeometry& g, double& left, double& right) {
  left = right = 0.0;
  for (int k = 0; k <= kRunSamples; ++k) {
    const double p = double(k) / kRunSamples;
    const double du = g.bU + 2.0 * g.cU * p + 3.0 * g.dU * p * p;
    const double dv = g.bV + 2.0 * g.cV * p + 3.0 * g.dV * p * p;
    const double v = std::hypot(du, dv);
    if (v < 1e-9) continue;
    const double kappa =
        (du * (2.0 * g.cV + 6.0 * g.dV * p) - dv * (2.0 * g.cU + 6.0 * g.dU * p)) / (v * v * v);
    left = std::max(left, kappa);
    right = std::max(right, -kappa);
  }
}

// The map curve's own turn rate between its frames over [a, b] on each
// side (left positive, in OpenDRIVE's sense).
void curveCurvature(const RoadCurve& curve, double a, double b, double& left, double& right) {
  left = right = 0.0;
  const std::vector<CurveFrame>& fr = curve.frames;
  const auto from = std::upper_bound(fr.begin(), fr.end(), float(a),
                                     [](float s, const CurveFrame& f) { return s < f.s; });
  for (size_t k = std::max<size_t>(1, size_t(from - fr.begin())); k < fr.size(); ++k) {
    if (double(fr[k - 1].s) >= b) break;
    const double ds = double(fr[k].s) - double(fr[k - 1].s);
    if (ds < 1e-6) continue;
    const double h0 = std::atan2(-double(fr[k - 1].tangent.z), double(fr[k - 1].tangent.x));
    const double h1 = std::atan2(-double(fr[k].tangent.z), double(fr[k].tangent.x));
    const double kappa = std::remainder(h1 - h0, 2.0 * kPiD) / ds;
    left = std::max(left, kappa);
    right = std::max(right, -kappa);
  }
}

// How far the road's lanes reach to each side of its reference line at
// most, from the widths and offsets its record has.
void laneReach(const ORoad& road, double& left, double& right) {
  auto widest = [](const OLane& lane) {
    double w = std::max({lane.width, lane.widthEnd, lane.endWidth, 0.0});
    for (size_t i = 0; i < lane.widths.size(); ++i) {
      const OPoly& p = lane.widths[i];
      const double len = i + 1 < lane.widths.size() ? lane.widths[i + 1].s - p.s : 0.0;
      for (int k = 0; k <= 4; ++k) {
        const double ds = len * k / 4.0;
        w = std::max(w, p.a + ds * (p.b + ds * (p.c + ds * p.d)));
      }
    }
    return w;
  };
  double offLeft = std::max(road.laneOffsetStart, road.laneOffsetEnd);
  double offRight = -std::min(road.laneOffsetStart, road.laneOffsetEnd);
  for (size_t i = 0; i < road.laneOffsets.size(); ++i) {
    const OPoly& p = road.laneOffsets[i];
    const double len = i + 1 < road.laneOffsets.size() ? road.laneOffsets[i + 1].s - p.s : 0.0;
    for (int k = 0; k <= 4; ++k) {
      const double ds = len * k / 4.0;
      const double o = p.a + ds * (p.b + ds * (p.c + ds * p.d));
      offLeft = std::max(offLeft, o);
      offRight = std::max(offRight, -o);
    }
  }
  left = offLeft;
  right = offRight;
  for (const OLane& lane : road.left) left += widest(lane);
  for (const OLane& lane : road.right) right += widest(lane);
}

// How far past standing still the pieces bend a lane border whose map
// lanes keep moving forward over the piece: 0 when none does.
double overBend(const RoadCurve& curve, const std::vector<FitPiece>& pieces, double reachLeft,
                double reachRight) {
  double worst = 0.0;
  for (const FitPiece& piece : pieces) {
    double left = 0.0, right = 0.0, mapLeft = 0.0, mapRight = 0.0;
    pieceCurvature(piece.g, left, right);
    curveCurvature(curve, piece.a, piece.b, mapLeft, mapRight);
    if (mapLeft * reachLeft <= kBackwardsBend)
      worst = std::max(worst, left * reachLeft - kBackwardsBend);
    if (mapRight * reachRight <= kBackwardsBend)
      worst = std::max(worst, right * reachRight - kBackwardsBend);
  }
  return worst;
}

// How far lanes reach to the left and right of a road's line at most.
struct FitReach {
  double left = 0.0, right = 0.0;
};

// Halves [a, b] until each piece follows the curve within kFitTolerance.
// With a reach, a piece is cut at the curve's frame nearest its middle,
// clear of its ends where one is; one between two neighbouring frames at
// its middle with the heading of the chord there, unless that bends a lane
// border backwards: then it is taken whole, through the frames' poses,
// which follow the map's line closer than its chord does. chordA and chordB
// tell which ends are cuts along a chord.
void splitFit(const RoadCurve& curve, double a, double b, bool chordA, bool chordB,
              const FitReach* reach, size_t before, std::vector<FitPiece>& out) {
  const FitPiece piece = fitPiece(curve, a, b, chordA, chordB);
  // A road of absurd length would split without end: past the curve's own
  // step bound the pieces are taken as they are.
  if (!(piece.deviation > kFitTolerance && b - a > kShortestSplit &&
        before + out.size() < size_t(kMaxRoadSteps))) {
    out.push_back(piece);
    return;
  }
  double mid = (a + b) / 2.0;
  if (reach) {
    double frame = frameNear(curve, mid, a + 0.25 * (b - a), b - 0.25 * (b - a));
    if (frame < 0.0) frame = frameNear(curve, mid, a + 1e-3, b - 1e-3);
    if (frame < 0.0) {
      std::vector<FitPiece> chords;
      splitFit(curve, a, mid, chordA, true, nullptr, before + out.size(), chords);
      splitFit(curve, mid, b, true, chordB, nullptr, before + out.size(), chords);
      if (overBend(curve, chords, reach->left, reach->right) > 0.0)
        out.push_back(piece);
      else
        out.insert(out.end(), chords.begin(), chords.end());
      return;
    }
    mid = frame;
  }
  // Without a reach a cut is along the chord where an end is: within one
  // chord's stretch.
  const bool chord = !reach && (chordA || chordB);
  splitFit(curve, a, mid, chordA, chord, reach, before, out);
  splitFit(curve, mid, b, chord, chordB, reach, before, out);
}

void appendPieces(const RoadCurve& curve, const std::vector<FitPiece>& pieces, ORoad& road,
                  OdrStats& stats) {
  for (const FitPiece& piece : pieces) {
    const OPose p0 = odrFrameAt(curve, piece.a);
    const OPose p1 = odrFrameAt(curve, piece.b);
    const OGeometry& g = piece.g;
    stats.maxDeviation = std::max(stats.maxDeviation, piece.deviation);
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
}

}  // namespace

void fitReferenceLine(const RoadCurve& curve, double a, double b, ORoad& road, OdrStats& stats) {
  std::vector<FitPiece> pieces;
  splitFit(curve, a, b, false, false, nullptr, road.planView.size(), pieces);
  appendPieces(curve, pieces, road, stats);
}

void fitRoadReferenceLine(const RoadCurve& curve, double s0, double s1, ORoad& road,
                          OdrStats& stats) {
  // At most the curve's own step bound, whatever the length.
  const double wanted = std::ceil((s1 - s0) / kFitPiece);
  const int spans = !(wanted >= 1.0)                 ? 1
                    : wanted < double(kMaxRoadSteps) ? int(wanted)
                                                     : kMaxRoadSteps;
  const double step = (s1 - s0) / spans;
  FitReach reach;
  laneReach(road, reach.left, reach.right);
  auto fit = [&](bool atFrames) {
    std::vector<FitPiece> pieces;
    double a = s0;
    bool chordA = false;
    for (int k = 0; k < spans; ++k) {
      double b = k + 1 == spans ? s1 : s0 + step * (k + 1);
      bool chordB = false;
      if (atFrames && k + 1 < spans) {
        const double frame = frameNear(curve, b, b - 0.25 * step, b + 0.25 * step);
        chordB = frame < 0.0;
        if (!chordB) b = frame;
      }
      splitFit(curve, a, b, chordA, chordB, atFrames ? &reach : nullptr, road.planView.size(),
               pieces);
      a = b;
      chordA = chordB;
    }
    return pieces;
  };
  std::vector<FitPiece> pieces = fit(false);
  // Between two frames the curve runs along their chord while its heading
  // turns from one frame's to the other's: a cut there bends the pieces on
  // either side to make up for it, for wide lanes past standing still.
  // Cuts at the frames then, where position and heading agree.
  const double over = overBend(curve, pieces, reach.left, reach.right);
  if (over > 0.0) {
    std::vector<FitPiece> atFrames = fit(true);
    if (overBend(curve, atFrames, reach.left, reach.right) < over) pieces = std::move(atFrames);
  }
  // Only a corner of the map's line, where every closer cut folds the lanes
  // back, leaves a piece longer than the shortest split off the line: the
  // report says so.
  double loose = 0.0;
  for (const FitPiece& piece : pieces)
    if (piece.b - piece.a > kShortestSplit && piece.deviation > kFitTolerance)
      loose = std::max(loose, piece.deviation);
  if (loose > 0.0)
    stats.notes.push_back(
        formatText("%s: the reference line rounds a corner of the road's line, up to %.1f cm off "
                   "it, where a closer fit would fold its lanes back",
                   road.name.c_str(), loose * 100.0));
  appendPieces(curve, pieces, road, stats);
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
