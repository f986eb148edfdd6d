// Lane-split junctions: one connecting road from the trunk road's end to
// each branch, its lanes linked to the trunk lanes they continue.
#include <algorithm>
#include <cmath>

#include "export/xml_text.h"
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

constexpr double kSplitMatch = 1.5;  // metres between branch and trunk lane centres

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
// within reach of its own at the split and of no other branch lane's
// nearer; 0 where none does. A trunk lane goes on into one branch lane:
// two lanes taking its place and width could not both meet it.
std::vector<int32_t> lanesAcross(const ORoad& trunkRoad, const std::vector<double>& trunkCentres,
                                 const std::vector<double>& branchCentres, size_t lanes) {
  std::vector<int32_t> nearest(lanes, -1);
  std::vector<double> distance(lanes, 1e9);
  for (size_t b = 0; b < lanes && b < branchCentres.size(); ++b)
    for (size_t m = 0; m < trunkCentres.size(); ++m) {
      const double d = std::fabs(trunkCentres[m] - branchCentres[b]);
      if (d < distance[b]) {
        distance[b] = d;
        nearest[b] = int32_t(m);
      }
    }
  std::vector<int32_t> across(lanes, 0);
  for (size_t b = 0; b < lanes; ++b) {
    const int32_t m = nearest[b];
    if (m < 0 || !(distance[b] < kSplitMatch) || size_t(m) >= trunkRoad.laneIds.size()) continue;
    bool nearer = false;  // another branch lane, the first of equals winning
    for (size_t o = 0; o < lanes && !nearer; ++o)
      nearer = o != b && nearest[o] == m &&
               (distance[o] < distance[b] || (distance[o] == distance[b] && o < b));
    if (!nearer) across[b] = trunkRoad.laneIds[size_t(m)];
  }
  return across;
}

// The branch's lanes that go on into no trunk lane end where its curve
// ends, in the node, as wide as the map has them there: lanes beside them
// that do go on then meet their trunk lanes.
void widthsAtNode(const Road& branchMap, const RoadGeo& branchGeo, const ORoad& branch,
                  const std::vector<int32_t>& across, bool branchAtStart, ORoad& c) {
  const float s = branchAtStart ? 0.0f : branchGeo.curve.length;
  const Profile& profile = branchMap.profile;
  for (size_t i = 0; i < across.size() && i < branch.laneIds.size(); ++i) {
    if (across[i] != 0 || branch.laneIds[i] == 0) continue;
    const double w = std::max(
        double(profile.boundaryAt(int32_t(i) + 1, s)) - double(profile.boundaryAt(int32_t(i), s)),
        0.0);
    for (std::vector<OLane>* side : {&c.left, &c.right})
      for (OLane& l : *side) {
        if (l.id != branch.laneIds[i]) continue;
        if (branchAtStart) {
          l.widthEnd = l.width;
          l.width = w;
        } else {
          l.widthEnd = w;
        }
      }
  }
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
}  // namespace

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
    widthsAtNode(*branchMap, *branchGeo, branch, across, e.atStart, c);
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
    // Lane 0 stepping aside bends the line under lanes far from it, where a
    // player's steps along them run uneven: the lane offset steps it aside
    // instead wherever the lanes bend less so.
    bend = splitEvenTurn(c, trunkEnd, branchEnd, e.atStart, bend);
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

}  // namespace tarvane
