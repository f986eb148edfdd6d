#pragma once

#include <string>
#include <vector>

#include "model/network.h"
#include "model/scenario.h"

namespace tarvane {

// What is inconsistent in the scenario against the map, as messages in a
// fixed order (actors, the ego, events, parameters, bindings); empty when it
// is consistent. Changes nothing.
std::vector<std::string> checkScenario(const Network& network, const Scenario& scenario);

}  // namespace tarvane
