// Roundabouts: the ring's pieces between the arms' mouths, each arm's
// junction with the roads into and out of the ring, and the search that
// moves a crowded mouth out along its arm.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "export/xml_text.h"
#include "files/profile_json.h"
#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/country.h"
#include "opendrive/odr_connect.h"
#include "opendrive/odr_curves.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_junction_kinds.h"
#include "opendrive/odr_lanes.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kRingLaneSplit = 7.5;  // a ring wider than this gets two lanes

struct RingArm {
  NodeEnd end;
  double angle = 0.0;
  double half = 0.0;
  // How far round from the arm's angle the ring takes traffic in (where
  // the ring piece after the arm starts) and lets it out (where the piece
  // before it ends): half, or more where the turns need the room.
  double entry = 0.0, exit = 0.0;
};

// The ring of a roundabout: centre, height, inner and outer radius and its
// lanes, -1 and -2 when it is wide. Where traffic keeps left the ring is the
// mirror image: it runs clockwise, its lanes 1 and 2 on the left of its
// reference line under the rule LHT.
struct Ring {
  double cx = 0.0, cy = 0.0, h = 0.0;
  double rIn = 0.0, rOut = 0.0;
  int32_t lanes = 1;
  double laneWidth = 0.0;
  bool drivesLeft = false;  // the map's traffic keeps left

  double curvature() const { return drivesLeft ? -1.0 / rIn : 1.0 / rIn; }
  int32_t laneId(int32_t i) const { return drivesLeft ? i + 1 : -(i + 1); }
  OPose point(double angle) const {
    OPose p = ringPoint(cx, cy, rIn, h, angle);
    if (drivesLeft) p.hdg = angle - kPiD / 2.0;
    return p;
  }
};

Ring ringOf(const OdrExport& ex, const Node& node) {
  Ring ring;
  ring.rIn = double(std::max(node.islandRadius, 1.5f) + 1.5f);
  const JunctionMesh* mesh = ex.cache.findJunction(node.id);
  if (mesh && mesh->ringRadius > 0.0f)
    ring.rOut = mesh->ringRadius;
  else
    ring.rOut = double(std::max(node.islandRadius + 5.0f, node.roundaboutRadius));
  const double W = ring.rOut - ring.rIn;
  ring.lanes = W > kRingLaneSplit ? 2 : 1;
  ring.laneWidth = W / ring.lanes;
  ring.cx = node.pos.x;
  ring.cy = -double(node.pos.z);
  ring.h = node.pos.y;
  ring.drivesLeft = findCountry(ex.network.country).drivesLeft;
  return ring;
}

// The arms by angle around the centre, each with the half angle of its
// mouth, mouths narrowed where two would meet.
std::vector<RingArm> ringArms(const std::vector<ORoad>& roads, const Ring& ring,
                              const std::vector<NodeEnd>& ends) {
  std::vector<RingArm> arms;
  for (const NodeEnd& e : ends) {
    const ORoad& r = roads[size_t(e.index)];
    const OPose& P = e.atStart ? r.startPose : r.endPose;
    double ws = 0.0;
    for (const OLane& l : r.left) ws += l.width;
    for (const OLane& l : r.right) ws += l.width;
    arms.push_back({e, std::atan2(P.y - ring.cy, P.x - ring.cx),
                    (ws * 0.5 + kRingMouthClearance) / ((ring.rOut + ring.rIn) * 0.5)});
  }
  // Stable: arms at exactly equal angles keep the list order.
  std::stable_sort(arms.begin(), arms.end(),
                   [](const RingArm& a, const RingArm& b) { return a.angle < b.angle; });
  // Each mouth takes the narrower share of its two neighbour pairs', both
  // read from the mouths as they were, so that no arm's place in the turn
  // round the ring matters and a mirrored ring gets mirrored mouths.
  const size_t N = arms.size();
  std::vector<double> share(N, 1.0);
  for (size_t k = 0; k < N; ++k) {
    const RingArm& a = arms[k];
    const RingArm& b = arms[(k + 1) % N];
    const double gap = wrapAngle(b.angle - a.angle) - kRingMouthGap;
    if (a.half + b.half > gap) {
      const double f = std::max(gap / (a.half + b.half), kLeastRingMouthShare);
      share[k] = std::min(share[k], f);
      share[(k + 1) % N] = std::min(share[(k + 1) % N], f);
    }
  }
  for (size_t k = 0; k < N; ++k) {
    arms[k].half *= share[k];
    arms[k].entry = arms[k].exit = arms[k].half;
  }
  return arms;
}

std::vector<OLane> ringLaneList(const Ring& ring, bool marked) {
  std::vector<OLane> lanes;
  const int32_t n = ring.lanes;
  for (int32_t i = 0; i < n; ++i) {
    OLane l;
    l.id = ring.laneId(i);
    l.type = LaneDriving;
    l.width = ring.laneWidth;
    l.mark = marked ? (i == n - 1 ? MarkSolidWhite : MarkDashedWhite) : MarkNone;
    l.predecessor = l.successor = l.id;
    lanes.push_back(l);
  }
  return lanes;
}

OGeometry ringArc(const OPose& p, double curvature, double length) {
  OGeometry g;
  g.x = p.x;
  g.y = p.y;
  g.hdg = p.hdg;
  g.length = length;
  g.isArc = true;
  g.curvature = curvature;
  return g;
}

