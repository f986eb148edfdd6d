#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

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
// A trace whose bounds cover more grid cells than this (a road tens of
// kilometres across, or one far out) is paired with every other trace
// instead of filling the grid.
constexpr double kMaxTraceCells = 65536.0;
// Segment pairs tested directly, in order; above this the segments of the
// second road are put in a grid of their own first.
constexpr size_t kDirectTests = 4096;
// Cells of a pair's own grid are at least this wide (two sampling steps).
constexpr float kPairCell = 2.0f * kStep;

struct RoadTrace {
  uint32_t road = 0;
  std::vector<vec3> points;
  std::vector<float> s;
  float minX = 1e9f, minZ = 1e9f, maxX = -1e9f, maxZ = -1e9f;
};

struct Box {
  float minX, minZ, maxX, maxZ;
};

bool apart(float aMinX, float aMinZ, float aMaxX, float aMaxZ, const RoadTrace& b) {
  return aMinX > b.maxX || b.minX > aMaxX || aMinZ > b.maxZ || b.minZ > aMaxZ;
}

Box segmentBox(const RoadTrace& t, size_t i) {
  const vec3 p = t.points[i - 1], q = t.points[i];
  return {std::min(p.x, q.x), std::min(p.z, q.z), std::max(p.x, q.x), std::max(p.z, q.z)};
}

bool segmentApart(const RoadTrace& t, size_t i, const RoadTrace& other) {
  const Box b = segmentBox(t, i);
  return apart(b.minX, b.minZ, b.maxX, b.maxZ, other);
}

float cross2(float mx, float mz, float nx, float nz) { return mx * nz - mz * nx; }

bool shareNode(const Road* a, const Road* b) {
  return a->a == b->a || a->a == b->b || a->b == b->a || a->b == b->b;
}

// Samples every 4 m between the setbacks; a road longer than the step bound
// allows is sampled more coarsely, so no trace has more than
// kMaxRoadSteps + 1 points.
RoadTrace buildTrace(uint32_t id, const RoadGeo& geo) {
  RoadTrace t;
  t.road = id;
  const float end = geo.curve.length - geo.endSetback;
  const float span = end - geo.startSetback;
  const float step = span > kStep * float(kMaxRoadSteps) ? span / float(kMaxRoadSteps) : kStep;
  // Sized once: a long road's trace is hundreds of thousands of points.
  const double count = span > 0.0f ? std::ceil(double(span) / double(step)) + 2.0 : 2.0;
  const size_t most = size_t(std::min(count, double(kMaxRoadSteps) + 2.0));
  t.points.reserve(most);
  t.s.reserve(most);
  CurveWalk walk(geo.curve);
  for (float s = geo.startSetback;;) {
    const float cs = std::min(s, end);
    const vec3 p = walk.posAt(cs);
    t.points.push_back(p);
    t.s.push_back(cs);
    t.minX = std::min(t.minX, p.x);
    t.minZ = std::min(t.minZ, p.z);
    t.maxX = std::max(t.maxX, p.x);
    t.maxZ = std::max(t.maxZ, p.z);
    if (cs >= end || t.points.size() > size_t(kMaxRoadSteps)) break;
    // Far out a float step may not advance s: then the next sample is the end.
    s = s + step > s ? s + step : end;
  }
  return t;
}

// The grid cells of a plan box, as doubles so that far coordinates cannot
// overflow; false when they do not fit in 32 bits.
bool cellRange(const Box& b, double cell, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1) {
  const double lo = -2147483648.0, hi = 2147483647.0;
  const double x0 = std::floor(double(b.minX) / cell), x1 = std::floor(double(b.maxX) / cell);
  const double z0 = std::floor(double(b.minZ) / cell), z1 = std::floor(double(b.maxZ) / cell);
  if (!(x0 >= lo && x1 <= hi && z0 >= lo && z1 <= hi && x0 <= x1 && z0 <= z1)) return false;
  c0 = int32_t(x0), c1 = int32_t(x1), r0 = int32_t(z0), r1 = int32_t(z1);
  return true;
}

uint64_t cellKey(int32_t c, int32_t r) { return (uint64_t(uint32_t(c)) << 32) | uint32_t(r); }

