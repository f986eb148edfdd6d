#pragma once

#include <string>

namespace tarvane {

class Network;
struct GeoCache;
struct SimTarget;

// "--export <map> <out> [options]": the writer is chosen by the output's
// extension in any letter case; prints one report line and the writer's
// notes. Returns 0 when written, else 1.
int runExportCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                     const SimTarget& target);

}  // namespace tarvane
