#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "export/xml_text.h"
#include "geometry/junction_topology.h"
#include "model/country.h"
#include "opendrive/odr_connect.h"
#include "opendrive/odr_curves.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_lanes.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kTwoPiD = 2.0 * kPiD;
constexpr double kSplitMatch = 1.5;     // metres between branch and trunk lane centres
constexpr double kRingLaneSplit = 7.5;  // a ring wider than this gets two lanes
constexpr double kLanesMeet = 0.01;     // metres between the borders of lanes linked road to road

const OLink kCleared{};

OLink junctionLink(int32_t id) { return {"junction", id, ""}; }
OLink roadLink(int32_t id, const std::string& contact) { return {"road", id, contact}; }

ORoad& roadOf(OdrExport& ex, const NodeEnd& end) { return ex.roads[size_t(end.index)]; }

double wrapAngle(double a) {
  double r = std::fmod(a, kTwoPiD);
  if (r < 0.0) r += kTwoPiD;
  return r;
}

void openJunction(OdrJunction& j, int32_t id, const std::string& name) {
  j.id = id;
  j.name = name;
  j.connections = 0;
  j.text.clear();
}

// The junction element around its content, for the file's list.
void addJunctionText(OdrExport& ex, const OdrJunction& j) {
  std::string text;
  {
    XmlOut xml(text, &appendOdrNumber, kJunctionContentDepth - 1);
    xml.open("junction").attr("id", j.id).attr("name", j.name).body().fragment(j.text);
  }
  ex.junctionTexts.append(text);
  ++ex.stats.junctions;
}

// Per node, in network road order: the exported road ends, and whether the
// first road there (exported or not) continues through it.
struct NodeRoads {
  std::vector<NodeEnd> ends;
  bool firstSeen = false;
  bool through = false;
};

std::unordered_map<uint32_t, NodeRoads> roadsByNode(const OdrExport& ex) {
  std::unordered_map<uint32_t, NodeRoads> byNode;
  for (const Road& road : ex.network.roads) {
    const RoadGeo* geo = ex.cache.findRoad(road.id);
    const auto it = ex.roadIndex.find(road.id);
    for (const bool atStart : {true, false}) {
      NodeRoads& n = byNode[atStart ? road.a : road.b];
      if (!n.firstSeen) {
        // The first road of the node decides, at the end that lies there.
        n.firstSeen = true;
        n.through = geo && (atStart ? geo->startKind : geo->endKind) == EndThrough;
      }
      if (it != ex.roadIndex.end()) n.ends.push_back({it->second, atStart});
    }
  }
  return byNode;
}

// How far one side's lanes of a connecting road of constant or blended
// widths reach from lane 0 at one end.
double sideReach(const std::vector<OLane>& side, bool atStart) {
  double sum = 0.0;
  for (const OLane& l : side) sum += atStart || l.widthEnd < 0.0 ? l.width : l.widthEnd;
  return sum;
}

// Why a connecting road's lanes run backwards: how it turns and where its
// inner edge (the lanes' border furthest to the side it turns to) lies at
// either end.
std::string sharpTurnWhy(const ORoad& r, const OPose& from, const OPose& to) {
  const bool left = std::remainder(to.hdg - from.hdg, 2.0 * kPiD) > 0.0;
  const std::vector<OLane>& side = left ? r.left : r.right;
  const double sign = left ? 1.0 : -1.0;
  return sharpTurnShape(shiftPoseLeft(from, sign * sideReach(side, true)),
                        shiftPoseLeft(to, sign * sideReach(side, false)));
}

// The wider side's reach at one end.
double laneReach(const ORoad& r, bool atStart) {
  return std::max(sideReach(r.left, atStart), sideReach(r.right, atStart));
}

