#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvane {

// What the lanelet, SUMO, CommonRoad and OpenSCENARIO 2.0 writers report
// beside their file; a count a writer does not fill stays 0.
struct ExportReport {
  int32_t laneCount = 0;           // road lanelets, or open lanes (SUMO)
  int32_t junctionLaneCount = 0;   // lanelets through junctions, or connections (SUMO)
  int32_t nodeCount = 0;           // OSM nodes, or nodes of the nodes file (SUMO)
  int32_t obstacleCount = 0;       // CommonRoad obstacles
  int32_t signalCount = 0;         // traffic lights (Lanelet2), signs and lights (CommonRoad)
  std::vector<std::string> notes;  // warnings in the order found

  // A finished write's counts; its notes follow the ones already here.
  void takeCounts(const ExportReport& found) {
    laneCount = found.laneCount;
    junctionLaneCount = found.junctionLaneCount;
    nodeCount = found.nodeCount;
    obstacleCount = found.obstacleCount;
    signalCount = found.signalCount;
    notes.insert(notes.end(), found.notes.begin(), found.notes.end());
  }
};

}  // namespace tarvane
