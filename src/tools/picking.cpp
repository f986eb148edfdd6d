/*
 * Finds what lies under a viewport pixel and where handles stand in the world. pickAt tries the
 * edit handles in pixel space first, then casts one ray through the item pickers and keeps the
 * smallest dist. Several pickers subtract a small bias from dist so that things lying on or
 * standing by a road win over its surface; changing one bias shifts the order between kinds.
 * Distances are in metres because screenRay returns a unit direction. Road shapes come from the
 * GeoCache, so a road without sampled frames cannot be hit.
 */
#include "tools/picking.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "model/enums.h"
#include "model/plan_geometry.h"
#include "tools/item_pose.h"

namespace tarvane {

namespace {

constexpr float kHidden = 0.05f;  // the 2D view hides what stands this far above its level

// Applies in the top view alone: with the plan level at 0, something at 0.04 m stays pickable and
// something at 4 m does not.
bool hiddenAbove(const PickScene& scene, float y) {
  return scene.topView && y > scene.planLevel + kHidden;
}

// Parameter of the point on the ray nearest to p and the distance between them.
float alongRay(const Ray& ray, vec3 p, float& perpendicular) {
  // The dot product is a length only because ray.dir is a unit vector. A negative result means p
  // lies behind the origin, which callers reject themselves.
  const float a = glm::dot(p - ray.origin, ray.dir);
  perpendicular = glm::length(p - (ray.origin + ray.dir * a));
  return a;
}

// The road's curve once it has any frame.
const RoadCurve* sampledCurve(const GeoCache& cache, uint32_t road) {
  const RoadGeo* geo = cache.findRoad(road);
  return geo && !geo->curve.frames.empty() ? &geo->curve : nullptr;
}

// Drops the height and restores unit length. A nearly vertical input gives exactly zero, which
// callers compare against to detect that there is no plan direction.
vec3 flat(vec3 v) {
  v.y = 0.0f;
  const float n = glm::length(v);
  return n > 1e-9f ? v / n : vec3(0.0f);
}

float pointSegmentDistance(vec2 p, vec2 a, vec2 b) {
  const vec2 d = b - a;
  const float l2 = glm::dot(d, d);
  // Clamping keeps the nearest point within the segment; a segment of zero length uses f = 0 and
  // so measures to a, without dividing by zero.
  const float f = l2 > 0.0f ? std::clamp(glm::dot(p - a, d) / l2, 0.0f, 1.0f) : 0.0f;
  return glm::length(p - (a + d * f));
}

float roadWidthAt(const Profile& profile, float s) {
  return profile.boundaryAt(int32_t(profile.lanes.size()), s) - profile.boundaryAt(0, s);
}

}  // namespace

bool Ray::atHeight(float height, vec3& point) const {
  // A level ray counts as a miss even if it lies in the plane, and so does a plane behind the
  // origin. point is left untouched on failure.
  if (std::fabs(dir.y) < 1e-6f) return false;
  const float t = (height - origin.y) / dir.y;
  if (t < 0.0f) return false;
  point = origin + dir * t;
  return true;
}

bool rayAtHeight(const Ray& ray, float height, vec3& point) { return ray.atHeight(height, point); }

bool rayHitsBox(const Ray& ray, vec3 min, vec3 max, float pad, float tmax) {
  // An inverted box means empty bounds. This has to come before the padding, which could turn a
  // slightly inverted box into a valid one.
  if (max.x < min.x) return false;
  min -= vec3(pad);
  max += vec3(pad);
  // Narrows the stretch of the ray inside all three slabs. Starting at 0 rejects boxes behind the
  // origin yet accepts an origin inside the box; tmax rejects boxes beyond a hit already found.
  float entry = 0.0f, exit = tmax;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(ray.dir[i]) < 1e-9f) {
      if (ray.origin[i] < min[i] || ray.origin[i] > max[i]) return false;
      continue;
    }
    float t0 = (min[i] - ray.origin[i]) / ray.dir[i];
    float t1 = (max[i] - ray.origin[i]) / ray.dir[i];
    if (t0 > t1) std::swap(t0, t1);
    entry = std::max(entry, t0);
    exit = std::min(exit, t1);
    if (entry > exit) return false;
  }
  return true;
}

