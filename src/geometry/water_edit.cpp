/*
 * Edits two grids that share the same samples, ground heights and water levels. The river, brush
 * and area kernels take the range of samples around their shape and decide each one by its
 * distance to that shape. The level kernels start at one sample and flood outwards, reading
 * heights only, so water already painted has no influence on them. Kernels that write return the
 * plan rectangle they affected; floodBelow and basinRimLevel leave the terrain as it is.
 */
#include "geometry/water_edit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "geometry/terrain_edit.h"
#include "geometry/terrain_scan.h"

namespace tarvane {

namespace {

// Lowers the ground of a sample range towards the bed height, never raising
// it: h = min(h, h + (bed - h) w) with `weight`(px, pz) where it is above 0.
template <class Weight>
void digBed(Terrain& t, SampleRange r, float bed, Weight weight) {
  // With a bed at 10 and a weight of 0.5, ground at 14 drops to 12, while ground at 8 would rise
  // to 9 and so stays at 8.
  editSamples(
      t, r, [&](int, int, float px, float pz) { return weight(px, pz); },
      [&](int, int, float h, float w) { return std::min(h, h + (bed - h) * w); });
}

// The sample nearest a plan point, clamped into the grid; false for an empty
// grid or a point that is not a number.
bool startSample(const Terrain& t, vec2 p, int& x, int& z) {
  if (!samplesMatchGrid(t)) return false;
  if (static_cast<int64_t>(t.resX) * t.resZ > INT32_MAX) return false;  // indices are i32
  const float u = (p.x - t.originX) / t.cell;
  const float v = (p.y - t.originZ) / t.cell;
  // NaN would fail both range tests in the lambda below and reach lround, so it is turned away
  // first.
  if (std::isnan(u) || std::isnan(v)) return false;
  // Clamps before rounding, so a huge or infinite coordinate never reaches the integer conversion.
  // With n = 5, 2.5 gives 3 and 7.2 gives 4.
  auto nearest = [](float a, int n) {
    if (a <= 0.0f) return 0;
    if (a >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int>(std::lround(a));
  };
  x = nearest(u, t.resX);
  z = nearest(v, t.resZ);
  return true;
}

float groundAt(const Terrain& t, size_t i) {
  const float* h = t.heights.data();
  return h ? h[i] : 0.0f;
}

// Scanline flood over the samples below the level: each seed grows into the
// run of its row, and the runs of the rows above and below seed the next
// ones; a byte of marks per sample. Fills `cells` with each seed before the
// rest of its run, so the start comes first; with `stopAtEdge` it ends at
// the first border sample. Returns whether the flood reached the border.
bool flood(const Terrain& t, int sx, int sz, float level, std::vector<int32_t>* cells,
           bool stopAtEdge) {
  const size_t start = sampleIndex(t, sx, sz);
  // Written as a negation so that a NaN level is refused as well. `cells` is still untouched here,
  // which tells callers that no flood took place.
  if (!(level > groundAt(t, start))) return false;
  const int resX = t.resX;
  const int resZ = t.resZ;
  const float* h = t.heights.data();
  const auto below = [h, level](size_t i) { return h ? h[i] < level : 0.0f < level; };
  std::vector<uint8_t> marks(static_cast<size_t>(resX) * static_cast<size_t>(resZ), 0);
  std::vector<int32_t> seeds{static_cast<int32_t>(start)};
  bool edge = false;
  while (!seeds.empty()) {
    const int32_t seed = seeds.back();
    seeds.pop_back();
    // The same sample can be pushed from the run above and the run below before it is popped, so a
    // seed may already be filled.
    if (marks[size_t(seed)]) continue;
    const int z = seed / resX;
    const size_t row = static_cast<size_t>(z) * static_cast<size_t>(resX);
    int x0 = seed % resX, x1 = x0;
    while (x0 > 0 && !marks[row + x0 - 1] && below(row + x0 - 1)) --x0;
    while (x1 < resX - 1 && !marks[row + x1 + 1] && below(row + x1 + 1)) ++x1;
    for (int x = x0; x <= x1; ++x) marks[row + x] = 1;
    if (cells) {
      cells->push_back(seed);
      for (int x = x0; x <= x1; ++x)
        if (static_cast<int32_t>(row + x) != seed) cells->push_back(static_cast<int32_t>(row + x));
    }
    if (x0 == 0 || x1 == resX - 1 || z == 0 || z == resZ - 1) {
      edge = true;
      if (stopAtEdge) return true;
    }
    // Only the samples straight above and below are looked at, so water does not slip through a
    // diagonal gap between two high samples.
    for (const int nz : {z - 1, z + 1}) {
      if (nz < 0 || nz >= resZ) continue;
      const size_t nrow = static_cast<size_t>(nz) * static_cast<size_t>(resX);
      bool inRun = false;
      for (int x = x0; x <= x1; ++x) {
        const size_t n = nrow + x;
        const bool open = !marks[n] && below(n);
        // One seed per open stretch is enough, because popping it grows the full run: with x = 3,
        // 4, 5 and 8 open, only 3 and 8 are pushed.
        if (open && !inRun) seeds.push_back(static_cast<int32_t>(n));
        inRun = open;
      }
    }
  }
  return edge;
}

// Bounding box of a plan polygon.
void polygonBox(const std::vector<vec2>& polygon, float& minX, float& maxX, float& minZ,
                float& maxZ) {
  minX = maxX = polygon[0].x;
  minZ = maxZ = polygon[0].y;
  for (const vec2& p : polygon) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.y);
    maxZ = std::max(maxZ, p.y);
  }
}

}  // namespace

