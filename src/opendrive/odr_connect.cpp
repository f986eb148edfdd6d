#include "opendrive/odr_connect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include "diag/text_format.h"
#include "export/xml_text.h"
#include "model/enums.h"
#include "opendrive/odr_curves.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_lanes.h"
#include "opendrive/odr_shapes.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kShortestTangent = 0.5;

OPose turned(OPose p) {
  p.hdg += kPiD;
  p.slope = -p.slope;
  return p;
}

// The circle a turn's arc runs on from or to pose p (sinP, cosP: the sine
// and cosine of its heading), turning turn (+1 left, -1 right) on radius
// r: its centre left of the pose for a left turn, right for a right turn.
struct TurnCircle {
  double x = 0.0, y = 0.0, r = 0.0;
  int turn = 1;
};
TurnCircle turnCircle(const OPose& p, double sinP, double cosP, int turn, double r) {
  return {p.x - turn * r * sinP, p.y + turn * r * cosP, r, turn};
}

// An arc, a straight and an arc from a to b, the arcs on the circles c0
// and c1: the straight runs along the line that touches both circles the
// way they are driven. Its pieces' lengths and curvatures; false where no
// such line exists.
bool arcLineArcPieces(const OPose& a, const OPose& b, const TurnCircle& c0, const TurnCircle& c1,
                      double (&lengths)[3], double (&curvatures)[3]) {
  const double tau = 2.0 * kPiD;
  auto mod = [tau](double x) {
    const double m = x - tau * std::floor(x / tau);
    return m > tau - 1e-9 ? 0.0 : m;
  };
  const int turn0 = c0.turn, turn1 = c1.turn;
  const double r0 = c0.r, r1 = c1.r;
  const double dx = c1.x - c0.x, dy = c1.y - c0.y;
  // The straight's heading h puts the centres' offset k to its left apart.
  const double k = turn1 * r1 - turn0 * r0;
  // Clear of hypot's rounding, the squares tell most circles that no line
  // touches both.
  if (k * k > (dx * dx + dy * dy) * (1.0 + 1e-12)) return false;
  const double d = std::hypot(dx, dy);
  if (d < 1e-9 || std::fabs(k) > d) return false;
  const double h = std::atan2(dy, dx) - std::asin(k / d);
  lengths[0] = mod(turn0 * (h - a.hdg)) * r0;
  lengths[1] = std::sqrt(d * d - k * k);
  lengths[2] = mod(turn1 * (b.hdg - h)) * r1;
  curvatures[0] = turn0 / r0;
  curvatures[1] = 0.0;
  curvatures[2] = turn1 / r1;
  return true;
}

// atan2 to within some 1.2e-5 rad, at a fraction of its cost.
double roughAtan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  if (ax == 0.0 && ay == 0.0) return 0.0;
  const bool steep = ay > ax;
  const double q = steep ? ax / ay : ay / ax, q2 = q * q;
  double r =
      q * (0.9998660 + q2 * (-0.3302995 + q2 * (0.1801410 + q2 * (-0.0851330 + q2 * 0.0208351))));
  if (steep) r = kPiD / 2.0 - r;
  if (x < 0.0) r = kPiD - r;
  return y < 0.0 ? -r : r;
}

// Whether arcLineArcPieces' arcs on c0 and c1 surely turn more than most
// in all, read from rough angles well clear of the slack: most such turns
// loop round, and the exact angles cost. False where unsure.
bool surelyTurnsMore(const OPose& a, const OPose& b, const TurnCircle& c0, const TurnCircle& c1,
                     double most) {
  constexpr double kSlack = 1e-3;  // rad, far above the rough angles' error
  const double tau = 2.0 * kPiD;
  const double dx = c1.x - c0.x, dy = c1.y - c0.y, d2 = dx * dx + dy * dy;
  const double k = c1.turn * c1.r - c0.turn * c0.r;
  if (!(d2 > 0.0) || k * k >= d2) return false;
  const double s = k / std::sqrt(d2), c = std::sqrt(std::max(0.0, 1.0 - s * s));
  // The straight's way: the centres' way turned right by asin(s).
  const double h = roughAtan2(dy * c - dx * s, dx * c + dy * s);
  // Headings stay within a few turns: a loop is cheaper than a floor here.
  // Any other (0) is taken as unsure below.
  auto wrap = [tau](double x) {
    if (!(std::fabs(x) < 64.0)) return 0.0;
    while (x < 0.0) x += tau;
    while (x >= tau) x -= tau;
    return x;
  };
  const double turn0 = wrap(c0.turn * (h - a.hdg)), turn1 = wrap(c1.turn * (b.hdg - h));
  // Near no turn (or a whole one) the exact arc may have no length.
  for (const double t : {turn0, turn1})
    if (t < kSlack || t > tau - kSlack) return false;
  return turn0 + turn1 > most + kSlack;
}

