/*
 * Works out the levels, texts and preview mesh of the Water tool without changing the terrain. For
 * a fill, startFillPreview gathers the rim, the candidate levels and a start level,
 * followFillLevel turns mouse movement into a fill level, fillPreviewStale decides when to redraw,
 * and buildFillPreviewMesh makes the surface from the flooded cells. startFillPreview must run
 * first, because the later steps measure from the press and levels it stores in FillPreview. NaN
 * stands for no water, no rim, no snap or nothing drawn yet, hence the isnan tests.
 */
#include "tools/water_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "geometry/water_edit.h"

namespace tarvane {

namespace {

constexpr float kFillFine = 0.1f;  // metres per pixel-metre with Shift
constexpr float kFillCoarse = 0.5f;
// In screen pixels, so the reach in metres grows with the view: at 0.05 m per pixel it is 0.3 m.
constexpr float kSnapPixels = 6.0f;
constexpr float kPreviewLevelStep = 0.005f;
constexpr double kPreviewInterval = 0.033;
constexpr float kPreviewBlocks = 30000.0f;
constexpr float kRimLabelTolerance = 0.001f;

}  // namespace

// The cut drops digits instead of rounding, and the sign and the point count towards the six:
// 12.3456 gives 12.345 and -1.5 gives -1.500.
std::string waterLevelText(float level) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", double(level));
  return std::string(buf).substr(0, 6);
}

float sampledWaterLevel(const Terrain& terrain, vec3 cursor) {
  const float w = terrain.waterAt(cursor.x, cursor.z);
  return std::isnan(w) ? terrain.heightAt(cursor.x, cursor.z) : w;
}

std::vector<float> nearbyWaterLevels(const Terrain& terrain, vec2 point) {
  std::vector<float> out;
  const float* water = terrain.water.data();
  // The negated comparison also turns away a NaN cell size, which would otherwise reach the
  // divisions below.
  if (!water || !(terrain.cell > 0.0f)) return out;
  // Gives the inclusive sample range within reach on one axis, clipped to the grid. With origin 0,
  // 2 m cells and p at 1000, it runs from 300 to 700 if the grid is that long. A point far before
  // the grid gives hi below lo, and the loops do nothing.
  const auto range = [&](float p, float origin, int32_t res, int32_t& lo, int32_t& hi) {
    lo = int32_t(std::max(0.0f, std::floor((p - kNearbyWaterReach - origin) / terrain.cell)));
    hi = int32_t(
        std::min(float(res - 1), std::ceil((p + kNearbyWaterReach - origin) / terrain.cell)));
  };
  int32_t x0, x1, z0, z1;
  range(point.x, terrain.originX, terrain.resX, x0, x1);
  range(point.y, terrain.originZ, terrain.resZ, z0, z1);
  std::unordered_set<int64_t> seen;
  const float reach2 = kNearbyWaterReach * kNearbyWaterReach;
  for (int32_t z = z0; z <= z1; ++z) {
    const float dz = terrain.originZ + float(z) * terrain.cell - point.y;
    for (int32_t x = x0; x <= x1; ++x) {
      const float level = water[size_t(z) * size_t(terrain.resX) + size_t(x)];
      if (std::isnan(level)) continue;
      const float dx = terrain.originX + float(x) * terrain.cell - point.x;
      // The index range is a square; this trims it to a circle.
      if (dx * dx + dz * dz > reach2) continue;
      // Whole hundredths as an integer key make near-equal levels one entry: 2.499 and 2.501 both
      // become 250, offered once as 2.5.
      const int64_t key = std::llround(double(level) * 100.0);
      if (seen.insert(key).second) out.push_back(float(double(key) / 100.0));
    }
  }
  return out;
}

void appendNeighbourWaterLevels(std::vector<float>& levels, const Terrain& terrain,
                                const ProjectNeighbour& neighbour, vec2 point) {
  if (!neighbour.network) return;
  const Terrain& other = neighbour.network->terrain;
  const float* water = other.water.data();
  if (!water || !(other.cell > 0.0f)) return;
  const float reach2 = kNeighbourWaterReach * kNeighbourWaterReach;
  // The whole neighbour is walked, since its samples can only be compared with the point once they
  // are moved into the edited map's frame. Steps of two leave about a quarter of them.
  for (int32_t z = 0; z < other.resZ; z += 2) {
    for (int32_t x = 0; x < other.resX; x += 2) {
      const float level = water[size_t(z) * size_t(other.resX) + size_t(x)];
      if (std::isnan(level)) continue;
      const vec3 at = neighbour.toMapFrame(
          vec3(other.originX + float(x) * other.cell, 0.0f, other.originZ + float(z) * other.cell));
      if (!terrain.contains(at.x, at.z, kNeighbourWaterMargin)) continue;
      const float dx = at.x - point.x, dz = at.z - point.y;
      if (dx * dx + dz * dz > reach2) continue;
      // Must round exactly as nearbyWaterLevels does, because the search below compares floats for
      // equality to drop levels already listed.
      const float rounded = float(double(std::llround(double(level) * 100.0)) / 100.0);
      if (std::find(levels.begin(), levels.end(), rounded) == levels.end())
        levels.push_back(rounded);
    }
  }
}

