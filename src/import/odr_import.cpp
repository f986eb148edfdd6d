#include "import/odr_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "diag/log.h"
#include "import/geo_projection.h"
#include "import/odr_import_work.h"
#include "model/catalog.h"
#include "model/enums.h"
#include "model/height_bound.h"

namespace tarvane {

namespace odrimport {

namespace {

// More samples than this (12 m apart) is no road but a broken length.
constexpr int64_t kMaxRoadSamples = 100000;
// A file whose roads all lie within this of its own origin keeps it as the
// map's; one that lies further (projected coordinates, millions of metres
// out) is read about the middle of its roads, rounded to kOriginStep, for
// the map's single precision would lose its shape: a metre at 1e7 m.
constexpr double kLocalReach = 1e5;
constexpr double kOriginStep = 1000.0;
// Skips beyond this many are summed up in one line, not logged one by one.
constexpr int32_t kMaxSkipLines = 20;
// The map's spline through samples 12 m apart cuts a bend short and turns
// tighter than the file, most where it leaves a dead end along its first
// chord: lanes that come near standing still in the file (kTightBend of
// the way) run backwards in the map. A road whose line turns more than
// kTightTurn (30 degrees) within one step, or whose lanes come that near,
// is sampled every kTightSampleTurn of turn (about 1.7 degrees) instead.
constexpr double kTightTurn = 0.5235987755982988;
constexpr double kTightBend = 0.5;
constexpr double kTightSampleTurn = 0.03;
// As the map file reader refuses it.
constexpr const char* kTooManyLanes = "a lane profile has more than 32767 lanes";
static_assert(kMaxProfileLanes == 32767);

// The left and right edge t of the section at s, lanes at least 0 wide;
// false when s has no section.
bool roadEdges(const XodrRoad& road, double s, double& left, double& right) {
  const XodrLaneSection* sec = road.sectionAt(s);
  if (!sec) return false;
  const double offset = polyAt(road.laneOffset, s);
  left = offset;
  right = offset;
  for (const XodrLane& lane : sec->lanes) {
    const double w = std::max(0.0, laneWidth(*sec, lane, s));
    if (lane.id > 0) left += w;
    if (lane.id < 0) right -= w;
  }
  return true;
}

// Over k even steps of a road: how far its reference line turns at most
// within one, and how near its lanes come to standing still (the map line's
// curvature amid the edges times half their width apart), at eighths of
// each step.
struct SampleTurn {
  double turn = 0.0, bend = 0.0;
};
SampleTurn sampleTurn(const XodrRoad& road, int64_t k) {
  SampleTurn out;
  const double step = road.length / double(k) / 8.0;
  double h = referencePose(road, 0.0).hdg;
  for (int64_t i = 0; i < k; ++i) {
    double turn = 0.0;
    for (int j = 1; j <= 8; ++j) {
      const double s = (double(i) + j / 8.0) * road.length / double(k);
      const double h1 = referencePose(road, s).hdg;
      const double dh = std::remainder(h1 - h, 2.0 * kPiD);
      turn += std::fabs(dh);
      h = h1;
      double left = 0.0, right = 0.0;
      if (step > 0.0 && roadEdges(road, s, left, right)) {
        const double curvature = dh / step;
        const double across = 1.0 - curvature * 0.5 * (left + right);
        out.bend = std::max(
            out.bend, across > 1e-9 ? std::fabs(curvature) * 0.5 * (left - right) / across : 1e9);
      }
    }
    out.turn = std::max(out.turn, turn);
  }
  return out;
}

// How many even steps the road's line is sampled in: about 12 m each, at
// least 2 (4 for a road closed on itself), more where the line turns more
// than kTightTurn within one, or its lanes come near standing still: then
// a step every kTightSampleTurn of turn. 0 for a length that would take
// more than kMaxRoadSamples.
int64_t sampleCount(const XodrRoad& road) {
  // 64 bits: a length of 1e300 must give a count to refuse, not a wrap.
  const double pieces = std::ceil(road.length / 12.0);
  if (!(pieces <= double(kMaxRoadSamples))) return 0;
  // A road closed on itself is cut at its middle: enough samples that each
  // half keeps a point between its nodes.
  const bool closed = road.predecessor.type == XodrLinkType::Road &&
                      road.predecessor.id == road.id && road.successor.type == XodrLinkType::Road &&
                      road.successor.id == road.id;
  const int64_t k = std::max<int64_t>(closed ? 4 : 2, int64_t(pieces));
  const SampleTurn t = sampleTurn(road, k);
  if (!(t.turn > kTightTurn || (t.bend > kTightBend && t.turn > kTightSampleTurn))) return k;
  const double more = std::ceil(double(k) * t.turn / kTightSampleTurn);
  return more < double(kMaxRoadSamples) ? int64_t(more) : kMaxRoadSamples;
}

// The catalogue's kind of a signal: the first with its type, replaced by a
// later one whose subtype matches too; -1 for none.
int32_t signKindOf(const XodrSignal& signal) {
  const std::vector<SignKind>& kinds = signKinds();
  int32_t found = -1;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].odrType != signal.type) continue;
    if (found < 0 || kinds[i].odrSubtype == signal.subtype) found = int32_t(i);
  }
  return found;
}

