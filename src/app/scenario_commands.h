#pragma once

#include <string>

#include "scenario/sim_target.h"

namespace tarvane {

class Network;
struct GeoCache;
struct Scenario;

// The map's first scenario of that name, else the template of that id built
// where it fits on the map; false with the reason in error.
bool findOrBuildScenario(const Network& net, const GeoCache& cache, const std::string& name,
                         Scenario& out, std::string* error = nullptr);

// "--run-scenario", "--variants" and "--critical": argv[3] names the scenario.
int runScenarioCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                       const SimTarget& target);
int runVariantsCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                       const SimTarget& target);
int runCriticalCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                       const SimTarget& target);

}  // namespace tarvane
