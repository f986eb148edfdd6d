/*
 * Runs a brush that scatters props from a chosen set around the cursor or, with Shift, removes
 * them. foliageFrame drives the rest: a click opens a stroke and rebuilds the spacing grid,
 * foliageAttempts turns the frame time into a number of tries, and a try has to pass
 * foliageBlocked and spacingFree before it becomes a prop. The grid, the carried fraction and the
 * random state live in FoliageToolState between frames. During a stroke the grid has to mirror the
 * map's props, so placing enters the new position and erasing rebuilds it.
 */
#include "tools/foliage_tool.h"

#include <algorithm>
#include <cmath>

#include "model/plan_geometry.h"

namespace tarvane {

namespace {

constexpr float kRoadClearance = 1.5f;  // metres beyond a road's edge
// Ground less than this many metres above the water counts as wet.
constexpr float kWaterClearance = 0.05f;
// Keeps the cell size above zero, since spacingKey divides by it and the spacing option may be 0.
constexpr float kMinSpacingCell = 0.5f;

// Packs a plan cell into one key, x in the upper 32 bits and z in the lower. The mask keeps the
// sign bits of a negative z out of the x half. spacingFree builds its keys the same way, so both
// must change together.
int64_t spacingKey(const FoliageToolState& s, vec2 p) {
  const int64_t ix = int64_t(std::floor(p.x / s.spacingCell));
  const int64_t iz = int64_t(std::floor(p.y / s.spacingCell));
  return (ix << 32) ^ (iz & 0xFFFFFFFF);
}

void enterSpacing(FoliageToolState& s, vec2 p) { s.spacingGrid[spacingKey(s, p)].push_back(p); }

// Without a lookup function or with a negative index the answer is no, so the eraser keeps such a
// prop unless eraseAnyProp is set.
bool modelInSet(const FoliageToolState& s, const FoliageCatalog& catalog, const std::string& id) {
  const int32_t index = catalog.find ? catalog.find(id) : -1;
  return index >= 0 &&
         std::find(s.scatterSet.begin(), s.scatterSet.end(), index) != s.scatterSet.end();
}

}  // namespace

// Uses the top 24 bits of the state, which a float holds exactly, so the result cannot round up to
// 1.
float foliageUniform(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return float(state >> 8) * (1.0f / 16777216.0f);
}

// With radius 15, density 4 and dt 1/60 a frame earns about 0.94 attempts: the first frame makes
// none and carries 0.94, the second reaches 1.88, makes one and carries 0.88.
int32_t foliageAttempts(FoliageToolState& state, float dt) {
  const float r = state.foliageRadius;
  const float n =
      state.foliageDensity / 100.0f * float(M_PI) * r * r * dt * 2.0f + state.foliageCarry;
  const int32_t attempts = std::min(int32_t(std::floor(n)), kMaxFoliageAttempts);
  state.foliageCarry = n - float(attempts);
  return attempts;
}

void rebuildSpacingGrid(FoliageToolState& state, const std::vector<Prop>& props) {
  state.spacingGrid.clear();
  for (const Prop& p : props) enterSpacing(state, vec2(p.pos.x, p.pos.z));
}

// Nine cells are enough as long as a cell is at least as wide as the spacing, which foliageFrame
// ensures when a stroke starts. A prop exactly at the spacing does not block.
bool spacingFree(const FoliageToolState& state, vec2 p) {
  const int64_t ix = int64_t(std::floor(p.x / state.spacingCell));
  const int64_t iz = int64_t(std::floor(p.y / state.spacingCell));
  const float limit = state.foliageSpacing * state.foliageSpacing;
  for (int64_t dz = -1; dz <= 1; ++dz)
    for (int64_t dx = -1; dx <= 1; ++dx) {
      const auto it = state.spacingGrid.find(((ix + dx) << 32) ^ ((iz + dz) & 0xFFFFFFFF));
      if (it == state.spacingGrid.end()) continue;
      for (const vec2& q : it->second) {
        const vec2 d = q - p;
        if (d.x * d.x + d.y * d.y < limit) return false;
      }
    }
  return true;
}

// The result points at the network's terrain and the cache's curves, so it must not outlive them
// or a rebuild of the cache.
FoliageObstacles foliageObstacles(const Network& network, const GeoCache& cache,
                                  const FoliageToolState& state) {
  FoliageObstacles out;
  out.terrain = &network.terrain;
  out.avoidWater = state.avoidWater;
  out.avoidRoads = state.avoidRoads;
  if (!state.avoidRoads) return out;
  for (const auto& [id, geo] : cache.roads) {
    const Road* road = network.findRoad(id);
    if (!road || geo.curve.frames.empty()) continue;
    FoliageObstacles::RoadReach r;
    r.curve = &geo.curve;
    r.reach = road->profile.totalWidth() * 0.5f + kRoadClearance;
    r.lo = r.hi = vec2(geo.curve.frames[0].pos.x, geo.curve.frames[0].pos.z);
    for (const CurveFrame& f : geo.curve.frames) {
      r.lo = glm::min(r.lo, vec2(f.pos.x, f.pos.z));
      r.hi = glm::max(r.hi, vec2(f.pos.x, f.pos.z));
    }
    // The box grows by the reach so that foliageBlocked can skip the curve projection for spots
    // outside it without missing the road's margin.
    r.lo -= vec2(r.reach);
    r.hi += vec2(r.reach);
    out.roads.push_back(r);
  }
  for (const auto& [id, junction] : cache.junctions) {
    if (junction.outline.size() < 3) continue;
    FoliageObstacles::Surface s;
    for (const vec3& p : junction.outline) s.outline.push_back(vec2(p.x, p.z));
    s.lo = s.hi = s.outline[0];
    for (const vec2& p : s.outline) {
      s.lo = glm::min(s.lo, p);
      s.hi = glm::max(s.hi, p);
    }
    out.junctions.push_back(std::move(s));
  }
  return out;
}

bool foliageBlocked(const FoliageObstacles& o, float x, float z, float height) {
  const Terrain& t = *o.terrain;
  const vec2 far = t.maxCorner();
  // Written as a negated test so that a NaN coordinate is blocked too.
  if (!(x >= t.originX && z >= t.originZ && x <= far.x && z <= far.y)) return true;
  if (o.avoidWater) {
    const float w = t.waterAt(x, z);
    // NaN stands for no water here. With ground at 10.00 m, water at 9.97 m blocks, because it
    // lies above 9.95 m.
    if (!std::isnan(w) && w > height - kWaterClearance) return true;
  }
  if (!o.avoidRoads) return false;
  for (const FoliageObstacles::RoadReach& r : o.roads) {
    if (x < r.lo.x || z < r.lo.y || x > r.hi.x || z > r.hi.y) continue;
    float d = 1e30f;
    r.curve->project(vec3(x, height, z), &d);
    if (d < r.reach) return true;
  }
  for (const FoliageObstacles::Surface& s : o.junctions) {
    if (x < s.lo.x || z < s.lo.y || x > s.hi.x || z > s.hi.y) continue;
    if (pointInPolygon(s.outline, x, z)) return true;
  }
  return false;
}

bool foliageFrame(FoliageToolState& state, Network& network, const GeoCache& cache,
                  const FoliageCatalog& catalog, const GroundToolInput& in, float dt,
                  uint64_t clockMs, const std::function<void()>& pushUndo, bool* erased) {
  if (erased) *erased = false;
  state.foliageCursorValid = in.cursorValid;
  if (in.cursorValid) state.foliageCursor = in.cursor;
  if (in.leftClicked && in.cursorValid) {
    // Must run before the first change of the stroke, so that one undo step covers the whole
    // stroke.
    pushUndo();
    state.foliageStroke = true;
    state.foliageCarry = 0.0f;
    state.foliageRandom ^= uint32_t(clockMs);
    // The cell size may change only together with a rebuild, because the stored keys depend on it.
    state.spacingCell = std::max(kMinSpacingCell, state.foliageSpacing);
    rebuildSpacingGrid(state, network.props);
  }
  if (!state.foliageStroke) return false;
  if (!in.leftDown) {
    state.foliageStroke = false;
    return false;
  }
  // Off the ground the stroke pauses but stays open, and it goes on once the cursor is valid
  // again.
  if (!in.cursorValid) return false;
  const vec2 c(in.cursor.x, in.cursor.z);
  const float radius = state.foliageRadius;
  if (in.shift) {
    const size_t before = network.props.size();
    network.props.erase(std::remove_if(network.props.begin(), network.props.end(),
                                       [&](const Prop& p) {
                                         const vec2 d = vec2(p.pos.x, p.pos.z) - c;
                                         if (d.x * d.x + d.y * d.y > radius * radius) return false;
                                         return state.eraseAnyProp ||
                                                modelInSet(state, catalog, p.model);
                                       }),
                        network.props.end());
    if (network.props.size() == before) return false;
    // Otherwise the removed props would still keep new ones at a distance.
    rebuildSpacingGrid(state, network.props);
    if (erased) *erased = true;
    return true;
  }
  if (state.scatterSet.empty() || !catalog.entries) return false;
  const FoliageObstacles obstacles = foliageObstacles(network, cache, state);
  const int32_t attempts = foliageAttempts(state, dt);
  uint32_t& rng = state.foliageRandom;
  const size_t setSize = state.scatterSet.size();
  for (int32_t k = 0; k < attempts; ++k) {
    // The square root spreads the spots evenly over the disc: a draw of 0.25 gives half the
    // radius, and that inner circle holds a quarter of the area.
    const float r = std::sqrt(foliageUniform(rng)) * radius;
    const float angle = foliageUniform(rng) * 2.0f * float(M_PI);
    const vec2 spot = c + r * vec2(std::cos(angle), std::sin(angle));
    const float rel = radius > 0.0f ? r / radius : 0.0f;
    // Thins the brush towards its rim: up to half the radius the bound is at least 1 and no spot
    // is dropped, at the rim only about a quarter stay.
    if (foliageUniform(rng) > 1.25f - rel * rel) continue;
    const float height = network.terrain.heightAt(spot.x, spot.y);
    if (foliageBlocked(obstacles, spot.x, spot.y, height)) continue;
    if (!spacingFree(state, spot)) continue;
    // Ends the loop instead of skipping, as further attempts would find no ids either.
    if (!network.idsLeft(1)) break;
    const size_t pick = std::min(setSize - 1, size_t(foliageUniform(rng) * float(setSize)));
    const int32_t index = state.scatterSet[pick];
    // A set member the catalogue lacks gives no model-less prop.
    if (index < 0 || size_t(index) >= catalog.entries->size()) continue;
    Prop prop;
    prop.id = network.nextId++;
    prop.model = (*catalog.entries)[size_t(index)].id;
    prop.pos = vec3(spot.x, height, spot.y);
    prop.yaw = foliageUniform(rng) * 360.0f;
    prop.scale = state.foliageScaleMin +
                 foliageUniform(rng) * (state.foliageScaleMax - state.foliageScaleMin);
    network.props.push_back(std::move(prop));
    // Lets the later attempts of this same frame keep their distance from the new prop.
    enterSpacing(state, spot);
  }
  return true;
}

}  // namespace tarvane
