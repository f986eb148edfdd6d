#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

// The movements traffic makes through a node, derived on demand from the map
// and the geometry cache and never stored. Roads without geometry in the
// cache take no part. Turn bits are TurnMask (model/enums.h).

// A roundabout's mouths on its ring, as the OpenDRIVE export lays them out
// and the arms' setbacks make room for: half the arm's width and the
// clearance either side of it, narrowed where two mouths would come closer
// than the gap (radians), to no less than the share.
constexpr double kRingMouthClearance = 3.0;
constexpr double kRingMouthGap = 0.08;
constexpr double kLeastRingMouthShare = 0.05;

// One road end at a node.
struct JunctionArm {
  uint32_t road = 0;
  uint8_t atEnd = 0;  // 0: the road starts at the node, 1: it ends there
  float s = 0.0f;     // where the junction area begins along the road
  vec3 position{0.0f};
  vec3 heading{1.0f, 0.0f, 0.0f};  // unit, horizontal, travel into the node
  // Travel into the node along the road's plan next to it, whatever its
  // cross-section trims off: whether a turn doubles back reads it, so that a
  // plan and its driving-side swap make the same turns. Zero: heading.
  vec3 planHeading{0.0f};
  vec3 side{0.0f};  // the curve frame's lateral axis at s
  // Drivable profile lanes arriving at and leaving the node, each from the
  // driver's left (0) to right.
  std::vector<int32_t> lanesIn;
  std::vector<int32_t> lanesOut;
};

// One movement from a lane to a lane through a node.
struct LaneConnection {
  uint32_t fromRoad = 0;
  uint32_t toRoad = 0;
  int32_t fromLane = 0;
  int32_t toLane = 0;
  uint8_t fromAtEnd = 0;
  uint8_t toAtEnd = 0;  // 1: travel on the leaving road runs against its direction
  uint8_t turn = 0;     // one TurnMask bit
  uint8_t active = 0;   // traffic uses it: not banned and chosen by the lane turns
  uint8_t allowed = 0;  // the road pair is not banned at the node
  std::vector<vec3> curve;
};

// A stored lane link names the same lanes as the connection.
inline bool sameLink(const LaneLink& l, const LaneConnection& c) {
  return l.fromRoad == c.fromRoad && l.toRoad == c.toRoad && l.fromLane == c.fromLane &&
         l.toLane == c.toLane;
}

enum LaneConflictKind : int32_t { ConflictCrossing, ConflictMerge, ConflictDiverge };

// Where two connections of one list cross, merge or diverge.
struct LaneConflict {
  vec3 position{0.0f};
  int32_t first = 0;  // indices into the examined list, first < second
  int32_t second = 0;
  int32_t kind = ConflictCrossing;
};

// A lane-direction problem at a node.
struct LaneFlowIssue {
  uint32_t node = 0;
  uint32_t road = 0;
  int32_t lane = -1;  // profile lane index; -1 the road as a whole
  vec3 position{0.0f};
  std::string message;
};

// The node's arms in the order of Network::roadsAtNode; a road with both
// ends at the node gives its start arm first.
std::vector<JunctionArm> junctionArms(const Network& network, const GeoCache& cache, uint32_t node);
// The same into the first entries of `arms`, which grows when it must and
// keeps the rest, so that lane lists keep their room from node to node;
// returns how many.
size_t fillJunctionArms(const Network& network, const GeoCache& cache, uint32_t node,
                        std::vector<JunctionArm>& arms);
// The arm of the road's start (atEnd false) or end, from its geometry;
// the second form fills `arm`, whose lane lists keep their room.
JunctionArm junctionArm(const Road& road, const RoadGeo& geo, bool atEnd);
void junctionArm(const Road& road, const RoadGeo& geo, bool atEnd, JunctionArm& arm);

// The stretch a split node's connecting road takes from the end of an arm
// that is not the node's trunk when the map is written as OpenDRIVE: a
// share of the road's curve, 6 m at most; 0 at any other node end.
float splitEndTrim(const Network& network, uint32_t node, uint32_t road, float curveLength);

