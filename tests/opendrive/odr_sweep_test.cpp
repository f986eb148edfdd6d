// Every written file judged by the test's own reader (odr_lane_eval.h), not
// by the writer's code: linked lanes meet, no lane border or centre runs
// backwards, every lane is driven the map's way, the junctions and
// connecting roads are the map's nodes and movements, and every coordinate
// and lane border is finite as the standard evaluates the file; the map's
// mirror image, where traffic keeps left, is written with the same counts,
// lanes, gaps and backward runs, and seeded one-node shapes (roundabouts,
// junctions, lane splits) also as their driving-side swap with the same
// movements at every node; the deep validation of each map finds no error;
// at OpenDRIVE 1.6, 1.7 and 1.8. The quick part runs with the tests; the
// whole of it (the samples, the public networks, the OpenStreetMap extracts and generated maps)
// runs with TARVANE_ODR_SWEEP=1 (scripts/odr-sweep.sh) and prints a table, and one of figures
// by family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/geometric.hpp>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/map_file.h"
#include "geometry/grid_map.h"
#include "geometry/junction_topology.h"
#include "import/odr_import.h"
#include "import/osm_import.h"
#include "import/xodr_fixtures.h"
#include "import/xodr_map.h"
#include "odr_fixtures.h"
#include "odr_lane_eval.h"
#include "support/left_hand_maps.h"
#include "support/sample_maps.h"
#include "support/shape_maps.h"
#include "support/west_oakland.h"
#include "validate/validator.h"

using namespace tarvane;

namespace {

// Linked lanes meet within a centimetre; a border may not run backwards by
// more than half one.
constexpr double kSweepGap = 0.01;
constexpr double kSweepBackwards = 0.005;

bool trafficLane(const Road& road, int32_t lane) {
  if (lane < 0 || size_t(lane) >= road.profile.lanes.size()) return false;
  const int32_t type = road.profile.lanes[size_t(lane)].type;
  return type == LaneDriving || type == LaneBus;
}

// The number at the end of a junction's name ("junction 12", "roundabout 3
// entry 2" counts for node 3), 0 for none.
uint32_t junctionNode(const std::string& name) {
  const size_t entry = name.find(" entry ");
  const std::string head = entry == std::string::npos ? name : name.substr(0, entry);
  const size_t space = head.rfind(' ');
  if (space == std::string::npos) return 0;
  return uint32_t(std::strtoul(head.c_str() + space + 1, nullptr, 10));
}

struct SweepRow {
  std::string input;
  bool leftHand = false;
  bool swapped = false;  // the driving-side swap of the plan, not its mirror image
  int32_t version = 6;
  int32_t roads = 0, junctions = 0, connecting = 0, laneLinks = 0;
  double gap = 0.0, backwards = 0.0, trafficBackwards = 0.0;
  std::string gapAt, backwardsAt, trafficBackwardsAt;
  // Backward runs on map roads whose own lane borders run backwards: the
  // input's geometry, written as it is.
  double inputBackwards = 0.0;
  std::string inputBackwardsAt;
  bool importedBackwards = false;  // the map runs backwards where its source file does not
  // Backward runs on connecting roads the export's report names as too
  // sharp for their node's room.
  double namedBackwards = 0.0;
  std::string namedBackwardsAt;
  int32_t wrongWays = 0;  // written lanes a reader drives against the map lane
  std::string wrongWayAt;
  int32_t nodeMismatches = 0;  // nodes whose junctions or connecting roads differ from the map's
  std::string nodeMismatchAt;
  std::string mirror;  // what differs from the right-hand original, empty when nothing
  std::string problem;
  // Coordinates or lane borders that are not finite as the standard
  // evaluates the file (an arc of curvature 0 among them).
  int32_t notFinite = 0;
  std::string notFiniteAt;
  // Errors of the deep validation ("odr-" codes but its backward runs),
  // where it was asked for.
  int32_t odrErrors = 0;
  std::string odrErrorAt;

