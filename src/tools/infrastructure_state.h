#pragma once

#include <cstdint>

namespace tarvane {

// Where across the road new barriers go.
enum BarrierPlacement : int32_t {
  PlaceNearestEdge,  // Left or Right edge, by the side of the click
  PlaceBothEdges,    // Left edge, then Right edge
  PlaceLeftEdge,
  PlaceRightEdge,
  PlaceMedian,
  PlaceNearestCurb,  // Left or Right curb, by the side of the click
};
inline constexpr int32_t kBarrierPlacementCount = 6;

// One frame's input of the Piers, Barriers and Tunnels tools
// (tools/ui/infrastructure_input.cpp), read by
// infrastructureToolFrame (editor/infrastructure_tool.h).
struct InfraToolInput {
  bool leftClicked = false;  // pressed this frame
  bool mods = false;         // Shift, Ctrl or Cmd
  bool escape = false;       // no repeat
};

// The options of the Piers, Barriers, Tunnels and Traffic tools, set in their
// panel and read by their viewport input. Kept across documents.
struct InfrastructureState {
  bool pierAtPointer = false;   // a single pier goes where the road was clicked, else on its line
  bool pierFill = false;        // a click on a road fills its raised parts with piers
  float tunnelDiameter = 0.0f;  // 0: the road's width + 2 m
  int32_t barrierType = 0;      // row of the barrier-type table
  int32_t barrierPlacement = PlaceNearestEdge;
  bool barrierWholeRoad = true;  // false: two clicks give the stretch
  float barrierShift = 0.0f;     // inset towards the road's middle, metres
  bool routesMode = false;       // the Traffic tool edits routes instead of directions
};

}  // namespace tarvane
