// Whole windowless exports ("--export map out", as the program runs them:
// load, build the geometry, write) of the generated 10k-road street grid
// and random network, beside writing the same bytes (replace, sync,
// rename); the ratio of the two, measured in the command's own run, is its
// distance from its write limit ("x write"). The first argument is the
// format, the second the map (0 grid, 1 random). For a format's peak
// memory run one benchmark per process:
//   tarvane_export_bench --benchmark_filter='BM_ExportCommand/0/0$'
// BM_ExportProcess runs the program itself, as the user does.
// BM_OpenDrivePeak runs the program itself, so its peak is the export's
// alone, beside netconvert's writing OpenDRIVE from the same map's SUMO
// export (the reference the OpenDRIVE export's memory is held to).
// BM_ManyLanesCommand runs "--info", "--validate", "--export" to .xodr,
// "--run-scenario unprotected-left" and "--validate --deep" (the first
// argument) on a T junction
// one of whose roads has N lanes of alternating direction (the second, up
// to the 32,767-lane cap), where a cost per lane that grows with the lanes
// shows; BM_ManyLanesJoinedCommand with that road joined end to end to a
// copy of itself.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/windowless.h"
#include "export/sumo_writer.h"
#include "files/map_file.h"
#include "files/replace_file.h"
#include "geometry/grid_map.h"
#include "support/run_tool.h"
#include "support/write_limit.h"

