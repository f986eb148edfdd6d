/*
 * Lines up the lanes of one road with whatever lies across the point where it ends. The lanes
 * across are measured as strips along the fitted road's lateral axis, paired with its own lanes in
 * left-to-right order, and the pairs give a target position for each lane boundary. The gaps
 * between boundaries and targets become a profile ease, a displacement that belongs to one end of
 * the road, and strips without a partner can be added as tapered lanes. Building works on a copy
 * of the profile, and the road changes only when the whole ease has succeeded. The last part finds
 * the two branches of a lane split and the edge lanes that face the gap between them, which an
 * ease with a gore fill needs.
 */
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "model/enums.h"
#include "model/join_fit.h"
#include "model/network.h"
#include "model/refusal.h"

namespace tarvane {

namespace {

constexpr float kStripOverlap = 0.01f;  // strips of the other branch claim this much more
constexpr float kMinEaseRoad = 5.0f;
// Being below one half, it leaves room for an ease at both ends: on a 100 m road each takes at
// most 45 m, with 10 m between them.
constexpr float kEaseShare = 0.45f;    // an ease takes at most this share of its road
constexpr float kEasePerMetre = 8.0f;  // ease length per metre of step
constexpr float kMinEase = 12.0f;
constexpr float kMaxEase = 60.0f;
constexpr float kScoreTie = 1e-4f;
constexpr float kNoDisplacement = 0.005f;
// Stands for "cannot be compared" in easeDifference; it is not a distance.
constexpr float kEaseMismatch = 1000.0f;
// Lane and strip centres further apart than this score nothing (a pair scores
// at most 12, less 0.4 a metre apart).
constexpr float kReach = 31.0f;

// Score of a lane type pair: equal types 10, two kinds of carriageway 5, else none.
bool carriageway(int32_t type) {
  return type == LaneDriving || type == LaneBus || type == LaneCentreTurn || type == LaneTram;
}

// Out-of-range types count as the nearest valid one, as laneType does, so the range tests below
// work on any stored code.
int32_t clampedType(int32_t type) { return std::clamp(type, 0, kLaneTypeCount - 1); }

// Relies on Shoulder, Hatched, Median, Sidewalk, Verge and Barrier being consecutive in
// LaneTypeIndex.
bool isEdgeLane(int32_t type) {
  const int32_t t = clampedType(type);
  return t >= LaneShoulder && t <= LaneBarrier;
}

ProfileEase& easeAt(Profile& p, bool atStart) { return atStart ? p.easeA : p.easeB; }

bool endsAt(const Road& r, uint32_t node) { return r.a == node || r.b == node; }

}  // namespace

// ---- Partners across the point --------------------------------------------------

bool Network::joinPartners(uint32_t nodeId, uint32_t roadId, std::vector<uint32_t>& across,
                           uint32_t& other, std::string* error) const {
  const Refusal refuse{error, false};
  const Node* node = findNode(nodeId);
  // Id 0 means no road and skips the lookup.
  const Road* road = roadId ? findRoad(roadId) : nullptr;
  if (!node || !road || !endsAt(*road, nodeId))
    return refuse("That road does not end at this point.");
  // With both ends at the node, the node alone cannot tell which end is being fitted.
  if (road->a == road->b) return refuse("The road loops back to this point.");
  const int32_t degree = nodeDegree(nodeId);
  const std::vector<uint32_t> at = roadsAtNode(nodeId);
  across.clear();
  other = 0;
  if (node->split) {
    // A trunk that is missing or ends elsewhere still stands across; it adds
    // no strip, so the join finds nothing to line up with.
    if (degree != 3) return refuse("This split does not have its three roads.");
    // Seen from a branch, the trunk stands across and the second branch goes into other, so that
    // analyseJoin can take away the trunk lanes it carries on.
    if (roadId != node->trunk) {
      across.push_back(node->trunk);
      for (uint32_t id : at)
        if (id != roadId && id != node->trunk) other = id;
    } else {
      // Seen from the trunk, both branches stand across together and other stays 0.
      for (uint32_t id : at)
        if (id != roadId) across.push_back(id);
    }
    return true;
  }
  if (degree < 2) return refuse("Nothing meets this road here.");
  if (degree > 2) return refuse("An intersection: its surface joins the roads.");
  for (uint32_t id : at)
    if (id != roadId) across.push_back(id);
  return true;
}

// The result keeps a pointer to the road, so it must not outlive it. The start is at s = 0 and the
// end at the curve length; the frame is taken there.
JoinEnd makeJoinEnd(const Network& net, const Road& road, uint32_t node) {
  JoinEnd e;
  e.road = &road;
  e.atStart = road.a == node;
  e.curve = net.buildRoadCurve(road);
  e.s = e.atStart ? 0.0f : e.curve.length;
  e.frame = e.curve.frameAt(e.s);
  return e;
}

// Describes the lanes at one road end in the lateral coordinate of the fitted road, left to right.
// If the two laterals oppose each other, a lane from 0 to 3.5 projects to 0 and -3.5; edges and
// marks are then swapped and the direction negated, which gives a strip from -3.5 to 0.
std::vector<LaneStrip> stripsAcross(const JoinEnd& end, const Profile& profile,
                                    const JoinEnd& fitted) {
  std::vector<LaneStrip> out;
  std::vector<float> b;
  profile.boundariesAt(end.s, b);
  const bool opposite = glm::dot(end.frame.lateral, fitted.frame.lateral) < 0.0f;
  auto along = [&](float t) {
    return glm::dot(end.frame.pos + end.frame.lateral * t - fitted.frame.pos, fitted.frame.lateral);
  };
  for (size_t i = 0; i < profile.lanes.size(); ++i) {
    const float w = b[i + 1] - b[i];
    // Written as a negation so that a width that is not a number is dropped along with lanes that
    // have tapered away.
    if (!(w > kMinStripWidth)) continue;
    LaneStrip strip;
    strip.lane = profile.lanes[i];
    // The copied lane carries its width at this point, not its nominal one, since buildEase may
    // insert it as a new lane.
    strip.lane.width = w;
    strip.t0 = along(b[i]);
    strip.t1 = along(b[i] + w);
    strip.leftMark = profile.markAt(int32_t(i), end.s);
    strip.rightMark = profile.markAt(int32_t(i) + 1, end.s);
    if (opposite) {
      std::swap(strip.t0, strip.t1);
      std::swap(strip.leftMark, strip.rightMark);
      strip.lane.dir = -strip.lane.dir;
    }
    out.push_back(strip);
  }
  // A mirrored end yields its strips from right to left, so they need sorting.
  std::stable_sort(out.begin(), out.end(),
                   [](const LaneStrip& x, const LaneStrip& y) { return x.t0 < y.t0; });
  return out;
}

// Collects the strips the road has to meet and a private copy of its profile. The caller's
// analysis is written only on success.
bool Network::analyseJoin(uint32_t node, uint32_t roadId, JoinAnalysis& analysis,
                          std::string* error, bool clearEase) const {
  std::vector<uint32_t> across;
  uint32_t other = 0;
  if (!joinPartners(node, roadId, across, other, error)) return false;
  const Road& road = *findRoad(roadId);
  JoinAnalysis a;
  a.end = makeJoinEnd(*this, road, node);
  a.profile = road.profile;
  // Dropping the old ease from the copy lets buildEase measure from the road's own boundaries, so
  // a new ease replaces the old one instead of adding to it. The gore value is left alone because
  // buildEase still reads it.
  if (clearEase) {
    ProfileEase& e = easeAt(a.profile, a.end.atStart);
    e.a = 0.0f;
    e.len = 0.0f;
    e.d.clear();
  }
  for (uint32_t id : across) {
    const Road* r = findRoad(id);
    if (!r || !endsAt(*r, node)) continue;
    const std::vector<LaneStrip> s = stripsAcross(makeJoinEnd(*this, *r, node), r->profile, a.end);
    a.strips.insert(a.strips.end(), s.begin(), s.end());
  }
  if (const Road* o = other ? findRoad(other) : nullptr) {
    // Trunk lanes that the other branch carries on are not ours to meet.
    const std::vector<LaneStrip> theirs =
        stripsAcross(makeJoinEnd(*this, *o, node), o->profile, a.end);
    // A strip belongs to the other branch if its centre lies under one of that branch's lanes.
    // With trunk lanes at 0..3.5 and 3.5..7 and the other branch covering 3.5..7, the centre 5.25
    // is removed and 1.75 stays.
    std::erase_if(a.strips, [&theirs](const LaneStrip& s) {
      const float c = (s.t0 + s.t1) / 2.0f;
      for (const LaneStrip& t : theirs)
        if (t.t0 - kStripOverlap < c && c < t.t1 + kStripOverlap) return true;
      return false;
    });
  }
  // Strips of two branches were appended one after the other; match pairs in order and needs a
  // single left-to-right list.
  std::stable_sort(a.strips.begin(), a.strips.end(),
                   [](const LaneStrip& x, const LaneStrip& y) { return x.t0 < y.t0; });
  if (a.strips.empty()) {
    setError(error, "Nothing across the point to line up with.");
    return false;
  }
  analysis = std::move(a);
  return true;
}

// ---- Matching lanes to strips ------------------------------------------------------

void JoinAnalysis::match() {
  // Finds the pairing with the highest total score in which pairs do not cross and each lane or
  // strip is used at most once. It is a sequence alignment: fill a table of best scores, then walk
  // back through it to read off the pairs.
  matches.clear();
  unmatched.clear();
  std::vector<float> b;
  profile.boundariesAt(end.s, b);
  // Indexes of the lanes that have some width here. Rows of the table count through this list, so
  // own[j - 1] turns a row back into a lane index.
  std::vector<int32_t> own;
  for (size_t i = 0; i < profile.lanes.size(); ++i)
    if (b[i + 1] - b[i] > kMinStripWidth) own.push_back(int32_t(i));
  const size_t n = own.size();
  const size_t m = strips.size();

  // score(j, l) for own lane j and strip l, both counted from 1; 0 means no match.
  auto score = [&](size_t j, size_t l) {
    const int32_t i = own[j - 1];
    const ProfileLane& lane = profile.lanes[size_t(i)];
    const LaneStrip& strip = strips[l - 1];
    const int32_t ta = clampedType(lane.type);
    const int32_t tb = clampedType(strip.lane.type);
    float v = 0.0f;
    if (ta == tb)
      v = 10.0f;
    else if (carriageway(ta) && carriageway(tb))
      v = 5.0f;
    else
      return 0.0f;
    // A driving lane against a bus strip in the same direction, centres 1 m apart, scores 5 + 2 -
    // 0.4 = 6.6.
    if (lane.dir == strip.lane.dir) v += 2.0f;
    const float c = (b[size_t(i)] + b[size_t(i) + 1]) / 2.0f;
    v -= 0.4f * std::fabs(c - (strip.t0 + strip.t1) / 2.0f);
    return v > 0.0f ? v : 0.0f;
  };

  // The alignment table T[j][l] (best score of own lanes 1..j against strips
  // 1..l) is kept only on a band of each row that holds every pair that can
  // score: a pair more than kReach apart scores nothing, so on an ordinary
  // road a row's band is a few strips wide. Band ends never move back, and a
  // band starts at most one past the last one's end. Left of its band a row
  // repeats the row before; right of it, its value at the band's end; a
  // column's value below the last band that holds it is that band's.
  std::vector<float> centre(m + 1, 0.0f);
  for (size_t l = 1; l <= m; ++l) centre[l] = (strips[l - 1].t0 + strips[l - 1].t1) / 2.0f;
  // Running largest centre from the left and smallest from the right,
  // skipping any that is not a number (such a strip never scores).
  std::vector<float> maxLeft(m + 1, -INFINITY), minRight(m + 2, INFINITY);
  // Strips are sorted by left edge, so their centres need not be in order. The running extremes
  // are, which the binary searches below depend on.
  for (size_t l = 1; l <= m; ++l)
    maxLeft[l] = centre[l] > maxLeft[l - 1] ? centre[l] : maxLeft[l - 1];
  for (size_t l = m; l >= 1; --l)
    minRight[l] = centre[l] < minRight[l + 1] ? centre[l] : minRight[l + 1];
  std::vector<size_t> lo(n + 2, m + 1), hi(n + 1, 0);
  for (size_t j = 1; j <= n; ++j) {
    const int32_t i = own[j - 1];
    const float c = (b[size_t(i)] + b[size_t(i) + 1]) / 2.0f;
    if (!std::isfinite(c) || m == 0) continue;
    // Strips before first have centres at or below c - kReach, and those after last at or above c
    // + kReach. For c = 0 and centres -40, -2, 2 and 45 the band is strips 2 to 3. The best score
    // of 12 is used up at 30 m, so a reach of 31 cuts off no scoring pair.
    const size_t first =
        size_t(std::upper_bound(maxLeft.begin() + 1, maxLeft.begin() + long(m) + 1, c - kReach,
                                [](float v, float x) { return v < x; }) -
               maxLeft.begin());
    const size_t last =
        size_t(std::lower_bound(minRight.begin() + 1, minRight.begin() + long(m) + 1, c + kReach) -
               minRight.begin()) -
        1;
    if (first <= last) {
      lo[j] = first;
      hi[j] = last;
    }
  }
  // Gives each row the earliest start of the rows from it onward, so starts do not decrease down
  // the table. The extra last entry of lo, m + 1, serves as the sentinel.
  for (size_t j = n; j >= 1; --j) lo[j] = std::min(lo[j], lo[j + 1]);
  std::vector<size_t> rowStart(n + 1, 0);
  std::vector<float> cells;
  std::vector<size_t> lastRow(m + 1, 0);
  auto T = [&](size_t j, size_t l) {
    if (j == 0 || l == 0) return 0.0f;
    // Right of the band no strip can improve the row, so its last cell stands for the rest.
    l = std::min(l, hi[j]);
    const size_t row = l >= lo[j] ? j : lastRow[l];
    return cells[rowStart[row] + l - lo[row]];
  };
  for (size_t j = 1; j <= n && m > 0; ++j) {
    // Starting no later than one past the previous end leaves no column uncovered, so lastRow is
    // set wherever T looks left of a band. The limit m gives a lane that reaches no strip at least
    // one cell to hold.
    lo[j] = std::min({lo[j], hi[j - 1] + 1, m});
    hi[j] = std::max({hi[j], hi[j - 1], lo[j]});
    rowStart[j] = cells.size();
    for (size_t l = lo[j]; l <= hi[j]; ++l) {
      // Either strip l or lane j stays unpaired; the next step tries pairing them.
      float best = std::max(T(j, l - 1), T(j - 1, l));
      const float v = score(j, l);
      if (v > 0.0f) best = std::max(best, T(j - 1, l - 1) + v);
      cells.push_back(best);
    }
    for (size_t l = lo[j]; l <= hi[j]; ++l) lastRow[l] = j;
  }
  std::vector<bool> used(m, false);
  size_t j = n;
  size_t l = m;
  // Walks back from the full problem. Pairing wins a tie, then skipping the lane, then skipping
  // the strip. With own lanes centred at -1.75 and 1.75 and one equal strip at 1.75, the second
  // lane scores 12 against 10.6 and takes it.
  while (j > 0 && l > 0) {
    const float v = score(j, l);
    if (v > 0.0f && std::fabs(T(j, l) - (v + T(j - 1, l - 1))) < kScoreTie) {
      matches.emplace_back(own[j - 1], int32_t(l - 1));
      used[l - 1] = true;
      --j;
      --l;
    } else if (std::fabs(T(j, l) - T(j - 1, l)) < kScoreTie) {
      --j;
    } else {
      --l;
    }
  }
  // Pairs were found from the right. buildEase needs them ascending to choose where a lane goes
  // in.
  std::reverse(matches.begin(), matches.end());
  for (size_t k = 0; k < m; ++k)
    if (!used[k]) unmatched.push_back(int32_t(k));
}

// Gives the wanted position of each lane boundary at the point, or an empty list if nothing
// matched. A boundary shared by two matched lanes takes the mean of both claims: strips 0..3.5 and
// 3.7..7.2 put it at 3.6.
std::vector<float> joinTargets(const JoinAnalysis& analysis) {
  const size_t count = analysis.profile.lanes.size() + 1;
  std::vector<float> target(count, 0.0f);
  std::vector<bool> known(count, false);
  auto put = [&](size_t i, float v) {
    if (i >= count) return;
    target[i] = known[i] ? (target[i] + v) / 2.0f : v;
    known[i] = true;
  };
  for (const auto& [lane, strip] : analysis.matches) {
    const LaneStrip& s = analysis.strips[size_t(strip)];
    put(size_t(lane), s.t0);
    put(size_t(lane) + 1, s.t1);
  }
  const auto first = std::find(known.begin(), known.end(), true);
  if (first == known.end()) return {};
  const size_t f = size_t(first - known.begin());
  // Boundaries without a claim take the position of a neighbour, so unmatched lanes beyond the
  // outermost matched ones shrink to no width at the point.
  for (size_t i = 0; i < f; ++i) target[i] = target[f];
  for (size_t i = f + 1; i < count; ++i)
    if (!known[i]) target[i] = target[i - 1];
  // A running maximum keeps boundaries from crossing where strips overlap.
  for (size_t i = 1; i < count; ++i) target[i] = std::max(target[i], target[i - 1]);
  return target;
}

// ---- Building an ease --------------------------------------------------------------

bool Network::buildEase(uint32_t node, uint32_t roadId, float len, bool addLanes, Profile& out,
                        std::string* error) const {
  JoinAnalysis an;
  if (!analyseJoin(node, roadId, an, error, true)) return false;
  const float D = an.end.curve.length;
  const float s = an.end.s;
  // The negated test also refuses a length that is not a number.
  if (!(D >= kMinEaseRoad)) {
    setError(error, "The road is too short to ease into line.");
    return false;
  }
  Profile& p = an.profile;
  // Reads p at the time of the call, so the later call sees the lanes added in between.
  auto offsets = [&](const std::vector<float>& target) {
    std::vector<float> b;
    p.boundariesAt(s, b);
    std::vector<float> o(target.size(), 0.0f);
    for (size_t i = 0; i < target.size() && i < b.size(); ++i) o[i] = target[i] - b[i];
    return o;
  };

  // This first match only sizes the ease: F is the largest boundary shift or, when lanes are to be
  // added, the widest missing strip.
  an.match();
  float F = 0.0f;
  for (float o : offsets(joinTargets(an))) F = std::max(F, std::fabs(o));
  if (addLanes)
    for (int32_t k : an.unmatched)
      F = std::max(F, an.strips[size_t(k)].t1 - an.strips[size_t(k)].t0);
  // A step of 3.5 m asks for 28 m and a step of 1 m is raised to 12 m. The share of the road has
  // the last word, also over a length given by the caller: on a 40 m road 28 m becomes 18 m.
  const float L = std::min(kEaseShare * D,
                           len > 0.0f ? len : std::clamp(kEasePerMetre * F, kMinEase, kMaxEase));

  if (addLanes) {
    // The number of rounds is fixed beforehand, so the loop ends even if an added lane fails to
    // match its strip.
    const size_t rounds = an.unmatched.size();
    for (size_t round = 0; round < rounds && !an.unmatched.empty(); ++round) {
      const int32_t k = an.unmatched.front();
      const LaneStrip& strip = an.strips[size_t(k)];
      const int32_t n = int32_t(p.lanes.size());
      int32_t e = -1;
      // Matches ascend, so the last hit is the nearest matched lane to the left of the strip, and
      // the new lane goes just after it.
      for (const auto& [lane, si] : an.matches)
        if (si < k) e = lane + 1;
      // With nothing matched to the left, it goes just before the nearest matched lane to the
      // right.
      if (e < 0) {
        for (const auto& [lane, si] : an.matches) {
          if (si > k) {
            e = lane;
            break;
          }
        }
      }
      // Without any match the strip's centre is compared with the lane centres to find its place.
      if (e < 0) {
        std::vector<float> b;
        p.boundariesAt(s, b);
        const float c = (strip.t0 + strip.t1) / 2.0f;
        e = 0;
        while (e < n && c > (b[size_t(e)] + b[size_t(e) + 1]) / 2.0f) ++e;
      }
      ProfileLane lane = strip.lane;  // type, actual width, dir as seen, height, speed, flags
      // Lights, trees and turn arrows describe the road across and are not carried over.
      lane.lightsLeft = lane.lightsRight = lane.treesLeft = lane.treesRight = false;
      lane.turns = 0;
      const float w = lane.width;
      p.insertLane(e, lane, strip.leftMark);
      p.marks[size_t(e) + 1] = strip.rightMark;
      if (e == 0) p.marks[0] = strip.leftMark;
      // The offset moves by half the new width toward the side that grew: a 3.5 m lane shifts it
      // by -1.75 at index 0 and by 1.75 elsewhere.
      p.offset += e == 0 ? -w / 2.0f : w / 2.0f;
      // The added lane is whole at the point and gone after the ease length.
      const int32_t side = e == 0 ? -1 : 1;
      if (an.end.atStart)
        p.taperLanes(e, e, side, 0.0f, L, false, TaperSmooth);
      else
        p.taperLanes(e, e, side, D - L, L, true, TaperSmooth);
      // The insertion moved the lane indexes after e, so the old pairs no longer apply.
      an.match();
    }
  }

  // Targets are computed again because the profile may have more boundaries than when the length
  // was chosen.
  const std::vector<float> target = joinTargets(an);
  if (target.empty()) {
    setError(error, "None of its lanes match the lanes across the point.");
    return false;
  }
  ProfileEase& ease = easeAt(p, an.end.atStart);
  // The ease covers 0..L at the start of the road and D - L..D at its end.
  ease.a = an.end.atStart ? 0.0f : D - L;
  ease.len = L;
  ease.d = offsets(target);

  if (ease.gore > 0.0f) {
    // A gore fill moves with its carriageway edge rather than with the lanes across.
    GoreSide left;
    GoreSide right;
    if (splitSides(node, left, right, nullptr)) {
      GoreSide* g = left.road == roadId ? &left : right.road == roadId ? &right : nullptr;
      if (g) {
        // Must run on p, not on the stored profile, since added lanes change the indexes.
        g->collectEdges(p);
        const size_t edge = size_t(g->edgeBoundary);
        for (int32_t lane : g->edges) {
          // Each edge lane's outer boundary gets the carriageway edge's displacement, so these
          // lanes keep their widths. With three lanes, the last a shoulder facing the gap, d[3]
          // becomes d[2].
          const size_t outer = size_t(g->side > 0 ? lane + 1 : lane);
          if (outer < ease.d.size() && edge < ease.d.size()) ease.d[outer] = ease.d[edge];
        }
      }
    }
  }
  out = std::move(p);
  return true;
}

// Applies an ease with missing lanes added. A len of 0 or less picks the length from the size of
// the step.
bool Network::easeIntoLine(uint32_t node, uint32_t roadId, float len, std::string* error) {
  Profile eased;
  if (!buildEase(node, roadId, len, true, eased, error)) return false;
  Road* road = findRoad(roadId);
  // An added lane is a change in itself, so only an equal lane count can mean that nothing would
  // happen.
  if (eased.lanes.size() == road->profile.lanes.size()) {
    const bool atStart = road->a == node;
    const ProfileEase& now = atStart ? road->profile.easeA : road->profile.easeB;
    const ProfileEase& next = atStart ? eased.easeA : eased.easeB;
    bool unchanged = false;
    // An active ease is compared with the new one; without one, displacements below 5 mm count as
    // already in line.
    if (easeActive(now)) {
      unchanged = easeDifference(now, next) < kSameEase;
    } else {
      unchanged = std::all_of(next.d.begin(), next.d.end(),
                              [](float v) { return std::fabs(v) < kNoDisplacement; });
    }
    if (unchanged) {
      setError(error, "The edges already line up here.");
      return false;
    }
  }
  road->profile = std::move(eased);
  return true;
}

// Differences in length and start are summed, then the largest boundary difference is taken if it
// is greater. Lengths 20 and 21 with displacements at most 0.3 apart give 1.
float easeDifference(const ProfileEase& x, const ProfileEase& y) {
  if (easeActive(x) != easeActive(y) || x.d.size() != y.d.size()) return kEaseMismatch;
  float v = std::fabs(x.len - y.len) + std::fabs(x.a - y.a);
  for (size_t i = 0; i < x.d.size(); ++i) v = std::max(v, std::fabs(x.d[i] - y.d[i]));
  return v;
}

// Measures the worst mismatch with the present ease left in, so it shows what remains after
// easing. A refused join also gives 0; if no lane matches, the widest strip across is the step.
float joinStep(const Network& net, uint32_t node, uint32_t road) {
  JoinAnalysis an;
  if (!net.analyseJoin(node, road, an, nullptr, false)) return 0.0f;
  an.match();
  const std::vector<float> target = joinTargets(an);
  std::vector<float> b;
  an.profile.boundariesAt(an.end.s, b);
  float step = 0.0f;
  for (size_t i = 0; i < target.size() && i < b.size(); ++i)
    step = std::max(step, std::fabs(target[i] - b[i]));
  for (int32_t k : an.unmatched)
    step = std::max(step, an.strips[size_t(k)].t1 - an.strips[size_t(k)].t0);
  return step;
}

// ---- Lane split sides ------------------------------------------------------------------

bool Network::splitSides(uint32_t nodeId, GoreSide& left, GoreSide& right,
                         std::string* error) const {
  const Refusal refuse{error, false};
  const Node* node = findNode(nodeId);
  if (!node || !node->split) return refuse("Not a lane split.");
  if (nodeDegree(nodeId) != 3) return refuse("This split does not have its three roads.");
  vec3 dir(0.0f);
  vec3 axis(0.0f);
  if (!splitAxis(*node, dir, axis)) return refuse("The split has no direction.");
  std::vector<GoreSide> sides;
  for (uint32_t id : roadsAtNode(nodeId)) {
    const Road* r = findRoad(id);
    if (id == node->trunk || !r) continue;
    GoreSide g;
    g.road = id;
    g.end = makeJoinEnd(*this, *r, nodeId);
    sides.push_back(std::move(g));
  }
  // A trunk that does not end here is not skipped above, so three sides can turn up.
  if (sides.size() != 2) return refuse("This split does not have two roads on its far side.");
  // Projects the middle of the branch's cross-section, not its reference line, onto the split
  // axis, so a profile set off to one side is still ordered by where its lanes lie.
  auto along = [&](const GoreSide& g) {
    const Profile& p = g.end.road->profile;
    const float m =
        (p.boundaryAt(0, g.end.s) + p.boundaryAt(int32_t(p.lanes.size()), g.end.s)) / 2.0f;
    return glm::dot(g.end.frame.pos + g.end.frame.lateral * m - node->pos, axis);
  };
  if (along(sides[1]) < along(sides[0])) std::swap(sides[0], sides[1]);
  // The side is the one facing the other branch, in the branch's own lane order: 1 means its last
  // lane faces the gap, -1 its first. The left branch looks along the axis and the right one
  // against it, hence the opposite signs.
  sides[0].side = glm::dot(sides[0].end.frame.lateral, axis) > 0.0f ? 1 : -1;
  sides[1].side = glm::dot(sides[1].end.frame.lateral, axis) > 0.0f ? -1 : 1;
  left = std::move(sides[0]);
  right = std::move(sides[1]);
  return true;
}

// Gathers the run of edge lanes on the facing side, listed from the carriageway outward, with
// edgeBoundary where the run begins. For driving, driving, shoulder, barrier and side 1 the
// boundary is 2 and the edges are 2 and 3. The width is the sum of nominal lane widths, not of
// widths at the point.
void GoreSide::collectEdges(const Profile& profile) {
  edges.clear();
  edgeWidth = 0.0f;
  const int32_t n = int32_t(profile.lanes.size());
  if (side <= 0) {
    int32_t k = 0;
    while (k < n && isEdgeLane(profile.lanes[size_t(k)].type)) ++k;
    edgeBoundary = k;
    for (int32_t i = k - 1; i >= 0; --i) edges.push_back(i);
  } else {
    int32_t k = n;
    while (k > 0 && isEdgeLane(profile.lanes[size_t(k) - 1].type)) --k;
    edgeBoundary = k;
    for (int32_t i = k; i < n; ++i) edges.push_back(i);
  }
  // A road of edge lanes only has no facing edge.
  if (int32_t(edges.size()) == n) {
    // The width is still 0 here, while edgeBoundary stays at the far side of the road.
    edges.clear();
    return;
  }
  for (int32_t i : edges) edgeWidth += profile.lanes[size_t(i)].width;
}

}  // namespace tarvane