// The arm the ring runs to from arm k: the next by angle counter-clockwise,
// the one before clockwise.
size_t nextArm(const Ring& ring, size_t k, size_t N) {
  return ring.drivesLeft ? (k + N - 1) % N : (k + 1) % N;
}

// The ring between the mouths, one road from each arm to the next, linked
// to the arms' junctions J; output at once, their records kept for the arms.
std::vector<ORoad> addRingPieces(OdrExport& ex, const Ring& ring, const std::vector<RingArm>& arms,
                                 const std::vector<int32_t>& J) {
  const size_t N = arms.size();
  std::vector<ORoad> pieces;
  pieces.reserve(N);
  for (size_t k = 0; k < N; ++k) {
    const size_t next = nextArm(ring, k, N);
    double a0 = 0.0, a1 = 0.0, sweep = 0.0;
    if (ring.drivesLeft) {
      a0 = arms[k].angle - arms[k].entry;
      a1 = arms[next].angle + arms[next].exit;
      while (a1 >= a0) a1 -= kTwoPiD;
      sweep = a0 - a1;
    } else {
      a0 = arms[k].angle + arms[k].entry;
      a1 = arms[next].angle - arms[next].exit;
      while (a1 <= a0) a1 += kTwoPiD;
      sweep = a1 - a0;
    }
    ORoad R;
    R.id = ex.nextRoadId++;
    R.name = "roundabout ring";
    R.leftHand = ring.drivesLeft;
    R.startPose = ring.point(a0);
    R.endPose = ring.point(a1);
    R.planView.push_back(ringArc(R.startPose, ring.curvature(), sweep * ring.rIn));
    R.length = R.planView.back().length;
    R.elevation.push_back({0.0, ring.h, 0.0, 0.0, 0.0});
    R.centreMark = MarkSolidWhite;
    alongLanes(R) = ringLaneList(ring, true);
    R.predecessor = junctionLink(J[k]);
    R.successor = junctionLink(J[next]);
    addNodeRoad(ex, R);
    pieces.push_back(std::move(R));
    ++ex.stats.roads;
  }
  return pieces;
}

// A lane at a mouth as the ring's connecting roads take it: the end line
// whose lane 0 lies on the lane's edge towards the ring's lane 0, so that a
// road starting or ending there meets the lane whatever lies between it and
// its road's lane 0 (a median, lanes of the other way).
struct MouthLane {
  OLaneRef lane;
  OEndLine edge;
};

// The lanes of a road end in the ring's order, from the side of its lane 0
// outwards: reversed when the road's lanes keep to the other side. along:
// whether their traffic runs along the road's reference line there.
std::vector<MouthLane> mouthLanes(const ORoad& road, std::vector<OLaneRef> lanes, bool atStart,
                                  bool along, const OEndLine& line, bool ringLeft) {
  if (road.leftHand != ringLeft) std::reverse(lanes.begin(), lanes.end());
  std::vector<MouthLane> out;
  for (const OLaneRef& l : lanes)
    out.push_back({l,
                   {line.line, line.offset + connectingEdge(innerEdgeOffset(road, l.lane, atStart),
                                                            l.lane, along, l.width, ringLeft)}});
  return out;
}

// Whether lane b lies right beside lane a across the mouth, the next one out
// from the ring's lane 0: a lane of the other way, a median or a narrow lane
// left out of the lists may part them.
bool besideAtMouth(const MouthLane& a, const MouthLane& b, bool ringLeft) {
  constexpr double kBeside = 0.01;  // metres
  const double next = a.edge.offset + (ringLeft ? a.lane.width : -a.lane.width);
  return std::fabs(b.edge.offset - next) < kBeside;
}

// One connecting road of a mouth: count lanes side by side from `from` on in
// the one list to `to` on in the other.
struct MouthRoad {
  size_t from = 0, to = 0, count = 1;
};

// The connecting roads from one list of lanes to the other, both in the
// ring's order: lane i to lane i, one road for each run of them that lie
// side by side in both lists, then a road of its own from each lane the
// other list has no lane beside to that list's last lane, so that every arm
// lane enters the ring and every ring lane may leave it. On the way out
// (feedAll) each arm lane the ring has no lane beside is fed from the outer
// ring lane too; on the way in the ring's own lanes run on past the mouth.
std::vector<MouthRoad> mouthRoads(const std::vector<MouthLane>& from,
                                  const std::vector<MouthLane>& to, bool ringLeft, bool feedAll) {
  std::vector<MouthRoad> out;
  if (from.empty() || to.empty()) return out;
  const size_t n = std::min(from.size(), to.size());
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && besideAtMouth(from[i - 1], from[i], ringLeft) &&
        besideAtMouth(to[i - 1], to[i], ringLeft))
      ++out.back().count;
    else
      out.push_back({i, i, 1});
  }
  for (size_t i = to.size(); i < from.size(); ++i) out.push_back({i, to.size() - 1, 1});
  if (feedAll)
    for (size_t i = from.size(); i < to.size(); ++i) out.push_back({from.size() - 1, i, 1});
  return out;
}

std::vector<OLaneRef> mouthRefs(const std::vector<MouthLane>& lanes, size_t first, size_t count) {
  std::vector<OLaneRef> out;
  for (size_t i = first; i < first + count; ++i) out.push_back(lanes[i].lane);
  return out;
}

