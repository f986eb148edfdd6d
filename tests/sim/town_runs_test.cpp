// Every template on seeded towns of many junctions, in each form a map
// takes, and on the shared town of bends, run by our simulator: no actor
// jumps, and no vehicle brakes harder than a car can unless it collides,
// from its first step on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "model/enums.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"
#include "support/scenario_maps.h"
#include "support/town_files.h"

using namespace tarvane;

namespace {

constexpr float kStep = 0.05f;
// A car brakes no harder, m/s^2.
constexpr float kHardestBraking = 10.0f;
// m a standing actor may shift by rounding in one step.
constexpr float kStill = 0.01f;

// Town and template pairs that part for faults of our simulator still
// open, each with why; the rest must hold.
const std::map<std::string, std::string> kOpenFaults = {};

}  // namespace

TEST(TownRuns, EveryTemplateRunsWithoutJumpsOrHardBraking) {
  int32_t placed = 0;
  std::set<std::string> templates;
  for (const NamedTown& town : townsToPlaceOn({1u, 2u, 3u}, {"towns/town-bends.json"})) {
    const ScenarioMap& m = town.map;
    for (int32_t index = 0; index < kScenarioTemplateCount; ++index) {
      Scenario s;
      if (!buildScenario(index, m.net, m.cache, 0, -1, 0.0f, s)) continue;
      const std::string key = town.name + ", " + scenarioTemplate(index).id;
      SCOPED_TRACE(key);
      ++placed;
      templates.insert(scenarioTemplate(index).id);
      // An ego driven from outside goes where its driver takes it.
      if (std::any_of(s.actors.begin(), s.actors.end(),
                      [](const ScenarioActor& a) { return a.control != 0; }))
        continue;
      if (const auto open = kOpenFaults.find(key); open != kOpenFaults.end()) {
        std::cout << "not held, " << key << ": " << open->second << "\n";
        continue;
      }
      const ScenarioRun run = runScenario(m.net, m.cache, s, kStep);
      std::set<int32_t> collided;
      for (const SimContact& c : run.contacts) {
        collided.insert(c.actor);
        collided.insert(c.other);
      }
      for (size_t a = 0; a < s.actors.size(); ++a) {
        // A start its place allows lasts the first step, unless an event
        // of the vehicle's own changes it there.
        bool moved = s.actors[a].kind == kPedestrian || collided.count(int32_t(a)) != 0;
        for (size_t e = 0; e < s.events.size(); ++e)
          moved |= s.events[e].actor == int32_t(a) && run.eventStart[e] >= 0.0f &&
                   run.eventStart[e] <= kStep * 1.5f;
        if (!moved && run.frames.size() > 1) {
          EXPECT_GE(run.frames[1][a].speed, run.frames[0][a].speed - 1e-4f)
              << s.actors[a].name << " is braked in its first step";
        }
        for (size_t f = 1; f < run.frames.size(); ++f) {
          const ActorPose& p = run.frames[f - 1][a];
          const ActorPose& q = run.frames[f][a];
          if (!p.active || !q.active || !p.visible || !q.visible) continue;
          const float step = std::hypot(q.position.x - p.position.x, q.position.z - p.position.z);
          const float allowed =
              2.0f * std::max(std::fabs(p.speed), std::fabs(q.speed)) * kStep + kStill;
          EXPECT_LE(step, allowed) << s.actors[a].name << " at " << float(f) * kStep << " s";
          if (s.actors[a].kind == kPedestrian || collided.count(int32_t(a))) continue;
          EXPECT_LE(std::fabs(p.speed) - std::fabs(q.speed), kHardestBraking * kStep + 1e-3f)
              << s.actors[a].name << " at " << float(f) * kStep << " s";
        }
      }
    }
  }
  // The towns hold most templates somewhere.
  EXPECT_GE(placed, 100);
  EXPECT_GE(templates.size(), 12u);
}
