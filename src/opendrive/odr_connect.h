#pragma once

// Building blocks of the junctions: the poses and lane lists of a road end,
// connecting roads between two poses, the lanes of a lane-split connection
// and the `connection` elements. Internal to the writer, but for the words
// on a sharp turn the deep check shares.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geo_cache.h"
#include "opendrive/odr_records.h"

namespace tarvane {

struct OdrExport;

// (from lane, to lane) of one laneLink.
using LanePairs = std::vector<std::pair<int32_t, int32_t>>;

// Depth of a junction's content (connections, controllers) in the document.
constexpr int kJunctionContentDepth = 2;

// The junction being built.
struct OdrJunction {
  int32_t id = 0;
  std::string name;
  std::string text;            // its content so far, written at kJunctionContentDepth
  int32_t connections = 0;     // id of the next connection
  std::vector<ORoad> pending;  // connecting roads, output when the junction closes
};

const char* contactPointName(const NodeEnd& end);
std::vector<OLaneRef> arrivingLanes(const std::vector<ORoad>& roads, const NodeEnd& end);
std::vector<OLaneRef> leavingLanes(const std::vector<ORoad>& roads, const NodeEnd& end);
// Poses of traffic driving out of the road into the node, and in from it.
OPose arrivingPose(const std::vector<ORoad>& roads, const NodeEnd& end);
OPose leavingPose(const std::vector<ORoad>& roads, const NodeEnd& end);
// A road end as traffic through the node sees it: the pose of the written
// reference line, turned to that traffic's way, and lane 0's offset to the
// left of it. Connecting roads start and end here, so that they meet the
// road's reference line and its lanes alike.
struct OEndLine {
  OPose line;
  double offset = 0.0;
};
OEndLine arrivingLine(const std::vector<ORoad>& roads, const NodeEnd& end);
OEndLine leavingLine(const std::vector<ORoad>& roads, const NodeEnd& end);
void setEndLink(std::vector<ORoad>& roads, const NodeEnd& end, const OLink& link);
// Distance from lane 0 to the lane's inner edge at that end.
double innerEdgeOffset(const ORoad& road, int32_t lane, bool atStart);
// The map road curve's own end, before any trim.
OPose roadEndPose(const RoadGeo& geo, bool atStart);
// Centre of every profile lane at the curve's end, signed along axis, plus shift.
std::vector<double> laneCentresAtEnd(const Road& road, const RoadGeo& geo, bool atStart, vec3 axis,
                                     double shift);
OPose ringPoint(double cx, double cy, double radius, double height, double angle);
// First entry of the map road whose start flag differs from flag; -1 when none.
int32_t findRingEntry(const std::vector<ORoad>& roads, const std::vector<NodeEnd>& ends,
                      uint32_t mapRoad, bool flag);
// The cubic from height z0 with slope g0 to z1 with slope g1 over L.
OPoly hermiteElevation(double s, double L, double z0, double z1, double g0, double g1);

// The plan view of a connecting road from one pose to the other
// (evenParamPoly3, tangents at least 0.5 m, lanes reaching reach0 and
// reach1 to the side of the line at its ends), its length, elevation and
// end poses.
void setConnectingPlanView(ORoad& r, const OPose& from, const OPose& to, double reach0,
                           double reach1);
// The same with the lanes' reach on each side; how the curve came out.
OCurveFit setConnectingPlanView(ORoad& r, const OPose& from, const OPose& to,
                                const OSideReach& reach);
// A connecting road between the lane-0 poses with right lanes -1, -2, ...
// from the shorter of the two lists, its reference line down their middle
// (a lane offset of half their width), or along their inner edge where the
// turn is too sharp for that; name empty; startPose and endPose the lane-0
// poses. With lanesOnLeft the road is the mirror image: rule LHT, its lanes left
// of lane 0 (ids 1, 2, ...) and the poses their right edge. Where none of
// these fits, arcs of radii of their own with a straight between, so that
// every border keeps a radius. bend, when given, receives how tight the lanes
// bend (kBackwardsBend and beyond: a border runs backwards), and why, then,
// the turn's shape and why no forward turn fits it.
ORoad makeConnectingRoad(int32_t id, int32_t junction, const OPose& from, const OPose& to,
                         const std::vector<OLaneRef>& fromLanes,
                         const std::vector<OLaneRef>& toLanes, const OLink& predecessor,
                         const OLink& successor, bool lanesOnLeft = false, double* bend = nullptr,
                         std::string* why = nullptr);
// Whether the lanes of makeConnectingRoad's road between the poses run
// forward (its bend under kBackwardsBend), found without fitting every
// shape it tries.
bool connectingLanesRunForward(const OPose& from, const OPose& to,
                               const std::vector<OLaneRef>& fromLanes,
                               const std::vector<OLaneRef>& toLanes, bool lanesOnLeft);
// Where a lane-split connection c meets the trunk: the trunk's lane-0 pose
// at its end, turned to c's way unless sameWay, moved sideways so that c's
// lanes across lie on their trunk lanes; those lanes take their trunk
// lane's width at that end (c's start when atConnectionStart).
OPose splitLaneZero(const ORoad& trunk, bool trunkAtStart, bool sameWay, bool atConnectionStart,
                    ORoad& c);
// A turn's shape from the poses of its lanes' inner edge at either end: its
// angle and side, and where one end's inner edge lies outside the line the
// other's runs along (no turn that only bends one way reaches it), how far:
// "it turns 134° right, its lanes' inner edge ending 2.9 m outside the line
// it starts on"; outside, when given, receives whether one does. The deep
// check words the turns it reads back with it too.
std::string sharpTurnShape(const OPose& innerStart, const OPose& innerEnd, bool* outside = nullptr);
// A note in the export's report when a connecting road of the junction
// bends its lanes backwards (bend as makeConnectingRoad's), with why.
void noteBackwardLanes(OdrExport& ex, const OdrJunction& junction, int32_t road, double bend,
                       const std::string& why = {});
// makeConnectingRoad between the two lines' lane 0 named "connection", its
// connection written and the road put on the junction's pending list;
// nothing when either lane list is empty.
void addConnectingRoad(OdrExport& ex, OdrJunction& junction, int32_t incomingRoad,
                       const std::string& incomingContact, int32_t outgoingRoad,
                       const std::string& outgoingContact, const OEndLine& from, const OEndLine& to,
                       const std::vector<OLaneRef>& fromLanes, const std::vector<OLaneRef>& toLanes,
                       bool lanesOnLeft = false);
// A connection element (contact point start) appended to the junction's
// content and numbered by its counter; without lane links when pairs is empty.
void writeConnection(OdrJunction& junction, int32_t incomingRoad, int32_t connectingRoad,
                     const LanePairs& pairs);
// Nothing at all without pairs.
void writeConnectionAt(OdrJunction& junction, int32_t incomingRoad, int32_t connectingRoad,
                       const std::string& contact, const LanePairs& pairs);
// Copies of the branch road's lanes for a lane-split connection; across
// holds the trunk lane id of each branch profile lane (0: none).
void splitLanes(const ORoad& branch, const std::vector<OLane>& source, std::vector<OLane>& target,
                bool branchAtStart, const std::vector<int32_t>& across, LanePairs& startPairs,
                LanePairs& endPairs);

}  // namespace tarvane