// Decides each sample in reach from its nearest course segment, so the cost is samples times
// segments. Levels are fixed for all course points before any digging, since the digging changes
// the heights they are taken from.
TerrainChange carveRiverCourse(Terrain& terrain, const std::vector<vec2>& course, float width,
                               float depth, float bankWidth) {
  TerrainChange change;
  if (course.size() < 2) return change;

  // The level never rises along the course, so a climbing stretch stays flat.
  std::vector<float> levels(course.size());
  // Ground heights of 10, 11 and 9 give levels of 9.7, 9.7 and 8.7.
  for (size_t i = 0; i < course.size(); ++i) {
    levels[i] = terrain.heightAt(course[i].x, course[i].y) - 0.3f;
    if (i > 0) levels[i] = std::min(levels[i], levels[i - 1]);
  }

  const float cell = terrain.cell;
  const float half = width / 2.0f;
  const float reach = std::max(bankWidth, 0.0f) + half + cell;
  float minX, maxX, minZ, maxZ;
  polygonBox(course, minX, maxX, minZ, maxZ);

  float* water = terrain.mutableWater();
  SampleRange r = sampleRange(terrain, minX - reach, maxX + reach, minZ - reach, maxZ + reach);
  if (!r.empty()) {
    float* heights = terrain.mutableHeights();
    for (int z = r.z0; z <= r.z1; ++z) {
      for (int x = r.x0; x <= r.x1; ++x) {
        const float px = sampleX(terrain, x);
        const float pz = sampleZ(terrain, z);
        // Nearest segment; the first one wins a tie.
        float q = INFINITY;
        float level = levels[0];
        for (size_t i = 1; i < course.size(); ++i) {
          const vec2 a = course[i - 1];
          const float abx = course[i].x - a.x;
          const float abz = course[i].y - a.y;
          const float len2 = abx * abx + abz * abz;
          float s = 0.0f;
          // Two course points in the same place would divide by zero; s then stays 0 and the
          // segment acts as a single point.
          if (len2 > 1e-9f)
            s = std::clamp(((px - a.x) * abx + (pz - a.y) * abz) / len2, 0.0f, 1.0f);
          const float dx = px - (a.x + abx * s);
          const float dz = pz - (a.y + abz * s);
          const float d = std::sqrt(dx * dx + dz * dz);
          if (d < q) {
            q = d;
            level = levels[i - 1] + (levels[i] - levels[i - 1]) * s;
          }
        }

        const size_t idx = sampleIndex(terrain, x, z);
        const float h = heights[idx];
        float nh = h;
        if (q <= half) {
          nh = std::min(h, level - depth);
        } else if (bankWidth > 0.0f) {
          // t runs from 1 at the channel's edge to 0 at the far side of the bank and is then
          // smoothed at both ends. With half = 4, bankWidth = 6 and q = 7, t and w are both 0.5,
          // so the ground drops half way to the bed.
          const float t = std::clamp(1.0f - (q - half) / bankWidth, 0.0f, 1.0f);
          const float w = t * t * (3.0f - 2.0f * t);
          if (w > 0.0f) nh = std::min(h, h + (level - depth - h) * w);
        }
        if (nh != h) writeHeight(terrain, heights, idx, nh);
        if (q <= half + cell) water[idx] = level;
      }
    }
  }

  const float grow = reach + cell;
  change.changed = true;
  change.x0 = minX - grow;
  change.z0 = minZ - grow;
  change.x1 = maxX + grow;
  change.z1 = maxZ + grow;
  return change;
}

TerrainChange waterBrushOp(Terrain& terrain, vec2 centre, float radius, float level, bool erase,
                           float depth) {
  // No point inside the grid is further than about 0.71 cells from a sample, so a brush of at
  // least one cell cannot fall between them.
  const float r = std::max(radius, terrain.cell);
  float* water = terrain.mutableWater();
  auto distance = [&](float px, float pz) {
    const float dx = px - centre.x;
    const float dz = pz - centre.y;
    return std::sqrt(dx * dx + dz * dz);
  };

  if (!erase && depth > 0.0f) {
    digBed(terrain, sampleRange(terrain, centre.x - r, centre.x + r, centre.y - r, centre.y + r),
           level - depth, [&](float px, float pz) {
             const float d = distance(px, pz) / r;
             if (!(d < 1.0f)) return 0.0f;
             // On a 10 m brush, a sample 8 m out has d = 0.8 and hands 0.5 to smoothWeight.
             return smoothWeight(std::clamp((1.0f - d) / 0.4f, 0.0f, 1.0f));
           });
  }

  // Border samples stay as they are, so water never runs off the map's edge.
  const SampleRange wet =
      sampleRange(terrain, centre.x - r, centre.x + r, centre.y - r, centre.y + r, 1);
  const float value = erase ? NAN : level;
  for (int z = wet.z0; z <= wet.z1; ++z) {
    for (int x = wet.x0; x <= wet.x1; ++x) {
      if (distance(sampleX(terrain, x), sampleZ(terrain, z)) <= r)
        water[sampleIndex(terrain, x, z)] = value;
    }
  }

  const float grow = r + terrain.cell;
  TerrainChange change;
  change.changed = true;
  change.x0 = centre.x - grow;
  change.z0 = centre.y - grow;
  change.x1 = centre.x + grow;
  change.z1 = centre.y + grow;
  return change;
}