// The pieces laid out from a; empty where they miss b.
std::vector<OGeometry> arcLineArcPath(const OPose& a, const OPose& b, double r0, double r1,
                                      const double (&lengths)[3], const double (&curvatures)[3]) {
  const double tau = 2.0 * kPiD;
  OPose end;
  std::vector<OGeometry> path = chainArcs(a, lengths, curvatures, end);
  if (std::hypot(end.x - b.x, end.y - b.y) > 1e-6 * std::max({1.0, r0, r1}) ||
      std::fabs(std::remainder(end.hdg - b.hdg, tau)) > 1e-6)
    return {};
  return path;
}

// How tight the lane borders bend on a plan view of arcs and straights, lane
// 0 lying zero0 to zero1 left of it and the far border far0 to far1 (both
// blending as the written offset and widths do).
struct BorderBend {
  double radius = 1e300;  // the smallest radius of a border, negative where one runs backwards
  double bend = 0.0;      // as OCurveFit's
};
BorderBend borderBend(const std::vector<OGeometry>& plan, double length, double zero0, double zero1,
                      double far0, double far1) {
  BorderBend out;
  auto blend = [length](double s) {
    const double u = std::clamp(s / std::max(length, 1e-9), 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
  };
  double s = 0.0;
  for (const OGeometry& g : plan) {
    // Both borders move one way along the road: the tightest spot of an
    // arc is at one of its ends.
    for (const double at : {s, s + g.length}) {
      if (g.curvature == 0.0) continue;
      const double w = blend(at);
      const double zero = zero0 + (zero1 - zero0) * w, far = far0 + (far1 - far0) * w;
      const double inward = g.curvature > 0.0 ? std::max(zero, far) : -std::min(zero, far);
      const double r = 1.0 / std::fabs(g.curvature);
      out.radius = std::min(out.radius, r - inward);
      out.bend = std::max(out.bend, inward / r);
    }
    s += g.length;
  }
  return out;
}

// A plan view of arc, straight and arc whose lane borders all run forward.
struct BorderTurn {
  std::vector<OGeometry> plan;
  double length = 0.0;
  double offset0 = 0.0, offset1 = 0.0;  // of the line from lane 0 towards the lanes
  BorderBend bend;
};

constexpr double kLeastTurnRadius = 0.05;
constexpr int kTurnRadii = 36;  // up to some 120 m

// The radii borderTurn tries, each 1.25 times the one before.
const std::array<double, kTurnRadii>& turnRadii() {
  static const std::array<double, kTurnRadii> radii = [] {
    std::array<double, kTurnRadii> r{};
    for (int i = 0; i < kTurnRadii; ++i) r[size_t(i)] = kLeastTurnRadius * std::pow(1.25, i);
    return r;
  }();
  return radii;
}

// The ends of a turn of arcs, a straight and arcs for one line through the
// lanes: its poses a and b, lane 0's and the far border's offsets (left of
// the line) at either end, and by way (0 left, 1 right) and radius the
// circles an arc may take there. An arc at the start (end) bends the
// borders there by those offsets, read as borderBend reads them: on a
// radius short of that plus kLeastTurnRadius it fails (shortA, shortB),
// unless it has no length: then the straight runs along the start's (end's)
// line, and the circle at the other end touches that line (touchA, touchB).
struct TurnEnds {
  OPose a, b;
  double zero0 = 0.0, zero1 = 0.0, far0 = 0.0, far1 = 0.0;
  TurnCircle circleA[2][kTurnRadii], circleB[2][kTurnRadii];
  bool shortA[2][kTurnRadii], shortB[2][kTurnRadii];
  bool touchA[2][kTurnRadii], touchB[2][kTurnRadii];
  bool anyTouchA[2] = {false, false};
  int firstLongB[2] = {kTurnRadii, kTurnRadii};  // the first radius not short at b
};

TurnEnds turnEnds(const OPose& from, const OPose& to, double o0, double o1, double w0, double w1,
                  double side) {
  TurnEnds e;
  e.a = shiftPoseLeft(from, -side * o0);
  e.b = shiftPoseLeft(to, -side * o1);
  const double sinA = std::sin(e.a.hdg), cosA = std::cos(e.a.hdg);
  const double sinB = std::sin(e.b.hdg), cosB = std::cos(e.b.hdg);
  e.zero0 = side * o0;
  e.far0 = side * (o0 - w0);
  e.zero1 = side * o1;
  e.far1 = side * (o1 - w1);
  auto shortRadius = [](int t, double r, double zero, double far) {
    const double inward = t > 0 ? std::max(zero, far) : -std::min(zero, far);
    return r - inward < kLeastTurnRadius - 1e-9;
  };
  auto touches = [](const OPose& p, double sinP, double cosP, const TurnCircle& c) {
    const double dx = c.x - p.x, dy = c.y - p.y;
    const double left = -dx * sinP + dy * cosP;
    return std::fabs(left - c.turn * c.r) <= 1e-3 + 1e-6 * std::hypot(dx, dy);
  };
  for (int ti = 0; ti < 2; ++ti)
    for (int i = kTurnRadii - 1; i >= 0; --i) {
      const int t = ti == 0 ? 1 : -1;
      const double r = turnRadii()[size_t(i)];
      e.circleA[ti][i] = turnCircle(e.a, sinA, cosA, t, r);
      e.circleB[ti][i] = turnCircle(e.b, sinB, cosB, t, r);
      e.shortA[ti][i] = shortRadius(t, r, e.zero0, e.far0);
      e.shortB[ti][i] = shortRadius(t, r, e.zero1, e.far1);
      e.touchA[ti][i] = touches(e.a, sinA, cosA, e.circleB[ti][i]);
      e.touchB[ti][i] = touches(e.b, sinB, cosB, e.circleA[ti][i]);
      e.anyTouchA[ti] = e.anyTouchA[ti] || e.touchA[ti][i];
      if (!e.shortB[ti][i] && e.firstLongB[ti] == i + 1) e.firstLongB[ti] = i;
    }
  return e;
}

// Lanes reaching w0 to w1 from lane 0 (side: +1 to its right, -1 to its
// left) turning from one lane-0 pose to the other where no single radius
// suits them: each arc's own radius, the line down the lanes' middle or
// along either edge, so that every border's radius stays positive; the
// turn whose tightest border bends least (up to a comfortable radius),
// then the shortest, then the first in the order line, start radius, end
// radius, start way, end way. False where none turns less than a quarter
// turn more than the lanes do. anyWill: the first such turn found will do,
// as where only whether one exists matters.
bool borderTurn(const OPose& from, const OPose& to, double w0, double w1, double side,
                BorderTurn& best, bool anyWill = false) {
  constexpr double kComfortRadius = 2.0;
  const double delta = to.hdg - from.hdg;
  const double turn = std::fabs(std::remainder(delta, 2.0 * kPiD));
  const double most = turn + kPiD / 2.0;
  // Arcs turning the same way turn at least the heading change that way
  // round: where that alone loops, none of them is tried.
  auto sameWayLoops = [&](int t) {
    const double least = std::fmod(std::fmod(t * delta, 2.0 * kPiD) + 2.0 * kPiD, 2.0 * kPiD);
    return least < 2.0 * kPiD - 1e-6 && least - 1e-6 > most;
  };
  const bool loops[2] = {sameWayLoops(1), sameWayLoops(-1)};
  bool found = false;
  double bestKey = -1e300;
  int64_t bestOrder = 0;
  const double offsets[3][2] = {{w0 / 2.0, w1 / 2.0}, {0.0, 0.0}, {w0, w1}};
  for (int oi = 0; oi < 3; ++oi) {
    const double* o = offsets[oi];
    const TurnEnds e = turnEnds(from, to, o[0], o[1], w0, w1, side);
    // The one turn on these circles, if it keeps every border forward and
    // comes first by the order above.
    auto tryTurn = [&](const TurnCircle& c0, const TurnCircle& c1, int64_t order) {
      if (surelyTurnsMore(e.a, e.b, c0, c1, most)) return;
      double lengths[3], curvatures[3];
      if (!arcLineArcPieces(e.a, e.b, c0, c1, lengths, curvatures)) return;
      // Shapes that loop round are most of them: turned away before they
      // are laid out, summed as over the pieces laid out.
      double turning = 0.0;
      for (int p = 0; p < 3; ++p)
        if (!(lengths[p] < 1e-9)) turning += std::fabs(curvatures[p]) * lengths[p];
      if (turning > most) return;
      std::vector<OGeometry> plan = arcLineArcPath(e.a, e.b, c0.r, c1.r, lengths, curvatures);
      if (plan.empty()) return;
      double length = 0.0;
      for (const OGeometry& g : plan) length += g.length;
      const BorderBend bend = borderBend(plan, length, e.zero0, e.zero1, e.far0, e.far1);
      if (bend.radius < kLeastTurnRadius) return;
      // Radius first, in steps of a centimetre, then length.
      const double key = std::floor(std::min(bend.radius, kComfortRadius) * 100.0) * 1e6 - length;
      if (found && (key < bestKey || (key == bestKey && order > bestOrder))) return;
      found = true;
      bestKey = key;
      bestOrder = order;
      best = {std::move(plan), length, o[0], o[1], bend};
    };
    for (int ti0 = 0; ti0 < 2; ++ti0)
      for (int ti1 = 0; ti1 < 2; ++ti1) {
        if (ti0 == ti1 && loops[ti0]) continue;
        for (int i = 0; i < kTurnRadii; ++i) {
          // A start arc too tight needs an end circle touching a's line.
          const bool needTouch = e.shortA[ti0][i];
          if (needTouch && !e.anyTouchA[ti1]) continue;
          const bool endMayBeShort = e.touchB[ti0][i];
          for (int j = needTouch || endMayBeShort ? 0 : e.firstLongB[ti1]; j < kTurnRadii; ++j) {
            if (needTouch && !e.touchA[ti1][j]) continue;
            if (e.shortB[ti1][j] && !endMayBeShort) continue;
            tryTurn(e.circleA[ti0][i], e.circleB[ti1][j],
                    ((int64_t(oi) * kTurnRadii + i) * kTurnRadii + j) * 4 + ti0 * 2 + ti1);
            if (found && anyWill) return true;
          }
        }
      }
  }
  return found;
}

}  // namespace

