#pragma once

// Junction maps built in code for the topology and lane graph tests.

#include <cstdio>
#include <string>
#include <vector>

#include "geo_fixtures.h"
#include "geometry/junction_topology.h"

namespace tarvane {

// A map with its cache built and the node under test.
struct TopologyMap {
  Network net;
  GeoCache cache = windowlessCache();
  uint32_t node = 0;

  void build() {
    cache.allDirty = true;
    cache.update(net);
  }
};

// Two 2-lane roads crossing at the origin: west (ends there), east
// (starts), north (ends) and south (starts); roads 6, 7, 8, 9.
inline TopologyMap crossMap(const Profile& profile = presetNamed("2-lane street"),
                            float arm = 50.0f) {
  TopologyMap m;
  m.node = m.net.addNode(vec3(0.0f));
  const uint32_t w = m.net.addNode(vec3(-arm, 0.0f, 0.0f));
  const uint32_t e = m.net.addNode(vec3(arm, 0.0f, 0.0f));
  const uint32_t n = m.net.addNode(vec3(0.0f, 0.0f, -arm));
  const uint32_t s = m.net.addNode(vec3(0.0f, 0.0f, arm));
  m.net.addRoad(w, m.node, profile);
  m.net.addRoad(m.node, e, profile);
  m.net.addRoad(n, m.node, profile);
  m.net.addRoad(m.node, s, profile);
  m.build();
  return m;
}

// TJunction: east 5 (starts at the node), south 6 (ends), west 7 (starts).
inline TopologyMap tMap(const Profile& profile = presetNamed("2-lane street")) {
  TopologyMap m;
  TJunction t(profile);
  m.net = t.net;
  m.node = t.centre;
  m.build();
  return m;
}

// Three roads leaving a roundabout at 0, 120 and 240 degrees: roads 3, 5, 7.
inline TopologyMap threeArmRoundabout(const Profile& profile = presetNamed("2-lane street")) {
  TopologyMap m;
  Star star({0.0f, 120.0f, 240.0f}, 60.0f, profile);
  m.net = star.net;
  m.node = star.centre;
  m.net.findNode(m.node)->control = ControlRoundabout;
  m.build();
  return m;
}

// Road 3 along +x ending in a dead end at node 2.
inline TopologyMap deadEndMap(const Profile& profile) {
  TopologyMap m;
  StraightRoad r(50.0f, profile);
  m.net = r.net;
  m.node = r.b;
  m.build();
  return m;
}

// A lane split made by the merge edit: road 6 (one lane along +x) is cut at
// 100 m; road 3, a one-lane road starting just beside the cut, joins there
// leaving to the south-east. Road 6 becomes the two-lane trunk ending at
// split node 7; its second part 8 and road 3 are the branches.
inline TopologyMap laneSplitMap() {
  TopologyMap m;
  const Profile ramp = presetNamed("Ramp 1-lane");
  const uint32_t e = m.net.addNode(vec3(102.0f, 0.0f, 3.0f));
  const uint32_t far = m.net.addNode(vec3(180.0f, 0.0f, 40.0f));
  const uint32_t branch = m.net.addRoad(e, far, ramp);
  const uint32_t a = m.net.addNode(vec3(0.0f));
  const uint32_t b = m.net.addNode(vec3(250.0f, 0.0f, 0.0f));
  const uint32_t target = m.net.addRoad(a, b, ramp);
  m.node = m.net.mergeRoadEnd(branch, 0, target, 100.0f);
  m.build();
  return m;
}

// One line per connection: from road:lane > to road:lane, turn bit, active,
// allowed and the number of curve points.
inline std::string dumpConnections(const std::vector<LaneConnection>& conns) {
  std::string out;
  char line[128];
  for (const LaneConnection& c : conns) {
    std::snprintf(line, sizeof line, "%u:%d>%u:%d t%d a%d l%d n%zu\n", unsigned(c.fromRoad),
                  int(c.fromLane), unsigned(c.toRoad), int(c.toLane), int(c.turn), int(c.active),
                  int(c.allowed), c.curve.size());
    out += line;
  }
  return out;
}

}  // namespace tarvane
