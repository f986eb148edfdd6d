/*
 * Turns the arms and mouths of one junction into its surface mesh. buildJunctionSurface walks the
 * arms by rising angle and joins the e1/b1 side of each mouth to the e0/b0 side of the next with a
 * curb path and an outer path. cornerPieces builds sidewalk, kerb and wall from each pair, while
 * the same paths chained together give the closed outlines for the fills. At a roundabout the
 * mouth angles are worked out and balanced first, because the corners and the entry wedges both
 * read them; ring and island follow. Everything is appended to junction.mesh, so each piece notes
 * its first vertex index before it adds vertices.
 */
#include "geometry/junction_surface.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "geometry/asset_lookup.h"
#include "geometry/barrier_mesh.h"
#include "geometry/junction_arms.h"
#include "geometry/road_mesh.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// Equals the 12 segments of cornerCurve, so the stations of a rounded corner fall on the curve's
// own points.
constexpr int32_t kCornerStations = 12;
constexpr int32_t kRingSegments = 128;
constexpr int32_t kIslandSegments = 64;
constexpr float kArcStep = 1.2f;  // metres of ring per outline point
// A strip beside the curb no wider than this counts as no sidewalk.
constexpr float kSidewalkStrip = 0.01f;
constexpr float kApronKerb = 0.06f;
constexpr float kIslandKerb = 0.2f;
constexpr float kRingLineMinWidth = 7.5f;
constexpr float kRingLineHalfWidth = 0.065f;
constexpr vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr vec3 kWhite{1.0f, 1.0f, 1.0f};
constexpr vec3 kApronTint{0.95f, 0.95f, 0.95f};

vec2 plan(vec3 p) { return vec2(p.x, p.z); }

// A vector with no plan extent, such as a vertical one, gives (1, 0) instead of a division by
// zero.
vec2 planUnit(vec3 v) {
  const vec2 p(v.x, v.z);
  const float len = glm::length(p);
  return len > 1e-9f ? p / len : vec2(1.0f, 0.0f);
}

float angleAbout(vec3 centre, vec3 p) { return std::atan2(p.z - centre.z, p.x - centre.x); }

// Keeps the centre's height, so everything placed on the ring is level whatever the slope of the
// arms.
vec3 ringPoint(vec3 centre, float radius, float x) {
  return vec3(centre.x + radius * std::cos(x), centre.y, centre.z + radius * std::sin(x));
}

// The derivative of ringPoint by its angle, so it points towards rising angle: at x = 0 it is (0,
// 1), along +z.
vec2 ringTangent(float x) { return vec2(-std::sin(x), std::cos(x)); }

// The polyline at t in 0..1, by point index.
vec3 samplePolyline(const std::vector<vec3>& pts, float t) {
  // Needs at least one point. Equal steps of t are equal steps of index, not of length.
  const size_t m = pts.size();
  if (m == 1) return pts[0];
  if (m == 2) return pts[0] + (pts[1] - pts[0]) * t;
  const float x = float(m - 1) * t;
  // The cap at m - 2 keeps j + 1 in range at t = 1: with 13 points x = 12, j = 11 and f = 1, which
  // is the last point.
  const size_t j = std::min(m - 2, size_t(std::max(0.0f, std::floor(x))));
  const float f = x - float(j);
  return pts[j] + (pts[j + 1] - pts[j]) * f;
}

// The triangles of a strip of vertex pairs, one pair per station.
void stripIndices(MeshData& mesh, uint32_t first, int32_t segments) {
  for (int32_t k = 0; k < segments; ++k)
    addQuad(mesh, first + 2 * k, first + 2 * k + 1, first + 2 * k + 3, first + 2 * k + 2);
}

