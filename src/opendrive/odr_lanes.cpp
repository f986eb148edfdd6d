#include "opendrive/odr_lanes.h"

#include <algorithm>
#include <cmath>

#include "export/sensor_tables.h"
#include "export/xml_text.h"
#include "model/enums.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kBreakMargin = 0.001;  // breaks this close to an end are dropped
constexpr double kNarrowLane = 0.3;     // lanes this narrow at an end take no traffic there

const char* const kLaneTypeNames[kLaneTypeCount] = {
    "driving", "parking",  "bus",    "biking", "shoulder",      "restricted",
    "median",  "sidewalk", "border", "border", "bidirectional", "tram",
};

const RoadMarkStyle kMarkStyles[kMarkingCount] = {
    {"none", "white"},         {"solid", "white"},         {"broken", "white"},
    {"broken", "white"},       {"solid solid", "white"},   {"solid broken", "white"},
    {"broken solid", "white"}, {"solid", "yellow"},        {"broken", "yellow"},
    {"solid solid", "yellow"}, {"solid broken", "yellow"}, {"broken solid", "yellow"},
};

bool carriesTraffic(int32_t type) { return type == LaneDriving || type == LaneBus; }

// The cross-section's boundaries where the lanes' cubics sample it: at both
// ends, and at the four samples of each piece between breaks. Worked out
// once for all the lanes of a road: every boundary costs the whole section.
struct BoundarySamples {
  struct Piece {
    double x0 = 0.0, x1 = 0.0;  // the piece in plan
    double p[4] = {};           // where cubicThrough samples, in plan
    std::vector<float> at[4];   // the boundaries there
  };
  std::vector<float> start, end;
  std::vector<Piece> pieces;
  double p0 = 0.0;

  BoundarySamples(const Profile& profile, double s0, double s1, const std::vector<double>& breaks,
                  const PlanLength& plan) {
    profile.boundariesAt(float(s0), start);
    profile.boundariesAt(float(s1), end);
    p0 = plan.toPlan(s0);
    pieces.resize(breaks.empty() ? 0 : breaks.size() - 1);
    for (size_t k = 0; k < pieces.size(); ++k) {
      Piece& piece = pieces[k];
      piece.x0 = plan.toPlan(breaks[k]);
      piece.x1 = plan.toPlan(breaks[k + 1]);
      // The same sums as cubicThrough's, so that its points are found again.
      const double h = piece.x1 - piece.x0;
      piece.p[0] = piece.x0;
      piece.p[1] = piece.x0 + h / 3.0;
      piece.p[2] = piece.x0 + 2.0 * h / 3.0;
      piece.p[3] = piece.x1;
      for (int32_t j = 0; j < 4; ++j) {
        const double p = piece.p[j];
        const bool atEnd = p == piece.x1;
        const float s =
            float(atEnd ? breaks[k + 1] : (p == piece.x0 ? breaks[k] : plan.toCurve(p)));
        profile.boundariesAt(s, piece.at[j]);
      }
    }
  }

  // The cubics of f(boundaries) over each piece, in plan length from s0.
  template <typename F>
  std::vector<OPoly> cubics(F f) const {
    std::vector<OPoly> out;
    out.reserve(pieces.size());
    for (const Piece& piece : pieces) {
      OPoly poly = cubicThrough(
          [&](double p) {
            int32_t j = 0;
            while (j < 3 && piece.p[j] != p) ++j;
            return f(piece.at[j]);
          },
          piece.x0, piece.x1);
      poly.s = piece.x0 - p0;
      out.push_back(poly);
    }
    return out;
  }
};

// Mark runs of boundary j, s from the road start in plan; empty unless the
// profile has spans and they give at least two runs.
std::vector<MarkSpan> boundaryMarkRuns(const Profile& profile, int32_t j, double s0, double s1,
                                       const PlanLength& plan) {
  std::vector<MarkSpan> runs;
  if (!profile.hasSpans() || !(s0 < s1)) return runs;
  runs = profile.markRuns(j, float(s0), float(s1));
  if (runs.size() < 2) return {};
  const double p0 = plan.toPlan(double(float(s0)));
  for (MarkSpan& r : runs) {
    r.s0 = float(plan.toPlan(r.s0) - p0);
    r.s1 = float(plan.toPlan(r.s1) - p0);
  }
  return runs;
}

}  // namespace