Ray screenRay(const Camera& camera, vec2 viewport, vec2 pixel) {
  const vec2 size = glm::max(viewport, vec2(1.0f));
  // Pixel y grows downwards and clip y upwards, hence the flip: in an 800 by 600 viewport pixel
  // (400, 0) becomes (0, 1).
  const vec2 ndc(2.0f * pixel.x / size.x - 1.0f, 1.0f - 2.0f * pixel.y / size.y);
  const mat4 m = glm::inverse(camera.projection(size.x / size.y) * camera.view());
  // Unprojects the pixel at two depths; dividing by w undoes the perspective. The ray starts at
  // the first of these points, not at the eye, so hit distances are measured from there.
  vec4 a = m * vec4(ndc, -1.0f, 1.0f);
  vec4 b = m * vec4(ndc, 1.0f, 1.0f);
  a /= a.w;
  b /= b.w;
  Ray ray;
  ray.origin = vec3(a);
  ray.dir = glm::normalize(vec3(b) - vec3(a));
  return ray;
}

bool worldToScreen(const Camera& camera, vec2 viewport, vec3 point, vec2& pixel) {
  return screenProjection(camera, viewport).toScreen(point, pixel);
}

// Holds the combined matrix so that a caller with many points can build it once; worldToScreen
// builds it anew on each call.
ScreenProjection screenProjection(const Camera& camera, vec2 viewport) {
  ScreenProjection out;
  out.size = glm::max(viewport, vec2(1.0f));
  out.viewProjection = camera.projection(out.size.x / out.size.y) * camera.view();
  return out;
}

bool ScreenProjection::toScreen(vec3 point, vec2& pixel) const {
  return fromClip(viewProjection * vec4(point, 1.0f), pixel);
}

bool ScreenProjection::fromClip(vec4 clip, vec2& pixel) const {
  // At or behind the camera the division would blow up or mirror the point, so pixel stays unset.
  // Past this test pixel is written even if the depth check then returns false, and a point
  // outside the viewport's sides still counts as projected.
  if (clip.w < 0.05f) return false;
  pixel = vec2((clip.x / clip.w * 0.5f + 0.5f) * size.x, (0.5f - clip.y / clip.w * 0.5f) * size.y);
  return clip.z / clip.w < 1.0f;
}

float metresPerPixel(const Camera& camera, vec2 viewport, vec3 point) {
  const float h = std::max(viewport.y, 1.0f);
  // The top view has one scale for every point: a half height of 50 m in 1000 pixels is 0.1 m per
  // pixel. In perspective the scale grows with the distance from the eye.
  if (camera.topView) return 2.0f * camera.orthoHalfHeight / h;
  return 2.0f * std::tan(camera.fov * 0.5f) * glm::length(camera.eye() - point) / h;
}

bool pickGround(const Terrain& terrain, const Ray& ray, vec3& point) {
  if (!terrain.heights) return rayAtHeight(ray, 0.0f, point);
  const float lo = terrain.minHeight;
  const float hi = terrain.maxHeight + 0.5f;
  const vec3 o = ray.origin, d = ray.dir;
  auto below = [&](float t) {
    const vec3 p = o + d * t;
    return p.y < terrain.heightAt(p.x, p.z);
  };
  float t0 = 0.0f;
  // Skips the empty air above the terrain: from 100 m up with hi at 20 and a downward slope of
  // 0.5, the march starts at 160 m.
  if (o.y > hi && d.y < 0.0f) t0 = (o.y - hi) / -d.y;
  // A march that starts under the terrain has no surface to enter from above, so it reports no
  // hit.
  if (below(t0)) return false;
  for (int i = 0; i < 4000; ++i) {
    // Steps lengthen with distance to bound the work. With a 5 m cell they are 2 m up to t0 = 500,
    // then 0.4 % of the distance until the 6 m cap at 1500.
    const float step = std::min(6.0f, std::max(0.4f * terrain.cell, 0.004f * t0));
    float t1 = t0 + step;
    const float y = o.y + d.y * t1;
    // Leaving the loop here falls through to the plane at height 0, whereas a ray climbing above
    // the highest ground can meet nothing more and returns false.
    if ((y < lo - 0.5f && d.y <= 0.0f) || t1 > 8000.0f) break;
    if (y > hi && d.y >= 0.0f) return false;
    if (below(t1)) {
      // Bisects with a kept above the ground and t1 below it; 24 halvings shrink even a 6 m step
      // to far less than a millimetre. The height is then read from the terrain so that the point
      // lies exactly on it.
      float a = t0;
      for (int k = 0; k < 24; ++k) {
        const float m = 0.5f * (a + t1);
        if (below(m))
          t1 = m;
        else
          a = m;
      }
      point = o + d * t1;
      point.y = terrain.heightAt(point.x, point.z);
      return true;
    }
    t0 = t1;
  }
  return rayAtHeight(ray, 0.0f, point);
}