// The horizontal normal across a station of a path, towards or away from the centre.
vec3 stationNormal(const std::vector<vec3>& st, int32_t k, vec3 centre, bool inwards) {
  const int32_t last = int32_t(st.size()) - 1;
  // Difference of the two neighbouring stations, one-sided at the ends of the path where the index
  // is clamped.
  const vec3 d = st[size_t(std::min(k + 1, last))] - st[size_t(std::max(k - 1, 0))];
  // The tiny offsets keep normalize from dividing by zero where neighbouring stations coincide, as
  // they can where a roundabout corner has no arc.
  vec3 n = glm::normalize(vec3(1e-6f - d.z, 1e-6f, d.x + 1e-6f));
  const float towards = glm::dot(centre - st[size_t(k)], n);
  if (inwards ? towards < 0.0f : towards > 0.0f) n = -n;
  return n;
}

// Both paths run from one mouth to the next by rising angle. Their point counts can differ, since
// cornerCurve yields 13 points or just 2, so cornerPieces resamples both to common stations.
struct Corner {
  std::vector<vec3> inner;  // curb path
  std::vector<vec3> outer;  // outer edge path
};

void cornerPieces(MeshData& mesh, vec3 centre, const Corner& c, int32_t count,
                  const SurfaceArm& before, const SurfaceArm& after) {
  const bool sidewalk =
      before.b1 - before.e1 > kSidewalkStrip || after.e0 - after.b0 > kSidewalkStrip;
  std::vector<vec3> in(size_t(count) + 1);
  std::vector<vec3> out(size_t(count) + 1);
  std::vector<float> h(size_t(count) + 1);
  for (int32_t k = 0; k <= count; ++k) {
    const float t = float(k) / float(count);
    in[size_t(k)] = samplePolyline(c.inner, t);
    out[size_t(k)] = samplePolyline(c.outer, t);
    // The sidewalk height runs linearly from one arm's lane to the next one's: from 0.15 to 0.05
    // it is 0.10 halfway.
    h[size_t(k)] = sidewalk ? (1.0f - t) * before.h1 + t * after.h0 : 0.0f;
  }
  // The outer edge follows the curb's heights, blended between its end offsets.
  const float rise0 = out[0].y - in[0].y;
  const float rise1 = out[size_t(count)].y - in[size_t(count)].y;
  for (int32_t k = 0; k <= count; ++k) {
    const float t = float(k) / float(count);
    out[size_t(k)].y = in[size_t(k)].y + (1.0f - t) * rise0 + t * rise1;
  }

  if (sidewalk) {
    // The whole corner takes one tint and surface kind: those of the arm before it if that has a
    // strip, else those of the arm after.
    const bool fromBefore = before.b1 - before.e1 > kSidewalkStrip;
    const vec3 tint = fromBefore ? before.tint1 : after.tint0;
    const float material = float(fromBefore ? before.kind1 : after.kind0);
    uint32_t first = uint32_t(mesh.solid.vertices.size());
    for (int32_t k = 0; k <= count; ++k) {
      const vec3 lift(0.0f, h[size_t(k)], 0.0f);
      addSolidVertex(mesh, in[size_t(k)] + lift, kUp, tint, material);
      addSolidVertex(mesh, out[size_t(k)] + lift, kUp, tint, material);
    }
    stripIndices(mesh, first, count);

    // The kerb face gets its own vertices although it shares positions with the sidewalk, because
    // its normals are horizontal and not up.
    first = uint32_t(mesh.solid.vertices.size());
    for (int32_t k = 0; k <= count; ++k) {
      const vec3 n = stationNormal(in, k, centre, true);
      addSolidVertex(mesh, in[size_t(k)], n, kKerbTint, 1.0f);
      addSolidVertex(mesh, in[size_t(k)] + vec3(0.0f, h[size_t(k)], 0.0f), n, kKerbTint, 1.0f);
    }
    stripIndices(mesh, first, count);
  }

  // The outer wall is built with or without a sidewalk; without one h is 0 and it starts at road
  // level. Its foot lies kRoadDepth below the road, not below the raised top.
  const uint32_t first = uint32_t(mesh.solid.vertices.size());
  for (int32_t k = 0; k <= count; ++k) {
    const vec3 n = stationNormal(out, k, centre, false);
    addSolidVertex(mesh, out[size_t(k)] + vec3(0.0f, h[size_t(k)], 0.0f), n, kWallTint, 1.0f);
    addSolidVertex(mesh, out[size_t(k)] - vec3(0.0f, kRoadDepth, 0.0f), n, kWallTint, 1.0f);
  }
  stripIndices(mesh, first, count);
}

