#pragma once

#include <string>

namespace tarvane {

class Network;
struct GeoCache;
struct SimTarget;

// How a command runs: on its own, or on a map loaded from argv[2].
using CliHandler = int (*)(int argc, char** argv);
using CliMapHandler = int (*)(int argc, const char* const* argv, const Network& net,
                              const GeoCache& cache, const SimTarget& target);

enum class CliGroup {
  Image,       // pictures and the asset listing, before everything else
  Windowless,  // the map commands, with the catalogue scanned and the map loaded
  Import,
};

// One row per command of the command line.
struct CliCommand {
  const char* name;
  const char* arguments;  // the usage after the name; null for none
  int minArgc;            // of a map command, checked once the map is loaded
  CliGroup group;
  CliHandler run;          // Image and Import commands, and the map-less windowless ones
  CliMapHandler runOnMap;  // map commands; null while not built
  const char* help;        // what --help-cli says after the usage; null: not listed
};

// What a windowless map command builds of the map's geometry before it
// runs: nothing, the road curves with the junctions' setbacks, or every mesh.
enum class CommandGeometry { None, Curves, Meshes };

// The geometry the command of argv[1], with its arguments, reads: its row
// of the geometry table beside the command table; Meshes for any other.
CommandGeometry commandGeometry(int argc, const char* const* argv);
// False where the command's meshes may let their road and junction surfaces
// go as they are built (GeoCache::surfaces): its output reads none.
bool commandKeepsSurfaces(int argc, const char* const* argv);
// False where the command's road meshes may go without their lane lines
// (GeoCache::paintLaneLines): its output reads none.
bool commandPaintsLaneLines(int argc, const char* const* argv);
// False where what the command reads does not depend on where a
// roundabout's mouths are planned (GeoCache::planMouths).
bool commandPlansMouths(int argc, const char* const* argv);

// The command of that exact name, or null.
const CliCommand* findCliCommand(const std::string& name);

// The text --help-cli prints: every listed command in table order.
std::string cliHelpText();

}  // namespace tarvane