// Later roadMark records of the section's lanes as mark spans.
void addMarkSpans(const XodrRoad& road, const XodrLaneSection& sec, Profile& p) {
  const double end = road.sectionEnd(sec.s);
  int32_t boundary = 0;
  for (auto it = sec.lanes.rbegin(); it != sec.lanes.rend(); ++it) {
    const XodrLane& lane = *it;
    // A right lane's marking is its outer edge, one past its own index.
    if (lane.id < 0) ++boundary;
    for (size_t j = 1; j < lane.roadMarks.size(); ++j) {
      const double s0 = sec.s + lane.roadMarks[j].sOffset;
      const double s1 = j + 1 < lane.roadMarks.size() ? sec.s + lane.roadMarks[j + 1].sOffset : end;
      p.setMarkSpan(boundary, float(s0), float(s1),
                    markingFromRoadMark(lane.roadMarks[j].type, lane.roadMarks[j].color));
    }
    if (lane.id > 0) ++boundary;
  }
}

// The road's speed limit in km/h from its first speed record; 0 for none.
float roadSpeed(const XodrRoad& road) {
  for (const XodrRoadType& t : road.types) {
    if (!t.speed) continue;
    const double kmh = xodrSpeedKmh(*t.speed);
    return kmh > 0.0 && kmh < 400.0 ? float(std::round(kmh)) : 0.0f;
  }
  return 0.0f;
}

}  // namespace

std::string placeText(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.0f", v + 0.0);  // no "-0"
  return text;
}

// Where the map's origin lies in the file: its own origin when every road
// lies within kLocalReach of it, else amid the roads' ends (the middle one
// along each axis, so that a stray road far off does not move the map).
XodrPoint localOrigin(const XodrMap& map) {
  std::vector<double> xs, ys;
  for (const auto& [id, road] : map.roads) {
    for (const double s : {0.0, road.length}) {
      XodrPoint p;
      if (!centrePoint(road, s, p)) p = roadPoint(road, s, 0.0, 0.0);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
  }
  const bool near =
      std::all_of(xs.begin(), xs.end(), [](double v) { return std::fabs(v) <= kLocalReach; }) &&
      std::all_of(ys.begin(), ys.end(), [](double v) { return std::fabs(v) <= kLocalReach; });
  if (near) return {};
  auto middle = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
    return std::round(v[v.size() / 2] / kOriginStep) * kOriginStep;
  };
  return {middle(xs), middle(ys), 0.0};
}

void SkipLog::note(const XodrRoad& road, const char* why) {
  if (++lines > kMaxSkipLines) return;
  logMessage("OpenDRIVE import: road %s skipped: %s", road.id.c_str(), why);
  kept->push_back("road " + road.id + " skipped: " + why);
}

void SkipLog::finish() {
  if (lines <= kMaxSkipLines) return;
  const std::string more = std::to_string(lines - kMaxSkipLines) + " more roads skipped";
  logMessage("OpenDRIVE import: %s", more.c_str());
  kept->push_back(more);
}

