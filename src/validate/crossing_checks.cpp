#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "geometry/geo_cache.h"
#include "geometry/road_mesh.h"
#include "model/network.h"
#include "validate/validator.h"

namespace tarvane {

namespace {

constexpr float kStep = 4.0f;
constexpr float kCell = 60.0f;
constexpr float kParallel = 1e-6f;
constexpr float kClearance = 4.5f;
constexpr float kSameLevel = 1.5f;

struct RoadTrace {
  uint32_t road = 0;
  std::vector<vec3> points;
  std::vector<float> s;
  float minX = 1e9f, minZ = 1e9f, maxX = -1e9f, maxZ = -1e9f;
};

bool apart(float aMinX, float aMinZ, float aMaxX, float aMaxZ, const RoadTrace& b) {
  return aMinX > b.maxX || b.minX > aMaxX || aMinZ > b.maxZ || b.minZ > aMaxZ;
}

float cross2(float mx, float mz, float nx, float nz) { return mx * nz - mz * nx; }

bool shareNode(const Road* a, const Road* b) {
  return a->a == b->a || a->a == b->b || a->b == b->a || a->b == b->b;
}

}  // namespace

void checkCrossings(const Network& network, const GeoCache& cache, std::vector<Finding>& findings) {
  // Ascending road ids: the cache's own order would depend on edit history.
  std::vector<uint32_t> ids;
  ids.reserve(cache.roads.size());
  for (const auto& entry : cache.roads) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());

  std::vector<RoadTrace> traces;
  for (uint32_t id : ids) {
    const RoadGeo& geo = cache.roads.at(id);
    RoadTrace t;
    t.road = id;
    const float end = geo.curve.length - geo.endSetback;
    for (float s = geo.startSetback;; s += kStep) {
      const float cs = std::min(s, end);
      const vec3 p = geo.curve.frameAt(cs).pos;
      t.points.push_back(p);
      t.s.push_back(cs);
      t.minX = std::min(t.minX, p.x);
      t.minZ = std::min(t.minZ, p.z);
      t.maxX = std::max(t.maxX, p.x);
      t.maxZ = std::max(t.maxZ, p.z);
      if (cs >= end) break;
    }
    if (t.points.size() >= 2) traces.push_back(std::move(t));
  }

  std::map<uint64_t, std::vector<int32_t>> grid;
  for (size_t i = 0; i < traces.size(); ++i) {
    const RoadTrace& t = traces[i];
    const int32_t c0 = int32_t(std::floor(t.minX / kCell)),
                  c1 = int32_t(std::floor(t.maxX / kCell));
    const int32_t r0 = int32_t(std::floor(t.minZ / kCell)),
                  r1 = int32_t(std::floor(t.maxZ / kCell));
    for (int32_t c = c0; c <= c1; ++c)
      for (int32_t r = r0; r <= r1; ++r)
        grid[(uint64_t(uint32_t(c)) << 32) | uint32_t(r)].push_back(int32_t(i));
  }

  std::set<uint64_t> examined;
  for (const auto& cell : grid) {
    const std::vector<int32_t>& list = cell.second;
    for (size_t p = 0; p < list.size(); ++p) {
      for (size_t q = p + 1; q < list.size(); ++q) {
        const RoadTrace& a = traces[size_t(list[p])];
        const RoadTrace& b = traces[size_t(list[q])];
        const uint32_t lo = std::min(a.road, b.road), hi = std::max(a.road, b.road);
        if (!examined.insert((uint64_t(lo) << 32) | hi).second) continue;
        if (apart(a.minX, a.minZ, a.maxX, a.maxZ, b)) continue;
        const Road* ra = network.findRoad(a.road);
        const Road* rb = network.findRoad(b.road);
        if (ra && rb && shareNode(ra, rb)) continue;

        bool found = false;
        for (size_t i = 1; i < a.points.size() && !found; ++i) {
          const vec3 P = a.points[i - 1], P1 = a.points[i];
          if (apart(std::min(P.x, P1.x), std::min(P.z, P1.z), std::max(P.x, P1.x),
                    std::max(P.z, P1.z), b))
            continue;
          const float dax = P1.x - P.x, daz = P1.z - P.z;
          for (size_t j = 1; j < b.points.size(); ++j) {
            const vec3 Q = b.points[j - 1], Q1 = b.points[j];
            const float dbx = Q1.x - Q.x, dbz = Q1.z - Q.z;
            const float den = cross2(dax, daz, dbx, dbz);
            if (std::fabs(den) < kParallel) continue;
            const float qx = Q.x - P.x, qz = Q.z - P.z;
            const float t = cross2(qx, qz, dbx, dbz) / den;
            const float u = cross2(qx, qz, dax, daz) / den;
            if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) continue;
            found = true;
            const vec3 pa = P + (P1 - P) * t;
            const vec3 pb = Q + (Q1 - Q) * u;
            const float sa = a.s[i - 1] + (a.s[i] - a.s[i - 1]) * t;
            const float dh = std::fabs(pa.y - pb.y);
            const float c = dh - kRoadDepth;
            const vec3 mid = (pa + pb) * 0.5f;
            if (c >= kClearance) break;
            if (dh < kSameLevel) {
              Finding& f = addFinding(
                  findings, 0, "crossing-no-junction",
                  validation::roadLabel(lo) + " and road " + std::to_string(hi) +
                      " cross without a junction: join them at a node, or lift one over the "
                      "other (4.5 m clearance).",
                  1, a.road, vec3(pa.x, pa.y + 1.0f, pa.z), -1, sa);
              f.fixes.push_back(
                  makeFix(7, "Make a junction where they cross", a.road, b.road, -1, 0.0f, mid));
            } else {
              const uint32_t upper = pa.y > pb.y ? a.road : b.road;
              const uint32_t lower = pa.y > pb.y ? b.road : a.road;
              addFinding(findings, 0, "low-clearance",
                         formatMessage("%s passes %.1f m over road %u: below the 4.5 m clearance "
                                       "vehicles need.",
                                       validation::roadLabel(upper).c_str(), double(c), lower),
                         1, a.road, mid, -1, sa);
            }
            break;
          }
        }
      }
    }
  }
}

}  // namespace tarvane