struct Crossing {
  size_t i = 0;  // segment of a (from point i - 1 to point i)
  size_t j = 0;  // segment of b
  float t = 0.0f;
  float u = 0.0f;
};

// Counts segment tests, so that no pair of roads costs more than the step bound.
struct PairSearch {
  const RoadTrace& a;
  const RoadTrace& b;
  int64_t tests = 0;

  // True when segments i of a and j of b cross (ends included).
  bool test(size_t i, size_t j, Crossing& out) {
    ++tests;
    const vec3 P = a.points[i - 1], P1 = a.points[i];
    const vec3 Q = b.points[j - 1], Q1 = b.points[j];
    const float dax = P1.x - P.x, daz = P1.z - P.z;
    const float dbx = Q1.x - Q.x, dbz = Q1.z - Q.z;
    const float den = cross2(dax, daz, dbx, dbz);
    if (!(std::fabs(den) >= kParallel)) return false;
    const float qx = Q.x - P.x, qz = Q.z - P.z;
    const float t = cross2(qx, qz, dbx, dbz) / den;
    const float u = cross2(qx, qz, dax, daz) / den;
    if (!(t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f)) return false;
    out = {i, j, t, u};
    return true;
  }
  bool spent() const { return tests >= int64_t(kMaxRoadSteps); }

  // The first crossing in the order of a's segments, then b's. Segments
  // whose boxes cannot meet are never tested, which changes no answer.
  bool first(Crossing& out) {
    std::vector<size_t> is, js;
    for (size_t i = 1; i < a.points.size(); ++i)
      if (!segmentApart(a, i, b)) is.push_back(i);
    for (size_t j = 1; j < b.points.size(); ++j)
      if (!segmentApart(b, j, a)) js.push_back(j);
    if (is.empty() || js.empty()) return false;
    if (is.size() * js.size() <= kDirectTests) return inOrder(is, js, out);
    return throughGrid(is, js, out);
  }

  // Two crossing segments share a point, so their boxes share the cell of
  // that point: only b's segments in the cells of a's segment are tested.
  // The cells are as wide as the longest segment, so a box spans at most two.
  bool throughGrid(const std::vector<size_t>& is, const std::vector<size_t>& js, Crossing& out) {
    float longest = kPairCell;
    for (size_t i : is) {
      const Box x = segmentBox(a, i);
      longest = std::max({longest, x.maxX - x.minX, x.maxZ - x.minZ});
    }
    for (size_t j : js) {
      const Box x = segmentBox(b, j);
      longest = std::max({longest, x.maxX - x.minX, x.maxZ - x.minZ});
    }
    const double cell = double(longest);
    std::unordered_map<uint64_t, std::vector<size_t>> grid;
    int32_t c0, c1, r0, r1;
    for (size_t j : js) {
      if (!cellRange(segmentBox(b, j), cell, c0, c1, r0, r1)) return inOrder(is, js, out);
      for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r) grid[cellKey(c, r)].push_back(j);
    }
    std::vector<size_t> near;
    for (size_t i : is) {
      if (!cellRange(segmentBox(a, i), cell, c0, c1, r0, r1)) return inOrder(is, js, out);
      near.clear();
      for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r) {
          const auto found = grid.find(cellKey(c, r));
          if (found != grid.end())
            near.insert(near.end(), found->second.begin(), found->second.end());
        }
      std::sort(near.begin(), near.end());
      near.erase(std::unique(near.begin(), near.end()), near.end());
      for (size_t j : near) {
        if (spent()) return false;
        if (test(i, j, out)) return true;
      }
    }
    return false;
  }

  // Every segment pair in order, up to the bound.
  bool inOrder(const std::vector<size_t>& is, const std::vector<size_t>& js, Crossing& out) {
    for (size_t i : is)
      for (size_t j : js) {
        if (spent()) return false;
        if (test(i, j, out)) return true;
      }
    return false;
  }
};

