#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/project.h"
#include "geometry/terrain_change.h"
#include "model/network.h"
#include "model/profile.h"
#include "model/terrain.h"
#include "model/types.h"

namespace tarvane {

// Maps side by side: what joins them across their terrain edges. The
// Project members that lay maps out are declared in project.h.

// A dead-end road at a map's terrain edge, which may continue in the map
// next to it.
struct EdgeRoadEnd {
  uint32_t node = 0;
  uint32_t road = 0;
  uint8_t atStart = 0;  // the node is the road's start a
  vec3 position{0.0f};
  vec2 side{0.0f};  // outward normal of the nearest edge: (-1, 0) low x .. (0, 1) high z
  Profile profile;
  std::string bindWorld;
  uint32_t bindNode = 0;
};

// Distance from a point to the rectangle; 0 inside.
float rectDistance(const PlanRect& rect, vec2 point);

// Nodes within tol of the terrain grid's edge (and no more than tol outside
// it) where exactly one road ends, in node order.
std::vector<EdgeRoadEnd> edgeRoadEnds(const Network& net, float tol);

// Eases every height sample within width of the grid's edge toward the
// neighbour's height at the nearest edge point (smoothstep: the neighbour's
// height on the edge itself, the sample's own at width). The height range
// only widens. The rectangle (in the terrain's frame) covers the samples
// whose height changed.
TerrainChange blendTerrainEdges(Terrain& terrain, const std::vector<ProjectNeighbour>& neighbours,
                                float width);

// The profile for a new road continuing `end`: turned round when the new
// road starts at the bound node and the end's road starts there too, or
// both end there.
Profile boundEndProfile(const EdgeRoadEnd& end, bool startsHere);

}  // namespace tarvane
