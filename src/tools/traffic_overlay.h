#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/junction_topology.h"
#include "model/profile.h"
#include "model/types.h"

namespace tarvane {

// The lane type's tint, packed RGBA (red in the low byte) with this alpha.
uint32_t laneTypeColour(int32_t type, int32_t alpha);

// "Lane 2 Driving" for a drivable lane, else the type's name alone.
std::string laneLabel(const Profile& profile, int32_t lane);

// Where a lane begins or ends along a road whose profile varies.
struct LaneChangeMark {
  int32_t lane = 0;
  float s = 0.0f;
  bool ends = true;
  std::string text;  // "Lane 2 ends (merges into lane 1)"
};

// The marks along the drivable range setbackA .. length - setbackB, in 1 m
// steps: a lane is present where it is wider than half its nominal width.
// Empty for a profile that does not vary.
std::vector<LaneChangeMark> laneChangeMarks(const Profile& profile, float length, float setbackA,
                                            float setbackB);

// The points of one turn bit's arrow at P, h the heading into the node.
std::vector<vec3> turnArrowPoints(vec3 p, vec3 h, int32_t bit);

// "2 lanes split here; 2 lanes merge here"; empty when both counts are 0.
std::string splitLabel(int32_t splitting, int32_t merging);

// A movement through one of the selected road's end nodes.
struct RoadMovement {
  std::vector<vec3> points;  // the connection's curve lifted 0.1 m
  bool leaving = false;      // it starts on the road; else it ends there
};

// The active connections among links that start or end on the road.
std::vector<RoadMovement> roadMovements(const std::vector<LaneConnection>& links, uint32_t road);

}  // namespace tarvane

namespace tarvane {

struct Country;

// The speed disc of one driving direction of a road at s: the mean lane
// centre t of its drivable lanes and their highest limit, in the country's
// unit rounded half away from zero. False without such a lane or a limit.
bool speedDisc(const Profile& profile, float s, int32_t dir, const Country& country, float& t,
               int32_t& value);

}  // namespace tarvane

namespace tarvane {

// What the selected junction's label sums up.
struct JunctionSummary {
  uint32_t node = 0;
  int32_t control = 0;  // JunctionControl
  int32_t arms = 0;
  int32_t connections = 0;  // active lane connections
  bool linksByHand = false;
  int32_t crossings = 0, merges = 0, diverges = 0;
  int32_t phases = 0;                   // the node's signal phases
  std::vector<uint32_t> priorityRoads;  // arms whose approach resolves to Priority
};

// The label's lines, joined by line breaks.
std::string junctionSummaryText(const JunctionSummary& s);

}  // namespace tarvane