OPoly cubicThrough(const std::function<double(double)>& f, double x0, double x1) {
  const double h = x1 - x0;
  const double f0 = f(x0);
  OPoly p;
  p.a = f0;
  if (h < 1e-6) return p;
  const double f1 = f(x0 + h / 3.0);
  const double f2 = f(x0 + 2.0 * h / 3.0);
  const double f3 = f(x1);
  const double g = f3 - 3.0 * f2 + 3.0 * f1 - f0;
  const double e = (f2 - 2.0 * f1 + f0) / 2.0;
  p.b = 3.0 * (f1 - f0 - e + g / 3.0) / h;
  p.c = 9.0 * (e - g / 2.0) / (h * h);
  p.d = 27.0 * g / (6.0 * h * h * h);
  return p;
}

RoadMarkStyle roadMarkStyle(int32_t marking) {
  if (marking < 0 || marking >= kMarkingCount) return {"none", "white"};
  return kMarkStyles[marking];
}

const char* odrLaneTypeName(int32_t type) {
  if (type < 0 || type >= kLaneTypeCount) return "none";
  return kLaneTypeNames[type];
}

namespace {

OLane laneOf(const Profile& profile, ORoad& road, int32_t i, int32_t id, int32_t mark, double s0,
             double s1, const PlanLength& plan, const BoundarySamples& samples) {
  const ProfileLane& src = profile.lanes[size_t(i)];
  OLane lane;
  lane.id = id;
  lane.type = src.type;
  const size_t lo = size_t(i), hi = size_t(i) + 1;
  auto widthIn = [lo, hi](const std::vector<float>& b) { return double(b[hi]) - double(b[lo]); };
  lane.width = widthIn(samples.start);
  lane.endWidth = widthIn(samples.end);
  if (!samples.pieces.empty()) lane.widths = samples.cubics(widthIn);
  lane.height = src.height;
  lane.dir = src.dir;
  lane.turns = src.turns;
  lane.speed = src.speed;
  lane.mark = mark;
  lane.markRuns = boundaryMarkRuns(profile, id > 0 ? i : i + 1, s0, s1, plan);
  road.laneIds[size_t(i)] = id;
  return lane;
}

}  // namespace

OLane makeLane(const Profile& profile, ORoad& road, int32_t i, int32_t id, int32_t mark, double s0,
               double s1, const std::vector<double>& breaks, const PlanLength& plan) {
  return laneOf(profile, road, i, id, mark, s0, s1, plan,
                BoundarySamples(profile, s0, s1, breaks, plan));
}