// The paved entry between an arm's mouth and the ring.
void entryWedge(MeshData& mesh, vec3 centre, const ArmMouth& m, const MouthAngles& a, float R) {
  // d points away from the node, so the path in from pe1 heads along -d and the path back out to
  // pe0 along d.
  const vec2 d = planUnit(m.frame.tangent);
  std::vector<vec3> poly = {m.pe0, m.pe1};
  std::vector<vec3> curve;
  approachCurve(m.pe1, -d, ringPoint(centre, R, a.aIn), ringTangent(a.aIn), 10, curve);
  // The curve's first point is skipped here and below because the polygon already ends on it.
  poly.insert(poly.end(), curve.begin() + 1, curve.end());
  const float da = mod2Pi(a.aIn - a.aOut);
  // Walks the ring backwards from aIn to aOut, adding only the points between them: da = 0.5 at R
  // = 20 is 10 m, so 9 pieces and 8 points. From half a turn up, a straight edge joins the two
  // instead.
  if (da < kPi) {
    const int32_t cnt = int32_t(std::ceil(da * R / kArcStep));
    if (cnt > 1)
      for (int32_t l = 1; l < cnt; ++l)
        poly.push_back(ringPoint(centre, R, a.aIn - float(l) * da / float(cnt)));
  }
  curve.clear();
  approachCurve(ringPoint(centre, R, a.aOut), ringTangent(a.aOut), m.pe0, d, 10, curve);
  poly.insert(poly.end(), curve.begin() + 1, curve.end());

  const vec3 mid = (m.pe0 + m.pe1) * 0.5f;
  const vec3 g = centre - mid;
  const float gl = glm::length(g);
  // The fan's hub is moved from the middle of the mouth towards the centre; left on the line from
  // pe0 to pe1, it would give the mouth's own triangle no area in plan.
  vec3 hub(mid.x, (centre.y + m.pe0.y) / 2.0f, mid.z);
  if (gl > 1e-9f) {
    hub.x += 0.3f * g.x / gl;
    hub.z += 0.3f * g.z / gl;
  }
  const uint32_t c = addSolidVertex(mesh, hub, kUp, kWhite, 0.0f);
  const uint32_t f = c + 1;
  for (const vec3& p : poly) addSolidVertex(mesh, p, kUp, kWhite, 0.0f);
  const uint32_t q = uint32_t(poly.size());
  for (uint32_t l = 1; l <= q; ++l)
    mesh.solid.indices.insert(mesh.solid.indices.end(), {c, f + l - 1, f + (l % q)});
}

