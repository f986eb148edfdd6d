/*
 * Places maps side by side on one plan and joins their terrain and roads where they meet. A map
 * point reaches the plan by quarter turns about the map's own origin, then by the map's offset;
 * boundsAt does this to the terrain grid, and the placing methods work on the resulting
 * rectangles. neighbours restates nearby maps in one map's own frame, and blendTerrainEdges undoes
 * that transform to look up a neighbour's height. blendMapEdges and addNewMap change terrain and
 * write the map file, and a failed write leaves the map list as it was. Plan points are vec2, so
 * their y holds z.
 */
#include "files/project_layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "files/map_file.h"
#include "geometry/terrain_gen.h"
#include "model/refusal.h"

namespace tarvane {

namespace {

// Maps touching within this much do not overlap.
constexpr float kOverlapSlack = 0.01f;
// A neighbour's grid is read this far beyond its edge.
constexpr float kBlendReach = 0.25f;

// R^q(p) with R(x, z) = (-z, x).
vec2 turned(vec2 p, int32_t q) {
  // Masking with 3 also makes negative turns work: -1 & 3 is 3, so turned(v, -q) undoes turned(v,
  // q). neighbours and blendTerrainEdges rely on this to go back from one frame to another.
  switch (q & 3) {
    case 1:
      return {-p.y, p.x};
    case 2:
      return {-p.x, -p.y};
    case 3:
      return {p.y, -p.x};
    default:
      return p;
  }
}

// The -1 that addNewMap returns on failure is refused here like an index past the end, so the
// methods that take an index leave the maps alone when handed it.
bool validIndex(const std::vector<ProjectMap>& maps, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < maps.size();
}

PlanRect boundsOf(const ProjectMap& m) { return m.boundsAt(m.offset, m.rotation); }

vec2 centre(const PlanRect& r) { return {(r.minX + r.maxX) * 0.5f, (r.minZ + r.maxZ) * 0.5f}; }

// More than the slack along both axes.
bool overlap(const PlanRect& a, const PlanRect& b) {
  // With a map ending at x = 100, one starting at 100 or at 99.995 only touches it, while one
  // starting at 99.9 overlaps, since 99.9 < 99.99.
  return b.minX < a.maxX - kOverlapSlack && a.minX < b.maxX - kOverlapSlack &&
         b.minZ < a.maxZ - kOverlapSlack && a.minZ < b.maxZ - kOverlapSlack;
}

// Edges count as inside. freeArea therefore refuses a point on a map's border, yet accepts a cut
// whose new edge runs exactly through the point.
bool holds(const PlanRect& r, vec2 p) {
  return r.minX <= p.x && p.x <= r.maxX && r.minZ <= p.y && p.y <= r.maxZ;
}

float area(const PlanRect& r) { return (r.maxX - r.minX) * (r.maxZ - r.minZ); }

// The order x0, x1, z0, z1 differs from PlanRect's minX, minZ, maxX, maxZ, so neither can be
// initialised from the other's fields in sequence.
struct GridEdges {
  float x0, x1, z0, z1;
};

GridEdges gridEdges(const Terrain& t) {
  // A row of resX samples spans resX - 1 cells: 101 samples at a cell of 2 cover 200, not 202.
  return {t.originX, t.originX + float(t.resX - 1) * t.cell, t.originZ,
          t.originZ + float(t.resZ - 1) * t.cell};
}

// The nearest of the edges low x, high x, low z, high z (the first of equal
// distances) and the distance to it.
int32_t nearestEdge(const GridEdges& g, float x, float z, float& dist) {
  // Absolute values give a point slightly outside the grid a small positive distance too. The
  // order of the four is relied on elsewhere: edgeRoadEnds indexes kSides with the result, and
  // blendTerrainEdges picks the edge point by it.
  const float d[4] = {std::fabs(x - g.x0), std::fabs(g.x1 - x), std::fabs(z - g.z0),
                      std::fabs(g.z1 - z)};
  int32_t best = 0;
  for (int32_t e = 1; e < 4; ++e)
    if (d[e] < d[best]) best = e;
  dist = d[best];
  return best;
}

}  // namespace

// ---- Bounds ------------------------------------------------------------------

PlanRect ProjectMap::localBounds() const {
  if (!network) return {};
  const GridEdges g = gridEdges(network->terrain);
  return {g.x0, g.z0, g.x1, g.z1};
}

vec2 rotateQuarterTurns(vec2 v, int32_t turns) { return turned(v, turns); }

vec3 ProjectNeighbour::toMapFrame(vec3 p) const {
  // The turn comes before the shift, and neighbours computes the offset for exactly this order.
  // Height passes through unchanged.
  const vec2 plan = turned(vec2(p.x, p.z), rotation) + offset;
  return {plan.x, p.y, plan.y};
}

PlanRect ProjectMap::boundsAt(vec2 at, int32_t turns) const {
  // A map without a network shrinks to a point at its offset, so it still counts in the project's
  // bounds.
  if (!network) return {at.x, at.y, at.x, at.y};
  const PlanRect local = localBounds();
  // Quarter turns keep the rectangle aligned to the axes, so two opposite corners are enough once
  // min and max sort them again. One turn takes (-50, -20) and (50, 20) to (20, -50) and (-20,
  // 50), which gives x from -20 to 20 and z from -50 to 50.
  const vec2 a = turned({local.minX, local.minZ}, turns) + at;
  const vec2 b = turned({local.maxX, local.maxZ}, turns) + at;
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

PlanRect Project::bounds() const {
  if (maps.empty()) return {};
  // Starting from the first map rather than from zeros keeps the plan's origin out of the result
  // when no map reaches it.
  PlanRect all = boundsOf(maps[0]);
  for (const ProjectMap& map : maps) {
    const PlanRect r = boundsOf(map);
    all.minX = std::min(all.minX, r.minX);
    all.minZ = std::min(all.minZ, r.minZ);
    all.maxX = std::max(all.maxX, r.maxX);
    all.maxZ = std::max(all.maxZ, r.maxZ);
  }
  return all;
}

float rectDistance(const PlanRect& r, vec2 p) {
  // At most one of the two differences per axis is positive. For a rectangle from 0 to 10 on both
  // axes, the point (13, 14) gives dx 3, dz 4 and distance 5.
  const float dx = std::max({0.0f, p.x - r.maxX, r.minX - p.x});
  const float dz = std::max({0.0f, p.y - r.maxZ, r.minZ - p.y});
  return std::sqrt(dx * dx + dz * dz);
}

// ---- Placing maps --------------------------------------------------------------

bool Project::overlapsOther(int32_t i) const {
  if (!validIndex(maps, i)) return false;
  const PlanRect a = boundsOf(maps[size_t(i)]);
  for (size_t k = 0; k < maps.size(); ++k)
    if (k != size_t(i) && overlap(a, boundsOf(maps[k]))) return true;
  return false;
}

PlanRect Project::freeArea(vec2 p, vec2 size) const {
  // Starts at the wanted size centred on p and is cut back for one map after another. It only
  // shrinks, so a map once cleared stays clear. An empty rectangle is returned when p lies in a
  // map or no cut leaves a usable area.
  PlanRect r{p.x - size.x * 0.5f, p.y - size.y * 0.5f, p.x + size.x * 0.5f, p.y + size.y * 0.5f};
  std::vector<std::pair<float, PlanRect>> others;
  for (const ProjectMap& m : maps) {
    const PlanRect b = boundsOf(m);
    others.emplace_back(rectDistance(b, p), b);
  }
  // Nearest first; equal distances keep list order (any order would do).
  std::stable_sort(others.begin(), others.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [distance, k] : others) {
    if (holds(k, p)) return {};
    if (!overlap(r, k)) continue;
    PlanRect cuts[4];
    bool usable[4] = {false, false, false, false};
    // A side may be cut only if the map lies wholly beyond p on that axis; up to two of the four
    // cuts can apply, when the map sits diagonally from p.
    if (k.minX >= p.x) {
      cuts[0] = r;
      cuts[0].maxX = std::min(k.minX, r.maxX);
      usable[0] = true;
    }
    if (k.maxX <= p.x) {
      cuts[1] = r;
      cuts[1].minX = std::max(k.maxX, r.minX);
      usable[1] = true;
    }
    if (k.minZ >= p.y) {
      cuts[2] = r;
      cuts[2].maxZ = std::min(k.minZ, r.maxZ);
      usable[2] = true;
    }
    if (k.maxZ <= p.y) {
      cuts[3] = r;
      cuts[3].minZ = std::max(k.maxZ, r.minZ);
      usable[3] = true;
    }
    int32_t best = -1;
    for (int32_t c = 0; c < 4; ++c) {
      const PlanRect& cut = cuts[c];
      if (!usable[c] || !(cut.maxX > cut.minX && cut.maxZ > cut.minZ) || !holds(cut, p)) continue;
      // The largest cut wins, the earlier one on a tie. With p at the origin and r from -50 to 50
      // both ways, a map starting at x = 20 and z = 30 leaves 70 * 100 = 7000 or 100 * 80 = 8000,
      // so r is cut at z = 30.
      if (best < 0 || area(cut) > area(cuts[best])) best = c;
    }
    if (best < 0) return {};
    r = cuts[best];
  }
  return r;
}

vec2 Project::nextMapOffset(vec2 size) const {
  if (maps.empty()) return {-size.x * 0.5f, -size.y * 0.5f};
  // The highest x and the lowest z may come from different maps. A rectangle whose low corner is
  // put at this point lies beyond them all in x.
  vec2 corner = {boundsOf(maps[0]).maxX, boundsOf(maps[0]).minZ};
  for (const ProjectMap& m : maps) {
    const PlanRect b = boundsOf(m);
    corner.x = std::max(corner.x, b.maxX);
    corner.y = std::min(corner.y, b.minZ);
  }
  return corner;
}

vec2 Project::snapOffset(int32_t i, vec2 o, float d) const {
  if (!validIndex(maps, i)) return o;
  const ProjectMap& m = maps[size_t(i)];
  const PlanRect r = m.boundsAt(o, m.rotation);
  // Starting above d marks that nothing is found yet. The two axes are settled separately, so x
  // may snap to one map and z to another.
  float bestX = d + 1.0f, bestZ = d + 1.0f;
  vec2 shift(0.0f);
  auto closer = [d](float v, float& best, float& out) {
    if (std::fabs(v) < d && std::fabs(v) < std::fabs(best)) best = out = v;
  };
  for (size_t k = 0; k < maps.size(); ++k) {
    if (k == size_t(i)) continue;
    const PlanRect K = boundsOf(maps[k]);
    // An x edge attracts only if the maps also come within d of each other along z; otherwise a
    // map far up the plan would pull this one. With d = 5, an edge at 97 near one at 100 gives a
    // shift of 3.
    if (r.minZ < K.maxZ + d && r.maxZ + d > K.minZ)
      for (float e : {r.minX, r.maxX})
        for (float f : {K.minX, K.maxX}) closer(f - e, bestX, shift.x);
    if (r.minX < K.maxX + d && r.maxX + d > K.minX)
      for (float e : {r.minZ, r.maxZ})
        for (float f : {K.minZ, K.maxZ}) closer(f - e, bestZ, shift.y);
  }
  return o + shift;
}

void Project::turnMap(int32_t i, bool forward) {
  if (!validIndex(maps, i)) return;
  ProjectMap& m = maps[size_t(i)];
  const PlanRect before = boundsOf(m);
  m.rotation = (m.rotation + (forward ? 1 : -1)) & 3;
  const PlanRect after = boundsOf(m);
  // The turn is about the map's local origin, which need not be the middle of its grid, so the
  // centre can wander. Bounds move one to one with the offset, so a single correction puts the
  // centre back.
  m.offset += centre(before) - centre(after);
}

std::vector<ProjectNeighbour> Project::neighbours(int32_t i, float margin) const {
  std::vector<ProjectNeighbour> out;
  if (!validIndex(maps, i)) return out;
  const ProjectMap& self = maps[size_t(i)];
  // Results are in this map's frame. If both maps have rotation 1 and the other lies at plan
  // offset (0, 100) from this one, its relative rotation is 0 and its offset (100, 0): it sits on
  // the high x side.
  const PlanRect a = boundsOf(self);
  for (size_t k = 0; k < maps.size(); ++k) {
    const ProjectMap& m = maps[k];
    if (k == size_t(i) || !m.network) continue;
    const PlanRect b = boundsOf(m);
    // The slack applies here too, so maps that merely touch are found only with a margin above
    // 0.01.
    if (a.maxX + margin - kOverlapSlack > b.minX && a.minX - margin < b.maxX - kOverlapSlack &&
        a.maxZ + margin - kOverlapSlack > b.minZ && a.minZ - margin < b.maxZ - kOverlapSlack)
      out.push_back({m.file, m.name, m.network, (m.rotation - self.rotation) & 3,
                     turned(m.offset - self.offset, -self.rotation)});
  }
  return out;
}

// ---- Joining maps ----------------------------------------------------------------

std::vector<EdgeRoadEnd> edgeRoadEnds(const Network& net, float tol) {
  std::unordered_map<uint32_t, int32_t> ends;
  std::unordered_map<uint32_t, const Road*> lastRoad;
  for (const Road& r : net.roads) {
    // A road that starts and ends at the same node counts twice there, so such a loop is not a
    // dead end. For a count of one, lastRoad holds the only road at the node.
    ends[r.a] += 1;
    ends[r.b] += 1;
    lastRoad[r.a] = &r;
    lastRoad[r.b] = &r;
  }
  const Terrain& t = net.terrain;
  const GridEdges g = gridEdges(t);
  static const vec2 kSides[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  std::vector<EdgeRoadEnd> out;
  for (const Node& n : net.nodes) {
    const auto count = ends.find(n.id);
    if (count == ends.end() || count->second != 1) continue;
    if (!t.nearEdge({n.pos.x, n.pos.z}, tol)) continue;
    const Road& road = *lastRoad.at(n.id);
    float dist = 0.0f;
    EdgeRoadEnd e;
    e.node = n.id;
    e.road = road.id;
    e.atStart = road.a == n.id ? 1 : 0;
    e.position = n.pos;
    e.side = kSides[nearestEdge(g, n.pos.x, n.pos.z, dist)];
    e.profile = road.profile;
    e.bindWorld = n.bindWorld;
    e.bindNode = n.bindNode;
    out.push_back(std::move(e));
  }
  return out;
}

TerrainChange blendTerrainEdges(Terrain& t, const std::vector<ProjectNeighbour>& neighbours,
                                float w) {
  TerrainChange change;
  // Written as !(w > 0) so that NaN is turned away as well; dist / w below needs a positive w.
  if (neighbours.empty() || !(w > 0.0f)) return change;
  const GridEdges g = gridEdges(t);
  // The writable copy is taken at the first real change, so a blend that
  // moves nothing leaves shared or absent heights alone.
  const float* read = t.heights.data();
  float* write = nullptr;
  for (int32_t row = 0; row < t.resZ; ++row) {
    const float z = t.originZ + float(row) * t.cell;
    for (int32_t col = 0; col < t.resX; ++col) {
      const float x = t.originX + float(col) * t.cell;
      float dist = 0.0f;
      const int32_t edge = nearestEdge(g, x, z, dist);
      if (!(dist <= w)) continue;
      const vec2 onEdge = edge == 0   ? vec2(g.x0, z)
                          : edge == 1 ? vec2(g.x1, z)
                          : edge == 2 ? vec2(x, g.z0)
                                      : vec2(x, g.z1);
      for (const ProjectNeighbour& nb : neighbours) {
        if (!nb.network) continue;
        const Terrain& other = nb.network->terrain;
        // The inverse of toMapFrame: the offset comes off first, then the turn is undone.
        const vec2 p = turned(onEdge - nb.offset, -nb.rotation);
        if (!other.contains(p.x, p.y, kBlendReach)) continue;
        const GridEdges og = gridEdges(other);
        const float hN =
            other.heightAt(std::clamp(p.x, og.x0, og.x1), std::clamp(p.y, og.z0, og.z1));
        const size_t index = size_t(row) * size_t(t.resX) + size_t(col);
        const float h = write ? write[index] : read ? read[index] : 0.0f;
        // Going inward, f falls from 1 on the edge to 0 at w. At a quarter of w, f is 0.75 and the
        // weight 1.5 * 0.5625 = 0.84375.
        const float f = 1.0f - dist / w;
        const float weight = (3.0f - 2.0f * f) * f * f;
        // On the edge the neighbour's height exactly, not h + (hN - h).
        const float blended = weight >= 1.0f ? hN : h + weight * (hN - h);
        if (blended != h) {
          if (!write) {
            write = t.mutableHeights();
            read = write;
          }
          write[index] = blended;
          t.minHeight = std::min(t.minHeight, blended);
          t.maxHeight = std::max(t.maxHeight, blended);
          if (!change.changed) {
            change = {true, x, z, x, z};
          } else {
            change.x0 = std::min(change.x0, x);
            change.z0 = std::min(change.z0, z);
            change.x1 = std::max(change.x1, x);
            change.z1 = std::max(change.z1, z);
          }
        }
        break;  // the first neighbour that holds the edge point decides
      }
    }
  }
  return change;
}

bool Project::blendMapEdges(int32_t i, float width, std::string* error) {
  if (!validIndex(maps, i) || !maps[size_t(i)].network) return false;
  ProjectMap& m = maps[size_t(i)];
  const std::vector<ProjectNeighbour> near = neighbours(i, width);
  if (near.empty()) return false;
  // Works on a copy, so the network now in the map stays as it was until the file has been
  // written. A false result without a message means there was nothing to change.
  auto copy = std::make_shared<Network>(*m.network);
  if (!blendTerrainEdges(copy->terrain, near, width).changed) return false;
  if (!mapFileInsideFolder(folder, m.file)) {
    setError(error, "map " + m.file + ": not a file in the project folder");
    return false;
  }
  if (!saveMapFile(*copy, mapPath(m), error)) return false;
  m.network = std::move(copy);
  return true;
}

int32_t Project::addNewMap(const std::string& mapName, const PlanRect& area, std::string* error,
                           int32_t preset, int32_t seed, bool blend, float blendWidth) {
  if (!std::isfinite(area.minX) || !std::isfinite(area.minZ) || !std::isfinite(area.maxX) ||
      !std::isfinite(area.maxZ)) {
    setError(error, "the area of a new map must be finite");
    return -1;
  }
  ProjectMap m;
  m.name = mapName;
  m.file = uniqueMapFileName(mapName);

  auto net = std::make_shared<Network>();
  Terrain& t = net->terrain;
  const float c = t.cell;
  // At least four cells each way, which also covers an area whose corners are swapped, since its
  // difference is negative.
  const float width = std::max(area.maxX - area.minX, 4.0f * c);
  const float depth = std::max(area.maxZ - area.minZ, 4.0f * c);
  t.originX = -width / 2.0f;
  t.originZ = -depth / 2.0f;
  t.resize(width, depth);
  // An area beyond the most samples a map file holds gets the largest grid,
  // still centred on the local origin, from the area's corner.
  if (float(t.resX - 1) * c < width - 0.5f * c) t.originX = -float(t.resX - 1) * c / 2.0f;
  if (float(t.resZ - 1) * c < depth - 0.5f * c) t.originZ = -float(t.resZ - 1) * c / 2.0f;
  generateTerrain(t, preset, seed);

  // Puts the grid's low corner on the area's: for x from 100 to 300 the origin is -100 and the
  // offset 200. It has to follow the origin corrections above.
  m.offset = vec2(area.minX - t.originX, area.minZ - t.originZ);
  m.network = net;
  // The map joins the list before blending because neighbours looks it up by index. The terrain
  // reference stays good, since the network is shared with net, and a failed write takes the map
  // out again.
  maps.push_back(std::move(m));
  const int32_t index = static_cast<int32_t>(maps.size()) - 1;

  if (blend) blendTerrainEdges(t, neighbours(index, blendWidth), blendWidth);

  if (!saveMapFile(*net, mapPath(maps.back()), error)) {
    maps.pop_back();
    return -1;
  }
  save(error);
  return index;
}

Profile boundEndProfile(const EdgeRoadEnd& end, bool startsHere) {
  // If the bound road arrives at the node and the new one starts there, they run on in one
  // direction and the profile is kept as it is.
  Profile p = end.profile;
  // Both roads leave the node, or both arrive: they run opposite ways.
  if (startsHere == (end.atStart != 0)) p.reverse();
  return p;
}

}  // namespace tarvane
