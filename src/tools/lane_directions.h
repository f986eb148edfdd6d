#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/network.h"
#include "model/types.h"

namespace tarvane {

// What the mouse is on in the Traffic tool's Directions mode: rewritten by
// every frame's input, read by the overlay of the same frame.
struct DirectionHover {
  int32_t kind = 0;  // 0 nothing, 1 a lane arrow, 2 a movement
  uint32_t node = 0;
  uint32_t road = 0;     // the arm's road, or the movement's from-road
  uint32_t toRoad = 0;   // 0 for a lane arrow
  int32_t lane = -1;     // the arrow's lane, or the movement's from-lane
  uint8_t turn = 0;      // the movement's TurnMask bit; 0 for a lane arrow
  uint8_t allowed = 1;   // the road pair is not banned at the node
  uint8_t arriving = 0;  // the arrow's lane arrives at the node
  uint8_t active = 1;    // the movement is made by its lane
};

// Hover limits in pixels: arrows win from farther away than movements.
inline constexpr float kArrowHoverPixels = 8.0f;
inline constexpr float kMovementHoverPixels = 6.0f;

// Nine world points along one lane of the arm, 0.15 m above the lane: from
// the outer end to the junction when the lane arrives there, else outwards.
// The reach is 12 m, or 0.45 of the road's open length when shorter. Empty
// when the road or its geometry is missing.
std::vector<vec3> laneArrowPath(const Network& network, const GeoCache& cache,
                                const JunctionArm& arm, int32_t lane);

// The smallest distance in pixels from p to a segment of the polyline; a
// segment of squared length up to 1e-6 counts as its first point; 1e9 with
// fewer than two points.
float distanceToPolyline(const std::vector<vec2>& points, vec2 p);

// The filled arrowhead at the polyline's last point: the direction comes
// from the first point walking back that lies more than 3 px away.
struct ArrowHeadShape {
  bool drawn = false;  // false when the points are closer than 0.001 px
  vec2 tip{0.0f};
  vec2 left{0.0f};
  vec2 right{0.0f};
};
ArrowHeadShape arrowHeadShape(const std::vector<vec2>& points, float size);

// "left turn", "straight on", "right turn", "U-turn"; "" for other values up
// to 8 and "turn" above.
const char* turnName(int32_t turn);

// The tooltip line for what the mouse is on; empty when nothing is hovered.
std::string directionTooltip(const DirectionHover& hover);

// The traffic lanes of the road arriving at the node (or leaving it): the
// middle of their width at the road's trimmed end there, 0.3 m up, and
// their direction of travel; false without such lanes or when the road
// does not end at the node.
bool movementEndPoint(const Network& network, const GeoCache& cache, uint32_t road, uint32_t node,
                      bool arriving, vec3& point, vec3& direction);

}  // namespace tarvane
