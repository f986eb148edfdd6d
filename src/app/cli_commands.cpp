#include "app/cli_commands.h"

#include <iterator>

#include "app/export_command.h"
#include "app/image_commands.h"
#include "app/import_commands.h"
#include "app/map_commands.h"
#include "app/scenario_commands.h"
#include "app/validate_commands.h"
#include "app/windowless.h"

namespace tarvane {

namespace {

int runPresets(int, char**) { return runPresetsCommand(); }
int runHelp(int, char**) { return printCliHelp(); }
int runInfo(int, const char* const*, const Network& net, const GeoCache& cache, const SimTarget&) {
  return runInfoCommand(net, cache);
}

const CliCommand kCommands[] = {
    {"--export", "<map.json> <out> [options]", 4, CliGroup::Windowless, nullptr, runExportCommand,
     "the format by extension:\n"
     "        .glb .gltf .obj .usda (3D scene)   .xodr (OpenDRIVE)   .xosc (OpenSCENARIO 1.x, with "
     ".xodr)\n"
     "        .osc (OpenSCENARIO 2.0 draft)      .osm (Lanelet2)     .cr.xml (CommonRoad 2020a)\n"
     "        .netccfg (SUMO plain XML + netconvert config)          .png (heightmap)   "
     ".semantics.json\n"
     "      --odr-version 1.6|1.7|1.8  --osc-version 1.2|1.3  --simulator generic|esmini|carla\n"
     "      --scenario TEMPLATE|NAME (scenario exports)  --no-terrain --no-markings "
     "--no-furniture --no-props"},
    {"--validate", "<map.json> [--deep] [--simulator KEY] [--json]", 3, CliGroup::Windowless,
     nullptr, runValidateCommand, "findings; exit 1 on errors"},
    {"--fix", "<map.json> <out.json> [--code CODE]", 4, CliGroup::Windowless, nullptr,
     runFixCommand, "applies the one-click fixes of errors and warnings (or of one code), saves"},
    {"--run-scenario", "<map.json> <NAME|TEMPLATE> [--json]", 4, CliGroup::Windowless, nullptr,
     runScenarioCommand, "runs and judges it; exit 1 if it fails"},
    {"--variants", "<map.json> <NAME|TEMPLATE> [--samples N] [--json]", 4, CliGroup::Windowless,
     nullptr, runVariantsCommand, "every parameter variant"},
    {"--critical", "<map.json> <NAME|TEMPLATE> <PARAM> [--lo X --hi Y] [--json]", 5,
     CliGroup::Windowless, nullptr, runCriticalCommand, "where the outcome flips (SI units)"},
    {"--info", "<map.json>", 3, CliGroup::Windowless, nullptr, runInfo,
     "the map as JSON: roads, junctions, scenarios, georeference"},
    {"--presets", nullptr, 2, CliGroup::Windowless, runPresets, nullptr,
     "the built-in lane presets as JSON"},
    {"--help-cli", nullptr, 2, CliGroup::Windowless, runHelp, nullptr, nullptr},
    {"--preview", nullptr, 2, CliGroup::Image, imageCommand, nullptr, nullptr},
    {"--illustrations", nullptr, 2, CliGroup::Image, imageCommand, nullptr, nullptr},
    {"--make-icon", nullptr, 2, CliGroup::Image, imageCommand, nullptr, nullptr},
    {"--sign-atlas", nullptr, 2, CliGroup::Image, imageCommand, nullptr, nullptr},
    {"--make-ico", nullptr, 2, CliGroup::Image, imageCommand, nullptr, nullptr},
    {"--list-assets", nullptr, 2, CliGroup::Image, listAssetsCommand, nullptr, nullptr},
    {"--import-xodr", "<in.xodr> <out.json>", 2, CliGroup::Import, importOdrCommand, nullptr,
     "an OpenDRIVE file as a new map"},
    {"--import-osm", "<in.osm> <out.json>", 2, CliGroup::Import, importOsmCommand, nullptr,
     "an OpenStreetMap file as a new map"},
    {"--import-heightmap", "<map.json> <heightmap.png|.r16> <out.json> [minHeight maxHeight]", 2,
     CliGroup::Import, importHeightmapCommand, nullptr, "the map's ground from a heightmap"},
};

// What each map command reads of the geometry, so that it builds no more:
// meshes cost most of a large map's time and memory. A command (and, for
// "--export", the format it writes) without a row builds everything.
struct GeometryRow {
  const char* command;
  const char* format;  // the suffix of an "--export" format; null for any
  CommandGeometry geometry;
  bool surfaces = true;   // of the meshes: false where the output reads none
  bool laneLines = true;  // of the roads' paint: false where the output reads none
};
const GeometryRow kGeometryRows[] = {
    // Road lengths, from the cache or from the map.
    {"--info", nullptr, CommandGeometry::None},
    // The heightmap reads the map's terrain alone.
    {"--export", ".png", CommandGeometry::None},
    // These writers, and the simulator that CommonRoad's scenario runs, read
    // curves, setbacks and the lane connections made from them.
    {"--export", ".netccfg", CommandGeometry::Curves},
    {"--export", ".osm", CommandGeometry::Curves},
    {"--export", ".cr.xml", CommandGeometry::Curves},
    // The fix loop validates and saves: the plain checks read curves,
    // setbacks and the junctions' arms, never a mesh.
    {"--fix", nullptr, CommandGeometry::Curves},
    // These read the meshes' paint, tags, placements and the junctions'
    // outlines, never a road or junction surface; OpenDRIVE writes its lane
    // lines from the profiles, and reads only the paint of tagged markings.
    {"--export", ".xodr", CommandGeometry::Meshes, false, false},
    {"--export", ".semantics.json", CommandGeometry::Meshes, false},
};

const GeometryRow* geometryRow(int argc, const char* const* argv) {
  if (argc < 2) return nullptr;
  const std::string command = argv[1];
  const char* format = command == "--export" ? exportFormatSuffix(argc, argv) : nullptr;
  for (const GeometryRow& row : kGeometryRows) {
    if (command != row.command) continue;
    if (row.format && (!format || std::string(row.format) != format)) continue;
    return &row;
  }
  return nullptr;
}

}  // namespace

CommandGeometry commandGeometry(int argc, const char* const* argv) {
  const GeometryRow* row = geometryRow(argc, argv);
  return row ? row->geometry : CommandGeometry::Meshes;
}

bool commandKeepsSurfaces(int argc, const char* const* argv) {
  const GeometryRow* row = geometryRow(argc, argv);
  return !row || row->surfaces;
}

bool commandPaintsLaneLines(int argc, const char* const* argv) {
  const GeometryRow* row = geometryRow(argc, argv);
  return !row || row->laneLines;
}

bool commandPlansMouths(int argc, const char* const* argv) {
  // The plain checks judge each road between its junctions' setbacks, the
  // mouths where the ring puts them, as before roundabouts were planned: a
  // plan is a search per roundabout. The deep check writes the file, whose
  // mouths the plan moves.
  if (argc >= 2 && std::string(argv[1]) == "--validate") return cliFlag(argc, argv, 3, "--deep");
  return true;
}

const CliCommand* findCliCommand(const std::string& name) {
  for (const CliCommand& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

std::string cliHelpText() {
  std::string text = "tarvane commands (no window):\n";
  for (const CliCommand& c : kCommands) {
    if (!c.help) continue;
    text += std::string("  ") + c.name;
    if (c.arguments) text += std::string(" ") + c.arguments;
    text += std::string("   ") + c.help + "\n";
  }
  return text;
}

}  // namespace tarvane
