#pragma once

#include <nlohmann/json_fwd.hpp>

#include "model/finding.h"

namespace tarvane {

class Network;
struct GeoCache;
struct SimTarget;

// One finding as the JSON of "--validate --json".
nlohmann::json findingToJson(const Finding& finding);

// "--validate": the findings as lines or JSON; 1 when the map has errors.
int runValidateCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                       const SimTarget& target);
// "--fix": applies one-click fixes pass by pass and saves argv[3].
int runFixCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                  const SimTarget& target);

}  // namespace tarvane
