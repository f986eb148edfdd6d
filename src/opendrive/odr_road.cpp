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

struct Cubic2 {
  double x0, y0, bx, by, cx, cy, dx, dy;  // P(p) = P0 + b p + c p^2 + d p^3
};

Cubic2 hermite(const OPose& a, const OPose& b, double T) {
  const double Dx = b.x - a.x, Dy = b.y - a.y;
  const double t0x = T * std::cos(a.hdg), t0y = T * std::sin(a.hdg);
  const double t1x = T * std::cos(b.hdg), t1y = T * std::sin(b.hdg);
  return {a.x,
          a.y,
          t0x,
          t0y,
          3.0 * Dx - 2.0 * t0x - t1x,
          3.0 * Dy - 2.0 * t0y - t1y,
          t0x + t1x - 2.0 * Dx,
          t0y + t1y - 2.0 * Dy};
}

// Plan point of a paramPoly3 at the normalised parameter p.
void geometryPoint(const OGeometry& g, double p, double& x, double& y) {
  const double u = g.bU * p + g.cU * p * p + g.dU * p * p * p;
  const double v = g.bV * p + g.cV * p * p + g.dV * p * p * p;
  const double c = std::cos(g.hdg), s = std::sin(g.hdg);
  x = g.x + u * c - v * s;
  y = g.y + u * s + v * c;
}

void line(std::string& out, int indent, const char* text) {
  out.append(size_t(indent), ' ');
  out += text;
}

