#pragma once

#include <string>

namespace tarvane {

class Network;
struct GeoCache;
struct SimTarget;
struct Scenario;

// "--export <map> <out> [options]": the writer is chosen by the output's
// extension in any letter case; prints one report line and the writer's
// notes. Returns 0 when written, else 1.
// The scenario an export of "--export" writes, from the options after the
// output: "--scenario" (else "--scenario-name"), "--cut-in", or with
// "--junction" the first junction template that builds; without a name the
// map's first scenario, else the template "follow-lead". False with the
// reason in error.
bool chooseExportScenario(int argc, const char* const* argv, const Network& net,
                          const GeoCache& cache, Scenario& out, std::string& error);

int runExportCommand(int argc, const char* const* argv, const Network& net, const GeoCache& cache,
                     const SimTarget& target);

// The suffix of the format an "--export" with these arguments writes
// (".xodr", ".netccfg", ...); null for a 3D scene, the formats no row takes.
const char* exportFormatSuffix(int argc, const char* const* argv);

}  // namespace tarvane