// One TurnMask bit for arriving with `heading` and leaving along `leaving`
// (plan directions). A change of exactly 30 degrees is a turn and one of
// exactly 155 degrees is not a U-turn; sameArm always gives a U-turn.
uint8_t classifyTurn(vec3 heading, vec3 leaving, bool sameArm);

// The TurnMask of each entry of arms[arm].lanesIn, in that order.
std::vector<uint8_t> laneTurnAssignment(const Network& network, const Node& node,
                                        std::span<const JunctionArm> arms, int32_t arm);
// The TurnMask of one lane arriving at the node; 0 when it does not arrive there.
uint8_t laneTurnMask(const Network& network, const GeoCache& cache, uint32_t node, uint32_t road,
                     int32_t lane);

// Where the lane's centre meets the junction area, 5 cm above the surface;
// the arm's position when the road or its geometry is missing.
vec3 armLanePoint(const Network& network, const GeoCache& cache, const JunctionArm& arm,
                  int32_t lane);

// armLanePoint for many lanes of the same arms: each arm's boundaries are
// worked out once, however many of its lanes are asked for.
class ArmLanePoints {
 public:
  ArmLanePoints(const Network& network, const GeoCache& cache, std::span<const JunctionArm> arms);
  vec3 at(size_t arm, int32_t lane);

 private:
  const Network& network_;
  const GeoCache& cache_;
  std::span<const JunctionArm> arms_;
  std::vector<std::vector<float>> bounds_;
};

// A connection's curve: 21 Bezier points (evenly along the straight line
// where the two lane ends meet or nearly do), or on a roundabout 27 points
// circling the node (counter-clockwise seen from above where traffic keeps
// right, clockwise where it keeps left).
std::vector<vec3> junctionCurve(const Node& node, bool roundabout, vec3 fromPoint, vec3 fromHeading,
                                vec3 toPoint, vec3 leaving, bool leftHand);

// The most road ends one junction takes. A node with more is no junction
// traffic can be led through: its movements, their pairs and its lane flow
// are not worked out (they grow with the square of its ends and beyond), and
// the validator reports it instead.
constexpr size_t kMaxJunctionArms = 16;

// The node's movements: in force only, or with banned and unassigned ones
// (withInactive). automaticOnly ignores the node's manual links. Ordered by
// from-arm, to-arm, then arriving lane; empty for a split, a missing node or
// one of more than kMaxJunctionArms arms.
// Without withCurves every curve is left empty, for readers of the lanes
// alone: the curves are most of the work.
std::vector<LaneConnection> laneConnections(const Network& network, const GeoCache& cache,
                                            uint32_t node, bool withInactive, bool automaticOnly,
                                            bool withCurves = true);
// The same for a node whose arms (junctionArms) are known already.
std::vector<LaneConnection> laneConnections(const Network& network, const GeoCache& cache,
                                            const Node& node, std::span<const JunctionArm> arms,
                                            bool withInactive, bool automaticOnly,
                                            bool withCurves = true);
// The automatic movements in force as links, in the same order.
std::vector<LaneLink> automaticLaneLinks(const Network& network, const GeoCache& cache,
                                         uint32_t node);

// Diverges and merges of connections sharing a lane, and plan crossings of
// curves from different roads (their first and last segments left out).
std::vector<LaneConflict> findConflicts(const std::vector<LaneConnection>& connections);

// The rule in force for traffic arriving on the road: 0 none, 1 priority,
// 2 give way, 3 stop.
int32_t resolveApproachRule(const Network& network, const GeoCache& cache, uint32_t node,
                            uint32_t road);

// Lane-direction problems of one node, or of every node when node is 0.
std::vector<LaneFlowIssue> laneFlowIssues(const Network& network, const GeoCache& cache,
                                          uint32_t node);
// The same for one node whose arms (junctionArms) are known already.
std::vector<LaneFlowIssue> laneFlowIssues(const Network& network, const GeoCache& cache,
                                          const Node& node, const std::vector<JunctionArm>& arms);

// "road " and the id: how messages name a road.
std::string roadLabel(uint32_t road);

}  // namespace tarvane
