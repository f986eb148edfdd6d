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
#include "model/catalog.h"
#include "model/enums.h"
#include "model/height_bound.h"

namespace tarvane {

namespace {

// More samples than this (12 m apart) is no road but a broken length.
constexpr int64_t kMaxRoadSamples = 100000;
// Skips beyond this many are summed up in one line, not logged one by one.
constexpr int32_t kMaxSkipLines = 20;
// Lanes across a lane split meet when their centres lie this close, as the
// lane graph joins them.
constexpr float kSplitLaneMatch = 1.2f;
// The map's spline through samples 12 m apart cuts a bend short and turns
// tighter than the file, most where it leaves a dead end along its first
// chord: lanes that come near standing still in the file (kTightBend of
// the way) run backwards in the map. A road whose line turns more than
// kTightTurn (30 degrees) within one step, or whose lanes come that near,
// is sampled every kTightSampleTurn of turn (about 1.7 degrees) instead.
constexpr double kTightTurn = 0.5235987755982988;
constexpr double kTightBend = 0.5;
constexpr double kTightSampleTurn = 0.03;
// How long a lane that a lane split joins to nothing takes to narrow away
// (at most a third of its road).
constexpr double kUnlinkedTaper = 15.0;
// A road end this close to its node's point in plan ends at the node.
constexpr double kAtNode = 0.01;
// A lane narrower than this where its section ends has ended there.
constexpr double kGoneWidth = 0.05;
// As the map file reader refuses it.
constexpr const char* kTooManyLanes = "a lane profile has more than 32767 lanes";
static_assert(kMaxProfileLanes == 32767);

// OpenDRIVE's z-up point as a map point (y up).
vec3 mapPoint(const XodrPoint& p) { return vec3(float(p.x), float(p.z), float(-p.y)); }

// Finite also in single precision, as the map stores it.
bool finitePoint(const XodrPoint& p) {
  const vec3 q = mapPoint(p);
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Within the height bound as the map stores it (NaN fails).
bool plausibleHeight(const XodrPoint& p) { return std::fabs(double(float(p.z))) <= kMaxOdrHeight; }

// The OpenDRIVE writer's words for a height beyond the bound.
std::string heightText(const XodrPoint& p) {
  char text[160];
  std::snprintf(text, sizeof text, "height %g m is beyond \u00b1%.0f m", double(float(p.z)),
                kMaxOdrHeight);
  return text;
}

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

struct Bounds {
  float minX = std::numeric_limits<float>::max();
  float minZ = std::numeric_limits<float>::max();
  float maxX = std::numeric_limits<float>::lowest();
  float maxZ = std::numeric_limits<float>::lowest();
  void add(vec3 p) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
  }
};

// The roads left out, logged and kept for the import's summary.
struct SkipLog {
  int32_t lines = 0;
  std::vector<std::string>* kept = nullptr;
  void note(const XodrRoad& road, const char* why) {
    if (++lines > kMaxSkipLines) return;
    logMessage("OpenDRIVE import: road %s skipped: %s", road.id.c_str(), why);
    kept->push_back("road " + road.id + " skipped: " + why);
  }
  void finish() {
    if (lines <= kMaxSkipLines) return;
    const std::string more = std::to_string(lines - kMaxSkipLines) + " more roads skipped";
    logMessage("OpenDRIVE import: %s", more.c_str());
    kept->push_back(more);
  }
};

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

// A road read from its end at a lane split, where its lanes differ from
// those of its middle: the lanes of that end, then those of the middle that
// never reach it, each narrowing to nothing where the file ends it, so that
// the lanes meet the split as the file joins them.
struct SplitEndLayout {
  bool atEnd = false;  // the end it is read from
  Profile profile;
  std::vector<int32_t> endIds;  // per profile lane, its id in the end's section; 0 none
  std::vector<int32_t> midIds;  // and in the middle section
  double shift = 0.0;           // of the map road's line from the lane offset (t, left)
};

// The lane a lane of section i becomes in section i + step, following the
// file's links (the same id and type where it gives none); 0 when it ends at
// the boundary between them, or narrows to nothing there.
int32_t laneAcross(const XodrRoad& road, size_t i, int32_t step, int32_t id) {
  const XodrLaneSection& sec = road.sections[i];
  const XodrLaneSection& next = road.sections[size_t(int64_t(i) + step)];
  const XodrLane* lane = sec.lane(id);
  if (!lane) return 0;
  const double boundary = step > 0 ? road.sectionEnd(sec.s) : sec.s;
  if (laneWidth(sec, *lane, boundary) < kGoneWidth) return 0;
  const std::optional<int32_t>& link = step > 0 ? lane->successor : lane->predecessor;
  const int32_t to = link ? *link : id;
  const XodrLane* other = next.lane(to);
  if (!other || to == 0 || (!link && other->type != lane->type)) return 0;
  return to;
}

// The lane a lane at one end of the road becomes in the section at its
// middle, following the file's links; 0 when it ends on the way.
int32_t laneToMiddle(const XodrRoad& road, bool atEnd, int32_t id) {
  const XodrLaneSection* mid = road.sectionAt(road.length / 2.0);
  const XodrLaneSection* end = road.sectionAt(atEnd ? road.length : 0.0);
  if (!mid || !end) return 0;
  size_t i = size_t(end - road.sections.data());
  const size_t to = size_t(mid - road.sections.data());
  const int32_t step = to > i ? 1 : -1;
  for (; i != to && id != 0; i = size_t(int64_t(i) + step)) id = laneAcross(road, i, step, id);
  return id;
}

// Where a lane that ends at the boundary of its section (toward `step`)
// starts to narrow: the stretch before the boundary over which it is below
// 95 % of the width it had, at least the shortest taper.
double narrowingLength(const XodrRoad& road, size_t i, int32_t step, int32_t id) {
  const XodrLaneSection& sec = road.sections[i];
  const XodrLane* lane = sec.lane(id);
  const double from = sec.s, to = road.sectionEnd(sec.s);
  const double boundary = step > 0 ? to : from;
  if (!lane || !(to > from)) return 0.5;
  const double full = laneWidth(sec, *lane, step > 0 ? from : to);
  double len = 0.0;
  while (len + 0.25 < to - from &&
         laneWidth(sec, *lane, boundary - step * (len + 0.25)) < 0.95 * full)
    len += 0.25;
  return std::max(0.5, len + 0.25);
}

bool splitEndLayout(const XodrRoad& road, bool atEnd, SplitEndLayout& out) {
  const double m = road.length / 2.0, sEnd = atEnd ? road.length : 0.0;
  const XodrLaneSection* mid = road.sectionAt(m);
  const XodrLaneSection* end = road.sectionAt(sEnd);
  if (!mid || !end || mid == end) return false;
  const size_t iMid = size_t(mid - road.sections.data());
  const size_t iEnd = size_t(end - road.sections.data());
  const int32_t toMid = iMid > iEnd ? 1 : -1;

  struct Entry {
    int32_t endId = 0, midId = 0;
    size_t last = 0;     // the section it ends in, toward the other
    int32_t lastId = 0;  // and its id there
    ProfileLane lane;
    int32_t mark = MarkNone;  // of its outer edge
  };
  const Profile endProfile = middleProfile(road, *end, sEnd);
  const Profile midProfile = middleProfile(road, *mid, m);
  auto ownMark = [](const Profile& p, size_t k, bool left) {
    return k + (left ? 0 : 1) < p.marks.size() ? p.marks[k + (left ? 0 : 1)] : int32_t(MarkNone);
  };
  // Follows the lane from section `from` toward `to`; the entry keeps the
  // section and the id where it stops. True when it gets there.
  auto follow = [&](Entry& e, int32_t id, size_t from, size_t to, int32_t step) {
    size_t i = from;
    for (; i != to; i = size_t(int64_t(i) + step)) {
      const int32_t next = laneAcross(road, i, step, id);
      if (next == 0) break;
      id = next;
    }
    e.last = i;
    e.lastId = id;
    return i == to;
  };
  std::vector<Entry> lanes;
  std::set<int32_t> reached;
  const std::vector<int32_t> endIds = profileLaneIds(road, sEnd);
  for (size_t k = 0; k < endIds.size() && k < endProfile.lanes.size(); ++k) {
    Entry e;
    e.endId = endIds[k];
    e.lane = endProfile.lanes[k];
    e.mark = ownMark(endProfile, k, e.endId > 0);
    if (follow(e, e.endId, iEnd, iMid, toMid) && reached.insert(e.lastId).second)
      e.midId = e.lastId;
    lanes.push_back(e);
  }
  // The middle's lanes that the end's do not reach go in after the lane
  // before them that does.
  const std::vector<int32_t> midIds = profileLaneIds(road, m);
  size_t cursor = 0;
  for (size_t k = 0; k < midIds.size() && k < midProfile.lanes.size(); ++k) {
    const auto at = std::find_if(lanes.begin(), lanes.end(),
                                 [&](const Entry& e) { return e.midId == midIds[k]; });
    if (at != lanes.end()) {
      cursor = size_t(at - lanes.begin()) + 1;
      continue;
    }
    Entry e;
    e.midId = midIds[k];
    e.lane = midProfile.lanes[k];
    e.mark = ownMark(midProfile, k, e.midId > 0);
    follow(e, e.midId, iMid, iEnd, -toMid);
    lanes.insert(lanes.begin() + ptrdiff_t(cursor++), e);
  }

  Profile& p = out.profile;
  p = endProfile;
  p.lanes.clear();
  p.marks.clear();
  auto isLeft = [](const Entry& e) { return (e.endId != 0 ? e.endId : e.midId) > 0; };
  const size_t nLeft = size_t(std::count_if(lanes.begin(), lanes.end(), isLeft));
  const size_t endLeft =
      size_t(std::count_if(endIds.begin(), endIds.end(), [](int32_t id) { return id > 0; }));
  const int32_t centreMark =
      endLeft < endProfile.marks.size() ? endProfile.marks[endLeft] : int32_t(MarkNone);
  double left = 0.0, right = 0.0;
  for (size_t k = 0; k < lanes.size(); ++k) {
    if (k == nLeft) p.marks.push_back(centreMark);
    p.lanes.push_back(lanes[k].lane);
    p.marks.push_back(lanes[k].mark);
    (k < nLeft ? left : right) += lanes[k].lane.width;
    out.endIds.push_back(lanes[k].endId);
    out.midIds.push_back(lanes[k].midId);
  }
  if (nLeft == lanes.size()) p.marks.push_back(centreMark);
  p.fitToLanes();
  // Narrow each lane that one of the two sections lacks toward that one.
  for (size_t k = 0; k < lanes.size(); ++k) {
    const Entry& e = lanes[k];
    const bool fromEnd = e.endId != 0;
    if (fromEnd && e.midId != 0) continue;
    // The lane runs from the end's side (fromEnd) or the middle's and stops
    // at the boundary of section `last` toward the other.
    const int32_t step = fromEnd ? toMid : -toMid;
    const XodrLaneSection& sec = road.sections[e.last];
    const double boundary = step > 0 ? road.sectionEnd(sec.s) : sec.s;
    const double len = narrowingLength(road, e.last, step, e.lastId);
    const int32_t side = k < nLeft ? -1 : 1;
    // Beyond the boundary (toward higher s when step > 0) the lane is gone.
    if (step > 0)
      p.taperLanes(int32_t(k), int32_t(k), side, float(boundary - len), float(len), false,
                   TaperSmooth);
    else
      p.taperLanes(int32_t(k), int32_t(k), side, float(boundary), float(len), true, TaperSmooth);
  }
  out.shift = 0.5 * (left - right);
  return true;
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

class OdrImport {
 public:
  OdrImport(const XodrMap& map, Network& net) : map_(map), net_(net) {
    keys_.net = &net;
    log_.kept = &stats.logged;
  }

  void junctionNodes() {
    std::map<std::string, std::pair<XodrPoint, int32_t>> sums;
    auto add = [&](const std::string& junction, const XodrRoad& road, double s) {
      const XodrPoint p = roadPoint(road, s, 0.0, 0.0);
      if (!finitePoint(p) || !plausibleHeight(p)) return;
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

  // The ordinary road ends each direct junction joins: those linked to it
  // and the linked roads its connections name at their contact point.
  struct DirectEnd {
    const XodrRoad* road;
    bool atEnd;
    std::string junction;
  };
  static std::string endName(const DirectEnd& e) {
    return e.road->id + (e.atEnd ? ":end" : ":start");
  }
  // A lane link of the file between two road ends (indices into them).
  struct RawLink {
    int32_t from, fromLane, to, toLane;
    std::string text;
  };
  struct SplitLink {
    int32_t trunkLane = 0;
    int32_t branch = 0;  // index into the branches
    int32_t branchLane = 0;
    std::string text;  // as the file names it
  };
  struct SplitPlan {
    DirectEnd trunk;
    XodrPoint trunkPoint;
    std::vector<DirectEnd> branches;  // two
    std::vector<SplitLink> links;
  };
  // A direct junction of other shapes: a node at the end of the road linked
  // to most others (its trunk), holding the file's lane links by hand.
  struct LinkedPlan {
    std::vector<DirectEnd> ends;
    size_t trunk = 0;
    XodrPoint point;
    std::vector<RawLink> links;
  };
  std::vector<DirectEnd> directJunctionEnds() {
    std::vector<DirectEnd> ends;
    std::set<std::string> direct;
    for (const auto& [id, junction] : map_.junctions) {
      bool isDirect = junction.type == "direct";
      for (const XodrConnection& c : junction.connections) isDirect |= !c.linkedRoad.empty();
      if (isDirect) direct.insert(id);
    }
    auto join = [&](const std::string& roadId, bool atEnd, const std::string& junction) {
      const XodrRoad* road = map_.road(roadId);
      if (!road || road->inJunction()) return;
      if (keys_.directEnds.emplace(roadId + (atEnd ? ":end" : ":start"), junction).second)
        ends.push_back({road, atEnd, junction});
    };
    for (const auto& [id, road] : map_.roads) {
      for (const bool atEnd : {false, true}) {
        const XodrLink& link = atEnd ? road.successor : road.predecessor;
        if (link.type == XodrLinkType::Junction && direct.count(link.id)) join(id, atEnd, link.id);
      }
    }
    for (const std::string& id : direct)
      for (const XodrConnection& c : map_.junction(id)->connections)
        if (!c.linkedRoad.empty() && c.contact != XodrContact::None && !stray(id, c))
          join(c.linkedRoad, c.contact == XodrContact::End, id);
    return ends;
  }

  // A connection that joins nothing is left out, with a note: a road linked
  // to itself, or a road end whose own link leads elsewhere (the road's
  // predecessor and successor are trusted over the junction's word).
  bool stray(const std::string& junction, const XodrConnection& c) {
    const std::string lost = "direct junction " + junction + ": connection " + c.id;
    const XodrRoad* road = map_.road(c.linkedRoad);
    if (c.incomingRoad == c.linkedRoad) {
      note(lost + " joins road " + c.linkedRoad + " to itself; it is left out");
    } else if (road && !road->inJunction()) {
      const bool atEnd = c.contact == XodrContact::End;
      const XodrLink& own = atEnd ? road->successor : road->predecessor;
      if (own.type == XodrLinkType::None ||
          (own.type == XodrLinkType::Junction && own.id == junction))
        return false;
      note(lost + " names the " + (atEnd ? "end" : "start") + " of road " + c.linkedRoad +
           ", which its own link joins elsewhere; it is left out");
    } else {
      return false;
    }
    stray_.insert(&c);
    return true;
  }

  // The lane links of a direct junction between its road ends (indices into
  // them); links that join no two of them are named.
  struct EndLinks {
    std::vector<RawLink> raw;
    std::vector<std::vector<bool>> linked;  // end by end
    bool loop = false;                      // both ends of one road meet there
  };
  EndLinks gatherLinks(const XodrJunction& junction, const std::vector<DirectEnd>& ends,
                       const std::string& lost) {
    EndLinks out;
    out.linked.assign(ends.size(), std::vector<bool>(ends.size(), false));
    auto endOf = [&](const std::string& road) {
      int32_t found = -1;
      for (size_t k = 0; k < ends.size(); ++k)
        if (ends[k].road->id == road) found = found < 0 ? int32_t(k) : -2;
      return found;  // -2: both ends of one road
    };
    for (const XodrConnection& c : junction.connections) {
      if (c.linkedRoad.empty() || stray_.count(&c)) continue;
      const int32_t from = endOf(c.incomingRoad), to = endOf(c.linkedRoad);
      out.loop |= from == -2 || to == -2;
      for (const XodrLaneLink& l : c.laneLinks) {
        const std::string text = "road " + c.incomingRoad + " lane " + std::to_string(l.from) +
                                 " to road " + c.linkedRoad + " lane " + std::to_string(l.to);
        if (from < 0 || to < 0 || from == to) {
          note(lost + "lane link " + text + " is not kept: it joins no two of its road ends");
          continue;
        }
        out.raw.push_back({from, l.from, to, l.to, text});
        out.linked[size_t(from)][size_t(to)] = out.linked[size_t(to)][size_t(from)] = true;
      }
    }
    return out;
  }

  void addSplit(const std::string& id, const std::vector<DirectEnd>& ends, const EndLinks& links,
                int32_t trunk) {
    SplitPlan plan;
    plan.trunk = ends[size_t(trunk)];
    for (int32_t k = 0; k < 3; ++k)
      if (k != trunk) plan.branches.push_back(ends[size_t(k)]);
    for (const RawLink& r : links.raw) {
      SplitLink link;
      link.text = r.text;
      const bool fromTrunk = r.from == trunk;
      link.trunkLane = fromTrunk ? r.fromLane : r.toLane;
      link.branch = ends[size_t(fromTrunk ? r.to : r.from)].road == plan.branches[0].road ? 0 : 1;
      link.branchLane = fromTrunk ? r.toLane : r.fromLane;
      plan.links.push_back(link);
    }
    for (const DirectEnd& e : ends) keys_.splitEnds.insert(endName(e));
    for (const SplitLink& l : plan.links) {
      splitLinked_[endName(plan.trunk)].insert(l.trunkLane);
      splitLinked_[endName(plan.branches[size_t(l.branch)])].insert(l.branchLane);
    }
    splits_.emplace(id, std::move(plan));
  }

  void planLinked(const std::string& id, const std::vector<DirectEnd>& ends, EndLinks links) {
    LinkedPlan plan;
    plan.ends = ends;
    size_t most = 0;
    for (size_t k = 0; k < ends.size(); ++k) {
      const auto n = size_t(std::count(links.linked[k].begin(), links.linked[k].end(), true));
      if (n > most) most = n, plan.trunk = k;
    }
    const DirectEnd& trunk = ends[plan.trunk];
    if (!centrePoint(*trunk.road, trunk.atEnd ? trunk.road->length : 0.0, plan.point) ||
        !finitePoint(plan.point) || !plausibleHeight(plan.point)) {
      note("direct junction " + id + ": the trunk has no end point; its lane links are not kept");
      return;
    }
    plan.links = std::move(links.raw);
    for (const DirectEnd& e : ends) {
      keys_.linkedEnds.insert(endName(e));
      // An end on the node's point (the trunk's, or one that goes straight
      // on from it) gives way to the node rather than meet it twice.
      XodrPoint p;
      if (centrePoint(*e.road, e.atEnd ? e.road->length : 0.0, p) &&
          std::hypot(p.x - plan.point.x, p.y - plan.point.y) < kAtNode)
        keys_.nodeEnds.insert(endName(e));
    }
    linked_.emplace(id, std::move(plan));
  }

  // A direct junction whose lane links join one road end (the trunk) to
  // two others that are not linked to each other: the map's lane split.
  // Any other direct junction of three or more ends becomes a node whose
  // lane links are the file's (unless a road meets it with both ends).
  void planSplits(const std::vector<DirectEnd>& directs, const std::set<std::string>& withRoads) {
    std::map<std::string, std::vector<DirectEnd>> byJunction;
    for (const DirectEnd& e : directs)
      if (!withRoads.count(e.junction)) byJunction[e.junction].push_back(e);
    for (const auto& [id, ends] : byJunction) {
      const XodrJunction* junction = map_.junction(id);
      if (!junction) continue;
      size_t laneLinks = 0;
      for (const XodrConnection& c : junction->connections)
        if (!stray_.count(&c)) laneLinks += c.laneLinks.size();
      if (ends.size() < 3 || laneLinks == 0) continue;
      const std::string lost = "direct junction " + id + ": ";
      EndLinks links = gatherLinks(*junction, ends, lost);
      int32_t trunk = -1;
      for (int32_t t = 0; t < 3 && ends.size() == 3 && !links.loop; ++t) {
        const size_t u = size_t(t + 1) % 3, v = size_t(t + 2) % 3;
        const std::vector<bool>& from = links.linked[size_t(t)];
        if (from[u] && from[v] && !links.linked[u][v]) trunk = t;
      }
      if (trunk >= 0)
        addSplit(id, ends, links, trunk);
      else if (links.loop)
        note(lost + "its lane links make no lane split; they are not kept");
      else
        planLinked(id, ends, std::move(links));
    }
    // The node is where the trunk's line ends, read as its road will be.
    for (auto it = splits_.begin(); it != splits_.end();) {
      const XodrRoad& trunk = *it->second.trunk.road;
      SplitEndLayout layout;
      const bool fromSplit = splitLayout(trunk, layout);
      XodrPoint p;
      if (linePoint(trunk, fromSplit ? &layout : nullptr,
                    it->second.trunk.atEnd ? trunk.length : 0.0, p) &&
          finitePoint(p) && plausibleHeight(p)) {
        it->second.trunkPoint = p;
        ++it;
        continue;
      }
      keys_.splitEnds.erase(endName(it->second.trunk));
      for (const DirectEnd& b : it->second.branches) keys_.splitEnds.erase(endName(b));
      it = splits_.erase(it);
    }
  }

  // Marks the lane splits once their roads are in the map: the branches'
  // ends move sideways to where the file's ends lie, no road ends with a
  // stop line or crosswalk there, and a lane link whose lanes do not meet
  // in the map is named.
  void finishSplits() {
    for (const auto& [id, plan] : splits_) {
      const std::string lost = "direct junction " + id + ": ";
      const auto nodeIt = keys_.nodes.find("j:" + id);
      Node* node = nodeIt == keys_.nodes.end() ? nullptr : net_.findNode(nodeIt->second);
      const auto trunkIt = mapRoads_.find(plan.trunk.road->id);
      std::vector<Road*> roads;
      roads.push_back(trunkIt == mapRoads_.end() ? nullptr : net_.findRoad(trunkIt->second));
      for (const DirectEnd& b : plan.branches) {
        const auto it = mapRoads_.find(b.road->id);
        roads.push_back(it == mapRoads_.end() ? nullptr : net_.findRoad(it->second));
      }
      if (!node || std::count(roads.begin(), roads.end(), nullptr) > 0) {
        note(lost + "a road of it was not imported; its lane links are not kept");
        continue;
      }
      node->split = true;
      node->trunk = roads[0]->id;
      vec3 dir{0.0f}, side{0.0f};
      if (!net_.splitAxis(*node, dir, side)) {
        node->split = false;
        node->trunk = 0;
        note(lost + "the trunk has no direction at it; its lane links are not kept");
        continue;
      }
      // Along the side axis: the trunk's lateral axis when it runs into the
      // node, reversed when it leaves; a branch the other way round.
      std::vector<const DirectEnd*> ends = {&plan.trunk, &plan.branches[0], &plan.branches[1]};
      float offsets[3] = {0.0f, 0.0f, 0.0f};
      for (size_t k = 1; k < 3; ++k) {
        const vec3 d = endPoints_[endName(*ends[k])] - node->pos;
        offsets[k] = d.x * side.x + d.z * side.z;
        (ends[k]->atEnd ? roads[k]->offB : roads[k]->offA) = offsets[k];
      }
      auto across = [&](size_t k, int32_t laneId, float& out) {
        const auto& [startIds, endIds] = laneIds_[ends[k]->road->id];
        const std::vector<int32_t>& ids = ends[k]->atEnd ? endIds : startIds;
        const auto at = std::find(ids.begin(), ids.end(), laneId);
        const Profile& p = roads[k]->profile;
        if (at == ids.end() || size_t(at - ids.begin()) >= p.lanes.size()) return false;
        const float sign = (k == 0) == ends[k]->atEnd ? 1.0f : -1.0f;
        const float s = ends[k]->atEnd ? net_.buildRoadCurve(*roads[k]).length : 0.0f;
        out = offsets[k] + sign * p.laneCenterOffset(int32_t(at - ids.begin()), s);
        return true;
      };
      for (const SplitLink& link : plan.links) {
        float t = 0.0f, b = 0.0f;
        if (!across(0, link.trunkLane, t) || !across(size_t(link.branch) + 1, link.branchLane, b))
          note(lost + "lane link " + link.text + " is not kept: a lane of it is not imported");
        else if (std::fabs(t - b) > kSplitLaneMatch)
          note(lost + "lane link " + link.text + " is not kept: its lanes do not meet");
      }
      for (size_t k = 0; k < 3; ++k) {
        Road& r = *roads[k];
        (ends[k]->atEnd ? r.stopLineB : r.stopLineA) = false;
        (ends[k]->atEnd ? r.crosswalkB : r.crosswalkA) = false;
      }
    }
    net_.tidySplits();
  }

  // Gives the node of each direct junction of other shapes the file's lane
  // links once its roads are in the map; nothing stops traffic there, as
  // the file's roads run on into each other. A link whose lanes the map
  // lacks, or whose lanes do not run one into the other, is named; links
  // of lanes that carry no traffic one way are no lane links in the map.
  void finishLinked() {
    for (const auto& entry : linked_) {
      // Named, not bound: the lambda below captures the plan.
      const LinkedPlan& plan = entry.second;
      const std::string lost = "direct junction " + entry.first + ": ";
      const auto nodeIt = keys_.nodes.find("j:" + entry.first);
      Node* node = nodeIt == keys_.nodes.end() ? nullptr : net_.findNode(nodeIt->second);
      std::vector<Road*> roads;
      for (const DirectEnd& e : plan.ends) {
        const auto it = mapRoads_.find(e.road->id);
        roads.push_back(it == mapRoads_.end() ? nullptr : net_.findRoad(it->second));
      }
      if (!node || std::count(roads.begin(), roads.end(), nullptr) > 0) {
        note(lost + "a road of it was not imported; its lane links are not kept");
        continue;
      }
      node->control = ControlUncontrolled;
      node->manualLinks = true;
      for (size_t k = 0; k < roads.size(); ++k) {
        (plan.ends[k].atEnd ? roads[k]->stopLineB : roads[k]->stopLineA) = false;
        (plan.ends[k].atEnd ? roads[k]->crosswalkB : roads[k]->crosswalkA) = false;
      }
      // A lane arrives when it runs toward the node.
      auto arrives = [&](size_t k, const ProfileLane& lane) {
        return plan.ends[k].atEnd ? lane.dir > 0 : lane.dir < 0;
      };
      for (const RawLink& r : plan.links) {
        const auto from = size_t(r.from), to = size_t(r.to);
        const int32_t a = mapLane(plan.ends[from], r.fromLane);
        const int32_t b = mapLane(plan.ends[to], r.toLane);
        if (a < 0 || b < 0) {
          note(lost + "lane link " + r.text + " is not kept: a lane of it is not imported");
          continue;
        }
        const ProfileLane& la = roads[from]->profile.lanes[size_t(a)];
        const ProfileLane& lb = roads[to]->profile.lanes[size_t(b)];
        if (la.dir == 0 && lb.dir == 0) continue;
        LaneLink link{roads[from]->id, roads[to]->id, a, b};
        if (arrives(to, lb) && !arrives(from, la) && la.dir != 0)
          link = {roads[to]->id, roads[from]->id, b, a};
        else if (!arrives(from, la) || arrives(to, lb) || lb.dir == 0)
          link.fromRoad = 0;
        if (link.fromRoad == 0) {
          note(lost + "lane link " + r.text +
               " is not kept: its lanes do not run one into the other");
          continue;
        }
        const bool known =
            std::any_of(node->links.begin(), node->links.end(), [&](const LaneLink& l) {
              return l.fromRoad == link.fromRoad && l.toRoad == link.toRoad &&
                     l.fromLane == link.fromLane && l.toLane == link.toLane;
            });
        if (!known) node->links.push_back(link);
      }
    }
  }

  // The map lane of a file lane at a road end: by its id there, or by the
  // lane the file's sections carry it to at the middle; -1 when the map
  // road has none.
  int32_t mapLane(const DirectEnd& e, int32_t id) const {
    const auto it = laneIds_.find(e.road->id);
    if (it == laneIds_.end()) return -1;
    const std::vector<int32_t>& ids = e.atEnd ? it->second.second : it->second.first;
    auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end())
      if (const int32_t mid = laneToMiddle(*e.road, e.atEnd, id); mid != 0)
        at = std::find(ids.begin(), ids.end(), mid);
    return at == ids.end() ? -1 : int32_t(at - ids.begin());
  }

  // A lane that carries no traffic and that the file links to nothing at a
  // lane split (a shoulder or border beside a ramp's lanes) narrows to
  // nothing there: it ends in the file, and at full width the split would
  // join it to whatever lane lies nearest.
  void taperUnlinked(const XodrRoad& road, const SplitEndLayout* layout, Profile& profile) const {
    const double m = road.length / 2.0;
    const float len = float(std::min(kUnlinkedTaper, road.length / 3.0));
    for (const bool atEnd : {false, true}) {
      const std::string end = road.id + (atEnd ? ":end" : ":start");
      const auto linked = splitLinked_.find(end);
      if (!keys_.splitEnds.count(end) || linked == splitLinked_.end()) continue;
      // The file's ids of the profile's lanes, and of the linked lanes, as
      // the profile was read: at this end, or at the middle.
      const bool fromEnd = layout && layout->atEnd == atEnd;
      const std::vector<int32_t> ids = fromEnd  ? layout->endIds
                                       : layout ? layout->midIds
                                                : profileLaneIds(road, m);
      std::set<int32_t> joined;
      for (const int32_t id : linked->second)
        joined.insert(fromEnd ? id : laneToMiddle(road, atEnd, id));
      for (size_t k = 0; k < ids.size() && k < profile.lanes.size(); ++k) {
        const ProfileLane& lane = profile.lanes[k];
        if (ids[k] == 0 || lane.dir != 0 || lane.hasTraffic() || joined.count(ids[k])) continue;
        const int32_t side = ids[k] > 0 ? -1 : 1;
        if (atEnd)
          profile.taperLanes(int32_t(k), int32_t(k), side, float(road.length) - len, len, false,
                             TaperSmooth);
        else
          profile.taperLanes(int32_t(k), int32_t(k), side, 0.0f, len, true, TaperSmooth);
      }
    }
  }

  // The road read from an end at a lane split where its section is not the
  // middle one; its start is asked first.
  bool splitLayout(const XodrRoad& road, SplitEndLayout& layout) const {
    for (const bool atEnd : {false, true}) {
      if (!keys_.splitEnds.count(road.id + (atEnd ? ":end" : ":start"))) continue;
      if (splitEndLayout(road, atEnd, layout)) {
        layout.atEnd = atEnd;
        return true;
      }
    }
    return false;
  }

  // The point of the map road's line at s: amid the section's edges, or
  // where the layout read from a split end puts it.
  static bool linePoint(const XodrRoad& road, const SplitEndLayout* layout, double s,
                        XodrPoint& out) {
    if (!layout) return centrePoint(road, s, out);
    if (!road.sectionAt(s)) return false;
    out = roadPoint(road, s, polyAt(road.laneOffset, s) + layout->shift, 0.0);
    return true;
  }

  // Whether the link leads somewhere this import joins the road to.
  bool joins(const XodrRoad& road, const XodrLink& link, bool atStart) const {
    if (keys_.directEnds.count(road.id + (atStart ? ":start" : ":end"))) return true;
    if (link.type == XodrLinkType::Junction) return keys_.nodes.count("j:" + link.id) != 0;
    return link.type == XodrLinkType::Road && map_.road(link.id) != nullptr;
  }

  void road(const XodrRoad& road) {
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

    const int64_t k = sampleCount(road);
    if (k == 0) return skip(road, "over 100000 samples long");
    std::vector<vec3> points;
    points.reserve(size_t(k + 1));
    for (int64_t i = 0; i <= k; ++i) {
      const double s = std::min(double(i) * road.length / double(k), road.length);
      XodrPoint p;
      if (!linePoint(road, fromSplit ? &layout : nullptr, s, p))
        return skip(road, "no lane section at a sample");
      if (!finitePoint(p)) return skip(road, "a point that is not finite");
      if (!plausibleHeight(p)) return refuseHeight(road, p);
      points.push_back(mapPoint(p));
    }
    for (const vec3& p : points) bounds.add(p);

    const auto [a, aJunction] = keys_.nodeForLink(road, road.predecessor, true, points.front());
    const auto [b, bJunction] = keys_.nodeForLink(road, road.successor, false, points.back());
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

  // The signals on [from, to] of the road (the whole of it, or one half of
  // a closed road) as signs of the map road, s counted from `from`.
  void signs(const XodrRoad& road, uint32_t roadId, double from, double to) {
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

  void finishSkips() { log_.finish(); }

  OdrImportStats stats;
  Bounds bounds;

 private:
  void skip(const XodrRoad& road, const char* why) {
    ++stats.skipped;
    log_.note(road, why);
  }
  void note(const std::string& text) {
    logMessage("OpenDRIVE import: %s", text.c_str());
    stats.notes.push_back(text);
  }
  // A road that would put the map out of the writer's reach is left out,
  // and said so where the user sees the import's result.
  void refuseHeight(const XodrRoad& road, const XodrPoint& p) {
    const std::string why = heightText(p);
    ++stats.skipped;  // logged once, as the note
    note("road " + road.id + " skipped: " + why);
    if (heightRefusal.empty()) heightRefusal = "road " + road.id + ": " + why;
  }

 public:
  std::string heightRefusal;  // the first road refused so, in the writer's words

 private:
  const XodrMap& map_;
  Network& net_;
  OdrNodeKeys keys_;
  SkipLog log_;
  std::map<std::string, SplitPlan> splits_;  // by junction id
  std::set<const XodrConnection*> stray_;    // connections left out
  // Per road end at a lane split, the file's lanes its lane links join.
  std::map<std::string, std::set<int32_t>> splitLinked_;
  std::map<std::string, LinkedPlan> linked_;  // by junction id
  std::map<std::string, uint32_t> mapRoads_;  // file road id to map road
  std::map<std::string, vec3> endPoints_;     // by end name, where it was sampled
  // Per file road, the file's lane id of each map lane at its start and at
  // its end (0 where the lane has none there).
  std::map<std::string, std::pair<std::vector<int32_t>, std::vector<int32_t>>> laneIds_;
};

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
    if (it != nodes.end()) return {it->second, true};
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

bool importOpenDrive(Network& out, const XodrMap& map, const std::string& source,
                     std::string* error, OdrImportStats* stats) {
  if (map.roads.empty() && map.skippedRoads == 0) {
    setError(error, "no roads found in " + source);
    return false;
  }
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
  import.finishSkips();
  if (import.stats.roads == 0) {
    // A bound the file breaks is named: it is why nothing came in.
    const std::string& bound = import.heightRefusal.empty() ? map.boundSkip : import.heightRefusal;
    setError(error, "no usable roads in " + source + (bound.empty() ? "" : ": " + bound));
    return false;
  }

  const Bounds& b = import.bounds;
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
  }

  std::vector<uint32_t> ids;
  for (const Road& r : net.roads) ids.push_back(r.id);
  for (const uint32_t id : ids) net.autoPiers(id, 24.0f);

  out = std::move(net);
  if (stats) *stats = import.stats;
  return true;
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
    return importOpenDrive(out, map, path, error, stats);
  } catch (const std::bad_alloc&) {
    setError(error, "not enough memory to import " + path);
    return false;
  }
}

}  // namespace tarvane