// Reports one pair of roads that cross below the clearance, if they do.
void examinePair(const Network& network, const RoadTrace& a, const RoadTrace& b,
                 std::vector<Finding>& findings) {
  const uint32_t lo = std::min(a.road, b.road), hi = std::max(a.road, b.road);
  if (apart(a.minX, a.minZ, a.maxX, a.maxZ, b)) return;
  const Road* ra = network.findRoad(a.road);
  const Road* rb = network.findRoad(b.road);
  if (ra && rb && shareNode(ra, rb)) return;

  Crossing x;
  if (!PairSearch{a, b}.first(x)) return;
  const vec3 P = a.points[x.i - 1], P1 = a.points[x.i];
  const vec3 Q = b.points[x.j - 1], Q1 = b.points[x.j];
  const vec3 pa = P + (P1 - P) * x.t;
  const vec3 pb = Q + (Q1 - Q) * x.u;
  const float sa = a.s[x.i - 1] + (a.s[x.i] - a.s[x.i - 1]) * x.t;
  const float dh = std::fabs(pa.y - pb.y);
  const float c = dh - kRoadDepth;
  const vec3 mid = (pa + pb) * 0.5f;
  if (c >= kClearance) return;
  if (dh < kSameLevel) {
    Finding& f = addFinding(findings, 0, "crossing-no-junction",
                            validation::roadLabel(lo) + " and road " + std::to_string(hi) +
                                " cross without a junction: join them at a node, or lift one "
                                "over the other (4.5 m clearance).",
                            1, a.road, vec3(pa.x, pa.y + 1.0f, pa.z), -1, sa);
    f.fixes.push_back(
        makeFix(7, "Make a junction where they cross", a.road, b.road, -1, 0.0f, mid));
  } else {
    const uint32_t upper = pa.y > pb.y ? a.road : b.road;
    const uint32_t lower = pa.y > pb.y ? b.road : a.road;
    addFinding(findings, 0, "low-clearance",
               formatText("%s passes %.1f m over road %u: below the 4.5 m clearance "
                          "vehicles need.",
                          validation::roadLabel(upper).c_str(), double(c), lower),
               1, a.road, mid, -1, sa);
  }
}

// The traces of every road with geometry, in ascending road ids: the
// cache's own order would depend on edit history.
std::vector<RoadTrace> sortedTraces(const GeoCache& cache) {
  std::vector<uint32_t> ids;
  ids.reserve(cache.roads.size());
  for (const auto& entry : cache.roads) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  std::vector<RoadTrace> traces;
  for (uint32_t id : ids) {
    RoadTrace t = buildTrace(id, cache.roads.at(id));
    if (t.points.size() >= 2) traces.push_back(std::move(t));
  }
  return traces;
}

// The traces' cells: (cell, trace) pairs sorted by cell and then trace, so
// the cells come in key order, each listing its traces in order. Traces too
// wide for the grid are listed apart.
struct TraceGrid {
  struct Cells {
    int32_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
  };
  std::vector<Cells> cells;
  std::vector<std::pair<uint64_t, int32_t>> grid;
  std::vector<int32_t> wide;
  std::vector<char> isWide;

  explicit TraceGrid(const std::vector<RoadTrace>& traces)
      : cells(traces.size()), isWide(traces.size(), 0) {
    for (size_t i = 0; i < traces.size(); ++i) {
      const RoadTrace& t = traces[i];
      int32_t c0, c1, r0, r1;
      if (!cellRange({t.minX, t.minZ, t.maxX, t.maxZ}, kCell, c0, c1, r0, r1) ||
          (double(c1) - c0 + 1.0) * (double(r1) - r0 + 1.0) > kMaxTraceCells) {
        wide.push_back(int32_t(i));
        isWide[i] = 1;
        continue;
      }
      cells[i] = {c0, c1, r0, r1};
      for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r) grid.push_back({cellKey(c, r), int32_t(i)});
    }
    std::sort(grid.begin(), grid.end());
  }

  // Two traces in the grid are examined in the first cell, in key order,
  // that they share: the least key of the overlap of their cell ranges.
  uint64_t firstShared(size_t p, size_t q) const {
    const Cells& a = cells[p];
    const Cells& b = cells[q];
    return (uint64_t(leastUnsigned(std::max(a.c0, b.c0), std::min(a.c1, b.c1))) << 32) |
           leastUnsigned(std::max(a.r0, b.r0), std::min(a.r1, b.r1));
  }

 private:
  static uint32_t leastUnsigned(int32_t lo, int32_t hi) {
    if (lo <= 0 && hi >= 0) return 0;
    return uint32_t(lo);  // all negative: the most negative is the least
  }
};

