#pragma once

// Reads back what a Dear ImGui draw list holds without rendering it: the
// vertices drawn in one exact colour. Filled shapes and lines keep their
// colour on their inner vertices; anti-aliased fringes fade to alpha 0 and
// do not count.

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "model/types.h"

namespace tarvane {

struct DrawnColour {
  std::vector<vec2> points;

  bool any() const { return !points.empty(); }
  // Some vertex lies within `radius` pixels of the point.
  bool near(vec2 at, float radius) const {
    return std::any_of(points.begin(), points.end(), [&](vec2 p) {
      const vec2 d = p - at;
      return d.x * d.x + d.y * d.y <= radius * radius;
    });
  }
  // The bounds of the vertices; zero when there are none.
  vec2 min() const {
    if (points.empty()) return vec2(0.0f);
    vec2 m = points.front();
    for (const vec2 p : points) m = vec2(std::min(m.x, p.x), std::min(m.y, p.y));
    return m;
  }
  vec2 max() const {
    if (points.empty()) return vec2(0.0f);
    vec2 m = points.front();
    for (const vec2 p : points) m = vec2(std::max(m.x, p.x), std::max(m.y, p.y));
    return m;
  }
};

inline DrawnColour drawnInColour(const ImDrawList& list, int r, int g, int b, int a) {
  const ImU32 colour = IM_COL32(r, g, b, a);
  DrawnColour out;
  for (const ImDrawVert& v : list.VtxBuffer)
    if (v.col == colour) out.points.push_back(vec2(v.pos.x, v.pos.y));
  return out;
}

}  // namespace tarvane
