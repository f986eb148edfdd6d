#pragma once

#include <cstdint>
#include <vector>

#include "geometry/mesh_data.h"

namespace tarvane {

// Curves and fills of the junction surface. Plan directions are (x, z)
// vectors; angles are atan2(z, x) about the node's centre.

// fmod(a, 2 pi), moved into [0, 2 pi).
float mod2Pi(float a);

// Appends the count + 1 points of the quadratic Bezier p0, k, p2.
void quadBezier(vec3 p0, vec3 k, vec3 p2, int32_t count, std::vector<vec3>& out);
// A rounded corner from a (leaving along da) to b (along db): 12 segments
// about where the lines back from a and b meet, else a straight segment.
void cornerCurve(vec3 a, vec2 da, vec3 b, vec2 db, std::vector<vec3>& out);
// A curve of count segments from a (heading da) into b (heading db); the
// control at the midpoint when the headings do not meet near by.
void approachCurve(vec3 a, vec2 da, vec3 b, vec2 db, int32_t count, std::vector<vec3>& out);
// From a into the ring of that radius at angle angleA, along the ring to
// angleB, and out to b.
void roundaboutCorner(vec3 centre, vec3 a, vec2 da, vec3 b, vec2 db, float radius, float angleA,
                      float angleB, int32_t arcCount, std::vector<vec3>& out);
// A triangle fan from a point above the centre to the closed outline,
// everything lifted by offset, facing up or down.
void fanFill(MeshData& mesh, vec3 centre, const std::vector<vec3>& outline, float offset, bool down,
             vec3 tint, float material);
// A 64-segment band around the centre from radius rA at height yA to rB at
// yB, with the given normal or (radial) the outward one.
void ringStrip(MeshData& mesh, vec3 centre, float rA, float rB, float yA, float yB, vec3 normal,
               bool radial, vec3 tint, float material);

// Angles of one roundabout arm's mouth: its centre, where its curb (a) and
// outer (o) paths join the ring on the way in and out, and the widths of its
// strips outside the curb edges.
struct MouthAngles {
  float c = 0.0f;
  float aIn = 0.0f;
  float aOut = 0.0f;
  float oIn = 0.0f;
  float oOut = 0.0f;
  float plus = 0.0f;
  float minus = 0.0f;
};
// Where two neighbouring mouths' ring joins would overlap, both move to a
// shared angle between them, split by their shares.
void balanceArcAngles(std::vector<MouthAngles>& mouths);

}  // namespace tarvane