  // named: the turns the report names pass too.
  bool passed(bool named = false) const {
    return problem.empty() && !importedBackwards && gap <= kSweepGap &&
           backwards <= kSweepBackwards && (named || namedBackwards <= kSweepBackwards) &&
           wrongWays == 0 && nodeMismatches == 0 && mirror.empty() && notFinite == 0 &&
           odrErrors == 0;
  }
};

// What the map says the file should hold at one node: no junction where a
// road ends or two roads continue each other, one connecting road per
// movement of an ordinary junction, a junction per arm of a roundabout.
void checkNodes(const Network& net, const GeoCache& cache, const OdrStats& stats,
                const LaneEvalDoc& doc, SweepRow& row) {
  std::map<uint32_t, int32_t> junctionsAt, connectingAt;
  std::map<std::string, uint32_t> nodeOfJunction;
  for (size_t k = 0; k < doc.junctionNames.size(); ++k) {
    const uint32_t node = junctionNode(doc.junctionNames[k]);
    ++junctionsAt[node];
    nodeOfJunction[doc.junctionIds[k]] = node;
  }
  for (const auto& [id, road] : doc.roads) {
    const auto j = nodeOfJunction.find(road.junction);
    if (j != nodeOfJunction.end()) ++connectingAt[j->second];
  }
  auto mismatch = [&](uint32_t node, const std::string& what) {
    if (row.nodeMismatches++ == 0)
      row.nodeMismatchAt = "node " + std::to_string(node) + ": " + what;
  };
  for (const Node& node : net.nodes) {
    int32_t ends = 0;
    for (const uint32_t id : net.roadsAtNode(node.id)) {
      const Road* road = net.findRoad(id);
      if (!road || !stats.roadMap.count(id)) continue;
      ends += (road->a == node.id ? 1 : 0) + (road->b == node.id ? 1 : 0);
    }
    const int32_t written = junctionsAt.count(node.id) ? junctionsAt[node.id] : 0;
    if (ends < 2) {
      if (written != 0) mismatch(node.id, "a junction where no two roads meet");
      continue;
    }
    if (node.split) continue;  // a lane split's junction needs lanes across
    const RoadGeo* first = nullptr;
    bool firstAtStart = false;
    for (const Road& road : net.roads)
      if (road.a == node.id || road.b == node.id) {
        first = cache.findRoad(road.id);
        firstAtStart = road.a == node.id;
        break;
      }
    const bool through =
        ends == 2 && first && (firstAtStart ? first->startKind : first->endKind) == EndThrough;
    if (through) {
      if (written != 0) mismatch(node.id, "a junction between two roads that continue");
      continue;
    }
    if (node.control == ControlRoundabout && ends >= 3) {
      if (written != ends)
        mismatch(node.id, std::to_string(written) + " junctions for " + std::to_string(ends) +
                              " roundabout arms");
      continue;
    }
    // Movements between traffic lanes the file has, wide enough at the node.
    int32_t movements = 0;
    for (const LaneConnection& c : laneConnections(net, cache, node.id, false, false, false)) {
      const auto from = stats.roadMap.find(c.fromRoad), to = stats.roadMap.find(c.toRoad);
      const Road* fromMap = net.findRoad(c.fromRoad);
      const Road* toMap = net.findRoad(c.toRoad);
      if (from == stats.roadMap.end() || to == stats.roadMap.end() || !fromMap || !toMap) continue;
      if (!trafficLane(*fromMap, c.fromLane) || !trafficLane(*toMap, c.toLane)) continue;
      const auto fromRoad = doc.roads.find(std::to_string(from->second.road));
      const auto toRoad = doc.roads.find(std::to_string(to->second.road));
      if (fromRoad == doc.roads.end() || toRoad == doc.roads.end()) continue;
      auto wide = [](const LaneEvalRoad& r, int32_t lane, bool atEnd) {
        const double s = atEnd ? r.length : 0.0;
        const LaneEvalSection& sec = r.sectionAt(s, atEnd);
        const LaneEvalLane* l = sec.lane(lane);
        return l && evalPolys(l->widths, s, sec.s) > 0.3;
      };
      const int32_t fl = from->second.laneIds[size_t(c.fromLane)];
      const int32_t tl = to->second.laneIds[size_t(c.toLane)];
      if (fl == 0 || tl == 0 || !wide(fromRoad->second, fl, c.fromAtEnd != 0) ||
          !wide(toRoad->second, tl, c.toAtEnd != 0))
        continue;
      ++movements;
    }
    const int32_t connecting = connectingAt.count(node.id) ? connectingAt[node.id] : 0;
    if ((movements > 0) != (written == 1) || connecting != movements)
      mismatch(node.id, std::to_string(written) + " junctions, " + std::to_string(connecting) +
                            " connecting roads for " + std::to_string(movements) + " movements");
  }
}

// The way each written lane of a map road is driven against its map lane.
void checkWays(const Network& net, const OdrStats& stats, const LaneEvalDoc& doc, SweepRow& row) {
  for (const auto& [mapId, ref] : stats.roadMap) {
    const Road* road = net.findRoad(mapId);
    const auto written = doc.roads.find(std::to_string(ref.road));
    if (!road || written == doc.roads.end()) continue;
    const LaneEvalSection& sec = written->second.sections.front();
    for (size_t i = 0; i < road->profile.lanes.size() && i < ref.laneIds.size(); ++i) {
      const int32_t dir = road->profile.lanes[i].dir;
      const LaneEvalLane* lane = sec.lane(ref.laneIds[i]);
      if (dir == 0 || !trafficLane(*road, int32_t(i)) || !lane) continue;
      if (laneEvalWay(written->second, *lane) == dir) continue;
      if (row.wrongWays++ == 0)
        row.wrongWayAt = "road " + written->first + " lane " + std::to_string(lane->id);
    }
  }
}

// The longest backward run of any lane border or centre of the map road
// itself, read from its curve and profile, not from what was written.
double mapRoadBackwards(const Road& road, const RoadGeo& geo) {
  const float length = geo.curve.length;
  const int32_t n = std::max(400, int32_t(length / 0.05f));
  const int32_t borders = int32_t(road.profile.lanes.size()) + 1;
  double worst = 0.0;
  for (int32_t i = 0; i < 2 * borders - 1; ++i) {
    double run = 0.0, px = 0.0, pz = 0.0;
    for (int32_t k = 0; k <= n; ++k) {
      const float s = length * float(k) / float(n);
      const CurveFrame f = geo.curve.frameAt(s);
      // Even i: border i / 2; odd: the centre of the lane between.
      const double t = i % 2 == 0 ? double(road.profile.boundaryAt(i / 2, s))
                                  : (double(road.profile.boundaryAt(i / 2, s)) +
                                     double(road.profile.boundaryAt(i / 2 + 1, s))) /
                                        2.0;
      const double x = double(f.pos.x) + double(f.lateral.x) * t;
      const double z = double(f.pos.z) + double(f.lateral.z) * t;
      if (k > 0) {
        const double dx = x - px, dz = z - pz;
        run = dx * double(f.tangent.x) + dz * double(f.tangent.z) < 0.0 ? run + std::hypot(dx, dz)
                                                                        : 0.0;
        worst = std::max(worst, run);
      }
      px = x;
      pz = z;
    }
  }
  return worst;
}

// What a map and its mirror image must share: the counts, each map road's
// lanes per section as (forward side, backward side) so that the mirror's
// left lanes meet the original's right ones, and the connecting roads' lane
// counts.
struct Totals {
  int32_t junctions = 0, connecting = 0, laneLinks = 0;
  std::map<uint32_t, std::vector<std::pair<int32_t, int32_t>>> roadLanes;
  std::multiset<int32_t> connectingLanes;
  // Per node: connecting roads and junction lane links written there.
  std::map<uint32_t, std::pair<int32_t, int32_t>> atNode;
};

// deep: the deep validation of the map too, whose "odr-" errors fail it.
SweepRow judge(const std::string& input, const Network& net, bool leftHand, int32_t version,
               Totals& totals, bool deep = false) {
  SweepRow row;
  row.input = input;
  row.leftHand = leftHand;
  row.version = version;
  GeoCache cache = windowlessCache();
  cache.update(net);
  OdrOptions options;
  options.revMinor = version;
  OdrStats stats;
  const std::string text = openDriveText(net, cache, stats, options);
  const LaneEvalDoc doc = readLaneEvalDoc(text);
  row.problem = doc.problem;
  if (!row.problem.empty()) return row;
  row.roads = int32_t(doc.roads.size());
  row.junctions = int32_t(doc.junctionNames.size());
  for (const auto& [id, road] : doc.roads) row.connecting += road.junction != "-1" ? 1 : 0;
  row.laneLinks = int32_t(doc.junctionLinks.size());
  totals = {};
  totals.junctions = row.junctions;
  totals.connecting = row.connecting;
  totals.laneLinks = row.laneLinks;
  for (const auto& [mapId, ref] : stats.roadMap) {
    const auto written = doc.roads.find(std::to_string(ref.road));
    if (written == doc.roads.end()) continue;
    std::vector<std::pair<int32_t, int32_t>>& sections = totals.roadLanes[mapId];
    for (const LaneEvalSection& sec : written->second.sections) {
      int32_t left = 0, right = 0;
      for (const LaneEvalLane& lane : sec.lanes) (lane.id > 0 ? left : right) += 1;
      sections.push_back(leftHand ? std::make_pair(left, right) : std::make_pair(right, left));
    }
  }
  std::map<std::string, uint32_t> nodeOfJunction;
  for (size_t k = 0; k < doc.junctionIds.size(); ++k)
    nodeOfJunction[doc.junctionIds[k]] = junctionNode(doc.junctionNames[k]);
  for (const auto& [id, road] : doc.roads)
    if (road.junction != "-1") {
      totals.connectingLanes.insert(int32_t(road.sections.front().lanes.size()));
      ++totals.atNode[nodeOfJunction[road.junction]].first;
    }
  for (const LaneEvalJunctionLink& l : doc.junctionLinks) {
    const auto via = doc.roads.find(l.connecting);
    if (via != doc.roads.end()) ++totals.atNode[nodeOfJunction[via->second.junction]].second;
  }
  const LaneEvalNotFinite nf = laneEvalNotFinite(doc);
  row.notFinite = nf.count;
  row.notFiniteAt = nf.at;
  // Backward runs are the reader's to judge above, named or not.
  if (deep)
    for (const Finding& f : validateMap(net, cache, true, "").findings)
      if (f.severity == 0 && f.code.rfind("odr-", 0) == 0 && f.code != "odr-backwards" &&
          row.odrErrors++ == 0)
        row.odrErrorAt = f.code + ": " + f.message;
  const LaneEvalFigures f = laneEvalFigures(doc);
  row.gap = f.gap;
  row.gapAt = f.gapAt;
  // A written map road whose map road runs backwards itself is judged apart.
  std::set<std::string> inputs;
  for (const auto& [mapId, ref] : stats.roadMap) {
    const Road* road = net.findRoad(mapId);
    const RoadGeo* geo = cache.findRoad(mapId);
    if (road && geo && mapRoadBackwards(*road, *geo) > kSweepBackwards)
      inputs.insert(std::to_string(ref.road));
  }
  std::set<std::string> named;
  const std::string tooSharp = "connecting road ";
  for (const std::string& note : stats.notes) {
    const size_t at = note.find(tooSharp);
    if (at != std::string::npos && note.find("turns too sharply") != std::string::npos)
      named.insert(std::to_string(std::strtol(note.c_str() + at + tooSharp.size(), nullptr, 10)));
  }
  LaneEvalBackwards b, own, sharp;
  for (const auto& [id, road] : doc.roads)
    laneEvalKeepWorst(inputs.count(id)  ? own
                      : named.count(id) ? sharp
                                        : b,
                      laneEvalRoadBackwards(id, road));
  row.namedBackwards = sharp.run;
  row.namedBackwardsAt = sharp.at;
  row.backwards = b.run;
  row.backwardsAt = b.at;
  row.trafficBackwards = b.trafficRun;
  row.trafficBackwardsAt = b.trafficAt;
  row.inputBackwards = own.run;
  row.inputBackwardsAt = own.at;
  checkWays(net, stats, doc, row);
  checkNodes(net, cache, stats, doc, row);
  return row;
}

// Figures of a map and its mirror image agree within a millimetre.
constexpr double kMirrorTolerance = 0.001;

// What differs between the right-hand original and its mirror image, empty
// when nothing.
std::string mirrorDifference(const SweepRow& r, const Totals& rt, const SweepRow& l,
                             const Totals& lt) {
  auto count = [](const char* what, int32_t a, int32_t b) {
    return a == b ? std::string()
                  : std::string(what) + " " + std::to_string(b) + " against " + std::to_string(a);
  };
  auto figure = [](const char* what, double a, double b) {
    if (std::fabs(a - b) <= kMirrorTolerance) return std::string();
    char text[96];
    std::snprintf(text, sizeof text, "%s %.3f m against %.3f m", what, b, a);
    return std::string(text);
  };
  for (const std::string& d :
       {count("junctions", rt.junctions, lt.junctions),
        count("connecting roads", rt.connecting, lt.connecting),
        count("lane links", rt.laneLinks, lt.laneLinks), figure("gap", r.gap, l.gap),
        figure("backward run", r.backwards, l.backwards),
        figure("named backward run", r.namedBackwards, l.namedBackwards),
        figure("map's backward run", r.inputBackwards, l.inputBackwards)})
    if (!d.empty()) return d;
  for (const auto& [id, sections] : rt.roadLanes) {
    const auto other = lt.roadLanes.find(id);
    if (other == lt.roadLanes.end()) return "map road " + std::to_string(id) + " not written";
    if (other->second != sections)
      return "map road " + std::to_string(id) + " has other lanes or sections";
  }
  if (lt.roadLanes.size() != rt.roadLanes.size()) return "other map roads written";
  if (lt.connectingLanes != rt.connectingLanes) return "connecting roads with other lane counts";
  return "";
}

// What differs between the right-hand original's movements and its
// driving-side swap's at any node, empty when nothing.
std::string swapDifference(const Totals& rt, const Totals& st) {
  if (rt.atNode == st.atNode) return "";
  for (const auto& [node, counts] : rt.atNode) {
    const auto other = st.atNode.find(node);
    const std::pair<int32_t, int32_t> swapped =
        other == st.atNode.end() ? std::make_pair(0, 0) : other->second;
    if (swapped != counts)
      return "node " + std::to_string(node) + ": " + std::to_string(swapped.first) +
             " connecting roads, " + std::to_string(swapped.second) + " lane links against " +
             std::to_string(counts.first) + ", " + std::to_string(counts.second);
  }
  return "movements at a node the original has none";
}

// The map and its mirror image at every version; the mirror's figures
// against the original's with its hand-set lane links dropped, as the swap
// drops them.
// withSwap: the driving-side swap of the plan too, whose junctions, connecting
// roads and lane links at every node must be the original's; deep: the deep
// validation of each hand's map with the first version.
std::vector<SweepRow> sweep(const std::string& input, const Network& net,
                            const std::vector<int32_t>& versions, bool withSwap = false,
                            bool deepCheck = false) {
  std::vector<SweepRow> rows;
  Network right = net;
  for (Node& node : right.nodes) {
    node.manualLinks = false;
    node.links.clear();
  }
  const Network left = mirrorImageToLeftHand(right);
  for (const int32_t v : versions) {
    Totals r, l, unused;
    // The deep validation writes 1.6 whatever the version: once a map.
    const bool deep = deepCheck && v == versions.front();
    rows.push_back(judge(input, net, false, v, unused, deep));
    const SweepRow original = judge(input, right, false, v, r);
    rows.push_back(judge(input, left, true, v, l, deep));
    rows.back().mirror = mirrorDifference(original, r, rows.back(), l);
    if (withSwap) {
      Totals w;
      rows.push_back(judge(input, mirroredToLeftHand(right), true, v, w, deep));
      rows.back().swapped = true;
      rows.back().mirror = swapDifference(r, w);
    }
  }
  return rows;
}

std::string rowText(const SweepRow& r) {
  char line[512];
  std::snprintf(line, sizeof line,
                "%-34s %s 1.%d %5d %4d %5d %8.1f %8.3f %8.3f %8.3f %8.3f %5d %5d  %s",
                r.input.substr(0, 34).c_str(),
                r.swapped    ? "S"
                : r.leftHand ? "L"
                             : "R",
                r.version, r.roads, r.junctions, r.connecting, r.gap * 100.0, r.backwards,
                r.trafficBackwards, r.namedBackwards, r.inputBackwards, r.wrongWays,
                r.nodeMismatches, r.passed() ? "ok" : "FAIL");
  std::string text = line;
  if (!r.problem.empty()) text += "  " + r.problem;
  if (r.gap > kSweepGap) text += "  gap at " + r.gapAt;
  if (r.backwards > kSweepBackwards) text += "  backwards at " + r.backwardsAt;
  if (r.namedBackwards > kSweepBackwards)
    text += "  backwards at " + r.namedBackwardsAt + ", named by the export";
  if (r.trafficBackwards > kSweepBackwards) text += ", of traffic at " + r.trafficBackwardsAt;
  if (r.inputBackwards > kSweepBackwards) text += "  the map's own at " + r.inputBackwardsAt;
  if (r.importedBackwards) text += " (its source runs forward: the import's)";
  if (r.wrongWays) text += "  wrong way at " + r.wrongWayAt;
  if (r.nodeMismatches) text += "  " + r.nodeMismatchAt;
  if (!r.mirror.empty()) text += std::string(r.swapped ? "  swap: " : "  mirror: ") + r.mirror;
  if (r.notFinite) text += "  not finite at " + r.notFiniteAt;
  if (r.odrErrors) text += "  deep check: " + r.odrErrorAt;
  return text;
}

// Seeds of each family of one-node shapes the whole sweep writes, and those
// the quick part writes.
constexpr int32_t kWholeSeeds = 40;
const std::vector<std::pair<ShapeFamily, std::vector<uint32_t>>> kQuickShapes = {
    {ShapeFamily::Roundabout, {1, 2, 3, 5, 11, 12}},
    {ShapeFamily::Junction, {1, 2, 3, 4, 5, 6}},
    {ShapeFamily::LaneSplit, {1, 3, 7, 9}},
};

// A random map with every fifth node of three roads or more a roundabout.
Network randomWithRoundabouts(int32_t roads, uint32_t seed) {
  Network net = randomMap(roads, seed);
  int32_t k = 0;
  for (Node& node : net.nodes)
    if (net.nodeDegree(node.id) >= 3 && k++ % 5 == 0) node.control = ControlRoundabout;
  return net;
}

using MapMaker = std::function<Network()>;

std::vector<std::pair<std::string, MapMaker>> generatedMaps(bool whole) {
  std::vector<std::pair<std::string, MapMaker>> maps = {
      {"t junction", [] { return TJunction(streetAt50()).net; }},
      {"roundabout", [] { return fourArms(ControlRoundabout).net; }},
      {"signals", [] { return programJunction(); }},
      {"divided avenue",
       [] { return fourArms(ControlPriority, presetNamed("Avenue 4-lane divided")).net; }},
      {"head-on", headOnRoads},
      {"lane split", [] { return laneSplitHighway(); }},
      {"lane split bending away", motorwayLaneSplit},
      {"lane split short branch", laneSplitShortBranch},
  };
  if (!whole) return maps;
  maps.push_back({"grid 200", [] { return gridMap(200); }});
  maps.push_back({"random 300", [] { return randomMap(300, 7u); }});
  maps.push_back({"random 300, roundabouts", [] { return randomWithRoundabouts(300, 11u); }});
  return maps;
}

// The seeded one-node maps of every family: roundabouts, ordinary
// junctions and lane splits, seeds from 1 up.
std::vector<std::pair<std::string, MapMaker>> shapeMaps(int32_t seeds) {
  std::vector<std::pair<std::string, MapMaker>> maps;
  for (const ShapeFamily f :
       {ShapeFamily::Roundabout, ShapeFamily::Junction, ShapeFamily::LaneSplit})
    for (int32_t seed = 1; seed <= seeds; ++seed)
      maps.push_back({std::string(shapeFamilyName(f)) + " seed " + std::to_string(seed),
                      [f, seed] { return shapeMap(f, uint32_t(seed)); }});
  return maps;
}

// The figures of one family of files for the sweep's table.
struct FamilyTotals {
  int32_t files = 0, failed = 0, wrongWays = 0, nodeMismatches = 0, mirrors = 0, notFinite = 0,
          odrErrors = 0;
  double gap = 0.0, backwards = 0.0, named = 0.0;
  void add(const SweepRow& r) {
    ++files;
    failed += r.passed() ? 0 : 1;
    wrongWays += r.wrongWays;
    nodeMismatches += r.nodeMismatches;
    mirrors += r.mirror.empty() ? 0 : 1;
    notFinite += r.notFinite;
    odrErrors += r.odrErrors;
    gap = std::max(gap, r.gap);
    backwards = std::max(backwards, r.backwards);
    named = std::max(named, r.namedBackwards);
  }
};

Network sampleMap(const char* name) {
  Network net;
  std::string error;
  EXPECT_TRUE(loadSampleMap(name, net, &error)) << error;
  return net;
}

}  // namespace

