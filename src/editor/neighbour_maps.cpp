/*
 * Prepares the maps around the edited one for display and for matching road ends. Terrain, road
 * lines and road ends are each moved from the neighbour's own frame into the edited map's by
 * toMapFrame, and directions are turned by the same quarter turns. Ground and lines are kept only
 * near the map's bounds. The last functions are plain helpers for matching ends and for outline
 * and screen points. A neighbour without a loaded network adds nothing.
 */
#include "editor/neighbour_maps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/network.h"

namespace tarvane {

namespace {

constexpr vec3 kNeighbourGround{0.4f, 0.44f, 0.38f};
constexpr vec3 kNeighbourWater{0.3f, 0.4f, 0.5f};
constexpr float kGrassMaterial = 2.0f;
// Marks a grid place without a vertex; no real index reaches this value.
constexpr uint32_t kSkipped = std::numeric_limits<uint32_t>::max();

// Only the plan part turns. A quarter turn about the vertical leaves the height part as it is.
vec3 turnedNormal(vec3 n, int32_t turns) {
  const vec2 plan = rotateQuarterTurns(vec2(n.x, n.z), turns);
  return {plan.x, n.y, plan.y};
}

// Strictly inside the edited map, a centimetre in from its edges.
bool insideMap(const PlanRect& b, float x, float z) {
  return x >= b.minX + 0.01f && z >= b.minZ + 0.01f && x <= b.maxX - 0.01f && z <= b.maxZ - 0.01f;
}

}  // namespace

void neighbourTerrainMesh(const ProjectNeighbour& neighbour, const PlanRect& bounds,
                          std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices) {
  vertices.clear();
  indices.clear();
  if (!neighbour.network) return;
  const Terrain& t = neighbour.network->terrain;
  if (t.resX < 1 || t.resZ < 1) return;
  // Every second sample is used to keep the mesh light: 5 samples give 3 columns, at 0, 2 and 4.
  const int32_t cols = (t.resX - 1) / 2 + 1;
  const int32_t rows = (t.resZ - 1) / 2 + 1;
  // Two cells are one step of the thinned grid, so the triangles still reach the edge of the
  // margin.
  const float reach = kNeighbourMargin + 2.0f * t.cell;
  std::vector<uint32_t> slot(size_t(cols) * size_t(rows), kSkipped);
  for (int32_t j = 0; j < rows; ++j) {
    const int32_t gj = std::min(2 * j, t.resZ - 1);
    for (int32_t i = 0; i < cols; ++i) {
      const int32_t gi = std::min(2 * i, t.resX - 1);
      const size_t sample = size_t(gj) * size_t(t.resX) + size_t(gi);
      const float x = t.originX + float(gi) * t.cell;
      const float z = t.originZ + float(gj) * t.cell;
      const float height = t.heights.empty() ? 0.0f : t.heights[sample];
      const vec3 at = neighbour.toMapFrame(vec3(x, height - kNeighbourLowering, z));
      if (rectDistance(bounds, vec2(at.x, at.z)) > reach) continue;
      MeshVertex v;
      v.pos = at;
      v.normal = turnedNormal(t.normalAt(x, z), neighbour.rotation);
      v.tint = kNeighbourGround;
      v.material = kGrassMaterial;
      const float water = t.water.empty() ? std::nanf("") : t.water[sample];
      // NaN stands for no water. Where water lies above the ground, the vertex moves up to its
      // surface, faces straight up and takes the water tint.
      if (!std::isnan(water) && water > v.pos.y) {
        v.pos.y = water;
        v.normal = vec3(0.0f, 1.0f, 0.0f);
        v.tint = kNeighbourWater;
      }
      slot[size_t(j) * size_t(cols) + size_t(i)] = uint32_t(vertices.size());
      vertices.push_back(v);
    }
  }
  for (int32_t j = 0; j + 1 < rows; ++j) {
    for (int32_t i = 0; i + 1 < cols; ++i) {
      const uint32_t tl = slot[size_t(j) * size_t(cols) + size_t(i)];
      const uint32_t tr = slot[size_t(j) * size_t(cols) + size_t(i + 1)];
      const uint32_t bl = slot[size_t(j + 1) * size_t(cols) + size_t(i)];
      const uint32_t br = slot[size_t(j + 1) * size_t(cols) + size_t(i + 1)];
      // A square needs all four corners, so one skipped vertex drops both of its triangles.
      if (tl == kSkipped || tr == kSkipped || bl == kSkipped || br == kSkipped) continue;
      // The square is judged by its middle alone, so one lying across the map's edge may stay.
      const vec3 mid = (vertices[tl].pos + vertices[br].pos) * 0.5f;
      // The edited map's own ground shows there.
      if (insideMap(bounds, mid.x, mid.z)) continue;
      indices.insert(indices.end(), {tl, bl, br, tl, br, tr});
    }
  }
}

void appendNeighbourLines(const ProjectNeighbour& neighbour, const PlanRect& bounds,
                          std::vector<NeighbourLine>& lines) {
  if (!neighbour.network) return;
  const Network& net = *neighbour.network;
  for (const Road& road : net.roads) {
    const RoadCurve curve = net.buildRoadCurve(road);
    std::vector<vec3> run;
    // Ends the current stretch of line. A road that leaves the margin and returns gives two lines,
    // and a stretch of a single point gives none.
    auto finish = [&] {
      if (run.size() >= 2) lines.push_back({neighbour.name, run});
      run.clear();
    };
    for (const CurveFrame& frame : curve.frames) {
      const vec3 p = neighbour.toMapFrame(frame.pos);
      if (rectDistance(bounds, vec2(p.x, p.z)) <= kNeighbourMargin)
        run.push_back(p);
      else
        finish();
    }
    // Stores the stretch still open when the curve ends within the margin.
    finish();
  }
}

void appendNeighbourEnds(const ProjectNeighbour& neighbour, std::vector<NeighbourEnd>& ends) {
  if (!neighbour.network) return;
  for (const EdgeRoadEnd& e : edgeRoadEnds(*neighbour.network, kNeighbourEndTolerance)) {
    NeighbourEnd n;
    n.position = neighbour.toMapFrame(e.position);
    n.side = rotateQuarterTurns(e.side, neighbour.rotation);
    n.file = neighbour.file;
    n.name = neighbour.name;
    n.end = e;
    ends.push_back(std::move(n));
  }
}

// Only the plan distance counts, so ends at different heights still match.
bool endIsBound(vec3 ownEnd, const std::vector<NeighbourEnd>& ends) {
  for (const NeighbourEnd& n : ends) {
    const float dx = n.position.x - ownEnd.x;
    const float dz = n.position.z - ownEnd.z;
    if (std::sqrt(dx * dx + dz * dz) <= kBindMatchDistance) return true;
  }
  return false;
}

int32_t outlinePointCount(float length) {
  const float steps = std::floor(length / 4.0f);
  // One point per full 4 m plus one, and at least 3: a length of 10 gives 3 and 20 gives 6. The
  // cap comes before the conversion, so a huge length cannot overflow the integer.
  return (steps >= 3.0f ? int32_t(std::min(steps, 1e6f)) : 2) + 1;
}

int32_t nearestScreenPoint(const std::vector<vec2>& points, const std::vector<bool>& visible,
                           vec2 at, float radius) {
  int32_t best = -1;
  float limit = radius;
  for (size_t i = 0; i < points.size(); ++i) {
    if (!visible[i]) continue;
    const vec2 d = points[i] - at;
    const float distance = std::sqrt(d.x * d.x + d.y * d.y);
    // The limit shrinks with each hit, leaving the nearest point. A point exactly at the radius is
    // not taken, and of two equally near the first wins.
    if (distance < limit) {
      best = int32_t(i);
      limit = distance;
    }
  }
  return best;
}

}  // namespace tarvane
