#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/scenario_sim.h"

namespace tarvane {

// A scenario running around the driven ego; all empty or -1 when none runs.
// Per document.
struct ScenarioDriveState {
  std::unique_ptr<ScenarioSim> sim;
  std::shared_ptr<ScenarioRun> record;  // steps of 0.05 s until the recording ends
  int32_t scenario = -1;                // the map's scenario being driven
  int32_t ego = -1;                     // its actor the car drives
  bool over = false;                    // the recording reached its end
  float recordUntil = 0.0f;             // s: the duration, at most the simulator's longest run
  float accumulator = 0.0f;             // driving time not yet handed to the simulator
  double lastJudging = 0.0;             // interface time of the last judging
  // The verdict of the last finished scenario drive.
  std::vector<CriterionResult> lastResults;
  std::string lastName;
};

}  // namespace tarvane