// The plan points of a lane's inner and outer border at one end of its road.
struct LaneEndBorders {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};
// How far each lane's inner edge lies from lane 0 at one end of a road, by
// id, for roads of many lanes: the figures innerEdgeOffset gives, summed in
// the same order. A side whose lanes are not listed outwards, or not all of
// its sign, is left to innerEdgeOffset.
class InnerEdges {
 public:
  InnerEdges(const ORoad& road, bool atStart) : road_(road), atStart_(atStart) {
    for (const std::vector<OLane>* side : {&road.right, &road.left}) {
      const bool right = side == &road.right;
      bool outwards = true;
      for (size_t k = 0; k < side->size(); ++k)
        outwards = outwards && (right ? (*side)[k].id < 0 : (*side)[k].id > 0) &&
                   (k == 0 || std::abs((*side)[k - 1].id) < std::abs((*side)[k].id));
      if (!outwards) continue;
      double sum = 0.0;
      for (const OLane& l : *side) {
        edges_.try_emplace(l.id, sum);
        sum += atStart ? l.width : (l.endWidth < 0.0 ? l.width : l.endWidth);
      }
    }
  }
  double operator()(int32_t lane) const {
    const auto it = edges_.find(lane);
    return it == edges_.end() ? innerEdgeOffset(road_, lane, atStart_) : it->second;
  }

 private:
  const ORoad& road_;
  bool atStart_;
  std::unordered_map<int32_t, double> edges_;
};

LaneEndBorders laneEndBorders(const ORoad& road, const OLane& lane, bool atStart,
                              const InnerEdges& edges) {
  const OPose& zero = atStart ? road.startPose : road.endPose;
  const double inner = edges(lane.id);
  const double w = atStart || lane.endWidth < 0.0 ? lane.width : lane.endWidth;
  const double side = lane.id > 0 ? 1.0 : -1.0;
  const OPose a = shiftPoseLeft(zero, side * inner), b = shiftPoseLeft(zero, side * (inner + w));
  return {a.x, a.y, b.x, b.y};
}

bool lanesMeet(const LaneEndBorders& a, const LaneEndBorders& b) {
  return std::hypot(a.x0 - b.x0, a.y0 - b.y0) <= kLanesMeet &&
         std::hypot(a.x1 - b.x1, a.y1 - b.y1) <= kLanesMeet;
}

// Lanes are linked across a road-to-road link where they meet: the lane
// whose id the rule of the links gives, or else the lane of the other road
// on the same side of the way through that lies where this one ends. Roads
// whose lanes of the two ways part at different boundaries link only the
// lanes that meet.
void linkDirectly(OdrExport& ex, const std::vector<NodeEnd>& ends) {
  const NodeEnd& e0 = ends[0];
  const NodeEnd& e1 = ends[1];
  setEndLink(ex.roads, e0, roadLink(roadOf(ex, e1).id, contactPointName(e1)));
  setEndLink(ex.roads, e1, roadLink(roadOf(ex, e0).id, contactPointName(e0)));
  const bool sameEnds = e0.atStart == e1.atStart;
  for (int k = 0; k < 2; ++k) {
    const NodeEnd& me = ends[size_t(k)];
    const NodeEnd& them = ends[size_t(1 - k)];
    const ORoad& other = roadOf(ex, them);
    ORoad& road = roadOf(ex, me);
    // Roads of many lanes: each lane finds the other road's lanes of its id
    // without a scan, and no border sums the lanes inside it again.
    const InnerEdges myEdges(road, me.atStart), theirEdges(other, them.atStart);
    std::unordered_map<int32_t, std::vector<const OLane*>> othersById;
    for (const std::vector<OLane>* otherSide : {&other.left, &other.right})
      for (const OLane& o : *otherSide) othersById[o.id].push_back(&o);
    auto meets = [&](const LaneEndBorders& mine, const OLane& o) {
      return lanesMeet(mine, laneEndBorders(other, o, them.atStart, theirEdges));
    };
    for (std::vector<OLane>* side : {&road.left, &road.right}) {
      for (OLane& lane : *side) {
        const int32_t id = sameEnds ? -lane.id : lane.id;
        const LaneEndBorders mine = laneEndBorders(road, lane, me.atStart, myEdges);
        int32_t linked = 0;
        if (const auto same = othersById.find(id); same != othersById.end())
          for (const OLane* o : same->second)
            if (meets(mine, *o)) linked = id;
        // Else the first lane on the same side of the way that meets it.
        if (linked == 0)
          for (const std::vector<OLane>* otherSide : {&other.left, &other.right})
            for (const OLane& o : *otherSide)
              if (linked == 0 && (o.id > 0) == (id > 0) && meets(mine, o)) linked = o.id;
        if (linked != 0) (me.atStart ? lane.predecessor : lane.successor) = linked;
      }
    }
  }
}

