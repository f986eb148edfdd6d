#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/profile.h"

namespace tarvane {

// The records the OpenDRIVE writer builds before it writes anything.
// Coordinates are OpenDRIVE's: a map point (x, y, z), y up, is (x, -z, y)
// with z up; t grows to the left, so lateral map offsets are negated.

struct OdrOptions {
  int32_t revMinor = 6;   // written clamped to 6..8
  std::string simulator;  // the caller's simulator target; not read by the writer
  // The file is the caller's own temporary one, read back and removed: it
  // is written in place, without the sync and rename that keep a user's
  // file whole.
  bool scratchFile = false;
};

struct OdrRoadRef {
  int32_t road = 0;      // OpenDRIVE id written for the map road
  double sOffset = 0.0;  // distance along the map road's curve where s = 0 lies
  double length = 0.0;
  std::vector<int32_t> laneIds;  // by profile lane index
  double end = 0.0;              // distance along the map road's curve where the road ends
  // How much a roundabout's mouth moved out along the road cut off either end.
  double cutStart = 0.0;
  double cutEnd = 0.0;
};

struct OdrPhase {
  std::string name;
  double duration = 0.0;            // seconds
  std::vector<std::string> states;  // one per controller signal
  bool actuated = false;
};

struct OdrController {
  int32_t junction = 0;
  uint32_t node = 0;
  std::vector<std::pair<uint32_t, int32_t>> approaches;  // (map road, leading signal id)
  double offset = 0.0;                                   // seconds
  std::vector<int32_t> signalIds;
  std::vector<int32_t> lamps;  // per signal: 2 pedestrian head, 3 others
  std::vector<OdrPhase> phases;
};

struct OdrStats {
  int32_t roads = 0;
  int32_t connectingRoads = 0;
  int32_t junctions = 0;
  int32_t signals = 0;
  std::map<uint32_t, OdrRoadRef> roadMap;  // by map road id
  double maxDeviation = 0.0;               // metres, plan distance
  std::vector<OdrController> controllers;
  std::vector<std::string> notes;  // what was left out and why, in the order found
};

// One exported road end at a node: index into the output road list.
struct NodeEnd {
  int32_t index = 0;
  bool atStart = false;  // the link concerned is the road's predecessor
};

// A cubic a + b ds + c ds^2 + d ds^3 from s on.
struct OPoly {
  double s = 0.0;
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
};

// One planView piece; its s is the sum of the lengths before it. paramPoly3
// coefficients are in the start frame (u along hdg, v to its left) over a
// normalised parameter; aU and aV are always 0.
struct OGeometry {
  double x = 0.0;
  double y = 0.0;
  double hdg = 0.0;
  double length = 0.0;
  bool isArc = false;
  double curvature = 0.0;
  double bU = 0.0;
  double cU = 0.0;
  double dU = 0.0;
  double bV = 0.0;
  double cV = 0.0;
  double dV = 0.0;
};

struct OLink {
  std::string elementType;  // empty: no link
  int32_t elementId = 0;
  std::string contactPoint;  // empty: attribute left out
};

struct OBarrier {
  double s = 0.0;
  double length = 0.0;
  double tStart = 0.0;
  double tEnd = 0.0;
  double zOffset = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::string name;
};

struct OSignal {
  double s = 0.0;
  double t = 0.0;
  int32_t id = 0;
  std::string name;
  std::string orientation = "+";
  std::string type;
  std::string subtype = "-1";
  std::string country = "DE";
  std::string unit;
  std::string text;
  double value = -1.0;  // below 0: none
  double zOffset = 1.8;
  double height = 0.8;
  double width = 0.8;
  bool dynamic = false;
  std::vector<int32_t> validity;  // lane ids
};

// Pose of a line: OpenDRIVE position, heading, rise over horizontal run.
struct OPose {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double hdg = 0.0;
  double slope = 0.0;
};

// How far lanes reach to the left and to the right of a line at its start
// (0) and end (1); in between they blend smoothly.
struct OSideReach {
  double left0 = 0.0, left1 = 0.0, right0 = 0.0, right1 = 0.0;
};

// How a connecting road's curve came out: bend is the largest curvature
// times the lanes' reach on the side it bends to (at 1 a lane border there
// stands still, beyond it runs backwards); uneven how far apart the two
// readings of s may lie.
struct OCurveFit {
  double bend = 0.0;
  double uneven = 0.0;
};

struct OLaneRef {
  int32_t lane = 0;
  double width = 0.0;  // at that end
};

struct OLane {
  int32_t id = 0;
  int32_t type = 0;  // LaneType row
  double width = 3.5;
  double widthEnd = -1.0;  // 0 or more: one cubic from width to this over the road
  double endWidth = -1.0;
  std::vector<OPoly> widths;  // s from the section start
  double height = 0.0;
  int32_t dir = 1;
  int32_t mark = 0;                // Marking of the outer boundary
  std::vector<MarkSpan> markRuns;  // s from the road start
  double speed = 0.0;              // km/h, 0 none
  int32_t predecessor = 0;
  int32_t successor = 0;
  uint8_t turns = 0;
  bool reversed = false;  // its traffic runs against the way its side has under the road's rule
};

struct ORoad {
  int32_t id = 0;
  std::string name;
  int32_t junction = -1;
  std::vector<OGeometry> planView;
  std::vector<OPoly> elevation;
  double length = 0.0;
  double laneOffsetStart = 0.0;
  double laneOffsetEnd = 0.0;
  std::vector<OPoly> laneOffsets;
  int32_t centreMark = 0;
  std::vector<MarkSpan> centreMarkRuns;  // s from the road start
  std::vector<OPoly> superelevation;
  double speed = 0.0;        // km/h, 0 none
  std::vector<OLane> left;   // ids 1, 2, ... outwards
  std::vector<OLane> right;  // ids -1, -2, ... outwards
  std::vector<int32_t> laneIds;
  OLink predecessor;
  OLink successor;
  std::vector<OSignal> signals;
  std::vector<std::pair<double, double>> tunnels;  // (s, length)
  std::vector<OBarrier> barriers;
  std::vector<std::string> objectTexts;  // whole object elements, each ending in a line feed
  uint32_t mapRoad = 0;
  double sOffset = 0.0;
  bool leftHand = false;  // the road's rule: LHT when set, else RHT
  OPose startPose;
  OPose endPose;
  std::vector<OLaneRef> arrivingAtStart;
  std::vector<OLaneRef> leavingAtStart;
  std::vector<OLaneRef> arrivingAtEnd;
  std::vector<OLaneRef> leavingAtEnd;
};

}  // namespace tarvane
