#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/junction_topology.h"
#include "geometry/lane_graph.h"
#include "model/finding.h"
#include "tools/lane_directions.h"
#include "tools/routes_tool.h"

namespace tarvane {

// One frame's input of the Traffic tool's Directions mode
// (tools/ui/directions_overlay.cpp), read by
// directionToolFrame (editor/traffic.h).
struct DirectionInput {
  bool leftClicked = false;  // pressed this frame
  bool alt = false;
};

// State of the Traffic tool, its Routes mode and the Traffic Inspector, held by
// the Editor as one member. Map data (directions, bans, routes) lives in the
// map; this keeps only what the interface needs between frames. Per document.
struct TrafficState {
  // The Traffic tool's chosen roads and nodes; empty until that tool fills them.
  std::vector<uint32_t> roads;
  std::vector<uint32_t> nodes;

  // ---- Lane directions, movements, conflicts and the Traffic Inspector ----
  DirectionHover directionHover;  // lives one frame: the input writes, the overlay reads
  // The lane-flow problems of the whole map and one finding each, same
  // order; rebuilt on first use after Editor::flowStale was set.
  std::vector<LaneFlowIssue> flowIssues;
  std::vector<Finding> flowFindings;
  int32_t flowRebuilds = 0;  // how often the cache was rebuilt

  // ---- Routes mode and the lane graph's plans ----
  // The graph of the map version cachedLaneGraphVersion; replaced, never edited.
  std::unique_ptr<LaneGraph> cachedLaneGraph;
  int32_t cachedLaneGraphVersion = -1;
  std::vector<RoutePlan> routePlans;  // one per map route, in the map's order
  std::string routePlansKey;          // the edit counter, "#", the routes' key
  int32_t routePlanRuns = 0;          // times the plans were made
  int32_t selectedRoute = -1;
  int32_t selectedWaypoint = -1;  // of the selected route
  RouteHover routeHover;          // what the mouse is on, written every frame
};

}  // namespace tarvane
