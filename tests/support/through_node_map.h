#pragma once

// Two streets that pass through one node, placed anywhere: how the curve,
// mesh and export tests check that far from the origin the two still meet
// as they do at it.

#include <cstdint>

#include "model/lane_presets.h"
#include "model/network.h"

namespace tarvane {

// Nodes 1, 2, 3 at (0, 0, 0), (30, 0, 10), (60, 0, 0) moved by `offset`;
// road 10 from node 1 to node 2 and road 11 from node 2 to node 3, both
// two-lane streets. Every coordinate is a whole number of metres, so the
// map has the same shape wherever it lies.
struct ThroughNodeMap {
  Network net;
  uint32_t node = 0;    // node 2, where the roads meet
  uint32_t first = 0;   // road 10, ends at the node
  uint32_t second = 0;  // road 11, starts there

  explicit ThroughNodeMap(vec3 offset) {
    Profile street;
    for (const Profile& p : builtinLanePresets())
      if (p.name == "2-lane street") street = p;
    const uint32_t a = net.addNode(offset + vec3(0.0f, 0.0f, 0.0f));
    node = net.addNode(offset + vec3(30.0f, 0.0f, 10.0f));
    const uint32_t b = net.addNode(offset + vec3(60.0f, 0.0f, 0.0f));
    net.nextId = 10;
    first = net.addRoad(a, node, street);
    second = net.addRoad(node, b, street);
  }
};

}  // namespace tarvane
