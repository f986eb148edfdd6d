#pragma once

// Lanes, legs and straight roads shared by the lane graph and route tests.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/lane_graph.h"
#include "topology_fixtures.h"

namespace tarvane {

inline ProfileLane driving(int32_t dir, float width = 3.5f) {
  return laneOf(LaneDriving, width, 0.0f, dir);
}

// One line per piece: road:lane dir s0..s1, then turn, node, curve points,
// lane change and waypoint where set.
inline std::string dumpLegs(const std::vector<RouteLeg>& legs) {
  std::string out;
  char line[160];
  for (const RouteLeg& l : legs) {
    std::snprintf(line, sizeof line, "%u:%d %+d %.2f..%.2f", unsigned(l.road), int(l.lane),
                  int(l.dir), double(l.s0), double(l.s1));
    out += line;
    if (l.turn) out += " t" + std::to_string(l.turn);
    if (l.node) out += " @" + std::to_string(l.node);
    if (!l.curve.empty()) out += " n" + std::to_string(l.curve.size());
    if (l.laneChange) out += " change";
    if (l.waypoint >= 0) out += " w" + std::to_string(l.waypoint);
    out += "\n";
  }
  return out;
}

// A straight road of the given profile along +x from node 1 to node 2 (road 3).
inline TopologyMap straightMap(const Profile& profile, float length) {
  TopologyMap m;
  StraightRoad r(length, profile);
  m.net = r.net;
  m.node = r.b;
  m.build();
  return m;
}

}  // namespace tarvane
