#include "export/marking_entities.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "geometry/geo_cache.h"
#include "model/network.h"

namespace tarvane {

namespace {

constexpr float kLineStep = 2.0f;   // metres between line points
constexpr float kLineLift = 0.01f;  // paint sits this far above the lane surface

bool isLongitudinal(uint8_t kind) { return kind <= 2; }

// (A - O) x (P - O) in plan; <= 0 is a right turn or no turn at A.
float cross(const vec3& o, const vec3& a, const vec3& p) {
  return (a.x - o.x) * (p.z - o.z) - (a.z - o.z) * (p.x - o.x);
}

// The boundaries of one road at the points its lines pass, kept while that
// road's lines are made: the lines of a road step through the same s, and
// each needs all the boundaries there, so working them out again for every
// line grows with the lanes squared.
class RoadBounds {
 public:
  const std::vector<float>& at(const Road& road, float s) {
    // On a road of a few lanes, working them out again costs less than
    // keeping them.
    if (road.profile.lanes.size() < kKeepFromLanes) {
      road.profile.boundariesAt(s, spare_);
      return spare_;
    }
    if (road_ != &road) {
      road_ = &road;
      kept_.clear();
      floats_ = 0;
    }
    const uint32_t key = std::bit_cast<uint32_t>(s);  // exact, and a NaN finds itself
    const auto it = kept_.find(key);
    if (it != kept_.end()) return it->second;
    const size_t count = road.profile.lanes.size() + 1 + kEntryFloats;
    if (floats_ + count > kMaxKeptFloats) {
      road.profile.boundariesAt(s, spare_);
      return spare_;
    }
    floats_ += count;
    std::vector<float>& bounds = kept_[key];
    road.profile.boundariesAt(s, bounds);
    return bounds;
  }

 private:
  // 64 MB, a kilometre of the widest road; beyond, worked out afresh.
  static constexpr size_t kMaxKeptFloats = size_t(1) << 24;
  static constexpr size_t kEntryFloats = 16;  // the map's node and the vector, about
  static constexpr size_t kKeepFromLanes = 8;
  const Road* road_ = nullptr;
  std::unordered_map<uint32_t, std::vector<float>> kept_;  // by the bits of s
  size_t floats_ = 0;
  std::vector<float> spare_;
};

void buildLine(const Road& road, const RoadGeo& geo, MarkingEntity& e, RoadBounds& roadBounds) {
  const float s1 = e.s1;
  float s = e.s0;
  for (;;) {
    const CurveFrame f = geo.curve.frameAt(s);
    // The boundaries once for both (the lane is one of them).
    const std::vector<float>& bounds = roadBounds.at(road, s);
    const float t = bounds[size_t(e.lane)];
    const float h = road.profile.laneHeightIn(bounds, t - kLineLift) + kLineLift;
    vec3 p = f.pos + t * f.lateral;
    p.y += h;
    e.line.push_back(p);
    if (!(s < s1)) break;
    const float next = std::min(s + kLineStep, s1);
    if (!(next > s)) break;  // a step lost in float precision would never end
    s = next;
  }
}

}  // namespace

namespace {

// Scratch of the entities made one after another: their arrays keep their
// room from one to the next.
struct HullScratch {
  std::vector<vec3> sorted;
  std::vector<vec3> hull;
};

// groundHull into `out`. `corners` may hold the points with repeats left
// out (a mesh's triangles share vertices): a point equal in plan to the one
// kept last is dropped again at once, so the hull is the same; but for
// fewer than three corners the points themselves go in (copies of one
// point make a hull of two).
void groundHull(const std::vector<vec3>& points, const std::vector<vec3>& corners,
                HullScratch& scratch, std::vector<vec3>& out) {
  if (points.size() <= 2) {
    out.assign(points.begin(), points.end());
    return;
  }
  double sum = 0.0;
  for (const vec3& p : points) sum += double(p.y);
  const float mean = float(sum / double(points.size()));

  const std::vector<vec3>& input = corners.size() >= 3 ? corners : points;
  std::vector<vec3>& sorted = scratch.sorted;
  sorted.assign(input.begin(), input.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const vec3& a, const vec3& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
  std::vector<vec3>& hull = scratch.hull;
  hull.resize(sorted.size() * 2);
  size_t k = 0;
  for (const vec3& p : sorted) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0f) --k;
    hull[k++] = p;
  }
  for (size_t i = sorted.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], sorted[i]) <= 0.0f) --k;
    hull[k++] = sorted[i];
  }
  // The last point repeats the first.
  out.assign(hull.begin(), hull.begin() + std::ptrdiff_t(k - 1));
  for (vec3& p : out) p.y = mean;
}

}  // namespace

std::vector<vec3> groundHull(const std::vector<vec3>& points) {
  HullScratch scratch;
  std::vector<vec3> out;  // exact size: a map holds many outlines
  groundHull(points, points, scratch, out);
  return out;
}