// Built outside in: a kerb up to the apron at r1, the flat apron, a second kerb at r0 and the
// grass disc on top. Each piece starts at the height where the one before it ends.
void roundaboutIsland(MeshData& mesh, const Node& node, const RoundaboutRadii& r) {
  const vec3 centre = node.pos;
  ringStrip(mesh, centre, r.r1, r.r1, 0.0f, kApronKerb, kUp, true, kKerbTint, 1.0f);
  ringStrip(mesh, centre, r.r0, r.r1, kApronKerb, kApronKerb, kUp, false, kApronTint, 1.0f);
  ringStrip(mesh, centre, r.r0, r.r0, kApronKerb, kIslandKerb, kUp, true, kKerbTint, 1.0f);

  const LaneType* median = laneType(LaneMedian);
  const vec3 grass(median->tint[0], median->tint[1], median->tint[2]);
  const uint32_t c = addSolidVertex(mesh, centre + vec3(0.0f, kIslandKerb, 0.0f), kUp, grass, 2.0f);
  const uint32_t f = c + 1;
  // The rim's last point repeats its first, so the triangles below need no wrap-around index.
  for (int32_t j = 0; j <= kIslandSegments; ++j) {
    const float x = kTwoPi * float(j) / float(kIslandSegments);
    addSolidVertex(mesh, ringPoint(centre, r.r0, x) + vec3(0.0f, kIslandKerb, 0.0f), kUp, grass,
                   2.0f);
  }
  for (uint32_t j = 0; j < uint32_t(kIslandSegments); ++j)
    mesh.solid.indices.insert(mesh.solid.indices.end(), {c, f + j, f + j + 1});

  // A wide ring gets a dashed line down its middle.
  if (r.R - r.r1 > kRingLineMinWidth) {
    // With r1 = 10 and R = 18 the ring is 8 m wide, enough for a line, and rm is 14.
    const float rm = r.r1 + (r.R - r.r1) / 2.0f;
    MeshTag tag = openTag(mesh, 11, -1);
    const uint32_t first = uint32_t(mesh.paint.vertices.size());
    for (int32_t j = 0; j <= kRingSegments; ++j) {
      const float x = kTwoPi * float(j) / float(kRingSegments);
      for (int32_t side = 0; side < 2; ++side) {
        DecalVertex v;
        v.pos = ringPoint(centre, side == 0 ? rm - kRingLineHalfWidth : rm + kRingLineHalfWidth, x);
        v.normal = kUp;
        // u is the arc length along the line in metres, reaching the same 2 pi rm at the end that
        // tag.s1 records.
        v.uv = glm::vec2(x * rm, float(side));
        v.rect = vec4(0.0f, 0.017578125f, 1.0f, 0.0390625f);
        // The 3 and 6 match tag.dash and tag.gap below; change them together.
        v.params = vec4(0.0f, 3.0f, 6.0f, 0.0f);
        v.tint = vec4(1.0f);
        mesh.paint.vertices.push_back(v);
      }
    }
    for (uint32_t k = 0; k < uint32_t(kRingSegments); ++k) {
      const uint32_t p = first + 2 * k;
      mesh.paint.indices.insert(mesh.paint.indices.end(), {p, p + 1, p + 3, p, p + 3, p + 2});
    }
    tag.marking = MarkDashedWhite;
    tag.s0 = 0.0f;
    tag.s1 = kTwoPi * rm;
    tag.width = 0.15f;
    tag.dash = 3.0f;
    tag.gap = 6.0f;
    closeTag(mesh, tag);
  }
}

}  // namespace

float mod2Pi(float a) {
  // fmod keeps the sign of a, hence the shift: -0.5 becomes about 5.78.
  float m = std::fmod(a, kTwoPi);
  if (m < 0.0f) m += kTwoPi;
  return m;
}

// count must be above 0. The first and last points are exactly p0 and p2, which lets callers drop
// a shared end when they chain curves.
void quadBezier(vec3 p0, vec3 k, vec3 p2, int32_t count, std::vector<vec3>& out) {
  for (int32_t i = 0; i <= count; ++i) {
    const float t = float(i) / float(count);
    const float u = 1.0f - t;
    out.push_back(p0 * (u * u) + k * (2.0f * t * u) + p2 * (t * t));
  }
}

void cornerCurve(vec3 a, vec2 da, vec3 b, vec2 db, std::vector<vec3>& out) {
  // The control point keeps the mean height of a and b; only its plan position moves to the
  // crossing.
  vec3 k = (a + b) * 0.5f;
  const float dist = glm::length(plan(b) - plan(a));
  float r = 0.0f;
  float t = 0.0f;
  if (intersectLines2(plan(a), -da, plan(b), -db, r, t) && r > 0.01f && t > 0.01f &&
      r < 4.0f * dist && t < 4.0f * dist) {
    // Mouth corners a = (10, 3) leaving along +x and b = (3, 10) leaving along +z give r = t = 7
    // and the control (3, 3). The limit of 4 dist rejects nearly parallel arms, whose lines meet
    // far away.
    k.x = a.x - r * da.x;
    k.z = a.z - r * da.y;
    quadBezier(a, k, b, 12, out);
  } else {
    out.push_back(a);
    out.push_back(b);
  }
}

