#include "app/windowless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/export_command.h"
#include "app/map_commands.h"
#include "geometry/asset_lookup.h"
#include "geometry/geo_cache.h"
#include "model/network.h"
#include "render/asset_catalog.h"
#include "scenario/sim_target.h"

namespace tarvane {

namespace {

const char* const kCliHelp =
    "tarvane commands (no window):\n"
    "  --export <map.json> <out> [options]   the format by extension:\n"
    "        .glb .gltf .obj .usda (3D scene)   .xodr (OpenDRIVE)   .xosc (OpenSCENARIO 1.x, with "
    ".xodr)\n"
    "        .osc (OpenSCENARIO 2.0 draft)      .osm (Lanelet2)     .cr.xml (CommonRoad 2020a)\n"
    "        .netccfg (SUMO plain XML + netconvert config)          .png (heightmap)   "
    ".semantics.json\n"
    "      --odr-version 1.6|1.7|1.8  --osc-version 1.2|1.3  --simulator generic|esmini|carla\n"
    "      --scenario TEMPLATE|NAME (scenario exports)  --no-terrain --no-markings "
    "--no-furniture --no-props\n"
    "  --validate <map.json> [--deep] [--simulator KEY] [--json]   findings; exit 1 on errors\n"
    "  --fix <map.json> <out.json> [--code CODE]   applies the one-click fixes of errors and "
    "warnings (or of one code), saves\n"
    "  --run-scenario <map.json> <NAME|TEMPLATE> [--json]   runs and judges it; exit 1 if it "
    "fails\n"
    "  --variants <map.json> <NAME|TEMPLATE> [--samples N] [--json]   every parameter variant\n"
    "  --critical <map.json> <NAME|TEMPLATE> <PARAM> [--lo X --hi Y] [--json]   where the "
    "outcome flips (SI units)\n"
    "  --info <map.json>   the map as JSON: roads, junctions, scenarios, georeference\n"
    "  --presets   the built-in lane presets as JSON\n";

// The map commands and the argc each needs; checked only once the map is loaded.
struct MapCommand {
  const char* name;
  int minArgc;
};
const MapCommand kMapCommands[] = {
    {"--info", 3},         {"--validate", 3}, {"--fix", 4},    {"--critical", 5},
    {"--run-scenario", 4}, {"--variants", 4}, {"--export", 4},
};

}  // namespace

bool isWindowlessCommand(const std::string& command) {
  static const char* const commands[] = {"--export",       "--validate", "--fix",
                                         "--run-scenario", "--variants", "--critical",
                                         "--info",         "--presets",  "--help-cli"};
  for (const char* c : commands)
    if (command == c) return true;
  return false;
}

int printCliHelp() {
  std::fputs(kCliHelp, stderr);
  return 2;
}

std::string cliOption(int argc, const char* const* argv, int first, const char* name,
                      const char* fallback) {
  for (int i = first; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

bool cliFlag(int argc, const char* const* argv, int first, const char* name) {
  for (int i = first; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

int32_t parseMinorVersion(const std::string& version, int32_t fallback) {
  const size_t point = version.find('.');
  if (point == std::string::npos) return fallback;
  return std::atoi(version.c_str() + point + 1);
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return suffix.size() <= text.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const char* severityName(int32_t severity) {
  if (severity == 0) return "error";
  if (severity == 1) return "warning";
  return "note";
}

void installAssetLookup() {
  AssetLookup lookup;
  lookup.find = [](const std::string& id) { return AssetCatalog::find(id); };
  lookup.scale = [](int32_t index) {
    const auto& entries = AssetCatalog::entries();
    return index >= 0 && size_t(index) < entries.size() ? entries[size_t(index)].scale : 1.0f;
  };
  setAssetLookup(lookup);
}

int commandNotAvailable(const char* command) {
  std::fprintf(stderr, "tarvane: %s is not available yet in this build\n", command);
  return 1;
}

int runWindowlessCommand(int argc, const char* const* argv, const std::string& root) {
  if (argc < 2) return printCliHelp();
  const std::string command = argv[1];
  if (command == "--help-cli") return printCliHelp();

  // Props' models are looked up in the catalogue. No settings are read on this
  // path, so packs without a verified licence stay out.
  AssetCatalog::scan(root + "/assets");
  installAssetLookup();

  if (command == "--presets") return runPresetsCommand();
  if (argc < 3) return printCliHelp();

  Network net;
  GeoCache cache;
  // "--info" reads only road lengths: it builds no meshes, which on large
  // maps take most of the time and memory.
  if (!loadMapForCommand(argv[2], net, cache, command != "--info")) return 1;

  const SimTarget& target = findSimTarget(cliOption(argc, argv, 3, "--simulator", ""));

  for (const MapCommand& c : kMapCommands) {
    if (command != c.name) continue;
    if (argc < c.minArgc) return printCliHelp();
    if (command == "--info") return runInfoCommand(net, cache);
    if (command == "--export") return runExportCommand(argc, argv, net, cache, target);
    return commandNotAvailable(c.name);
  }
  return printCliHelp();
}

}  // namespace tarvane
