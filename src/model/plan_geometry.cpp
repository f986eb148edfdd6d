/*
 * Answers containment, distance and crossing questions for shapes in the x-z plane, with no state
 * kept between calls. The two polygon tests flip a flag at each edge crossing, so winding order
 * does not matter and the last point joins the first without being repeated. polygonDistance takes
 * its size from the nearest edge and its sign from pointInPolygon.
 */
#include "model/plan_geometry.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>

namespace tarvane {

namespace {

// One crossing step of the even-odd rule: does the edge a-b cross the ray
// from (x, z) towards +x?
bool edgeCrossesRay(vec2 a, vec2 b, float x, float z) {
  // The half-open height test counts a corner lying exactly on the ray once where the outline
  // passes through it, and it rejects level edges, so the division never meets a zero. For the
  // edge (0,0)-(4,4) and z = 2 the crossing lies at x = 2, and only points left of it count.
  return (z < a.y) != (z < b.y) && x < (b.x - a.x) * (z - a.y) / (b.y - a.y) + a.x;
}

}  // namespace

bool pointInPolygon(const std::vector<vec2>& polygon, float x, float z) {
  const size_t n = polygon.size();
  if (n < 3) return false;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++)
    if (edgeCrossesRay(polygon[i], polygon[j], x, z)) inside = !inside;
  return inside;
}

bool pointInOutline(const std::vector<vec3>& outline, vec3 p) {
  const size_t n = outline.size();
  if (n < 3) return false;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const vec2 a(outline[i].x, outline[i].z);
    const vec2 b(outline[j].x, outline[j].z);
    if (edgeCrossesRay(a, b, p.x, p.z)) inside = !inside;
  }
  return inside;
}

float polygonDistance(const std::vector<vec2>& polygon, vec2 p) {
  if (polygon.size() < 3) return 1e30f;
  float best = INFINITY;
  vec2 a = polygon.back();
  for (const vec2& b : polygon) {
    const vec2 ab = b - a;
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    float t = 0.0f;
    // Clamping t keeps the nearest point on the edge: for (0,0)-(4,0) and p = (7,4), t = 1.75
    // becomes 1 and the distance is 5. An edge of almost no length is measured from a.
    if (len2 > 1e-9f) t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2, 0.0f, 1.0f);
    const float dx = p.x - (a.x + t * ab.x);
    const float dz = p.y - (a.y + t * ab.y);
    best = std::min(best, std::sqrt(dx * dx + dz * dz));
    a = b;
  }
  return pointInPolygon(polygon, p.x, p.y) ? -best : best;
}

bool intersectLines2(vec2 p1, vec2 d1, vec2 p2, vec2 d2, float& t1, float& t2) {
  const float denom = d2.x * d1.y - d2.y * d1.x;
  if (std::fabs(denom) < 0.001f) return false;
  const vec2 w = p2 - p1;
  // p1 + t1 d1 = p2 + t2 d2, solved by Cramer's rule.
  t1 = (d2.x * w.y - d2.y * w.x) / denom;
  t2 = (d1.x * w.y - d1.y * w.x) / denom;
  return true;
}

bool segmentCrossing(vec3 p0, vec3 p1, vec3 q0, vec3 q1, vec3& at) {
  const vec2 d1(p1.x - p0.x, p1.z - p0.z);
  const vec2 d2(q1.x - q0.x, q1.z - q0.z);
  const float den = d1.x * d2.y - d1.y * d2.x;
  if (std::fabs(den) < 1e-6f) return false;
  const vec2 w(q0.x - p0.x, q0.z - p0.z);
  const float u = (w.x * d2.y - w.y * d2.x) / den;
  const float v = (w.x * d1.y - w.y * d1.x) / den;
  if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) return false;
  at = p0 + u * (p1 - p0);
  return true;
}

void planBox(const vec3* p, size_t n, vec2& lo, vec2& hi) {
  // The inverted start means that n = 0 leaves a box overlapping no ordinary one.
  lo = vec2(1e30f);
  hi = vec2(-1e30f);
  for (size_t i = 0; i < n; ++i) {
    lo = glm::min(lo, vec2(p[i].x, p[i].z));
    hi = glm::max(hi, vec2(p[i].x, p[i].z));
  }
}

bool boxesOverlap(const vec2& lo1, const vec2& hi1, const vec2& lo2, const vec2& hi2) {
  return lo1.x <= hi2.x && lo2.x <= hi1.x && lo1.y <= hi2.y && lo2.y <= hi1.y;
}

}  // namespace tarvane
