#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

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

}  // namespace tarvane