// Writes a junction that has connecting roads, and hands them to the file.
void writeJunction(OdrExport& ex, OdrJunction& j) {
  addJunctionText(ex, j);
  ex.stats.connectingRoads += int32_t(j.pending.size());
  for (const ORoad& r : j.pending) addNodeRoad(ex, r);
  j.pending.clear();
}

// Closes an ordinary or roundabout junction: written when it has connecting
// roads, else dropped with the links to it.
void closeJunction(OdrExport& ex, const std::vector<NodeEnd>& ends, OdrJunction& j) {
  if (j.pending.empty()) {
    for (const NodeEnd& e : ends) setEndLink(ex.roads, e, kCleared);
    return;
  }
  writeJunction(ex, j);
}

// Whether a lane lies on its traffic's left of lane 0 (as where traffic
// keeps left) at an end where that traffic runs along the reference line
// or against it.
bool laneOnLeft(int32_t lane, bool alongReference) { return (lane > 0) == alongReference; }

// How far left of lane 0 the edge of a lane lies, in the frame of its
// traffic, that a connecting road's lane 0 starts or ends on: the lane's
// left edge as its traffic drives, or its right edge for a connecting road
// driven on the left. inner: how far its inner edge lies from lane 0.
double connectingEdge(double inner, int32_t lane, bool alongReference, double width,
                      bool lanesOnLeft) {
  if (laneOnLeft(lane, alongReference)) return lanesOnLeft ? inner : inner + width;
  return lanesOnLeft ? -(inner + width) : -inner;
}

// One road end's lanes by id, for a junction whose every lane connection
// looks its two lanes up: the widths arriving and leaving there (each id's
// first entry) and the lanes' inner edges.
struct EndLanes {
  std::unordered_map<int32_t, double> arriving, leaving;
  InnerEdges inner;

  EndLanes(const std::vector<ORoad>& roads, const NodeEnd& end)
      : inner(roads[size_t(end.index)], end.atStart) {
    for (const OLaneRef& l : arrivingLanes(roads, end)) arriving.try_emplace(l.lane, l.width);
    for (const OLaneRef& l : leavingLanes(roads, end)) leaving.try_emplace(l.lane, l.width);
  }
  static double widthOf(const std::unordered_map<int32_t, double>& widths, int32_t lane) {
    const auto it = widths.find(lane);
    return it == widths.end() ? -1.0 : it->second;
  }
};

void ordinaryJunction(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends,
                      OdrJunction& j) {
  const std::vector<LaneConnection> connections =
      laneConnections(ex.network, ex.cache, node.id, false, false);
  std::vector<std::optional<EndLanes>> endLanes(ends.size());
  auto lanesAt = [&](int32_t k) -> const EndLanes& {
    std::optional<EndLanes>& e = endLanes[size_t(k)];
    if (!e) e.emplace(ex.roads, ends[size_t(k)]);
    return *e;
  };
  for (const LaneConnection& c : connections) {
    const int32_t fi = findRingEntry(ex.roads, ends, c.fromRoad, c.fromAtEnd != 0);
    const int32_t ti = findRingEntry(ex.roads, ends, c.toRoad, c.toAtEnd != 0);
    if (fi < 0 || ti < 0) continue;
    const NodeEnd& from = ends[size_t(fi)];
    const NodeEnd& to = ends[size_t(ti)];
    const ORoad& fromRoad = roadOf(ex, from);
    const ORoad& toRoad = roadOf(ex, to);
    if (c.fromLane < 0 || size_t(c.fromLane) >= fromRoad.laneIds.size()) continue;
    if (c.toLane < 0 || size_t(c.toLane) >= toRoad.laneIds.size()) continue;
    const int32_t lj = fromRoad.laneIds[size_t(c.fromLane)];
    const int32_t li = toRoad.laneIds[size_t(c.toLane)];
    const EndLanes& fromLanes = lanesAt(fi);
    const EndLanes& toLanes = lanesAt(ti);
    const double wj = EndLanes::widthOf(fromLanes.arriving, lj);
    const double wi = EndLanes::widthOf(toLanes.leaving, li);
    if (!(wj > 0.0) || !(wi > 0.0)) continue;

    // From the linked lane's edge to the next one's: the reference line
    // runs on the lane it carries, so the lane never swings round a far
    // offset within the junction. It keeps to the side the arriving lane
    // keeps to, so that its lane 0 continues that lane's inner edge.
    const OEndLine in = arrivingLine(ex.roads, from);
    const OEndLine out = leavingLine(ex.roads, to);
    const bool lanesOnLeft = laneOnLeft(lj, !from.atStart);
    double bend = 0.0;
    std::string why;
    ORoad r = makeConnectingRoad(
        ex.nextRoadId++, j.id,
        shiftPoseLeft(in.line, in.offset + connectingEdge(fromLanes.inner(lj), lj, !from.atStart,
                                                          wj, lanesOnLeft)),
        shiftPoseLeft(out.line, out.offset + connectingEdge(toLanes.inner(li), li, to.atStart, wi,
                                                            lanesOnLeft)),
        {{lj, wj}}, {{li, wi}}, roadLink(fromRoad.id, contactPointName(from)),
        roadLink(toRoad.id, contactPointName(to)), lanesOnLeft, &bend, &why);
    noteBackwardLanes(ex, j, r.id, bend, why);
    r.name = "connection";
    writeConnection(j, fromRoad.id, r.id, {{lj, lanesOnLeft ? 1 : -1}});
    j.pending.push_back(std::move(r));
  }
}