// The generated junctions, both samples and the T junction as a roundabout,
// a random map, the corpus's parking lot and an OpenStreetMap extract where
// they are installed, at the first and the last version. The turns the
// export names as too sharp for their node pass here; the whole sweep
// counts them.
TEST(OdrSweep, QuickPart) {
  std::vector<std::pair<std::string, MapMaker>> maps = generatedMaps(false);
  for (const char* name : kSampleMaps)
    maps.push_back({std::string(name) + " sample", [name] { return sampleMap(name); }});
  maps.push_back({"t-junction sample, roundabout", [] {
                    Network net = sampleMap("t-junction");
                    if (Node* n = net.findNode(2)) n->control = ControlRoundabout;
                    return net;
                  }});
  maps.push_back({"random 40", [] { return randomMap(40, 7u); }});
  for (const std::filesystem::path& file : sharedCorpusFiles("opendrive", ".xodr"))
    if (file.filename() == "parking_demo.xodr")
      maps.push_back({file.filename().string(), [file] {
                        Network net;
                        std::string error;
                        EXPECT_TRUE(importOpenDrive(net, file.string(), &error)) << error;
                        return net;
                      }});
  const std::string planet =
      "/usr/share/doc/python-osmnx-doc/examples/tests/input_data/"
      "planet_10.068,48.135_10.071,48.137.osm";
  if (std::filesystem::exists(planet))
    maps.push_back({"planet extract", [planet] {
                      Network net;
                      OsmImportStats stats;
                      std::string error;
                      EXPECT_TRUE(importOsm(net, planet, {}, &error, &stats)) << error;
                      return net;
                    }});
  for (const auto& [name, make] : maps)
    for (const SweepRow& row : sweep(name, make(), {6, 8}))
      EXPECT_TRUE(row.passed(true)) << rowText(row);
  // Seeded shapes of every family, each also as its driving-side swap and
  // checked deep.
  for (const auto& [family, seeds] : kQuickShapes)
    for (const uint32_t seed : seeds) {
      const std::string name =
          std::string(shapeFamilyName(family)) + " seed " + std::to_string(seed);
      for (const SweepRow& row : sweep(name, shapeMap(family, seed), {6, 8}, true, true))
        EXPECT_TRUE(row.passed(true)) << rowText(row);
    }
}

