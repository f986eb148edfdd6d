// Ordinary junctions, built from the map's lane connections, the links of
// roads that meet end to end, and the node pass that sends each node to its
// kind of junction.
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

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

void addJunctionText(OdrExport& ex, const OdrJunction& j) {
  {
    XmlOut xml(ex.junctionTexts.text(), &writeOdrNumber, kJunctionContentDepth - 1);
    xml.open("junction").attr("id", j.id).attr("name", j.name).body().fragment(j.text);
  }
  ex.junctionTexts.flush();
  ++ex.stats.junctions;
}

void writeJunction(OdrExport& ex, OdrJunction& j) {
  addJunctionText(ex, j);
  ex.stats.connectingRoads += int32_t(j.pending.size());
  for (const ORoad& r : j.pending) addNodeRoad(ex, r);
  j.pending.clear();
}

namespace {

constexpr double kLanesMeet = 0.01;  // metres between the borders of lanes linked road to road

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
}  // namespace

double connectingEdge(double inner, int32_t lane, bool alongReference, double width,
                      bool lanesOnLeft) {
  if (laneOnLeft(lane, alongReference)) return lanesOnLeft ? inner : inner + width;
  return lanesOnLeft ? -(inner + width) : -inner;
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
      roundaboutJunction(ex, node, ends, j);
    } else {
      ordinaryJunction(ex, node, ends, j);
      addJunctionSignals(ex, node, ends, j);
    }
    closeJunction(ex, ends, j);
  }
}

}  // namespace tarvane