bool touch(uint64_t x, uint64_t y) {
  const uint32_t xa = uint32_t(x >> 32), xb = uint32_t(x), ya = uint32_t(y >> 32), yb = uint32_t(y);
  return xa == ya || xa == yb || xb == ya || xb == yb;
}

// Visits the pairs of one cell's traces, [begin, end) of the grid, to
// examine there, in order. Roads that share a node are never examined. The traces
// are grouped by the nodes their roads join, so that a crowd of roads
// between the same nodes costs its groups, not its pairs; a road the map
// lacks is a group of its own.
struct CellPairs {
  const TraceGrid& grid;
  const std::vector<uint64_t>& joins;  // per trace: its road's two nodes
  const std::vector<char>& known;      // per trace: the map has its road
  std::unordered_map<uint64_t, size_t> groupOf;
  std::vector<std::vector<size_t>> groups;
  std::vector<uint64_t> groupJoins;
  std::vector<std::pair<size_t, size_t>> pairs;

  template <class Visit>
  void visit(size_t begin, size_t end, Visit&& examine) {
    const uint64_t key = grid.grid[begin].first;
    groupOf.clear();
    groups.clear();
    groupJoins.clear();
    pairs.clear();
    for (size_t p = begin; p < end; ++p) {
      const size_t i = size_t(grid.grid[p].second);
      size_t g = groups.size();
      if (known[i]) g = groupOf.emplace(joins[i], groups.size()).first->second;
      if (g == groups.size()) {
        groups.emplace_back();
        groupJoins.push_back(known[i] ? joins[i] : 0);
      }
      groups[g].push_back(i);
    }
    if (groups.size() == end - begin) {
      // Every road joins other nodes: the pairs in order, as they come.
      for (size_t p = begin; p < end; ++p)
        for (size_t q = p + 1; q < end; ++q) {
          const size_t i = size_t(grid.grid[p].second), j = size_t(grid.grid[q].second);
          if (grid.firstShared(i, j) == key) examine(i, j);
        }
      return;
    }
    // The pairs of groups that share no node, put back in order.
    for (size_t g = 0; g < groups.size(); ++g)
      for (size_t h = g + 1; h < groups.size(); ++h) {
        const bool both = known[groups[g][0]] && known[groups[h][0]];
        if (both && touch(groupJoins[g], groupJoins[h])) continue;
        for (size_t i : groups[g])
          for (size_t j : groups[h]) {
            const size_t lo = std::min(i, j), hi = std::max(i, j);
            if (grid.firstShared(lo, hi) == key) pairs.emplace_back(lo, hi);
          }
      }
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [i, j] : pairs) examine(i, j);
  }
};

}  // namespace

void checkCrossings(const Network& network, const GeoCache& cache, std::vector<Finding>& findings) {
  const std::vector<RoadTrace> traces = sortedTraces(cache);
  const TraceGrid grid(traces);

  std::vector<uint64_t> joins(traces.size());
  std::vector<char> known(traces.size(), 0);
  for (size_t i = 0; i < traces.size(); ++i)
    if (const Road* r = network.findRoad(traces[i].road)) {
      joins[i] = (uint64_t(std::min(r->a, r->b)) << 32) | std::max(r->a, r->b);
      known[i] = 1;
    }
  CellPairs cellPairs{grid, joins, known, {}, {}, {}, {}};
  for (size_t begin = 0; begin < grid.grid.size();) {
    size_t end = begin + 1;
    while (end < grid.grid.size() && grid.grid[end].first == grid.grid[begin].first) ++end;
    cellPairs.visit(begin, end, [&](size_t i, size_t j) {
      examinePair(network, traces[i], traces[j], findings);
    });
    begin = end;
  }
  // A wide trace meets every other; two wide ones meet once, when the
  // first of them comes round.
  for (int32_t w : grid.wide)
    for (size_t k = 0; k < traces.size(); ++k)
      if (k != size_t(w) && !(grid.isWide[k] && k < size_t(w)))
        examinePair(network, traces[std::min(size_t(w), k)], traces[std::max(size_t(w), k)],
                    findings);
}

}  // namespace tarvane