const char* contactPointName(const NodeEnd& end) { return end.atStart ? "start" : "end"; }

std::vector<OLaneRef> arrivingLanes(const std::vector<ORoad>& roads, const NodeEnd& end) {
  const ORoad& r = roads[size_t(end.index)];
  return end.atStart ? r.arrivingAtStart : r.arrivingAtEnd;
}

std::vector<OLaneRef> leavingLanes(const std::vector<ORoad>& roads, const NodeEnd& end) {
  const ORoad& r = roads[size_t(end.index)];
  return end.atStart ? r.leavingAtStart : r.leavingAtEnd;
}

OPose arrivingPose(const std::vector<ORoad>& roads, const NodeEnd& end) {
  const ORoad& r = roads[size_t(end.index)];
  return end.atStart ? turned(r.startPose) : r.endPose;
}

OPose leavingPose(const std::vector<ORoad>& roads, const NodeEnd& end) {
  const ORoad& r = roads[size_t(end.index)];
  return end.atStart ? r.startPose : turned(r.endPose);
}

OEndLine arrivingLine(const std::vector<ORoad>& roads, const NodeEnd& end) {
  const ORoad& r = roads[size_t(end.index)];
  if (end.atStart)
    return {turned(shiftPoseLeft(r.startPose, -r.laneOffsetStart)), -r.laneOffsetStart};
  return {shiftPoseLeft(r.endPose, -r.laneOffsetEnd), r.laneOffsetEnd};
}

OEndLine leavingLine(const std::vector<ORoad>& roads, const NodeEnd& end) {
  const ORoad& r = roads[size_t(end.index)];
  if (end.atStart) return {shiftPoseLeft(r.startPose, -r.laneOffsetStart), r.laneOffsetStart};
  return {turned(shiftPoseLeft(r.endPose, -r.laneOffsetEnd)), -r.laneOffsetEnd};
}

void setEndLink(std::vector<ORoad>& roads, const NodeEnd& end, const OLink& link) {
  ORoad& r = roads[size_t(end.index)];
  (end.atStart ? r.predecessor : r.successor) = link;
}

double innerEdgeOffset(const ORoad& road, int32_t lane, bool atStart) {
  const std::vector<OLane>& side = lane < 0 ? road.right : road.left;
  double sum = 0.0;
  for (const OLane& l : side) {
    if (std::abs(l.id) >= std::abs(lane)) continue;
    sum += atStart ? l.width : (l.endWidth < 0.0 ? l.width : l.endWidth);
  }
  return sum;
}

OPose roadEndPose(const RoadGeo& geo, bool atStart) {
  const CurveFrame f = geo.curve.frameAt(atStart ? 0.0f : geo.curve.length);
  OPose p;
  p.x = f.pos.x;
  p.y = -double(f.pos.z);
  p.z = f.pos.y;
  p.hdg = std::atan2(-double(f.tangent.z), double(f.tangent.x));
  return p;
}

std::vector<double> laneCentresAtEnd(const Road& road, const RoadGeo& geo, bool atStart, vec3 axis,
                                     double shift) {
  const float s = atStart ? 0.0f : geo.curve.length;
  const CurveFrame f = geo.curve.frameAt(s);
  const double sign = glm::dot(f.lateral, axis) >= 0.0f ? 1.0 : -1.0;
  std::vector<double> centres;
  const int32_t n = int32_t(road.profile.lanes.size());
  for (int32_t i = 0; i < n; ++i)
    centres.push_back(
        (double(road.profile.boundaryAt(i, s)) + double(road.profile.boundaryAt(i + 1, s))) / 2.0 *
            sign +
        shift);
  return centres;
}

OPose ringPoint(double cx, double cy, double radius, double height, double angle) {
  OPose p;
  p.x = cx + radius * std::cos(angle);
  p.y = cy + radius * std::sin(angle);
  p.z = height;
  p.hdg = angle + kPiD / 2.0;
  return p;
}

int32_t findRingEntry(const std::vector<ORoad>& roads, const std::vector<NodeEnd>& ends,
                      uint32_t mapRoad, bool flag) {
  for (size_t k = 0; k < ends.size(); ++k)
    if (roads[size_t(ends[k].index)].mapRoad == mapRoad && ends[k].atStart != flag)
      return int32_t(k);
  return -1;
}

OPoly hermiteElevation(double s, double L, double z0, double z1, double g0, double g1) {
  OPoly p{s, z0, g0, 0.0, 0.0};
  if (L > 1e-6) {
    p.c = ((z1 - z0) * 3.0 / L - 2.0 * g0 - g1) / L;
    p.d = ((z0 - z1) * 2.0 / L + g0 + g1) / (L * L);
  }
  return p;
}

void setConnectingPlanView(ORoad& r, const OPose& from, const OPose& to, double reach0,
                           double reach1) {
  setConnectingPlanView(r, from, to, {reach0, reach1, reach0, reach1});
}

