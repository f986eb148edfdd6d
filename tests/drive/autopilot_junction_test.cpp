// The headless autopilot through every movement of a junction, in both of
// its modes: the bundled sample's T-junction and a four-arm crossing. A car
// that follows the lanes hits nothing and stays on the road, also where a
// scenario's ego drives on straight through the junction to a dead end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drive/autopilot_run.h"
#include "drive/car_state.h"
#include "files/map_file.h"
#include "geometry/junction_topology.h"
#include "support/autopilot_maps.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

// Metres of lane before and after the node. From a standing start the car
// meets the junction at town speed; mode 1 keeps the limit through any bend
// by design, so a longer run-up would only measure the car's grip.
constexpr float kApproach = 35.0f;
// rad/s a car's yaw may run ahead of its path's turn while its tyres take up
// a change of steering.
constexpr float kYawSlack = 0.05f;

// The lane position kApproach metres from the node on an arm's lane, before
// the node when arriving, past it when leaving.
LanePos armLanePos(const LaneGraph& graph, const JunctionArm& arm, int32_t lane) {
  float s0 = 0.0f;
  float s1 = 0.0f;
  graph.drivableRange(arm.road, s0, s1);
  const float s = arm.atEnd ? std::max(s0, s1 - kApproach) : std::min(s1, s0 + kApproach);
  return LanePos{arm.road, lane, s, 0.0f};
}

std::string movementName(const LaneConnection& c) {
  return "road " + std::to_string(c.fromRoad) + " lane " + std::to_string(c.fromLane) + " > road " +
         std::to_string(c.toRoad) + " lane " + std::to_string(c.toLane);
}

// The outcome when it is not the wanted one, and every finding that hits
// something or leaves the road, one line each.
void collectFaults(const AutopilotRun& run, const std::string& what, bool completes,
                   std::vector<std::string>& faults) {
  if (!run.ok || (completes && !run.completed)) faults.push_back(what + ": " + run.text);
  for (const DriveFinding& f : run.verdict.findings)
    if (f.kind == FindingImpact || f.kind == FindingOffRoad) faults.push_back(what + ": " + f.text);
}

// Every movement in force at the node as a route in both modes, and the
// ego of a scenario from each arriving lane, going on along its lanes (straight
// on where it can) for 30 s.
std::vector<std::string> junctionFaults(const Network& net, const GeoCache& cache, uint32_t node) {
  std::vector<std::string> faults;
  const LaneGraph graph(net, cache);
  const std::vector<JunctionArm> arms = junctionArms(net, cache, node);
  const std::vector<LaneConnection> conns = laneConnections(net, cache, node, false, false);
  EXPECT_FALSE(conns.empty());
  auto armOf = [&](uint32_t road, uint8_t atEnd) {
    for (const JunctionArm& a : arms)
      if (a.road == road && a.atEnd == atEnd) return &a;
    return static_cast<const JunctionArm*>(nullptr);
  };
  for (const LaneConnection& c : conns) {
    const JunctionArm* from = armOf(c.fromRoad, c.fromAtEnd);
    const JunctionArm* to = armOf(c.toRoad, c.toAtEnd);
    if (!from || !to) {
      ADD_FAILURE() << "no arm for " << movementName(c);
      continue;
    }
    for (int32_t mode = 0; mode < 2; ++mode) {
      AutopilotRequest r;
      r.mode = mode;
      r.waypoints = {armLanePos(graph, *from, c.fromLane), armLanePos(graph, *to, c.toLane)};
      collectFaults(runAutopilot(net, cache, r), movementName(c) + ", mode " + std::to_string(mode),
                    true, faults);
    }
  }
  for (const JunctionArm& arm : arms)
    for (int32_t lane : arm.lanesIn)
      for (int32_t mode = 0; mode < 2; ++mode) {
        const LanePos at = armLanePos(graph, arm, lane);
        const Scenario sc =
            pilotScenario({pilotActor("Ego", true, at.road, at.s, 0.0f, lane)}, 30.0f);
        AutopilotRequest r;
        r.mode = mode;
        r.scenario = &sc;
        collectFaults(runAutopilot(net, cache, r),
                      "ego from road " + std::to_string(at.road) + " lane " + std::to_string(lane) +
                          ", mode " + std::to_string(mode),
                      false, faults);
      }
  return faults;
}

TEST(AutopilotJunction, EveryMovementOfTheSampleAndACrossingStaysClear) {
  struct JunctionCase {
    const char* name;
    ScenarioMap* map;
    uint32_t node;
  };
  ScenarioMap sample;
  std::string error;
  ASSERT_TRUE(loadMapFile(sample.net, TARVANE_SOURCE "/resources/samples/t-junction.json", &error))
      << error;
  sample.build();
  uint32_t tNode = 0;
  for (const Node& n : sample.net.nodes)
    if (junctionArms(sample.net, sample.cache, n.id).size() == 3) tNode = n.id;
  ASSERT_NE(tNode, 0u);
  JunctionMap cross = fourArmJunction(ControlPriority);
  const JunctionCase cases[] = {{"the sample's T-junction", &sample, tNode},
                                {"a four-arm crossing", &cross, cross.node}};
  for (const JunctionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> faults = junctionFaults(c.map->net, c.map->cache, c.node);
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
  }
}

