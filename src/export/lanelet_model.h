#pragma once

#include <cstdint>
#include <vector>

#include "export/lanelet_lanes.h"
#include "model/types.h"

namespace tarvane {

class Network;
struct GeoCache;

// The lane-level view of a map that the Lanelet2 and CommonRoad writers
// write: every lanelet lane of a road lies between two boundary lines sampled
// once per road and shared with its neighbours; every lane connection through
// a junction is a lanelet of its own. Map coordinates (x east, y up, z south).

// One lane boundary of one road, in the order of increasing s.
struct LaneletBoundary {
  std::vector<vec3> points;
  int32_t mark = 0;         // Marking; None past the profile's list
  bool roadBorder = false;  // exactly one of the two lanes beside it is a lanelet lane
};

struct Lanelet {
  std::vector<vec3> left;   // in the driving direction, first point at the start
  std::vector<vec3> right;  // as many points as left
  uint32_t road = 0;        // for a junction lanelet the road it comes from
  uint32_t node = 0;        // 0 on a road, else the junction node
  int32_t lane = -1;        // profile lane (the from-lane in a junction)
  int32_t type = 0;         // LaneType row
  float speed = 0.0f;       // km/h, 0 for none
  int32_t leftMark = 0;     // Marking (None in junctions)
  int32_t rightMark = 0;
  int32_t leftBoundary = -1;  // LaneletBoundary index; -1 in junctions
  int32_t rightBoundary = -1;
  bool leftReversed = false;  // the bound is the boundary's points reversed
  bool rightReversed = false;
  uint8_t turn = 0;  // TurnMask bit of a junction lanelet, 0 on roads
  std::vector<int32_t> successors;
  std::vector<int32_t> predecessors;
  int32_t leftNeighbour = -1;
  int32_t rightNeighbour = -1;
  bool leftSameDirection = true;
  bool rightSameDirection = true;
};

// Road lanelets first (road order, then profile order), then junction
// lanelets (node order, then connection order). The boundaries of one road
// are contiguous.
struct LaneletModel {
  std::vector<LaneletBoundary> boundaries;
  std::vector<Lanelet> lanelets;
};

// Builds the model afresh; never fails (roads without geometry or under
// 0.5 m of usable length and connections that cannot be placed add nothing).
LaneletModel buildLaneletModel(const Network& network, const GeoCache& cache,
                               bool includeSidewalks);

// The edge points of a lane where its road meets a junction, left first for
// the direction of travel: atEnd names the road end at the junction, fromSide
// whether travel leaves the road into the junction (else enters the road).
// False when the road or its geometry is missing.
bool junctionBorderPoints(const Network& network, const GeoCache& cache, uint32_t road,
                          int32_t lane, bool atEnd, bool fromSide, vec3& left, vec3& right);

}  // namespace tarvane
