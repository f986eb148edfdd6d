/*
 * Builds the two meshes of the drivable car from flat-coloured primitives: the sloped body parts
 * are side outlines stretched across x, the rest are boxes and tubes. Each builder registers its
 * materials first and passes the returned indices to the shape calls. carModels hands both meshes
 * back by name, after compile-time checks that the wheel and body dimensions fit together.
 */
#include "assetgen/car_models.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

namespace tarvane {

namespace {

// Half track and half wheelbase place no vertex here; they serve the static_asserts in carModels.
// Keep them equal to the wheel placement the header states.
constexpr float kCarHalfTrack = 0.872f;
constexpr float kCarHalfWheelbase = 1.436f;
constexpr float kCarWheelRadius = 0.402f;
constexpr float kCarTyreHalfWidth = 0.11f;

// A face whose corners are turned to face outward, whatever order they came in.
void facingFace(PropModel& m, std::vector<int> corners, glm::vec3 outward, int material) {
  // The cross products of successive corners add up to a vector along the face normal, twice the
  // area long, wherever the polygon lies. A negative dot product with outward therefore means the
  // winding must be reversed.
  glm::vec3 normal(0.0f);
  for (size_t i = 0; i < corners.size(); ++i) {
    const glm::vec3 a = m.vertices[size_t(corners[i])];
    const glm::vec3 b = m.vertices[size_t(corners[(i + 1) % corners.size()])];
    normal += glm::cross(a, b);
  }
  if (glm::dot(normal, outward) < 0.0f) std::reverse(corners.begin(), corners.end());
  m.faces.push_back({material, std::move(corners)});
}

// A convex side outline (z, y) stretched across x from -halfWidth to halfWidth.
void sideSlab(PropModel& m, const std::vector<glm::vec2>& outline, float halfWidth, int material) {
  // The left copy of the outline takes indices base to base + n - 1, the right copy the next n, so
  // corner i has its twin at base + n + i. Six outline points give 12 vertices and 8 faces.
  const int base = int(m.vertices.size());
  const int n = int(outline.size());
  glm::vec2 centre(0.0f);
  for (const glm::vec2& p : outline) centre += p / float(n);
  for (float x : {-halfWidth, halfWidth})
    for (const glm::vec2& p : outline) m.vertices.push_back({x, p.y, p.x});
  std::vector<int> left, right;
  for (int i = 0; i < n; ++i) {
    left.push_back(base + i);
    right.push_back(base + n + i);
  }
  facingFace(m, left, {-1.0f, 0.0f, 0.0f}, material);
  facingFace(m, right, {1.0f, 0.0f, 0.0f}, material);
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    // The step from the corners' mean to an edge's midpoint is a valid outward direction because
    // the outline is convex; with a concave one an edge face could end up turned inward.
    const glm::vec2 mid = 0.5f * (outline[size_t(i)] + outline[size_t(j)]) - centre;
    facingFace(m, {base + i, base + j, base + n + j, base + n + i}, {0.0f, mid.y, mid.x}, material);
  }
}

PropModel carBody() {
  PropModel m;
  const int paint = m.material("paint", {0.78f, 0.12f, 0.10f});
  const int glass = m.material("glass", {0.16f, 0.20f, 0.26f});
  const int trim = m.material("trim", {0.10f, 0.10f, 0.11f});
  const int head = m.material("headlight", {1.0f, 0.96f, 0.82f});
  const int tail = m.material("taillight", {0.75f, 0.04f, 0.04f});
  // The lower body, bonnet and boot.
  sideSlab(m,
           {{-2.18f, 0.30f},
            {2.18f, 0.30f},
            {2.22f, 0.60f},
            {2.02f, 0.84f},
            {-2.05f, 0.90f},
            {-2.22f, 0.62f}},
           0.9f, paint);
  // The glasshouse and its roof.
  sideSlab(m, {{1.15f, 0.84f}, {0.30f, 1.38f}, {-1.25f, 1.38f}, {-1.85f, 0.89f}}, 0.78f, glass);
  // The painted roof starts at 1.36, below the glass top at 1.38, so the two overlap and no gap
  // shows.
  sideSlab(m, {{0.32f, 1.36f}, {0.25f, 1.44f}, {-1.22f, 1.44f}, {-1.28f, 1.36f}}, 0.76f, paint);
  // Bumpers, lamps and the grille.
  m.box({-0.92f, 0.28f, 2.12f}, {0.92f, 0.42f, 2.26f}, trim);
  m.box({-0.92f, 0.28f, -2.26f}, {0.92f, 0.42f, -2.12f}, trim);
  m.box({-0.35f, 0.46f, 2.19f}, {0.35f, 0.58f, 2.24f}, trim);
  for (float s : {-1.0f, 1.0f}) {
    // With s = 1 the first corner has the larger x; box sorts the corners, so both sides come out
    // with outward faces.
    m.box({s * 0.82f, 0.56f, 2.12f}, {s * 0.52f, 0.70f, 2.23f}, head);
    m.box({s * 0.86f, 0.62f, -2.24f}, {s * 0.56f, 0.76f, -2.14f}, tail);
  }
  return m;
}

PropModel carWheel() {
  PropModel m;
  const int tyre = m.material("tyre", {0.08f, 0.08f, 0.09f});
  const int rim = m.material("rim", {0.62f, 0.64f, 0.66f});
  m.tube({-kCarTyreHalfWidth, 0.0f, 0.0f}, {kCarTyreHalfWidth, 0.0f, 0.0f}, kCarWheelRadius,
         kCarWheelRadius, 16, tyre);
  // The rim ends at x = -0.125, 0.015 outside the tyre's cap, and the spokes at -0.13, so each
  // layer stays visible in front of the one before.
  m.tube({-kCarTyreHalfWidth - 0.015f, 0.0f, 0.0f}, {-kCarTyreHalfWidth + 0.01f, 0.0f, 0.0f}, 0.25f,
         0.25f, 10, rim);
  // Spokes, so that the turning of the wheel shows.
  m.box({-kCarTyreHalfWidth - 0.02f, -0.03f, -0.22f}, {-kCarTyreHalfWidth, 0.03f, 0.22f}, tyre);
  m.box({-kCarTyreHalfWidth - 0.02f, -0.22f, -0.03f}, {-kCarTyreHalfWidth, 0.22f, 0.03f}, tyre);
  return m;
}

}  // namespace

std::vector<NamedModel> carModels() {
  // The tyre's outer side lies at 0.872 + 0.11 = 0.982, beyond the body's 0.9; lengthwise the
  // wheel reaches 1.436 + 0.402 = 1.838, short of 2.18.
  static_assert(kCarHalfTrack > 0.9f - kCarTyreHalfWidth, "the wheels stand out of the body");
  static_assert(kCarHalfWheelbase + kCarWheelRadius < 2.18f, "the wheels stay under the body");
  return {{"car-body", carBody()}, {"car-wheel", carWheel()}};
}

}  // namespace tarvane