namespace {

// The boundary nearest to the reference line; the left one on a tie. Only
// boundaries with the traffic lanes of one way on one side and those of the
// other way on the other count: the lanes against the reference direction
// on the left (or, on a road driven on the left, those along it), so that
// the side of lane 0 and the road's rule give every reader each lane's way.
// A one-way road keeps its lanes on the side that runs its way under the
// map's rule. When no boundary parts the ways, all of them count.
int32_t centreBoundary(const Profile& profile, const Profile& slice, float sliceS,
                       bool drivesLeft) {
  const int32_t n = int32_t(profile.lanes.size());
  int32_t firstAlong = n, lastAlong = -1, firstAgainst = n, lastAgainst = -1;
  for (int32_t i = 0; i < n; ++i) {
    const ProfileLane& lane = profile.lanes[size_t(i)];
    if (!carriesTraffic(lane.type) || lane.dir == 0) continue;
    if (lane.dir > 0) {
      firstAlong = std::min(firstAlong, i);
      lastAlong = i;
    } else {
      firstAgainst = std::min(firstAgainst, i);
      lastAgainst = i;
    }
  }
  int32_t lo = lastAgainst + 1, hi = firstAlong;  // driven on the right
  if (drivesLeft && lastAlong + 1 <= firstAgainst) {
    lo = lastAlong + 1;  // driven on the left, where traffic keeps left
    hi = firstAgainst;
  }
  if (lo > hi) {
    lo = lastAlong + 1;  // driven on the left
    hi = firstAgainst;
  }
  if (lo > hi) {
    lo = 0;
    hi = n;
  }
  if (!drivesLeft) {
    std::vector<float> b;
    slice.boundaries(b);
    int32_t c = lo;
    for (int32_t i = lo + 1; i <= hi; ++i)
      if (std::fabs(b[size_t(i)]) < std::fabs(b[size_t(c)])) c = i;
    return c;
  }
  // Where traffic keeps left, the mirror of the choice above: measured on
  // the cross-section turned round, the right one on a tie. Near-ties (a
  // median strip about the reference line) then fall as they fall on the
  // right-hand original, the same on every road, and the lanes a split
  // carries across stay on their side of lane 0.
  Profile turned = profile;
  turned.reverse();
  std::vector<float> b;
  turned.sliceAt(sliceS).boundaries(b);
  int32_t c = hi;
  for (int32_t i = hi - 1; i >= lo; --i)
    if (std::fabs(b[size_t(n - i)]) < std::fabs(b[size_t(n - c)])) c = i;
  return c;
}

}  // namespace

