#pragma once

#include <glm/vec4.hpp>
#include <vector>

#include "geometry/lane_graph.h"
#include "model/types.h"
#include "render/line_mesh.h"

namespace tarvane {

// One ribbon laid on the road: its centre points, the half width at each
// (the last one holds for every later point), a fill and an edge colour.
struct GuidanceStrip {
  std::vector<vec3> points;
  std::vector<float> halfWidths;
  glm::vec4 fill{0.0f};
  glm::vec4 edge{0.0f};
};

struct GuidanceColours {
  glm::vec4 fill{0.0f};
  glm::vec4 edge{0.0f};
};

// lane: the car's lane and its ways on; route: the route ahead; other: the
// lane and ways on beside a followed route; warning: against the lane, or a
// lane that ends with nowhere to go.
struct GuidancePalette {
  GuidanceColours lane, route, other, warning;
};

// The light Linework palette when the Linework look is on without the
// Semantic look; the default colours otherwise, with lighter fills on the
// dark Linework paper.
GuidancePalette guidancePalette(bool linework, bool semantic, bool darkLinework);

// Appends the strip when it has at least two points.
void addGuidanceStrip(std::vector<GuidanceStrip>& list, std::vector<vec3> points,
                      std::vector<float> halfWidths, glm::vec4 fill, glm::vec4 edge);
// Along one lane from s0 to s1, 2 m apart, 0.06 m up; half width
// max(0.4, lane width / 2 - 0.15).
void addLaneStrip(std::vector<GuidanceStrip>& list, const LaneGraph& graph, const LaneState& lane,
                  float s0, float s1, glm::vec4 fill, glm::vec4 edge);
// Through the junction curve of a step and length metres on along its lane.
void addJunctionWayStrip(std::vector<GuidanceStrip>& list, const LaneGraph& graph,
                         const LaneStep& step, float length, glm::vec4 fill, glm::vec4 edge);
// One lengthwise band of the strip, from and to in -1..1 across it.
void appendRibbonBand(LineMesh& mesh, const GuidanceStrip& strip, float from, float to,
                      glm::vec4 colour);
// Each strip as its fill between two edges 0.16 m wide (narrower on thin strips).
void appendGuidanceRibbons(LineMesh& mesh, const std::vector<GuidanceStrip>& strips);

}  // namespace tarvane
