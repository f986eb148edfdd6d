#pragma once

#include <cstdint>
#include <vector>

#include "model/network.h"

namespace tarvane {

// Edits read the tables themselves: a topology index current on this thread
// would not see the edit's own changes.

// Road ends at the node; a loop road counts twice.
inline int32_t liveDegree(const Network& net, uint32_t node) {
  int32_t n = 0;
  for (const Road& r : net.roads) n += (r.a == node) + (r.b == node);
  return n;
}

// Roads with an end at the node, in roads order; a loop road once.
inline std::vector<uint32_t> liveRoadsAt(const Network& net, uint32_t node) {
  std::vector<uint32_t> out;
  for (const Road& r : net.roads)
    if (r.a == node || r.b == node) out.push_back(r.id);
  return out;
}

}  // namespace tarvane
