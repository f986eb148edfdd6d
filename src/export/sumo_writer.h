#pragma once

#include <array>
#include <cstdint>
#include <string>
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

// A road's first or last edge in one direction, as its connections need it.
struct SumoEdgeEnd {
  int32_t section = -1;  // -1: that section has no edge this way
  uint32_t lanes = 0;    // where its profile lanes start in a lane list, in SUMO order
  uint32_t laneCount = 0;
};

// What the connections need of a road's edges: how many sections it has,
// and its first and last edge along s (way 0) and against it (way 1).
struct SumoRoadEnds {
  int32_t sections = 0;
  std::array<std::array<SumoEdgeEnd, 2>, 2> ends;  // [way][first, last]
};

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
// section of a road's edges along (+1) or against (-1) s; null when there
// is no such edge or the lane is not on it.
const SumoEdgeEnd* findSumoLane(const SumoRoadEnds& road, const std::vector<int32_t>& laneList,
                                int32_t lane, int32_t direction, bool last, int32_t& index);

// Writes the four files of P. Each goes to its temporary file a buffer at
// a time, and all are put in place together, so a failure leaves every old
// file whole. Errors: "the map has
// no roads"; "cannot write beside " + P. The report gets the nodes written,
// the open lanes of the first sections and the connections, with a note.
bool exportSumo(const Network& network, const GeoCache& cache, const std::string& path,
                std::string* error = nullptr, ExportReport* report = nullptr);

}  // namespace tarvane