// Finite also in single precision, as the map stores it.
bool finitePoint(const XodrPoint& p) {
  const vec3 q = mapPoint(p);
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Within the height bound (NaN fails). The file's own value is compared, so
// that a height too great for the map's single precision is still named as
// a height.
bool plausibleHeight(const XodrPoint& p) { return std::fabs(p.z) <= kMaxOdrHeight; }

// The middle of the section's edges at s, where the map road runs; false
// when s has no section.
bool centrePoint(const XodrRoad& road, double s, XodrPoint& out) {
  double left = 0.0, right = 0.0;
  if (!roadEdges(road, s, left, right)) return false;
  out = roadPoint(road, s, 0.5 * (left + right), 0.0);
  return true;
}

// The lane ids of the section at s in the order of a profile's lanes
// (descending, the centre lane left out).
std::vector<int32_t> profileLaneIds(const XodrRoad& road, double s) {
  std::vector<int32_t> ids;
  if (const XodrLaneSection* sec = road.sectionAt(s))
    for (auto it = sec->lanes.rbegin(); it != sec->lanes.rend(); ++it)
      if (it->id != 0) ids.push_back(it->id);
  return ids;
}

// The cross-section of the section at m, its first roadMark records as the
// boundaries' markings; no lanes when the section has only its centre lane.
Profile middleProfile(const XodrRoad& road, const XodrLaneSection& sec, double m) {
  Profile p;
  p.name = "Imported";
  p.offset = 0.0f;
  p.pin = -1;
  std::vector<int32_t> marks;
  int32_t centreMark = MarkNone;
  // Descending id: the outermost left lane first, the outermost right last.
  for (auto it = sec.lanes.rbegin(); it != sec.lanes.rend(); ++it) {
    const XodrLane& lane = *it;
    const int32_t mark = lane.roadMarks.empty()
                             ? MarkNone
                             : markingFromRoadMark(lane.roadMarks[0].type, lane.roadMarks[0].color);
    if (lane.id == 0) {
      centreMark = mark;
      continue;
    }
    ProfileLane pl;
    pl.type = laneTypeFromOdr(lane.type);
    pl.width = float(std::max(0.3, std::max(0.0, laneWidth(sec, lane, m))));
    if (pl.type == LaneDriving || pl.type == LaneBus) {
      pl.dir = lane.id > 0 ? -1 : 1;
      if (road.leftHandTraffic) pl.dir = -pl.dir;
      if (lane.direction == XodrLaneDirection::Reversed) pl.dir = -pl.dir;
      // The map's lane that traffic of both ways shares.
      if (lane.direction == XodrLaneDirection::Both) {
        pl.type = LaneCentreTurn;
        pl.dir = 0;
      }
    }
    pl.height = !lane.heights.empty()     ? float(lane.heights[0].inner)
                : pl.type == LaneSidewalk ? 0.15f
                                          : 0.0f;
    p.lanes.push_back(pl);
    marks.push_back(mark);
  }
  // Boundary i is the outer edge of left lane i, the centre line after the
  // left lanes, then the outer edge of each right lane.
  const auto nLeft =
      std::count_if(sec.lanes.begin(), sec.lanes.end(), [](const XodrLane& l) { return l.id > 0; });
  marks.insert(marks.begin() + nLeft, centreMark);
  p.marks = std::move(marks);
  return p;
}

void OdrImport::junctionNodes() {
  std::map<std::string, std::pair<XodrPoint, int32_t>> sums;
  auto add = [&](const std::string& junction, const XodrRoad& road, double s) {
    const XodrPoint p = roadPoint(road, s, 0.0, 0.0);
    if (!finitePoint(p) || !plausibleHeight(p) || !pointBeyondReach(p).empty()) return;
    auto& [sum, count] = sums[junction];
    sum.x += p.x;
    sum.y += p.y;
    sum.z += p.z;
    ++count;
  };
  for (const auto& [id, road] : map_.roads) {
    if (!road.inJunction()) continue;
    for (const double s : {0.0, road.length}) add(road.junction, road, s);
  }
  // A direct junction has no roads of its own: its node lies amid the ends
  // it joins.
  std::set<std::string> withRoads;
  for (const auto& [id, sum] : sums) withRoads.insert(id);
  const std::vector<DirectEnd> directs = directJunctionEnds();
  planSplits(directs, withRoads);
  planMerges(withRoads);
  // A merge's node is where the road on starts: the roads in run on to it,
  // rather than aside to a point amid the connecting roads' ends.
  for (const auto& [id, plan] : merges_) {
    const DirectEnd& on = plan.ends[plan.trunk];
    XodrPoint p;
    if (centrePoint(*on.road, on.atEnd ? on.road->length : 0.0, p) && finitePoint(p) &&
        plausibleHeight(p)) {
      sums[id] = {p, 1};
      keys_.nodeEnds.insert(endName(on));
    }
  }
  for (const DirectEnd& e : directs) {
    if (withRoads.count(e.junction)) continue;
    if (const auto plan = linked_.find(e.junction); plan != linked_.end()) {
      // The node lies where the trunk ends, which runs into it; the other
      // roads run from their own ends to it.
      sums[e.junction] = {plan->second.point, 1};
      continue;
    }
    if (const auto split = splits_.find(e.junction); split != splits_.end()) {
      // A lane split's node is the trunk's end: the trunk runs into it
      // and the branches leave beside it.
      if (e.road == split->second.trunk.road && e.atEnd == split->second.trunk.atEnd)
        sums[e.junction] = {split->second.trunkPoint, 1};
      continue;
    }
    add(e.junction, *e.road, e.atEnd ? e.road->length : 0.0);
  }
  for (const auto& [id, sum] : sums) {
    const double n = sum.second;
    keys_.nodeForKey("j:" + id, mapPoint({sum.first.x / n, sum.first.y / n, sum.first.z / n}));
    ++stats.junctions;
  }
}

bool OdrImport::joins(const XodrRoad& road, const XodrLink& link, bool atStart) const {
  if (keys_.directEnds.count(road.id + (atStart ? ":start" : ":end"))) return true;
  if (link.type == XodrLinkType::Junction) return keys_.nodes.count("j:" + link.id) != 0;
  return link.type == XodrLinkType::Road && map_.road(link.id) != nullptr;
}

void OdrImport::road(const XodrRoad& road) {
  if (road.inJunction()) return;
  if (!(road.length > 0.0)) return skip(road, "no length");
  // A short road that joins others stays, or they would come apart; a
  // sliver on its own is left out.
  if (road.length < 0.5 && !joins(road, road.predecessor, true) &&
      !joins(road, road.successor, false))
    return skip(road, "shorter than 0.5 m");
  if (road.sections.empty()) return skip(road, "no lane section");
  const double m = road.length / 2.0;
  const XodrLaneSection* mid = road.sectionAt(m);
  if (!mid) return skip(road, "no lane section at its middle");
  // The map file holds no more; a road beyond it would make a map that
  // cannot be opened again.
  if (mid->lanes.size() > kMaxProfileLanes + 1) return skip(road, kTooManyLanes);
  if (const std::string high = laneHeightBeyondBound(*mid); !high.empty())
    return refuse(road, high);
  Profile profile = middleProfile(road, *mid, m);
  if (profile.lanes.empty()) return skip(road, "no lanes");
  profile.fitToLanes();
  addMarkSpans(road, *mid, profile);
  SplitEndLayout layout;
  const bool fromSplit = splitLayout(road, layout);
  if (fromSplit) profile = layout.profile;
  taperUnlinked(road, fromSplit ? &layout : nullptr, profile);
  if (profile.lanes.size() > kMaxProfileLanes) return skip(road, kTooManyLanes);
  if (const float speed = roadSpeed(road); speed > 0.0f)
    for (ProfileLane& lane : profile.lanes)
      if (lane.hasTraffic()) lane.speed = speed;

  if (const std::string bend = curvatureBeyondBound(road); !bend.empty()) return refuse(road, bend);
  const int64_t k = sampleCount(road);
  if (k == 0) return skip(road, "over 100000 samples long");
  std::vector<vec3> points;
  points.reserve(size_t(k + 1));
  for (int64_t i = 0; i <= k; ++i) {
    const double s = std::min(double(i) * road.length / double(k), road.length);
    XodrPoint p;
    if (!linePoint(road, fromSplit ? &layout : nullptr, s, p))
      return skip(road, "no lane section at a sample");
    if (std::isfinite(p.z) && !plausibleHeight(p)) return refuse(road, heightBeyondText(p.z));
    if (!finitePoint(p)) return skip(road, "a point that is not finite");
    if (const std::string far = pointBeyondReach(p); !far.empty()) return refuse(road, far);
    points.push_back(mapPoint(p));
  }

  const size_t nodesBefore = net_.nodes.size();
  const auto [a, aJunction] = keys_.nodeForLink(road, road.predecessor, true, points.front());
  const auto [b, bJunction] = keys_.nodeForLink(road, road.successor, false, points.back());
  const Node* nodeA = net_.findNode(a);
  const Node* nodeB = net_.findNode(b);
  if (!nodeA || !nodeB) return skip(road, "no id left");
  // Node to node: a junction's node may lie far above or below the road.
  const std::string beyond =
      lineBeyondBounds(road.length, nodeA->pos, points.data() + (aJunction ? 0 : 1),
                       points.data() + points.size() - (bJunction ? 0 : 1), nodeB->pos);
  if (!beyond.empty()) {
    dropNodesFrom(nodesBefore);
    return refuse(road, beyond);
  }
  for (const vec3& p : points) bounds.add(p);
  if (a == b && aJunction) return skip(road, "both ends on one node");
  if (a == b) {
    // A closed road (linked to itself): two roads through a node at its
    // middle, which meet smoothly at both nodes.
    if (!net_.idsLeft(3)) return skip(road, "no id left");
    const size_t half = points.size() / 2;
    const double sHalf = std::min(double(half) * road.length / double(k), road.length);
    const uint32_t m = net_.addNode(points[half]);
    const uint32_t first = net_.addRoad(a, m, profile);
    net_.roads.back().ctrl.assign(points.begin() + 1, points.begin() + ptrdiff_t(half));
    const uint32_t second = net_.addRoad(m, b, profile);
    net_.roads.back().ctrl.assign(points.begin() + ptrdiff_t(half) + 1, points.end() - 1);
    stats.roads += 2;
    signs(road, first, 0.0, sHalf);
    signs(road, second, sHalf, road.length);
    return;
  }
  const uint32_t id = net_.addRoad(a, b, profile);
  if (id == 0) return skip(road, "no id left");
  if (keys_.splitEnds.count(road.id + ":start") || keys_.splitEnds.count(road.id + ":end") ||
      keys_.linkedEnds.count(road.id + ":start") || keys_.linkedEnds.count(road.id + ":end")) {
    mapRoads_[road.id] = id;
    auto& [startIds, endIds] = laneIds_[road.id];
    startIds = endIds = profileLaneIds(road, m);
    if (fromSplit) {
      const bool otherInMiddle = road.sectionAt(layout.atEnd ? 0.0 : road.length) == mid;
      startIds = endIds =
          otherInMiddle ? layout.midIds : std::vector<int32_t>(layout.midIds.size());
      (layout.atEnd ? endIds : startIds) = layout.endIds;
    }
    endPoints_[road.id + ":start"] = points.front();
    endPoints_[road.id + ":end"] = points.back();
  }
  Road& added = net_.roads.back();
  added.ctrl.assign(points.begin() + (aJunction ? 0 : 1), points.end() - (bJunction ? 0 : 1));
  ++stats.roads;
  signs(road, id, 0.0, road.length);
}

void OdrImport::signs(const XodrRoad& road, uint32_t roadId, double from, double to) {
  std::vector<const XodrSignal*> order;
  for (const XodrSignal& s : road.signals) order.push_back(&s);
  std::stable_sort(order.begin(), order.end(),
                   [](const XodrSignal* x, const XodrSignal* y) { return x->id < y->id; });
  for (const XodrSignal* signal : order) {
    const int32_t kind = signKindOf(*signal);
    if (kind < 0 || !net_.idsLeft(1)) continue;
    const double s = std::clamp(signal->s, 0.0, road.length);
    if (s < from || s > to || (s == from && from > 0.0)) continue;
    double left = 0.0, right = 0.0;
    if (!roadEdges(road, s, left, right)) continue;
    Sign sign;
    sign.id = net_.nextId++;
    sign.road = roadId;
    sign.s = float(s - from);
    sign.lateral = float(-(signal->t - 0.5 * (left + right)));
    sign.facing = signal->orientation == "-" ? -1 : 1;
    sign.kind = kind;
    sign.value = signal->value && *signal->value > 0.0 ? float(*signal->value) : 50.0f;
    net_.signs.push_back(sign);
  }
}

void OdrImport::refuse(const XodrRoad& road, const std::string& why) {
  ++stats.skipped;  // logged once, as the note
  note("road " + road.id + " skipped: " + why);
  if (boundRefusal.empty()) boundRefusal = "road " + road.id + ": " + why;
}

void OdrImport::dropNodesFrom(size_t count) {
  while (net_.nodes.size() > count) {
    const uint32_t id = net_.nodes.back().id;
    std::erase_if(keys_.nodes, [&](const auto& entry) { return entry.second == id; });
    net_.removeNode(id);
  }
}

}  // namespace odrimport

