#include <algorithm>
#include <glm/geometric.hpp>
#include <utility>

#include "model/enums.h"
#include "model/network.h"

namespace tarvane {

namespace {

constexpr float kMergePointRadius = 0.75f;  // control points this near the cut go with it
constexpr float kMaxFlatLane = 0.01f;       // raised lanes keep their own marks

// Marks the boundary between two traffic lanes at road level after a
// direction change: dashed white with the traffic, double yellow against it.
void remarkBoundary(Profile& p, int32_t boundary) {
  const int32_t n = int32_t(p.lanes.size());
  if (boundary < 1 || boundary > n - 1 || size_t(boundary) >= p.marks.size()) return;
  const ProfileLane& left = p.lanes[size_t(boundary - 1)];
  const ProfileLane& right = p.lanes[size_t(boundary)];
  if (!laneType(left.type)->traffic || !laneType(right.type)->traffic) return;
  if (left.height > kMaxFlatLane || right.height > kMaxFlatLane) return;
  if (left.dir == 0 || right.dir == 0) return;
  p.marks[size_t(boundary)] = left.dir == right.dir ? MarkDashedWhite : MarkDoubleYellow;
}

}  // namespace

uint32_t Network::setLaneDirection(uint32_t node, uint32_t road, int32_t lane, int32_t direction) {
  const Road* r = findRoad(road);
  if (!r || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return 0;
  bool atEnd = false;
  if (r->b == node)
    atEnd = true;
  else if (r->a != node)
    return 0;
  const int32_t dir = direction >= 1 ? (atEnd ? 1 : -1) : direction < 0 ? (atEnd ? -1 : 1) : 0;
  if (r->profile.lanes[size_t(lane)].dir == dir) return road;

  uint32_t target = road;
  if (!r->ctrl.empty()) {
    const vec3 cp = atEnd ? r->ctrl.back() : r->ctrl.front();
    const float s = buildRoadCurve(*r).project(cp);
    uint32_t first = 0;
    uint32_t second = 0;
    const uint32_t cut = splitRoad(road, s, &first, &second);
    if (!cut) return 0;  // no id left for the split
    {
      for (uint32_t id : {first, second}) {
        Road* part = findRoad(id);
        if (!part) continue;
        std::erase_if(part->ctrl,
                      [&cp](const vec3& p) { return glm::length(p - cp) <= kMergePointRadius; });
      }
      if (Node* n = findNode(cut)) n->pos = cp;
      target = atEnd ? second : first;
    }
  }

  Road* t = findRoad(target);
  if (!t) return 0;
  t->profile.lanes[size_t(lane)].dir = dir;
  remarkBoundary(t->profile, lane);
  remarkBoundary(t->profile, lane + 1);
  return target;
}

}  // namespace tarvane
