#pragma once

// Reads back what a Dear ImGui draw list holds without rendering it: the
// vertices and the solid triangles drawn in one exact colour.
//
// Filled shapes keep their colour on their inner vertices, and their
// anti-aliased fringes fade to alpha 0 and do not count. Lines come two ways,
// and which one the library takes depends on the style and the width: lines
// drawn from the font atlas's texture keep the full colour on their outer
// vertices (half the width + 1 px from the middle) and fade in the texture;
// other thick lines have inner vertices in the colour (half the width - 0.5
// px from the middle) and a fringe at alpha 0. The outer vertices' distance is
// scaled by an approximate reciprocal square root whose last bits differ from
// one CPU to the next, so a check of a line's band is made with `covers`
// (inside a triangle all of whose corners have the colour), which holds for
// both ways, rather than with a radius at the band's edge.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "model/types.h"

namespace tarvane {

struct DrawnColour {
  std::vector<vec2> points;
  std::vector<std::array<vec2, 3>> triangles;  // every corner in the colour

  bool any() const { return !points.empty(); }
  // Some vertex lies within `radius` pixels of the point.
  bool near(vec2 at, float radius) const {
    return std::any_of(points.begin(), points.end(), [&](vec2 p) {
      const vec2 d = p - at;
      return d.x * d.x + d.y * d.y <= radius * radius;
    });
  }
  // The point lies inside a triangle drawn solid in the colour. A point on
  // an edge counts, within 0.01 px: shapes are cut into triangles whose
  // shared edges run through centres and the middles of lines.
  bool covers(vec2 at) const {
    const auto inside = [&](vec2 a, vec2 b, float sign) {
      const vec2 e = b - a;
      const float length = std::sqrt(e.x * e.x + e.y * e.y);
      return sign * (e.x * (at.y - a.y) - e.y * (at.x - a.x)) >= -0.01f * length;
    };
    return std::any_of(triangles.begin(), triangles.end(), [&](const std::array<vec2, 3>& t) {
      const vec2 u = t[1] - t[0], v = t[2] - t[0];
      const float area = u.x * v.y - u.y * v.x;
      if (std::abs(area) < 1e-6f) return false;  // a sliver covers nothing
      const float sign = area < 0.0f ? -1.0f : 1.0f;
      return inside(t[0], t[1], sign) && inside(t[1], t[2], sign) && inside(t[2], t[0], sign);
    });
  }
  // Every segment of the path is covered at a quarter and three quarters of
  // its length: away from the joints, where two segments' triangles meet on
  // an edge through the path's own point.
  bool coversPath(const std::vector<vec2>& path) const {
    for (size_t i = 1; i < path.size(); ++i)
      for (const float f : {0.25f, 0.75f})
        if (!covers(path[i - 1] + (path[i] - path[i - 1]) * f)) return false;
    return path.size() >= 2;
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
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      std::array<vec2, 3> corners;
      bool solid = true;
      for (unsigned k = 0; k < 3 && solid; ++k) {
        const ImDrawVert& v =
            list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i + k)])];
        solid = v.col == colour;
        corners[k] = vec2(v.pos.x, v.pos.y);
      }
      if (solid) out.triangles.push_back(corners);
    }
  }
  return out;
}

}  // namespace tarvane