namespace {

using odrimport::OdrImport;

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

uint32_t OdrNodeKeys::nodeForKey(const std::string& key, vec3 point) {
  const auto it = nodes.find(key);
  if (it != nodes.end()) return it->second;
  const uint32_t id = net->addNode(point);
  nodes.emplace(key, id);
  return id;
}

std::pair<uint32_t, bool> OdrNodeKeys::nodeForLink(const XodrRoad& road, const XodrLink& link,
                                                   bool atStart, vec3 point) {
  const std::string own = road.id + (atStart ? ":start" : ":end");
  if (const auto direct = directEnds.find(own); direct != directEnds.end()) {
    const auto it = nodes.find("j:" + direct->second);
    if (it != nodes.end()) return {it->second, !splitEnds.count(own) && !nodeEnds.count(own)};
  }
  if (link.type == XodrLinkType::Junction) {
    const auto it = nodes.find("j:" + link.id);
    if (it != nodes.end()) return {it->second, !nodeEnds.count(own)};
  }
  std::string key;
  if (link.type == XodrLinkType::Road) {
    const std::string other = link.id + (link.contact == XodrContact::End ? ":end" : ":start");
    key = "r:" + std::min(own, other) + "|" + std::max(own, other);
  } else {
    key = "e:" + own;
  }
  return {nodeForKey(key, point), false};
}

int32_t laneTypeFromOdr(const std::string& type) {
  static const std::map<std::string, int32_t> kTypes = {
      {"driving", LaneDriving},    {"entry", LaneDriving},     {"exit", LaneDriving},
      {"onRamp", LaneDriving},     {"offRamp", LaneDriving},   {"connectingRamp", LaneDriving},
      {"slipLane", LaneDriving},   {"parking", LaneParking},   {"bus", LaneBus},
      {"taxi", LaneBus},           {"HOV", LaneBus},           {"biking", LaneBike},
      {"bicycle", LaneBike},       {"shoulder", LaneShoulder}, {"stop", LaneShoulder},
      {"restricted", LaneHatched}, {"median", LaneMedian},     {"sidewalk", LaneSidewalk},
      {"walking", LaneSidewalk},   {"curb", LaneSidewalk},     {"bidirectional", LaneCentreTurn},
      {"tram", LaneTram},          {"rail", LaneTram},
  };
  const auto it = kTypes.find(type);
  return it == kTypes.end() ? LaneVerge : it->second;
}

int32_t markingFromRoadMark(const std::string& type, const std::string& color) {
  const bool yellow = color == "yellow" || color == "orange";
  if (type == "solid") return yellow ? MarkSolidYellow : MarkSolidWhite;
  if (type == "broken" || type == "broken broken")
    return yellow ? MarkDashedYellow : MarkDashedWhite;
  if (type == "solid solid") return yellow ? MarkDoubleYellow : MarkDoubleWhite;
  if (type == "solid broken") return yellow ? MarkSolidDashedYellow : MarkSolidDashedWhite;
  if (type == "broken solid") return yellow ? MarkDashedSolidYellow : MarkDashedSolidWhite;
  return MarkNone;
}

double geoParam(const std::string& text, const std::string& key) {
  const size_t at = text.find("+" + key + "=");
  if (at == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
  size_t i = at + key.size() + 2;
  while (i < text.size() && text[i] == ' ') ++i;
  // A decimal number only: sign, digits, point, digits, exponent.
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t number = i;
  auto digits = [&] {
    size_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++n;
    return n;
  };
  size_t count = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    count += digits();
  }
  if (count == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const size_t mark = i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) i = mark;
  }
  double value = 0.0;
  const std::from_chars_result read = std::from_chars(text.data() + number, text.data() + i, value);
  if (read.ec != std::errc()) return std::numeric_limits<double>::quiet_NaN();
  return negative ? -value : value;
}