void connectMouthLanes(OdrExport& ex, OdrJunction& j, int32_t incoming,
                       const std::string& incomingContact, int32_t outgoing,
                       const std::string& outgoingContact, const std::vector<MouthLane>& from,
                       const std::vector<MouthLane>& to, bool ringLeft, bool feedAll) {
  for (const MouthRoad& r : mouthRoads(from, to, ringLeft, feedAll))
    addConnectingRoad(ex, j, incoming, incomingContact, outgoing, outgoingContact,
                      from[r.from].edge, to[r.to].edge, mouthRefs(from, r.from, r.count),
                      mouthRefs(to, r.to, r.count), ringLeft);
}

// The junction of one arm: the ring's way through the mouth and the roads
// in from the arm and out to it. Every connecting road goes to the main
// junction's list; the arm's own junction (k >= 1) is written here.
void connectRingArm(OdrExport& ex, const Ring& ring, const Node& node, size_t k, const RingArm& arm,
                    int32_t junctionId, const ORoad& in, const ORoad& out, OdrJunction& main) {
  const bool first = k == 0;
  const int32_t inId = in.id, outId = out.id;
  const OPose inEnd = in.endPose, outStart = out.startPose;
  OdrJunction armJunction;
  OdrJunction& j = first ? main : armJunction;
  const NodeEnd& e = arm.end;
  if (first)
    j.connections = 0;
  else
    openJunction(j, junctionId,
                 "roundabout " + std::to_string(node.id) + " entry " + std::to_string(k));
  setEndLink(ex.roads, e, junctionLink(junctionId));

  ORoad t;
  t.id = ex.nextRoadId++;
  t.junction = junctionId;
  t.name = "roundabout ring (through)";
  t.leftHand = ring.drivesLeft;
  const double turn =
      ring.drivesLeft ? wrapAngle(inEnd.hdg - outStart.hdg) : wrapAngle(outStart.hdg - inEnd.hdg);
  t.planView.push_back(ringArc(inEnd, ring.curvature(), turn * ring.rIn));
  t.length = t.planView.back().length;
  t.elevation.push_back({0.0, ring.h, 0.0, 0.0, 0.0});
  std::vector<OLane>& throughLanes = alongLanes(t);
  throughLanes = ringLaneList(ring, false);
  t.predecessor = roadLink(inId, "end");
  t.successor = roadLink(outId, "start");
  t.startPose = inEnd;
  t.endPose = outStart;
  LanePairs through;
  for (const OLane& l : throughLanes) through.push_back({l.id, l.id});
  writeConnection(j, inId, t.id, through);
  main.pending.push_back(std::move(t));

  const ORoad& armRoad = roadOf(ex, e);
  const int32_t armId = armRoad.id;
  const std::string armContact = contactPointName(e);
  const std::vector<MouthLane> armIn =
      mouthLanes(armRoad, arrivingLanes(ex.roads, e), e.atStart, !e.atStart,
                 arrivingLine(ex.roads, e), ring.drivesLeft);
  const std::vector<MouthLane> armOut =
      mouthLanes(armRoad, leavingLanes(ex.roads, e), e.atStart, e.atStart, leavingLine(ex.roads, e),
                 ring.drivesLeft);
  std::vector<OLaneRef> ringLanes;
  for (int32_t i = 0; i < ring.lanes; ++i) ringLanes.push_back({ring.laneId(i), ring.laneWidth});
  const std::vector<MouthLane> ringIn =
      mouthLanes(out, ringLanes, true, true, {outStart, 0.0}, ring.drivesLeft);
  const std::vector<MouthLane> ringOut =
      mouthLanes(in, ringLanes, false, true, {inEnd, 0.0}, ring.drivesLeft);
  OdrJunction scratch;
  scratch.id = junctionId;
  scratch.name = j.name;
  scratch.connections = j.connections;
  connectMouthLanes(ex, scratch, armId, armContact, outId, "start", armIn, ringIn, ring.drivesLeft,
                    false);
  connectMouthLanes(ex, scratch, inId, "end", armId, armContact, ringOut, armOut, ring.drivesLeft,
                    true);
  j.text += scratch.text;
  j.connections = scratch.connections;
  for (ORoad& r : scratch.pending) main.pending.push_back(std::move(r));

  addRoundaboutArmSigns(ex, e);
  if (!first) addJunctionText(ex, j);
}

// A piece of ring with the ring's lanes, for the edges of its lanes.
ORoad ringLanesRoad(const Ring& ring) {
  ORoad r;
  r.leftHand = ring.drivesLeft;
  alongLanes(r) = ringLaneList(ring, true);
  return r;
}