TerrainChange waterAreaOp(Terrain& terrain, const std::vector<vec2>& polygon, float level,
                          bool erase, float depth, float feather) {
  if (polygon.size() < 3) return {};
  const float f = std::max(feather, 0.0f);
  float minX, maxX, minZ, maxZ;
  polygonBox(polygon, minX, maxX, minZ, maxZ);

  if (!erase && depth > 0.0f) {
    digBed(terrain, sampleRange(terrain, minX - f, maxX + f, minZ - f, maxZ + f), level - depth,
           [&](float px, float pz) {
             const float g = polygonDistance(polygon, vec2(px, pz));
             if (g <= 0.0f) return 1.0f;
             // Without a feather the bed ends sharply at the outline; the test also keeps the
             // division below from a zero.
             if (!(feather > 0.0f)) return 0.0f;
             return smoothWeight(std::clamp(1.0f - g / feather, 0.0f, 1.0f));
           });
  }

  // A painted surface reaches 1.5 cells past the outline so it meets the shore.
  float* water = terrain.mutableWater();
  const float m = 1.5f * terrain.cell;
  const SampleRange wet = sampleRange(terrain, minX - m, maxX + m, minZ - m, maxZ + m, 1);
  for (int z = wet.z0; z <= wet.z1; ++z) {
    for (int x = wet.x0; x <= wet.x1; ++x) {
      const float g = polygonDistance(polygon, vec2(sampleX(terrain, x), sampleZ(terrain, z)));
      if (erase ? g <= 0.0f : g <= m) water[sampleIndex(terrain, x, z)] = erase ? NAN : level;
    }
  }

  const float grow = f + terrain.cell;
  TerrainChange change;
  change.changed = true;
  change.x0 = minX - grow;
  change.z0 = minZ - grow;
  change.x1 = maxX + grow;
  change.z1 = maxZ + grow;
  return change;
}

std::vector<int32_t> floodBelow(const Terrain& terrain, vec2 point, float level,
                                bool* reachesEdge) {
  std::vector<int32_t> cells;
  bool edge = false;
  int x = 0, z = 0;
  // The flood runs to its end even after touching the border, so the list is complete either way.
  if (startSample(terrain, point, x, z)) edge = flood(terrain, x, z, level, &cells, false);
  if (reachesEdge) *reachesEdge = edge;
  return cells;
}

TerrainChange setWaterLevel(Terrain& terrain, vec2 point, float level, bool* reachesEdge) {
  const std::vector<int32_t> cells = floodBelow(terrain, point, level, reachesEdge);
  if (cells.empty()) return {};
  float* water = terrain.mutableWater();
  ChangeBox box;
  for (const int32_t i : cells) {
    const int x = i % terrain.resX;
    const int z = i / terrain.resX;
    box.add(sampleX(terrain, x), sampleZ(terrain, z));
    for (int nz = std::max(z - 1, 0); nz <= std::min(z + 1, terrain.resZ - 1); ++nz)
      for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, terrain.resX - 1); ++nx)
        water[sampleIndex(terrain, nx, nz)] = level;
  }
  return box.change(terrain.cell);
}

// Bisects on whether a flood from the start touches the border. That works because a higher level
// floods everything a lower one did and perhaps more, so there is a single switch from held to
// spilling. Each probe is a new flood with its own marks, up to 24 for one call.
float basinRimLevel(const Terrain& terrain, vec2 point) {
  int x = 0, z = 0;
  if (!startSample(terrain, point, x, z)) return NAN;
  const float ground = groundAt(terrain, sampleIndex(terrain, x, z));
  float lo = ground + 0.01f;
  float hi = std::max(ground, terrain.maxHeight) + 1.0f;
  if (flood(terrain, x, z, lo, nullptr, true)) return NAN;
  if (!flood(terrain, x, z, hi, nullptr, true)) return hi;
  // From here lo holds and hi spills, and each step keeps it so while halving the gap; 40 m
  // shrinks to about 0.00001 m.
  for (int step = 0; step < 22; ++step) {
    const float mid = (lo + hi) / 2.0f;
    if (flood(terrain, x, z, mid, nullptr, true))
      hi = mid;
    else
      lo = mid;
  }
  // lo is the side known to hold, so filling to the result stays off the border.
  return lo;
}

}  // namespace tarvane
