#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "export/xml_text.h"
#include "geometry/junction_topology.h"
#include "opendrive/odr_connect.h"
#include "opendrive/odr_export.h"
#include "opendrive/odr_road.h"
#include "opendrive/odr_text.h"

namespace tarvane {

namespace {

constexpr double kTwoPiD = 2.0 * kPiD;
constexpr double kSplitMatch = 1.5;     // metres between branch and trunk lane centres
constexpr double kRingLaneSplit = 7.5;  // a ring wider than this gets two lanes
constexpr double kMouthGap = 0.08;      // radians kept free between two mouths
constexpr double kLeastMouthShare = 0.05;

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

bool hasLane(const ORoad& road, int32_t id) {
  for (const OLane& l : road.left)
    if (l.id == id) return true;
  for (const OLane& l : road.right)
    if (l.id == id) return true;
  return false;
}

// How far the lanes of a connecting road of constant or blended widths
// reach to either side of lane 0 at one end, the wider side.
double laneReach(const ORoad& r, bool atStart) {
  double reach = 0.0;
  for (const std::vector<OLane>* side : {&r.left, &r.right}) {
    double sum = 0.0;
    for (const OLane& l : *side) sum += atStart || l.widthEnd < 0.0 ? l.width : l.widthEnd;
    reach = std::max(reach, sum);
  }
  return reach;
}

void linkDirectly(OdrExport& ex, const std::vector<NodeEnd>& ends) {
  const NodeEnd& e0 = ends[0];
  const NodeEnd& e1 = ends[1];
  setEndLink(ex.roads, e0, roadLink(roadOf(ex, e1).id, contactPointName(e1)));
  setEndLink(ex.roads, e1, roadLink(roadOf(ex, e0).id, contactPointName(e0)));
  const bool sameEnds = e0.atStart == e1.atStart;
  for (int k = 0; k < 2; ++k) {
    const NodeEnd& me = ends[size_t(k)];
    const ORoad& other = roadOf(ex, ends[size_t(1 - k)]);
    ORoad& road = roadOf(ex, me);
    for (std::vector<OLane>* side : {&road.left, &road.right}) {
      for (OLane& lane : *side) {
        const int32_t id = sameEnds ? -lane.id : lane.id;
        if (!hasLane(other, id)) continue;
        (me.atStart ? lane.predecessor : lane.successor) = id;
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

void ordinaryJunction(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends,
                      OdrJunction& j) {
  const std::vector<LaneConnection> connections =
      laneConnections(ex.network, ex.cache, node.id, false, false);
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
    const double wj = laneRefWidth(arrivingLanes(ex.roads, from), lj);
    const double wi = laneRefWidth(leavingLanes(ex.roads, to), li);
    if (!(wj > 0.0) || !(wi > 0.0)) continue;

    // From the linked lane's inner edge to the next one's: the reference
    // line runs on the lane it carries, so the lane never swings round a
    // far offset within the junction.
    const OEndLine in = arrivingLine(ex.roads, from);
    const OEndLine out = leavingLine(ex.roads, to);
    double bend = 0.0;
    ORoad r = makeConnectingRoad(
        ex.nextRoadId++, j.id,
        shiftPoseLeft(in.line, in.offset - innerEdgeOffset(fromRoad, lj, from.atStart)),
        shiftPoseLeft(out.line, out.offset - innerEdgeOffset(toRoad, li, to.atStart)), {{lj, wj}},
        {{li, wi}}, roadLink(fromRoad.id, contactPointName(from)),
        roadLink(toRoad.id, contactPointName(to)), &bend);
    noteBackwardLanes(ex, j, r.id, bend);
    r.name = "connection";
    writeConnection(j, fromRoad.id, r.id, {{lj, -1}});
    j.pending.push_back(std::move(r));
  }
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
  std::vector<std::pair<int32_t, double>> bends;  // of each connecting road, noted if written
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
    std::vector<int32_t> across(branchMap->profile.lanes.size(), 0);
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
    const OPose& from = e.atStart ? trunkEnd : branchEnd;
    const OPose& to = e.atStart ? branchEnd : trunkEnd;
    const double r0 = laneReach(c, true), r1 = laneReach(c, false);
    bends.push_back({c.id, setConnectingPlanView(c, from, to, {r0, r1, r0, r1}).bend});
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
  for (const auto& [road, bend] : bends) noteBackwardLanes(ex, j, road, bend);
  writeJunction(ex, j);
}

struct RingArm {
  NodeEnd end;
  double angle = 0.0;
  double half = 0.0;
};

// The ring of a roundabout: centre, height, inner and outer radius and its
// lanes, -1 and -2 when it is wide.
struct Ring {
  double cx = 0.0, cy = 0.0, h = 0.0;
  double rIn = 0.0, rOut = 0.0;
  int32_t lanes = 1;
  double laneWidth = 0.0;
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
  return ring;
}

// The arms by angle around the centre, each with the half angle of its
// mouth, mouths narrowed where two would meet.
std::vector<RingArm> ringArms(OdrExport& ex, const Ring& ring, const std::vector<NodeEnd>& ends) {
  std::vector<RingArm> arms;
  for (const NodeEnd& e : ends) {
    const ORoad& r = roadOf(ex, e);
    const OPose& P = e.atStart ? r.startPose : r.endPose;
    double ws = 0.0;
    for (const OLane& l : r.left) ws += l.width;
    for (const OLane& l : r.right) ws += l.width;
    arms.push_back({e, std::atan2(P.y - ring.cy, P.x - ring.cx),
                    (ws * 0.5 + 3.0) / ((ring.rOut + ring.rIn) * 0.5)});
  }
  // Stable: arms at exactly equal angles keep the list order.
  std::stable_sort(arms.begin(), arms.end(),
                   [](const RingArm& a, const RingArm& b) { return a.angle < b.angle; });
  const size_t N = arms.size();
  for (size_t k = 0; k < N; ++k) {
    RingArm& a = arms[k];
    RingArm& b = arms[(k + 1) % N];
    const double gap = wrapAngle(b.angle - a.angle) - kMouthGap;
    if (a.half + b.half > gap) {
      const double f = std::max(gap / (a.half + b.half), kLeastMouthShare);
      a.half *= f;
      b.half *= f;
    }
  }
  return arms;
}

std::vector<OLane> ringLaneList(const Ring& ring, bool marked) {
  std::vector<OLane> lanes;
  const int32_t n = ring.lanes;
  for (int32_t i = 0; i < n; ++i) {
    OLane l;
    l.id = -(i + 1);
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

// The ring between the mouths, one road from each arm to the next, linked
// to the arms' junctions J; output at once, their records kept for the arms.
std::vector<ORoad> addRingPieces(OdrExport& ex, const Ring& ring, const std::vector<RingArm>& arms,
                                 const std::vector<int32_t>& J) {
  const size_t N = arms.size();
  std::vector<ORoad> pieces;
  pieces.reserve(N);
  for (size_t k = 0; k < N; ++k) {
    const double a0 = arms[k].angle + arms[k].half;
    double a1 = arms[(k + 1) % N].angle - arms[(k + 1) % N].half;
    while (a1 <= a0) a1 += kTwoPiD;
    ORoad R;
    R.id = ex.nextRoadId++;
    R.name = "roundabout ring";
    R.startPose = ringPoint(ring.cx, ring.cy, ring.rIn, ring.h, a0);
    R.endPose = ringPoint(ring.cx, ring.cy, ring.rIn, ring.h, a1);
    R.planView.push_back(ringArc(R.startPose, 1.0 / ring.rIn, (a1 - a0) * ring.rIn));
    R.length = R.planView.back().length;
    R.elevation.push_back({0.0, ring.h, 0.0, 0.0, 0.0});
    R.centreMark = MarkSolidWhite;
    R.right = ringLaneList(ring, true);
    R.predecessor = junctionLink(J[k]);
    R.successor = junctionLink(J[(k + 1) % N]);
    addNodeRoad(ex, R);
    pieces.push_back(std::move(R));
    ++ex.stats.roads;
  }
  return pieces;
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
  t.planView.push_back(
      ringArc(inEnd, 1.0 / ring.rIn, wrapAngle(outStart.hdg - inEnd.hdg) * ring.rIn));
  t.length = t.planView.back().length;
  t.elevation.push_back({0.0, ring.h, 0.0, 0.0, 0.0});
  t.right = ringLaneList(ring, false);
  t.predecessor = roadLink(inId, "end");
  t.successor = roadLink(outId, "start");
  t.startPose = inEnd;
  t.endPose = outStart;
  LanePairs through;
  for (const OLane& l : t.right) through.push_back({l.id, l.id});
  writeConnection(j, inId, t.id, through);
  main.pending.push_back(std::move(t));

  std::vector<OLaneRef> ringLanes;
  for (int32_t i = 0; i < ring.lanes; ++i) ringLanes.push_back({-(i + 1), ring.laneWidth});
  const int32_t armId = roadOf(ex, e).id;
  const std::string armContact = contactPointName(e);
  OdrJunction scratch;
  scratch.id = junctionId;
  scratch.connections = j.connections;
  addConnectingRoad(ex, scratch, armId, armContact, outId, "start", arrivingLine(ex.roads, e),
                    {outStart, 0.0}, arrivingLanes(ex.roads, e), ringLanes);
  addConnectingRoad(ex, scratch, inId, "end", armId, armContact, {inEnd, 0.0},
                    leavingLine(ex.roads, e), ringLanes, leavingLanes(ex.roads, e));
  j.text += scratch.text;
  j.connections = scratch.connections;
  for (ORoad& r : scratch.pending) main.pending.push_back(std::move(r));

  addRoundaboutArmSigns(ex, e);
  if (!first) addJunctionText(ex, j);
}

void roundabout(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends,
                OdrJunction& main) {
  const Ring ring = ringOf(ex, node);
  const std::vector<RingArm> arms = ringArms(ex, ring, ends);
  const size_t N = arms.size();
  std::vector<int32_t> J(N);
  J[0] = main.id;
  for (size_t k = 1; k < N; ++k) J[k] = ex.nextJunctionId++;
  const std::vector<ORoad> pieces = addRingPieces(ex, ring, arms, J);
  for (size_t k = 0; k < N; ++k) {
    const ORoad& in = pieces[(k + N - 1) % N];
    const ORoad& out = pieces[k];
    connectRingArm(ex, ring, node, k, arms[k], J[k], in, out, main);
  }
}

}  // namespace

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