// How many of the roads between an arm and the ring at the given angle
// would run backwards, the way connectRingArm would build them: into the
// ring (entry) or out of it.
int32_t mouthBackwardRoads(const std::vector<ORoad>& roads, const Ring& ring, const RingArm& arm,
                           bool entry, double angle) {
  const NodeEnd& e = arm.end;
  const ORoad& armRoad = roads[size_t(e.index)];
  const ORoad piece = ringLanesRoad(ring);
  std::vector<OLaneRef> ringLanes;
  for (int32_t i = 0; i < ring.lanes; ++i) ringLanes.push_back({ring.laneId(i), ring.laneWidth});
  const std::vector<MouthLane> armLanes =
      entry ? mouthLanes(armRoad, arrivingLanes(roads, e), e.atStart, !e.atStart,
                         arrivingLine(roads, e), ring.drivesLeft)
            : mouthLanes(armRoad, leavingLanes(roads, e), e.atStart, e.atStart,
                         leavingLine(roads, e), ring.drivesLeft);
  const std::vector<MouthLane> ringSide =
      mouthLanes(piece, ringLanes, entry, true, {ring.point(angle), 0.0}, ring.drivesLeft);
  const std::vector<MouthLane>& from = entry ? armLanes : ringSide;
  const std::vector<MouthLane>& to = entry ? ringSide : armLanes;
  int32_t backwards = 0;
  for (const MouthRoad& r : mouthRoads(from, to, ring.drivesLeft, !entry)) {
    const MouthLane& a = from[r.from];
    const MouthLane& b = to[r.to];
    if (!connectingLanesRunForward(
            shiftPoseLeft(a.edge.line, a.edge.offset), shiftPoseLeft(b.edge.line, b.edge.offset),
            mouthRefs(from, r.from, r.count), mouthRefs(to, r.to, r.count), ring.drivesLeft))
      ++backwards;
  }
  return backwards;
}

std::atomic<MouthInferenceAudit*> mouthAudit{nullptr};

// Whether the roads of a roundabout's mouths run backwards, by arm, way
// and ring angle, each worked out once: the room search and the cut search
// ask for the same ones many times. A mouth further round leaves its turns
// more room, so that no more of them run backwards there (as firstFitting
// takes it): what the answers either side tell is not asked again.
// changed(): the road at that index has a new record.
class MouthBends {
 public:
  MouthBends(const std::vector<ORoad>& roads, const Ring& ring)
      : roads_(roads), ring_(ring), versions_(roads.size(), 0) {}
  // How many of the arm's roads into (entry) or out of the ring at the
  // angle run backwards.
  int32_t backwards(const RingArm& arm, bool entry, double angle) {
    Answers& known = answers(arm, entry);
    const double room = roomAt(arm, entry, angle);
    const Around around = aroundOf(known, room);
    if (around.same) return around.same->second;
    if (around.less && around.less->second == 0) return inferred(arm, entry, angle, 0);
    if (around.less && around.more && around.less->second == around.more->second)
      return inferred(arm, entry, angle, around.less->second);
    return ask(known, arm, entry, angle, room);
  }
  bool forward(const RingArm& arm, bool entry, double angle) {
    Answers& known = answers(arm, entry);
    const double room = roomAt(arm, entry, angle);
    const Around around = aroundOf(known, room);
    if (around.same) return around.same->second == 0;
    if (around.less && around.less->second == 0) return inferred(arm, entry, angle, 0) == 0;
    if (around.more && around.more->second > 0) {
      // At least as many as at more room: checked as "some".
      if (MouthInferenceAudit* audit = mouthAudit.load()) {
        ++audit->inferred;
        if (mouthBackwardRoads(roads_, ring_, arm, entry, angle) == 0) ++audit->differing;
      }
      return false;
    }
    return ask(known, arm, entry, angle, room) == 0;
  }
  // The room at which the arm's turns that way came to fit when last
  // searched for, whatever its record then.
  std::optional<double> lastFit(const RingArm& arm, bool entry) const {
    const auto found = fits_.find({arm.end.index, entry});
    return found == fits_.end() ? std::nullopt : std::optional<double>(found->second);
  }
  void fitted(const RingArm& arm, bool entry, double room) { fits_[{arm.end.index, entry}] = room; }
  // Each record a road has had gets a version of its own, so that a road
  // given back an earlier record (restore) finds its bends again.
  void changed(size_t index) { versions_[index] = ++last_; }
  uint32_t version(size_t index) const { return versions_[index]; }
  void restore(size_t index, uint32_t version) { versions_[index] = version; }

 private:
  // Cutting one arm often narrows its neighbours' mouths by some 4e-5 rad,
  // a fraction of a millimetre round the ring: their answers stand.
  static constexpr double kSameAngle = 1e-4;
  // By the mouth's room: its angle from the arm's, the way its traffic goes.
  using Answers = std::map<double, int32_t>;
  using Key = std::tuple<int32_t, uint32_t, bool>;
  // The answer within kSameAngle, else those at the nearest less and more
  // room; null where there is none.
  struct Around {
    const Answers::value_type* same = nullptr;
    const Answers::value_type* less = nullptr;
    const Answers::value_type* more = nullptr;
  };