// Drops the trunk-side link of a lane-split connection's lane that lies on
// the other side of lane 0 than its trunk lane: a median whose one edge is
// the trunk's lane 0 and whose other edge is the branch's. Its borders meet
// the trunk lane's the wrong way round (inner on outer), a link no reader
// can follow; the lane keeps its place and width.
void unlinkLanesAcrossLaneZero(ORoad& c, bool atConnectionStart, bool sameWay,
                               LanePairs& startPairs, LanePairs& endPairs) {
  for (std::vector<OLane>* side : {&c.left, &c.right})
    for (OLane& l : *side) {
      const int32_t across = atConnectionStart ? l.predecessor : l.successor;
      if (across == 0 || ((across > 0) == sameWay) == (l.id > 0)) continue;
      for (LanePairs* pairs : {&startPairs, &endPairs})
        std::erase_if(*pairs,
                      [&](const std::pair<int32_t, int32_t>& p) { return p.second == l.id; });
      l.predecessor = l.successor = 0;
    }
}

// For each branch lane, the written id of the trunk lane whose centre lies
// within reach of its own at the split; 0 where none does.
std::vector<int32_t> lanesAcross(const ORoad& trunkRoad, const std::vector<double>& trunkCentres,
                                 const std::vector<double>& branchCentres, size_t lanes) {
  std::vector<int32_t> across(lanes, 0);
  for (size_t b = 0; b < across.size() && b < branchCentres.size(); ++b) {
    int32_t best = -1;
    double bestDistance = 1e9;
    for (size_t m = 0; m < trunkCentres.size(); ++m) {
      const double d = std::fabs(trunkCentres[m] - branchCentres[b]);
      if (d < bestDistance) {
        bestDistance = d;
        best = int32_t(m);
      }
    }
    if (best >= 0 && bestDistance < kSplitMatch && size_t(best) < trunkRoad.laneIds.size())
      across[b] = trunkRoad.laneIds[size_t(best)];
  }
  return across;
}

