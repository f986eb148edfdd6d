#pragma once

#include <string>

#include "model/network.h"
#include "model/scenario.h"

namespace tarvane {

// The global EnvironmentAction that sets the scenario's date, time of day,
// weather and road surface at the start, as XML at the given depth (levels of
// two blanks). The sun stands where it does at the map's georeference, or at
// 48.2 N 16.37 E without one; its light attribute follows the current
// OpenSCENARIO minor version.
std::string environmentAction(const Network& network, const ScenarioEnvironment& environment,
                              int depth);

// "YYYY-MM-DDThh:mm:ss" of a date and a fractional hour, the time held to
// 00:00:00 .. 23:59:59.
std::string environmentDateTime(const ScenarioEnvironment& environment);

}  // namespace tarvane
