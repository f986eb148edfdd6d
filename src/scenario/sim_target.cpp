#include "scenario/sim_target.h"

namespace tarvane {

const std::vector<SimTarget>& simTargets() {
  static const std::vector<SimTarget> targets = {
      {"generic", "Any simulator",
       "Standard OpenDRIVE 1.6 and OpenSCENARIO 1.2; no simulator-specific checks.", 6, 2},
      {"esmini", "esmini",
       "OpenDRIVE 1.6, OpenSCENARIO 1.2; checks for what esmini runs differently.", 6, 2},
      {"carla", "CARLA",
       "OpenDRIVE 1.6 (CARLA's standalone map mode), OpenSCENARIO 1.2 for ScenarioRunner; "
       "checks for CARLA's map and traffic needs.",
       6, 2},
  };
  return targets;
}

const SimTarget& findSimTarget(const std::string& id) {
  const auto& targets = simTargets();
  for (const SimTarget& t : targets)
    if (t.id == id) return t;
  return targets.front();
}

}  // namespace tarvane