void buildLanes(const Profile& profile, ORoad& road, double s0, double s1, const PlanLength& plan,
                bool drivesLeft) {
  const int32_t n = int32_t(profile.lanes.size());
  const Profile slice = profile.sliceAt(float(s0));
  const int32_t c = centreBoundary(profile, slice, float(s0), drivesLeft);

  road.laneOffsetStart = -double(slice.boundary(c));
  road.laneOffsetEnd = -double(profile.boundaryAt(c, float(s1)));
  road.centreMark = profile.markAt(c, float(s0));
  road.centreMarkRuns = boundaryMarkRuns(profile, c, s0, s1, plan);

  road.speed = 0.0;
  for (const ProfileLane& lane : profile.lanes)
    if (carriesTraffic(lane.type)) road.speed = std::max(road.speed, double(lane.speed));

  road.left.clear();
  road.right.clear();
  road.laneOffsets.clear();
  road.laneIds.assign(size_t(n), 0);

  std::vector<double> breaks;
  if (profile.varies() && s0 < s1) {
    breaks.push_back(s0);
    for (const float b : profile.sectionBreaks())
      if (b > s0 + kBreakMargin && b < s1 - kBreakMargin) breaks.push_back(b);
    breaks.push_back(s1);
  }
  const BoundarySamples samples(profile, s0, s1, breaks, plan);
  if (!breaks.empty())
    road.laneOffsets = samples.cubics([c](const std::vector<float>& b) { return -double(b[c]); });

  road.left.reserve(size_t(c));
  road.right.reserve(size_t(n - c));
  for (int32_t i = c - 1; i >= 0; --i)
    road.left.push_back(
        laneOf(profile, road, i, c - i, profile.markAt(i, float(s0)), s0, s1, plan, samples));
  for (int32_t i = c; i < n; ++i)
    road.right.push_back(laneOf(profile, road, i, c - i - 1, profile.markAt(i + 1, float(s0)), s0,
                                s1, plan, samples));

  int32_t against = 0, along = 0;
  for (const OLane& lane : road.right) {
    if (!carriesTraffic(lane.type)) continue;
    (lane.dir < 0 ? against : along) += 1;
  }
  road.leftHand = against > along;
  if (drivesLeft) {
    // Where traffic keeps left a road is driven on the left unless more of
    // its lanes keep right: one-way roads and those without traffic too.
    int32_t keepLeft = 0, keepRight = 0;
    for (const OLane& lane : road.left)
      if (carriesTraffic(lane.type) && lane.dir != 0) (lane.dir > 0 ? keepLeft : keepRight) += 1;
    for (const OLane& lane : road.right)
      if (carriesTraffic(lane.type) && lane.dir != 0) (lane.dir < 0 ? keepLeft : keepRight) += 1;
    road.leftHand = !(keepRight > keepLeft);
  }

  // Readers drive the lanes of one side along the reference line and those
  // of the other side against it, as the rule says: right lanes along it
  // under RHT, left lanes under LHT. Each lane takes traffic at the end its
  // way arrives at and the end it leaves from.
  const std::vector<OLane>& alongSide = alongLanes(road);
  const std::vector<OLane>& againstSide = againstLanes(road);
  road.arrivingAtStart.clear();
  road.leavingAtStart.clear();
  road.arrivingAtEnd.clear();
  road.leavingAtEnd.clear();
  for (const OLane& lane : alongSide) {
    if (!carriesTraffic(lane.type) || lane.dir != 1) continue;
    const double atEnd = lane.endWidth >= 0.0 ? lane.endWidth : lane.width;
    if (atEnd > kNarrowLane) road.arrivingAtEnd.push_back({lane.id, atEnd});
    if (lane.width > kNarrowLane) road.leavingAtStart.push_back({lane.id, lane.width});
  }
  for (const OLane& lane : againstSide) {
    if (!carriesTraffic(lane.type) || lane.dir != -1) continue;
    const double atEnd = lane.endWidth >= 0.0 ? lane.endWidth : lane.width;
    if (lane.width > kNarrowLane) road.arrivingAtStart.push_back({lane.id, lane.width});
    if (atEnd > kNarrowLane) road.leavingAtEnd.push_back({lane.id, atEnd});
  }
  // Lanes no line parts from the other way (a contraflow lane at the kerb)
  // are written against their side's way, marked reversed, and take their
  // traffic at the ends all the same: after the others, so that those keep
  // their order.
  for (const OLane& lane : alongSide) {
    if (!carriesTraffic(lane.type) || lane.dir != -1) continue;
    const double atEnd = lane.endWidth >= 0.0 ? lane.endWidth : lane.width;
    if (lane.width > kNarrowLane) road.arrivingAtStart.push_back({lane.id, lane.width});
    if (atEnd > kNarrowLane) road.leavingAtEnd.push_back({lane.id, atEnd});
  }
  for (const OLane& lane : againstSide) {
    if (!carriesTraffic(lane.type) || lane.dir != 1) continue;
    const double atEnd = lane.endWidth >= 0.0 ? lane.endWidth : lane.width;
    if (atEnd > kNarrowLane) road.arrivingAtEnd.push_back({lane.id, atEnd});
    if (lane.width > kNarrowLane) road.leavingAtStart.push_back({lane.id, lane.width});
  }
}

std::vector<OLane>& alongLanes(ORoad& road) {
  return sideRunsAlong(true, road.leftHand) ? road.left : road.right;
}

const std::vector<OLane>& alongLanes(const ORoad& road) {
  return sideRunsAlong(true, road.leftHand) ? road.left : road.right;
}

const std::vector<OLane>& againstLanes(const ORoad& road) {
  return sideRunsAlong(true, road.leftHand) ? road.right : road.left;
}

namespace {

// Whether the lane's traffic runs against the way its side has under the rule.
bool againstItsSide(const OLane& lane, bool leftSide, bool leftHand) {
  return lane.dir != 0 && (lane.dir > 0) != sideRunsAlong(leftSide, leftHand);
}

}  // namespace

void keepRule(ORoad& road, bool drivesLeft) {
  road.leftHand = drivesLeft;
  for (OLane& lane : road.right) lane.reversed = againstItsSide(lane, false, drivesLeft);
  for (OLane& lane : road.left) lane.reversed = againstItsSide(lane, true, drivesLeft);
}