// The mirror image the sweep judges is a true reflection: every road's
// reference line and lane edges are the original's with x turned to -x, the
// edges counted from the other side, splits, banks and eases included.
TEST(OdrSweep, MirrorImageReflectsEveryLaneEdge) {
  std::vector<std::pair<std::string, MapMaker>> maps = generatedMaps(false);
  for (const char* name : kSampleMaps)
    maps.push_back({std::string(name) + " sample", [name] { return sampleMap(name); }});
  maps.push_back({"random 40, banked", [] {
                    Network net = randomMap(40, 7u);
                    for (size_t k = 0; k < net.roads.size(); k += 3) {
                      net.roads[k].bankMode = BankFixed;
                      net.roads[k].bank = 4.0f;
                    }
                    return net;
                  }});
  for (const auto& [name, make] : maps) {
    SCOPED_TRACE(name);
    const Network net = make();
    const Network left = mirrorImageToLeftHand(net);
    ASSERT_EQ(left.roads.size(), net.roads.size());
    double worst = 0.0;
    std::string worstAt;
    for (size_t k = 0; k < net.roads.size(); ++k) {
      const Road& r = net.roads[k];
      const Road& l = left.roads[k];
      const RoadCurve rc = net.buildRoadCurve(r), lc = left.buildRoadCurve(l);
      EXPECT_NEAR(lc.length, rc.length, 1e-3) << "road " << r.id;
      const int32_t n = int32_t(r.profile.lanes.size());
      ASSERT_EQ(int32_t(l.profile.lanes.size()), n);
      for (int32_t step = 0; step <= 50; ++step) {
        const float s = rc.length * float(step) / 50.0f;
        const CurveFrame rf = rc.frameAt(s), lf = lc.frameAt(s);
        for (int32_t i = 0; i <= n; ++i) {
          vec3 want = rf.pos + rf.lateral * r.profile.boundaryAt(i, s);
          want.x = -want.x;
          const vec3 got = lf.pos + lf.lateral * l.profile.boundaryAt(n - i, s);
          const double miss = double(glm::length(got - want));
          if (miss > worst) {
            worst = miss;
            worstAt = "road " + std::to_string(r.id) + " boundary " + std::to_string(i) + " at s " +
                      std::to_string(s);
          }
        }
      }
    }
    EXPECT_LE(worst, 0.002) << worstAt;
  }
}