  Answers& answers(const RingArm& arm, bool entry) {
    return known_[{arm.end.index, versions_[size_t(arm.end.index)], entry}];
  }
  double roomAt(const RingArm& arm, bool entry, double angle) const {
    const double way = ring_.drivesLeft ? -1.0 : 1.0;
    return (entry ? way : -way) * (angle - arm.angle);
  }
  static Around aroundOf(const Answers& known, double room) {
    Around around;
    const auto more = known.lower_bound(room);
    if (more != known.end()) {
      around.more = &*more;
      if (more->first <= room + kSameAngle) around.same = &*more;
    }
    if (more != known.begin()) {
      around.less = &*std::prev(more);
      if (around.less->first >= room - kSameAngle) around.same = around.less;
    }
    return around;
  }
  // An answer taken from its neighbours, worked out too under an audit.
  int32_t inferred(const RingArm& arm, bool entry, double angle, int32_t answer) const {
    if (MouthInferenceAudit* audit = mouthAudit.load()) {
      ++audit->inferred;
      if (mouthBackwardRoads(roads_, ring_, arm, entry, angle) != answer) ++audit->differing;
    }
    return answer;
  }
  int32_t ask(Answers& known, const RingArm& arm, bool entry, double angle, double room) {
    const int32_t n = mouthBackwardRoads(roads_, ring_, arm, entry, angle);
    known.emplace(room, n);
    return n;
  }

  const std::vector<ORoad>& roads_;
  const Ring& ring_;
  std::vector<uint32_t> versions_;
  uint32_t last_ = 0;
  std::map<Key, Answers> known_;
  std::map<std::pair<int32_t, bool>, double> fits_;
};

// The first of the angles, in their order round the ring, at which the
// turns fit, or -1. Each try fits connecting roads, so the turns are taken
// to fit from some angle on, as a mouth further round leaves them more
// room. Without near, the last angle is tried, then halves of the rest;
// with it (where a search for the same turns ended before), the angle
// nearest it, then, where they fit there, the angles before it one by one
// (an angle where they do not fit costs the most), else the angles after
// it in steps doubling until they fit, then halves of the step.
template <class Fits>
int32_t firstFitting(const std::vector<double>& angles, const Fits& fits,
                     std::optional<double> near = std::nullopt) {
  if (angles.empty()) return -1;
  const size_t last = angles.size() - 1;
  // The first fitting lies in lo..hi, and hi fits.
  size_t lo = 0, hi = last;
  if (!near) {
    if (!fits(angles[last])) return -1;
  } else {
    size_t g = 0;
    for (size_t i = 1; i <= last; ++i)
      if (std::fabs(angles[i] - *near) < std::fabs(angles[g] - *near)) g = i;
    if (fits(angles[g])) {
      hi = g;
      while (hi > 0 && fits(angles[hi - 1])) --hi;
      lo = hi;
    } else {
      lo = g + 1;
      for (size_t step = 1;; step *= 2) {
        if (lo > last) return -1;
        const size_t at = std::min(g + step, last);
        if (fits(angles[at])) {
          hi = at;
          break;
        }
        if (at == last) return -1;
        lo = at + 1;
      }
    }
  }
  while (lo < hi) {
    const size_t half = (lo + hi) / 2;
    if (fits(angles[half]))
      hi = half;
    else
      lo = half + 1;
  }
  return int32_t(lo);
}

// Where the mouths of a, taking traffic in, and b, letting it out, stand
// so close that one side's roads still run backwards, the other side gives
// up ring it does not need: a mouth wider than its own lanes' turn (a one-way
// arm's empty side, sidewalks, a median) lets the ring start or end nearer
// its arm, so long as its own roads keep running forward. apart: the angle
// between the two arms; known: whether a's entry and b's exit run forward
// as they stand, where that is known.
void borrowMouthRoom(MouthBends& bends, const Ring& ring, RingArm& a, RingArm& b, double apart,
                     const std::optional<bool> (&known)[2]) {
  constexpr double kStep = 0.5;        // metres round the ring's middle
  constexpr double kLeastPiece = 1.0;  // metres of ring left between two mouths
  const double step = kStep / ((ring.rIn + ring.rOut) * 0.5);
  const double room = apart - kLeastPiece / ring.rIn;
  const double way = ring.drivesLeft ? -1.0 : 1.0;
  auto forward = [&](const RingArm& arm, bool entry, double h) {
    return bends.forward(arm, entry, arm.angle + (entry ? way : -way) * h);
  };
  for (const bool entry : {true, false}) {
    RingArm& needy = entry ? a : b;
    RingArm& giver = entry ? b : a;
    double& mine = entry ? needy.entry : needy.exit;
    double& theirs = entry ? giver.exit : giver.entry;
    const std::optional<bool>& mineKnown = known[entry ? 0 : 1];
    const std::optional<bool>& theirsKnown = known[entry ? 1 : 0];
    if (mineKnown ? *mineKnown : forward(needy, entry, mine)) continue;
    if (!(theirsKnown ? *theirsKnown : forward(giver, !entry, theirs))) continue;
    std::vector<double> angles;
    for (double h = mine + step; h + step <= room; h += step) angles.push_back(h);
    const int32_t at = firstFitting(
        angles, [&](double h) { return forward(needy, entry, h); }, bends.lastFit(needy, entry));
    if (at < 0) continue;
    const double h = angles[size_t(at)];
    bends.fitted(needy, entry, h);
    const double other = std::min(theirs, room - h);
    if (other < theirs && !forward(giver, !entry, other)) continue;
    mine = h;
    theirs = other;
  }
}

