/*
 * Turns a barrier beside a road into solid triangles: posts as boxes, and rails and walls as
 * cross-sections swept along the road. barrierSpan finds the stretch that lies clear of the
 * junctions, so it needs the road's curve, setbacks and junction outlines built before it.
 * buildBarrierMesh clamps the stretch it is given, samples it into a BarrierPath and chooses the
 * parts by kind. Posts and sweeps both read that path, so they follow the same line.
 */
#include "geometry/barrier_mesh.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "geometry/road_mesh.h"
#include "model/plan_geometry.h"

namespace tarvane {

namespace {

constexpr float kMinSpan = 0.2f;      // shorter barriers are not built
constexpr float kTrimStep = 0.25f;    // junction trimming moves an end this far per step
constexpr int32_t kTrimSteps = 400;   // ... at most 100 m
constexpr float kPathStep = 1.0f;     // path points along the barrier
constexpr float kDownFacing = -0.9f;  // section faces looking further down are not built

constexpr vec3 kPostTint{0.34f, 0.36f, 0.38f};
constexpr vec3 kSteelTint{0.74f, 0.76f, 0.79f};
constexpr vec3 kConcreteTint{0.84f, 0.83f, 0.8f};
constexpr vec3 kNoiseWallTint{0.58f, 0.64f, 0.6f};
constexpr vec3 kFenceTint{0.42f, 0.47f, 0.45f};

// Section points are metres across and up, listed counter-clockwise; extrudeSection relies on that
// order to get normals that point outwards.
const std::vector<vec2> kWBeam = {{0.0f, 0.45f},  {0.07f, 0.45f}, {0.13f, 0.52f}, {0.08f, 0.605f},
                                  {0.13f, 0.69f}, {0.07f, 0.76f}, {0.0f, 0.76f}};
const std::vector<vec2> kSafetyShape = {{-0.3f, 0.0f},  {0.3f, 0.0f},    {0.25f, 0.075f},
                                        {0.1f, 0.33f},  {0.075f, 0.81f}, {-0.075f, 0.81f},
                                        {-0.1f, 0.33f}, {-0.25f, 0.075f}};
const std::vector<vec2> kParapet = {
    {-0.175f, 0.0f}, {0.175f, 0.0f}, {0.175f, 1.0f}, {0.12f, 1.1f}, {-0.175f, 1.1f}};
const std::vector<vec2> kNoiseWall = {{-0.1f, 0.0f}, {0.1f, 0.0f}, {0.1f, 4.0f}, {-0.1f, 4.0f}};
// The panel starts 8 cm above the surface, which leaves a gap under the fence.
const std::vector<vec2> kFencePanel = {
    {-0.012f, 0.08f}, {0.012f, 0.08f}, {0.012f, 1.8f}, {-0.012f, 1.8f}};

std::vector<vec2> cableAt(float h) {
  return {{-0.015f, h - 0.015f}, {0.015f, h - 0.015f}, {0.015f, h + 0.015f}, {-0.015f, h + 0.015f}};
}

}  // namespace

// Puts the barrier's ends in order, holds them between the road's setbacks, then moves each
// inwards while it lies in a junction. On false, from and to are both 0.
bool GeoCache::barrierSpan(const Network& network, const Barrier& barrier, float& from,
                           float& to) const {
  from = to = 0.0f;
  const Road* road = network.findRoad(barrier.road);
  const RoadGeo* geo = road ? findRoad(barrier.road) : nullptr;
  if (!geo || road->profile.lanes.empty()) return false;
  const RoadCurve& curve = geo->curve;
  const float start = geo->startSetback;
  const float end = curve.length - geo->endSetback;
  // Where the setbacks overlap (start past end), both ends come out as start, and the empty
  // stretch is turned down below.
  auto clampToRoad = [&](float s) { return std::max(start, std::min(s, end)); };
  float lo = clampToRoad(std::min(barrier.s0, barrier.s1));
  float hi = clampToRoad(std::max(barrier.s0, barrier.s1));

  const JunctionMesh* ends[2] = {findJunction(road->a), findJunction(road->b)};
  auto inJunction = [&](float s) {
    const CurveFrame f = curve.frameAt(s);
    const float t = barrier.lateralAt(road->profile, s);
    // Points half a metre before and after are tested too, so an end just outside an outline still
    // counts as inside.
    for (float k : {0.0f, -0.5f, 0.5f}) {
      const vec3 p = f.pos + f.lateral * t + f.tangent * k;
      for (const JunctionMesh* j : ends)
        if (j && pointInOutline(j->outline, p)) return true;
    }
    return false;
  };
  // The low end moves first and stops at hi; the high end then moves back no further than the new
  // lo.
  for (int32_t i = 0; i < kTrimSteps && lo < hi && inJunction(lo); ++i)
    lo = std::min(lo + kTrimStep, hi);
  for (int32_t i = 0; i < kTrimSteps && hi > lo && inJunction(hi); ++i)
    hi = std::max(hi - kTrimStep, lo);
  // Written as a negated test so that a NaN length is turned down as well.
  if (!(hi - lo >= kMinSpan)) return false;
  from = lo;
  to = hi;
  return true;
}

void barrierPosts(MeshData& mesh, const BarrierPath& path, float spacing, float halfSize,
                  float height, float shift, vec3 tint) {
  const float length = path.hi - path.lo;
  // Rounded half away from zero; capped like every walk along one road.
  const float spans = length / spacing;
  const int32_t n =
      spans < float(kMaxRoadSteps) ? std::max(1, int32_t(std::lround(spans))) : kMaxRoadSteps;
  // Spacing is a target, stretched or squeezed to fit: 11 m at 2 m gives 5.5 spans, rounded to 6,
  // so 7 posts stand about 1.83 m apart. n is at least 1, which keeps the division valid.
  for (int32_t i = 0; i <= n; ++i) {
    const float s = path.lo + float(i) * length / float(n);
    const CurveFrame f = path.curve->frameAt(s);
    const float t = path.barrier->lateralAt(*path.profile, s);
    const vec3 centre = f.pos + f.lateral * (t + path.side * shift);
    // The road's height is taken at the barrier's own offset, not at the shifted post. The box
    // starts 0.1 m lower, so a slight slope opens no gap under it.
    const float ground = f.pos.y + path.profile->laneHeightAt(s, t);
    boxMesh(mesh, centre, f.tangent, f.lateral, halfSize, halfSize, ground - 0.1f, ground + height,
            tint, 1.0f);
  }
}

// Sweeps one section edge at a time along all path points. Each edge has its own vertices, so the
// shading breaks sharply between faces but runs smoothly along the road.
void extrudeSection(MeshData& mesh, const BarrierPath& path, const std::vector<vec2>& section,
                    float scale, float shift, vec3 tint, float material, bool capped) {
  const size_t count = path.points.size();
  if (count < 2 || section.size() < 3) return;
  auto place = [&](size_t k, vec2 p) {
    // The shift is added before scaling, so a scale of -1 mirrors it too: x 0.13 with shift 0.08
    // lands at -0.21.
    return path.points[k] + path.laterals[k] * (scale * (p.x + shift)) + vec3(0.0f, p.y, 0.0f);
  };
  for (size_t e = 0; e < section.size(); ++e) {
    const vec2 p = section[e];
    const vec2 q = section[(e + 1) % section.size()];
    const vec2 edge = q - p;
    const float len = glm::length(edge);
    // Repeated points make an edge without length, which would divide by zero below.
    if (len < 1e-6f) continue;
    // The edge turned a quarter clockwise. The base from (-0.3, 0) to (0.3, 0) gives (0, -1) and
    // is skipped; the beam's lower slant from (0.07, 0.45) to (0.13, 0.52) has n.y of about -0.65
    // and is kept.
    const vec2 n = vec2(edge.y, -edge.x) / len;
    if (n.y < kDownFacing) continue;
    uint32_t prevP = 0;
    uint32_t prevQ = 0;
    for (size_t k = 0; k < count; ++k) {
      const vec3 normal = glm::normalize(path.laterals[k] * (scale * n.x) + vec3(0.0f, n.y, 0.0f));
      const uint32_t vp = addSolidVertex(mesh, place(k, p), normal, tint, material);
      const uint32_t vq = addSolidVertex(mesh, place(k, q), normal, tint, material);
      // The first path point only sets prevP and prevQ; each later one closes a quad with the
      // point before it.
      if (k > 0) addQuad(mesh, prevP, prevQ, vq, vp);
      prevP = vp;
      prevQ = vq;
    }
  }
  if (!capped) return;
  // Each cap is a triangle fan around the section's first point, with its own vertices because its
  // normal runs along the road. The far cap takes the reversed normal.
  for (size_t k : {size_t(0), count - 1}) {
    const vec3 l = path.laterals[k];
    vec3 normal(-l.z, 0.0f, l.x);
    if (k == count - 1) normal = -normal;
    const uint32_t first = uint32_t(mesh.solid.vertices.size());
    for (const vec2& p : section) addSolidVertex(mesh, place(k, p), normal, tint, material);
    for (uint32_t i = 1; i + 1 < uint32_t(section.size()); ++i) {
      mesh.solid.indices.push_back(first);
      mesh.solid.indices.push_back(first + i);
      mesh.solid.indices.push_back(first + i + 1);
    }
  }
}

void buildBarrierMesh(MeshData& mesh, const RoadCurve& curve, const Profile& profile,
                      const Barrier& barrier, float from, float to) {
  if (barrier.kind < 0 || barrier.kind > 7) return;
  const float L = curve.length;
  from = std::max(0.0f, std::min(from, L));
  to = std::max(0.0f, std::min(to, L));
  BarrierPath path;
  path.curve = &curve;
  path.profile = &profile;
  path.barrier = &barrier;
  // s0 and s1 may come in either order: 50 and 10 with from 0 and to 30 give lo 10 and hi 30.
  path.lo = std::max(from, std::min(std::min(barrier.s0, barrier.s1), to));
  path.hi = std::max(from, std::min(std::max(barrier.s0, barrier.s1), to));
  if (!(path.hi - path.lo >= kMinSpan) || profile.lanes.empty()) return;

  // The facing is read once, at the low end, and holds for the whole barrier.
  int32_t facing = 0;
  barrier.lateralAt(profile, path.lo, &facing);
  const float side = facing == 0 ? 1.0f : float(facing);
  path.side = side;

  auto addPoint = [&](float s) {
    const CurveFrame f = curve.frameAt(s);
    const float t = barrier.lateralAt(profile, s);
    path.points.push_back(f.pos + f.lateral * t + vec3(0.0f, profile.laneHeightAt(s, t), 0.0f));
    path.laterals.push_back(f.lateral);
  };
  // From 10 to 12.5 the points lie at 10, 11, 12 and 12.5. The loop stops short of hi, which is
  // added after it, so the last point is not doubled. If the step limit is reached, one long piece
  // runs on to hi.
  for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
    const float s = path.lo + float(k) * kPathStep;
    if (!(s < path.hi)) break;
    addPoint(s);
  }
  addPoint(path.hi);

