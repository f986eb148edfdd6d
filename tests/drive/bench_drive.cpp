// The drive world on the 2,000-road street grid (its terrain resized to
// cover it): building the world, and physics steps of 1/120 s for a car
// driving along one of its streets. Run by hand: tarvane_drive_bench.

#include <benchmark/benchmark.h>

#include "drive/car_physics.h"
#include "drive/drive_world.h"
#include "grid_drive_map.h"

using namespace tarvane;

namespace {

void BM_BuildDriveWorld(benchmark::State& state) {
  DriveMap& map = gridDriveMap();
  for (auto _ : state) {
    buildDriveWorld(&map.net, &map.geo);
    benchmark::DoNotOptimize(driveWorld().groundTris.data());
  }
  state.counters["ground triangles"] = double(driveWorld().groundTris.size());
  clearDriveWorld();
}
BENCHMARK(BM_BuildDriveWorld)->Unit(benchmark::kMillisecond);

// Along the street of row 10 (z = 600) through its crossroads, at up to
// 14 m/s; back to the start near the grid's end.
void BM_StepCarOnStreet(benchmark::State& state) {
  DriveMap& map = gridDriveMap();
  buildDriveWorld(&map.net, &map.geo);
  const vec3 start(30.0f, 0.0f, 10.0f * kGridSpacing + 1.75f);
  const float east = 1.57079633f;
  CarState car;
  placeCar(car, start, east);
  uint32_t random = 0x9e3779b9u;
  NoFx fx;
  DriveInput input;
  int64_t restarts = 0;
  for (auto _ : state) {
    input.throttle = std::hypot(car.velocity.x, car.velocity.z) < 14.0f;
    setDriveWorldCar(&car);
    stepCar(car, 1.0f / 120.0f, input, false, random, fx);
    if (car.position.x > 1800.0f) {
      placeCar(car, start, east);
      ++restarts;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["street runs"] = double(restarts);
  setDriveWorldCar(nullptr);
  clearDriveWorld();
}
BENCHMARK(BM_StepCarOnStreet);

}  // namespace