namespace {

// The file's reference lines moved by -origin.
void moveGeometries(XodrMap& map, const XodrPoint& origin) {
  for (auto& [id, road] : map.roads)
    for (XodrGeometry& g : road.geometries) {
      g.x -= origin.x;
      g.y -= origin.y;
    }
}

// The import of a file whose reference lines were moved by -origin.
bool importMoved(Network& out, const XodrMap& map, const XodrPoint& origin,
                 const std::string& source, std::string* error, OdrImportStats* stats) {
  const bool moved = origin.x != 0.0 || origin.y != 0.0;
  Network net;
  net.library = out.library;
  OdrImport import(map, net);
  import.stats.skipped = map.skippedRoads;
  import.stats.logged = map.notes;
  if (map.droppedNotes)
    import.stats.logged.push_back(std::to_string(map.droppedNotes) + " more notes not shown");
  import.junctionNodes();
  for (const auto& [id, road] : map.roads) import.road(road);
  import.finishSplits();
  import.finishLinked();
  import.finishMerges();
  import.finishSkips();
  if (import.stats.roads == 0) {
    // A bound the file breaks is named: it is why nothing came in.
    const std::string& bound = import.boundRefusal.empty() ? map.boundSkip : import.boundRefusal;
    setError(error, "no usable roads in " + source + (bound.empty() ? "" : ": " + bound));
    return false;
  }

  const odrimport::Bounds& b = import.bounds;
  const float extentX = b.maxX - b.minX + 120.0f;
  const float extentZ = b.maxZ - b.minZ + 120.0f;
  Terrain& terrain = net.terrain;
  terrain.cell = std::max(2.0f, std::max(extentX, extentZ) / 2048.0f);
  terrain.originX = 0.5f * (b.minX + b.maxX) - 0.5f * extentX;
  terrain.originZ = 0.5f * (b.minZ + b.maxZ) - 0.5f * extentZ;
  terrain.resize(extentX, extentZ);

  const double lat = geoParam(map.header.geoReference, "lat_0");
  const double lon = geoParam(map.header.geoReference, "lon_0");
  if (!std::isnan(lat) && !std::isnan(lon)) {
    net.geoOrigin.valid = true;
    net.geoOrigin.lat = lat;
    net.geoOrigin.lon = lon;
    // The file's origin lies at lat_0, lon_0; the map's where the file's
    // roads are.
    if (moved) {
      const GeoPair at = transverseMercatorInverse(origin.x, origin.y, lat, lon, 1.0, 0.0, 0.0);
      net.geoOrigin.lat = at.a;
      net.geoOrigin.lon = at.b;
    }
  }
  if (moved) {
    const std::string where = "the map's origin lies at x " + odrimport::placeText(origin.x) +
                              " m, y " + odrimport::placeText(origin.y) + " m of the file" +
                              (net.geoOrigin.valid ? "" : ", which has no georeference to keep it");
    logMessage("OpenDRIVE import: %s", where.c_str());
    import.stats.notes.push_back(where);
  }

  std::vector<uint32_t> ids;
  for (const Road& r : net.roads) ids.push_back(r.id);
  for (const uint32_t id : ids) net.autoPiers(id, 24.0f);

  out = std::move(net);
  if (stats) *stats = import.stats;
  return true;
}

}  // namespace

