#pragma once

// A four-lane road splitting into two branches, for the tests of how lanes
// carry on where a road splits.

#include <cstdint>

#include "model/network.h"
#include "support/builders.h"

namespace tarvane {

// A four-lane trunk from (0,0,0) to (100,0,0) splitting into two branches,
// the left ending at (200,0,-30), the right at (200,0,30). Each branch's
// offA is the given one, placing its lanes against the trunk's (whose
// boundaries run -7 .. 7).
struct SplitMap {
  Network net;
  uint32_t trunk = 0;
  uint32_t left = 0;
  uint32_t right = 0;
  uint32_t node = 0;
  uint32_t rightEnd = 0;
};

inline SplitMap branchSplitMap(const Profile& leftProfile, float leftOffA,
                               const Profile& rightProfile, float rightOffA) {
  SplitMap m;
  const uint32_t n0 = m.net.addNode({0, 0, 0});
  m.node = m.net.addNode({100, 0, 0});
  const uint32_t nl = m.net.addNode({200, 0, -30});
  m.rightEnd = m.net.addNode({200, 0, 30});
  m.trunk = m.net.addRoad(n0, m.node, driving(4));
  m.left = m.net.addRoad(m.node, nl, leftProfile);
  m.right = m.net.addRoad(m.node, m.rightEnd, rightProfile);
  Node* node = m.net.findNode(m.node);
  node->split = true;
  node->trunk = m.trunk;
  m.net.findRoad(m.left)->offA = leftOffA;
  m.net.findRoad(m.right)->offA = rightOffA;
  return m;
}

}  // namespace tarvane