bool handleBar(const Network& network, const GeoCache& cache, const ItemRef& item, vec3& a,
               vec3& b) {
  if (item.kind == ItemCurvePoint) {
    const Road* road = network.findRoad(item.id);
    const RoadCurve* curve = sampledCurve(cache, item.id);
    if (!road || !curve || road->profile.lanes.empty() || item.index < 0 ||
        item.index >= int32_t(road->ctrl.size()))
      return false;
    // The bar stands at the curve position nearest the control point and spans the full profile
    // there, from the first lane boundary to the last.
    const float s = curve->project(road->ctrl[size_t(item.index)]);
    const CurveFrame f = curve->frameAt(s);
    a = f.pos + f.lateral * road->profile.boundaryAt(0, s);
    b = f.pos + f.lateral * road->profile.boundaryAt(int32_t(road->profile.lanes.size()), s);
    return true;
  }
  if (item.kind != ItemNode) return false;
  const Node* node = network.findNode(item.id);
  if (!node || node->isJunction(network)) return false;
  vec3 axis(0.0f);
  bool haveAxis = false;
  float lo = 1e30f, hi = -1e30f;
  for (uint32_t id : network.roadsAtNode(item.id)) {
    const Road* road = network.findRoad(id);
    const RoadCurve* curve = sampledCurve(cache, id);
    if (!road || !curve || road->profile.lanes.empty()) continue;
    // Both ends are tested because a road may start and finish at the same node, and each end then
    // widens the bar.
    for (int end = 0; end < 2; ++end) {
      if ((end == 0 ? road->a : road->b) != item.id) continue;
      const float s = end == 0 ? 0.0f : curve->length;
      const CurveFrame f = curve->frameAt(s);
      // The first usable end fixes the axis and the others are measured along it, so roads running
      // in opposite directions share one bar. If the first spans -3.5 to 3.5 and the second, with
      // its lateral reversed, -3.5 to 5, the second measures 3.5 to -5 and the bar runs from -5 to
      // 3.5.
      if (!haveAxis) {
        axis = flat(f.lateral);
        if (axis == vec3(0.0f)) continue;
        haveAxis = true;
      }
      for (int32_t i : {0, int32_t(road->profile.lanes.size())}) {
        const vec3 p = f.pos + f.lateral * road->profile.boundaryAt(i, s);
        const float k = glm::dot(p - node->pos, axis);
        lo = std::min(lo, k);
        hi = std::max(hi, k);
      }
    }
  }
  if (!haveAxis) return false;
  a = node->pos + axis * lo + vec3(0.0f, 0.12f, 0.0f);
  b = node->pos + axis * hi + vec3(0.0f, 0.12f, 0.0f);
  return true;
}

PickHit pickHandle(const PickScene& scene, vec2 pixel, uint32_t skipNode) {
  const Network& net = *scene.network;
  PickHit hit;
  // Distances here are in pixels, and a handle must be closer than this to be caught. The
  // comparison below is strict, so on a tie the item considered first wins, which puts nodes ahead
  // of curve points.
  float best = 11.0f;
  const vec3 eye = scene.camera.eye();
  auto consider = [&](const ItemRef& item, vec3 pos) {
    vec2 p;
    if (!worldToScreen(scene.camera, scene.viewport, pos, p)) return;
    float d = glm::length(pixel - p);
    vec3 a, b;
    vec2 pa, pb;
    // The 3 pixel handicap lets a handle's centre win over a neighbour's bar: 4 pixels from one
    // centre beats 2 pixels from another's bar, which counts as 5. A bar is therefore caught
    // within 8 pixels.
    if (handleBar(net, *scene.cache, item, a, b) &&
        worldToScreen(scene.camera, scene.viewport, a, pa) &&
        worldToScreen(scene.camera, scene.viewport, b, pb))
      d = std::min(d, pointSegmentDistance(pixel, pa, pb) + 3.0f);
    if (d < best) {
      best = d;
      // The 1000 m bonus ranks handles ahead of ordinary surface hits wherever dist is compared.
      // The stored point is the handle's own position, not the place under the pointer.
      hit = PickHit{
          item.kind, item.id, item.index, pos, 0.0f, 0.0f, glm::length(eye - pos) - 1000.0f};
    }
  };
  {
    TopologyScope scope(net);
    for (const Node& node : net.nodes) {
      if (node.id == skipNode) continue;
      if (scene.drawing && node.id == scene.drawEndNode) continue;
      if (hiddenAbove(scene, node.pos.y)) continue;
      consider({ItemNode, node.id, -1}, node.pos);
    }
  }
  // Curve points are offered for the selected road, the hovered road and roads in the point
  // selection; other roads' points cannot be caught. Offering a road twice is harmless because an
  // equal distance replaces nothing.
  auto roadPoints = [&](uint32_t id) {
    const Road* road = net.findRoad(id);
    if (!road) return;
    for (size_t k = 0; k < road->ctrl.size(); ++k)
      consider({ItemCurvePoint, id, int32_t(k)}, road->ctrl[k]);
  };
  if (scene.selected.kind == ItemRoad || scene.selected.kind == ItemCurvePoint)
    roadPoints(scene.selected.id);
  if (scene.hoveredRoad) roadPoints(scene.hoveredRoad);
  if (scene.selection) {
    std::vector<uint32_t> seen;
    for (const ItemRef& item : *scene.selection) {
      if (item.kind != ItemCurvePoint) continue;
      if (std::find(seen.begin(), seen.end(), item.id) != seen.end()) continue;
      seen.push_back(item.id);
      roadPoints(item.id);
    }
  }
  return hit;
}

