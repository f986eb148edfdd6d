#include <cmath>

#include "model/network.h"

namespace tarvane {

namespace {

constexpr float kMinCurveLength = 0.1f;  // shorter roads have no usable direction
constexpr float kMinScore = 0.5f;

// The curve's direction away from its end at the start (or the end), unit in plan.
vec2 awayFromEnd(const RoadCurve& curve, bool atStart) {
  const vec3 t = atStart ? curve.frameAt(0.0f).tangent : -curve.frameAt(curve.length).tangent;
  const vec2 d(t.x, t.z);
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  return len > 1e-6f ? d / len : vec2(0.0f);
}

}  // namespace

bool Network::neighbourProfile(uint32_t roadId, Profile& out, uint32_t* neighbour) const {
  const Road* road = findRoad(roadId);
  if (!road) return false;
  const RoadCurve curve = buildRoadCurve(*road);
  if (curve.length < kMinCurveLength) return false;

  float best = -2.0f;
  const Road* found = nullptr;
  bool foundAtStart = false;
  bool otherStarts = false;
  for (int32_t end = 0; end < 2; ++end) {
    const bool atStart = end == 0;
    const uint32_t node = atStart ? road->a : road->b;
    const vec2 d = awayFromEnd(curve, atStart);
    // Straight on through a plain joint of two road ends beats anything at a junction.
    const float bonus = nodeDegree(node) == 2 ? 1.0f : 0.0f;
    for (uint32_t otherId : roadsAtNode(node)) {
      if (otherId == roadId) continue;
      const Road* other = findRoad(otherId);
      if (!other) continue;
      const RoadCurve oc = buildRoadCurve(*other);
      if (oc.length < kMinCurveLength) continue;
      const bool starts = other->a == node;
      const vec2 e = awayFromEnd(oc, starts);
      const float score = -(d.x * e.x + d.y * e.y) + bonus;
      if (score > best) {
        best = score;
        found = other;
        foundAtStart = atStart;
        otherStarts = starts;
      }
    }
  }
  if (!found || !(best >= kMinScore)) return false;

  out = found->profile;
  // Same way through the node: one road's start meets the other's end.
  const bool sameWay = foundAtStart != otherStarts;
  if (!sameWay) out.reverse();
  out.clearShape();
  out.clearSpans();
  if (neighbour) *neighbour = found->id;
  return true;
}

}  // namespace tarvane
