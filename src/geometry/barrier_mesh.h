#pragma once

#include "geometry/geo_cache.h"

namespace tarvane {

// Barriers along a road and the box that posts, piers and sign poles are made of.

// Appends the barrier's posts, rails and walls between from and to.
void buildBarrierMesh(MeshData& mesh, const RoadCurve& curve, const Profile& profile,
                      const Barrier& barrier, float from, float to);

// A box standing on the plane, without a bottom: plan corners centre +- a' ha
// +- b' hb (a', b' the axes flattened and normalised; centre.y unused), four
// sides from y0 to y1 facing outwards and a top at y1.
void boxMesh(MeshData& mesh, vec3 centre, vec3 a, vec3 b, float ha, float hb, float y0, float y1,
             vec3 tint, float material);

}  // namespace tarvane
