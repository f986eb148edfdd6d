#pragma once

#include <cstdint>
#include <string>

#include "export/export_report.h"
#include "model/types.h"

namespace tarvane {

class Network;
struct GeoCache;
struct Scenario;
class XmlOut;
struct CommonRoadState;

// Writes the map as a CommonRoad 2020a scenario: the lanelets with their
// speed-limit signs, traffic lights and intersections; with a scenario, its
// actors as obstacles moving as a simulated run moves them and the first
// ego's planning problem, else a planning problem along one lanelet.
// Fails with "the map has no lanes to export (CommonRoad needs at least one
// lanelet)" (nothing written) or "cannot write <path>" (the old file left
// whole); the report is filled on success only.
bool exportCommonRoad(const Network& network, const GeoCache& cache, const Scenario* scenario,
                      const std::string& path, std::string* error = nullptr,
                      ExportReport* report = nullptr);

// A point element of the map point (x east, -z north, 4 decimals; heights
// are not written).
void writeCommonRoadPoint(XmlOut& xml, vec3 p);
// Position, orientation, time step, velocity and acceleration of a state.
void writeCommonRoadState(XmlOut& xml, const CommonRoadState& state);

}  // namespace tarvane