bool importOpenDrive(Network& out, const XodrMap& map, const std::string& source,
                     std::string* error, OdrImportStats* stats) {
  if (map.roads.empty() && map.skippedRoads == 0) {
    setError(error, "no roads found in " + source);
    return false;
  }
  const XodrPoint origin = odrimport::localOrigin(map);
  if (origin.x == 0.0 && origin.y == 0.0)
    return importMoved(out, map, origin, source, error, stats);
  XodrMap local = map;
  moveGeometries(local, origin);
  return importMoved(out, local, origin, source, error, stats);
}

bool importOpenDrive(Network& out, const std::string& path, std::string* error,
                     OdrImportStats* stats) {
  // Lack of memory for a large file is the import's failure, not the end
  // of the program.
  try {
    XodrMap map;
    try {
      map = readXodrFile(path);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      setError(error, std::string("could not read the OpenDRIVE file: ") + e.what());
      return false;
    }
    if (map.roads.empty() && map.skippedRoads == 0) {
      setError(error, "no roads found in " + path);
      return false;
    }
    // Moved in place: a far file is not held twice.
    const XodrPoint origin = odrimport::localOrigin(map);
    moveGeometries(map, origin);
    return importMoved(out, map, origin, path, error, stats);
  } catch (const std::bad_alloc&) {
    setError(error, "not enough memory to import " + path);
    return false;
  }
}

}  // namespace tarvane
