// validateMap, and the geometry build before it, on maps whose cost once
// grew faster than their size: N roads over the same three nodes (what N OpenStreetMap ways
// over three nodes make, so each node has 2 N road ends), and one road of N
// lanes, also between two junctions, plainly and deep (the file written and
// read back, its lane links walked for every lane connection), and joined
// end to end to a copy of itself (its lanes aligned across the join), plainly
// and deep; beside them the OpenDRIVE export of the junction map alone, the
// floor of its deep check. All should
// take time in proportion to N. Counters: roads, lanes and findings. Last,
// the fix loop on a map with one road N km long. Run by
// hand: tarvane_validate_bench --benchmark_filter=Costs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "opendrive/odr_writer.h"
#include "validate_maps.h"

using namespace tarvane;

namespace {

// N closed ways over three nodes 100 m apart: every way makes the three roads
// of the triangle.
Network sharedNodes(int32_t ways) {
  Network net;
  const Profile p = street();
  const uint32_t a = net.addNode(vec3(0.0f, 0.0f, 0.0f));
  const uint32_t b = net.addNode(vec3(0.0f, 0.0f, -100.0f));
  const uint32_t c = net.addNode(vec3(86.0f, 0.0f, -50.0f));
  for (int32_t k = 0; k < ways; ++k) {
    net.addRoad(a, b, p);
    net.addRoad(b, c, p);
    net.addRoad(c, a, p);
  }
  return net;
}

// One 200 m road of N lanes, half of them each way, lines between them.
Network manyLanes(int32_t lanes) {
  Network net;
  Profile p = street();
  ProfileLane lane = p.lanes[1];
  p.lanes.clear();
  p.marks.clear();
  for (int32_t i = 0; i < lanes; ++i) {
    lane.dir = i < lanes / 2 ? -1 : 1;
    p.lanes.push_back(lane);
  }
  p.marks.assign(size_t(lanes) + 1, MarkDashedWhite);
  p.fitToLanes();
  net.addRoad(net.addNode(vec3(0.0f)), net.addNode(vec3(200.0f, 0.0f, 0.0f)), p);
  return net;
}

// The same road between two junctions of three roads: each end paints a
// text and an arrow on every lane that arrives there.
Network manyLanesAtJunctions(int32_t lanes) {
  Network net = manyLanes(lanes);
  const Profile p = street();
  const Road& wide = net.roads.front();
  const uint32_t a = wide.a, b = wide.b;
  for (const vec3 end : {vec3(-100.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -100.0f)})
    net.addRoad(a, net.addNode(end), p);
  for (const vec3 end : {vec3(300.0f, 0.0f, 0.0f), vec3(200.0f, 0.0f, -100.0f)})
    net.addRoad(b, net.addNode(end), p);
  return net;
}

// The same road joined end to end to a copy of itself: every lane of one
// links to its lane of the other.
Network manyLanesJoined(int32_t lanes) {
  Network net = manyLanes(lanes);
  const Road wide = net.roads.front();
  net.addRoad(wide.b, net.addNode(vec3(400.0f, 0.0f, 0.0f)), wide.profile);
  return net;
}

// 10, 100 and 1,000, with the growth fitted.
void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
}

// Up to 10,000 lanes, where a cost that grows faster than the lanes shows.
void laneSizes(benchmark::internal::Benchmark* b) {
  sizes(b);
  b->Arg(10000);
}

// The checks alone, on a map whose geometry is built before the clock runs;
// BM_Costs*Geometry times that build.
void validateBench(benchmark::State& state, Network (*make)(int32_t), bool deep = false) {
  CheckMap m;
  m.net = make(int32_t(state.range(0)));
  m.build();
  size_t findings = 0, lanes = 0;
  for (auto _ : state) {
    ValidationReport r = validateMap(m.net, m.cache, deep, "");
    findings = r.findings.size();
    benchmark::DoNotOptimize(r.findings.data());
  }
  const size_t roads = m.net.roads.size();
  for (const Road& road : m.net.roads) lanes += road.profile.lanes.size();
  state.counters["roads"] = double(roads);
  state.counters["lanes"] = double(lanes);
  state.counters["findings"] = double(findings);
  state.SetComplexityN(state.range(0));
}

void BM_CostsValidateSharedNodes(benchmark::State& state) { validateBench(state, sharedNodes); }
BENCHMARK(BM_CostsValidateSharedNodes)->Apply(sizes);

void BM_CostsValidateManyLanesAtJunctions(benchmark::State& state) {
  validateBench(state, manyLanesAtJunctions);
}
BENCHMARK(BM_CostsValidateManyLanesAtJunctions)->Apply(laneSizes);