OCurveFit setConnectingPlanView(ORoad& r, const OPose& from, const OPose& to,
                                const OSideReach& reach) {
  OCurveFit fit;
  r.planView = evenParamPoly3(from, to, kShortestTangent, reach, fit);
  r.length = 0.0;
  for (const OGeometry& g : r.planView) r.length += g.length;
  r.elevation = {hermiteElevation(0.0, r.length, from.z, to.z, from.slope, to.slope)};
  r.startPose = from;
  r.endPose = to;
  return fit;
}

namespace {

LaneKeep laneKeep(const OCurveFit& fit) {
  if (fit.bend <= kSafeLaneBend && fit.uneven <= kEvenSpeedTolerance) return LaneKeep::Comfortable;
  return fit.bend >= kBackwardsBend ? LaneKeep::Backwards : LaneKeep::Forward;
}

// A shape a connecting road may take: its plan view, length and elevation,
// lane 0's offset from the line towards the lanes at either end, and how
// tight its lanes bend.
struct ConnectingShape {
  std::vector<OGeometry> planView;
  double length = 0.0;
  OPoly elevation;
  double offset0 = 0.0, offset1 = 0.0;
  OCurveFit fit;
};

// Makes one shape of the list; false where there is no such shape.
using ShapeMaker = std::function<bool(ConnectingShape&)>;

// The lanes' width w0 at from and w1 at to, on side of lane 0 (+1 right,
// -1 left).
struct ConnectingLanes {
  const OPose& from;
  const OPose& to;
  double w0, w1, side;
  bool lanesOnLeft;
};

// The lanes side by side from one list to the other, as many as the
// shorter has, their reference line's lane 0 from one pose to the other.
ConnectingLanes lanesBetween(const OPose& from, const OPose& to,
                             const std::vector<OLaneRef>& fromLanes,
                             const std::vector<OLaneRef>& toLanes, bool lanesOnLeft) {
  ConnectingLanes lanes{from, to, 0.0, 0.0, lanesOnLeft ? -1.0 : 1.0, lanesOnLeft};
  for (size_t i = 0; i < std::min(fromLanes.size(), toLanes.size()); ++i) {
    lanes.w0 += fromLanes[i].width;
    lanes.w1 += toLanes[i].width;
  }
  return lanes;
}

// The line's pose at from and to with lane 0 offset0 and offset1 from it.
std::pair<OPose, OPose> shapeEnds(const ConnectingLanes& l, double offset0, double offset1) {
  return {shiftPoseLeft(l.from, -l.side * offset0), shiftPoseLeft(l.to, -l.side * offset1)};
}

// The connecting road's cubic with lane 0 offset0 and offset1 from its line.
ConnectingShape cubicShape(const ConnectingLanes& l, double offset0, double offset1,
                           const OSideReach& reach) {
  const auto [a, b] = shapeEnds(l, offset0, offset1);
  ORoad road;
  ConnectingShape shape;
  shape.fit = setConnectingPlanView(road, a, b, reach);
  shape.planView = std::move(road.planView);
  shape.length = road.length;
  shape.elevation = road.elevation.front();
  shape.offset0 = offset0;
  shape.offset1 = offset1;
  return shape;
}

// Arcs and straights with lane 0 offset0 and offset1 from their line.
ConnectingShape arcShape(const ConnectingLanes& l, double offset0, double offset1,
                         std::vector<OGeometry> plan, double length, double bend) {
  const auto [a, b] = shapeEnds(l, offset0, offset1);
  ConnectingShape shape;
  shape.planView = std::move(plan);
  shape.length = length;
  shape.elevation = hermiteElevation(0.0, length, a.z, b.z, a.slope, b.slope);
  shape.offset0 = offset0;
  shape.offset1 = offset1;
  shape.fit = {bend, 0.0};
  return shape;
}

// The shapes a connecting road tries, in order. The reference line runs
// down the middle of the lanes first: their borders lie as near it as they
// can. A turn too sharp for that bends the inner borders backwards: then
// the line runs along the lanes' inner edge, so that no border lies inside
// the turn (lane 0 where the turn goes to lane 0's side, else the outermost
// border). Where the node leaves no room for either, the lanes swing wide:
// arcs just large enough for them and straights between, whose length no
// reader can take otherwise; tighter arcs, up to the lanes' own reach,
// where wider ones would loop round. Lanes too wide for any of those at
// one radius and still running backwards take arcs of radii of their own,
// as tight as the lanes' borders let them. A node too short for its lanes'
// turn keeps the cubic, and the caller says so.
std::array<ShapeMaker, kConnectingShapes.size()> shapeMakers(const ConnectingLanes& l) {
  const double half0 = l.w0 / 2.0, half1 = l.w1 / 2.0;
  auto middle = [&l, half0, half1](ConnectingShape& shape) {
    shape = cubicShape(l, half0, half1, {half0, half1, half0, half1});
    return true;
  };
  auto innerEdge = [&l](ConnectingShape& shape) {
    const bool left = std::remainder(l.to.hdg - l.from.hdg, 2.0 * kPiD) > 0.0;
    const bool lane0Inside = left != l.lanesOnLeft;
    const double o0 = lane0Inside ? 0.0 : l.w0, o1 = lane0Inside ? 0.0 : l.w1;
    // The lanes' reach beyond the line on either side.
    const OSideReach reach = l.lanesOnLeft ? OSideReach{l.w0 - o0, l.w1 - o1, o0, o1}
                                           : OSideReach{o0, o1, l.w0 - o0, l.w1 - o1};
    shape = cubicShape(l, o0, o1, reach);
    return true;
  };
  auto swingWide = [&l, half0, half1](ConnectingShape& shape) {
    const auto [a, b] = shapeEnds(l, half0, half1);
    const double turn = std::fabs(std::remainder(l.to.hdg - l.from.hdg, 2.0 * kPiD));
    for (const double tightness : {kSafeLaneBend, 0.8, 0.9, 0.98}) {
      std::vector<OGeometry> arcs = turnArcs(a, b, std::max(half0, half1) / tightness);
      double turning = 0.0;
      for (const OGeometry& g : arcs) turning += std::fabs(g.curvature) * g.length;
      if (arcs.empty() || turning > turn + kPiD / 2.0) continue;
      double length = 0.0;
      for (const OGeometry& g : arcs) length += g.length;
      shape = arcShape(l, half0, half1, std::move(arcs), length, tightness);
      return true;
    }
    return false;
  };
  auto ownRadii = [&l](ConnectingShape& shape) {
    BorderTurn wide;
    if (!borderTurn(l.from, l.to, l.w0, l.w1, l.side, wide)) return false;
    shape =
        arcShape(l, wide.offset0, wide.offset1, std::move(wide.plan), wide.length, wide.bend.bend);
    return true;
  };
  // By ConnectingShapeKind, then in the list's order.
  const std::array<ShapeMaker, kConnectingShapes.size()> byKind = {middle, innerEdge, swingWide,
                                                                   ownRadii};
  std::array<ShapeMaker, kConnectingShapes.size()> makers;
  for (size_t k = 0; k < kConnectingShapes.size(); ++k)
    makers[k] = byKind[size_t(kConnectingShapes[k].kind)];
  return makers;
}

// Why a connecting road's lanes run backwards: its turn's shape from the
// inner edge (lane 0 where the turn goes to its side, else the lanes' far
// border) and what no shape could do.
std::string backwardsWhy(const ConnectingLanes& l) {
  const bool left = std::remainder(l.to.hdg - l.from.hdg, 2.0 * kPiD) > 0.0;
  const bool lane0Inside = left != l.lanesOnLeft;
  const OPose p = shiftPoseLeft(l.from, lane0Inside ? 0.0 : -l.side * l.w0);
  const OPose q = shiftPoseLeft(l.to, lane0Inside ? 0.0 : -l.side * l.w1);
  bool outside = false;
  std::string why = sharpTurnShape(p, q, &outside);
  if (outside)
    why += formatText(
        ", and no bend out around more than the lanes' %.1f m reaches it "
        "without a loop",
        std::max(l.w0, l.w1));
  else
    why += formatText(
        ", and no arcs keeping the borders of lanes %.1f m wide forward fit "
        "between its ends without a loop",
        std::max(l.w0, l.w1));
  return why;
}

}  // namespace

