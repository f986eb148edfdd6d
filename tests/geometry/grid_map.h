#pragma once

// The generated street grid the geometry benchmarks run on.

#include <vector>

#include "model/lane_presets.h"
#include "model/network.h"

namespace tarvane {

inline constexpr int32_t kGridRoads = 2000;
inline constexpr float kGridSpacing = 60.0f;

// A street grid of 32 rows by 33 columns of nodes, roads added row by row
// until there are 2,000: crossroads inside, T junctions along the edges.
inline Network gridMap() {
  Network net;
  Profile street;
  for (const Profile& p : builtinLanePresets())
    if (p.name == "2-lane street") street = p;
  const int32_t rows = 32;
  const int32_t cols = 33;
  std::vector<uint32_t> ids;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      ids.push_back(net.addNode(vec3(float(c) * kGridSpacing, 0.0f, float(r) * kGridSpacing)));
  for (int32_t r = 0; r < rows && int32_t(net.roads.size()) < kGridRoads; ++r) {
    for (int32_t c = 0; c < cols && int32_t(net.roads.size()) < kGridRoads; ++c) {
      const uint32_t here = ids[size_t(r * cols + c)];
      if (c + 1 < cols) net.addRoad(here, ids[size_t(r * cols + c + 1)], street);
      if (r + 1 < rows && int32_t(net.roads.size()) < kGridRoads)
        net.addRoad(here, ids[size_t((r + 1) * cols + c)], street);
    }
  }
  return net;
}

}  // namespace tarvane