// A map road bent tighter than its lanes' reach runs backwards in the map
// itself: its run is the input's, apart from the writer's, and fails no
// file; a gentle bend has none.
TEST(OdrSweep, MapRoadsTighterThanTheirLanesAreTheInputs) {
  struct Case {
    float length, bulge;
    bool own;
  };
  for (const Case& c : {Case{4.0f, 25.0f, true}, Case{100.0f, 5.0f, false}}) {
    Network net;
    const uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
    const uint32_t b = net.addNode(vec3(c.length, 0.0f, 0.0f));
    net.addRoad(a, b, streetProfile());
    net.roads.back().ctrl.push_back(vec3(c.length / 2.0f, 0.0f, c.bulge));
    Totals totals;
    const SweepRow row = judge("bend", net, false, 8, totals);
    EXPECT_EQ(row.inputBackwards > kSweepBackwards, c.own) << rowText(row);
    EXPECT_LE(row.backwards, kSweepBackwards) << rowText(row);
    EXPECT_TRUE(row.passed()) << rowText(row);
  }
}

// Imported S bends (an arc, a spiral through straight, the opposite arc)
// with lanes up to 28 m wide either side, as far as their lanes keep
// moving forward in the file, turning either way first and mirrored: the
// map curve's frames lie far apart where it turns little, and the written
// reference line may not bend the outer borders back there.
TEST(OdrSweep, ImportedSBendsKeepWideLanesForward) {
  auto lane = [](int id, double width) {
    return "<lane id=\"" + std::to_string(id) +
           "\" type=\"none\" level=\"false\"><width sOffset=\"0\" a=\"" + std::to_string(width) +
           "\" b=\"0\" c=\"0\" d=\"0\"/></lane>";
  };
  int32_t files = 0;
  for (const double k : {0.01, 0.02, 0.03})
    for (const double spiral : {40.0, 75.0, 120.0})
      for (const double reach : {10.0, 20.0, 28.0})
        for (const double sign : {1.0, -1.0}) {
          if (k * reach > 0.8) continue;
          const std::string lanes =
              "<lanes><laneSection s=\"0\"><left>" + lane(1, reach) +
              "</left><center><lane id=\"0\" type=\"none\" level=\"false\"/></center><right>" +
              lane(-1, reach) + "</right></laneSection></lanes>";
          // Each geometry starts where the one before ends, found by
          // stepping along its heading.
          double x = 0.0, y = 0.0, hdg = 0.0, s = 0.0;
          std::string planView;
          auto add = [&](double length, double k0, double k1) {
            char shape[96], text[320];
            if (k0 == k1)
              std::snprintf(shape, sizeof shape, "<arc curvature=\"%.9f\"/>", k0);
            else
              std::snprintf(shape, sizeof shape, "<spiral curvStart=\"%.9f\" curvEnd=\"%.9f\"/>",
                            k0, k1);
            std::snprintf(text, sizeof text,
                          "<geometry s=\"%.9f\" x=\"%.9f\" y=\"%.9f\" hdg=\"%.9f\" "
                          "length=\"%.9f\">%s</geometry>",
                          s, x, y, hdg, length, shape);
            planView += text;
            constexpr int kSteps = 20000;
            for (int i = 0; i < kSteps; ++i) {
              const double u = (i + 0.5) / kSteps * length;
              const double h = hdg + k0 * u + (k1 - k0) * u * u / (2.0 * length);
              x += std::cos(h) * length / kSteps;
              y += std::sin(h) * length / kSteps;
            }
            hdg += (k0 + k1) / 2.0 * length;
            s += length;
          };
          add(30.0, sign * k, sign * k);
          add(spiral, sign * k, -sign * k);
          add(30.0, -sign * k, -sign * k);
          Network net;
          std::string error;
          ASSERT_TRUE(importOpenDrive(
              net, readXodrText(xodrDocument(xodrRoad("1", s, planView, lanes))), "s bend", &error))
              << error;
          for (const bool left : {false, true}) {
            Totals totals;
            const SweepRow row =
                judge("s bend", left ? mirroredToLeftHand(net) : net, left, 8, totals);
            ++files;
            EXPECT_LE(row.inputBackwards, kSweepBackwards)
                << "curvature " << k << ", spiral " << spiral << " m, reach " << reach
                << " m: " << rowText(row);
            EXPECT_TRUE(row.passed()) << "curvature " << k << ", spiral " << spiral << " m, reach "
                                      << reach << " m: " << rowText(row);
          }
        }
  EXPECT_EQ(files, 96);
}