PickHit pickSign(const PickScene& scene, const Ray& ray) {
  PickHit hit;
  for (const Sign& sign : scene.network->signs) {
    vec3 pos, facing;
    if (!signPose(*scene.network, *scene.cache, sign, pos, facing)) continue;
    if (hiddenAbove(scene, pos.y)) continue;
    // The sign is a stack of nine spheres from 0.3 to 2.7 m: the lower five have a radius of 0.25
    // m for the post, the upper four 0.5 m for the plate. The 0.5 m bias in dist puts a sign ahead
    // of what is just behind it.
    for (int k = 1; k <= 9; ++k) {
      const float h = 0.3f * float(k);
      const vec3 p = pos + vec3(0.0f, h, 0.0f);
      float perp = 0.0f;
      const float a = alongRay(ray, p, perp);
      if (a <= 0.0f || perp >= (h <= 1.6f ? 0.25f : 0.5f)) continue;
      if (a - 0.5f < hit.dist)
        hit = PickHit{ItemSign, sign.id, -1, p, sign.s, sign.lateral, a - 0.5f};
    }
  }
  return hit;
}

PickHit pickDecal(const PickScene& scene, const Ray& ray) {
  PickHit hit;
  for (const Decal& decal : scene.network->decals) {
    vec3 centre, along, across;
    float acrossSize = 0.0f;
    if (!decalPose(*scene.network, *scene.cache, decal, centre, along, across, acrossSize))
      continue;
    vec3 p;
    // The decal is tested as a level rectangle at its centre's height. Its 0.3 m bias lets it win
    // over the road beneath, and over an area, whose bias is 0.05 m.
    if (!rayAtHeight(ray, centre.y, p)) continue;
    if (std::fabs(glm::dot(p - centre, along)) > 0.5f * decal.length) continue;
    if (std::fabs(glm::dot(p - centre, across)) > 0.5f * acrossSize) continue;
    const float d = glm::length(p - ray.origin) - 0.3f;
    if (d < hit.dist) hit = PickHit{ItemDecal, decal.id, -1, p, 0.0f, 0.0f, d};
  }
  return hit;
}