// A lane-split connection whose lane 0, bent from where the trunk's lanes
// leave it to where the branch's go on, would turn its far lanes backwards
// (lane 0 stepping aside by a median between the trunk's lanes and the
// road beyond; a branch swapped to the trunk's other side swinging across
// it): the reference line leaves the trunk down the middle of the lanes
// and meets the line across the branch's end where an arc from there
// would, so that it turns evenly, and lane 0 moves aside on it by the lane
// offset. Taken when its lanes bend less; the bend it gives.
double splitEvenTurn(ORoad& c, const OPose& trunkZero, const OPose& branchZero, bool branchAtStart,
                     double bend) {
  const double turn = std::remainder(
      branchAtStart ? branchZero.hdg - trunkZero.hdg : trunkZero.hdg - branchZero.hdg, kTwoPiD);
  const double half = std::cos(turn / 2.0);
  if (half < 0.2) return bend;
  const double middle =
      (sideReach(c.left, branchAtStart) - sideReach(c.right, branchAtStart)) / 2.0;
  const OPose trunkLine = shiftPoseLeft(trunkZero, middle);
  // The chord from the trunk's end along the mean heading meets the line
  // across the branch's end b left of its lane 0.
  const double mean = (branchAtStart ? trunkZero.hdg : branchZero.hdg) + turn / 2.0;
  const double b = ((branchZero.x - trunkLine.x) * std::sin(mean) -
                    (branchZero.y - trunkLine.y) * std::cos(mean)) /
                   half;
  const OPose branchLine = shiftPoseLeft(branchZero, b);
  const OPose& from = branchAtStart ? trunkLine : branchLine;
  const OPose& to = branchAtStart ? branchLine : trunkLine;
  const double g0 = branchAtStart ? -middle : -b, g1 = branchAtStart ? -b : -middle;
  const OSideReach reach{
      std::max(sideReach(c.left, true) + g0, 0.0), std::max(sideReach(c.left, false) + g1, 0.0),
      std::max(sideReach(c.right, true) - g0, 0.0), std::max(sideReach(c.right, false) - g1, 0.0)};
  ORoad even;
  const OCurveFit fit = setConnectingPlanView(even, from, to, reach);
  if (!(fit.bend < bend)) return bend;
  c.planView = std::move(even.planView);
  c.length = even.length;
  c.elevation = std::move(even.elevation);
  const double L = std::max(c.length, 0.001), g = g1 - g0;
  c.laneOffsets = {{0.0, g0, 0.0, 3.0 * g / (L * L), -2.0 * g / (L * L * L)}};
  c.laneOffsetStart = g0;
  c.laneOffsetEnd = g1;
  return fit.bend;
}

