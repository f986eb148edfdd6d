#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/types.h"

namespace tarvane {

class Network;
struct GeoCache;
struct Profile;
struct ExportReport;

// SUMO plain XML of a map: nodes, edges and connections files beside a
// netconvert configuration, which names the network file netconvert builds.

// The files that belong to the configuration path P: its folder, and P's
// file name less a trailing ".netccfg" as the base of the others.
struct SumoFileNames {
  std::string config;  // P itself
  std::string folder;  // P's folder with its slash, empty for none
  std::string name;    // P's file name
  std::string base;    // bare names from here on
  std::string nodes;
  std::string edges;
  std::string connections;
  std::string network;
};
SumoFileNames sumoFileNames(const std::string& path);
// The paths exportSumo writes for P: the nodes, edges and connections files
// and the configuration, in the order they are written.
std::vector<std::string> sumoWrittenFiles(const SumoFileNames& names);

// One section of a road in one direction: its edge id (empty when no lane
// runs that way there) and the profile lanes of the edge in SUMO order, the
// rightmost first.
struct SumoEdgeRecord {
  std::string id;
  std::vector<int32_t> lanes;
};

// Per road, its sections along s (index 0) and against s (index 1).
using SumoEdgeTable = std::unordered_map<uint32_t, std::array<std::vector<SumoEdgeRecord>, 2>>;

// Where a road is cut into sections: ascending distances from s0 (the
// trimmed start) to s1 (the trimmed end). A varying profile is sampled every
// 2 m; a lane whose width moved more than 0.4 m from the last cut's cuts it
// again, at least 6 m after that cut and more than 2 m before s1.
std::vector<double> sumoSectionCuts(const Profile& profile, float s0, float s1);

// The node at cut k of a road with `cuts` cuts: its end nodes' at either
// end, "n<road>_<k>" inside.
std::string sumoNodeId(uint32_t road, uint32_t startNode, uint32_t endNode, int32_t k,
                       int32_t cuts);

// Appends x, -z and y with 2 decimals, joined by ",".
void sumoShapePoint(std::string& out, vec3 p);

// The edge and SUMO lane index of a profile lane in the first or last
// section of a road's edges along (+1) or against (-1) s; false when there
// is no such edge or the lane is not on it.
bool findSumoLane(const SumoEdgeTable& table, uint32_t road, int32_t lane, int32_t direction,
                  bool last, std::string& edge, int32_t& index);

// Writes the four files of P. Each goes to its temporary file a buffer at
// a time, and all are put in place together, so a failure leaves every old
// file whole. Errors: "the map has
// no roads"; "cannot write beside " + P. The report gets the nodes written,
// the open lanes of the first sections and the connections, with a note.
bool exportSumo(const Network& network, const GeoCache& cache, const std::string& path,
                std::string* error = nullptr, ExportReport* report = nullptr);

}  // namespace tarvane