bool keepsRule(const ORoad& road, bool drivesLeft) {
  if (road.leftHand != drivesLeft) return false;
  for (const OLane& lane : road.right)
    if (lane.reversed != againstItsSide(lane, false, drivesLeft)) return false;
  for (const OLane& lane : road.left)
    if (lane.reversed != againstItsSide(lane, true, drivesLeft)) return false;
  return true;
}

std::vector<int32_t> lanesAgainstTheirSide(const ORoad& road) {
  std::vector<int32_t> ids;
  for (auto it = road.left.rbegin(); it != road.left.rend(); ++it)
    if (againstItsSide(*it, true, road.leftHand)) ids.push_back(it->id);
  for (const OLane& lane : road.right)
    if (againstItsSide(lane, false, road.leftHand)) ids.push_back(lane.id);
  return ids;
}

void writeRoadMarks(XmlOut& xml, const ORoad& road, int32_t mark,
                    const std::vector<MarkSpan>& runs) {
  auto markLine = [&](double s, int32_t m) {
    const RoadMarkStyle style = roadMarkStyle(m);
    xml.open("roadMark").attr("sOffset", s).attr("type", style.type);
    xml.attr("weight", "standard").attr("color", style.colour).attr("width", "0.15");
    xml.close();
  };
  if (runs.empty()) {
    markLine(0.0, mark);
    return;
  }
  for (const MarkSpan& run : runs) {
    if (double(run.s0) >= road.length - 0.001) break;
    markLine(std::max(double(run.s0), 0.0), run.mark);
  }
}

void writeRoadMarks(std::string& out, const ORoad& road, int32_t mark,
                    const std::vector<MarkSpan>& runs, const std::string& indent) {
  XmlOut xml(out, &writeOdrNumber, int(indent.size() / 2));
  writeRoadMarks(xml, road, mark, runs);
}

void writeLane(XmlOut& xml, const ORoad& road, const OLane& lane) {
  xml.open("lane").attr("id", lane.id).attr("type", odrLaneTypeName(lane.type));
  xml.attr("level", "false");
  if (lane.reversed) xml.attr("direction", "reversed");
  xml.body();
  if (lane.predecessor != 0 || lane.successor != 0) {
    xml.open("link").oneLine();
    if (lane.predecessor != 0) xml.open("predecessor").attr("id", lane.predecessor).close();
    if (lane.successor != 0) xml.open("successor").attr("id", lane.successor).close();
    xml.close();
  }
  auto widthLine = [&](double s, double a, double b, double c, double d) {
    xml.open("width").attr("sOffset", s).attr("a", a).attr("b", b).attr("c", c).attr("d", d);
    xml.close();
  };
  if (lane.widths.empty()) {
    double c = 0.0, d = 0.0;
    const double L = road.length;
    if (lane.widthEnd >= 0.0 && L > 1e-6) {
      c = 3.0 * (lane.widthEnd - lane.width) / (L * L);
      d = -2.0 * (lane.widthEnd - lane.width) / (L * L * L);
    }
    widthLine(0.0, lane.width, 0.0, c, d);
  } else {
    for (const OPoly& w : lane.widths) widthLine(w.s, std::max(w.a, 0.0), w.b, w.c, w.d);
  }
  writeRoadMarks(xml, road, lane.mark, lane.markRuns);
  const SensorMaterial& material = sensorMaterial(laneSensorMaterial(lane.type));
  if (material.friction > 0.0f) {
    xml.open("material").attr("sOffset", 0).attr("surface", material.name);
    xml.attr("friction", double(material.friction)).close();
  }
  if (lane.speed > 0.0)
    xml.open("speed").attr("sOffset", 0).attr("max", lane.speed).attr("unit", "km/h").close();
  if (lane.height > 0.001) {
    xml.open("height").attr("sOffset", 0).attr("inner", lane.height);
    xml.attr("outer", lane.height).close();
  }
  xml.close();
}

void writeLane(std::string& out, const ORoad& road, const OLane& lane) {
  XmlOut xml(out, &writeOdrNumber, 5);
  writeLane(xml, road, lane);
}

}  // namespace tarvane