// Unlike cornerCurve this adds count + 1 points in either case: with the control left at the
// midpoint the Bezier is an evenly spaced straight line. Inner and outer roundabout paths
// therefore keep equal point counts.
void approachCurve(vec3 a, vec2 da, vec3 b, vec2 db, int32_t count, std::vector<vec3>& out) {
  vec3 k = (a + b) * 0.5f;
  const float dist = glm::length(plan(b) - plan(a));
  float m = 0.0f;
  float l = 0.0f;
  if (intersectLines2(plan(a), da, plan(b), -db, m, l) && m > 0.05f && l > 0.05f &&
      m < 3.0f * dist && l < 3.0f * dist) {
    k.x = a.x + m * da.x;
    k.z = a.z + m * da.y;
  }
  quadBezier(a, k, b, count, out);
}

void roundaboutCorner(vec3 centre, vec3 a, vec2 da, vec3 b, vec2 db, float radius, float angleA,
                      float angleB, int32_t arcCount, std::vector<vec3>& out) {
  approachCurve(a, -da, ringPoint(centre, radius, angleA), ringTangent(angleA), 10, out);
  // The arc loop adds this joint again at k = 0. The arc in turn stops short of angleB, which the
  // exit curve supplies, so the path has arcCount + 21 points.
  out.pop_back();
  float m = mod2Pi(angleB - angleA);
  // Just under a full turn means angleB fell behind angleA by rounding, as when balanceArcAngles
  // gave both one angle. Without this the path would run once round the ring.
  if (m > kTwoPi - 0.001f) m = 0.0f;
  for (int32_t k = 0; k < arcCount; ++k)
    out.push_back(ringPoint(centre, radius, angleA + float(k) * m / float(arcCount)));
  approachCurve(ringPoint(centre, radius, angleB), ringTangent(angleB), b, db, 10, out);
}

void fanFill(MeshData& mesh, vec3 centre, const std::vector<vec3>& outline, float offset, bool down,
             vec3 tint, float material) {
  if (outline.empty()) return;
  const vec3 n = down ? vec3(0.0f, -1.0f, 0.0f) : kUp;
  float y = 0.0f;
  for (const vec3& p : outline) y += p.y;
  // The hub takes the outline's mean height, not the node's: heights 1, 1, 2, 2 put it at 1.5. The
  // fan covers the outline cleanly only where the whole of it can be seen from the centre.
  y = y / float(outline.size()) + offset;
  const uint32_t c = addSolidVertex(mesh, vec3(centre.x, y, centre.z), n, tint, material);
  const uint32_t f = c + 1;
  for (const vec3& p : outline)
    addSolidVertex(mesh, p + vec3(0.0f, offset, 0.0f), n, tint, material);
  const uint32_t count = uint32_t(outline.size());
  for (uint32_t i = 1; i <= count; ++i)
    mesh.solid.indices.insert(mesh.solid.indices.end(), {c, f + i - 1, f + (i % count)});
}

// Equal radii make an upright kerb face, equal heights a flat band. The closing station is
// repeated, so no index wraps.
void ringStrip(MeshData& mesh, vec3 centre, float rA, float rB, float yA, float yB, vec3 normal,
               bool radial, vec3 tint, float material) {
  const uint32_t first = uint32_t(mesh.solid.vertices.size());
  for (int32_t i = 0; i <= kIslandSegments; ++i) {
    const float x = kTwoPi * float(i) / float(kIslandSegments);
    const vec3 n = radial ? vec3(std::cos(x), 0.0f, std::sin(x)) : normal;
    addSolidVertex(mesh, ringPoint(centre, rA, x) + vec3(0.0f, yA, 0.0f), n, tint, material);
    addSolidVertex(mesh, ringPoint(centre, rB, x) + vec3(0.0f, yB, 0.0f), n, tint, material);
  }
  stripIndices(mesh, first, kIslandSegments);
}