void writeSignal(std::string& out, const OSignal& sig) {
  line(out, 6, "<signal");
  odrAttr(out, "s", sig.s);
  odrAttr(out, "t", sig.t);
  odrAttrInt(out, "id", sig.id);
  odrAttrText(out, "name", xmlEscape(sig.name));
  odrAttrText(out, "dynamic", sig.dynamic ? "yes" : "no");
  odrAttrText(out, "orientation", xmlEscape(sig.orientation));
  odrAttr(out, "zOffset", sig.zOffset);
  const bool standard = sig.type.size() == 7 && sig.type.compare(0, 4, "1000") == 0;
  odrAttrText(out, "country", standard ? "OpenDRIVE" : xmlEscape(sig.country));
  odrAttrText(out, "type", xmlEscape(sig.type));
  odrAttrText(out, "subtype", xmlEscape(sig.subtype));
  if (sig.value >= 0.0) odrAttr(out, "value", sig.value);
  if (!sig.unit.empty()) odrAttrText(out, "unit", xmlEscape(sig.unit));
  odrAttr(out, "height", sig.height);
  odrAttr(out, "width", sig.width);
  odrAttrText(out, "hOffset", sig.orientation == "+" ? "0" : "3.14159265");
  odrAttrText(out, "pitch", "0");
  odrAttrText(out, "roll", "0");
  if (!sig.text.empty()) odrAttrText(out, "text", xmlEscape(sig.text));
  if (sig.validity.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (const int32_t lane : sig.validity) {
    line(out, 8, "<validity");
    odrAttrInt(out, "fromLane", lane);
    odrAttrInt(out, "toLane", lane);
    out += "/>\n";
  }
  line(out, 6, "</signal>\n");
}

void writeObjects(std::string& out, const ORoad& road) {
  if (road.tunnels.empty() && road.barriers.empty() && road.objectTexts.empty()) {
    line(out, 4, "<objects/>\n");
    return;
  }
  line(out, 4, "<objects>\n");
  for (const std::string& text : road.objectTexts) out += text;
  for (size_t i = 0; i < road.barriers.size(); ++i) {
    const OBarrier& b = road.barriers[i];
    line(out, 6, "<object");
    odrAttrText(out, "id", std::to_string(road.id) + "-barrier-" + std::to_string(i));
    odrAttrText(out, "name", b.name);
    odrAttrText(out, "type", "barrier");
    odrAttr(out, "s", b.s);
    odrAttr(out, "t", b.tStart);
    odrAttr(out, "zOffset", b.zOffset);
    odrAttrText(out, "validLength", "0");
    odrAttrText(out, "orientation", "none");
    odrAttr(out, "length", b.length);
    odrAttr(out, "width", b.width);
    odrAttr(out, "height", b.height);
    odrAttrText(out, "hdg", "0");
    odrAttrText(out, "pitch", "0");
    odrAttrText(out, "roll", "0");
    out += ">\n";
    line(out, 8, "<repeat");
    odrAttr(out, "s", b.s);
    odrAttr(out, "length", b.length);
    odrAttrText(out, "distance", "0");
    odrAttr(out, "tStart", b.tStart);
    odrAttr(out, "tEnd", b.tEnd);
    odrAttr(out, "heightStart", b.height);
    odrAttr(out, "heightEnd", b.height);
    odrAttr(out, "zOffsetStart", b.zOffset);
    odrAttr(out, "zOffsetEnd", b.zOffset);
    odrAttr(out, "widthStart", b.width);
    odrAttr(out, "widthEnd", b.width);
    out += "/>\n";
    line(out, 6, "</object>\n");
  }
  for (size_t i = 0; i < road.tunnels.size(); ++i) {
    line(out, 6, "<tunnel");
    odrAttr(out, "s", road.tunnels[i].first);
    odrAttr(out, "length", road.tunnels[i].second);
    odrAttrText(out, "name", "tunnel");
    odrAttrText(out, "id", std::to_string(road.id) + "-tunnel-" + std::to_string(i));
    odrAttrText(out, "type", "standard");
    odrAttrText(out, "lighting", "0.5");
    odrAttrText(out, "daylight", "0");
    out += "/>\n";
  }
  line(out, 4, "</objects>\n");
}

void writePoly(std::string& out, const char* element, const OPoly& p) {
  line(out, 6, element);
  odrAttr(out, "s", p.s);
  odrAttr(out, "a", p.a);
  odrAttr(out, "b", p.b);
  odrAttr(out, "c", p.c);
  odrAttr(out, "d", p.d);
  out += "/>\n";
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
  const Cubic2 k = hermite(a, b, T);
  OGeometry g;
  g.x = a.x;
  g.y = a.y;
  g.hdg = a.hdg;
  const double c = std::cos(a.hdg), s = std::sin(a.hdg);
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
    const double p = double(i) / kSimpsonIntervals;
    const double dx = k.bx + 2.0 * k.cx * p + 3.0 * k.dx * p * p;
    const double dy = k.by + 2.0 * k.cy * p + 3.0 * k.dy * p * p;
    const double w = (i == 0 || i == kSimpsonIntervals) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    sum += w * std::hypot(dx, dy);
  }
  g.length = sum / (3.0 * kSimpsonIntervals);
  return g;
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

void writeLink(std::string& out, const char* element, const OLink& link) {
  if (link.elementType.empty()) return;
  out.append(6, ' ');
  out += '<';
  out += element;
  odrAttrText(out, "elementType", link.elementType);
  odrAttrInt(out, "elementId", link.elementId);
  if (!link.contactPoint.empty()) odrAttrText(out, "contactPoint", link.contactPoint);
  out += "/>\n";
}

void writeRoad(std::string& out, const ORoad& road) {
  line(out, 2, "<road");
  odrAttrText(out, "name", xmlEscape(road.name));
  odrAttr(out, "length", road.length);
  odrAttrInt(out, "id", road.id);
  odrAttrInt(out, "junction", road.junction);
  odrAttrText(out, "rule", road.leftHand ? "LHT" : "RHT");
  out += ">\n";

  if (!road.predecessor.elementType.empty() || !road.successor.elementType.empty()) {
    line(out, 4, "<link>\n");
    writeLink(out, "predecessor", road.predecessor);
    writeLink(out, "successor", road.successor);
    line(out, 4, "</link>\n");
  }

  if (road.speed > 0.0) {
    line(out, 4, "<type s=\"0\" type=\"town\">\n");
    line(out, 6, "<speed");
    odrAttr(out, "max", road.speed);
    odrAttrText(out, "unit", "km/h");
    out += "/>\n";
    line(out, 4, "</type>\n");
  } else {
    line(out, 4, "<type s=\"0\" type=\"town\"/>\n");
  }

  line(out, 4, "<planView>\n");
  double s = 0.0;
  for (const OGeometry& g : road.planView) {
    line(out, 6, "<geometry");
    odrAttr(out, "s", s);
    odrAttr(out, "x", g.x);
    odrAttr(out, "y", g.y);
    odrAttr(out, "hdg", g.hdg);
    odrAttr(out, "length", g.length);
    out += ">\n";
    if (g.isArc) {
      line(out, 8, "<arc");
      odrAttr(out, "curvature", g.curvature);
      out += "/>\n";
    } else {
      line(out, 8, "<paramPoly3 aU=\"0\"");
      odrAttr(out, "bU", g.bU);
      odrAttr(out, "cU", g.cU);
      odrAttr(out, "dU", g.dU);
      odrAttrText(out, "aV", "0");
      odrAttr(out, "bV", g.bV);
      odrAttr(out, "cV", g.cV);
      odrAttr(out, "dV", g.dV);
      odrAttrText(out, "pRange", "normalized");
      out += "/>\n";
    }
    line(out, 6, "</geometry>\n");
    s += g.length;
  }
  line(out, 4, "</planView>\n");

  line(out, 4, "<elevationProfile>\n");
  for (const OPoly& e : road.elevation) writePoly(out, "<elevation", e);
  line(out, 4, "</elevationProfile>\n");

  if (road.superelevation.empty()) {
    line(out, 4, "<lateralProfile/>\n");
  } else {
    line(out, 4, "<lateralProfile>\n");
    for (const OPoly& e : road.superelevation) writePoly(out, "<superelevation", e);
    line(out, 4, "</lateralProfile>\n");
  }

  line(out, 4, "<lanes>\n");
  if (road.laneOffsets.empty()) {
    writePoly(out, "<laneOffset", OPoly{0.0, road.laneOffsetStart, 0.0, 0.0, 0.0});
  } else {
    for (const OPoly& p : road.laneOffsets) writePoly(out, "<laneOffset", p);
  }
  line(out, 6, "<laneSection s=\"0\">\n");
  if (!road.left.empty()) {
    line(out, 8, "<left>\n");
    for (auto it = road.left.rbegin(); it != road.left.rend(); ++it) writeLane(out, road, *it);
    line(out, 8, "</left>\n");
  }
  line(out, 8, "<center>\n");
  line(out, 10, "<lane id=\"0\" type=\"none\" level=\"false\">\n");
  writeRoadMarks(out, road, road.centreMark, road.centreMarkRuns, "            ");
  line(out, 10, "</lane>\n");
  line(out, 8, "</center>\n");
  if (!road.right.empty()) {
    line(out, 8, "<right>\n");
    for (const OLane& lane : road.right) writeLane(out, road, lane);
    line(out, 8, "</right>\n");
  }
  line(out, 6, "</laneSection>\n");
  line(out, 4, "</lanes>\n");

  writeObjects(out, road);

  if (!road.signals.empty()) {
    line(out, 4, "<signals>\n");
    for (const OSignal& sig : road.signals) writeSignal(out, sig);
    line(out, 4, "</signals>\n");
  }
  line(out, 2, "</road>\n");
}

}  // namespace tarvane
