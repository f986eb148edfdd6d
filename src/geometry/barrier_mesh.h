#pragma once

#include <vector>

#include "geometry/geo_cache.h"

namespace tarvane {

// Barriers along a road and the box that posts, piers and sign poles are made of.

// Appends the barrier's posts, rails and walls between from and to (clamped
// to the curve); nothing for a type outside the barrier table or a stretch
// shorter than 0.2 m.
void buildBarrierMesh(MeshData& mesh, const RoadCurve& curve, const Profile& profile,
                      const Barrier& barrier, float from, float to);

// A box standing on the plane, without a bottom: plan corners centre +- a' ha
// +- b' hb (a', b' the axes flattened and normalised; centre.y unused), four
// sides from y0 to y1 facing outwards and a top at y1.
void boxMesh(MeshData& mesh, vec3 centre, vec3 a, vec3 b, float ha, float hb, float y0, float y1,
             vec3 tint, float material);

// The line a barrier follows: one point per metre from lo to hi (hi last),
// on the road surface at the barrier's lateral offset, with the road's
// lateral axis there.
struct BarrierPath {
  const RoadCurve* curve = nullptr;
  const Profile* profile = nullptr;
  const Barrier* barrier = nullptr;
  float lo = 0.0f;
  float hi = 0.0f;
  float side = 1.0f;  // the facing, +1 when the barrier faces neither way
  std::vector<vec3> points;
  std::vector<vec3> laterals;
};

// Posts every `spacing` metres (at least two, both ends included).
void barrierPosts(MeshData& mesh, const BarrierPath& path, float spacing, float halfSize,
                  float height, float shift, vec3 tint);
// A closed cross-section (x across, towards the facing side when scale is
// +1; y up) swept along the path; faces that look down are left out.
void extrudeSection(MeshData& mesh, const BarrierPath& path, const std::vector<vec2>& section,
                    float scale, float shift, vec3 tint, float material, bool capped);

}  // namespace tarvane
