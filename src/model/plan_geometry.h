#pragma once

#include <vector>

#include "model/types.h"

namespace tarvane {

// Predicates in the ground plan (x, z). vec2 points hold (x, z); vec3 points
// are read in plan, their height ignored.

// Even-odd test; fewer than 3 points hold nothing.
bool pointInPolygon(const std::vector<vec2>& polygon, float x, float z);
bool pointInOutline(const std::vector<vec3>& outline, vec3 p);

// Signed plan distance from p to the polygon's outline, negative inside
// (even-odd rule); 1e30 for fewer than 3 points.
float polygonDistance(const std::vector<vec2>& polygon, vec2 p);

// Where the lines p1 + t1 d1 and p2 + t2 d2 meet; false when nearly parallel.
bool intersectLines2(vec2 p1, vec2 d1, vec2 p2, vec2 d2, float& t1, float& t2);

// The plan crossing of segments p0-p1 and q0-q1, ends included, height
// interpolated along p; false for nearly parallel segments.
bool segmentCrossing(vec3 p0, vec3 p1, vec3 q0, vec3 q1, vec3& at);

// Plan bounds of n points, and whether two such boxes touch.
void planBox(const vec3* p, size_t n, vec2& lo, vec2& hi);
bool boxesOverlap(const vec2& lo1, const vec2& hi1, const vec2& lo2, const vec2& hi2);

}  // namespace tarvane