void balanceArcAngles(std::vector<MouthAngles>& mouths) {
  const size_t n = mouths.size();
  // An angle above pi is a small negative one after mod2Pi: the join lies on the far side of its
  // mouth's centre and takes none of the gap.
  auto share = [](float x) { return x > kPi ? 0.0f : x; };
  for (size_t i = 0; i < n; ++i) {
    MouthAngles& a = mouths[i];
    MouthAngles& b = mouths[(i + 1) % n];
    // Mouths must be in order of rising angle. Each pass changes only the In angles of one mouth
    // and the Out angles of the next, never c, so the pairs don't affect each other.
    const float gap = mod2Pi(b.c - a.c);
    float u = share(mod2Pi(a.aIn - a.c));
    float v = share(mod2Pi(b.c - b.aOut));
    // With gap 1.0, u = 0.6 and v = 0.5 the joins overlap and both move to a.c + 0.601 / 1.102,
    // about 0.545. The small constants split the gap in half when u and v are both 0.
    if (gap - 0.02f <= u + v) a.aIn = b.aOut = (u + 0.001f) * gap / (u + v + 0.002f) + a.c;
    u = share(mod2Pi(a.oIn - a.c));
    v = share(mod2Pi(b.c - b.oOut));
    if (gap - 0.02f <= u + v) a.oIn = b.oOut = (u + 0.001f) * gap / (u + v + 0.002f) + a.c;
  }
}