namespace tarvane {
namespace {

constexpr int32_t kCommandRoads = 10000;

struct CommandFormat {
  const char* output;
  std::vector<const char*> files;  // every file the export writes, by its suffix
};
const CommandFormat kCommandFormats[] = {
    {"out.netccfg", {".nod.xml", ".edg.xml", ".con.xml", ".netccfg"}},
    {"out.osm", {".osm"}},
    {"out.cr.xml", {".cr.xml"}},
    {"out.semantics.json", {".semantics.json"}},
    {"out.xodr", {".xodr"}},
    {"out.png", {".png", ".r16", ".json"}},
    {"out.glb", {".glb", ".semantics.json"}},
    {"out.gltf", {".gltf", ".bin", ".semantics.json"}},
    {"out.obj", {".obj", ".mtl"}},
    {"out.usda", {".usda", ".semantics.json"}},
    {"out.xosc", {".xosc", ".xodr"}},
    {"out.osc", {".osc", ".xodr"}},
};

std::filesystem::path commandFolder() {
  return std::filesystem::temp_directory_path() /
         ("tarvane_bench_commands_" + std::to_string(getpid()));
}

// Takes the benchmark's files away when the program ends.
struct CommandFolderCleanup {
  ~CommandFolderCleanup() {
    std::error_code ignored;
    std::filesystem::remove_all(commandFolder(), ignored);
  }
};

// The map file of each kind, saved on first use.
const std::string& commandMap(int64_t kind) {
  static const CommandFolderCleanup cleanup;
  static std::map<int64_t, std::string> paths;
  std::string& path = paths[kind];
  if (path.empty()) {
    std::filesystem::create_directories(commandFolder());
    path = (commandFolder() / (kind == 0 ? "grid.json" : "random.json")).string();
    saveMapFile(kind == 0 ? gridMap(kCommandRoads) : randomMap(kCommandRoads), path);
  }
  return path;
}

bool runExport(const std::string& map, const std::string& out) {
  const char* argv[] = {"tarvane", "--export", map.c_str(), out.c_str()};
  std::fflush(stdout);
  return runWindowlessCommand(4, argv, TARVANE_BIN_DIR) == 0;
}

void counters(benchmark::State& state, const std::vector<FileText>& files) {
  double bytes = 0.0;
  for (const FileText& f : files) bytes += double(f.text.size());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["MB"] = bytes / 1e6;
  state.counters["peak MB"] = double(usage.ru_maxrss) / 1024.0;  // the process so far
  state.SetLabel(std::string(kCommandFormats[state.range(0)].output) +
                 (state.range(1) == 0 ? " grid" : " random"));
}

std::vector<std::string> writtenPaths(const std::string& out, const CommandFormat& format) {
  std::vector<std::string> paths;
  const std::string stem = out.substr(0, out.find('.', out.rfind('/')));
  for (const char* suffix : format.files) paths.push_back(stem + suffix);
  return paths;
}

std::vector<FileText> writtenFiles(const std::string& out, const CommandFormat& format) {
  return WriteLimit::readBack(writtenPaths(out, format));
}

void commandArgs(benchmark::internal::Benchmark* b) {
  for (int64_t map : {0, 1})
    for (int64_t format = 0; format < int64_t(std::size(kCommandFormats)); ++format)
      b->Args({format, map});
}

// "x write" is the command's distance from its write limit, both measured
// in this run (see WriteLimit).
void BM_ExportCommand(benchmark::State& state) {
  const CommandFormat& format = kCommandFormats[state.range(0)];
  const std::string map = commandMap(state.range(1));
  const std::string out = (commandFolder() / format.output).string();
  {
    WriteLimit limit(state);
    for (auto _ : state)
      limit.run(
          [&] {
            if (!runExport(map, out)) state.SkipWithError("the export failed");
          },
          writtenPaths(out, format));
  }
  counters(state, writtenFiles(out, format));
}

// The reference: the same bytes, already in memory, replaced and synced.
void BM_ExportBytes(benchmark::State& state) {
  const CommandFormat& format = kCommandFormats[state.range(0)];
  const std::string map = commandMap(state.range(1));
  const std::string out = (commandFolder() / format.output).string();
  if (!runExport(map, out)) state.SkipWithError("the export failed");
  const std::vector<FileText> files = writtenFiles(out, format);
  for (auto _ : state) {
    std::vector<FileText> copy = files;  // the buffer is built each time
    std::string error;
    if (!replaceFiles(copy, &error)) state.SkipWithError(error.c_str());
  }
  counters(state, files);
}

// The same export as the user runs it, the program started afresh each
// time, beside writing the same bytes: a new process pays for its start
// and for the first touch of all the memory it fills, which an export in
// this process finds warm. The arguments as BM_ExportCommand's.
void BM_ExportProcess(benchmark::State& state) {
  const CommandFormat& format = kCommandFormats[state.range(0)];
  const std::string map = commandMap(state.range(1));
  const std::string out = (commandFolder() / format.output).string();
  const std::string program = std::string(TARVANE_BIN_DIR) + "/tarvane";
  {
    WriteLimit limit(state);
    for (auto _ : state)
      limit.run(
          [&] {
            if (runTool({program, "--export", map, out}).code != 0)
              state.SkipWithError("the export failed");
          },
          writtenPaths(out, format));
  }
  counters(state, writtenFiles(out, format));
  // A spawned child starts with this process's peak, so neither says the export's.
  state.counters.erase("peak MB");
}
// Every format: a fresh process is where the cost of backing new memory
// (page faults, zeroing, huge pages) shows, and it differs by machine.
BENCHMARK(BM_ExportProcess)->Apply(commandArgs)->Unit(benchmark::kMillisecond)->Iterations(5);

// Peak resident sizes of the program's OpenDRIVE export and of netconvert
// converting the same map, each a process of its own.
void BM_OpenDrivePeak(benchmark::State& state) {
  const std::string map = commandMap(state.range(0));
  const std::string out = (commandFolder() / "peak.xodr").string();
  const std::string sumo = (commandFolder() / "peak_ref.netccfg").string();
  const std::string theirs = (commandFolder() / "peak_ref.xodr").string();
  const std::string program = std::string(TARVANE_BIN_DIR) + "/tarvane";
  if (findTool("netconvert").empty()) {
    state.SkipWithError("netconvert is not installed (sumo)");
    return;
  }
  ToolRun ours, reference;
  for (auto _ : state) {
    ours = runTool({program, "--export", map, out});
    if (ours.code != 0 || runTool({program, "--export", map, sumo}).code != 0) {
      state.SkipWithError("the export failed");
      return;
    }
    reference = runTool({"netconvert", "-c", sumo, "--opendrive-output", theirs},
                        {"SUMO_HOME=/usr/share/sumo"});
    if (reference.code != 0) {
      state.SkipWithError("netconvert failed");
      return;
    }
  }
  state.counters["peak MB"] = double(ours.peakKiB) / 1024.0;
  state.counters["netconvert MB"] = double(reference.peakKiB) / 1024.0;
  state.counters["ratio"] = double(ours.peakKiB) / double(std::max(reference.peakKiB, 1L));
  state.SetLabel(state.range(0) == 0 ? "grid" : "random");
}
BENCHMARK(BM_OpenDrivePeak)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_ExportCommand)->Apply(commandArgs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportBytes)->Apply(commandArgs)->Unit(benchmark::kMillisecond)->Iterations(2);

// The command on the many-lane junction, its map saved once per size.
void manyLanesCommand(benchmark::State& state, bool joined) {
  static const CommandFolderCleanup cleanup;
  static std::map<std::pair<int64_t, bool>, std::string> maps;
  std::string& map = maps[{state.range(1), joined}];
  if (map.empty()) {
    std::filesystem::create_directories(commandFolder());
    map = (commandFolder() /
           ((joined ? "joined" : "lanes") + std::to_string(state.range(1)) + ".json"))
              .string();
    saveMapFile(manyLanesJunction(int32_t(state.range(1)), false, joined), map);
  }
  const std::string out = (commandFolder() / "lanes.xodr").string();
  std::vector<const char*> argv = {"tarvane"};
  switch (state.range(0)) {
    case 0:
      argv.insert(argv.end(), {"--info", map.c_str()});
      break;
    case 1:
      argv.insert(argv.end(), {"--validate", map.c_str()});
      break;
    case 2:
      argv.insert(argv.end(), {"--export", map.c_str(), out.c_str()});
      break;
    case 3:
      argv.insert(argv.end(), {"--run-scenario", map.c_str(), "unprotected-left"});
      break;
    default:
      argv.insert(argv.end(), {"--validate", map.c_str(), "--deep"});
  }
  static const char* const kNames[] = {"--info", "--validate", "--export .xodr", "--run-scenario",
                                       "--validate --deep"};
  int code = 0;
  for (auto _ : state) {
    // What the command prints (a finding or a frame a lane) goes nowhere.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    code = runWindowlessCommand(int(argv.size()), argv.data(), TARVANE_BIN_DIR);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
  // Findings are an answer too: only a usage or read error fails.
  if (code != 0 && code != 1) state.SkipWithError("the command failed");
  state.SetLabel(kNames[state.range(0)]);
}

void BM_ManyLanesCommand(benchmark::State& state) { manyLanesCommand(state, false); }
BENCHMARK(BM_ManyLanesCommand)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {8192, 32767}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same with the wide road joined end to end to a copy of itself.
void BM_ManyLanesJoinedCommand(benchmark::State& state) { manyLanesCommand(state, true); }
BENCHMARK(BM_ManyLanesJoinedCommand)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {8192, 32767}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tarvane
