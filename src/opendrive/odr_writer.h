#pragma once

#include <cstdint>
#include <string>

#include "model/height_bound.h"
#include "opendrive/odr_records.h"

namespace tarvane {

class Network;
struct GeoCache;

// Writes the map as one OpenDRIVE 1.6, 1.7 or 1.8 document. The cache must be
// up to date for the network. The document goes a buffer at a time into a
// temporary file beside the target, which is then renamed over it, so a
// failure leaves an existing file whole (a scratch file, OdrOptions, is
// written in place instead). The roads and junctions the node
// pass makes wait for their place in unnamed temporary files beside it. On
// success the stats (when given) are replaced and the error untouched; on
// failure the error (when given) gets "cannot write <path>", "cannot write
// <path>: <the system's reason>", "write failed: <path>" or, with nothing
// written, "node <id>: height <h> m is beyond ±1000000 m" ("road <id>: ..."
// for a control point), and the stats stay as they were.
bool exportOpenDrive(const Network& network, const GeoCache& cache, const std::string& path,
                     std::string* error, OdrStats* stats, const OdrOptions& options = {});

// The whole document as exportOpenDrive writes it; stats receives its figures.
std::string openDriveText(const Network& network, const GeoCache& cache, OdrStats& stats,
                          const OdrOptions& options = {});

// True once the writer's mouth search is the geometry cache's planner
// (installMouthPlanner): every program that links the writer has its caches
// draw each roundabout's mouths where the file puts them.
extern const bool kMouthPlannerInstalled;

}  // namespace tarvane
