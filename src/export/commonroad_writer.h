#pragma once

#include <cstdint>
#include <string>

#include "export/export_report.h"
#include "model/types.h"

namespace tarvane {

class Network;
struct GeoCache;
struct Scenario;
struct ActorPose;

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
// are not written), each line after the indentation.
std::string commonRoadPoint(vec3 p, const std::string& indent);
// The lineMarking value of a Marking.
const char* lineMarkingName(int32_t mark);
// Position, orientation, time step, velocity and acceleration of a pose.
std::string commonRoadState(const ActorPose& pose, int32_t step, const std::string& indent);

}  // namespace tarvane
