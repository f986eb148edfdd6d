#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/finding.h"

namespace tarvane {

class Network;
struct GeoCache;

// A simulator an export can be aimed at, with the OpenDRIVE 1.x and
// OpenSCENARIO 1.x minor versions it expects.
struct SimTarget {
  std::string id;  // the key of "--simulator" and of the export popup
  std::string name;
  std::string description;
  int32_t odrMinor = 6;
  int32_t oscMinor = 2;
};

// The targets in their fixed order; the first, "generic", is the default.
const std::vector<SimTarget>& simTargets();
// The target whose id equals the text exactly (case-sensitive); the first
// target for an empty or unknown id.
const SimTarget& findSimTarget(const std::string& id);
// Appends the target's findings about what that simulator runs differently;
// none for "generic" or an unknown id. The cache is not read.
void simTargetFindings(const Network& network, const GeoCache& cache, const std::string& id,
                       ValidationReport& report);

}  // namespace tarvane