// layout.arms must be sorted by angle, with mouths in the same order; R must be above 0 at a
// roundabout.
void buildJunctionSurface(JunctionMesh& junction, const Network& network,
                          const JunctionLayout& layout) {
  MeshData& mesh = junction.mesh;
  const Node& node = *layout.node;
  const vec3 centre = node.pos;
  const std::vector<SurfaceArm>& arms = layout.arms;
  const std::vector<ArmMouth>& mouths = layout.mouths;
  const size_t n = arms.size();
  const float R = layout.radii.R;

  std::vector<MouthAngles> angles(n);
  if (layout.roundabout) {
    for (size_t i = 0; i < n; ++i) {
      const SurfaceArm& arm = arms[i];
      const ArmMouth& m = mouths[i];
      MouthAngles& a = angles[i];
      a.c = angleAbout(centre, (m.pe0 + m.pe1) * 0.5f);
      // How far along the ring, in metres, a join lies beyond the mouth's edge: a 10 m carriageway
      // gives 4.5 m. Dividing by the radius turns it into an angle, 0.225 at R = 20.
      const float w = std::clamp(0.45f * (arm.e1 - arm.e0), 3.0f, 8.0f);
      a.aIn = angleAbout(centre, m.pe1) + w / R;
      a.aOut = angleAbout(centre, m.pe0) - w / R;
      a.plus = arm.b1 - arm.e1;
      a.minus = arm.e0 - arm.b0;
      a.oIn = angleAbout(centre, m.pb1) + w / (R + a.plus);
      a.oOut = angleAbout(centre, m.pb0) - w / (R + a.minus);
    }
    balanceArcAngles(angles);
  }

  std::vector<vec3> curb;
  std::vector<vec3> outer;
  for (size_t i = 0; i < n; ++i) {
    // The next arm by angle, wrapping from the last to the first; a single arm is its own
    // neighbour.
    const size_t s = (i + 1) % n;
    const vec2 di = planUnit(mouths[i].frame.tangent);
    const vec2 ds = planUnit(mouths[s].frame.tangent);
    Corner c;
    int32_t count = kCornerStations;
    if (!layout.roundabout) {
      cornerCurve(mouths[i].pe1, di, mouths[s].pe0, ds, c.inner);
      cornerCurve(mouths[i].pb1, di, mouths[s].pb0, ds, c.outer);
    } else {
      float alpha = mod2Pi(angles[s].aOut - angles[i].aIn);
      if (alpha > kTwoPi - 0.001f) alpha = 0.0f;
      // Inner and outer path share this count, so equal indices lie opposite each other. alpha = 1
      // at R = 20 gives 17 pieces.
      const int32_t arcCount = std::max(1, int32_t(std::ceil(alpha * R / kArcStep)));
      roundaboutCorner(centre, mouths[i].pe1, di, mouths[s].pe0, ds, R, angles[i].aIn,
                       angles[s].aOut, arcCount, c.inner);
      roundaboutCorner(centre, mouths[i].pb1, di, mouths[s].pb0, ds,
                       R + (angles[s].minus + angles[i].plus) / 2.0f, angles[i].oIn, angles[s].oOut,
                       arcCount, c.outer);
      count = std::max(kCornerStations, int32_t(c.inner.size()));
    }
    curb.push_back(mouths[i].pe0);
    // The corner's last point is the next arm's pe0, which the next pass adds, so it is left out
    // here; the outer path does the same with pb0.
    curb.insert(curb.end(), c.inner.begin(), c.inner.end() - 1);
    outer.push_back(mouths[i].pb0);
    outer.insert(outer.end(), c.outer.begin(), c.outer.end() - 1);
    cornerPieces(mesh, centre, c, count, arms[i], arms[s]);
  }

  if (!layout.roundabout) {
    fanFill(mesh, centre, curb, 0.0f, false, kWhite, 0.0f);
    fanFill(mesh, centre, outer, -kRoadDepth, true, kUndersideTint, 1.0f);
  } else {
    fanFill(mesh, centre, outer, -kRoadDepth, true, kUndersideTint, 1.0f);
    const uint32_t first = uint32_t(mesh.solid.vertices.size());
    for (int32_t j = 0; j <= kRingSegments; ++j) {
      const float x = kTwoPi * float(j) / float(kRingSegments);
      // The ring runs 0.3 m in under the apron, which covers the slivers between its 128 segments
      // and the kerb's coarser 64.
      addSolidVertex(mesh, ringPoint(centre, layout.radii.r1 - 0.3f, x), kUp, kWhite, 0.0f);
      addSolidVertex(mesh, ringPoint(centre, R, x), kUp, kWhite, 0.0f);
    }
    stripIndices(mesh, first, kRingSegments);
    // A capped arm found no setback that clears the ring, so there is no space between mouth and
    // ring to pave.
    for (size_t i = 0; i < n; ++i)
      if (!arms[i].capped) entryWedge(mesh, centre, mouths[i], angles[i], R);
  }
  // Holds the outer paths with their own heights, not the blended ones cornerPieces uses for the
  // wall.
  junction.outline = outer;

  if (layout.roundabout) roundaboutIsland(mesh, node, layout.radii);

  // A raised junction whose roads stand on piers gets one of its own.
  bool onPiers = false;
  for (const Pier& pier : network.piers)
    for (const SurfaceArm& arm : arms) onPiers = onPiers || pier.road == arm.road;
  if (onPiers) {
    const float ground = network.terrain.heightAt(centre.x, centre.z);
    // Only a deck whose underside is more than 0.8 m above the ground gets a pier. The box starts
    // 0.3 m below the ground height, which is sampled at the centre alone.
    if ((centre.y - kRoadDepth) - ground > 0.8f)
      boxMesh(mesh, centre, vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f), 0.9f, 0.9f,
              ground - 0.3f, centre.y - kRoadDepth, kWallTint, 1.0f);
  }

  // A model index of -1 (no such model in the catalogue) draws nothing.
  if (node.control == ControlSignals && n >= 3) {
    const int32_t model = findAssetModel("traffic-light");
    const float scale = assetScale("traffic-light");
    for (const SurfaceArm& arm : arms) {
      // Each light stands 0.8 m beyond the mouth and 0.6 m in from the b0 edge. That offset is in
      // the outward frame, so its height must come from leavingProfile, whose lanes run from b0 to
      // b1.
      const CurveFrame f = armFrame(arm, arm.setback + 0.8f);
      const float t = arm.b0 + 0.6f;
      const float h = leavingProfile(arm).laneHeightAt(0.0f, t);
      const vec3 pos = f.pos + f.lateral * t + vec3(0.0f, h, 0.0f);
      // Points back towards the node, flattened so that the model stands upright on a sloping
      // road.
      const vec3 x = -glm::normalize(vec3(f.tangent.x, 0.0f, f.tangent.z));
      junction.mesh.instances.push_back({model, axesMatrix(pos, x, vec3(-x.z, 0.0f, x.x), scale)});
    }
  }
}

}  // namespace tarvane
