// OpenDRIVE export of the generated 2,000-road street grid and of four such
// grids side by side, junctions, connecting roads and their signs included;
// the time should grow about linearly. A T junction of a road of many one-way
// lanes, each with its connecting road. Beside them the 30,000-road street
// grid and random map (curved roads, junctions of three to five arms at odd
// angles), whose connecting roads turn sharp and shallow. And two seeded
// roundabouts: one whose roads into and out of the ring all run forward
// where the arms meet it, and one whose crowded arms' mouths move out along
// them. Run by hand: tarvane_opendrive_bench.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unordered_map>

#include "geometry/geo_cache.h"
#include "geometry/grid_map.h"
#include "opendrive/odr_writer.h"
#include "support/shape_maps.h"

namespace tarvane {
namespace {

// Writes the map to a file once an iteration, its geometry built once.
void exportToFile(benchmark::State& state, const Network& net) {
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const std::string path =
      (std::filesystem::temp_directory_path() / "tarvane_bench_export.xodr").string();
  OdrStats stats;
  for (auto _ : state) {
    std::string error;
    if (!exportOpenDrive(net, cache, path, &error, &stats)) state.SkipWithError(error.c_str());
  }
  std::error_code ec;
  state.counters["roads"] = double(stats.roads);
  state.counters["junctions"] = double(stats.junctions);
  state.counters["connecting"] = double(stats.connectingRoads);
  state.counters["MB"] = double(std::filesystem::file_size(path, ec)) / 1e6;
  std::filesystem::remove(path, ec);
}

void BM_ExportGrid(benchmark::State& state) {
  exportToFile(state, gridCopies(int32_t(state.range(0))));
}
BENCHMARK(BM_ExportGrid)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The document alone, without the file.
OdrStats documentBench(benchmark::State& state, const Network& net) {
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  OdrStats stats;
  for (auto _ : state) benchmark::DoNotOptimize(openDriveText(net, cache, stats));
  return stats;
}
void BM_DocumentGrid(benchmark::State& state) {
  state.counters["roads"] = double(documentBench(state, gridCopies(int32_t(state.range(0)))).roads);
}
BENCHMARK(BM_DocumentGrid)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// A T junction one of whose roads has N one-way lanes, each with a
// connecting road of its own: their shaping and writing, lane by lane.
void BM_DocumentManyLanes(benchmark::State& state) {
  const OdrStats stats = documentBench(state, manyLanesJunction(int32_t(state.range(0)), true));
  state.counters["connecting"] = double(stats.connectingRoads);
}
BENCHMARK(BM_DocumentManyLanes)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

constexpr int32_t kLargeRoads = 30000;

// The 30,000-road grid (0) or random map (1), written as the export command
// writes it.
void BM_ExportLarge(benchmark::State& state) {
  exportToFile(state, state.range(0) == 0 ? gridMap(kLargeRoads) : randomMap(kLargeRoads));
  state.SetLabel(state.range(0) == 0 ? "grid" : "random");
}
BENCHMARK(BM_ExportLarge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Seeded roundabouts of the sweep: seed 1's mouths stay where the ring
// puts them, seed 23's crowded arms end earlier.
void BM_DocumentRoundabout(benchmark::State& state) {
  const Network net = shapeMap(ShapeFamily::Roundabout, uint32_t(state.range(0)));
  state.counters["connecting"] = double(documentBench(state, net).connectingRoads);
}
BENCHMARK(BM_DocumentRoundabout)->Arg(1)->Arg(23)->Unit(benchmark::kMillisecond);

// Copies of one map side by side, shift metres apart along x.
Network sideBySide(const Network& one, int32_t copies, float shift) {
  Network net;
  for (int32_t k = 0; k < copies; ++k) {
    const vec3 by(shift * float(k), 0.0f, 0.0f);
    std::unordered_map<uint32_t, uint32_t> ids;
    for (const Node& n : one.nodes) {
      const uint32_t id = net.addNode(n.pos + by);
      ids[n.id] = id;
      Node& copy = *net.findNode(id);
      copy.control = n.control;
      copy.roundaboutRadius = n.roundaboutRadius;
      copy.islandRadius = n.islandRadius;
    }
    for (const Road& r : one.roads) {
      Road& copy = *net.findRoad(net.addRoad(ids[r.a], ids[r.b], r.profile));
      for (const vec3& c : r.ctrl) copy.ctrl.push_back(c + by);
    }
  }
  return net;
}

// The seeded roundabout (seed: first argument) once and as many copies as
// the second argument. Third argument 1: the document of a cache whose
// mouths are planned, as every export finds them; 0: every roundabout
// planned afresh by the cache's update before each, as after an edit of
// each.
void BM_DocumentRoundabouts(benchmark::State& state) {
  const Network one = shapeMap(ShapeFamily::Roundabout, uint32_t(state.range(0)));
  const Network net = sideBySide(one, int32_t(state.range(1)), 300.0f);
  const bool planned = state.range(2) != 0;
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  OdrStats stats;
  for (auto _ : state) {
    if (!planned) {
      state.PauseTiming();
      for (auto& [id, junction] : cache.junctions)
        if (junction.mouthPlan) {
          junction.mouthPlan = nullptr;
          cache.mouthsInQuestion.insert(id);
        }
      state.ResumeTiming();
      cache.update(net);
    }
    benchmark::DoNotOptimize(openDriveText(net, cache, stats));
  }
  state.counters["connecting"] = double(stats.connectingRoads);
}
BENCHMARK(BM_DocumentRoundabouts)
    ->ArgsProduct({{1, 23}, {1, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The editor's geometry of the seeded roundabout (first argument) and its
// copies (second argument), third argument: 0 the full update alone (as
// before roundabouts were planned with their geometry), 1 the full update
// with every roundabout planned, 2 one arm of the first roundabout edited
// (a lane less, then back) and the update with that roundabout planned
// again, 3 a road elsewhere edited and the update with the plans kept.
void BM_RoundaboutGeometry(benchmark::State& state) {
  const Network one = shapeMap(ShapeFamily::Roundabout, uint32_t(state.range(0)));
  Network net = sideBySide(one, int32_t(state.range(1)), 300.0f);
  // A road of its own, away from the roundabouts.
  const uint32_t far =
      net.addRoad(net.addNode(vec3(0.0f, 0.0f, -500.0f)), net.addNode(vec3(100.0f, 0.0f, -500.0f)),
                  net.roads.front().profile);
  const int64_t mode = state.range(2);
  GeoCache cache;
  cache.gpuUpload = false;
  cache.update(net);
  const uint32_t arm = net.roads.front().id;
  const Profile kept = net.roads.front().profile;
  bool edited = false;
  auto mark = [&](uint32_t id) {
    const Road& r = *net.findRoad(id);
    cache.dirtyRoads.insert(id);
    cache.dirtyNodes.insert(r.a);
    cache.dirtyNodes.insert(r.b);
  };
  for (auto _ : state) {
    if (mode == 0 || mode == 1) {
      state.PauseTiming();
      for (auto& [id, junction] : cache.junctions) junction.mouthPlan = nullptr;
      cache.allDirty = true;
      cache.planMouths = mode == 1;
      state.ResumeTiming();
      cache.update(net);
      continue;
    }
    if (mode == 2) {
      Profile& p = net.findRoad(arm)->profile;
      if (edited) {
        p = kept;
      } else {
        p.lanes.pop_back();
        p.fitToLanes();
      }
      edited = !edited;
      mark(arm);
    } else {
      net.findRoad(far)->ctrl.push_back(vec3(50.0f, 0.0f, -490.0f));
      if (net.findRoad(far)->ctrl.size() > 4) net.findRoad(far)->ctrl.clear();
      mark(far);
    }
    cache.update(net);
  }
}
BENCHMARK(BM_RoundaboutGeometry)
    ->ArgsProduct({{23}, {1, 8}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvane
