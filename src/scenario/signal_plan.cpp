/*
 * Flattens a junction's signal settings into timed steps that give one state per approach road. A
 * node whose program is enabled and has groups goes through programPlan, which picks one signal
 * group per road and reads its state in each stage; other signalled nodes go through phasePlan,
 * which cuts each phase into green, yellow and all-red. Both look only at arms with arriving lanes
 * and drop steps without a positive duration.
 */
#include "scenario/signal_plan.h"

#include <algorithm>

#include "geometry/junction_topology.h"
#include "model/enums.h"

namespace tarvane {

namespace {

constexpr float kDefaultGreen = 25.0f;
constexpr float kDefaultYellow = 3.0f;
constexpr float kDefaultAllRed = 2.0f;

// Step names are written into XML attributes and controller names.
std::string stepName(std::string name) {
  for (char& c : name)
    if (c == '"' || c == '&' || c == '<' || c == '>') c = '_';
  return name;
}

// A road can be covered by several groups while a step holds one state per road, so one group is
// chosen per road first and then looked up in each stage.
std::vector<SignalPlanStep> programPlan(const Network& network, const GeoCache& cache,
                                        const Node& node, const std::vector<JunctionArm>& arms) {
  const std::vector<LaneConnection> conns = laneConnections(network, cache, node.id, false, false);
  const std::vector<SignalGroup>& groups = node.program.groups;
  std::vector<std::pair<uint32_t, int32_t>> served;  // (road, group)
  for (const JunctionArm& arm : arms) {
    if (arm.lanesIn.empty()) continue;
    int32_t best = -1;
    int32_t bestPriority = 0;
    for (const LaneConnection& c : conns) {
      if (c.fromRoad != arm.road) continue;
      for (size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g].covers(c.fromRoad, c.turn)) continue;
        // Straight on outranks other turns, and the strict comparison keeps the first group on a
        // tie. If group 0 covers a road's left turn and group 1 its straight connection, best goes
        // from 0 to 1.
        const int32_t priority = c.turn == TurnStraight ? 2 : 1;
        if (priority > bestPriority) {
          best = int32_t(g);
          bestPriority = priority;
        }
      }
    }
    // A road that no group covers is left out of the states altogether, not listed as red.
    if (best >= 0) served.emplace_back(arm.road, best);
  }
  std::vector<SignalPlanStep> plan;
  for (const SignalStage& stage : node.program.stages) {
    // Written as a negation so that a NaN duration is dropped too.
    if (!(stage.duration > 0.0f)) continue;
    SignalPlanStep step;
    // The number counts kept steps: if stage 0 is skipped, an unnamed stage 1 is called "stage0".
    step.name = stepName(stage.name.empty() ? "stage" + std::to_string(plan.size()) : stage.name);
    step.duration = stage.duration;
    for (const auto& [road, group] : served) {
      const int32_t state =
          group < int32_t(stage.states.size()) ? stage.states[size_t(group)] : SignalRed;
      step.states.emplace_back(road, state);
    }
    plan.push_back(std::move(step));
  }
  return plan;
}

std::vector<SignalPlanStep> phasePlan(const Node& node, const std::vector<JunctionArm>& arms) {
  std::vector<uint32_t> approaches;
  for (const JunctionArm& arm : arms)
    if (!arm.lanesIn.empty()) approaches.push_back(arm.road);
  // A copy, so that the default phases can be added without touching the node.
  std::vector<SignalPhase> phases = node.phases;
  if (phases.empty()) {
    for (uint32_t road : approaches) {
      SignalPhase p;
      p.roads = {road};
      p.green = kDefaultGreen;
      p.yellow = kDefaultYellow;
      p.allRed = kDefaultAllRed;
      phases.push_back(p);
    }
  }
  struct Part {
    const char* name;
    int32_t state;  // of the phase's own roads
  };
  const Part parts[3] = {{"green", SignalGreen}, {"yellow", SignalAmber}, {"allred", SignalRed}};
  std::vector<SignalPlanStep> plan;
  for (size_t p = 0; p < phases.size(); ++p) {
    const SignalPhase& phase = phases[p];
    const float times[3] = {phase.green, phase.yellow, phase.allRed};
    for (int32_t k = 0; k < 3; ++k) {
      if (!(times[k] > 0.0f)) continue;
      SignalPlanStep step;
      step.name = "phase" + std::to_string(p) + "_" + parts[k].name;
      step.duration = times[k];
      for (uint32_t road : approaches) {
        const bool own =
            std::find(phase.roads.begin(), phase.roads.end(), road) != phase.roads.end();
        step.states.emplace_back(road, own ? parts[k].state : SignalRed);
      }
      plan.push_back(std::move(step));
    }
  }
  return plan;
}

}  // namespace

std::vector<SignalPlanStep> junctionSignalPlan(const Network& network, const GeoCache& cache,
                                               uint32_t nodeId) {
  if (!network.hasSignals(nodeId)) return {};
  // The dereference relies on hasSignals being false for an id without a node.
  const Node& node = *network.findNode(nodeId);
  const std::vector<JunctionArm> arms = junctionArms(network, cache, nodeId);
  if (node.program.enabled && !node.program.groups.empty())
    return programPlan(network, cache, node, arms);
  return phasePlan(node, arms);
}

}  // namespace tarvane