PickHit pickProp(const PickScene& scene, const Ray& ray) {
  PickHit hit;
  if (!scene.propBounds) return hit;
  for (const Prop& prop : scene.network->props) {
    vec3 lo, hi;
    float catalogScale = 1.0f;
    if (!scene.propBounds(prop.model, lo, hi, catalogScale)) continue;
    const float k = catalogScale * prop.scale;
    // A scale near zero would make the matrix below impossible to invert; the negated form also
    // rejects NaN.
    if (!(std::fabs(k) > 1e-9f)) continue;
    const vec3 centre = prop.pos + vec3(0.0f, k * 0.5f * (lo.y + hi.y), 0.0f);
    // A cheap sphere test around the box, half its diagonal plus 0.5 m, spares most distant props
    // the matrix inverse.
    const float radius = std::fabs(k) * 0.5f * glm::length(hi - lo) + 0.5f;
    float perp = 0.0f;
    alongRay(ray, centre, perp);
    if (perp > radius) continue;
    const float yaw = prop.yaw * 3.14159265358979f / 180.0f;
    const float c = std::cos(yaw), n = std::sin(yaw);
    mat4 m(1.0f);
    m[0] = vec4(k * c, 0.0f, -k * n, 0.0f);
    m[1] = vec4(0.0f, k, 0.0f, 0.0f);
    m[2] = vec4(k * n, 0.0f, k * c, 0.0f);
    m[3] = vec4(prop.pos, 1.0f);
    const mat4 inv = glm::inverse(m);
    const vec3 o = vec3(inv * vec4(ray.origin, 1.0f));
    // Left at its scaled length on purpose of the maths below: the same parameter then marks the
    // same point in model and world space. The w of 0 keeps the prop's position out of a
    // direction.
    const vec3 d = vec3(inv * vec4(ray.dir, 0.0f));
    // Thin props are widened to at least 0.8 m in the world. The limit is divided by the scale
    // because the box is in model units: at k = 2 the half size is at least 0.2.
    const float minHalf = 0.4f / std::fabs(k);
    float entry = 0.0f, exit = 1e30f;
    bool miss = false;
    for (int i = 0; i < 3 && !miss; ++i) {
      const float mid = 0.5f * (lo[i] + hi[i]);
      const float half = std::max(0.5f * (hi[i] - lo[i]), minHalf);
      const float b0 = mid - half, b1 = mid + half;
      if (std::fabs(d[i]) < 1e-9f) {
        miss = o[i] < b0 || o[i] > b1;
        continue;
      }
      float t0 = (b0 - o[i]) / d[i], t1 = (b1 - o[i]) / d[i];
      if (t0 > t1) std::swap(t0, t1);
      entry = std::max(entry, t0);
      exit = std::min(exit, t1);
      miss = entry > exit;
    }
    if (miss) continue;
    const vec3 p = vec3(m * vec4(o + d * entry, 1.0f));
    const float dist = glm::length(p - ray.origin);
    if (dist < hit.dist) hit = PickHit{ItemProp, prop.id, -1, p, 0.0f, 0.0f, dist};
  }
  return hit;
}

PickHit pickRoad(const PickScene& scene, const Ray& ray, uint32_t skipRoad) {
  PickHit hit;
  float bestOvershoot = 0.0f;
  if (std::fabs(ray.dir.y) < 1e-6f) return hit;
  for (const Road& road : scene.network->roads) {
    if (road.id == skipRoad || road.profile.lanes.empty()) continue;
    const RoadGeo* geo = scene.cache->findRoad(road.id);
    if (!geo || geo->curve.frames.size() < 2) continue;
    // Passing the best distance so far skips roads whose whole box lies farther away. The 1 m
    // padding leaves room for hits slightly outside the bounds.
    if (!rayHitsBox(ray, geo->boundsMin, geo->boundsMax, 1.0f, hit.dist)) continue;
    const Profile& prof = road.profile;
    const int32_t last = int32_t(prof.lanes.size());
    // g is the largest boundary offset over the profile's sections, a quick bound that rejects far
    // misses before the exact boundaries are looked up at s.
    float g = std::max(std::fabs(prof.boundary(0)), std::fabs(prof.boundary(last)));
    if (prof.varies())
      for (float s : prof.sectionBreaks())
        g = std::max({g, std::fabs(prof.boundaryAt(0, s)), std::fabs(prof.boundaryAt(last, s))});
    const RoadCurve& curve = geo->curve;
    // The stretches inside the setbacks are left out, apart from a 0.5 m overlap at each end.
    const float sLo = geo->startSetback - 0.5f;
    const float sHi = curve.length - geo->endSetback + 0.5f;
    for (size_t i = 0; i + 1 < curve.frames.size(); ++i) {
      const CurveFrame& f0 = curve.frames[i];
      const CurveFrame& f1 = curve.frames[i + 1];
      if (f1.s < sLo || f0.s > sHi) continue;
      if (hiddenAbove(scene, std::min(f0.pos.y, f1.pos.y))) continue;
      vec3 p;
      // Each segment is treated as a level plane at the mean height of its two frames, so on a
      // slope neighbouring segments meet the ray at slightly different points.
      if (!rayAtHeight(ray, 0.5f * (f0.pos.y + f1.pos.y), p)) continue;
      const vec2 a(f0.pos.x, f0.pos.z), b(f1.pos.x, f1.pos.z), q(p.x, p.z);
      const vec2 seg = b - a;
      const float l2 = glm::dot(seg, seg);
      if (l2 < 1e-9f) continue;
      const float f = glm::dot(q - a, seg) / l2;
      // Metres by which the hit lies past the segment's ends: f = 1.1 on a 10 m segment gives 1 m.
      // Up to 2 m is accepted, which bridges the gaps between neighbouring planes and on the
      // outside of bends.
      const float overshoot = std::max({f - 1.0f, -f, 0.0f}) * std::sqrt(l2);
      if (overshoot > 2.0f) continue;
      const float o = glm::length(p - ray.origin);
      if (o > hit.dist + 0.001f) continue;
      // On level road several segments give the same distance, so within 1 mm the one with the
      // smaller overshoot wins and s and t come from the segment that really holds the point.
      if (std::fabs(o - hit.dist) <= 0.001f && hit.id == road.id && overshoot >= bestOvershoot)
        continue;
      const float cf = std::clamp(f, 0.0f, 1.0f);
      vec3 axis = flat(f0.lateral * (1.0f - cf) + f1.lateral * cf);
      if (axis == vec3(0.0f)) axis = glm::normalize(vec3(-seg.y, 0.0f, seg.x));
      const vec2 centre = a + seg * cf;
      const float t = glm::dot(q - centre, vec2(axis.x, axis.z));
      if (std::fabs(t) > g) continue;
      const float s = f0.s + (f1.s - f0.s) * cf;
      if (t < prof.boundaryAt(0, s) || t > prof.boundaryAt(last, s)) continue;
      // Lifts the point to the lane's surface after the distance was taken, so dist still refers
      // to the segment's plane.
      p.y += prof.laneHeightAt(s, t);
      hit = PickHit{ItemRoad, road.id, -1, p, s, t, o};
      bestOvershoot = overshoot;
    }
  }
  return hit;
}