// Where an arm's roads into or out of the ring would run backwards, the
// ring takes that traffic in further round, or lets it out sooner: a turn
// landing further along the ring leaves its lanes room to run forward. The
// free ring between two mouths, less a metre for the piece between, goes
// first to the entry of the one, then what is left to the exit of the
// other; where no angle within that lets the lanes run forward, the mouth
// side stays as it was.
void roomForMouthTurns(MouthBends& bends, const Ring& ring, std::vector<RingArm>& arms) {
  constexpr double kStep = 0.5;        // metres round the ring's middle
  constexpr double kLeastPiece = 1.0;  // metres of ring left between two mouths
  const size_t N = arms.size();
  const double mid = (ring.rIn + ring.rOut) * 0.5;
  const double way = ring.drivesLeft ? -1.0 : 1.0;
  for (size_t k = 0; k < N; ++k) {
    const RingArm& a = arms[k];
    const RingArm& b = arms[nextArm(ring, k, N)];
    // The free ring from a's entry side to b's exit side.
    const double apart =
        ring.drivesLeft ? wrapAngle(a.angle - b.angle) : wrapAngle(b.angle - a.angle);
    double spare = apart - a.half - b.half - kLeastPiece / ring.rIn;
    // Whether a's entry and b's exit run forward, where known.
    std::optional<bool> forward[2];
    for (const bool entry : {true, false}) {
      RingArm& arm = arms[entry ? k : nextArm(ring, k, N)];
      const double side = entry ? way : -way;
      if (!(spare > 0.0)) continue;
      auto fits = [&](double more) {
        return bends.forward(arm, entry, arm.angle + side * (arm.half + more));
      };
      // Where the arm's turns needed more room when last searched for (its
      // cut since), the search starts there, with its own mouth's angle
      // among the rest rather than asked first.
      const std::optional<double> last = bends.lastFit(arm, entry);
      const bool hinted = last && *last > arm.half + 0.5 * kStep / mid;
      if (!hinted && *(forward[entry ? 0 : 1] = fits(0.0))) continue;
      std::vector<double> mores{0.0};
      for (double more = kStep / mid; more <= spare; more += kStep / mid) mores.push_back(more);
      int32_t at = -1;
      if (hinted) {
        at = firstFitting(mores, fits, *last - arm.half);
      } else {
        const std::vector<double> further(mores.begin() + 1, mores.end());
        at = firstFitting(further, fits);
        if (at >= 0) ++at;
      }
      forward[entry ? 0 : 1] = at >= 0;
      if (at == 0) bends.fitted(arm, entry, arm.half);
      if (at <= 0) continue;
      const double more = mores[size_t(at)];
      bends.fitted(arm, entry, arm.half + more);
      (entry ? arm.entry : arm.exit) = arm.half + more;
      forward[entry ? 0 : 1] = true;
      spare -= more;
    }
    borrowMouthRoom(bends, ring, arms[k], arms[nextArm(ring, k, N)], apart, forward);
  }
}

// Whether a road end offers the mouth the same lanes, ids and widths, as
// another record of it.
bool sameMouthLanes(const ORoad& a, const ORoad& b, bool atStart) {
  auto same = [](const std::vector<OLaneRef>& x, const std::vector<OLaneRef>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (x[i].lane != y[i].lane || std::fabs(x[i].width - y[i].width) > 1e-9) return false;
    return true;
  };
  return atStart ? same(a.arrivingAtStart, b.arrivingAtStart) &&
                       same(a.leavingAtStart, b.leavingAtStart)
                 : same(a.arrivingAtEnd, b.arrivingAtEnd) && same(a.leavingAtEnd, b.leavingAtEnd);
}

// How many roads into and out of the ring would run backwards, at each end
// (by its place in ends, whose index is its place in roads) and in all, with
// the ring's room shared out as the node pass shares it.
int32_t mouthBackwards(const std::vector<ORoad>& roads, const Ring& ring,
                       const std::vector<NodeEnd>& ends, MouthBends& bends,
                       std::vector<int32_t>& perEnd,
                       std::vector<std::pair<double, double>>& mouths) {
  std::vector<RingArm> arms = ringArms(roads, ring, ends);
  roomForMouthTurns(bends, ring, arms);
  mouths.clear();
  for (const RingArm& arm : arms) mouths.push_back({arm.entry, arm.exit});
  const double way = ring.drivesLeft ? -1.0 : 1.0;
  int32_t total = 0;
  perEnd.assign(ends.size(), 0);
  for (const RingArm& arm : arms) {
    const int32_t n = bends.backwards(arm, true, arm.angle + way * arm.entry) +
                      bends.backwards(arm, false, arm.angle - way * arm.exit);
    perEnd[size_t(arm.end.index)] = n;
    total += n;
  }
  return total;
}

// A roundabout's written arms as the road pass would write them with the
// cuts so far: their records, ends (by place in probes), map roads and the
// curve lengths of their stretches.
struct MouthArms {
  std::vector<ORoad> probes;
  std::vector<NodeEnd> ends;
  std::vector<const Road*> roads;
  std::vector<float> stretches;
};

MouthArms mouthArms(const OdrExport& ex, const std::vector<std::pair<const Road*, bool>>& at,
                    const std::map<uint32_t, MouthCut>& cuts) {
  MouthArms arms;
  for (const auto& [road, atStart] : at) {
    const auto cut = cuts.find(road->id);
    ORoad probe;
    float stretch = 0.0f;
    if (!mouthProbe(ex, *road, cut == cuts.end() ? MouthCut() : cut->second, probe, &stretch))
      continue;
    arms.ends.push_back({int32_t(arms.probes.size()), atStart});
    arms.probes.push_back(std::move(probe));
    arms.roads.push_back(road);
    arms.stretches.push_back(stretch);
  }
  return arms;
}