// The whole sweep, by hand or from scripts/odr-sweep.sh: one line per file,
// every failure named, none stopping the rest.
TEST(OdrSweep, Whole) {
  const char* asked = std::getenv("TARVANE_ODR_SWEEP");
  if (!asked || std::string(asked) != "1") GTEST_SKIP() << "set TARVANE_ODR_SWEEP=1 to run it";
  std::vector<std::pair<std::string, MapMaker>> maps = generatedMaps(true);
  for (const char* name : kSampleMaps)
    maps.push_back({std::string(name) + " sample", [name] { return sampleMap(name); }});
  maps.push_back({"t-junction sample, roundabout", [] {
                    Network net = sampleMap("t-junction");
                    if (Node* n = net.findNode(2)) n->control = ControlRoundabout;
                    return net;
                  }});
  // Source files the test's reader reads whole and finds running forward
  // everywhere: a backward run of their map is the import's.
  std::set<std::string> forwardSources;
  for (const std::filesystem::path& file : sharedCorpusFiles("opendrive", ".xodr")) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const LaneEvalDoc source = readLaneEvalDoc(text.str());
    if (source.problem.empty() && laneEvalBackwardsEverywhere(source).run <= kSweepBackwards)
      forwardSources.insert(file.filename().string());
  }
  for (const std::filesystem::path& file : sharedCorpusFiles("opendrive", ".xodr"))
    maps.push_back({file.filename().string(), [file] {
                      Network net;
                      std::string error;
                      importOpenDrive(net, file.string(), &error);
                      return net;
                    }});
  const std::filesystem::path osm = "/usr/share/doc/python-osmnx-doc/examples/tests/input_data";
  const TempFolder t;
  std::string why;
  const std::string westOakland = westOaklandOsm(t, why);
  for (const std::string& file :
       {(osm / "planet_10.068,48.135_10.071,48.137.osm").string(), westOakland}) {
    if (file.empty() || !std::filesystem::exists(file)) continue;
    maps.push_back({std::filesystem::path(file).filename().string(), [file] {
                      Network net;
                      OsmImportStats stats;
                      std::string error;
                      importOsm(net, file, {}, &error, &stats);
                      return net;
                    }});
  }
  std::printf("%-34s %s %3s %5s %4s %5s %8s %8s %8s %8s %8s %5s %5s\n", "input", "H", "ver",
              "roads", "jn", "conn", "gap cm", "back m", "traffic", "named m", "map's m", "ways",
              "nodes");
  int32_t failed = 0, files = 0;
  // The seeded shapes, each also as its driving-side swap, by family.
  const size_t generated = maps.size();
  for (auto& m : shapeMaps(kWholeSeeds)) maps.push_back(std::move(m));
  std::map<std::string, FamilyTotals> families;
  for (size_t k = 0; k < maps.size(); ++k) {
    const auto& [name, make] = maps[k];
    const bool shape = k >= generated;
    for (SweepRow& row : sweep(name, make(), {6, 7, 8}, shape, true)) {
      row.importedBackwards =
          forwardSources.count(name) != 0 && row.inputBackwards > kSweepBackwards;
      ++files;
      failed += row.passed() ? 0 : 1;
      families[shape ? name.substr(0, name.find(" seed ")) : "other inputs"].add(row);
      std::printf("%s\n", rowText(row).c_str());
    }
  }
  std::printf("%d files, %d failed\n", files, failed);
  std::printf("\n%-14s %6s %6s %7s %8s %8s %5s %5s %6s %6s %5s\n", "family", "files", "failed",
              "gap cm", "back m", "named m", "ways", "nodes", "mirror", "finite", "odr");
  for (const auto& [family, t] : families)
    std::printf("%-14s %6d %6d %7.1f %8.3f %8.3f %5d %5d %6d %6d %5d\n", family.c_str(), t.files,
                t.failed, t.gap * 100.0, t.backwards, t.named, t.wrongWays, t.nodeMismatches,
                t.mirrors, t.notFinite, t.odrErrors);
  EXPECT_EQ(failed, 0);
}