PickHit pickJunctionArea(const PickScene& scene, const Ray& ray) {
  PickHit hit;
  for (const Node& node : scene.network->nodes) {
    const JunctionMesh* j = scene.cache->findJunction(node.id);
    if (!j || j->outline.size() < 3) continue;
    vec3 p;
    if (!rayAtHeight(ray, node.pos.y, p)) continue;
    if (!pointInOutline(j->outline, p)) continue;
    const float d = glm::length(p - ray.origin);
    if (d < hit.dist) hit = PickHit{ItemNode, node.id, -1, p, 0.0f, 0.0f, d};
  }
  return hit;
}

PickHit pickLane(const PickScene& scene, const Ray& ray) {
  const PickHit road = pickRoad(scene, ray, 0);
  const Road* r = road.kind == ItemRoad ? scene.network->findRoad(road.id) : nullptr;
  if (!r) return PickHit{};
  if (const RoadGeo* geo = scene.cache->findRoad(road.id)) {
    auto junction = [&](uint32_t id) {
      const Node* n = scene.network->findNode(id);
      return n && n->isJunction(*scene.network);
    };
    // pickRoad accepts 0.5 m into the setback but a lane only 0.25 m, and only junction ends are
    // cut. With a setback of 8 at a junction, s = 7.6 is a road hit without a lane.
    if (road.s < geo->startSetback - 0.25f && junction(r->a)) return PickHit{};
    if (road.s > geo->curve.length - geo->endSetback + 0.25f && junction(r->b)) return PickHit{};
  }
  for (int32_t i = 0; i < int32_t(r->profile.lanes.size()); ++i) {
    // Both limits are inclusive, so a point exactly on a shared boundary goes to the lane with the
    // lower index.
    if (r->profile.boundaryAt(i, road.s) <= road.t &&
        road.t <= r->profile.boundaryAt(i + 1, road.s)) {
      PickHit hit = road;
      hit.kind = ItemLane;
      hit.index = i;
      return hit;
    }
  }
  return PickHit{};
}

PickHit pickArea(const PickScene& scene, const Ray& ray) {
  const PickHit road = pickRoad(scene, ray, 0);
  if (road.kind != ItemRoad) return PickHit{};
  for (const Area& area : scene.network->areas) {
    // Area outlines are in road coordinates, s along and t across, so the road hit is tested
    // directly. The first matching area in the map's order wins where areas overlap.
    if (area.road != road.id || !pointInPolygon(area.pts, road.s, road.t)) continue;
    PickHit hit = road;
    hit.kind = ItemArea;
    hit.id = area.id;
    hit.dist = road.dist - 0.05f;
    return hit;
  }
  return PickHit{};
}

