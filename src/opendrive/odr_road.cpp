// The `road` element: its head, plan view, profiles, lanes, objects and
// signals, written from the road record.

#include "opendrive/odr_road.h"

#include <algorithm>
#include <cmath>

#include "export/xml_text.h"
#include "opendrive/odr_lanes.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

// Turns a finished road record into OpenDRIVE XML, passing values to XmlOut as nested elements.
// The record is only read while writing, so its lengths, links, lanes and signals have to be
// complete beforehand; signal heads are added to it earlier through addSignalHead. The road
// element is opened by the head writer and stays open while the plan view, profiles, lanes,
// objects and signals follow in that order, and writeRoad closes it. Each helper in between must
// therefore close exactly what it opens, or later elements land at the wrong depth.
void writeSignal(XmlOut& xml, const OSignal& sig) {
  // A seven-character type starting with 1000, such as "1000001", is written with country
  // OpenDRIVE whatever sig.country holds; "1000" alone fails the length test and keeps its own
  // country.
  const bool standard = sig.type.size() == 7 && sig.type.compare(0, 4, "1000") == 0;
  xml.open("signal").attr("s", sig.s).attr("t", sig.t).attr("id", sig.id);
  xml.attr("name", sig.name).attr("dynamic", sig.dynamic ? "yes" : "no");
  xml.attr("orientation", sig.orientation).attr("zOffset", sig.zOffset);
  if (standard)
    xml.attr("country", "OpenDRIVE");
  else
    xml.attr("country", sig.country);
  xml.attr("type", sig.type).attr("subtype", sig.subtype);
  // A negative value means the signal has none; 0 is still written.
  if (sig.value >= 0.0) xml.attr("value", sig.value);
  if (!sig.unit.empty()) xml.attr("unit", sig.unit);
  xml.attr("height", sig.height).attr("width", sig.width);
  // Anything but "+" gets the half turn, so an orientation of "none" is turned as "-" is.
  xml.attr("hOffset", sig.orientation == "+" ? "0" : "3.14159265");
  xml.attr("pitch", "0").attr("roll", "0");
  if (!sig.text.empty()) xml.attr("text", sig.text);
  // Each lane gets a range of its own, from and to being the same id, so the list may have gaps
  // and be in any order.
  for (const int32_t lane : sig.validity)
    xml.open("validity").attr("fromLane", lane).attr("toLane", lane).close();
  xml.close();
}

void writeBarrier(XmlOut& xml, const ORoad& road, size_t i) {
  const OBarrier& b = road.barriers[i];
  // The index keeps ids apart within a road: the third barrier of road 12 becomes "12-barrier-2".
  xml.open("object").attr("id", std::to_string(road.id) + "-barrier-" + std::to_string(i));
  xml.attr("name", b.name).attr("type", "barrier");
  xml.attr("s", b.s).attr("t", b.tStart).attr("zOffset", b.zOffset);
  xml.attr("validLength", "0").attr("orientation", "none");
  xml.attr("length", b.length).attr("width", b.width).attr("height", b.height);
  xml.attr("hdg", "0").attr("pitch", "0").attr("roll", "0");
  // A repeat distance of 0 means one continuous object in OpenDRIVE, not copies at intervals; its
  // t runs from tStart to tEnd over the length.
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

// The cubic is a + b·ds + c·ds² + d·ds³, with ds measured from the entry's own s.
void writePoly(XmlOut& xml, const char* element, const OPoly& p) {
  xml.open(element).attr("s", p.s).attr("a", p.a).attr("b", p.b).attr("c", p.c).attr("d", p.d);
  xml.close();
}

void writeRoadHead(XmlOut& xml, const ORoad& road) {
  xml.open("road").attr("name", road.name).attr("length", road.length).attr("id", road.id);
  xml.attr("junction", road.junction).attr("rule", road.leftHand ? "LHT" : "RHT");
  // One filled side is enough for the link element; writeLink skips the empty one.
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
  // Start positions are summed from the piece lengths, so the pieces must be in driving order:
  // lengths 10 and 5 give starts 0 and 10, and a third piece would start at 15.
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
      // The curve starts at the piece's own origin, hence zero aU and aV; its parameter runs from
      // 0 to 1, so the coefficients must be scaled to that and not to metres.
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
  // laneOffsetStart counts only when there are no laneOffsets entries; it then holds as a constant
  // along the road.
  if (road.laneOffsets.empty()) {
    writePoly(xml, "laneOffset", OPoly{0.0, road.laneOffsetStart, 0.0, 0.0, 0.0});
  } else {
    for (const OPoly& p : road.laneOffsets) writePoly(xml, "laneOffset", p);
  }
  xml.open("laneSection").attr("s", 0);
  if (!road.left.empty()) {
    xml.open("left");
    // Left lanes are written in reverse, so a list held as 1, 2 comes out as 2, 1, from the
    // outside towards the centre.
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

// A length of 10 gives 1 and 9; a length of 1 gives 0.5 at both ends; a negative length counts as
// 0.
double endSignalS(double length, bool atStart) {
  const double in = std::min(1.0, std::max(length, 0.0) * 0.5);
  return atStart ? in : std::max(length, 0.0) - in;
}

// The returned reference points into road.signals, so finish with it before adding another head,
// which may move the elements.
OSignal& addSignalHead(ORoad& road, bool atStart, double t, const std::string& orientation,
                       const std::string& label, const std::string& group, const std::string& type,
                       double zOffset, double height, std::vector<int32_t>& groupSignals,
                       int32_t& signalCounter, OdrStats& stats) {
  OSignal sig;
  sig.id = signalCounter++;
  // The position is fixed here, so road.length must be final before the call.
  sig.s = endSignalS(road.length, atStart);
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
  // Unlike objects, which is written even when empty, this element is left out when there are no
  // signals.
  if (!road.signals.empty()) {
    xml.open("signals");
    for (const OSignal& sig : road.signals) writeSignal(xml, sig);
    xml.close();
  }
  xml.close();
}

void writeRoad(std::string& out, const ORoad& road) {
  XmlOut xml(out, &writeOdrNumber, 1);
  writeRoad(xml, road);
}

}  // namespace tarvane