namespace {

struct EntityScratch {
  std::vector<vec3> points;     // of each index in order
  std::vector<vec3> corners;    // of each vertex once
  std::vector<uint32_t> taken;  // by vertex: the last entity that took it
  uint32_t entity = 0;          // counts the entities made
  HullScratch hull;
  RoadBounds bounds;
};

// The entity of the mesh's tag i, made over e's fields with its arrays'
// room kept.
void buildMarkingEntity(const Network& network, const GeoCache& cache, const MeshData& mesh,
                        size_t i, MarkingEntity& e, EntityScratch& scratch) {
  {
    std::vector<vec3> line = std::move(e.line), outline = std::move(e.outline);
    const int32_t id = e.id;
    e = MarkingEntity();
    e.id = id;
    line.clear();
    outline.clear();
    e.line = std::move(line);
    e.outline = std::move(outline);
  }
  const auto& indices = mesh.paint.indices;
  const auto& vertices = mesh.paint.vertices;
  const MeshTag& tag = mesh.tags[i];
  e.kind = tag.kind;
  e.yellow = tag.yellow;
  e.pattern = tag.marking;
  e.turns = tag.turns;
  e.road = tag.road;
  e.node = tag.node;
  e.lane = tag.lane;
  e.s0 = tag.s0;
  e.s1 = tag.s1;
  e.width = tag.width;
  e.dash = tag.dash;
  e.gap = tag.gap;
  e.mesh = &mesh;
  e.tagIndex = int32_t(i);

  const Road* road = network.findRoad(e.road);
  const RoadGeo* geo = cache.findRoad(e.road);
  const bool line = isLongitudinal(e.kind) && road && geo && e.lane >= 0 &&
                    e.lane <= int32_t(road->profile.lanes.size());

  // A line needs the points' bounds alone.
  std::vector<vec3>& points = scratch.points;
  std::vector<vec3>& corners = scratch.corners;
  points.clear();
  corners.clear();
  if (scratch.taken.size() < vertices.size()) scratch.taken.resize(vertices.size(), 0);
  const uint32_t entity = ++scratch.entity;
  const size_t end = std::min<size_t>(tag.end, indices.size());
  for (size_t j = tag.first; j < end; ++j) {
    const uint32_t v = indices[j];
    if (v >= vertices.size()) continue;
    const vec3 p = vertices[v].pos;
    e.boundsMin = glm::min(e.boundsMin, p);
    e.boundsMax = glm::max(e.boundsMax, p);
    if (line) continue;
    points.push_back(p);
    if (scratch.taken[v] != entity) {
      scratch.taken[v] = entity;
      corners.push_back(p);
    }
  }

  if (line)
    buildLine(*road, *geo, e, scratch.bounds);
  else
    groundHull(points, corners, scratch.hull, e.outline);

  if (geo && isSymbolMarking(e.kind)) {
    const CurveFrame f = geo->curve.frameAt((e.s0 + e.s1) / 2.0f);
    const float a = tag.rotation * (kPi / 180.0f);
    const vec3 d = std::cos(a) * f.tangent + std::sin(a) * f.lateral;
    e.heading = std::atan2(-d.z, d.x) * kHeadingDegreesPerRadian;
  }
}

}  // namespace

void appendMarkingEntities(const Network& network, const GeoCache& cache, const MeshData& mesh,
                           std::vector<MarkingEntity>& list) {
  EntityScratch scratch;
  for (size_t i = 0; i < mesh.tags.size(); ++i) {
    MarkingEntity e;
    e.id = int32_t(list.size()) + 1;
    buildMarkingEntity(network, cache, mesh, i, e, scratch);
    list.push_back(std::move(e));
  }
}

namespace {

// The meshes of the map's paint in entity order: roads in ascending id,
// then junctions in ascending node id, then the free decals.
std::vector<const MeshData*> paintMeshes(const GeoCache& cache) {
  // The cache's maps have no order of their own; ids give one.
  std::vector<uint32_t> roads;
  roads.reserve(cache.roads.size());
  for (const auto& [id, geo] : cache.roads) roads.push_back(id);
  std::sort(roads.begin(), roads.end());
  std::vector<uint32_t> nodes;
  nodes.reserve(cache.junctions.size());
  for (const auto& [id, junction] : cache.junctions) nodes.push_back(id);
  std::sort(nodes.begin(), nodes.end());
  std::vector<const MeshData*> meshes;
  meshes.reserve(roads.size() + nodes.size() + 1);
  for (uint32_t id : roads) meshes.push_back(&cache.findRoad(id)->mesh);
  for (uint32_t id : nodes) meshes.push_back(&cache.findJunction(id)->mesh);
  meshes.push_back(&cache.decals);
  return meshes;
}

}  // namespace

std::vector<MarkingEntity> collectMarkingEntities(const Network& network, const GeoCache& cache) {
  std::vector<MarkingEntity> list;
  forEachMarkingEntity(network, cache, [&](MarkingEntity& e) { list.push_back(std::move(e)); });
  return list;
}

std::vector<MarkingSource> markingSources(const GeoCache& cache) {
  std::vector<MarkingSource> sources;
  const std::vector<const MeshData*> meshes = paintMeshes(cache);
  sources.reserve(meshes.size());
  int32_t id = 1;
  for (const MeshData* mesh : meshes) {
    sources.push_back({mesh, id});
    id += int32_t(mesh->tags.size());
  }
  return sources;
}

void forEachMarkingEntity(const Network& network, const GeoCache& cache,
                          const MarkingSource& source,
                          const std::function<void(MarkingEntity&)>& visit) {
  EntityScratch scratch;
  MarkingEntity e;  // its arrays' room serves the next (unless the visitor takes them)
  for (size_t i = 0; i < source.mesh->tags.size(); ++i) {
    e.id = source.firstId + int32_t(i);
    buildMarkingEntity(network, cache, *source.mesh, i, e, scratch);
    visit(e);
  }
}

void forEachMarkingEntity(const Network& network, const GeoCache& cache,
                          const std::function<void(MarkingEntity&)>& visit) {
  for (const MarkingSource& source : markingSources(cache))
    forEachMarkingEntity(network, cache, source, visit);
}

}  // namespace tarvane