// Arm by arm, the shortest further cut that leaves the fewest roads
// running backwards, if it leaves fewer; the lanes at the mouth stay the
// same. A cut changes the room of the arms beside it: the round is run
// again while it helps, and where the arms' own cuts help no more, the arms
// beside them may move out too, their mouths then taking less of the ring
// they share. Into cuts and mouths.
void searchMouthCuts(const OdrExport& ex, const Ring& ring, MouthArms& at,
                     std::map<uint32_t, MouthCut>& cuts,
                     std::vector<std::pair<double, double>>& mouths) {
  constexpr float kCutStep = 1.0f;   // metres along the arm
  constexpr float kMostCut = 40.0f;  // metres
  // Of the arm's written stretch, so that a road between two roundabouts
  // keeps a part whichever cuts first.
  constexpr float kMostCutShare = 0.5f;
  std::vector<ORoad>& probes = at.probes;
  const std::vector<NodeEnd>& ends = at.ends;
  const std::vector<const Road*>& armRoads = at.roads;
  const std::vector<float>& stretches = at.stretches;
  MouthBends bends(probes, ring);
  std::vector<int32_t> own, tried;
  std::vector<std::pair<double, double>> triedMouths, bestMouths;
  int32_t total = mouthBackwards(probes, ring, ends, bends, own, mouths);
  // Arm by arm, the shortest further cut that leaves the fewest roads
  // running backwards, if it leaves fewer; the lanes at the mouth stay the
  // same. A cut changes the room of the arms beside it: the round is run
  // again while it helps, and where the arms' own cuts help no more, the
  // arms beside them may move out too, their mouths then taking less of
  // the ring they share.
  constexpr int32_t kMostRounds = 4;
  bool besides = false;
  for (int32_t round = 0; round < kMostRounds && total > 0; ++round) {
    const int32_t before = total;
    std::vector<bool> tryArm(ends.size(), false);
    const std::vector<RingArm> arms = ringArms(probes, ring, ends);
    const size_t N = arms.size();
    for (size_t k = 0; k < N; ++k)
      if (own[size_t(arms[k].end.index)] > 0)
        for (const size_t m : {(k + N - 1) % N, k, (k + 1) % N})
          if (besides || m == k) tryArm[size_t(arms[m].end.index)] = true;
    for (size_t i = 0; i < ends.size() && total > 0; ++i) {
      if (!tryArm[i]) continue;
      const Road& road = *armRoads[i];
      const bool atStart = ends[i].atStart;
      const auto cut = cuts.find(road.id);
      const MouthCut base = cut == cuts.end() ? MouthCut() : cut->second;
      const float done = atStart ? base.start : base.end;
      const ORoad kept = probes[i];
      const uint32_t keptVersion = bends.version(i);
      uint32_t bestVersion = keptVersion;
      const float most = std::min(kMostCut, kMostCutShare * stretches[i]);
      int32_t best = total, bestStep = 0;
      ORoad bestProbe;
      std::vector<int32_t> bestOwn;
      for (int32_t step = 1; done + float(step) * kCutStep <= most; ++step) {
        MouthCut c = base;
        (atStart ? c.start : c.end) += float(step) * kCutStep;
        ORoad probe;
        if (!mouthProbe(ex, road, c, probe) || !sameMouthLanes(probe, kept, atStart)) break;
        probes[i] = std::move(probe);
        bends.changed(i);
        const int32_t n = mouthBackwards(probes, ring, ends, bends, tried, triedMouths);
        if (n >= best) continue;
        best = n;
        bestStep = step;
        bestVersion = bends.version(i);
        bestProbe = probes[i];
        bestOwn = tried;
        bestMouths = triedMouths;
        if (tried[i] == 0) break;
      }
      if (bestStep == 0) {
        probes[i] = kept;
        bends.restore(i, keptVersion);
        continue;
      }
      probes[i] = std::move(bestProbe);
      bends.restore(i, bestVersion);
      MouthCut& c = cuts[road.id];
      c = base;
      (atStart ? c.start : c.end) += float(bestStep) * kCutStep;
      total = best;
      own = std::move(bestOwn);
      mouths = std::move(bestMouths);
    }
    if (total < before) continue;
    if (besides) break;
    besides = true;
  }
}