void startFillPreview(FillPreview& fill, const Terrain& terrain, vec3 cursor, vec2 mouse,
                      const std::vector<ProjectNeighbour>& neighbours) {
  fill.fillPoint = cursor;
  const vec2 p(cursor.x, cursor.z);
  fill.rimLevel = basinRimLevel(terrain, p);
  fill.nearbyLevels = nearbyWaterLevels(terrain, p);
  for (const ProjectNeighbour& neighbour : neighbours)
    appendNeighbourWaterLevels(fill.nearbyLevels, terrain, neighbour, p);
  // Existing water sets the start level, then the rim, then the ground. On dry ground at 10 m, a
  // rim at 12 m starts the fill at 11.98 m, and a basin without a rim starts it at 11 m.
  const float water = terrain.waterAt(p.x, p.y);
  if (!std::isnan(water))
    fill.startLevel = water;
  else if (!std::isnan(fill.rimLevel))
    fill.startLevel = fill.rimLevel - kFillAboveGround;
  else
    fill.startLevel = terrain.heightAt(p.x, p.y) + 1.0f;
  fill.fillLevel = fill.startLevel;
  fill.snapped = NAN;
  fill.pressPixel = mouse;
  // NaN makes fillPreviewStale ask for a mesh at once, without waiting for the interval.
  fill.previewLevel = NAN;
}

void followFillLevel(FillPreview& fill, const Terrain& terrain, float mouseY, float metresPerPixel,
                     bool shift) {
  // Metres of level per pixel of mouse travel. At 0.05 m per pixel, 40 pixels up raise the level
  // by 1 m, or by 0.2 m with Shift. The travel is counted from the press, so changing Shift during
  // a drag rescales all of it.
  const float k = metresPerPixel * (shift ? kFillFine : kFillCoarse);
  const float free = fill.startLevel + (fill.pressPixel.y - mouseY) * k;
  const float floor = terrain.heightAt(fill.fillPoint.x, fill.fillPoint.z) + kFillAboveGround;
  const float level = std::max(free, floor);
  std::vector<float> candidates = fill.nearbyLevels;
  if (!std::isnan(fill.rimLevel)) candidates.push_back(fill.rimLevel - kFillAboveGround);
  fill.snapped = NAN;
  // Starting at the snap distance makes the loop find the nearest candidate strictly within it. On
  // a tie the earlier one stays, so nearby water wins over the rim, which is added last.
  float best = kSnapPixels * metresPerPixel;
  for (float c : candidates) {
    // Water lower than the floor is no level this basin can take.
    if (c < floor) continue;
    const float d = std::abs(c - level);
    if (d < best) {
      best = d;
      fill.snapped = c;
    }
  }
  fill.fillLevel = std::isnan(fill.snapped) ? level : fill.snapped;
}

// The code that rebuilds the mesh has to store previewLevel and lastPreviewTime itself; while
// previewLevel stays NaN, this returns true on every call. Changes under 5 mm are ignored, and
// larger ones wait for the interval so that a fast drag does not rebuild each frame.
bool fillPreviewStale(const FillPreview& fill, double now) {
  if (std::isnan(fill.previewLevel)) return true;
  if (std::abs(fill.previewLevel - fill.fillLevel) < kPreviewLevelStep) return false;
  return now - fill.lastPreviewTime >= kPreviewInterval;
}

