// SUMO's pace on the street grids BM_GridRun30s drives (2k to 30k roads, the
// argument): the grid as this program exports it for SUMO, built by
// netconvert, and 400 vehicles routed across it by duarouter, all outside
// the timing. Each iteration runs sumo headless for 30 s in steps of 0.05 s
// (600 steps). The time and "steps/s" are sumo's own "Duration" of the run,
// which leaves out reading the net; "wall s" and "cpu s" are the whole
// child's, start and exit included. Skips when sumo is not installed. Run
// by hand, beside ours:
//   taskset -c 2-7 tarvane_sim_bench --benchmark_filter='BM_(Sumo)?GridRun30s'
//     --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../geometry/grid_map.h"
#include "export/sumo_writer.h"
#include "geometry/geo_cache.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "support/xml_attributes.h"

using namespace tarvane;

namespace {

constexpr int32_t kVehicles = 400;

ToolRun mustRun(const std::vector<std::string>& args) {
  ToolRun run = runTool(args);
  if (run.code != 0) throw std::runtime_error(args[0] + " failed: " + run.out + run.err);
  return run;
}

// The grid's SUMO network and routes in a scratch folder.
struct SumoGrid {
  TempFolder folder;
  std::string net;
  std::string routes;
  int32_t running = 0;  // vehicles still on the way at the end

  explicit SumoGrid(int64_t roads) {
    const Network map = gridMap(int32_t(roads));
    GeoCache cache;
    cache.gpuUpload = false;
    cache.update(map);
    const std::string config = folder / "grid.netccfg";
    std::string error;
    if (!exportSumo(map, cache, config, &error)) throw std::runtime_error(error);
    const SumoFileNames names = sumoFileNames(config);
    mustRun({"netconvert", "-c", config});
    net = folder / names.network;

    // Trips from distinct edges to any edge, seeded, departing over the
    // first 2 s at the speed limit. The roads to the dead ends of the cut
    // last row are left out: without turning round there, no route passes.
    std::ifstream in(folder / names.edges, std::ios::binary);
    const std::string plain{std::istreambuf_iterator<char>(in), {}};
    const std::vector<std::string> ids = attributeValues(plain, "id");
    const std::vector<std::string> from = attributeValues(plain, "from");
    const std::vector<std::string> to = attributeValues(plain, "to");
    std::map<std::string, int32_t> ways;
    for (const std::string& node : from) ++ways[node];
    std::vector<std::string> edges;
    for (size_t i = 0; i < ids.size(); ++i)
      if (ways[from[i]] > 1 && ways[to[i]] > 1) edges.push_back(ids[i]);
    std::mt19937 rng(7u);
    std::shuffle(edges.begin(), edges.end(), rng);
    std::string trips = "<routes>\n";
    for (int32_t i = 0; i < kVehicles; ++i) {
      trips += "  <trip id=\"v" + std::to_string(i) + "\" depart=\"" +
               std::to_string(double(i) * 0.005) + "\" from=\"" + edges[size_t(i)] + "\" to=\"" +
               edges[rng() % edges.size()] + "\" departLane=\"best\" departSpeed=\"max\"/>\n";
    }
    trips += "</routes>\n";
    routes = folder / "grid.rou.xml";
    mustRun({"duarouter", "--net-file", net, "--route-files", folder.file("trips.xml", trips),
             "--output-file", routes, "--no-step-log"});

    // A wrong route file runs without a vehicle: all must set off.
    const ToolRun check = mustRun(run());
    if (count(check.out, "Inserted: ") != kVehicles)
      throw std::runtime_error("not every vehicle set off:\n" + check.out);
    running = count(check.out, "Running: ");
  }

  // The number after the label in sumo's statistics, -1 when missing.
  static int32_t count(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
  }

  // A headless run of 30 s that ends with sumo's statistics and writes no file.
  std::vector<std::string> run() const {
    return {
        "sumo", "--net-file", net,  "--route-files", routes,          "--step-length",
        "0.05", "--end",      "30", "--no-step-log", "--no-warnings", "--duration-log.statistics"};
  }
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// Sumo's own time of its run after reading the net, in seconds: "Duration:
// 4.56s", or from a minute on "00:01:02 (62.35s)"; -1 when missing.
double loopSeconds(const std::string& out) {
  const size_t performance = out.find("Performance:");
  const size_t at = out.find("Duration: ", performance);
  if (performance == std::string::npos || at == std::string::npos) return -1.0;
  const size_t end = out.find('\n', at);
  const size_t open = out.find('(', at);
  return std::atof(out.c_str() + (open < end ? open + 1 : at + 10));
}

void BM_SumoGridRun30s(benchmark::State& state) {
  for (const char* tool : {"sumo", "netconvert", "duarouter"})
    if (findTool(tool).empty()) {
      state.SkipWithError((std::string(tool) + " is not installed").c_str());
      return;
    }
  setenv("SUMO_HOME", "/usr/share/sumo", 0);
  // One grid per size, built on first use and kept.
  static std::map<int64_t, std::unique_ptr<SumoGrid>> grids;
  std::unique_ptr<SumoGrid>& grid = grids[state.range(0)];
  try {
    if (!grid) grid = std::make_unique<SumoGrid>(state.range(0));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const std::vector<std::string> args = grid->run();
  double loop = 0.0, wall = 0.0, cpu = 0.0;
  for (auto _ : state) {
    // The child's CPU from the account of waited children before and after.
    rusage before{};
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = runTool(args);
    const auto stop = std::chrono::steady_clock::now();
    getrusage(RUSAGE_CHILDREN, &after);
    const double inLoop = loopSeconds(run.out);
    if (run.code != 0 || inLoop <= 0.0) {
      state.SkipWithError(("sumo failed: " + run.out + run.err).c_str());
      break;
    }
    state.SetIterationTime(inLoop);
    loop += inLoop;
    wall += std::chrono::duration<double>(stop - start).count();
    cpu += seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
           seconds(before.ru_stime);
  }
  const double n = double(state.iterations());
  state.counters["steps/s"] = 600.0 * n / loop;
  state.counters["wall s"] = wall / n;
  state.counters["cpu s"] = cpu / n;
  state.counters["running"] = grid->running;
}
BENCHMARK(BM_SumoGridRun30s)
    ->Arg(kGridRoads)
    ->Arg(10000)
    ->Arg(30000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