PickHit pickBarrier(const PickScene& scene, const Ray& ray) {
  PickHit hit;
  for (const Barrier& barrier : scene.network->barriers) {
    const Road* road = scene.network->findRoad(barrier.road);
    const RoadCurve* curve = sampledCurve(*scene.cache, barrier.road);
    if (!road || !curve || road->profile.lanes.empty()) continue;
    const BarrierType* type = barrierType(barrier.kind);
    if (!type || type->height < 0.2f) continue;
    // The ends may be stored in either order and may reach past the road, so they are sorted and
    // clamped first; an empty span is skipped.
    const float s0 = std::clamp(std::min(barrier.s0, barrier.s1), 0.0f, curve->length);
    const float s1 = std::clamp(std::max(barrier.s0, barrier.s1), 0.0f, curve->length);
    if (!(s1 > s0)) continue;
    const float radius = std::max(0.5f * type->width + 0.25f, 0.45f);
    // Spheres every metre along the barrier are stacked at this spacing: a height of 1 m gives
    // 0.34, so they sit at 0.2, 0.54 and 0.88.
    const float rise = std::max(0.34f * type->height, 0.3f);
    for (int32_t k = 0; k < kMaxRoadSteps; ++k) {
      const float s = s0 + float(k);
      if (s > s1) break;
      const CurveFrame f = curve->frameAt(s);
      const float u = barrier.lateralAt(road->profile, s);
      const vec3 base = f.pos + f.lateral * u + vec3(0.0f, road->profile.laneHeightAt(s, u), 0.0f);
      if (hiddenAbove(scene, base.y)) continue;
      for (float h = 0.2f; h <= type->height; h += rise) {
        const vec3 p = base + vec3(0.0f, h, 0.0f);
        float perp = 0.0f;
        const float a = alongRay(ray, p, perp);
        if (a <= 0.0f) continue;
        if (a - 0.3f < hit.dist && perp < radius)
          hit = PickHit{ItemBarrier, barrier.id, -1, p, s, u, a - 0.3f};
      }
    }
  }
  return hit;
}

PickHit pickPier(const PickScene& scene, const Ray& ray) {
  PickHit hit;
  for (const Pier& pier : scene.network->piers) {
    vec3 top, foot, tangent, lateral;
    float radius = 0.0f;
    if (!pierPose(*scene.network, *scene.cache, pier, top, foot, tangent, lateral, radius))
      continue;
    if (top.y - foot.y < 0.3f) continue;
    if (hiddenAbove(scene, foot.y)) continue;
    // Used without null checks because pierPose succeeds only when both the road and its sampled
    // curve exist.
    const Road* road = scene.network->findRoad(pier.road);
    const RoadCurve* curve = sampledCurve(*scene.cache, pier.road);
    const float s = std::clamp(pier.s, 0.0f, curve->length);
    // Replaces the pose's radius with one of at least 1 m so that slim piers are easy to hit: a 10
    // m road gives 2.5, a 2 m road 1.
    radius = std::clamp(roadWidthAt(road->profile, s) * 0.25f, 1.0f, 3.0f);
    for (float y = foot.y; y <= top.y; y += 0.5f) {
      const vec3 p(top.x, y, top.z);
      float perp = 0.0f;
      const float a = alongRay(ray, p, perp);
      if (a <= 0.0f || perp >= radius) continue;
      if (a - 0.2f < hit.dist)
        hit = PickHit{ItemPier, pier.id, -1, p, pier.s, pier.lateral, a - 0.2f};
    }
  }
  return hit;
}

PickHit pickTunnel(const PickScene& scene, const Ray& ray) {
  PickHit hit;
  for (const TunnelGeo& tube : scene.cache->tunnels) {
    for (const vec3& q : tube.axis) {
      const vec3 oc = ray.origin - q;
      const float b = glm::dot(oc, ray.dir);
      // Solves the ray against a sphere round each axis point; the quadratic has no leading factor
      // because the direction is a unit vector. A negative disc is a miss.
      const float c = glm::dot(oc, oc) - tube.radius * tube.radius;
      const float disc = b * b - c;
      if (disc < 0.0f) continue;
      const float root = std::sqrt(disc);
      // The nearest root in front of the origin.
      float a = -b - root;
      if (a <= 0.0f) a = -b + root;
      if (a <= 0.0f || a >= hit.dist) continue;
      const vec3 p = ray.origin + ray.dir * a;
      // Hits lower than 0.5 m above the axis point are dropped, so a tunnel is picked by the upper
      // part of its tube.
      if (p.y < q.y + 0.5f || hiddenAbove(scene, p.y)) continue;
      hit = PickHit{ItemTunnel, tube.id, -1, p, 0.0f, 0.0f, a};
    }
  }
  return hit;
}

