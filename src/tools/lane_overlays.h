#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/profile.h"
#include "model/road_curve.h"
#include "tools/overlays.h"

namespace tarvane {

// The Lanes tool's viewport feedback as world points, drawn by
// tools/ui/lane_overlays.cpp.

inline constexpr Rgba kPreviewGreen{120, 255, 140, 255};
inline constexpr Rgba kPreviewRed{255, 90, 80, 255};
inline constexpr Rgba kNoteAmber{255, 200, 110, 255};
inline constexpr Rgba kSelectedWhite{255, 255, 255, 225};
inline constexpr Rgba kPaintedStretch{255, 210, 90, 220};

// A line along the road every 1 m from max(s0, 0) to min(s1, length), the
// last sample exactly at the end, at the lateral offset offsetAt(s) and
// lift metres above the lane surface there.
std::vector<vec3> roadLinePoints(const RoadCurve& curve, const Profile& profile, float s0, float s1,
                                 const std::function<float(float)>& offsetAt, float lift = 0.05f);
// One boundary of the profile along the road.
std::vector<vec3> boundaryLinePoints(const RoadCurve& curve, const Profile& profile, float s0,
                                     float s1, int32_t boundary);
// A lane's two edges pulled 0.1 m inwards, between the road's setbacks.
void laneEdgeLines(const RoadGeo& geo, const Profile& profile, int32_t lane,
                   std::vector<vec3>& left, std::vector<vec3>& right);

// One chevron along a lane: strokes from the tip to either wing, or a dot
// at the centre for a lane without direction.
struct Chevron {
  vec3 centre{0.0f};
  vec3 tip{0.0f};
  vec3 left{0.0f};
  vec3 right{0.0f};
  bool dot = false;
};
// Spacing of the chevrons: 6 m, or 5 % of the camera distance from far away.
inline float chevronSpacing(float cameraDistance) { return std::max(6.0f, cameraDistance * 0.05f); }
std::vector<Chevron> laneChevrons(const RoadGeo& geo, const Profile& profile, int32_t lane,
                                  int32_t direction, float s0, float s1, float cameraDistance);

// An area outline in (s, t), each edge cut into steps of at most 1 m, 0.08 m
// above the lane surface; closed joins the last point back to the first.
std::vector<vec3> areaOutlinePoints(const RoadCurve& curve, const Profile& profile,
                                    const std::vector<vec2>& points, bool closed);

// How far either side of a lane-change preview its boundaries are shown.
inline float changePreviewWindow(float taperLength) {
  return std::max(60.0f, 1.5f * (taperLength > 0.0f ? taperLength : 60.0f));
}

}  // namespace tarvane
