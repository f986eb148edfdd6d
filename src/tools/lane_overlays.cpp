/*
 * Turns road-local positions, a distance s along the centre curve and a lateral offset t, into
 * world points, changing nothing it is given. Boundary and lane-edge lines go through
 * roadLinePoints and differ in the offset callback they pass; chevrons and area outlines do their
 * own stepping. kMaxRoadSteps caps each stretch, chevron row or outline edge, so a very long road
 * gives a bounded number of points.
 */
#include "tools/lane_overlays.h"

#include <algorithm>
#include <cmath>

namespace tarvane {

std::vector<vec3> roadLinePoints(const RoadCurve& curve, const Profile& profile, float s0, float s1,
                                 const std::function<float(float)>& offsetAt, float lift) {
  std::vector<vec3> out;
  const float a = std::max(s0, 0.0f), b = std::min(s1, curve.length);
  // The negated test also turns away NaN limits. A stretch of zero length passes and yields the
  // single point from add(b).
  if (!(b >= a) || curve.frames.empty()) return out;
  const auto add = [&](float s) {
    const float t = offsetAt(s);
    out.push_back(curve.pointAt(s, t, profile.laneHeightAt(s, t) + lift));
  };
  int32_t steps = 0;
  // s is recomputed from a, so rounding does not build up. From 0 to 2.5 the loop gives 0, 1 and
  // 2, and add(b) gives 2.5.
  for (float s = a; s < b && steps < kMaxRoadSteps; s = a + float(++steps)) add(s);
  add(b);
  return out;
}

std::vector<vec3> boundaryLinePoints(const RoadCurve& curve, const Profile& profile, float s0,
                                     float s1, int32_t boundary) {
  return roadLinePoints(curve, profile, s0, s1,
                        [&](float s) { return profile.boundaryAt(boundary, s); });
}

void laneEdgeLines(const RoadGeo& geo, const Profile& profile, int32_t lane,
                   std::vector<vec3>& left, std::vector<vec3>& right) {
  const float s0 = geo.startSetback, s1 = geo.curve.length - geo.endSetback;
  left = roadLinePoints(geo.curve, profile, s0, s1,
                        [&](float s) { return profile.boundaryAt(lane, s) + 0.1f; });
  right = roadLinePoints(geo.curve, profile, s0, s1,
                         [&](float s) { return profile.boundaryAt(lane + 1, s) - 0.1f; });
}

std::vector<Chevron> laneChevrons(const RoadGeo& geo, const Profile& profile, int32_t lane,
                                  int32_t direction, float s0, float s1, float cameraDistance) {
  std::vector<Chevron> out;
  const float h = chevronSpacing(cameraDistance);
  const float end = std::min(geo.curve.length - geo.endSetback, s1);
  // Even and odd lanes start half a spacing apart, so neighbours' chevrons alternate: at 6 m
  // spacing they begin 4.5 m and 1.5 m in.
  const float start = std::max(geo.startSetback, s0) + h * (lane % 2 == 0 ? 0.75f : 0.25f);
  int32_t count = 0;
  for (float s = start; s < end && count < kMaxRoadSteps; s = start + h * float(++count)) {
    const float width = profile.laneWidthAt(lane, s);
    const float w = std::min(1.1f, 0.32f * width);
    // Lanes under 0.625 m get no chevron here; the loop still moves on to the next position.
    if (w < 0.2f) continue;
    const CurveFrame f = geo.curve.frameAt(s);
    const float t = profile.laneCenterOffset(lane, s);
    Chevron c;
    c.centre = f.pos + f.lateral * t + vec3(0.0f, profile.laneHeightAt(s, t) + 0.12f, 0.0f);
    if (direction == 0) {
      c.dot = true;
    } else {
      c.tip = c.centre + f.tangent * (float(direction) * std::min(1.2f, 1.4f * w));
      const vec3 back = c.centre - (c.tip - c.centre) * 0.7f;
      c.left = back - f.lateral * w;
      c.right = back + f.lateral * w;
    }
    out.push_back(c);
  }
  return out;
}

std::vector<vec3> areaOutlinePoints(const RoadCurve& curve, const Profile& profile,
                                    const std::vector<vec2>& points, bool closed) {
  std::vector<vec3> out;
  const auto place = [&](vec2 st) {
    out.push_back(curve.pointAt(st.x, st.y, profile.laneHeightAt(st.x, st.y) + 0.08f));
  };
  if (points.empty()) return out;
  const size_t edges = closed ? points.size() : points.size() - 1;
  place(points.front());
  for (size_t i = 0; i < edges; ++i) {
    const vec2 a = points[i], b = points[(i + 1) % points.size()];
    // A 2.3 m edge becomes three steps. The lower limit of 1 avoids dividing by zero when two
    // points coincide.
    const int32_t n = std::clamp(int32_t(std::ceil(glm::distance(a, b))), 1, kMaxRoadSteps);
    for (int32_t k = 1; k <= n; ++k) place(a + (b - a) * (float(k) / float(n)));
  }
  return out;
}

}  // namespace tarvane
