#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/geo_cache.h"

namespace tarvane {

// Building blocks of the road mesh. Road coordinates: t along the frame's
// lateral axis (to the right), heights y up from the curve point.
// pos(k, t, y) = sample k's position + lateral x t + (0, y, 0).

inline constexpr float kRoadDepth = 0.8f;   // the road body reaches this far below the curve
inline constexpr float kKerbStep = 0.005f;  // smaller height steps get no kerb face

// Colours of the solid layer.
inline constexpr vec3 kKerbTint{1.05f, 1.05f, 1.03f};
inline constexpr vec3 kWallTint{0.78f, 0.78f, 0.76f};
inline constexpr vec3 kUndersideTint{0.55f, 0.55f, 0.55f};
inline constexpr vec3 kRailTint{0.55f, 0.56f, 0.6f};

uint32_t addSolidVertex(MeshData& mesh, vec3 position, vec3 normal, vec3 tint, float material);
// The triangles (p, q, r) and (p, r, s).
void addQuad(MeshData& mesh, uint32_t p, uint32_t q, uint32_t r, uint32_t s);

// Unit up vector of a frame: normalize(lateral x tangent).
vec3 frameUp(const CurveFrame& f);
// The point at t across the frame, y above it.
inline vec3 roadPoint(const CurveFrame& f, float t, float y) {
  return f.pos + f.lateral * t + vec3(0.0f, y, 0.0f);
}

// A strip between two offset lists, one pair of vertices per sample, facing
// up (or down) from the frames.
void surfaceStrip(MeshData& mesh, const std::vector<CurveFrame>& samples,
                  const std::vector<float>& left, const std::vector<float>& right, float y,
                  vec3 tint, float material, bool down);
// A vertical wall along an offset list from y0 to y1, facing lateral x side.
void sideWall(MeshData& mesh, const std::vector<CurveFrame>& samples,
              const std::vector<float>& offsets, float y0, float y1, float side, vec3 tint,
              float material);
// A quad across the frame from (t0, y0) to (t1, y1), facing tangent x sign.
void endFace(MeshData& mesh, const CurveFrame& frame, float t0, float t1, float y0, float y1,
             float sign, vec3 tint, float material);

// frameAt(a), the curve's samples strictly inside (a + 0.02, b - 0.02), frameAt(b).
std::vector<CurveFrame> roadSamples(const RoadCurve& curve, float a, float b);
// roadSamples, plus a frame every metre in the gaps where the profile's
// cross-section changes.
std::vector<CurveFrame> sectionSamples(const RoadCurve& curve, const Profile& profile, float a,
                                       float b);

// Sorted t where the closed (s, t) outline crosses the line of constant s;
// an odd last value is dropped.
std::vector<float> polygonCrossings(const std::vector<vec2>& outline, float s);
// The closed outline with every edge cut into max(1, ceil(length / maxLength)) equal parts.
std::vector<vec2> resamplePolygon(const std::vector<vec2>& outline, float maxLength);

enum RoadsideKind : int32_t { RoadsideLights, RoadsideTrees };
// Street lights or trees along one side (-1 left, +1 right) of the road
// between s0 and s1, at offset(s) moved inset towards the road. Nothing when
// the model is not in the catalogue.
void roadsideModels(MeshData& mesh, const Road& road, const RoadCurve& curve, float s0, float s1,
                    const std::function<float(float)>& offset, int32_t side, int32_t kind,
                    float inset);

// Catalogue names of the street-light and tree models; the index is clamped.
const char* lightModelName(int32_t model);
const char* treeModelName(int32_t model);

}  // namespace tarvane