void laneSplitJunction(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends) {
  int32_t trunkAt = -1;
  for (size_t k = 0; k < ends.size(); ++k)
    if (roadOf(ex, ends[k]).mapRoad == node.trunk) trunkAt = int32_t(k);
  vec3 dir{0.0f}, side{0.0f};
  if (trunkAt < 0 || !ex.network.splitAxis(node, dir, side)) return;
  const NodeEnd trunk = ends[size_t(trunkAt)];

  OdrJunction j;
  openJunction(j, ex.nextJunctionId++, "lane split " + std::to_string(node.id));
  setEndLink(ex.roads, trunk, junctionLink(j.id));
  const Road* trunkMap = ex.network.findRoad(roadOf(ex, trunk).mapRoad);
  const RoadGeo* trunkGeo = ex.cache.findRoad(roadOf(ex, trunk).mapRoad);
  std::vector<double> trunkCentres;
  if (trunkMap && trunkGeo)
    trunkCentres = laneCentresAtEnd(*trunkMap, *trunkGeo, trunk.atStart, side, 0.0);

  std::vector<NodeEnd> linked = {trunk};
  struct Bend {
    int32_t road = 0;
    double bend = 0.0;
    std::string why;
  };
  std::vector<Bend> bends;  // of each connecting road, noted if written
  for (size_t k = 0; k < ends.size(); ++k) {
    if (int32_t(k) == trunkAt) continue;
    const NodeEnd& e = ends[k];
    const uint32_t mapId = roadOf(ex, e).mapRoad;
    const Road* branchMap = ex.network.findRoad(mapId);
    const RoadGeo* branchGeo = ex.cache.findRoad(mapId);
    if (!branchMap || !branchGeo || !trunkGeo || !trunkMap) continue;
    setEndLink(ex.roads, e, junctionLink(j.id));
    linked.push_back(e);

    const std::vector<double> branchCentres = laneCentresAtEnd(
        *branchMap, *branchGeo, e.atStart, side, e.atStart ? branchMap->offA : branchMap->offB);
    const ORoad& trunkRoad = roadOf(ex, trunk);
    const std::vector<int32_t> across =
        lanesAcross(trunkRoad, trunkCentres, branchCentres, branchMap->profile.lanes.size());

    const ORoad& branch = roadOf(ex, e);
    ORoad c;
    c.id = ex.nextRoadId++;
    c.junction = j.id;
    c.name = "lane split connection";
    LanePairs startPairs, endPairs;
    splitLanes(branch, branch.left, c.left, e.atStart, across, startPairs, endPairs);
    splitLanes(branch, branch.right, c.right, e.atStart, across, startPairs, endPairs);
    // The lanes leave the trunk where the trunk's written lanes end: lane 0
    // placed so that the lanes across meet their trunk lanes, each as wide
    // there as its trunk lane.
    const OPose branchEnd = e.atStart ? branch.startPose : branch.endPose;
    const OPose trunkEnd =
        splitLaneZero(trunkRoad, trunk.atStart, e.atStart != trunk.atStart, e.atStart, c);
    unlinkLanesAcrossLaneZero(c, e.atStart, e.atStart != trunk.atStart, startPairs, endPairs);
    const OPose& from = e.atStart ? trunkEnd : branchEnd;
    const OPose& to = e.atStart ? branchEnd : trunkEnd;
    const double r0 = laneReach(c, true), r1 = laneReach(c, false);
    double bend = setConnectingPlanView(c, from, to, {r0, r1, r0, r1}).bend;
    if (bend >= kBackwardsBend) bend = splitEvenTurn(c, trunkEnd, branchEnd, e.atStart, bend);
    bends.push_back({c.id, bend, bend >= kBackwardsBend ? sharpTurnWhy(c, from, to) : ""});
    c.centreMark = branch.centreMark;
    if (!branch.centreMarkRuns.empty())
      c.centreMark =
          e.atStart ? branch.centreMarkRuns.front().mark : branch.centreMarkRuns.back().mark;
    c.leftHand = branch.leftHand;
    const OLink trunkSide = roadLink(trunkRoad.id, contactPointName(trunk));
    if (e.atStart) {
      c.predecessor = trunkSide;
      c.successor = roadLink(branch.id, "start");
    } else {
      c.predecessor = roadLink(branch.id, "end");
      c.successor = trunkSide;
    }
    writeConnectionAt(j, c.predecessor.elementId, c.id, "start", startPairs);
    writeConnectionAt(j, c.successor.elementId, c.id, "end", endPairs);
    j.pending.push_back(std::move(c));
  }

  // A junction without any connection is refused by the schemas, and with
  // it the whole map; leave it out and the roads unlinked there.
  if (j.connections == 0) {
    for (const NodeEnd& e : linked) setEndLink(ex.roads, e, kCleared);
    if (!j.pending.empty())
      ex.stats.notes.push_back("lane split " + std::to_string(node.id) +
                               ": no branch lane continues a trunk lane; junction left out");
    return;
  }
  for (const Bend& b : bends) noteBackwardLanes(ex, j, b.road, b.bend, b.why);
  writeJunction(ex, j);
}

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