  switch (barrier.kind) {
    case 0:  // guard rail
      barrierPosts(mesh, path, 2.0f, 0.075f, 0.72f, -0.1f * side, kPostTint);
      extrudeSection(mesh, path, kWBeam, side, -0.02f, kSteelTint, 1.0f, true);
      // A rail that faces neither way gets a second beam, mirrored to the other side.
      if (facing == 0) extrudeSection(mesh, path, kWBeam, -side, -0.02f, kSteelTint, 1.0f, true);
      break;
    case 1:  // double guard rail
      barrierPosts(mesh, path, 2.0f, 0.075f, 0.72f, 0.0f, kPostTint);
      // The beams' backs lie 0.08 m from the centre line, just clear of posts that reach 0.075 m.
      extrudeSection(mesh, path, kWBeam, 1.0f, 0.08f, kSteelTint, 1.0f, true);
      extrudeSection(mesh, path, kWBeam, -1.0f, 0.08f, kSteelTint, 1.0f, true);
      break;
    case 2:  // concrete barrier
      extrudeSection(mesh, path, kSafetyShape, side, 0.0f, kConcreteTint, 1.0f, true);
      break;
    case 3:  // bridge parapet
      extrudeSection(mesh, path, kParapet, side, 0.0f, kConcreteTint, 1.0f, true);
      break;
    case 4:  // cable barrier
      barrierPosts(mesh, path, 3.2f, 0.04f, 0.85f, 0.0f, kPostTint);
      // The cables are 3 cm square with open ends; the highest reaches 0.815 m, below the post
      // tops at 0.85 m.
      for (float h : {0.5f, 0.65f, 0.8f})
        extrudeSection(mesh, path, cableAt(h), side, 0.05f, kSteelTint, 1.0f, false);
      break;
    case 5:  // noise wall
      barrierPosts(mesh, path, 4.0f, 0.12f, 4.08f, -0.05f * side, kPostTint);
      extrudeSection(mesh, path, kNoiseWall, side, 0.0f, kNoiseWallTint, 1.0f, true);
      break;
    case 6:  // fence
      barrierPosts(mesh, path, 2.5f, 0.035f, 1.85f, 0.0f, kPostTint);
      extrudeSection(mesh, path, kFencePanel, side, 0.0f, kFenceTint, 1.0f, true);
      break;
    case 7:  // bollards
      barrierPosts(mesh, path, 1.5f, 0.09f, 0.9f, 0.0f, kPostTint);
      break;
    default:
      break;
  }
}
// The sides and the top share no vertices, 20 in all, so each face keeps its own flat normal. The
// two axes must differ in plan, or the box has no width.
void boxMesh(MeshData& mesh, vec3 centre, vec3 a, vec3 b, float ha, float hb, float y0, float y1,
             vec3 tint, float material) {
  auto flat = [](vec3 v) {
    v.y = 0.0f;
    const float len = glm::length(v);
    // A vertical or zero axis has no plan direction; the x axis stands in rather than dividing by
    // zero.
    return len > 1e-9f ? v / len : vec3(1.0f, 0.0f, 0.0f);
  };
  const vec3 fa = flat(a) * ha;
  const vec3 fb = flat(b) * hb;
  const vec3 c(centre.x, 0.0f, centre.z);
  const vec3 corners[4] = {c - fa - fb, c + fa - fb, c + fa + fb, c - fa + fb};
  const vec3 low(0.0f, y0, 0.0f);
  const vec3 high(0.0f, y1, 0.0f);
  // Outward side normals: the corners run one way round, so the edge's plan
  // perpendicular points out or in for all four; pick by the centre.
  for (int i = 0; i < 4; ++i) {
    const vec3 p = corners[i];
    const vec3 q = corners[(i + 1) % 4];
    vec3 n = flat(vec3(-(q.z - p.z), 0.0f, q.x - p.x));
    // With half sizes of 1 around the origin, the edge from (-1, -1) to (1, -1) gives (0, 0, 1),
    // while its middle lies at z -1. The dot product is -1, so the normal is turned to (0, 0, -1).
    if (glm::dot(n, (p + q) * 0.5f - c) < 0.0f) n = -n;
    const uint32_t v0 = addSolidVertex(mesh, p + low, n, tint, material);
    const uint32_t v1 = addSolidVertex(mesh, q + low, n, tint, material);
    const uint32_t v2 = addSolidVertex(mesh, q + high, n, tint, material);
    const uint32_t v3 = addSolidVertex(mesh, p + high, n, tint, material);
    addQuad(mesh, v0, v1, v2, v3);
  }
  const vec3 up(0.0f, 1.0f, 0.0f);
  uint32_t top[4];
  for (int i = 0; i < 4; ++i) top[i] = addSolidVertex(mesh, corners[i] + high, up, tint, material);
  addQuad(mesh, top[0], top[1], top[2], top[3]);
}

}  // namespace tarvane