// What a roundabout's plan is made from, byte for byte: the ring, and each
// arm's road, end, cuts so far, end nodes and their splits, curve, setbacks
// and profile.
std::string planInputs(const OdrExport& ex, const Ring& ring, const MouthArms& at,
                       const std::map<uint32_t, MouthCut>& cuts) {
  std::string s;
  auto put = [&s](const auto& v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
  for (const double v : {ring.cx, ring.cy, ring.h, ring.rIn, ring.rOut}) put(v);
  put(ring.drivesLeft);
  put(ex.drivesLeft);
  for (size_t i = 0; i < at.roads.size(); ++i) {
    const Road& road = *at.roads[i];
    put(road.id);
    put(at.ends[i].atStart);
    const auto cut = cuts.find(road.id);
    const MouthCut c = cut == cuts.end() ? MouthCut() : cut->second;
    put(c.start);
    put(c.end);
    for (const uint32_t id : {road.a, road.b}) {
      put(id);
      const Node* n = ex.network.findNode(id);
      put(n ? n->split : false);
      put(n ? n->trunk : 0u);
    }
    // As the junctions alone trim the road: a plan drawn into the setbacks
    // is the same plan.
    const RoadGeo& geo = *ex.cache.findRoad(road.id);
    put(geo.startSetback - geo.startCut);
    put(geo.endSetback - geo.endCut);
    put(geo.curve.length);
    for (const CurveFrame& f : geo.curve.frames)
      for (const float v : {f.pos.x, f.pos.y, f.pos.z, f.tangent.x, f.tangent.y, f.tangent.z,
                            f.lateral.x, f.lateral.y, f.lateral.z, f.s, f.bank})
        put(v);
    s += profileToJsonText(road.profile);
  }
  return s;
}

}  // namespace

void roundaboutJunction(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends,
                        OdrJunction& main) {
  const Ring ring = ringOf(ex, node);
  std::vector<RingArm> arms = ringArms(ex.roads, ring, ends);
  // The search for the mouths' cuts has shared out the ring's room for these
  // very arms.
  const auto known = ex.ringMouths.find(node.id);
  if (known != ex.ringMouths.end() && known->second.size() == arms.size()) {
    for (size_t k = 0; k < arms.size(); ++k)
      std::tie(arms[k].entry, arms[k].exit) = known->second[k];
  } else {
    MouthBends bends(ex.roads, ring);
    roomForMouthTurns(bends, ring, arms);
  }
  const size_t N = arms.size();
  std::vector<int32_t> J(N);
  J[0] = main.id;
  for (size_t k = 1; k < N; ++k) J[k] = ex.nextJunctionId++;
  const std::vector<ORoad> pieces = addRingPieces(ex, ring, arms, J);
  for (size_t k = 0; k < N; ++k) {
    const ORoad& in = pieces[ring.drivesLeft ? (k + 1) % N : (k + N - 1) % N];
    const ORoad& out = pieces[k];
    connectRingArm(ex, ring, node, k, arms[k], J[k], in, out, main);
  }
}

namespace {

// The roundabouts the writer joins by a ring, each with its arms' roads and
// ends, by node id.
std::map<uint32_t, std::vector<std::pair<const Road*, bool>>> ringNodes(const Network& network) {
  std::map<uint32_t, std::vector<std::pair<const Road*, bool>>> byNode;
  for (const Node& node : network.nodes)
    if (node.control == ControlRoundabout && !node.split) byNode[node.id];
  if (byNode.empty()) return byNode;
  for (const Road& road : network.roads)
    for (const bool atStart : {true, false}) {
      const auto found = byNode.find(atStart ? road.a : road.b);
      if (found != byNode.end()) found->second.push_back({&road, atStart});
    }
  return byNode;
}

}  // namespace

std::map<uint32_t, std::shared_ptr<const MouthPlan>> checkMouthPlans(
    const OdrExport& ex, const std::unordered_set<uint32_t>& inQuestion) {
  std::map<uint32_t, std::shared_ptr<const MouthPlan>> checked;
  std::map<uint32_t, MouthCut> cuts;
  const auto byNode = ringNodes(ex.network);
  // In the map's node order: a roundabout's search reads the cuts of those
  // before it on the roads they share.
  for (const Node& node : ex.network.nodes) {
    const auto found = byNode.find(node.id);
    const JunctionMesh* mesh = ex.cache.findJunction(node.id);
    if (found == byNode.end() || !mesh) continue;
    std::shared_ptr<const MouthPlan> plan = mesh->mouthPlan;
    if (inQuestion.count(node.id) > 0) {
      MouthArms at = mouthArms(ex, found->second, cuts);
      const Ring ring = ringOf(ex, node);
      std::string madeFrom = planInputs(ex, ring, at, cuts);
      if (!plan || plan->madeFrom != madeFrom) {
        auto made = std::make_shared<MouthPlan>();
        made->madeFrom = std::move(madeFrom);
        if (at.ends.size() >= 3) {
          searchMouthCuts(ex, ring, at, cuts, made->mouths);
          for (const Road* road : at.roads)
            if (const auto cut = cuts.find(road->id); cut != cuts.end())
              made->cuts.push_back({road->id, cut->second.start, cut->second.end});
        }
        plan = std::move(made);
      }
      checked[node.id] = plan;
    }
    if (plan)
      for (const MouthPlan::Cut& c : plan->cuts) cuts[c.road] = {c.start, c.end};
  }
  return checked;
}

std::map<uint32_t, MouthCut> roundaboutMouthCuts(OdrExport& ex) {
  std::map<uint32_t, MouthCut> cuts;
  for (const auto& [id, ends] : ringNodes(ex.network)) {
    const JunctionMesh* mesh = ex.cache.findJunction(id);
    if (!mesh || !mesh->mouthPlan) continue;
    for (const MouthPlan::Cut& c : mesh->mouthPlan->cuts) cuts[c.road] = {c.start, c.end};
    ex.ringMouths[id] = mesh->mouthPlan->mouths;
  }
  return cuts;
}

void auditMouthInferences(MouthInferenceAudit* audit) { mouthAudit.store(audit); }

}  // namespace tarvane
