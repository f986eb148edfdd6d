/*
 * Holds the world the car drives in and collides with: ground triangles, wall segments, and discs
 * and boxes for solid things. One shared instance keeps the three lists, each with a hash grid of
 * cells that store indices into it, so a list and its grid must be filled and cleared together. A
 * build clears all of it and fills it from the map and its geometry, whose pointers are kept and
 * must outlive the queries. Ground queries look up a single cell and fall back to the terrain;
 * obstacle queries gather candidates from a rectangle of cells.
 */
#include "drive/drive_world.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <glm/geometric.hpp>
#include <string>

#include "drive/car_state.h"
#include "geometry/prop_placement.h"
#include "geometry/tunnel_geo.h"
#include "model/enums.h"
#include "render/asset_catalog.h"
#include "render/lower_case.h"

namespace tarvane {

namespace {

// Cell maps start small and grow at one entry per bucket.
constexpr size_t kStartBuckets = 8;

CellMap newCellMap() {
  CellMap map(kStartBuckets);
  map.max_load_factor(1.0f);
  return map;
}

DriveWorld& worldInstance() {
  static DriveWorld world = [] {
    DriveWorld w;
    w.groundCells = newCellMap();
    w.segmentCells = newCellMap();
    w.solidCells = newCellMap();
    return w;
  }();
  return world;
}

// Rounds down and not towards zero, so cells left of the origin stay distinct: with cells of 4 m,
// -1 falls in cell -1 and 1 in cell 0.
int32_t cellIndexOf(float v, float cell) {
  const float f = std::floor(v / cell);
  // Points far outside any map (or not finite) share the outermost cells.
  if (!(f > -2.0e9f)) return INT32_MIN;
  if (f > 2.0e9f) return INT32_MAX;
  return int32_t(f);
}

// Going through uint32_t keeps a negative iz from spreading its sign bits over the half that holds
// ix.
uint64_t keyOf(int32_t ix, int32_t iz) {
  return (uint64_t(uint32_t(ix)) << 32) | uint64_t(uint32_t(iz));
}

// Cell ranges of a rectangle, kept small: a rectangle wider than this many
// cells comes from a broken record and is entered into its first cells only.
constexpr int32_t kMaxCellSpan = 4096;

// Enters the index into all the cells the rectangle touches, up to the span limit, so a later
// lookup at one point needs just that point's cell.
void enterRect(CellMap& cells, float cell, float x0, float z0, float x1, float z1, uint32_t index) {
  const int32_t ix0 = cellIndexOf(x0, cell);
  const int32_t iz0 = cellIndexOf(z0, cell);
  const int32_t ix1 = std::min(cellIndexOf(x1, cell), int32_t(int64_t(ix0) + kMaxCellSpan));
  const int32_t iz1 = std::min(cellIndexOf(z1, cell), int32_t(int64_t(iz0) + kMaxCellSpan));
  // The 64-bit counters let the loop end even when the last cell is INT32_MAX.
  for (int64_t ix = ix0; ix <= ix1; ++ix)
    for (int64_t iz = iz0; iz <= iz1; ++iz) cells[keyOf(int32_t(ix), int32_t(iz))].push_back(index);
}

// The two model hooks are left in place, so they survive a rebuild of the world.
void clearWorld(DriveWorld& w) {
  w.groundTris.clear();
  w.groundCells.clear();
  w.wallSegments.clear();
  w.segmentCells.clear();
  w.solids.clear();
  w.solidCells.clear();
  w.car = nullptr;
  w.carStartPos = vec3(0.0f);
  w.carStartYaw = 0.0f;
  w.network = nullptr;
  w.geo = nullptr;
}

// ---- Ground ----

void addGroundMesh(DriveWorld& w, const Mesh& mesh, size_t indexCount) {
  // The count limits the ground to the leading part of the index list; a caller can leave out what
  // follows it, and a count beyond the list is cut to fit.
  indexCount = std::min(indexCount, mesh.indices.size());
  if (indexCount < 3) return;
  const size_t vertexCount = mesh.vertices.size();
  for (size_t i = 0; i + 2 < indexCount; i += 3) {
    const uint32_t i0 = mesh.indices[i];
    const uint32_t i1 = mesh.indices[i + 1];
    const uint32_t i2 = mesh.indices[i + 2];
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
    const vec3 p0 = mesh.vertices[i0].pos;
    const vec3 p1 = mesh.vertices[i1].pos;
    const vec3 p2 = mesh.vertices[i2].pos;
    vec3 n = glm::cross(p1 - p0, p2 - p0);
    const float len = glm::length(n);
    // Written with a negation so that a NaN length is dropped along with triangles of no area.
    if (!(len >= 1e-8f)) continue;
    n /= len;
    // A normal of 0.35 upwards is a slope of about 70 degrees.
    if (std::fabs(n.y) < 0.35f) continue;  // walls and steep faces
    // Turns the normal upwards whatever the winding of the triangle.
    if (n.y < 0.0f) n = -n;
    // After that turn n can no longer tell top from underside, so the mesh's own vertex normal
    // decides.
    if (mesh.vertices[i0].normal.y < -0.3f) continue;  // undersides of decks
    const uint32_t index = uint32_t(w.groundTris.size());
    w.groundTris.push_back({p0, p1, p2, n});
    enterRect(w.groundCells, kGroundCell, std::min({p0.x, p1.x, p2.x}),
              std::min({p0.z, p1.z, p2.z}), std::max({p0.x, p1.x, p2.x}),
              std::max({p0.z, p1.z, p2.z}), index);
  }
}

// ---- Obstacles ----

void addWall(DriveWorld& w, vec3 a, vec3 b, float radius, float yMin, float yMax) {
  // In these plan vectors y holds the world's z.
  const vec2 pa(a.x, a.z);
  const vec2 pb(b.x, b.z);
  // A segment under 1 mm has no usable direction.
  if (!(glm::length(pb - pa) >= 0.001f)) return;
  const uint32_t index = uint32_t(w.wallSegments.size());
  w.wallSegments.push_back({pa, pb, yMin, yMax, radius});
  // Widened by the radius, so the wall is also found from cells that just its thickness reaches.
  enterRect(w.segmentCells, kObstacleCell, std::min(pa.x, pb.x) - radius,
            std::min(pa.y, pb.y) - radius, std::max(pa.x, pb.x) + radius,
            std::max(pa.y, pb.y) + radius, index);
}

// A wall between two sampled points standing `height` above the higher one
// and reaching `below` under the lower one.
void addWallBetween(DriveWorld& w, vec3 a, vec3 b, float radius, float below, float height) {
  addWall(w, a, b, radius, std::min(a.y, b.y) - below, std::max(a.y, b.y) + height);
}

void addSolid(DriveWorld& w, const SolidObstacle& solid) {
  // A box may be turned any way, so its half diagonal is used: extents 3 and 4 reach 5. For a disc
  // extentU is the radius.
  const float reach = solid.box != 0
                          ? std::sqrt(solid.extentU * solid.extentU + solid.extentV * solid.extentV)
                          : solid.extentU;
  const uint32_t index = uint32_t(w.solids.size());
  w.solids.push_back(solid);
  enterRect(w.solidCells, kObstacleCell, solid.centre.x - reach, solid.centre.y - reach,
            solid.centre.x + reach, solid.centre.y + reach, index);
}

void addDisc(DriveWorld& w, vec2 centre, float radius, float yMin, float yMax) {
  SolidObstacle d;
  d.centre = centre;
  d.extentU = radius;
  d.yMin = yMin;
  d.yMax = yMax;
  addSolid(w, d);
}

// Box axis u (unit, plan); not added when the axis is too short to turn to unit.
void addBox(DriveWorld& w, vec2 centre, vec2 axis, float extentU, float extentV, float yMin,
            float yMax) {
  const float len = glm::length(axis);
  if (!(len >= 1e-6f)) return;
  SolidObstacle box;
  box.centre = centre;
  box.axisU = axis / len;
  // The second axis is the first turned by 90 degrees in plan, so the box is rectangular whatever
  // the model's own axes are.
  box.axisV = vec2(-box.axisU.y, box.axisU.x);
  box.extentU = extentU;
  box.extentV = extentV;
  box.box = 1;
  box.yMin = yMin;
  box.yMax = yMax;
  addSolid(w, box);
}

// s from `from` in 1 m steps, the last sample at `to`.
template <typename Fn>
void sampleEveryMetre(float from, float to, Fn&& fn) {
  // From 0 to 2.5 this visits 0, 1, 2 and 2.5; equal ends give one sample. The position is
  // computed from the step count so that rounding does not add up, and past kMaxRoadSteps it jumps
  // to the end.
  if (!(to >= from)) return;
  int32_t steps = 0;
  float s = from;
  for (; s < to && steps < kMaxRoadSteps; s = from + float(++steps)) fn(s);
  fn(to);
}

// Follows a barrier's line along its road and joins neighbouring samples into short walls, at the
// height of the lane surface under it. Barriers whose road, geometry or span is missing are left
// out.
void addBarriers(DriveWorld& w, const Network& net, const GeoCache& geo) {
  for (const Barrier& barrier : net.barriers) {
    const Road* road = net.findRoad(barrier.road);
    const RoadGeo* rg = geo.findRoad(barrier.road);
    if (!road || !rg || road->profile.lanes.empty()) continue;
    float s0 = 0.0f;
    float s1 = 0.0f;
    if (!geo.barrierSpan(net, barrier, s0, s1)) continue;
    const BarrierType* type = barrierType(barrier.kind);
    // Thin rails get at least 6 cm of radius.
    const float radius = std::max(0.06f, type->width * 0.5f);
    bool first = true;
    vec3 prev(0.0f);
    sampleEveryMetre(s0, s1, [&](float s) {
      const CurveFrame f = rg->curve.frameAt(s);
      const float t = barrier.lateralAt(road->profile, s);
      const vec3 p = f.pos + f.lateral * t + vec3(0.0f, road->profile.laneHeightAt(s, t), 0.0f);
      if (!first) addWallBetween(w, prev, p, radius, 0.2f, type->height);
      prev = p;
      first = false;
    });
  }
}

constexpr float kRaisedLaneMin = 0.3f;  // barrier lanes lower than this are driven over

// Raised separating lanes get a wall along both edges instead of a solid body, since their width
// can vary along the road.
void addRaisedLanes(DriveWorld& w, const Network& net, const GeoCache& geo) {
  for (const Road& road : net.roads) {
    const RoadGeo* rg = geo.findRoad(road.id);
    if (!rg) continue;
    const Profile& profile = road.profile;
    for (size_t lane = 0; lane < profile.lanes.size(); ++lane) {
      const ProfileLane& pl = profile.lanes[lane];
      if (pl.type != LaneBarrier || !(pl.height >= kRaisedLaneMin)) continue;
      for (int32_t boundary : {int32_t(lane), int32_t(lane) + 1}) {
        bool chain = false;
        vec3 prev(0.0f);
        sampleEveryMetre(rg->startSetback, rg->curve.length - rg->endSetback, [&](float s) {
          // Where the lane narrows to 5 cm or less the chain is broken, so no wall bridges the gap
          // between two raised stretches.
          if (!(profile.laneWidthAt(int32_t(lane), s) > 0.05f)) {
            chain = false;
            return;
          }
          const CurveFrame f = rg->curve.frameAt(s);
          const vec3 p = f.pos + f.lateral * profile.boundaryAt(boundary, s);
          if (chain) addWallBetween(w, prev, p, 0.05f, 0.2f, pl.height);
          prev = p;
          chain = true;
        });
      }
    }
  }
}

// Headroom at which the tunnel walls stand: 2.1 m above the tube's axis.
constexpr float kTunnelWallRise = 2.1f;

vec2 planOf(vec3 v) { return vec2(v.x, v.z); }

// Places walls along both sides of a tube and short end walls beside its mouths. Where another
// tube takes over, the wall is left out, so that joined tubes stay open to each other.
void addTunnels(DriveWorld& w, const GeoCache& geo) {
  // Each tube alone, for the tests against the others.
  std::vector<std::vector<TunnelGeo>> single;
  // insideTunnel takes a list of tubes, so each tube is wrapped in a list of its own and can be
  // left out of its own test.
  single.reserve(geo.tunnels.size());
  for (const TunnelGeo& t : geo.tunnels) single.push_back({t});
  auto insideOther = [&](size_t self, vec3 p) {
    for (size_t j = 0; j < single.size(); ++j)
      if (j != self && insideTunnel(single[j], p)) return true;
    return false;
  };
  const vec3 rise(0.0f, kTunnelWallRise, 0.0f);
  for (size_t k = 0; k < geo.tunnels.size(); ++k) {
    const TunnelGeo& tube = geo.tunnels[k];
    const size_t n = std::min(tube.axis.size(), tube.across.size());
    // At or below this radius the square root under it would have no positive value, and fewer
    // than two points make no segment.
    if (!(tube.radius > kTunnelWallRise) || n < 2) continue;
    const float r = tube.radius;
    // Half the tube's width at 2.1 m above its axis: a radius of 5 gives the root of 25 - 4.41,
    // about 4.54.
    const float h = std::sqrt(r * r - kTunnelWallRise * kTunnelWallRise);
    for (float side : {-1.0f, 1.0f}) {
      for (size_t i = 0; i + 1 < n; ++i) {
        const vec3 a = tube.axis[i] + tube.across[i] * h * side;
        const vec3 b = tube.axis[i + 1] + tube.across[i + 1] * h * side;
        // Tested just outside the wall's middle and at headroom height: if that spot lies in
        // another tube, the wall would block the way into it.
        const vec3 probe =
            (a + b) * 0.5f + (tube.across[i] + tube.across[i + 1]) * 0.3f * side + rise;
        if (insideOther(k, probe)) continue;
        addWall(w, a, b, 0.1f, std::min(a.y, b.y) + 0.5f, std::max(a.y, b.y) + 3.0f);
      }
      for (int32_t end = 0; end < 2; ++end) {
        const vec3 p = end == 0 ? tube.axis[0] : tube.axis[n - 1];
        const vec3 q = end == 0 ? tube.axis[1] : tube.axis[n - 2];
        const vec3 across = end == 0 ? tube.across[0] : tube.across[n - 1];
        // Points out of the tube along its axis in plan, from the second point towards the end.
        vec2 away = planOf(p - q);
        const float len = glm::length(away);
        away = len > 1e-9f ? away / len : vec2(0.0f);
        // Half a metre beyond the mouth; inside another tube means the tunnel goes on there.
        const vec3 probe = p + vec3(away.x, 0.0f, away.y) * 0.5f + rise;
        if (insideOther(k, probe)) continue;
        // Closes the strip between the driving space and the outside of the tube. With a radius of
        // 5 it runs from about 4.49 to 5.8 m off the axis, leaving the mouth itself free.
        addWall(w, p + across * (h - 0.05f) * side, p + across * (r + 0.8f) * side, 0.3f,
                p.y + 0.5f, p.y + 3.0f);
      }
    }
  }
}

// Stands a box under the road for a pier, from just below the terrain up to the deck. The
// along-road position is clamped to the curve, so a pier past the end stands at the end.
void addPiers(DriveWorld& w, const Network& net, const GeoCache& geo) {
  for (const Pier& pier : net.piers) {
    const Road* road = net.findRoad(pier.road);
    const RoadGeo* rg = geo.findRoad(pier.road);
    if (!road || !rg || road->profile.lanes.empty()) continue;
    const float s = std::clamp(pier.s, 0.0f, rg->curve.length);
    const CurveFrame f = rg->curve.frameAt(s);
    const vec3 p = f.pos + f.lateral * pier.lateral;
    const float deck = f.pos.y - 0.8f;
    const float ground = net.terrain.heightAt(p.x, p.z);
    if (!(deck - ground >= 0.3f)) continue;  // no room under the deck for a pier
    const Profile& profile = road->profile;
    // The half width across the road is a quarter of the road's width, at most 3 m: 8 m gives 2,
    // 20 m gives 3.
    const float width =
        profile.boundaryAt(int32_t(profile.lanes.size()), s) - profile.boundaryAt(0, s);
    addBox(w, planOf(p), planOf(f.tangent), 0.7f, std::min(3.0f, width / 4.0f), ground - 0.3f,
           deck - 0.6f);
  }
}

// Signs become thin discs of 12 cm radius, starting 0.3 m below the surface so that no gap opens
// on uneven ground. The plate itself is not an obstacle of its own.
void addSignPosts(DriveWorld& w, const Network& net, const GeoCache& geo) {
  for (const Sign& sign : net.signs) {
    const Road* road = net.findRoad(sign.road);
    const RoadGeo* rg = geo.findRoad(sign.road);
    if (!road || !rg) continue;
    const float s = std::clamp(sign.s, 0.0f, rg->curve.length);
    const CurveFrame f = rg->curve.frameAt(s);
    const vec3 p = f.pos + f.lateral * sign.lateral +
                   vec3(0.0f, road->profile.laneHeightAt(s, sign.lateral), 0.0f);
    addDisc(w, planOf(p), 0.12f, p.y - 0.3f, p.y + 3.0f);
  }
}

// Matches inside longer words too and minds case, so the caller passes a lower-cased name and
// lower-case words.
bool nameHasAny(const std::string& name, std::initializer_list<const char*> words) {
  for (const char* word : words)
    if (name.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

// FNV-1a over the key's eight bytes, lowest first. Neighbouring cells differ in few bits, and this
// spreads them over the buckets.
size_t CellKeyHash::operator()(uint64_t key) const {
  uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < 8; ++i) h = (h ^ ((key >> (8 * i)) & 0xffu)) * 1099511628211ull;
  return size_t(h);
}

DriveWorld& driveWorld() { return worldInstance(); }

uint64_t cellKey(float x, float z, float cell) {
  return keyOf(cellIndexOf(x, cell), cellIndexOf(z, cell));
}

// An obstacle spanning several cells is met several times but kept once, in the order first found.
// The scan is linear, which suits short lists; the first kInlineCandidates need no allocation, and
// count_ covers both stores.
void CandidateList::add(uint32_t index) {
  for (int32_t i = 0; i < count_; ++i)
    if ((*this)[i] == index) return;
  if (count_ < kInlineCandidates)
    inline_[count_] = index;
  else
    more_.push_back(index);
  ++count_;
}

// Gathers what shares a cell with the rectangle, which is not yet a hit: the caller must still
// test the shapes. The span is cut as in enterRect, and indices are added to whatever out already
// holds.
void cellCandidates(const CellMap& cells, float cell, float x0, float z0, float x1, float z1,
                    CandidateList& out) {
  const int32_t ix0 = cellIndexOf(x0, cell);
  const int32_t iz0 = cellIndexOf(z0, cell);
  const int32_t ix1 = std::min(cellIndexOf(x1, cell), int32_t(int64_t(ix0) + kMaxCellSpan));
  const int32_t iz1 = std::min(cellIndexOf(z1, cell), int32_t(int64_t(iz0) + kMaxCellSpan));
  if (cells.empty()) return;
  for (int64_t ix = ix0; ix <= ix1; ++ix)
    for (int64_t iz = iz0; iz <= iz1; ++iz) {
      const auto it = cells.find(keyOf(int32_t(ix), int32_t(iz)));
      if (it == cells.end()) continue;
      for (uint32_t index : it->second) out.add(index);
    }
}

void clearDriveWorld() { clearWorld(worldInstance()); }

// The pointer is kept, not a copy, so the car must stay alive until it is replaced or the world
// cleared. The pose at this moment is copied as the start pose; null drops the car but leaves the
// last start pose.
void setDriveWorldCar(const CarState* car) {
  DriveWorld& w = worldInstance();
  w.car = car;
  if (car) {
    w.carStartPos = car->position;
    w.carStartYaw = car->yaw;
  }
}

// The hooks are read while obstacles are added, so they must be set before buildDriveWorld to have
// an effect on it; without bounds, models become discs of the fallback radius.
void setDriveWorldBoundsHook(ModelBoundsHook hook) { worldInstance().boundsHook = std::move(hook); }
void setDriveWorldSliceHook(ModelSliceHook hook) { worldInstance().sliceHook = std::move(hook); }

// Picks the obstacle for a placed model by its name and size: none for low plants and flat things,
// a thin disc for trees, a box for other models with known bounds, and a plain disc when the
// bounds are unknown.
void addModelObstacle(int32_t model, const mat4& placement, float fallbackRadius) {
  DriveWorld& w = worldInstance();
  const std::vector<AssetEntry>& entries = AssetCatalog::entries();
  std::string name;
  if (model >= 0 && size_t(model) < entries.size()) name = lowerCased(entries[size_t(model)].name);
  if (nameHasAny(name, {"grass", "flower", "bush", "plant", "mushroom", "crop", "lily", "fern",
                        "clover", "leaf", "leaves", "decal", "path"}))
    return;
  // The matrix columns are the model's axes in the world, so their lengths are its scale; the
  // fourth is its position.
  const vec3 X(placement[0]);
  const vec3 Y(placement[1]);
  const vec3 Z(placement[2]);
  const vec3 T(placement[3]);
  vec3 mn(0.0f);
  vec3 mx(0.0f);
  if (w.boundsHook && model >= 0 && w.boundsHook(model, mn, mx)) {
    if (nameHasAny(name, {"tree", "palm", "pine", "birch", "oak", "fir", "trunk"})) {
      // The trunk, not the crown: a thin disc.
      const float radius =
          std::clamp(0.06f * glm::length(X) * std::min(mx.x - mn.x, mx.z - mn.z), 0.15f, 0.45f);
      // The radius is 6 percent of the crown's narrower side: 5 m gives 0.30 m, while 2 m would
      // give 0.12 and is raised to 0.15.
      addDisc(w, planOf(T), radius, T.y - 0.5f,
              T.y + std::max(1.0f, glm::length(Y) * (mx.y - mn.y)));
      return;
    }
    const float yLen = glm::length(Y);
    vec3 sliceMin(0.0f);
    vec3 sliceMax(0.0f);
    // The footprint at bumper height, so an overhang does not widen the box.
    if (w.sliceHook && yLen > 1e-6f && w.sliceHook(model, 1.75f / yLen, sliceMin, sliceMax)) {
      mn.x = sliceMin.x;
      mn.z = sliceMin.z;
      mx.x = sliceMax.x;
      mx.z = sliceMax.z;
    }
    // Measured in plan, so a tilted model's box shrinks as seen from above. An axis standing
    // upright leaves no footprint to build a box from.
    const float xPlan = glm::length(planOf(X));
    const float zPlan = glm::length(planOf(Z));
    if (xPlan < 1e-5f || zPlan < 1e-5f) return;
    const float extentU = (mx.x - mn.x) * 0.5f * xPlan;
    const float extentV = (mx.z - mn.z) * 0.5f * zPlan;
    if (extentU < 0.05f && extentV < 0.05f) return;
    const vec3 low = vec3(placement * vec4(mn, 1.0f));
    const vec3 high = vec3(placement * vec4(mx, 1.0f));
    // Things lower than 25 cm are driven over.
    if (std::fabs(high.y - low.y) < 0.25f) return;
    const vec3 centre = vec3(placement * vec4((mn + mx) * 0.5f, 1.0f));
    addBox(w, planOf(centre), planOf(X), extentU, extentV, std::min(low.y, high.y),
           std::max(low.y, high.y));
    return;
  }
  // Without bounds the height is assumed: from 0.5 m below the model's origin to 4 m above it.
  addDisc(w, planOf(T), fallbackRadius, T.y - 0.5f, T.y + 4.0f);
}

// Rebuilds the world from scratch, so obstacles added earlier by hand are lost. With either
// pointer null it stays without geometry.
void buildDriveWorld(const Network* network, const GeoCache* geo) {
  DriveWorld& w = worldInstance();
  clearWorld(w);
  w.network = network;
  w.geo = geo;
  if (!network || !geo) return;
  // Of a road's mesh the indices up to bodyIndexCount become ground, with a negative count taken
  // as none; junction meshes are used whole.
  for (const Road& road : network->roads)
    if (const RoadGeo* rg = geo->findRoad(road.id))
      addGroundMesh(w, rg->mesh.solid, size_t(std::max(0, rg->bodyIndexCount)));
  for (const Node& node : network->nodes)
    if (const JunctionMesh* jm = geo->findJunction(node.id))
      addGroundMesh(w, jm->mesh.solid, jm->mesh.solid.indices.size());
  addBarriers(w, *network, *geo);
  addRaisedLanes(w, *network, *geo);
  addTunnels(w, *geo);
  addPiers(w, *network, *geo);
  // The fallback radius follows the prop's scale: 0.7 m at scale 1, held between 0.3 and 2 m.
  for (const Prop& prop : network->props)
    addModelObstacle(AssetCatalog::find(prop.model), propMatrix(prop),
                     std::clamp(0.7f * prop.scale, 0.3f, 2.0f));
  for (const Road& road : network->roads)
    if (const RoadGeo* rg = geo->findRoad(road.id))
      for (const ModelInstance& inst : rg->mesh.instances)
        addModelObstacle(inst.model, inst.transform, 0.3f);
  addSignPosts(w, *network, *geo);
}

// Reads the height grid alone, without roads. False outside the grid, or when the grid has no
// valid cell; height and normal are then untouched.
bool terrainGroundAt(float x, float z, float& height, vec3& normal) {
  const DriveWorld& w = worldInstance();
  if (!w.network) return false;
  const Terrain& t = w.network->terrain;
  if (!(std::isfinite(t.cell) && t.cell > 0.0f) || t.resX < 2 || t.resZ < 2) return false;
  const float u = (x - t.originX) / t.cell;
  const float v = (z - t.originZ) / t.cell;
  // Written so that NaN counts as outside.
  if (!(u >= 0.0f && v >= 0.0f && u <= float(t.resX - 1) && v <= float(t.resZ - 1))) return false;
  // The far edge belongs to the last cell: with 5 points across, u = 4 gives i = 3 and fx = 1, and
  // i + 1 stays in range.
  const int32_t i = std::clamp(int32_t(std::floor(u)), 0, t.resX - 2);
  const int32_t j = std::clamp(int32_t(std::floor(v)), 0, t.resZ - 2);
  const float fx = u - float(i);
  const float fz = v - float(j);
  float h00 = 0.0f, h10 = 0.0f, h01 = 0.0f, h11 = 0.0f;
  // With too few heights for the grid the corners stay 0 and the ground is flat.
  if (t.heights.size() >= size_t(t.resX) * size_t(t.resZ)) {
    const float* h = t.heights.data();
    const size_t row = size_t(j) * size_t(t.resX) + size_t(i);
    h00 = h[row];
    h10 = h[row + 1];
    h01 = h[row + size_t(t.resX)];
    h11 = h[row + size_t(t.resX) + 1];
  }
  vec3 n;
  // A cell is two triangles split along the diagonal from h00 to h11, and the larger fraction
  // tells which one holds the point. With h00 = 1, h01 = 3, h11 = 5, fx = 0.25 and fz = 0.5 the
  // height is 1 + 0.5 + 1 = 2.5.
  if (fz >= fx) {
    height = h00 + (h11 - h01) * fx + (h01 - h00) * fz;
    n = vec3(-(h11 - h01) / t.cell, 1.0f, -(h01 - h00) / t.cell);
  } else {
    height = h00 + (h10 - h00) * fx + (h11 - h10) * fz;
    n = vec3(-(h10 - h00) / t.cell, 1.0f, -(h11 - h10) / t.cell);
  }
  normal = glm::normalize(n);
  // Lowered after the normal is formed; a constant shift does not change the slope.
  height -= kTerrainSink;
  return true;
}

// Finds the highest road or junction surface at a point that is not above fromHeight plus
// kGroundReach, else the terrain. False, with the outputs untouched, when there is neither.
bool groundAt(float x, float z, float fromHeight, float& height, vec3& normal) {
  const DriveWorld& w = worldInstance();
  if (!w.network) return false;
  // Under a bridge this limit leaves the deck out, so the road below is found.
  const float limit = fromHeight + kGroundReach;
  bool found = false;
  float best = 0.0f;
  vec3 bestNormal(0.0f, 1.0f, 0.0f);
  if (!w.groundCells.empty()) {
    const auto it = w.groundCells.find(cellKey(x, z, kGroundCell));
    if (it != w.groundCells.end()) {
      for (uint32_t index : it->second) {
        const GroundTri& g = w.groundTris[index];
        // Twice the triangle's signed area in plan; near 0 it cannot be divided by.
        const float d = (g.b.x - g.a.x) * (g.c.z - g.a.z) - (g.c.x - g.a.x) * (g.b.z - g.a.z);
        if (std::fabs(d) < 1e-9f) continue;
        // wb and wc are the weights of corners b and c, and a has the rest: both 0 is corner a,
        // and 0.5 each is the middle of the side from b to c.
        const float wb = ((g.c.z - g.a.z) * (x - g.a.x) - (g.c.x - g.a.x) * (z - g.a.z)) / d;
        const float wc = ((g.b.x - g.a.x) * (z - g.a.z) - (g.b.z - g.a.z) * (x - g.a.x)) / d;
        // The small tolerance keeps a point on a shared edge from falling between two triangles.
        if (!(wb >= -1e-4f && wc >= -1e-4f && wb + wc <= 1.0001f)) continue;
        const float y = g.a.y + (g.b.y - g.a.y) * wb + (g.c.y - g.a.y) * wc;
        if (y > limit) continue;
        // The highest wins; ties keep the first.
        if (!found || y > best) {
          best = y;
          bestNormal = g.normal;
          found = true;
        }
      }
    }
  }
  // A mesh surface wins even where the terrain is higher, as in a cutting.
  if (found) {
    height = best;
    normal = bestNormal;
    return true;
  }
  float th = 0.0f;
  vec3 tn(0.0f, 1.0f, 0.0f);
  if (!terrainGroundAt(x, z, th, tn)) return false;
  // Where the terrain surface lies within a tube it is cut away, and there is no ground from it.
  if (w.geo && !w.geo->tunnels.empty() && insideTunnel(w.geo->tunnels, vec3(x, th + 0.05f, z)))
    return false;
  if (th > limit) return false;
  height = th;
  normal = tn;
  return true;
}

// Tries the height limit first, then practically without one, which gives the highest surface at
// the point; 0 when there is none at all.
float groundHeightAt(float x, float z, float fromHeight) {
  float h = 0.0f;
  vec3 n(0.0f, 1.0f, 0.0f);
  if (groundAt(x, z, fromHeight, h, n) || groundAt(x, z, 1e9f, h, n)) return h;
  return 0.0f;
}

// Searches as groundHeightAt does. Ground steeper than 60 degrees, or none, gives straight up, so
// the result can be used as an up direction without a check.
vec3 groundNormalAt(float x, float z, float fromHeight) {
  float h = 0.0f;
  vec3 n(0.0f, 1.0f, 0.0f);
  if (groundAt(x, z, fromHeight, h, n) || groundAt(x, z, 1e9f, h, n))
    return n.y > 0.5f ? n : vec3(0.0f, 1.0f, 0.0f);
  return vec3(0.0f, 1.0f, 0.0f);
}

}  // namespace tarvane