// The sweep's seeded shapes cover what they promise over the whole sweep's
// seeds, and one seed always gives the same map.
TEST(OdrSweep, SeededShapesCoverTheirVariety) {
  int32_t tight = 0, oneWay = 0, medians = 0, walks = 0, bikes = 0, curved = 0, splits = 0;
  std::set<int32_t> armCounts;
  for (const ShapeFamily f :
       {ShapeFamily::Roundabout, ShapeFamily::Junction, ShapeFamily::LaneSplit})
    for (uint32_t seed = 1; seed <= uint32_t(kWholeSeeds); ++seed) {
      const Network net = shapeMap(f, seed);
      EXPECT_EQ(mapToJsonText(net, -1, false), mapToJsonText(shapeMap(f, seed), -1, false));
      for (const Road& road : net.roads) {
        int32_t along = 0, against = 0;
        for (const ProfileLane& lane : road.profile.lanes) {
          along += lane.type == LaneDriving && lane.dir > 0 ? 1 : 0;
          against += lane.type == LaneDriving && lane.dir < 0 ? 1 : 0;
          medians += lane.type == LaneMedian ? 1 : 0;
          walks += lane.type == LaneSidewalk ? 1 : 0;
          bikes += lane.type == LaneBike ? 1 : 0;
        }
        EXPECT_LE(std::max(along, against), 4);
        oneWay += along == 0 || against == 0 ? 1 : 0;
        curved += road.ctrl.empty() ? 0 : 1;
      }
      for (const Node& node : net.nodes) splits += node.split ? 1 : 0;
      if (f == ShapeFamily::LaneSplit) continue;
      const Node& centre = net.nodes.front();
      if (f == ShapeFamily::Roundabout) {
        EXPECT_EQ(centre.control, ControlRoundabout);
        EXPECT_GE(centre.roundaboutRadius, 12.0f);
        EXPECT_LE(centre.roundaboutRadius, 30.0f);
      }
      std::vector<float> angles;
      for (const Road& road : net.roads) {
        const Node* far = net.findNode(road.a == centre.id ? road.b : road.a);
        angles.push_back(std::atan2(far->pos.z, far->pos.x) * 180.0f / 3.14159265f);
      }
      armCounts.insert(int32_t(angles.size()));
      std::sort(angles.begin(), angles.end());
      for (size_t k = 0; k < angles.size(); ++k) {
        const float gap =
            k + 1 < angles.size() ? angles[k + 1] - angles[k] : angles.front() + 360.0f - angles[k];
        EXPECT_GE(gap, 16.0f) << shapeFamilyName(f) << " seed " << seed;
        tight += gap < 45.0f ? 1 : 0;
      }
    }
  EXPECT_EQ(armCounts, (std::set<int32_t>{3, 4, 5, 6}));
  for (const int32_t n : {tight, oneWay, medians, walks, bikes, curved, splits}) EXPECT_GT(n, 5);
}

