#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

// One timed step of a junction's cyclic signal plan.
struct SignalPlanStep {
  std::string name;
  float duration = 0.0f;                             // seconds
  std::vector<std::pair<uint32_t, int32_t>> states;  // (approach road, SignalState)
};

// The node's plan in cycle order, from its enabled signal program or else
// its simple phases (one per approach road when it has none); empty when
// the node has no signals.
std::vector<SignalPlanStep> junctionSignalPlan(const Network& network, const GeoCache& cache,
                                               uint32_t node);

}  // namespace tarvane
