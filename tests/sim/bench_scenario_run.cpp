// A 30 s run on the generated street grid of 2k to 30k roads (the argument)
// with two routed actors and 400 background vehicles, judge included, with
// the actors driving from the start or waiting half the run; steps of an ego
// driven from outside; and
// the variants of an NCAP test on the straight road. Run by hand:
// tarvane_sim_bench

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "../geometry/grid_map.h"
#include "model/enums.h"
#include "scenario/scenario_templates.h"
#include "sim/scenario_sim.h"
#include "support/scenario_maps.h"

using namespace tarvane;

namespace {

struct GridFixture {
  Network net;
  GeoCache cache;

  explicit GridFixture(int32_t roads) : net(gridMap(roads)) {
    cache.gpuUpload = false;
    cache.update(net);
  }
};

// One fixture per size, built on first use and kept.
const GridFixture& grid(int64_t roads) {
  static std::map<int64_t, std::unique_ptr<GridFixture>> fixtures;
  std::unique_ptr<GridFixture>& f = fixtures[roads];
  if (!f) f = std::make_unique<GridFixture>(int32_t(roads));
  return *f;
}

// Lane 1 of the first road runs along it; routes cross the grid corner to corner.
Scenario crossingScenario(const Network& net) {
  Scenario sc;
  sc.duration = 30.0f;
  sc.traffic.vehicles = 400;
  const uint32_t first = net.roads.front().id;
  const uint32_t last = net.roads.back().id;
  for (int32_t i = 0; i < 2; ++i) {
    ScenarioActor a;
    a.name = i == 0 ? "Ego" : "Other";
    a.ego = i == 0;
    a.road = i == 0 ? first : last;
    a.lane = 1;
    a.s = 10.0f;
    a.speed = 12.0f;
    a.route = {{i == 0 ? last : first, 1, 20.0f, 0.0f}};
    sc.actors.push_back(a);
  }
  ScenarioCriterion c;
  sc.criteria = {c};
  return sc;
}

void BM_GridRun30s(benchmark::State& state) {
  const GridFixture& g = grid(state.range(0));
  const Scenario sc = crossingScenario(g.net);
  for (auto _ : state) {
    ScenarioRun run = runScenario(g.net, g.cache, sc, 0.05f);
    benchmark::DoNotOptimize(run.frames.size());
  }
  state.counters["steps/s"] =
      benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridRun30s)->Arg(kGridRoads)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The same crossing, but both actors wait 15 s before they set off: while
// they stand, their re-plans ask what they asked before.
void BM_GridRunWaiting30s(benchmark::State& state) {
  const GridFixture& g = grid(state.range(0));
  Scenario sc = crossingScenario(g.net);
  for (int32_t i = 0; i < 2; ++i) {
    sc.actors[size_t(i)].speed = 0.0f;
    ScenarioEvent go;
    go.actor = i;
    ScenarioCondition when;
    when.kind = kTriggerAtTime;
    when.value = 15.0f;
    go.when = {when};
    go.action = kActionChangeSpeed;
    go.target = 12.0f;
    sc.events.push_back(go);
  }
  for (auto _ : state) {
    ScenarioRun run = runScenario(g.net, g.cache, sc, 0.05f);
    benchmark::DoNotOptimize(run.frames.size());
  }
  state.counters["steps/s"] =
      benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridRunWaiting30s)
    ->Arg(kGridRoads)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

// 600 steps of an ego driven from outside along the grid's first street,
// as a live drive or an autopilot run feeds it: each pose is placed on the
// lane under it.
void BM_GridExternalEgo600Steps(benchmark::State& state) {
  const GridFixture& g = grid(state.range(0));
  Scenario sc = crossingScenario(g.net);
  sc.actors.resize(1);
  sc.actors[0].route.clear();
  sc.traffic.vehicles = 0;
  const RoadGeo* first = g.cache.findRoad(g.net.roads.front().id);
  for (auto _ : state) {
    ScenarioSim sim(g.net, g.cache, sc);
    ExternalPose ego;
    ego.pose.direction = vec3(1.0f, 0.0f, 0.0f);
    ego.pose.speed = 10.0f;
    for (int32_t i = 0; i < 600; ++i) {
      ego.pose.position = first->curve.pointAt(float(i % 50), 1.75f, 0.0f);
      sim.step(0.05f, {ego});
    }
    benchmark::DoNotOptimize(sim.actorPoses()[0].road);
  }
  state.counters["steps/s"] =
      benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridExternalEgo600Steps)
    ->Arg(kGridRoads)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

void BM_CcrsVariants(benchmark::State& state) {
  StraightRoadMap m = straightRoadMap();
  int32_t index = -1;
  findScenarioTemplate("ncap-ccrs", index);
  Scenario sc;
  buildScenario(index, m.net, m.cache, 0, -1, 0.0f, sc);
  for (auto _ : state) benchmark::DoNotOptimize(runVariants(m.net, m.cache, sc, 3, 1, 500).size());
}
BENCHMARK(BM_CcrsVariants)->Unit(benchmark::kMillisecond);

}  // namespace
