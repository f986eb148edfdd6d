/*
 * Decides what the map's marker cards, badge dots and hover hints do, and builds the points of
 * dashed lines, road outlines and circles; it draws nothing itself. Clicks and hovers meet in
 * MarkerState: clickBadge searches badgeHits, so the frame's dots have to be in that list before a
 * click is tested, and it writes the pinned key, while settleHoveredMarker writes the hovered key
 * and its time. The other functions leave their arguments unchanged and hand back a result.
 */
#include "tools/map_markers.h"

#include <algorithm>
#include <cmath>

#include "model/network.h"

namespace tarvane {

namespace {

// The rail's order of the tools.
enum HintToolNumber : int32_t {
  HintSelect = 0,
  HintRoads = 1,
  HintLanes = 2,
  HintPiers = 3,
  HintBarriers = 4,
  HintTunnels = 5,
  HintTraffic = 6,
  HintProp = 8,
};

// Turns one component of the card's direction into a pivot, so the card extends away from its
// marker: above 0.3 the low edge (0) sits at the position, below -0.3 the high edge (1), and in
// between the card is centred on that axis.
float pivotFor(float d) { return d < -0.3f ? 1.0f : (d > 0.3f ? 0.0f : 0.5f); }

bool ownsKind(int32_t tool, int32_t kind) {
  switch (tool) {
    case HintLanes:
      return kind == ItemRoad || kind == ItemCurvePoint || kind == ItemLane || kind == ItemArea;
    case HintPiers:
      return kind == ItemRoad || kind == ItemCurvePoint || kind == ItemPier;
    case HintBarriers:
      return kind == ItemRoad || kind == ItemCurvePoint || kind == ItemBarrier;
    case HintTunnels:
      return kind == ItemRoad || kind == ItemCurvePoint || kind == ItemTunnel;
    case HintTraffic:
      return kind == ItemNode || kind == ItemRoad || kind == ItemCurvePoint || kind == ItemLane;
    default:
      return false;
  }
}

}  // namespace

CardPlacement cardPlacement(const MapMarker& marker, bool expanded, const vec2* remembered) {
  if (expanded && remembered) return {*remembered, vec2(0.0f)};
  vec2 d = marker.dir;
  const float length = std::hypot(d.x, d.y);
  // A direction of length 0.1 or less is not normalised but replaced; with a reach of 16 the
  // fallback shifts the card by (11.2, -11.2) px and gives pivot (0, 1).
  d = length > 0.1f ? d / length : vec2(0.7f, -0.7f);
  const float reach = marker.junctionBadge ? 26.0f : 16.0f;
  return {marker.screen + reach * d, vec2(pivotFor(d.x), pivotFor(d.y))};
}

bool markerOnScreen(vec2 anchor, vec2 display) {
  return anchor.x >= -50.0f && anchor.y >= -50.0f && anchor.x <= display.x + 50.0f &&
         anchor.y <= display.y + 50.0f;
}

int32_t badgeHitAt(const std::vector<MapBadgeHit>& hits, vec2 mouse) {
  int32_t best = -1;
  float bestDistance = 11.0f;
  for (size_t i = 0; i < hits.size(); ++i) {
    const float d = std::hypot(hits[i].x - mouse.x, hits[i].y - mouse.y);
    if (d < bestDistance) {
      bestDistance = d;
      best = int32_t(i);
    }
  }
  return best;
}

bool clickBadge(MarkerState& state, vec2 mouse) {
  const int32_t hit = badgeHitAt(state.badgeHits, mouse);
  if (hit < 0) {
    state.pinnedMarker.clear();
    return false;
  }
  // The reference points into badgeHits, not at pinnedMarker, so the key keeps its value while
  // pinnedMarker is assigned.
  const std::string& key = state.badgeHits[size_t(hit)].key;
  state.pinnedMarker = state.pinnedMarker == key ? std::string() : key;
  return true;
}

bool junctionFixOffered(const std::vector<MapMarker>& markers, uint32_t junction) {
  for (const MapMarker& marker : markers) {
    // Badges are skipped so that a badge's own actions can't count as the card that hides it.
    if (marker.junctionBadge) continue;
    for (const FixAction& action : marker.actions)
      if (action.kind == 0 && uint32_t(action.id) == junction) return true;
  }
  return false;
}

// Each hovered frame renews the time, so the delay counts from the last one: a key last seen at
// 10.0 is still held at 10.2 and cleared at 10.4. Another card's key replaces it at once.
void settleHoveredMarker(MarkerState& state, const std::string& hoveredKey, double now) {
  if (!hoveredKey.empty()) {
    state.hoveredMarker = hoveredKey;
    state.hoveredMarkerTime = now;
  } else if (now - state.hoveredMarkerTime > 0.3) {
    state.hoveredMarker.clear();
  }
}

uint32_t junctionOfInterest(const Network& network, const ItemRef& selected,
                            const MarkerState& state, double now) {
  // A selected node that is missing or no junction does not end the search; the hovered junction
  // still gets its turn.
  if (selected.kind == ItemNode) {
    const Node* node = network.findNode(selected.id);
    if (node && node->isJunction(network)) return selected.id;
  }
  if (state.hoverJunction != 0 && now - state.hoverJunctionTime < 0.9) return state.hoverJunction;
  return 0;
}

int32_t hoverHintTool(int32_t tool, const PickHit& hit, bool hitIsJunction, bool laneHovered) {
  if (tool != HintLanes && tool != HintPiers && tool != HintBarriers && tool != HintTunnels &&
      tool != HintTraffic)
    return -1;
  if ((tool == HintLanes && laneHovered) || hit.kind == ItemNone) return -1;
  if (hit.kind == ItemNode && !hitIsJunction) return -1;
  // The five tools that get this far all own roads and curve points, so neither kind reaches the
  // switch.
  if (ownsKind(tool, hit.kind)) return -1;
  switch (hit.kind) {
    case ItemNode:
      return HintTraffic;
    case ItemDecal:
    case ItemSign:
      return HintRoads;
    case ItemProp:
      return HintProp;
    case ItemLane:
    case ItemArea:
      return HintLanes;
    case ItemPier:
      return HintPiers;
    case ItemTunnel:
      return HintTunnels;
    case ItemBarrier:
      return HintBarriers;
    default:
      return HintSelect;
  }
}

std::vector<std::pair<vec2, vec2>> dashSegments(const std::vector<vec2>& points, float dash,
                                                float gap) {
  std::vector<std::pair<vec2, vec2>> dashes;
  // A pattern without length would never move on.
  if (!(dash > 0.0f) || !(gap > 0.0f)) return dashes;
  // Phase and progress live outside the segment loop, which carries the pattern round corners.
  // With dash 6, gap 4 and two segments of length 5, the first dash comes out as two pieces, 0 to
  // 5 and then 0 to 1 on the second segment, followed by the gap.
  bool inDash = true;
  float done = 0.0f;  // length already walked in the current phase
  for (size_t i = 1; i < points.size(); ++i) {
    const vec2 a = points[i - 1];
    const vec2 delta = points[i] - a;
    const float length = std::hypot(delta.x, delta.y);
    // Repeated points are skipped, as the division below needs a length above zero.
    if (length <= 0.0f) continue;
    const vec2 unit = delta / length;
    float walked = 0.0f;
    while (length - walked > 0.001f) {
      const float phase = inDash ? dash : gap;
      const float step = std::min(phase - done, length - walked);
      if (inDash) dashes.push_back({a + unit * walked, a + unit * (walked + step)});
      walked += step;
      done += step;
      // The tolerance ends a phase that rounding left just short, instead of leaving a sliver for
      // the next step.
      if (done >= phase - 0.001f) {
        inDash = !inDash;
        done = 0.0f;
      }
    }
  }
  return dashes;
}

std::vector<vec3> roadOutlinePoints(const RoadCurve& curve, float startSetback, float endSetback) {
  std::vector<vec3> points;
  const float last = curve.length - endSetback;
  const vec3 up(0.0f, 0.3f, 0.0f);
  // The cap bounds the loop on very long roads; the end point is still added after it, so a capped
  // outline runs straight from its last step to the end.
  int32_t steps = 0;
  for (float s = startSetback; s < last && steps < kMaxRoadSteps; s += 2.0f, ++steps)
    points.push_back(curve.frameAt(s).pos + up);
  // With length 10 and setbacks 1 and 2 the loop gives 1, 3, 5 and 7 and this adds 8. Setbacks
  // that overlap give an empty list.
  if (last >= startSetback) points.push_back(curve.frameAt(last).pos + up);
  return points;
}

std::vector<vec2> outlineCircle(vec2 centre, float radius) {
  std::vector<vec2> points;
  points.reserve(41);
  // The last step repeats the first point, up to rounding, so the points drawn as a polyline close
  // the circle.
  for (int32_t i = 0; i <= 40; ++i) {
    const float a = 6.28318531f * float(i) / 40.0f;
    points.push_back(centre + radius * vec2(std::cos(a), std::sin(a)));
  }
  return points;
}

}  // namespace tarvane
