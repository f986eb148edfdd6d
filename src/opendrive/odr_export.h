#pragma once

// The working state of one OpenDRIVE export and the passes that fill it.
// Internal to the writer: nothing here outlives exportOpenDrive.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/spool_file.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "opendrive/odr_connect.h"
#include "opendrive/odr_records.h"
#include "opendrive/plan_length.h"

namespace tarvane {

// The header's bounds: the start points of the written plan-view pieces,
// taken in output order.
struct OdrBounds {
  double west = 0.0;
  double east = 0.0;
  double south = 0.0;
  double north = 0.0;
  bool any = false;
  void add(const ORoad& road);
};

struct OdrExport {
  const Network& network;
  const GeoCache& cache;
  std::vector<ORoad> roads;  // the exported map roads, output order
  // Texts final when made and read by nothing after wait here, in output
  // order, until the file reaches them, and no record of them is kept: the
  // roads the node pass makes and the junction elements.
  SpoolFile nodeRoads;
  SpoolFile junctionTexts;
  OdrBounds bounds;
  std::vector<std::string> controllerTexts;
  std::map<uint32_t, int32_t> roadIndex;  // map road id -> position in roads
  OdrStats stats;
  int32_t nextRoadId = 1;
  int32_t nextSignalId = 1;
  int32_t nextJunctionId = 1;
  int32_t nextControllerId = 1;
  // Where the file's version names each lane's way (1.8), every road takes
  // the map's rule and its lanes against it are marked reversed.
  bool laneDirections = false;
  int32_t revMinor = 6;     // the version written
  bool drivesLeft = false;  // the map's traffic keeps left
  // By roundabout node: how far round from each arm's angle, arms in their
  // order round the centre, the ring takes traffic in and lets it out, as
  // the geometry cache's plan has it for the arms as written.
  std::map<uint32_t, std::vector<std::pair<double, double>>> ringMouths;
};

// What the road pass knows of the stretch being exported.
struct OdrStretch {
  const Road& road;
  const RoadGeo& geo;
  double s0 = 0.0;  // curve distances of the exported stretch
  double s1 = 0.0;
  // Curve distance to OpenDRIVE's s (plan length): s = plan.toPlan(x) - plan.toPlan(s0).
  const PlanLength& plan;
  // How much of the stretch a roundabout's mouth cut away at either end.
  double cutStart = 0.0;
  double cutEnd = 0.0;
};

// How far a road's written stretch is cut back at either end, in curve
// distance, beyond its junctions' setbacks: where a roundabout's ring gives
// a mouth too little room for its roads to run forward, the mouth moves out
// along the arm.
struct MouthCut {
  float start = 0.0f;
  float end = 0.0f;
};
// The lanes and end poses the road pass would write for the road with the
// given cut, nothing else, and the curve length of its stretch; false where
// the road is not written.
bool mouthProbe(const OdrExport& ex, const Road& road, const MouthCut& cut, ORoad& record,
                float* stretch = nullptr);
// Before the road pass: the cuts of the roads whose roundabout mouths the
// geometry cache's plans move out along them, by map road id; fills
// ringMouths.
std::map<uint32_t, MouthCut> roundaboutMouthCuts(OdrExport& ex);
// The geometry cache's planner: the plan of each roundabout in question,
// the one it has where what the search reads is unchanged, else made
// afresh, by node id.
std::map<uint32_t, std::shared_ptr<const MouthPlan>> checkMouthPlans(
    const OdrExport& ex, const std::unordered_set<uint32_t>& inQuestion);

// The roundabout mouth search takes some answers from those at more and at
// less room rather than working them out (a mouth further round leaves its
// turns more room, so no more of them run backwards there). With an audit
// set, each such answer is worked out as well: how many were taken so and
// how many of them differ. For tests; null turns it off.
struct MouthInferenceAudit {
  int32_t inferred = 0;
  int32_t differing = 0;
};
void auditMouthInferences(MouthInferenceAudit* audit);

// Road pass, before the reference line: tunnels, paint-marking signals and
// barriers of the stretch, in this order.
void addRoadObjects(OdrExport& ex, const OdrStretch& stretch, ORoad& record);
// Road pass, after the superelevation: painted areas and raised islands.
void addRoadAreas(OdrExport& ex, const OdrStretch& stretch, ORoad& record);
// Road pass, after the contact poses: the catalogue signs of the road.
void addCatalogueSigns(OdrExport& ex, const OdrStretch& stretch, ORoad& record);
// Node by node: links, junctions, connecting roads, signals and controllers.
void runNodePass(OdrExport& ex);
// Outputs a road the node pass made, after the map's roads and those made
// before it.
void addNodeRoad(OdrExport& ex, const ORoad& road);
// Give-way and roundabout signs where the arm's traffic enters a roundabout.
void addRoundaboutArmSigns(OdrExport& ex, const NodeEnd& end);
// Signs or lights of an ordinary junction, its controllers and signal program.
void addJunctionSignals(OdrExport& ex, const Node& node, const std::vector<NodeEnd>& ends,
                        OdrJunction& junction);

// Where a paint marking lies on the exported stretch.
struct TagMeasure {
  double s = 0.0;  // from the stretch's start, in plan
  double t = 0.0;
  double length = 0.0;
  double width = 0.0;
  const char* orientation = "+";
  int32_t lane = 0;  // OpenDRIVE lane id, 0 none
};
// False when its centre lies outside the stretch or its run has no vertex.
bool measureTag(const OdrStretch& stretch, const ORoad& record, const MeshTag& tag,
                TagMeasure& out);
// A stop line, give-way line or arrow as a signal of the road.
void addMarkingSignal(OdrExport& ex, ORoad& record, const MeshTag& tag, const TagMeasure& m);

// Ids for the signals the passes left without one, in output road order.
void numberRemainingSignals(OdrExport& ex);

}  // namespace tarvane