// On a street's dead end the way round is a U-turn between the lane centres,
// a few metres across: tighter than the car turns. Such a route is refused
// with its reason, and a route run never arrives off the road.
TEST(AutopilotJunction, ARouteThatTurnsRoundAtATightDeadEndIsRefused) {
  Network net;
  std::string error;
  ASSERT_TRUE(loadMapFile(net, TARVANE_SOURCE "/resources/samples/t-junction.json", &error))
      << error;
  GeoCache cache;
  cache.update(net);
  for (const uint32_t road : {5u, 6u, 7u}) {
    for (const int32_t mode : {0, 1}) {
      SCOPED_TRACE("road " + std::to_string(road) + ", mode " + std::to_string(mode));
      AutopilotRequest r;
      r.mode = mode;
      r.waypoints = {LanePos{road, 1, 60.0f, 0.0f}, LanePos{road, 2, 50.0f, 0.0f}};
      const AutopilotRun run = runAutopilot(net, cache, r);
      EXPECT_FALSE(run.ok);
      EXPECT_EQ(run.text.rfind("The route cannot be driven: it turns round at the dead end", 0), 0u)
          << run.text;
      EXPECT_TRUE(run.samples.empty());
    }
  }
  // Along the same street without turning round, it is driven.
  AutopilotRequest r;
  r.waypoints = {LanePos{5, 1, 60.0f, 0.0f}, LanePos{5, 1, 10.0f, 0.0f}};
  const AutopilotRun run = runAutopilot(net, cache, r);
  EXPECT_TRUE(run.ok) << run.text;
}

// Every movement at every node of both bundled samples, in both modes: the
// car turns no tighter than its steering and its speed allow. In mode 0 it
// keeps within 8 m/s^2 sideways and on the road and junctions, and arrives;
// mode 1 holds the limit through bends by design, so there the tyres' grip
// bounds it. A movement that turns round at a dead end is refused.
TEST(AutopilotJunction, EveryMovementOfBothSamplesMovesAsACarCan) {
  constexpr float kComfortSideAccel = 8.0f;        // m/s^2
  constexpr float kGripSideAccel = 1.65f * 9.81f;  // the front tyres' friction
  const float smallestRadius = kWheelbase / std::tan(kMaxSteer);
  int32_t runs = 0;
  for (const char* sample : {"t-junction", "town-and-motorway"}) {
    Network net;
    std::string error;
    ASSERT_TRUE(loadMapFile(
        net, std::string(TARVANE_SOURCE "/resources/samples/") + sample + ".json", &error))
        << error;
    GeoCache cache;
    cache.update(net);
    const LaneGraph graph(net, cache);
    std::vector<std::string> faults;
    for (const Node& node : net.nodes) {
      if (node.split) continue;
      const std::vector<JunctionArm> arms = junctionArms(net, cache, node.id);
      auto armOf = [&](uint32_t road, uint8_t atEnd) {
        for (const JunctionArm& a : arms)
          if (a.road == road && a.atEnd == atEnd) return &a;
        return static_cast<const JunctionArm*>(nullptr);
      };
      for (const LaneConnection& c : laneConnections(net, cache, node.id, false, false)) {
        const JunctionArm* from = armOf(c.fromRoad, c.fromAtEnd);
        const JunctionArm* to = armOf(c.toRoad, c.toAtEnd);
        if (!from || !to) continue;
        for (int32_t mode = 0; mode < 2; ++mode) {
          const std::string what = std::string(sample) + " node " + std::to_string(node.id) + " " +
                                   movementName(c) + ", mode " + std::to_string(mode);
          AutopilotRequest r;
          r.mode = mode;
          r.waypoints = {armLanePos(graph, *from, c.fromLane), armLanePos(graph, *to, c.toLane)};
          const AutopilotRun run = runAutopilot(net, cache, r);
          ++runs;
          if (!run.ok) {
            if (arms.size() != 1 ||
                run.text.rfind("The route cannot be driven: it turns round at the dead end", 0) !=
                    0)
              faults.push_back(what + ": " + run.text);
            continue;
          }
          if (mode == 0 && run.text != "Arrived at the route's end.")
            faults.push_back(what + ": " + run.text);
          const float sideBound = mode == 0 ? kComfortSideAccel : kGripSideAccel;
          for (const DriveSample& d : run.samples) {
            const float v = std::hypot(d.car.velocity.x, d.car.velocity.z);
            if (std::fabs(d.car.accelSide) > sideBound) {
              faults.push_back(what + ": " + std::to_string(d.car.accelSide) +
                               " m/s^2 sideways at " + std::to_string(d.time) + " s");
              break;
            }
            if (std::fabs(d.car.yawRate) > v / smallestRadius + kYawSlack) {
              faults.push_back(what + ": turns at " + std::to_string(d.car.yawRate) + " rad/s at " +
                               std::to_string(v) + " m/s, " + std::to_string(d.time) + " s");
              break;
            }
          }
        }
      }
    }
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
  }
  EXPECT_GT(runs, 100);
}

}  // namespace
