#pragma once

#include <cstdint>

namespace tarvane {

enum EditorMode : int32_t { ModeView = 0, ModeEdit = 1, ModeProject = 2 };

// The active tool, 0 to 12; kNoTool stands for none.
enum Tool : int32_t {
  ToolSelect,
  ToolRoads,
  ToolLanes,
  ToolPiers,
  ToolBarriers,
  ToolTunnels,
  ToolTraffic,
  ToolScenarios,
  ToolProp,
  ToolTerrain,
  ToolWater,
  ToolFoliage,
  ToolDelete,
};
inline constexpr int32_t kNoTool = 13;

enum RoadsMode : int32_t { RoadsDraw, RoadsDecals, RoadsSigns };

// Requests to the shell, read by the main loop after each update.
enum EditorRequest : int32_t {
  RequestNone = 0,
  RequestStartScreen = 1,
  RequestAbout = 2,
  RequestQuit = 3,
  RequestOpen = 4,
  RequestNewMap = 5,
  RequestNewProject = 6,
};

}  // namespace tarvane
