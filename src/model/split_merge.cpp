#include <algorithm>
#include <glm/geometric.hpp>
#include <utility>

#include "model/live_topology.h"
#include "model/network.h"
#include "model/refusal.h"

namespace tarvane {

namespace {

constexpr float kMergeEndClearance = 2.0f;  // a merge stays this far from the target's ends
constexpr float kMergeProbe = 8.0f;         // the merging road's direction is read over this

// The road's sideways offset at the node, at whichever of its ends is there.
void clearOffsetAt(Road& r, uint32_t node) {
  if (r.a == node) r.offA = 0.0f;
  if (r.b == node) r.offB = 0.0f;
}

}  // namespace

uint32_t Network::removeSplitBranch(uint32_t nodeId, uint32_t branch) {
  const Node* node = findNode(nodeId);
  if (!node || !node->split || branch == 0) return 0;
  const uint32_t trunkId = node->trunk;
  const std::vector<uint32_t> at = liveRoadsAt(*this, nodeId);
  if (at.size() != 3 || branch == trunkId) return 0;
  if (std::find(at.begin(), at.end(), branch) == at.end()) return 0;
  // A trunk that does not end here leaves no side of the split to keep.
  if (std::find(at.begin(), at.end(), trunkId) == at.end()) return 0;
  uint32_t otherId = 0;
  for (uint32_t id : at)
    if (id != trunkId && id != branch) otherId = id;
  const Road* trunk = findRoad(trunkId);
  Road* other = findRoad(otherId);
  if (!trunk || !other) return 0;
  if (!idsLeft(1)) return 0;  // for the joined road

  // The trunk's lanes at the node, turned to run the way the other road runs.
  const bool trunkEnds = trunk->b == nodeId;
  Profile P = trunk->profile.sliceAt(trunkEnds ? buildRoadCurve(*trunk).length : 0.0f);
  if (trunkEnds != (other->a == nodeId)) P.reverse();
  P.name = other->profile.name;
  other->profile = std::move(P);
  clearOffsetAt(*other, nodeId);

  removeRoad(branch, true);
  if (Node* n = findNode(nodeId)) {
    n->split = false;
    n->trunk = 0;
  }
  if (Road* t = findRoad(trunkId)) {
    if (t->b == nodeId)
      t->offB = 0.0f;
    else
      t->offA = 0.0f;
  }
  const uint32_t joined = joinRoadsAt(nodeId);
  return joined ? joined : otherId;
}

void Network::mergeNodes(uint32_t keep, uint32_t gone) {
  // Roads must never be moved to a node that does not exist.
  if (keep == gone || !findNode(keep)) return;
  std::vector<uint32_t> between;  // roads from keep to gone, loops after the move
  for (Road& r : roads) {
    const bool touchesGone = r.a == gone || r.b == gone;
    const bool wasLoop = r.a == r.b;
    if (r.a == gone) r.a = keep;
    if (r.b == gone) r.b = keep;
    if (touchesGone && !wasLoop && r.a == r.b) between.push_back(r.id);
  }
  roadEndsChanged();
  // A loop road that was a loop before the merge is a road of its own and stays.
  std::vector<uint32_t> doomed = between;
  for (size_t i = 0; i < roads.size(); ++i) {
    const Road& ri = roads[i];
    if (!ri.ctrl.empty() || (ri.a != keep && ri.b != keep)) continue;
    for (size_t j = i + 1; j < roads.size(); ++j) {
      const Road& rj = roads[j];
      if (!rj.ctrl.empty()) continue;
      const bool same = (rj.a == ri.a && rj.b == ri.b) || (rj.a == ri.b && rj.b == ri.a);
      if (same) doomed.push_back(rj.id);
    }
  }
  for (uint32_t id : doomed) removeRoad(id, false);
  eraseNodeId(gone);
  if (liveDegree(*this, keep) == 0) eraseNodeId(keep);
}

uint32_t Network::mergeRoadEnd(uint32_t roadId, int32_t end, uint32_t targetId, float s,
                               std::string* error) {
  const Refusal refuse{error, 0u};
  const Road* road = roadId ? findRoad(roadId) : nullptr;
  const Road* target = targetId ? findRoad(targetId) : nullptr;
  if (!road || !target || roadId == targetId || (end != 0 && end != 1))
    return refuse("Pick a road end and a different road to merge into.");
  const uint32_t E = end == 0 ? road->a : road->b;
  if (liveDegree(*this, E) != 1) return refuse("Only a free road end can merge into another road.");
  const RoadCurve targetCurve = buildRoadCurve(*target);
  // Written so that a NaN s is refused too.
  if (!(s >= kMergeEndClearance && s <= targetCurve.length - kMergeEndClearance))
    return refuse("Merge further from the road's ends (at least 2 m).");

  // Geometry, measured before anything changes.
  const Node* endNode = findNode(E);
  const vec3 ePos = endNode ? endNode->pos : vec3(0.0f);
  const RoadCurve roadCurve = buildRoadCurve(*road);
  const float Lr = roadCurve.length;
  const float sE = end == 1 ? Lr : 0.0f;
  const CurveFrame T = targetCurve.frameAt(s);
  const bool side = glm::dot(ePos - T.pos, T.lateral) > 0.0f;
  const CurveFrame F = roadCurve.frameAt(sE);
  const CurveFrame I =
      roadCurve.frameAt(end == 1 ? std::max(Lr - kMergeProbe, 0.0f) : std::min(kMergeProbe, Lr));
  const bool forward = glm::dot(ePos - I.pos, T.tangent) > 0.0f;
  Profile Q = road->profile.sliceAt(sE);
  const float aligned = glm::dot(F.tangent, T.tangent);
  if (aligned < 0.0f) Q.reverse();

  uint32_t firstId = 0;
  uint32_t secondId = 0;
  const uint32_t N = splitRoad(targetId, s, &firstId, &secondId);
  if (!N) {  // the target exists, so only the ids ran out
    if (error) *error = noIdLeftText();
    return 0u;
  }

  Road* merging = findRoad(roadId);
  (end == 0 ? merging->a : merging->b) = N;
  roadEndsChanged();
  eraseNodeId(E);

  const uint32_t trunkId = forward ? secondId : firstId;
  const uint32_t otherId = forward ? firstId : secondId;
  Road* trunk = findRoad(trunkId);
  const float sT = forward ? 0.0f : buildRoadCurve(*trunk).length;

  // Q's lanes join the trunk beside its own, which stay where they were.
  const int32_t O = int32_t(trunk->profile.lanes.size());
  const int32_t n = int32_t(Q.lanes.size());
  auto markOf = [&Q](int32_t i) { return size_t(i) < Q.marks.size() ? Q.marks[size_t(i)] : 0; };
  float W = 0.0f;
  for (int32_t k = 0; k < n; ++k) {
    const ProfileLane& lane = Q.lanes[size_t(k)];
    if (side)
      trunk->profile.insertLane(O + k, lane, markOf(k + 1));
    else
      trunk->profile.insertLane(k, lane, markOf(k));
    W += lane.width;
  }
  trunk->profile.offset += side ? W / 2.0f : -W / 2.0f;
  std::vector<float> B;
  trunk->profile.boundariesAt(sT, B);

  Node* node = findNode(N);
  node->split = true;
  node->trunk = trunkId;
  vec3 dir(0.0f);
  vec3 axis = T.lateral;  // an unusable axis moves no end, so any sign will do
  splitAxis(*node, dir, axis);
  const float g = glm::dot(axis, T.lateral) > 0.0f ? 1.0f : -1.0f;

  Road* other = findRoad(otherId);
  const float otherS = forward ? buildRoadCurve(*other).length : 0.0f;
  const float Bo = side ? B[0] : B[size_t(n)];
  (forward ? other->offB : other->offA) = (Bo - other->profile.boundaryAt(0, otherS)) * g;

  merging = findRoad(roadId);
  const float Bm = side ? B[size_t(O)] : B[0];
  const float X = aligned >= 0.0f
                      ? merging->profile.boundaryAt(0, sE)
                      : -merging->profile.boundaryAt(int32_t(merging->profile.lanes.size()), sE);
  (end == 0 ? merging->offA : merging->offB) = (Bm - X) * g;

  Road* first = findRoad(firstId);
  first->crosswalkB = false;
  first->stopLineB = false;
  Road* second = findRoad(secondId);
  second->crosswalkA = false;
  second->stopLineA = false;
  return N;
}

}  // namespace tarvane