// An arc of curvature 0 has no radius as the standard evaluates it; a line
// in its place is finite everywhere.
TEST(OdrSweep, ArcsOfCurvatureZeroAreNotFinite) {
  for (const bool arc : {true, false}) {
    const std::string shape = arc ? "<arc curvature=\"0\"/>" : "<line/>";
    const LaneEvalDoc doc =
        readLaneEvalDoc(xodrDocument(xodrRoad("1", 10.0,
                                              "<geometry s=\"0\" x=\"0\" y=\"0\" hdg=\"0\" "
                                              "length=\"10\">" +
                                                  shape + "</geometry>")));
    ASSERT_TRUE(doc.problem.empty()) << doc.problem;
    EXPECT_EQ(laneEvalNotFinite(doc).count, arc ? 1 : 0) << shape;
  }
}

// Roads between a roundabout and a junction whose room overlaps on them
// (seeds 2 and 8 have six): every road of the map is written, the same in
// the map and in its driving-side swap, and the export names the roads the
// junctions share down to the least stretch (where a ring's mouth goes back
// within its share, the road keeps more and is not named).
TEST(OdrSweep, AMapAndItsSwapWriteEveryRoad) {
  int32_t squeezed = 0;
  for (const uint32_t seed : {2u, 8u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Network net = randomWithRoundabouts(300, seed);
    int32_t swallowed = -1;
    for (const Network& map : {net, mirroredToLeftHand(net)}) {
      const OdrExportResult written = exportToText(map, 8);
      std::set<uint32_t> roads;
      for (const auto& [id, ref] : written.stats.roadMap) roads.insert(id);
      EXPECT_EQ(roads.size(), map.roads.size());
      int32_t named = 0;
      for (const std::string& note : written.stats.notes)
        if (note.find(": its junctions take all but 0.2 m of its ") != std::string::npos) ++named;
      if (swallowed >= 0) {
        EXPECT_EQ(named, swallowed);
      }
      swallowed = named;
      squeezed += named;
    }
  }
  EXPECT_GT(squeezed, 0);
}
