#pragma once

// An Editor driving on the 2,000-road street grid for the drive benchmarks:
// the ground grid resized to cover the streets, a route of five waypoints
// with navigation on, the car started at the first one with W held, and
// one frame (it builds the lane graph) already run at time 1 s.

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "drive/drive_session.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/grid_map.h"
#include "geometry/lane_position.h"

namespace tarvane {

// W held, at time 1 s: the first frame's input; the benchmarks move its clock on.
inline DriveFrameInput gridDriveInput() {
  DriveFrameInput input;
  input.held = {kDriveKeyW};
  input.timer = 1.0;
  input.now = 1.0;
  return input;
}

inline std::unique_ptr<Editor> gridDriveEditor() {
  auto editor = std::make_unique<Editor>(nullptr);
  editor->network = gridMap();
  Network& net = editor->network;
  vec2 lo(1e9f), hi(-1e9f);
  for (const Node& node : net.nodes) {
    lo = glm::min(lo, vec2(node.pos.x, node.pos.z));
    hi = glm::max(hi, vec2(node.pos.x, node.pos.z));
  }
  net.terrain.originX = lo.x - 50.0f;
  net.terrain.originZ = lo.y - 50.0f;
  net.terrain.resize(hi.x - lo.x + 100.0f, hi.y - lo.y + 100.0f);
  std::mt19937 rng(20240611u);
  Route route;
  route.name = "Route";
  for (int32_t w = 0; w < 5; ++w) {
    const Road& road = net.roads[rng() % net.roads.size()];
    route.points.push_back({road.id, int32_t(1 + rng() % 2), kGridSpacing / 3.0f, 0.0f});
  }
  net.routes = {route};
  editor->navRouteIndex = 0;
  editor->geoCache.gpuUpload = false;
  editor->geoCache.allDirty = true;
  updateGeometry(*editor, false);
  vec3 start, dir;
  lanePositionToWorld(net, editor->geoCache, route.points[0], start, &dir);
  editor->startDrive(start, std::atan2(dir.x, -dir.z), 8.0f);
  driveFrame(*editor, 1.0f / 60.0f, gridDriveInput());
  return editor;
}

}  // namespace tarvane