// The cells are row-major sample indices and must lie inside the terrain grid, as they index the
// mask unchecked. An empty list leaves an empty mesh.
void buildFillPreviewMesh(const Terrain& terrain, const std::vector<int32_t>& cells, float level,
                          Mesh& mesh) {
  mesh.vertices.clear();
  mesh.indices.clear();
  if (cells.empty() || terrain.resX < 1 || terrain.resZ < 1) return;
  const int32_t resX = terrain.resX, resZ = terrain.resZ;
  // The block width grows with the square root of the flooded count: 30000 cells give 1, 120000
  // give 2.
  const int32_t w =
      std::max(1, int32_t(std::ceil(std::sqrt(float(cells.size()) / kPreviewBlocks))));
  std::vector<uint8_t> mask(size_t(resX) * size_t(resZ), 0);
  int32_t minX = resX, minZ = resZ, maxX = -1, maxZ = -1;
  for (int32_t i : cells) {
    mask[size_t(i)] = 1;
    const int32_t x = i % resX, z = i / resX;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
  }
  const float* heights = terrain.heights.data();
  const auto clampX = [&](int32_t x) { return std::clamp(x, 0, resX - 1); };
  const auto clampZ = [&](int32_t z) { return std::clamp(z, 0, resZ - 1); };
  const int32_t xEnd = std::min(resX - 1, maxX + w), zEnd = std::min(resZ - 1, maxZ + w);
  // Starts one block before the flooded bounds, so that blocks touching water only with their far
  // corners are included.
  for (int32_t z = std::max(0, minZ - w); z <= zEnd; z += w) {
    for (int32_t x = std::max(0, minX - w); x <= xEnd; x += w) {
      // Corners past the last sample are pulled back onto it, so blocks at the map's edge can be
      // narrower than w.
      const int32_t cx[4] = {clampX(x), clampX(x + w), clampX(x + w), clampX(x)};
      const int32_t cz[4] = {clampZ(z), clampZ(z), clampZ(z + w), clampZ(z + w)};
      bool wet = false;
      // One wet corner is enough, so the surface can reach up to a block beyond the flooded
      // samples.
      for (int32_t c = 0; c < 4 && !wet; ++c) wet = mask[size_t(cz[c]) * resX + cx[c]] != 0;
      if (!wet) continue;
      const uint32_t n = uint32_t(mesh.vertices.size());
      for (int32_t c = 0; c < 4; ++c) {
        MeshVertex v;
        const size_t i = size_t(cz[c]) * resX + cx[c];
        v.pos = vec3(terrain.originX + float(cx[c]) * terrain.cell, level,
                     terrain.originZ + float(cz[c]) * terrain.cell);
        v.normal = vec3(0.0f, 1.0f, 0.0f);
        // The depth travels in the tint's first component: level 12 over ground at 10.5 gives 1.5,
        // and ground above the level gives 0.
        v.tint = vec3(std::max(0.0f, level - (heights ? heights[i] : 0.0f)), 0.0f, 0.0f);
        v.material = 0.0f;
        mesh.vertices.push_back(v);
      }
      mesh.indices.insert(mesh.indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
    }
  }
}

std::string fillPreviewLabel(const FillPreview& fill) {
  char buf[160];
  const char* edge = fill.reachesEdge ? "  |  up to the map edge" : "";
  if (!std::isnan(fill.snapped)) {
    // The rim is offered as a candidate 0.02 m below its real height, so the snapped level is
    // compared with that lowered value.
    const bool rim =
        !std::isnan(fill.rimLevel) &&
        std::abs(fill.snapped - (fill.rimLevel - kFillAboveGround)) <= kRimLabelTolerance;
    std::snprintf(buf, sizeof buf, "%.2f m  snapped to %s%s", double(fill.fillLevel),
                  rim ? "the basin rim" : "nearby water", edge);
  } else if (std::isnan(fill.rimLevel)) {
    std::snprintf(buf, sizeof buf, "%.2f m%s", double(fill.fillLevel), edge);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f m  (basin rim %.2f m)%s", double(fill.fillLevel),
                  double(fill.rimLevel), edge);
  }
  return buf;
}

std::string filledStatus(float level, bool reachesEdge) {
  return "Filled to " + waterLevelText(level) + " m" + (reachesEdge ? " (up to the map edge)" : "");
}

float brushStrokeLevel(const WaterToolState& state, const Terrain& terrain, vec3 cursor) {
  return state.waterRelative ? sampledWaterLevel(terrain, cursor) : state.waterLevel;
}

// In relative mode only the given points are sampled, not the ground between them. With a lowest
// point of 10 m, waterAboveGround 1 gives 10 m and 1.5 gives 10.5 m. The area needs at least one
// point there, or the result is infinite.
float waterAreaLevel(const WaterToolState& state, const Terrain& terrain,
                     const std::vector<vec2>& area) {
  if (!state.waterRelative) return state.waterLevel;
  float lowest = INFINITY;
  for (const vec2& p : area) lowest = std::min(lowest, terrain.heightAt(p.x, p.y));
  return lowest + state.waterAboveGround - 1.0f;
}

}  // namespace tarvane