// The connecting roads from one list of lanes to the other, both in the
// ring's order: one road for the lanes side by side, lane i to lane i, then
// a road of its own from each lane the other list has no lane beside to
// that list's last lane, so that every arm lane enters the ring and every
// ring lane may leave it. On the way out (feedAll) each arm lane the ring
// has no lane beside is fed from the outer ring lane too; on the way in the
// ring's own lanes run on past the mouth.
void connectMouthLanes(OdrExport& ex, OdrJunction& j, int32_t incoming,
                       const std::string& incomingContact, int32_t outgoing,
                       const std::string& outgoingContact, const std::vector<MouthLane>& from,
                       const std::vector<MouthLane>& to, bool ringLeft, bool feedAll) {
  if (from.empty() || to.empty()) return;
  auto refs = [](const std::vector<MouthLane>& lanes) {
    std::vector<OLaneRef> out;
    for (const MouthLane& l : lanes) out.push_back(l.lane);
    return out;
  };
  addConnectingRoad(ex, j, incoming, incomingContact, outgoing, outgoingContact, from.front().edge,
                    to.front().edge, refs(from), refs(to), ringLeft);
  for (size_t i = to.size(); i < from.size(); ++i)
    addConnectingRoad(ex, j, incoming, incomingContact, outgoing, outgoingContact, from[i].edge,
                      to.back().edge, {from[i].lane}, {to.back().lane}, ringLeft);
  if (!feedAll) return;
  for (size_t i = from.size(); i < to.size(); ++i)
    addConnectingRoad(ex, j, incoming, incomingContact, outgoing, outgoingContact, from.back().edge,
                      to[i].edge, {from.back().lane}, {to[i].lane}, ringLeft);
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

// How far the lanes of the roads between an arm and the ring at the given
// angle bend (kBackwardsBend and beyond: backwards), the way connectRingArm
// would build them: into the ring (entry) or out of it.
double mouthBend(const std::vector<ORoad>& roads, const Ring& ring, const RingArm& arm, bool entry,
                 double angle, int32_t* backwards = nullptr) {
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
  if (from.empty() || to.empty()) return 0.0;
  double worst = 0.0;
  auto bendOf = [&](const MouthLane& a, const MouthLane& b, const std::vector<OLaneRef>& fromLanes,
                    const std::vector<OLaneRef>& toLanes) {
    double bend = 0.0;
    makeConnectingRoad(0, 0, shiftPoseLeft(a.edge.line, a.edge.offset),
                       shiftPoseLeft(b.edge.line, b.edge.offset), fromLanes, toLanes, {}, {},
                       ring.drivesLeft, &bend);
    worst = std::max(worst, bend);
    if (backwards && bend >= kBackwardsBend) ++*backwards;
  };
  std::vector<OLaneRef> fromRefs, toRefs;
  for (const MouthLane& l : from) fromRefs.push_back(l.lane);
  for (const MouthLane& l : to) toRefs.push_back(l.lane);
  bendOf(from.front(), to.front(), fromRefs, toRefs);
  for (size_t i = to.size(); i < from.size(); ++i)
    bendOf(from[i], to.back(), {from[i].lane}, {to.back().lane});
  if (!entry)
    for (size_t i = from.size(); i < to.size(); ++i)
      bendOf(from.back(), to[i], {from.back().lane}, {to[i].lane});
  return worst;
}

// The bends of a roundabout's mouth roads by arm, way and ring angle, each
// worked out once: the room search and the cut search ask for the same
// ones many times. changed(): the road at that index has a new record.
class MouthBends {
 public:
  MouthBends(const std::vector<ORoad>& roads, const Ring& ring)
      : roads_(roads), ring_(ring), versions_(roads.size(), 0) {}
  double operator()(const RingArm& arm, bool entry, double angle, int32_t* backwards = nullptr) {
    const size_t index = size_t(arm.end.index);
    const Key key{arm.end.index, versions_[index], entry, angle};
    auto found = known_.find(key);
    if (found == known_.end()) {
      int32_t n = 0;
      const double bend = mouthBend(roads_, ring_, arm, entry, angle, &n);
      found = known_.emplace(key, std::make_pair(bend, n)).first;
    }
    if (backwards) *backwards += found->second.second;
    return found->second.first;
  }
  void changed(size_t index) { ++versions_[index]; }

 private:
  using Key = std::tuple<int32_t, uint32_t, bool, double>;
  const std::vector<ORoad>& roads_;
  const Ring& ring_;
  std::vector<uint32_t> versions_;
  std::map<Key, std::pair<double, int32_t>> known_;
};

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
    return bends(arm, entry, arm.angle + (entry ? way : -way) * h) < kBackwardsBend;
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
    for (double h = mine + step; h + step <= room; h += step) {
      const double other = std::min(theirs, room - h);
      if (!forward(needy, entry, h)) continue;
      if (other < theirs && !forward(giver, !entry, other)) break;
      mine = h;
      theirs = other;
      break;
    }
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
      forward[entry ? 0 : 1] = bends(arm, entry, arm.angle + side * arm.half) < kBackwardsBend;
      if (*forward[entry ? 0 : 1]) continue;
      for (double more = kStep / mid; more <= spare; more += kStep / mid) {
        const double h = arm.half + more;
        if (bends(arm, entry, arm.angle + side * h) < kBackwardsBend) {
          (entry ? arm.entry : arm.exit) = h;
          forward[entry ? 0 : 1] = true;
          spare -= more;
          break;
        }
      }
    }
    borrowMouthRoom(bends, ring, arms[k], arms[nextArm(ring, k, N)], apart, forward);
  }
}