PickHit pickAt(const PickScene& scene, vec2 pixel) {
  if (scene.edit) {
    const PickHit handle = pickHandle(scene, pixel, 0);
    if (handle.kind != ItemNone) return handle;
  }
  const Ray ray = screenRay(scene.camera, scene.viewport, pixel);
  const PickHit hits[] = {
      pickSign(scene, ray), pickDecal(scene, ray),   pickProp(scene, ray),
      pickPier(scene, ray), pickTunnel(scene, ray),  pickBarrier(scene, ray),
      pickArea(scene, ray), pickRoad(scene, ray, 0), pickJunctionArea(scene, ray)};
  PickHit best;
  // The strict comparison leaves ties with the earlier entry, so the order of the array above
  // matters: a road wins over a junction area at the same distance.
  for (const PickHit& h : hits)
    if (h.kind != ItemNone && h.dist < best.dist) best = h;
  return best;
}

bool findSurfacePoint(const PickScene& scene, const Ray& ray, uint32_t skipRoad, vec3& point) {
  const PickHit road = pickRoad(scene, ray, skipRoad);
  const PickHit junction = pickJunctionArea(scene, ray);
  vec3 ground;
  const bool groundHit = pickGround(scene.network->terrain, ray, ground);
  const float g = groundHit ? glm::length(ground - ray.origin) : 1e30f;
  // The 1 cm slack lets a road lying flush with the terrain win over it. skipRoad affects the road
  // test alone; junction areas still count.
  if (road.kind != ItemNone && road.dist <= junction.dist && road.dist <= g + 0.01f) {
    point = road.point;
    return true;
  }
  if (junction.kind != ItemNone && junction.dist <= g + 0.01f) {
    point = junction.point;
    return true;
  }
  if (groundHit) {
    point = ground;
    return true;
  }
  point = vec3(0.0f);
  return false;
}

bool pierPose(const Network& network, const GeoCache& cache, const Pier& pier, vec3& top,
              vec3& foot, vec3& tangent, vec3& lateral, float& radius) {
  const Road* road = network.findRoad(pier.road);
  const RoadCurve* curve = sampledCurve(cache, pier.road);
  if (!road || !curve) return false;
  const float s = std::clamp(pier.s, 0.0f, curve->length);
  const CurveFrame f = curve->frameAt(s);
  top = f.pos + f.lateral * pier.lateral - vec3(0.0f, 1.4f, 0.0f);
  // The foot follows the terrain and can end up above the top where the road runs low; pickPier
  // drops piers shorter than 0.3 m.
  foot = vec3(top.x, network.terrain.heightAt(top.x, top.z), top.z);
  tangent = f.tangent;
  lateral = f.lateral;
  radius = std::min(3.0f, 0.25f * roadWidthAt(road->profile, s));
  return true;
}

bool spanEndHandle(const Network& network, const GeoCache& cache, int32_t kind, uint32_t id,
                   bool atEnd, vec3& point) {
  float s0 = 0.0f, s1 = 0.0f;
  uint32_t roadId = 0;
  const Tunnel* tunnel = kind == ItemTunnel ? network.findTunnel(id) : nullptr;
  const Barrier* barrier = kind == ItemBarrier ? network.findBarrier(id) : nullptr;
  if (tunnel) {
    s0 = tunnel->s0, s1 = tunnel->s1, roadId = tunnel->road;
  } else if (barrier) {
    s0 = barrier->s0, s1 = barrier->s1, roadId = barrier->road;
  } else {
    return false;
  }
  const Road* road = network.findRoad(roadId);
  const RoadCurve* curve = sampledCurve(cache, roadId);
  if (!road || !curve) return false;
  const Profile& prof = road->profile;
  const int32_t last = int32_t(prof.lanes.size());
  // atEnd means the end with the larger s, whichever way the span is stored.
  const float s = std::clamp(atEnd ? std::max(s0, s1) : std::min(s0, s1), 0.0f, curve->length);
  const CurveFrame f = curve->frameAt(s);
  if (tunnel) {
    const float across = 0.5f * (prof.boundaryAt(0, s) + prof.boundaryAt(last, s));
    point = f.pos + f.lateral * across + vec3(0.0f, 0.5f * network.tunnelDiameter(*tunnel), 0.0f);
    return true;
  }
  if (last == 0) return false;
  const BarrierType* type = barrierType(barrier->kind);
  const float u = barrier->lateralAt(prof, s);
  // The handle floats 0.4 m above the barrier's top; an unknown type counts as height 0, so the
  // handle still appears near the road surface.
  point = f.pos + f.lateral * u +
          vec3(0.0f, prof.laneHeightAt(s, u) + (type ? type->height : 0.0f) + 0.4f, 0.0f);
  return true;
}

}  // namespace tarvane
