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