void roundabout(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends,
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
    int32_t n = 0;
    bends(arm, true, arm.angle + way * arm.entry, &n);
    bends(arm, false, arm.angle - way * arm.exit, &n);
    perEnd[size_t(arm.end.index)] = n;
    total += n;
  }
  return total;
}

}  // namespace

std::map<uint32_t, MouthCut> roundaboutMouthCuts(OdrExport& ex) {
  constexpr float kCutStep = 1.0f;   // metres along the arm
  constexpr float kMostCut = 40.0f;  // metres
  // Of the arm's written stretch, so that a road between two roundabouts
  // keeps a part whichever cuts first.
  constexpr float kMostCutShare = 0.5f;
  std::map<uint32_t, MouthCut> cuts;
  std::map<uint32_t, std::vector<std::pair<const Road*, bool>>> byNode;
  for (const Node& node : ex.network.nodes)
    if (node.control == ControlRoundabout && !node.split) byNode[node.id];
  if (byNode.empty()) return cuts;
  for (const Road& road : ex.network.roads)
    for (const bool atStart : {true, false}) {
      const auto found = byNode.find(atStart ? road.a : road.b);
      if (found != byNode.end()) found->second.push_back({&road, atStart});
    }
  for (const Node& node : ex.network.nodes) {
    const auto found = byNode.find(node.id);
    if (found == byNode.end()) continue;
    std::vector<ORoad> probes;
    std::vector<NodeEnd> ends;
    std::vector<const Road*> armRoads;
    std::vector<float> stretches;
    for (const auto& [road, atStart] : found->second) {
      const auto cut = cuts.find(road->id);
      ORoad probe;
      float stretch = 0.0f;
      if (!mouthProbe(ex, *road, cut == cuts.end() ? MouthCut() : cut->second, probe, &stretch))
        continue;
      ends.push_back({int32_t(probes.size()), atStart});
      probes.push_back(std::move(probe));
      armRoads.push_back(road);
      stretches.push_back(stretch);
    }
    if (ends.size() < 3) continue;
    const Ring ring = ringOf(ex, node);
    MouthBends bends(probes, ring);
    std::vector<int32_t> own, tried;
    std::vector<std::pair<double, double>>& mouths = ex.ringMouths[node.id];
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
          bestProbe = probes[i];
          bestOwn = tried;
          bestMouths = triedMouths;
          if (tried[i] == 0) break;
        }
        bends.changed(i);
        if (bestStep == 0) {
          probes[i] = kept;
          continue;
        }
        probes[i] = std::move(bestProbe);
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
  return cuts;
}

void runNodePass(OdrExport& ex) {
  // Lane connections, arms and rules look up the roads at a node; the index
  // keeps a large map's pass linear.
  const TopologyScope topology(ex.network);
  const std::unordered_map<uint32_t, NodeRoads> byNode = roadsByNode(ex);
  for (const Node& node : ex.network.nodes) {
    const auto found = byNode.find(node.id);
    if (found == byNode.end()) continue;
    const std::vector<NodeEnd>& ends = found->second.ends;
    if (ends.size() < 2) continue;
    if (node.split) {
      laneSplitJunction(ex, node, ends);
      continue;
    }
    if (ends.size() == 2 && found->second.through) {
      linkDirectly(ex, ends);
      continue;
    }
    const bool isRoundabout = node.control == ControlRoundabout;
    OdrJunction j;
    openJunction(j, ex.nextJunctionId++,
                 (isRoundabout ? "roundabout " : "junction ") + std::to_string(node.id));
    for (const NodeEnd& e : ends) setEndLink(ex.roads, e, junctionLink(j.id));
    if (isRoundabout && ends.size() >= 3) {
      roundabout(ex, node, ends, j);
    } else {
      ordinaryJunction(ex, node, ends, j);
      addJunctionSignals(ex, node, ends, j);
    }
    closeJunction(ex, ends, j);
  }
}

}  // namespace tarvane