ORoad makeConnectingRoad(int32_t id, int32_t junction, const OPose& from, const OPose& to,
                         const std::vector<OLaneRef>& fromLanes,
                         const std::vector<OLaneRef>& toLanes, const OLink& predecessor,
                         const OLink& successor, bool lanesOnLeft, double* bend, std::string* why) {
  ORoad r;
  r.id = id;
  r.junction = junction;
  r.leftHand = lanesOnLeft;
  const size_t n = std::min(fromLanes.size(), toLanes.size());
  const ConnectingLanes lanes = lanesBetween(from, to, fromLanes, toLanes, lanesOnLeft);
  // Without lanes the middle cubic is all there is.
  const auto makers = shapeMakers(lanes);
  ConnectingShape shape;
  LaneKeep keep = LaneKeep::NoShape;
  for (size_t k = 0; k < (n > 0 ? kConnectingShapes.size() : 1); ++k) {
    const ConnectingShapeStep& c = kConnectingShapes[k];
    ConnectingShape tried;
    if (keep >= c.wanted || !makers[k](tried) || laneKeep(tried.fit) < c.least) continue;
    shape = std::move(tried);
    keep = laneKeep(shape.fit);
  }
  r.planView = std::move(shape.planView);
  r.length = shape.length;
  r.elevation = {shape.elevation};
  if (bend) *bend = shape.fit.bend;
  if (why && n > 0 && shape.fit.bend >= kBackwardsBend) *why = backwardsWhy(lanes);
  if (n > 0) {
    const double side = lanes.side, offset0 = shape.offset0, offset1 = shape.offset1;
    const double L = std::max(r.length, 0.001), g = offset1 - offset0;
    r.laneOffsets = {
        {0.0, side * offset0, 0.0, side * (3.0 * g / (L * L)), side * (-2.0 * g / (L * L * L))}};
    r.laneOffsetStart = side * offset0;
    r.laneOffsetEnd = side * offset1;
  }
  r.startPose = from;
  r.endPose = to;
  for (size_t i = 0; i < n; ++i) {
    OLane l;
    l.id = lanesOnLeft ? int32_t(i + 1) : -int32_t(i + 1);
    l.type = LaneDriving;
    l.width = fromLanes[i].width;
    l.widthEnd = toLanes[i].width;
    l.endWidth = -1.0;
    l.dir = 1;
    l.mark = MarkNone;
    l.predecessor = fromLanes[i].lane;
    l.successor = toLanes[i].lane;
    alongLanes(r).push_back(l);
  }
  r.predecessor = predecessor;
  r.successor = successor;
  return r;
}

