#pragma once

#include <string>

#include "model/scenario.h"

namespace tarvane {

// The scenario as compact JSON text (no white space, keys in byte order,
// non-ASCII as it is). Two scenarios count as equal exactly when their texts
// are. Text that is not UTF-8 comes out as U+FFFD rather than failing.
std::string scenarioToJsonText(const Scenario& scenario);

}  // namespace tarvane