void BM_CostsValidateDeepManyLanesAtJunctions(benchmark::State& state) {
  validateBench(state, manyLanesAtJunctions, true);
}
BENCHMARK(BM_CostsValidateDeepManyLanesAtJunctions)->Apply(laneSizes);

// The floor of the deep check: the OpenDRIVE export of the same map alone,
// as it writes it (to a file of the system's temporary folder).
void BM_CostsExportManyLanesAtJunctions(benchmark::State& state) {
  CheckMap m;
  m.net = manyLanesAtJunctions(int32_t(state.range(0)));
  m.build();
  const std::string path =
      (std::filesystem::temp_directory_path() / "tarvane_bench_many_lanes.xodr").string();
  OdrOptions options;
  options.revMinor = 6;
  for (auto _ : state) {
    OdrStats stats;
    benchmark::DoNotOptimize(exportOpenDrive(m.net, m.cache, path, nullptr, &stats, options));
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CostsExportManyLanesAtJunctions)->Apply(laneSizes);

void BM_CostsValidateManyLanesJoined(benchmark::State& state) {
  validateBench(state, manyLanesJoined);
}
BENCHMARK(BM_CostsValidateManyLanesJoined)->Apply(laneSizes);

void BM_CostsValidateDeepManyLanesJoined(benchmark::State& state) {
  validateBench(state, manyLanesJoined, true);
}
BENCHMARK(BM_CostsValidateDeepManyLanesJoined)->Apply(laneSizes);

void geometryBench(benchmark::State& state, Network (*make)(int32_t)) {
  const Network net = make(int32_t(state.range(0)));
  for (auto _ : state) {
    CheckMap m;
    m.net = net;
    m.build();
    benchmark::DoNotOptimize(m.cache.roads.size());
  }
  state.SetComplexityN(state.range(0));
}

void BM_CostsGeometrySharedNodes(benchmark::State& state) { geometryBench(state, sharedNodes); }
BENCHMARK(BM_CostsGeometrySharedNodes)->Apply(sizes);

void BM_CostsValidateManyLanes(benchmark::State& state) { validateBench(state, manyLanes); }
BENCHMARK(BM_CostsValidateManyLanes)->Apply(sizes);

void BM_CostsGeometryManyLanes(benchmark::State& state) { geometryBench(state, manyLanes); }
BENCHMARK(BM_CostsGeometryManyLanes)->Apply(sizes);

void BM_CostsGeometryManyLanesAtJunctions(benchmark::State& state) {
  geometryBench(state, manyLanesAtJunctions);
}
BENCHMARK(BM_CostsGeometryManyLanesAtJunctions)->Apply(laneSizes);

}  // namespace

namespace {

// A junction of short roads with fixes to try (a road shorter than 1 m, one-way
// roads that end dead, roads that cross) and one raised road N km long away from
// it: every trial of the fix loop validates the map, and the long road, which
// few fixes touch, should not cost its length at every trial.
Network longRoadToFix(int32_t km) {
  Network net;
  Profile oneWay = street();
  for (ProfileLane& l : oneWay.lanes)
    if (l.dir != 0) l.dir = 1;
  const uint32_t o = net.addNode(vec3(0.0f));
  const uint32_t east = net.addNode(vec3(100.0f, 0.0f, 0.0f));
  net.addRoad(o, net.addNode(vec3(0.05f, 0.0f, 0.0f)), street());
  net.addRoad(o, east, street());
  net.addRoad(net.addNode(vec3(-70.0f, 0.0f, 70.0f)), o, oneWay);
  net.addRoad(net.addNode(vec3(-70.0f, 0.0f, -70.0f)), o, oneWay);
  net.addRoad(net.addNode(vec3(-40.0f, 0.0f, -60.0f)), net.addNode(vec3(-40.0f, 0.0f, 60.0f)),
              street());
  net.addRoad(east, net.addNode(vec3(1000.0f * float(km), 8.0f, 0.0f)), street());
  return net;
}

// The whole loop, on a copy of the map and its geometry each time.
void BM_CostsFixLongRoad(benchmark::State& state) {
  CheckMap m;
  m.net = longRoadToFix(int32_t(state.range(0)));
  m.build();
  int32_t fixed = 0;
  for (auto _ : state) {
    Network net = m.net;
    GeoCache cache = m.cache;
    fixed = fixMap(net, cache, "", "").fixed;
    benchmark::DoNotOptimize(fixed);
  }
  state.counters["fixed"] = double(fixed);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CostsFixLongRoad)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