bool connectingLanesRunForward(const OPose& from, const OPose& to,
                               const std::vector<OLaneRef>& fromLanes,
                               const std::vector<OLaneRef>& toLanes, bool lanesOnLeft) {
  const size_t n = std::min(fromLanes.size(), toLanes.size());
  const ConnectingLanes lanes = lanesBetween(from, to, fromLanes, toLanes, lanesOnLeft);
  const auto makers = shapeMakers(lanes);
  // Without lanes the middle cubic is all the build tries.
  if (n == 0) {
    ConnectingShape tried;
    return makers[0](tried) && laneKeep(tried.fit) >= LaneKeep::Forward;
  }
  // The arcs of radii of their own are forward whenever there are any: only
  // as far as the first is looked for.
  std::array<size_t, kConnectingShapes.size()> order;
  for (size_t k = 0; k < order.size(); ++k) order[size_t(kConnectingShapes[k].forwardTurn)] = k;
  for (const size_t k : order) {
    const ConnectingShapeStep& step = kConnectingShapes[k];
    if (step.kind == ConnectingShapeKind::OwnRadii) {
      BorderTurn any;
      if (borderTurn(from, to, lanes.w0, lanes.w1, lanes.side, any, true)) return true;
      continue;
    }
    ConnectingShape tried;
    if (makers[k](tried) && laneKeep(tried.fit) >= step.forwardLeast) return true;
  }
  return false;
}

OPose splitLaneZero(const ORoad& trunk, bool trunkAtStart, bool sameWay, bool atConnectionStart,
                    ORoad& c) {
  const OPose zero = trunkAtStart ? trunk.startPose : trunk.endPose;
  const OPose pose = sameWay ? zero : turned(zero);
  auto trunkWidth = [&](int32_t id) {
    for (const std::vector<OLane>* side : {&trunk.left, &trunk.right})
      for (const OLane& l : *side)
        if (l.id == id) return (trunkAtStart || l.endWidth < 0.0) ? l.width : l.endWidth;
    return -1.0;
  };
  auto acrossOf = [&](const OLane& l) { return atConnectionStart ? l.predecessor : l.successor; };
  // Lanes across take their trunk lane's width at the trunk end and blend
  // to their own.
  for (std::vector<OLane>* side : {&c.left, &c.right})
    for (OLane& l : *side) {
      const double w = acrossOf(l) != 0 ? trunkWidth(acrossOf(l)) : -1.0;
      if (!(w >= 0.0)) continue;
      if (atConnectionStart) {
        l.widthEnd = l.width;
        l.width = w;
      } else {
        l.widthEnd = w;
      }
    }
  // Lane 0 moved so that the first lane across has its centre on its trunk
  // lane's centre, sideways in the connection's own sense.
  for (const std::vector<OLane>* side : {&c.right, &c.left}) {
    double inner = 0.0;
    for (const OLane& l : *side) {
      const int32_t across = acrossOf(l);
      const double w = atConnectionStart || l.widthEnd < 0.0 ? l.width : l.widthEnd;
      const double tw = across != 0 ? trunkWidth(across) : -1.0;
      if (tw >= 0.0) {
        const double mine = (inner + w / 2.0) * (l.id < 0 ? -1.0 : 1.0);
        const double theirs = (innerEdgeOffset(trunk, across, trunkAtStart) + tw / 2.0) *
                              (across < 0 ? -1.0 : 1.0) * (sameWay ? 1.0 : -1.0);
        return shiftPoseLeft(pose, theirs - mine);
      }
      inner += w;
    }
  }
  return pose;
}

std::string sharpTurnShape(const OPose& innerStart, const OPose& innerEnd, bool* outside) {
  const double turn = std::remainder(innerEnd.hdg - innerStart.hdg, 2.0 * kPiD);
  const double inward = turn > 0.0 ? 1.0 : -1.0;
  std::string text = formatText("it turns %.0f\xC2\xB0 %s", std::fabs(turn) * 180.0 / kPiD,
                                turn > 0.0 ? "left" : "right");
  // How far each end's inner edge lies to the turn's inside of the line the
  // other end's runs along: on a turn that never bends back, both do.
  const double dx = innerEnd.x - innerStart.x, dy = innerEnd.y - innerStart.y;
  const double endInside =
      inward * (-dx * std::sin(innerStart.hdg) + dy * std::cos(innerStart.hdg));
  const double startInside = inward * (dx * std::sin(innerEnd.hdg) - dy * std::cos(innerEnd.hdg));
  if (outside) *outside = endInside < 0.0 || startInside < 0.0;
  if (endInside < 0.0)
    text += formatText(", its lanes' inner edge ending %.1f m outside the line it starts on",
                       -endInside);
  else if (startInside < 0.0)
    text += formatText(", its lanes' inner edge starting %.1f m outside the line it ends on",
                       -startInside);
  return text;
}

void noteBackwardLanes(OdrExport& ex, const OdrJunction& junction, int32_t road, double bend,
                       const std::string& why) {
  if (bend < kBackwardsBend) return;
  ex.stats.notes.push_back(junction.name + ": connecting road " + std::to_string(road) +
                           " turns too sharply for the node's room; its lanes run backwards" +
                           (why.empty() ? std::string() : ": " + why));
}

void addConnectingRoad(OdrExport& ex, OdrJunction& junction, int32_t incomingRoad,
                       const std::string& incomingContact, int32_t outgoingRoad,
                       const std::string& outgoingContact, const OEndLine& from, const OEndLine& to,
                       const std::vector<OLaneRef>& fromLanes, const std::vector<OLaneRef>& toLanes,
                       bool lanesOnLeft) {
  if (fromLanes.empty() || toLanes.empty()) return;
  double bend = 0.0;
  std::string why;
  ORoad r = makeConnectingRoad(ex.nextRoadId++, junction.id, shiftPoseLeft(from.line, from.offset),
                               shiftPoseLeft(to.line, to.offset), fromLanes, toLanes,
                               {"road", incomingRoad, incomingContact},
                               {"road", outgoingRoad, outgoingContact}, lanesOnLeft, &bend, &why);
  noteBackwardLanes(ex, junction, r.id, bend, why);
  r.name = "connection";
  LanePairs pairs;
  for (const OLane& l : r.left) pairs.push_back({l.predecessor, l.id});
  for (const OLane& l : r.right) pairs.push_back({l.predecessor, l.id});
  writeConnection(junction, incomingRoad, r.id, pairs);
  junction.pending.push_back(std::move(r));
}

void writeConnectionAt(OdrJunction& junction, int32_t incomingRoad, int32_t connectingRoad,
                       const std::string& contact, const LanePairs& pairs) {
  if (pairs.empty()) return;
  XmlOut xml(junction.text, &writeOdrNumber, kJunctionContentDepth);
  xml.open("connection").attr("id", junction.connections++).attr("incomingRoad", incomingRoad);
  xml.attr("connectingRoad", connectingRoad).attr("contactPoint", contact);
  for (const auto& [from, to] : pairs)
    xml.open("laneLink").attr("from", from).attr("to", to).close();
  xml.close();
}

void writeConnection(OdrJunction& junction, int32_t incomingRoad, int32_t connectingRoad,
                     const LanePairs& pairs) {
  if (!pairs.empty()) {
    writeConnectionAt(junction, incomingRoad, connectingRoad, "start", pairs);
    return;
  }
  XmlOut xml(junction.text, &writeOdrNumber, kJunctionContentDepth);
  xml.open("connection").attr("id", junction.connections++).attr("incomingRoad", incomingRoad);
  xml.attr("connectingRoad", connectingRoad).attr("contactPoint", "start").body();
  xml.close();
}

void splitLanes(const ORoad& branch, const std::vector<OLane>& source, std::vector<OLane>& target,
                bool branchAtStart, const std::vector<int32_t>& across, LanePairs& startPairs,
                LanePairs& endPairs) {
  for (const OLane& s : source) {
    OLane l;
    l.id = s.id;
    l.type = s.type;
    l.height = s.height;
    l.dir = s.dir;
    l.speed = s.speed;
    l.mark = s.mark;
    if (!s.markRuns.empty())
      l.mark = branchAtStart ? s.markRuns.front().mark : s.markRuns.back().mark;
    l.width = (branchAtStart || s.endWidth < 0.0) ? s.width : s.endWidth;
    l.widthEnd = -1.0;
    l.endWidth = -1.0;
    int32_t other = 0;
    for (size_t i = 0; i < branch.laneIds.size() && i < across.size(); ++i)
      if (branch.laneIds[i] == s.id) other = across[i];
    l.predecessor = branchAtStart ? other : s.id;
    l.successor = branchAtStart ? s.id : other;
    if (l.predecessor == 0 || l.successor == 0) l.predecessor = l.successor = 0;
    l.turns = 0;
    if (l.predecessor != 0) {
      if (l.dir > 0) startPairs.push_back({l.predecessor, l.id});
      if (l.dir < 0) endPairs.push_back({l.successor, l.id});
    }
    target.push_back(std::move(l));
  }
}

}  // namespace tarvane
