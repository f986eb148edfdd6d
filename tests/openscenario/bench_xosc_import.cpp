/*
 * Measures how long a scenario takes to read back from OpenSCENARIO, and how many fresh memory
 * pages that costs. One benchmark writes a busy scenario and its map to a temporary folder and
 * times the import; a second times the map text alone, as a share to set against the first. The
 * third feeds the importer hand-built XML at two lengths, to show how its time grows with the
 * number of events. The geometry cache is updated from the network before anything is written from
 * it.
 */
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "geometry/grid_map.h"
#include "opendrive/odr_writer.h"
#include "openscenario/xosc_bundle.h"
#include "openscenario/xosc_import.h"
#include "support/scenario_maps.h"
#include "support/temp_folder.h"

using namespace tarvane;

namespace {

// Minor page faults so far: a first import's time goes largely to memory
// fresh from the system.
double pageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // The count covers the whole process since it started, so the callers subtract a reading taken
  // just before their loop.
  return double(u.ru_minflt);
}

// The first drivable lane of a road.
int32_t drivableLane(const Road& road) {
  for (size_t i = 0; i < road.profile.lanes.size(); ++i)
    if (road.profile.lanes[i].isDrivable()) return int32_t(i);
  return 0;
}

// Twenty cars spread over the grid, each with a route of three waypoints.
Scenario twentyCars(const Network& net) {
  Scenario s;
  const size_t roads = net.roads.size();
  for (size_t i = 0; i < 20; ++i) {
    // Strides of 97 and 13, wrapped by the road count, scatter the cars and their waypoints: car 2
    // starts on index 194 and heads for 207, 220 and 233, each modulo the count. The network needs
    // at least one road, since a modulo by zero is undefined.
    const Road& road = net.roads[(i * 97) % roads];
    ScenarioActor a;
    a.name = "car" + std::to_string(i);
    a.ego = i == 0;
    a.road = road.id;
    a.lane = drivableLane(road);
    a.s = 20.0f;
    for (size_t k = 1; k <= 3; ++k) {
      const Road& next = net.roads[(i * 97 + k * 13) % roads];
      a.route.push_back({next.id, drivableLane(next), 30.0f, 0.0f});
    }
    s.actors.push_back(a);
  }
  return s;
}

void BM_ImportTwentyActorsOnTheGrid(benchmark::State& state) {
  Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.allDirty = true;
  cache.update(net);
  const Scenario scenario = twentyCars(net);
  TempFolder t;
  OdrStats stats;
  // The map text comes first because it fills stats, which writeXoscFile then takes along with the
  // path of this file.
  t.file("grid.xodr", openDriveText(net, cache, stats));
  std::string error;
  if (!writeXoscFile(net, cache, scenario, t / "grid.xosc", t / "grid.xodr", stats, "catalogs",
                     &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double faults = pageFaults();
  for (auto _ : state) {
    Scenario back;
    std::vector<std::string> notes;
    const bool ok = importOpenScenario(net, cache, t / "grid.xosc", back, &notes, &error);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError(error.c_str());
  }
  state.counters["faults"] =
      benchmark::Counter(pageFaults() - faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImportTwentyActorsOnTheGrid)->Unit(benchmark::kMillisecond);

// The part of the import that reads the grid's OpenDRIVE, for comparison.
void BM_ReadTheGridOpenDrive(benchmark::State& state) {
  Network net = gridMap();
  GeoCache cache;
  cache.gpuUpload = false;
  cache.allDirty = true;
  cache.update(net);
  OdrStats stats;
  const std::string text = openDriveText(net, cache, stats);
  state.counters["bytes"] = double(text.size());
  const double faults = pageFaults();
  // Parsing from memory leaves file access out of the figure. Using the road count keeps the parse
  // from being optimised away, and the parsed map is freed within each pass, so that cost is
  // included.
  for (auto _ : state) benchmark::DoNotOptimize(readXodrText(text).roads.size());
  state.counters["faults"] =
      benchmark::Counter(pageFaults() - faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadTheGridOpenDrive)->Unit(benchmark::kMillisecond);

// A car on the straight road with n lane changes, each written as the
// writer writes a change its run went on with: a stand-in in the car's own
// event and the lane-end event it names. The reader tells each of them.
std::string standInDocument(int64_t n) {
  std::string events;
  for (int64_t i = 0; i < n; ++i) {
    // The shared name is what ties a pair together: for i = 7 the action inside car_e7 is called
    // car_lane_end7, and so is the event that follows it.
    const std::string k = std::to_string(i), end = "car_lane_end" + k;
    events += "<Maneuver name=\"car_e" + k + "_m\"><Event name=\"car_e" + k + "\"><Action name=\"" +
              end +
              "\"><PrivateAction><VisibilityAction graphics=\"true\" traffic=\"true\" "
              "sensors=\"true\"/></PrivateAction></Action></Event></Maneuver>";
    events += "<Maneuver name=\"" + end + "_m\"><Event name=\"" + end +
              "\"><Action name=\"laneend" + k +
              "\"><PrivateAction><LateralAction><LaneChangeAction><LaneChangeTarget>"
              "<RelativeTargetLane entityRef=\"car\" value=\"0\"/></LaneChangeTarget>"
              "</LaneChangeAction></LateralAction></PrivateAction></Action><StartTrigger>"
              "<ConditionGroup><Condition name=\"" +
              end +
              "_c0\"><ByEntityCondition><TriggeringEntities><EntityRef entityRef=\"car\"/>"
              "</TriggeringEntities><EntityCondition><TraveledDistanceCondition value=\"" +
              k +
              "\"/></EntityCondition></ByEntityCondition></Condition></ConditionGroup>"
              "</StartTrigger></Event></Maneuver>";
  }
  return "<?xml version=\"1.0\"?><OpenSCENARIO><FileHeader description=\"d\"/><Entities>"
         "<ScenarioObject name=\"car\"><Vehicle vehicleCategory=\"car\"/></ScenarioObject>"
         "</Entities><Storyboard><Init><Actions><Private entityRef=\"car\"><PrivateAction>"
         "<TeleportAction><Position><WorldPosition x=\"50\" y=\"-3\" h=\"0\"/></Position>"
         "</TeleportAction></PrivateAction></Private></Actions></Init><Story name=\"s\"><Act "
         "name=\"a\"><ManeuverGroup name=\"g\"><Actors><EntityRef entityRef=\"car\"/>"
         "</Actors>" +
         events + "</ManeuverGroup></Act></Story></Storyboard></OpenSCENARIO>";
}

void BM_ImportStandIns(benchmark::State& state) {
  // Static, because the library calls this function again for each argument and while it settles
  // on an iteration count; the map is built once for all of them.
  static const StraightRoadMap m = straightRoadMap();
  TempFolder t;
  t.file("s.xosc", standInDocument(state.range(0)));
  std::string error;
  for (auto _ : state) {
    Scenario back;
    std::vector<std::string> notes;
    const bool ok = importOpenScenario(m.net, m.cache, t / "s.xosc", back, &notes, &error);
    if (!ok || back.events.size() != size_t(state.range(0))) state.SkipWithError("not read");
  }
}
BENCHMARK(BM_ImportStandIns)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
