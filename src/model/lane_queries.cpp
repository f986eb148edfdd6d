/*
 * Turns stored lane and signal settings into direct answers without changing the network, reading
 * a zero direction or turn mask as a default.
 */
#include <algorithm>

#include "model/enums.h"
#include "model/network.h"

// Lane and signal queries that scenarios, the simulator and driving share.

namespace tarvane {

int32_t Road::laneDirection(int32_t lane) const {
  if (lane < 0 || lane >= int32_t(profile.lanes.size())) return 1;
  const int32_t dir = profile.lanes[size_t(lane)].dir;
  return dir == 0 ? 1 : dir;
}

float Profile::laneCenterOffset(int32_t i, float s) const {
  return 0.5f * (boundaryAt(i + 1, s) + boundaryAt(i, s));
}

bool SignalGroup::covers(uint32_t fromRoad, uint8_t turn) const {
  if (kind != 0) return false;
  if (std::find(roads.begin(), roads.end(), fromRoad) == roads.end()) return false;
  // A mask of 0 covers every turn; otherwise one shared bit is enough, so turns 5 covers turn 4
  // but not turn 2.
  return turns == 0 || (turns & turn) != 0;
}

bool Network::hasSignals(uint32_t node) const {
  const Node* n = findNode(node);
  if (!n || !n->isJunction(*this)) return false;
  return n->control == ControlSignals || n->program.enabled;
}

}  // namespace tarvane
