#pragma once

#include <string>

#include "app/cli_commands.h"

namespace tarvane {

class Network;
struct GeoCache;

// Windowless commands that print what the map model can answer. Results go
// to standard output as one JSON document; the return value is the exit code.

// Reads the map and builds what is asked of its geometry on the CPU; on
// failure writes "cannot load <path>: <error>" to standard error and
// returns false.
bool loadMapForCommand(const std::string& path, Network& net, GeoCache& cache,
                       CommandGeometry geometry);
// The same with every mesh, or (buildGeometry false) nothing.
bool loadMapForCommand(const std::string& path, Network& net, GeoCache& cache,
                       bool buildGeometry = true);

// "--presets": the built-in lane presets with their lanes and profile JSON.
int runPresetsCommand();
// "--info": roads, junctions, scenarios, georeference and size of the map.
// Reads only road curves from the cache and builds those it lacks, so it
// prints the same with a cache that was never updated.
int runInfoCommand(const Network& net, const GeoCache& cache);

}  // namespace tarvane
