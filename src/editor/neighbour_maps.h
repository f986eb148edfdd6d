#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/project.h"
#include "files/project_layout.h"
#include "geometry/mesh_data.h"
#include "model/types.h"

namespace tarvane {

// The maps around the edited project map, in the edited map's own frame.

inline constexpr float kNeighbourMargin = 250.0f;      // metres around the edited map
inline constexpr float kNeighbourEndTolerance = 1.0f;  // road end distance from the edge
inline constexpr float kBindMatchDistance = 0.5f;   // an own end this near a neighbour's is bound
inline constexpr float kNeighbourLowering = 0.04f;  // keeps the neighbour's ground under the map's
inline constexpr float kNeighbourLift = 0.3f;       // overlay markers above the ground

// A piece of a neighbour's road centre line near the edited map; at least
// two points.
struct NeighbourLine {
  std::string name;
  std::vector<vec3> points;
};

// A neighbour's road end at its terrain edge, offered for binding.
struct NeighbourEnd {
  vec3 position{0.0f};  // in the edited map's frame
  vec2 side{0.0f};      // outward, unit, in the edited map's frame
  std::string file;     // the neighbour's file as the project stores it
  std::string name;
  EdgeRoadEnd end;  // as found in the neighbour's own frame
};

// The neighbour's terrain at every second sample, lowered, cut to the
// margin band around `bounds` and left out over the edited map itself.
void neighbourTerrainMesh(const ProjectNeighbour& neighbour, const PlanRect& bounds,
                          std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices);

// The runs of the neighbour's road centre lines within the margin of
// `bounds`, appended to lines.
void appendNeighbourLines(const ProjectNeighbour& neighbour, const PlanRect& bounds,
                          std::vector<NeighbourLine>& lines);

// The neighbour's road ends at its terrain edge, moved into the edited map's frame.
void appendNeighbourEnds(const ProjectNeighbour& neighbour, std::vector<NeighbourEnd>& ends);

// Whether a neighbour's end lies within the match distance of an own end (plan).
bool endIsBound(vec3 ownEnd, const std::vector<NeighbourEnd>& ends);

// The points an outline edge of that length is drawn through, about every 4 m.
int32_t outlinePointCount(float length);

// Index of the nearest of the screen points within radius pixels; ties keep
// the earlier. Points that did not project are flagged false in visible.
int32_t nearestScreenPoint(const std::vector<vec2>& points, const std::vector<bool>& visible,
                           vec2 at, float radius);

}  // namespace tarvane
