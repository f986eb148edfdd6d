// What a node offers the curves of the roads that meet there: a split's
// axis, and how many roads pass through and how wide the widest is.

#include <algorithm>
#include <glm/geometric.hpp>

#include "model/network.h"
#include "model/road_curve.h"

namespace tarvane {

namespace {

float roadHalfWidth(const Road& r) {
  float w = 0.0f;
  for (const ProfileLane& lane : r.profile.lanes) w += lane.width;
  return w / 2.0f;
}

}  // namespace

bool Network::splitAxis(const Node& node, vec3& dir, vec3& side) const {
  // A node that keeps hand-set lane links may keep a trunk too (a direct
  // junction of a file), beside which the other roads' ends lie.
  if (!node.split && !(node.manualLinks && node.trunk != 0)) return false;
  const Road* trunk = findRoad(node.trunk);
  if (!trunk) return false;
  auto nodePos = [&](uint32_t id) {
    const Node* n = findNode(id);
    return n ? n->pos : node.pos;
  };
  vec3 ref;
  if (trunk->a == node.id && trunk->b != node.id)
    ref = trunk->ctrl.empty() ? nodePos(trunk->b) : trunk->ctrl.front();
  else if (trunk->b == node.id)
    ref = trunk->ctrl.empty() ? nodePos(trunk->a) : trunk->ctrl.back();
  else
    return false;
  const vec3 d(node.pos.x - ref.x, 0.0f, node.pos.z - ref.z);
  const float len = glm::length(d);
  if (!(len >= 1e-4f)) return false;
  dir = d / len;
  side = planSide(dir);
  return true;
}

NodeReach Network::nodeReach(uint32_t node) const {
  NodeReach reach;
  const std::vector<uint32_t> at = roadsAtNode(node);
  reach.roads = uint32_t(at.size());
  if (!at.empty()) reach.first = at[0];
  if (at.size() > 1) reach.second = at[1];
  for (uint32_t id : at) {
    const Road* r = findRoad(id);
    if (!r || r->a == r->b) continue;
    ++reach.through;
    reach.halfWidth = std::max(reach.halfWidth, roadHalfWidth(*r));
  }
  return reach;
}

NodeReachTable Network::reachTable(const std::vector<const Road*>& roads) const {
  NodeReachTable table;
  for (const Road* r : roads) {
    for (uint32_t n : {r->a, r->b})
      if (!table.count(n)) table.emplace(n, nodeReach(n));
  }
  return table;
}

}  // namespace tarvane
