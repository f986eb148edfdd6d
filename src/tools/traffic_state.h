#pragma once

#include <cstdint>
#include <vector>

#include "geometry/junction_topology.h"
#include "model/finding.h"
#include "tools/lane_directions.h"

namespace tarvane {

// State of the Traffic tool, its Routes mode and the Traffic Inspector, held by
// the Editor as one member. Map data (directions, bans, routes) lives in the
// map; this keeps only what the interface needs between frames.
struct TrafficState {
  // ---- Lane directions, movements, conflicts and the Traffic Inspector ----
  DirectionHover directionHover;  // lives one frame: the input writes, the overlay reads
  // The lane-flow problems of the whole map and one finding each, same
  // order; rebuilt on first use after Editor::flowStale was set.
  std::vector<LaneFlowIssue> flowIssues;
  std::vector<Finding> flowFindings;
  int32_t flowRebuilds = 0;  // how often the cache was rebuilt

  // ---- Routes mode and the lane graph's plans ----
};

}  // namespace tarvane
