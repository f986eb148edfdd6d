#include "geometry/lane_graph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <glm/geometric.hpp>
#include <limits>
#include <mutex>

#include "model/enums.h"
#include "model/plan_geometry.h"

namespace tarvane {

namespace {

constexpr float kMinStep = 0.2f;           // lane points at least this far apart
constexpr float kEdgeSlack = 0.3f;         // a point this far off a road still lies on it
constexpr float kMaxHeightGap = 1.5f;      // above or below a road surface
constexpr float kMinLocateLane = 0.05f;    // narrower lanes hold no point
constexpr float kJunctionHeight = 3.0f;    // a junction holds points this near its node's height
constexpr float kMinStepLane = 0.3f;       // narrower lanes lead nowhere across a split
constexpr float kSplitAlign = 1.2f;        // lane centres line up across a split
constexpr float kMinChangeWidth = 2.0f;    // a lane narrower than this cannot be changed into
constexpr float kGoalSlack = 0.5f;         // a target this far behind still counts as ahead
constexpr float kLaneChangeReach = 20.0f;  // the change point lies at most this far ahead
constexpr float kLaneChangeCost = 25.0f;
constexpr float kEarlyChangeCost = 100.0f;  // on top, fading out over the first 1500
constexpr float kEarlyChangeSpan = 1500.0f;
constexpr float kTurnCost = 5.0f;
constexpr float kUTurnCost = 40.0f;
constexpr float kChangeGap = 45.0f;   // between the lane changes of one stretch
constexpr float kLastChange = 30.0f;  // the last change before the stretch's end
constexpr int32_t kMaxExpanded = 200000;

const char* const kNoLegalWay =
    "no legal way: the lane directions or the turns allowed at the junctions do not lead there";

float polylineLength(const std::vector<vec3>& curve) {
  float length = 0.0f;
  for (size_t i = 1; i < curve.size(); ++i) length += glm::length(curve[i] - curve[i - 1]);
  return length;
}

float turnPenalty(uint8_t turn) {
  if (turn == TurnStraight) return 0.0f;
  return turn == TurnU ? kUTurnCost : kTurnCost;
}

}  // namespace

// ---- Tables graphs share ------------------------------------------------

// The least costs in the bound graph from every dense state to one.
struct LaneTablesTarget {
  int64_t state = -1;
  float bound = 0.0f;       // costs the searches to it may reach
  std::vector<float> dist;  // per dense state; infinite: no way
};

struct LaneTables {
  // The map state they were built for.
  LaneMapStamp stamp;
  uint64_t content = 0;  // mapContent
  // Shared tables only: each node's connections in force by the node's
  // position, published once by whichever graph works them out first.
  struct Lists {
    std::vector<LaneConnection> list;
    std::vector<float> lengths;
  };
  std::vector<std::atomic<const Lists*>> lists;
  // The bound graph, built under `building` once the plain searches have
  // expanded a good part of the map, read-only once `ready`: every dense
  // state entered at the start of its drivable range, its edges reversed
  // (each state's arriving edges from backFirst[state]), weighing what the
  // search adds along them (lane changes at least).
  std::mutex building;
  std::atomic<int64_t> plainExpanded{0};
  std::atomic<bool> ready{false};
  bool usable = false;   // every step leads to a dense state
  size_t offerable = 0;  // dense states some edge leads to
  std::vector<uint32_t> backFirst;
  std::vector<std::pair<int32_t, float>> back;
  // The least costs to a few targets, the latest last, and the targets
  // asked for lately: a table costs about one plain search, so a target
  // gets one when it is asked for again.
  using Target = LaneTablesTarget;
  std::mutex targetsMutex;
  std::vector<std::shared_ptr<const Target>> targets;
  std::vector<int64_t> asked;
  // Shared tables only: the route index of the map, built under indexMutex
  // by the first graph that asks.
  std::mutex indexMutex;
  std::shared_ptr<const LaneGraph::RouteIndex> index;

  LaneTables() = default;
  LaneTables(const LaneTables&) = delete;
  LaneTables& operator=(const LaneTables&) = delete;
  ~LaneTables() {
    for (std::atomic<const Lists*>& l : lists) delete l.load();
  }
  bool sameMap(const LaneTables& o) const { return stamp == o.stamp && content == o.content; }
};

namespace {

constexpr size_t kSharedMaps = 2;  // a large map's lists run to tens of megabytes
constexpr size_t kTargets = 8;     // kept per map
constexpr size_t kAsked = 64;      // targets remembered as asked for

void mix(uint64_t& h, uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
void mixFloat(uint64_t& h, float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  mix(h, bits);
}

// What the connections read of the map besides the geometry cache, which
// marks its own changes by its generation: topology, lanes, node rules.
uint64_t mapContent(const Network& net) {
  uint64_t h = 0x51ed27f0u;
  for (const Road& r : net.roads) {
    mix(h, r.id);
    mix(h, r.a);
    mix(h, r.b);
    for (const vec3& c : r.ctrl) {
      mixFloat(h, c.x);
      mixFloat(h, c.y);
      mixFloat(h, c.z);
    }
    mixFloat(h, r.offA);
    mixFloat(h, r.offB);
    const Profile& p = r.profile;
    for (const ProfileLane& l : p.lanes) {
      mix(h, uint64_t(uint32_t(l.type)));
      mix(h, uint64_t(uint32_t(l.dir)));
      mixFloat(h, l.width);
      mixFloat(h, l.height);
      mix(h, l.turns);
    }
    for (int32_t m : p.marks) mix(h, uint64_t(uint32_t(m)));
    mixFloat(h, p.offset);
    mix(h, uint64_t(uint32_t(p.pin)));
    for (const std::vector<WidthPoint>& b : p.shape)
      for (const WidthPoint& w : b) {
        mixFloat(h, w.s);
        mixFloat(h, w.offset);
        mix(h, w.shape);
      }
    for (const std::vector<MarkSpan>& b : p.spans)
      for (const MarkSpan& m : b) {
        mixFloat(h, m.s0);
        mixFloat(h, m.s1);
        mix(h, uint64_t(uint32_t(m.mark)));
      }
  }
  for (const Node& n : net.nodes) {
    mix(h, n.id);
    mixFloat(h, n.pos.x);
    mixFloat(h, n.pos.y);
    mixFloat(h, n.pos.z);
    mixFloat(h, n.cornerRadius);
    mix(h, uint64_t(uint32_t(n.control)));
    mixFloat(h, n.roundaboutRadius);
    mix(h, n.split ? 1u : 0u);
    mix(h, n.trunk);
    mix(h, n.manualLinks ? 1u : 0u);
    for (const auto& [from, to] : n.banned) {
      mix(h, from);
      mix(h, to);
    }
    for (const LaneLink& l : n.links) {
      mix(h, l.fromRoad);
      mix(h, l.toRoad);
      mix(h, uint64_t(uint32_t(l.fromLane)));
      mix(h, uint64_t(uint32_t(l.toLane)));
    }
  }
  return h;
}

}  // namespace

// ---- Leg search working set ---------------------------------------------

uint64_t LegSearch::key(const LaneState& state) {
  const uint64_t lane = uint64_t(int64_t(state.lane) + 1);
  return ((lane ^ (uint64_t(state.road) << 18)) << 2) ^ (state.dir > 0 ? 1u : 0u);
}

void LegSearch::reset(size_t states) {
  for (const SearchNode& n : nodes)
    if (n.dense >= 0) dense[size_t(n.dense)] = 0;
  nodes.clear();
  if (!index.empty()) index.clear();
  for (uint64_t f = filled; f; f &= f - 1) buckets[size_t(__builtin_ctzll(f)) + 1].clear();
  buckets[0].clear();
  filled = 0;
  last = 0;
  queued = 0;
  side.clear();
  if (dense.size() < states) dense.resize(states, 0);
}

namespace {

// A search node for a state seen for the first time.
SearchNode freshSearchNode(const LaneState& state, int32_t slot, int32_t ahead, int32_t dense) {
  SearchNode n;
  n.road = state.road;
  n.lane = state.lane;
  n.dir = state.dir;
  n.slot = slot;
  n.ahead = ahead;
  n.dense = dense;
  return n;
}

// What a node takes from the offer it keeps.
void takeOffer(SearchNode& n, float s, float cost, int32_t parent, uint8_t laneChange, uint8_t turn,
               uint32_t node, const std::vector<vec3>* curve) {
  n.s = s;
  n.cost = cost;
  n.parent = parent;
  n.laneChange = laneChange;
  n.turn = turn;
  n.node = node;
  n.curve = curve;
}

}  // namespace

void LegSearch::offer(const LaneState& state, float s, float cost, int32_t parent,
                      uint8_t laneChange, uint8_t turn, uint32_t node,
                      const std::vector<vec3>* curve, int64_t denseId, int32_t slot,
                      int32_t ahead) {
  int32_t at = int32_t(nodes.size());
  bool added = false;
  if (denseId >= 0 && size_t(denseId) < dense.size()) {
    int32_t& mark = dense[size_t(denseId)];
    if (mark == 0) {
      mark = at + 1;
      added = true;
    } else {
      at = mark - 1;
    }
  } else {
    const auto [it, fresh] = index.try_emplace(key(state), at);
    at = it->second;
    added = fresh;
  }
  if (added) {
    const bool numbered = denseId >= 0 && size_t(denseId) < dense.size();
    nodes.push_back(freshSearchNode(state, slot, ahead, numbered ? int32_t(denseId) : -1));
  }
  SearchNode& n = nodes[size_t(at)];
  if (n.closed || n.cost <= cost) return;
  takeOffer(n, s, cost, parent, laneChange, turn, node, curve);
  push(HeapEntry{cost, at, 0});
}

uint64_t LegSearch::heapKey(HeapEntry entry) {
  const float cost = entry.cost == 0.0f ? 0.0f : entry.cost;
  uint32_t bits = 0;
  std::memcpy(&bits, &cost, sizeof bits);
  // Floats in the order of unsigned numbers: negatives reversed below the rest.
  bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  return (uint64_t(bits) << 32) | (uint64_t(entry.goal ? 0u : 1u) << 31) |
         (uint32_t(entry.node) & 0x7fffffffu);
}

namespace {

// The bucket of a key no smaller than `last`.
size_t radixBucket(uint64_t key, uint64_t last) {
  return key == last ? 0 : size_t(64 - __builtin_clzll(key ^ last));
}

HeapEntry unpackKey(uint64_t key) {
  uint32_t bits = uint32_t(key >> 32);
  bits = (bits & 0x80000000u) ? (bits & 0x7fffffffu) : ~bits;
  HeapEntry top;
  std::memcpy(&top.cost, &bits, sizeof bits);
  top.goal = (key >> 31) & 1u ? 0 : 1;
  top.node = int32_t(key & 0x7fffffffu);
  return top;
}

}  // namespace

void LegSearch::push(HeapEntry entry) {
  const uint64_t key = heapKey(entry);
  if (key < last) {
    side.push_back(key);
    std::push_heap(side.begin(), side.end(), std::greater<uint64_t>{});
    return;
  }
  const size_t b = radixBucket(key, last);
  buckets[b].push_back(key);
  if (b) filled |= uint64_t(1) << (b - 1);
  ++queued;
}

// Every key of the first filled bucket moves to a lower one.
bool LegSearch::radixFront() {
  if (!buckets[0].empty()) return true;
  if (!filled) return false;
  const size_t i = size_t(__builtin_ctzll(filled)) + 1;
  std::vector<uint64_t>& from = buckets[i];
  last = *std::min_element(from.begin(), from.end());
  for (uint64_t key : from) {
    const size_t b = radixBucket(key, last);
    buckets[b].push_back(key);
    if (b) filled |= uint64_t(1) << (b - 1);
  }
  from.clear();
  filled &= ~(uint64_t(1) << (i - 1));
  return true;
}

HeapEntry LegSearch::pop() {
  const bool radix = radixFront();
  if (!side.empty() && (!radix || side.front() < buckets[0].back())) {
    std::pop_heap(side.begin(), side.end(), std::greater<uint64_t>{});
    const uint64_t key = side.back();
    side.pop_back();
    return unpackKey(key);
  }
  const uint64_t key = buckets[0].back();
  buckets[0].pop_back();
  --queued;
  return unpackKey(key);
}

int32_t LegSearch::nextNode() {
  const bool radix = radixFront();
  if (!side.empty() && (!radix || side.front() < buckets[0].back()))
    return int32_t(side.front() & 0x7fffffffu);
  return radix ? int32_t(buckets[0].back() & 0x7fffffffu) : -1;
}

// ---- Lanes ----------------------------------------------------------------

int32_t LaneGraph::laneDir(uint32_t road, int32_t lane) const {
  const Road* r = network->findRoad(road);
  if (!r || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return 0;
  return r->profile.lanes[size_t(lane)].dir;
}

float LaneGraph::laneWidth(uint32_t road, int32_t lane, float s) const {
  const Road* r = network->findRoad(road);
  if (!r) return 0.0f;
  return r->profile.laneWidthAt(lane, s);
}

bool LaneGraph::drivableRange(uint32_t road, float& s0, float& s1) const {
  const RoadGeo* g = geo->findRoad(road);
  if (!g) return false;
  s0 = g->startSetback;
  s1 = g->curve.length - g->endSetback;
  return s0 < s1;
}

std::vector<vec3> LaneGraph::lanePoints(uint32_t road, int32_t lane, float s0, float s1, float step,
                                        float lift) const {
  std::vector<vec3> out;
  const Road* r = network->findRoad(road);
  const RoadGeo* g = r ? geo->findRoad(road) : nullptr;
  if (!g || lane < 0 || size_t(lane) >= r->profile.lanes.size()) return out;
  float lo = 0.0f;
  float hi = 0.0f;
  drivableRange(road, lo, hi);
  // Written so that a NaN or huge span still gives a bounded count.
  const float steps = std::ceil(std::fabs(s1 - s0) / std::max(step, kMinStep));
  const int32_t n = !(steps >= 1.0f)               ? 1
                    : steps > float(kMaxRoadSteps) ? kMaxRoadSteps
                                                   : int32_t(steps);
  const Profile& p = r->profile;
  std::vector<float> b;
  out.reserve(size_t(n) + 1);
  for (int32_t i = 0; i <= n; ++i) {
    float s = s0 + float(i) * (s1 - s0) / float(n);
    s = s > hi ? hi : std::max(s, lo);
    p.boundariesAt(s, b);
    const float t = (b[size_t(lane)] + b[size_t(lane) + 1]) / 2.0f;
    const CurveFrame f = g->curve.frameAt(s);
    out.push_back(f.pos + t * f.lateral + vec3(0.0f, p.laneHeightAt(s, t) + lift, 0.0f));
  }
  return out;
}

bool LaneGraph::locate(vec3 point, vec3 heading, LaneLocation& out) const {
  out = LaneLocation{};
  bool found = false;
  float best = 1e9f;
  std::vector<float> b;
  // The cache's roads in id order, so that ties always go the same way.
  for (const Road& road : network->roads) {
    const RoadGeo* g = geo->findRoad(road.id);
    if (!g || road.profile.lanes.empty()) continue;
    if (point.x < g->boundsMin.x - 2.0f || point.x > g->boundsMax.x + 2.0f ||
        point.z < g->boundsMin.z - 2.0f || point.z > g->boundsMax.z + 2.0f)
      continue;
    float t = 0.0f;
    const float s = g->curve.project(point, nullptr, &t);
    const float lo = g->startSetback;
    const float hi = g->curve.length - g->endSetback;
    if (s < lo - kEdgeSlack || s > hi + kEdgeSlack) continue;
    const Profile& p = road.profile;
    p.boundariesAt(s, b);
    const size_t n = p.lanes.size();
    if (t < b[0] - kEdgeSlack || t > b[n] + kEdgeSlack) continue;
    const CurveFrame f = g->curve.frameAt(s);
    const float surface = f.pos.y + t * f.lateral.y + p.laneHeightAt(s, t);
    const float dh = std::fabs(point.y - surface);
    if (dh > kMaxHeightGap) continue;
    const float score = std::max({0.0f, b[0] - t, t - b[n]}) + dh;
    if (!(score < best)) continue;
    best = score;

    int32_t lane = -1;
    for (size_t i = 0; i < n && lane < 0; ++i)
      if (b[i + 1] - b[i] >= kMinLocateLane && b[i] <= t && t <= b[i + 1]) lane = int32_t(i);
    if (lane < 0) {
      float nearest = 1e30f;
      for (size_t i = 0; i < n; ++i) {
        if (b[i + 1] - b[i] < kMinLocateLane) continue;
        const float d = std::min(std::fabs(t - b[i]), std::fabs(t - b[i + 1]));
        if (d < nearest) {
          nearest = d;
          lane = int32_t(i);
        }
      }
    }
    if (lane < 0) continue;
    const ProfileLane& pl = p.lanes[size_t(lane)];
    out.road = road.id;
    out.lane = lane;
    out.s = s;
    out.t = t;
    out.travel = f.tangent.x * heading.x + f.tangent.z * heading.z >= 0.0f ? 1 : -1;
    out.laneDir = pl.dir;
    out.drivable = pl.isDrivable() ? 1 : 0;
    out.wrongWay = pl.isDrivable() && pl.dir != 0 && pl.dir != out.travel ? 1 : 0;
    out.junction = 0;
    found = true;
  }
  if (found) return true;
  for (const Node& node : network->nodes) {
    const JunctionMesh* j = geo->findJunction(node.id);
    if (!j || j->outline.size() < 3 || std::fabs(node.pos.y - point.y) > kJunctionHeight) continue;
    if (pointInOutline(j->outline, point)) {
      out.junction = node.id;
      return true;
    }
  }
  return false;
}

bool LaneGraph::canChangeLane(uint32_t road, int32_t from, int32_t to, float s) const {
  const Road* r = network->findRoad(road);
  return r && canChangeLaneOn(*r, from, to, s);
}

bool LaneGraph::canChangeLaneOn(const Road& r, int32_t from, int32_t to, float s) const {
  if (std::abs(to - from) != 1) return false;
  const int32_t n = int32_t(r.profile.lanes.size());
  if (from < 0 || to < 0 || from >= n || to >= n) return false;
  const ProfileLane& a = r.profile.lanes[size_t(from)];
  const ProfileLane& b = r.profile.lanes[size_t(to)];
  if (!b.isDrivable() || a.dir != b.dir) return false;
  if (r.profile.laneWidthAt(to, s) < kMinChangeWidth) return false;
  switch (r.profile.markAt(std::max(from, to), s)) {
    case MarkNone:
    case MarkDashedWhite:
    case MarkShortDashWhite:
    case MarkDashedYellow:
      return true;
    // The dashed half faces the lane with the higher index.
    case MarkSolidDashedWhite:
    case MarkSolidDashedYellow:
      return from >= to;
    case MarkDashedSolidWhite:
    case MarkDashedSolidYellow:
      return from < to;
    default:
      return false;
  }
}

// ---- Movements --------------------------------------------------------------

const std::vector<LaneConnection>& LaneGraph::nodeConnections(uint32_t node) {
  const std::vector<LaneConnection>* list = nullptr;
  const std::vector<float>* lengths = nullptr;
  nodeLists(node, list, lengths);
  return *list;
}

void LaneGraph::nodeLists(uint32_t node, const std::vector<LaneConnection>*& list,
                          const std::vector<float>*& lengths) {
  auto it = connections.find(node);
  if (it == connections.end() && shared_) {
    prepareRouteIndex();
    const Node* n = network->findNode(node);
    if (n && tables_ && size_t(n - network->nodes.data()) < tables_->lists.size()) {
      // Whoever asks first works the lists out; a thread that loses the
      // race to publish its own drops them.
      std::atomic<const LaneTables::Lists*>& slot =
          tables_->lists[size_t(n - network->nodes.data())];
      const LaneTables::Lists* found = slot.load(std::memory_order_acquire);
      if (!found) {
        auto fresh = std::make_unique<LaneTables::Lists>();
        fresh->list = laneConnections(*network, *geo, node, false, false);
        for (const LaneConnection& c : fresh->list)
          fresh->lengths.push_back(polylineLength(c.curve));
        if (slot.compare_exchange_strong(found, fresh.get(), std::memory_order_acq_rel))
          found = fresh.release();
      }
      list = &found->list;
      lengths = &found->lengths;
      return;
    }
  }
  if (it == connections.end()) {
    it = connections.emplace(node, laneConnections(*network, *geo, node, false, false)).first;
    std::vector<float>& fresh = connectionLengths[node];
    fresh.clear();
    for (const LaneConnection& c : it->second) fresh.push_back(polylineLength(c.curve));
  }
  std::vector<float>& own = connectionLengths[node];
  // Lists put in by hand come without their lengths.
  if (own.size() != it->second.size()) {
    own.clear();
    for (const LaneConnection& c : it->second) own.push_back(polylineLength(c.curve));
  }
  list = &it->second;
  lengths = &own;
}

std::vector<LaneStep> LaneGraph::successors(const LaneState& state) {
  std::vector<LaneStep> steps;
  visitSuccessors(state, [&steps](const LaneState& to, uint32_t node, uint8_t turn,
                                  const std::vector<vec3>& curve) {
    steps.push_back(LaneStep{to.road, to.lane, to.dir, node, turn, curve});
  });
  return steps;
}

void LaneGraph::visitSuccessors(const LaneState& state, const StepVisitor& visit) {
  forEachSuccessor(state, [&visit](const LaneState& to, uint32_t node, uint8_t turn,
                                   const std::vector<vec3>* curve, float,
                                   int32_t) { visit(to, node, turn, *curve); });
}

template <typename Visit>
void LaneGraph::forEachSuccessor(const LaneState& state, Visit&& visit) {
  static const std::vector<vec3> kNoCurve;
  const Road* road = network->findRoad(state.road);
  const RoadGeo* g = road ? geo->findRoad(state.road) : nullptr;
  if (!g || state.lane < 0 || size_t(state.lane) >= road->profile.lanes.size()) return;
  const uint32_t ahead = state.dir <= 0 ? road->a : road->b;
  const Node* node = network->findNode(ahead);
  if (!node) return;

  if (!node->split) {
    const std::vector<LaneConnection>* lists = nullptr;
    const std::vector<float>* lengthList = nullptr;
    nodeLists(ahead, lists, lengthList);
    const std::vector<LaneConnection>& list = *lists;
    const std::vector<float>& lengths = *lengthList;
    for (size_t i = 0; i < list.size(); ++i) {
      const LaneConnection& c = list[i];
      if (!c.active || c.fromRoad != state.road || c.fromLane != state.lane ||
          c.fromAtEnd != (state.dir > 0 ? 1 : 0))
        continue;
      visit(LaneState{c.toRoad, c.toLane, c.toAtEnd ? -1 : 1}, ahead, c.turn, &c.curve, lengths[i],
            roadSlotOf(c.toRoad));
    }
    return;
  }

  // A lane split: the lanes go on where their centres line up.
  std::vector<float>& b = splitBounds_;
  auto centreAt = [&b](const Profile& p, const RoadGeo& rg, int32_t lane, float s, float* width) {
    p.boundariesAt(s, b);
    *width = b[size_t(lane) + 1] - b[size_t(lane)];
    const float t = (b[size_t(lane)] + b[size_t(lane) + 1]) / 2.0f;
    const CurveFrame f = rg.curve.frameAt(s);
    return vec2(f.pos.x + t * f.lateral.x, f.pos.z + t * f.lateral.z);
  };
  const float here = state.dir <= 0 ? g->startSetback : g->curve.length - g->endSetback;
  float width = 0.0f;
  const vec2 centre = centreAt(road->profile, *g, state.lane, here, &width);
  if (width < kMinStepLane) return;
  for (uint32_t id : network->roadsAtNode(ahead)) {
    if (id == state.road) continue;
    const Road* other = network->findRoad(id);
    const RoadGeo* og = other ? geo->findRoad(id) : nullptr;
    if (!og) continue;
    for (int32_t end = 0; end < 2; ++end) {
      if ((end == 0 ? other->a : other->b) != ahead) continue;
      const int32_t away = end == 0 ? 1 : -1;
      const float s = end == 0 ? og->startSetback : og->curve.length - og->endSetback;
      for (size_t j = 0; j < other->profile.lanes.size(); ++j) {
        const ProfileLane& lane = other->profile.lanes[j];
        if (!lane.isDrivable() || lane.dir != away) continue;
        float w = 0.0f;
        const vec2 c = centreAt(other->profile, *og, int32_t(j), s, &w);
        if (w < kMinStepLane || glm::length(c - centre) > kSplitAlign) continue;
        visit(LaneState{id, int32_t(j), away}, ahead, TurnStraight, &kNoCurve, 0.0f,
              roadSlotOf(id));
      }
    }
  }
}

// ---- Route index ----------------------------------------------------------------

void LaneGraph::prepareRouteIndex() {
  RouteIndex& x = index_.own;
  const std::vector<Road>& roads = network->roads;
  const std::vector<Node>& nodes = network->nodes;
  const LaneMapStamp stamp = LaneMapStamp::of(*network, *geo);
  if (index_.shared ? index_.shared->stamp == stamp
                    : x.built && x.owner == this && x.stamp == stamp)
    return;
  index_.use(nullptr);
  x = RouteIndex{};
  legMemo_.clear();
  std::unique_lock<std::mutex> shared;
  if (shared_) {
    attachTables(stamp);
    shared = std::unique_lock<std::mutex>(tables_->indexMutex);
    if (tables_->index) {
      index_.use(tables_->index);
      return;
    }
  }
  x.owner = this;
  x.stamp = stamp;
  // Positions as the lookups by id find them, so that a table with a
  // repeated id still answers as they do.
  x.roadSlotOf.reserve(roads.size());
  for (const Road& r : roads)
    if (const Road* found = network->findRoad(r.id))
      x.roadSlotOf.try_emplace(r.id, int32_t(found - roads.data()));
  x.roads.resize(roads.size());
  size_t states = 0;
  for (size_t i = 0; i < roads.size(); ++i) {
    const Road& road = roads[i];
    RoadSlot& rs = x.roads[i];
    if (const RoadGeo* found = geo->findRoad(road.id)) {
      rs.geo = true;
      rs.lo = found->startSetback;
      rs.hi = found->curve.length - found->endSetback;
    }
    for (int32_t end = 0; end < 2; ++end) {
      const Node* n = network->findNode(end == 0 ? road.a : road.b);
      rs.ends[end] = n ? int32_t(n - nodes.data()) : -1;
    }
    rs.firstState = uint32_t(states);
    const std::vector<ProfileLane>& lanes = road.profile.lanes;
    rs.lanes = int32_t(lanes.size());
    states += lanes.size() * 2;
    if (lanes.size() > 32) {
      rs.up = rs.down = ~0u;
      continue;
    }
    for (size_t l = 0; l + 1 < lanes.size(); ++l) {
      if (lanes[l].dir != lanes[l + 1].dir) continue;
      if (lanes[l + 1].isDrivable()) rs.up |= 1u << l;
      if (lanes[l].isDrivable()) rs.down |= 1u << l;
    }
  }
  x.nodes.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    x.nodes[i].id = nodes[i].id;
    x.nodes[i].split = nodes[i].split ? 1 : 0;
  }
  x.states = states;
  x.built = true;
  if (!shared_) {
    attachTables(stamp);
    return;
  }
  // Every node's steps, before other graphs read the index.
  for (size_t i = 0; i < x.nodes.size(); ++i) nodeSlot(int32_t(i));
  x.owner = nullptr;
  tables_->index = std::make_shared<const RouteIndex>(std::move(x));
  x = RouteIndex{};
  index_.use(tables_->index);
}

int32_t LaneGraph::roadSlotOf(uint32_t road) const {
  const RouteIndex& x = routeIndex();
  if (!x.built) return -1;
  const auto it = x.roadSlotOf.find(road);
  return it == x.roadSlotOf.end() ? -1 : it->second;
}

int64_t LaneGraph::denseState(int32_t slot, int32_t lane, int32_t dir) const {
  if (slot < 0) return -1;
  const RoadSlot& rs = routeIndex().roads[size_t(slot)];
  if (lane < 0 || lane >= rs.lanes) return -1;
  return int64_t(rs.firstState) + int64_t(lane) * 2 + (dir > 0 ? 1 : 0);
}

int32_t LaneGraph::nodeAhead(int32_t slot, int32_t dir) const {
  if (slot < 0) return -1;
  return routeIndex().roads[size_t(slot)].ends[dir <= 0 ? 0 : 1];
}

const LaneGraph::NodeSlot& LaneGraph::nodeSlot(int32_t position) {
  if (index_.shared) return index_.shared->nodes[size_t(position)];
  NodeSlot& ns = index_.own.nodes[size_t(position)];
  if (ns.filled) return ns;
  // The graph's lists are filled once and never refreshed, so the steps
  // read from them hold for the graph's life.
  const std::vector<LaneConnection>* lists = nullptr;
  const std::vector<float>* lengthList = nullptr;
  nodeLists(ns.id, lists, lengthList);
  const std::vector<LaneConnection>& list = *lists;
  const std::vector<float>& lengths = *lengthList;
  std::vector<StepSlot>& steps = index_.own.steps;
  std::vector<int32_t>& from = index_.own.stepFrom;
  ns.first = uint32_t(steps.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const LaneConnection& c = list[i];
    if (!c.active) continue;
    const int64_t fromState = denseState(roadSlotOf(c.fromRoad), c.fromLane, c.fromAtEnd ? 1 : -1);
    // A state leaves by end 0 or 1; no other value names it.
    if (fromState < 0 || fromState > INT32_MAX || c.fromAtEnd > 1) continue;
    StepSlot step;
    step.toRoad = c.toRoad;
    step.toLane = c.toLane;
    step.toSlot = roadSlotOf(c.toRoad);
    step.length = lengths[i];
    step.curve = &c.curve;
    step.toAtEnd = c.toAtEnd;
    step.turn = c.turn;
    const int64_t toState = denseState(step.toSlot, c.toLane, c.toAtEnd ? -1 : 1);
    step.toState = toState <= INT32_MAX ? int32_t(toState) : -1;
    step.toAhead = nodeAhead(step.toSlot, c.toAtEnd ? -1 : 1);
    if (step.toSlot >= 0) {
      const RoadSlot& ts = routeIndex().roads[size_t(step.toSlot)];
      step.toDrivable = ts.geo && ts.lo < ts.hi ? 1 : 0;
      step.toS = c.toAtEnd ? ts.hi : ts.lo;
    }
    steps.push_back(step);
    from.push_back(int32_t(fromState));
  }
  ns.count = uint32_t(steps.size()) - ns.first;
  // Insertion sort keeps list order among the steps of one state.
  for (uint32_t i = ns.first + 1; i < ns.first + ns.count; ++i)
    for (uint32_t j = i; j > ns.first && from[j - 1] > from[j]; --j) {
      std::swap(from[j - 1], from[j]);
      std::swap(steps[j - 1], steps[j]);
    }
  ns.filled = 1;
  return ns;
}

// ---- Routes -------------------------------------------------------------------

RoutePlan LaneGraph::route(const std::vector<LanePos>& waypoints) {
  RoutePlan plan;
  if (waypoints.size() < 2) {
    plan.message = "a route needs at least two waypoints";
    return plan;
  }
  const LanePos& first = waypoints[0];
  const Road* road = network->findRoad(first.road);
  if (!road || first.lane < 0) {
    plan.message = "the first waypoint's road or lane no longer exists";
    plan.failedLeg = 0;
    return plan;
  }
  const std::vector<ProfileLane>& lanes = road->profile.lanes;
  const size_t n = lanes.size();
  if (n == 0 || !lanes[std::min(size_t(first.lane), n - 1)].isDrivable()) {
    plan.message = "the first waypoint is not on a lane traffic drives in";
    plan.failedLeg = 0;
    return plan;
  }
  const LaneState start{first.road, first.lane,
                        size_t(first.lane) < n ? lanes[size_t(first.lane)].dir : 0};
  plan = routeFrom(start, first.s, std::vector<LanePos>(waypoints.begin() + 1, waypoints.end()));
  for (RouteLeg& leg : plan.legs)
    if (leg.waypoint >= 0) leg.waypoint += 1;
  if (!plan.ok) plan.failedLeg += 1;
  return plan;
}

const LaneGraph::LegMemo* LaneGraph::findLegMemo(const LegMemo& key) const {
  for (const LegMemo& m : legMemo_)
    if (m.road == key.road && m.lane == key.lane && m.dir == key.dir && m.s == key.s &&
        m.targetRoad == key.targetRoad && m.targetLane == key.targetLane &&
        m.targetS == key.targetS)
      return &m;
  return nullptr;
}

RoutePlan LaneGraph::routeFrom(const LaneState& state, float s,
                               const std::vector<LanePos>& waypoints) {
  constexpr size_t kLegMemos = 32;
  RoutePlan plan;
  LaneState here = state;
  float at = s;
  for (size_t i = 0; i < waypoints.size(); ++i) {
    const LanePos& target = waypoints[i];
    bool ok = false;
    if (i == 0) {
      ok = searchLeg(here, at, target, plan.legs, plan.length, plan.message);
    } else {
      // The search is a pure function of these inputs and the graph.
      prepareRouteIndex();
      LegMemo key;
      key.road = here.road;
      key.lane = here.lane;
      key.dir = here.dir;
      std::memcpy(&key.s, &at, sizeof key.s);
      key.targetRoad = target.road;
      key.targetLane = target.lane;
      std::memcpy(&key.targetS, &target.s, sizeof key.targetS);
      const LegMemo* memo = findLegMemo(key);
      if (!memo) {
        key.ok = searchLeg(here, at, target, key.legs, key.cost, key.message);
        if (legMemo_.size() >= kLegMemos) legMemo_.erase(legMemo_.begin());
        legMemo_.push_back(std::move(key));
        memo = &legMemo_.back();
      }
      ok = memo->ok;
      if (ok) {
        plan.legs.insert(plan.legs.end(), memo->legs.begin(), memo->legs.end());
        plan.length += memo->cost;
      } else {
        plan.message = memo->message;
      }
    }
    if (!ok) {
      plan.failedLeg = int32_t(i) - 1;
      return plan;
    }
    RouteLeg& last = plan.legs.back();
    last.waypoint = int32_t(i);
    here = LaneState{last.road, last.lane, last.dir};
    at = waypoints[i].s;
  }
  plan.ok = 1;
  return plan;
}

bool LaneGraph::searchLeg(const LaneState& state, float s, const LanePos& target,
                          std::vector<RouteLeg>& legs, float& length, std::string& message) {
  const Road* targetRoad = network->findRoad(target.road);
  if (!targetRoad || target.lane < 0 || size_t(target.lane) >= targetRoad->profile.lanes.size()) {
    message = "the waypoint's road or lane no longer exists";
    return false;
  }
  const int32_t targetDir = laneDir(target.road, target.lane);

  // The working set and the index are kept between searches, so that a
  // search allocates nothing once the graph has seen the map.
  prepareRouteIndex();
  const int32_t directed = directedLeg(state, s, target, targetDir, legs, length, message);
  if (directed >= 0) return directed == 1;
  LegSearch& search = search_;
  search.reset(routeIndex().states);
  {
    const int32_t slot = roadSlotOf(state.road);
    search.offer(state, s, 0.0f, -1, 0, 0, 0, nullptr, denseState(slot, state.lane, state.dir),
                 slot, nodeAhead(slot, state.dir));
  }
  int32_t expanded = 0;
  HeapEntry goal;
  for (;;) {
    if (search.empty() || expanded >= kMaxExpanded) {
      if (tables_) tables_->plainExpanded += expanded;
      message = kNoLegalWay;
      return false;
    }
    const HeapEntry top = search.pop();
    if (top.goal) {
      goal = top;
      break;
    }
    SearchNode& node = search.nodes[size_t(top.node)];
    if (node.closed || top.cost > node.cost) continue;
    node.closed = 1;
    ++expanded;
    expandLegNode(top.node, target, targetDir);
  }
  if (tables_) tables_->plainExpanded += expanded;
  appendLegPieces(search.nodes, goal.node, target.s, legs);
  length += goal.cost;
  return true;
}

// One closed node of a leg search: the goal when it is the target's lane,
// then its lane changes and the ways on at the node ahead.
void LaneGraph::expandLegNode(int32_t index, const LanePos& target, int32_t targetDir) {
  LegSearch& search = search_;
  const SearchNode& node = search.nodes[size_t(index)];
  // Without a road record nothing leads on from the state, nor is it the
  // target's (whose road exists).
  const int32_t slot = node.slot;
  if (slot < 0) return;
  const RoadSlot& rs = routeIndex().roads[size_t(slot)];
  const float lo = rs.lo;
  const float hi = rs.hi;
  if (!rs.geo || !(lo < hi)) return;
  // On a large map the next state's road and node are rarely in the
  // cache: ask for them now, so that they arrive while this one is worked,
  // and for its steps once this one's offers are made.
  const int32_t next = search.nextNode();
  if (next >= 0) {
    const SearchNode& n = search.nodes[size_t(next)];
    if (n.slot >= 0) __builtin_prefetch(&routeIndex().roads[size_t(n.slot)]);
    if (n.ahead >= 0) __builtin_prefetch(&routeIndex().nodes[size_t(n.ahead)]);
  }
  // The marks of the states this one's steps lead to, asked for while the
  // goal and the lane changes are worked.
  if (node.ahead >= 0 && node.dense >= 0) {
    const NodeSlot& ns = routeIndex().nodes[size_t(node.ahead)];
    if (ns.filled) {
      const int32_t* from = routeIndex().stepFrom.data();
      const uint32_t end = ns.first + ns.count;
      uint32_t i = ns.first;
      while (i < end && from[i] != node.dense) ++i;
      for (; i < end && from[i] == node.dense; ++i) {
        const int32_t to = routeIndex().steps[i].toState;
        if (to >= 0 && size_t(to) < search.dense.size())
          __builtin_prefetch(&search.dense[size_t(to)]);
      }
    }
  }
  // Offers may move the node store: work on copies.
  const LaneState here{node.road, node.lane, node.dir};
  const float at = node.s;
  const float g = node.cost;

  if (here.road == target.road && here.lane == target.lane &&
      (targetDir == 0 || targetDir == here.dir) && float(here.dir) * (target.s - at) >= -kGoalSlack)
    search.push(HeapEntry{g + std::fabs(target.s - at), index, 1});

  const float remaining = here.dir <= 0 ? at - lo : hi - at;
  const int32_t ahead = nodeAhead(slot, here.dir);
  visitLaneChanges(here, slot, at, g, remaining, [&](int32_t lane, float cost, int64_t dense) {
    search.offer(LaneState{here.road, lane, here.dir}, at, cost, index, 1, 0, 0, nullptr, dense,
                 slot, ahead);
    return true;
  });
  offerLegSteps(here, slot, g, remaining, index);
  if (next >= 0 && search.nextNode() == next) {
    const int32_t ahead = search.nodes[size_t(next)].ahead;
    if (ahead >= 0) {
      const NodeSlot& nn = routeIndex().nodes[size_t(ahead)];
      if (nn.filled) {
        __builtin_prefetch(routeIndex().stepFrom.data() + nn.first);
        const char* block = reinterpret_cast<const char*>(routeIndex().steps.data() + nn.first);
        const size_t bytes = std::min<size_t>(nn.count, 16) * sizeof(StepSlot);
        for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(block + b);
      }
    }
  }
}

template <typename Visit>
bool LaneGraph::visitLaneChanges(const LaneState& here, int32_t slot, float at, float g,
                                 float remaining, Visit&& visit) {
  const RoadSlot& rs = routeIndex().roads[size_t(slot)];
  const float changeAt = at + float(here.dir) * std::min(remaining / 2.0f, kLaneChangeReach);
  for (int32_t side : {-1, 1}) {
    const int32_t lane = here.lane + side;
    const int32_t pair = side < 0 ? lane : here.lane;  // the lower of the two
    if (pair < 0 || pair >= 32 || !(((side < 0 ? rs.down : rs.up) >> pair) & 1u)) {
      if (rs.lanes <= 32) continue;
    }
    if (!canChangeLaneOn(network->roads[size_t(slot)], here.lane, lane, changeAt)) continue;
    const float cost =
        g + kLaneChangeCost + kEarlyChangeCost * std::max(0.0f, 1.0f - g / kEarlyChangeSpan);
    if (!visit(lane, cost, denseState(slot, lane, here.dir))) return false;
  }
  return true;
}

// The ways on from a state at the node ahead, each offered at the entry
// of its road's drivable range.
void LaneGraph::offerLegSteps(const LaneState& here, int32_t slot, float g, float remaining,
                              int32_t parent) {
  LegSearch& search = search_;
  visitLegSteps(
      here, slot, g, remaining,
      [&](const LaneState& to, float entry, float cost, uint8_t turn, uint32_t node,
          const std::vector<vec3>* curve, int64_t dense, int32_t toSlot, int32_t toAhead) {
        search.offer(to, entry, cost, parent, 0, turn, node, curve, dense, toSlot, toAhead);
        return true;
      });
}

template <typename Visit>
bool LaneGraph::visitLegSteps(const LaneState& here, int32_t slot, float g, float remaining,
                              Visit&& visit) {
  const RoadSlot& rs = routeIndex().roads[size_t(slot)];
  const int32_t ahead = rs.ends[here.dir <= 0 ? 0 : 1];
  if (here.lane < 0 || here.lane >= rs.lanes || ahead < 0) return true;
  if (!routeIndex().nodes[size_t(ahead)].split) {
    // The state's own steps in list order, their targets' entry points
    // worked out when the node was first read.
    const NodeSlot& ns = nodeSlot(ahead);
    const int32_t state = int32_t(denseState(slot, here.lane, here.dir));
    const int32_t* from = routeIndex().stepFrom.data();
    const uint32_t end = ns.first + ns.count;
    uint32_t i = ns.first;
    while (i < end && from[i] != state) ++i;
    for (; i < end && from[i] == state; ++i) {
      const StepSlot& c = routeIndex().steps[i];
      const LaneState to{c.toRoad, c.toLane, c.toAtEnd ? -1 : 1};
      float entry = c.toS;
      if (c.toSlot < 0) {
        float lo2 = 0.0f;
        float hi2 = 0.0f;
        if (!drivableRange(to.road, lo2, hi2)) continue;
        entry = to.dir > 0 ? lo2 : hi2;
      } else if (!c.toDrivable) {
        continue;
      }
      const float cost = g + remaining + c.length + turnPenalty(c.turn);
      if (!visit(to, entry, cost, c.turn, ns.id, c.curve, int64_t(c.toState), c.toSlot, c.toAhead))
        return false;
    }
    return true;
  }
  bool going = true;
  forEachSuccessor(here, [&](const LaneState& to, uint32_t node, uint8_t turn,
                             const std::vector<vec3>* curve, float curveLength, int32_t toSlot) {
    float lo2 = 0.0f;
    float hi2 = 0.0f;
    if (!going) return;
    if (toSlot >= 0) {
      const RoadSlot& ts = routeIndex().roads[size_t(toSlot)];
      if (!ts.geo) return;
      lo2 = ts.lo;
      hi2 = ts.hi;
      if (!(lo2 < hi2)) return;
    } else if (!drivableRange(to.road, lo2, hi2)) {
      return;
    }
    const float cost = g + remaining + curveLength + turnPenalty(turn);
    going = visit(to, to.dir > 0 ? lo2 : hi2, cost, turn, node, curve,
                  denseState(toSlot, to.lane, to.dir), toSlot, nodeAhead(toSlot, to.dir));
  });
  return going;
}

// The pieces of a found leg, from the start to the goal node.
void LaneGraph::appendLegPieces(const std::vector<SearchNode>& nodes, int32_t goalNode,
                                float targetS, std::vector<RouteLeg>& legs) {
  LegSearch& search = search_;
  std::vector<int32_t>& path = search.path;
  path.clear();
  for (int32_t i = goalNode; i >= 0; i = nodes[size_t(i)].parent) path.push_back(i);
  std::reverse(path.begin(), path.end());

  // A group is a node and the lane changes right after it, driven on one
  // road in one direction; the changes come late in its stretch.
  for (size_t g0 = 0; g0 < path.size();) {
    size_t g1 = g0 + 1;
    while (g1 < path.size() && nodes[size_t(path[g1])].laneChange) ++g1;
    const SearchNode& head = nodes[size_t(path[g0])];
    const int32_t changes = int32_t(g1 - g0) - 1;
    float lo = 0.0f;
    float hi = 0.0f;
    drivableRange(head.road, lo, hi);
    const float v = head.s;
    const float w = g1 == path.size() ? targetS : (head.dir <= 0 ? lo : hi);
    std::vector<float>& breaks = search.breaks;
    breaks.assign(size_t(changes) + 2, 0.0f);
    breaks.front() = v;
    breaks.back() = w;
    const bool roomy = std::fabs(w - v) > kChangeGap * float(changes) + kLastChange;
    for (int32_t j = 1; j <= changes; ++j)
      breaks[size_t(j)] =
          roomy ? w - float(head.dir) * (kChangeGap * float(changes - j) + kLastChange)
                : v + float(j) * (w - v) / float(changes + 1);
    for (int32_t j = 0; j <= changes; ++j) {
      const SearchNode& piece = nodes[size_t(path[g0 + size_t(j)])];
      RouteLeg leg;
      leg.road = head.road;
      leg.lane = piece.lane;
      leg.dir = head.dir;
      leg.s0 = breaks[size_t(j)];
      leg.s1 = breaks[size_t(j) + 1];
      if (j == 0) {
        if (head.curve) leg.curve = *head.curve;
        leg.turn = head.turn;
        leg.node = head.node;
      } else {
        leg.laneChange = 1;
      }
      legs.push_back(std::move(leg));
    }
    g0 = g1;
  }
}

// ---- Goal-directed leg search ----------------------------------------------
//
// Answers a leg exactly as the plain search would, or hands it back. Its
// queue orders nodes by cost plus the least cost still to come in a bound
// graph, worked out once per target, which is consistent: the bound
// graph's edges are the search's own (lane changes: a superset), each
// lighter by a margin that covers the rounding of the search's float sums.
// So a node is closed at the cost the plain search gives it, after every
// node that offers it that cost, and the target's node is closed with the
// same cost, parent chain and entry point. The plain search keeps the
// first offer at the final cost in its pop order (cheaper parent first):
// the same here, and where two parents of equal cost tie, or an offer does
// not raise the cost, the leg is handed back. It answers only where no
// search over this map can reach the plain search's expansion cap.

void LaneGraph::shareTables() {
  shared_ = true;
  index_.own.built = false;
  index_.use(nullptr);
  tables_.reset();
}

void LaneGraph::attachTables(const LaneMapStamp& stamp) {
  auto fresh = std::make_shared<LaneTables>();
  LaneTables& t = *fresh;
  t.stamp = stamp;
  if (!shared_) {
    tables_ = std::move(fresh);
    return;
  }
  t.content = mapContent(*network);
  static std::mutex registryMutex;
  static std::vector<std::shared_ptr<LaneTables>> registry;
  const std::lock_guard<std::mutex> lock(registryMutex);
  for (const std::shared_ptr<LaneTables>& known : registry)
    if (known->sameMap(t)) {
      tables_ = known;
      return;
    }
  t.lists = std::vector<std::atomic<const LaneTables::Lists*>>(t.stamp.nodeCount);
  if (registry.size() >= kSharedMaps) registry.erase(registry.begin());
  registry.push_back(fresh);
  tables_ = std::move(fresh);
}

void LaneGraph::buildBoundGraph(LaneTables& t) {
  const RouteIndex& x = routeIndex();
  const size_t n = x.states;
  std::vector<uint32_t> first(n + 1, 0);
  std::vector<std::pair<int32_t, float>> edges;
  std::vector<uint8_t> offered(n, 0);
  bool complete = n < size_t(INT32_MAX);
  auto addEdge = [&](int64_t to, float weight) {
    if (to < 0 || size_t(to) >= n) {
      complete = false;
      return;
    }
    edges.emplace_back(int32_t(to), weight);
    offered[size_t(to)] = 1;
  };
  for (size_t slot = 0; slot < x.roads.size() && complete; ++slot) {
    const RoadSlot& rs = x.roads[slot];
    for (int32_t lane = 0; lane < rs.lanes; ++lane)
      for (int32_t dir : {-1, 1}) {
        first[size_t(denseState(int32_t(slot), lane, dir))] = uint32_t(edges.size());
        if (!rs.geo || !(rs.lo < rs.hi)) continue;
        // Every lane change the lane rules allow, wherever the markings do.
        const Road& road = network->roads[slot];
        const std::vector<ProfileLane>& lanes = road.profile.lanes;
        for (int32_t side : {-1, 1}) {
          const int32_t other = lane + side;
          const int32_t pair = side < 0 ? other : lane;
          if (other < 0 || other >= rs.lanes) continue;
          const bool may = rs.lanes <= 32 ? (((side < 0 ? rs.down : rs.up) >> pair) & 1u) != 0
                                          : lanes[size_t(other)].isDrivable() &&
                                                lanes[size_t(other)].dir == lanes[size_t(lane)].dir;
          if (may) addEdge(denseState(int32_t(slot), other, dir), kLaneChangeCost);
        }
        visitLegSteps(LaneState{road.id, lane, dir}, int32_t(slot), 0.0f, rs.hi - rs.lo,
                      [&](const LaneState&, float, float cost, uint8_t, uint32_t,
                          const std::vector<vec3>*, int64_t dense, int32_t, int32_t) {
                        addEdge(dense, cost);
                        return true;
                      });
      }
  }
  if (!complete) return;
  first[n] = uint32_t(edges.size());
  t.offerable = size_t(std::count(offered.begin(), offered.end(), uint8_t(1)));
  t.backFirst.assign(n + 1, 0);
  t.back.resize(edges.size());
  for (const auto& e : edges) ++t.backFirst[size_t(e.first) + 1];
  for (size_t i = 0; i < n; ++i) t.backFirst[i + 1] += t.backFirst[i];
  std::vector<uint32_t> fill(t.backFirst.begin(), t.backFirst.end() - 1);
  for (size_t v = 0; v < n; ++v)
    for (uint32_t k = first[v]; k < first[v + 1]; ++k)
      t.back[fill[size_t(edges[k].first)]++] = {int32_t(v), edges[k].second};
  t.usable = true;
}

bool LaneGraph::askedBefore(LaneTables& t, int64_t state) {
  const std::lock_guard<std::mutex> lock(t.targetsMutex);
  for (const std::shared_ptr<const LaneTables::Target>& known : t.targets)
    if (known->state == state) return true;
  if (std::find(t.asked.begin(), t.asked.end(), state) != t.asked.end()) return true;
  if (t.asked.size() >= kAsked) t.asked.erase(t.asked.begin());
  t.asked.push_back(state);
  return false;
}

std::shared_ptr<const LaneTablesTarget> LaneGraph::targetTable(LaneTables& t, int64_t state) {
  const std::lock_guard<std::mutex> lock(t.targetsMutex);
  for (const std::shared_ptr<const LaneTables::Target>& known : t.targets)
    if (known->state == state) return known;
  const size_t n = routeIndex().states;
  std::vector<double> d(n);
  std::vector<DirectedEntry> queue;
  // Plain Dijkstra towards the target over the reversed bound graph, each
  // edge lighter by `margin`.
  auto sweep = [&](double margin) {
    std::fill(d.begin(), d.end(), std::numeric_limits<double>::infinity());
    d[size_t(state)] = 0.0;
    queue.assign(1, directedEntry(0.0, int32_t(state)));
    double far = 0.0;
    while (!queue.empty()) {
      std::pop_heap(queue.begin(), queue.end(), std::greater<>{});
      const DirectedEntry top = queue.back();
      queue.pop_back();
      const int32_t u = int32_t(uint32_t(top));
      const double du = d[size_t(u)];
      if (top != directedEntry(du, u)) continue;  // offered again since, for less
      far = du;
      for (uint32_t k = t.backFirst[size_t(u)]; k < t.backFirst[size_t(u) + 1]; ++k) {
        const double dv = du + std::max(0.0, double(t.back[k].second) - margin);
        if (dv < d[size_t(t.back[k].first)]) {
          d[size_t(t.back[k].first)] = dv;
          queue.push_back(directedEntry(dv, t.back[k].first));
          std::push_heap(queue.begin(), queue.end(), std::greater<>{});
        }
      }
    }
    return far;
  };
  // The searches to it stay under `bound`, where a float's rounding is at
  // most half an ulp of it: the margin covers a step's three sums, the
  // lane change's and the distances' own rounding to floats.
  const double far = sweep(0.0);
  auto target = std::make_shared<LaneTables::Target>();
  target->state = state;
  target->bound = std::exp2(std::ceil(std::log2(std::max(1024.0, 2.0 * far + 1024.0))));
  sweep(8.0 * std::ldexp(double(target->bound), -23));
  target->dist.resize(n);
  for (size_t v = 0; v < n; ++v)
    target->dist[v] = std::isfinite(d[v]) ? float(d[v]) : std::numeric_limits<float>::infinity();
  if (t.targets.size() >= kTargets) t.targets.erase(t.targets.begin());
  t.targets.push_back(target);
  return target;
}

// Where the target's key lies at most: the cost of one way there, the
// steps the least bound leads along, by the search's own sums, with room
// for their rounding (its label is the least offer, each offer a rounded
// sum that grows with the cost it starts from). Infinite when no such way
// turns up, or it comes back to the start's road, whose states may hold
// other entry points than the way's.
double LaneGraph::directedCeiling(const LaneState& state, float s, int32_t slot, int64_t dense,
                                  int64_t goal, float bound) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  const double ulp = std::ldexp(double(bound), -23);
  LaneState here = state;
  float at = s;
  float g = 0.0f;
  // A state of the start's lanes may take its entry from the start.
  const RoadSlot& first = routeIndex().roads[size_t(slot)];
  const float startOffset = !first.geo || !(first.lo < first.hi) ? 0.0f
                            : state.dir > 0                      ? s - first.lo
                                                                 : first.hi - s;
  double room = 1e-3 + std::max(0.0, -double(startOffset));
  for (int32_t step = 0; step < 65536; ++step) {
    const RoadSlot& rs = routeIndex().roads[size_t(slot)];
    if (dense == goal) {
      const float offset = !rs.geo || !(rs.lo < rs.hi) ? 0.0f
                           : here.dir > 0              ? at - rs.lo
                                                       : rs.hi - at;
      return double(g) + room + std::max(0.0, -double(offset));
    }
    if (step > 0 && here.road == state.road && here.dir == state.dir) return kNone;
    if (!rs.geo || !(rs.lo < rs.hi)) return kNone;
    const float remaining = here.dir <= 0 ? at - rs.lo : rs.hi - at;
    struct Way {
      LaneState to;
      float at = 0.0f;
      float cost = 0.0f;
      int64_t dense = -1;
      int32_t slot = -1;
      uint8_t change = 0;
    } best;
    double bestKey = kNone;
    auto consider = [&](const Way& way) {
      if (way.dense < 0 || way.slot < 0) return true;
      const RoadSlot& ts = routeIndex().roads[size_t(way.slot)];
      const float offset = !ts.geo || !(ts.lo < ts.hi) ? 0.0f
                           : way.to.dir > 0            ? way.at - ts.lo
                                                       : ts.hi - way.at;
      const double key = double(way.cost) + directedBound(int32_t(way.dense), offset);
      if (key < bestKey) {
        bestKey = key;
        best = way;
      }
      return true;
    };
    visitLaneChanges(here, slot, at, g, remaining, [&](int32_t lane, float cost, int64_t d) {
      return consider(Way{LaneState{here.road, lane, here.dir}, at, cost, d, slot, 1});
    });
    visitLegSteps(here, slot, g, remaining,
                  [&](const LaneState& to, float entry, float cost, uint8_t, uint32_t,
                      const std::vector<vec3>*, int64_t d, int32_t toSlot, int32_t) {
                    return consider(Way{to, entry, cost, d, toSlot, 0});
                  });
    if (!std::isfinite(bestKey) || !(best.cost <= bound)) return kNone;
    room += (best.change ? 4.0 : 2.0) * ulp;
    here = best.to;
    at = best.at;
    g = best.cost;
    slot = best.slot;
    dense = best.dense;
  }
  return kNone;
}

double LaneGraph::directedBound(int32_t dense, float offset) const {
  const float d = directed_.to->dist[size_t(dense)];
  if (!std::isfinite(d)) return std::numeric_limits<double>::infinity();
  return std::max(0.0, double(d) - double(offset));
}

LaneGraph::DirectedEntry LaneGraph::directedEntry(double key, int32_t node) {
  const double k = key == 0.0 ? 0.0 : key;  // minus zero is zero
  uint64_t bits = 0;
  std::memcpy(&bits, &k, sizeof bits);
  // Doubles in the order of unsigned numbers: negatives reversed below the rest.
  bits = (bits >> 63) ? ~bits : (bits | (uint64_t(1) << 63));
  return (DirectedEntry(bits) << 64) | uint32_t(node);
}

int32_t LaneGraph::directedLeg(const LaneState& state, float s, const LanePos& target,
                               int32_t targetDir, std::vector<RouteLeg>& legs, float& length,
                               std::string& message) {
  if (plainSearchOnly || !tables_ || (shared_ && !connections.empty())) return -1;
  LaneTables& t = *tables_;
  const int32_t startSlot = roadSlotOf(state.road);
  const int64_t startDense = denseState(startSlot, state.lane, state.dir);
  const int64_t goalDense = denseState(roadSlotOf(target.road), target.lane, targetDir);
  if ((state.dir != 1 && state.dir != -1) || (targetDir != 1 && targetDir != -1) ||
      startDense < 0 || goalDense < 0) {
    ++handedBackLegs;
    return -1;
  }
  // A target asked for the first time, or before the plain searches swept
  // a good part of the map (working its connections out), is searched
  // plainly.
  if (!askedBefore(t, goalDense)) return -1;
  if (!t.ready.load(std::memory_order_acquire)) {
    if (t.plainExpanded.load(std::memory_order_relaxed) < int64_t(routeIndex().states / 8))
      return -1;
    const std::lock_guard<std::mutex> lock(t.building);
    if (!t.ready.load(std::memory_order_acquire)) {
      buildBoundGraph(t);
      t.ready.store(true, std::memory_order_release);
    }
  }
  if (!t.usable || t.offerable + 1 >= size_t(kMaxExpanded)) {
    ++handedBackLegs;
    return -1;
  }
  DirectedSearch& w = directed_;
  w.to = targetTable(t, goalDense);
  const float bound = w.to->bound;
  for (const SearchNode& n : w.nodes) w.dense[size_t(n.dense)] = 0;
  w.nodes.clear();
  w.parentCost.clear();
  w.key.clear();
  w.queue.clear();
  if (w.dense.size() < routeIndex().states) w.dense.resize(routeIndex().states, 0);

  auto offsetAt = [this](int32_t slot, int32_t dir, float at) {
    const RoadSlot& rs = routeIndex().roads[size_t(slot)];
    if (!rs.geo || !(rs.lo < rs.hi)) return 0.0f;
    return dir > 0 ? at - rs.lo : rs.hi - at;
  };
  // Nodes keyed above `ceiling` cannot come before the target, whose key
  // stays under it: they keep their offers but stay off the queue.
  const double ceiling = directedCeiling(state, s, startSlot, startDense, goalDense, bound);
  size_t withheld = 0;
  // False: the answer might differ from the plain search's.
  auto offer = [&](const LaneState& to, float at, float offset, float cost, int32_t parent, float g,
                   uint8_t laneChange, uint8_t turn, uint32_t node, const std::vector<vec3>* curve,
                   int64_t dense, int32_t slot, int32_t ahead) {
    if (dense < 0 || !(cost > g) || !(cost <= bound)) return false;
    int32_t& mark = w.dense[size_t(dense)];
    if (mark) {
      const size_t i = size_t(mark) - 1;
      const SearchNode& n = w.nodes[i];
      if (n.closed)
        return !(cost < n.cost || (cost == n.cost && parent != n.parent && !(g > w.parentCost[i])));
      if (cost > n.cost || (cost == n.cost && parent == n.parent)) return true;
      if (cost == n.cost && g >= w.parentCost[i]) return g > w.parentCost[i];
    }
    const double h = directedBound(int32_t(dense), offset);
    if (!std::isfinite(h)) return true;  // leads nowhere near the target
    // Off the start's road every offer enters at the same point, so one
    // keyed above the ceiling loses to any that may come before the target.
    if (!mark && double(cost) + h > ceiling && parent >= 0 &&
        (to.road != state.road || to.dir != state.dir)) {
      ++withheld;
      return true;
    }
    if (!mark) {
      mark = int32_t(w.nodes.size()) + 1;
      w.nodes.push_back(freshSearchNode(to, slot, ahead, int32_t(dense)));
      w.parentCost.push_back(0.0f);
      w.key.push_back(0.0);
    }
    const size_t i = size_t(mark) - 1;
    SearchNode& n = w.nodes[i];
    takeOffer(n, at, cost, parent, laneChange, turn, node, curve);
    w.parentCost[i] = g;
    w.key[i] = double(cost) + h;
    if (w.key[i] <= ceiling || parent < 0) {
      w.queue.push_back(directedEntry(w.key[i], int32_t(i)));
      std::push_heap(w.queue.begin(), w.queue.end(), std::greater<>{});
    } else {
      ++withheld;
    }
    return true;
  };

  auto answer = [&](int32_t goal) {
    ++directedLegs;
    if (goal < 0) {
      message = kNoLegalWay;
      return 0;
    }
    const SearchNode& n = w.nodes[size_t(goal)];
    appendLegPieces(w.nodes, goal, target.s, legs);
    length += n.cost + std::fabs(target.s - n.s);
    return 1;
  };
  if (!offer(state, s, offsetAt(startSlot, state.dir, s), 0.0f, -1, -1.0f, 0, 0, 0, nullptr,
             startDense, startSlot, nodeAhead(startSlot, state.dir)))
    return -1;
  if (w.nodes.empty()) return answer(-1);
  while (!w.queue.empty()) {
    std::pop_heap(w.queue.begin(), w.queue.end(), std::greater<>{});
    const DirectedEntry entry = w.queue.back();
    const int32_t index = int32_t(uint32_t(entry));
    w.queue.pop_back();
    if (w.nodes[size_t(index)].closed || entry != directedEntry(w.key[size_t(index)], index))
      continue;
    SearchNode& node = w.nodes[size_t(index)];
    node.closed = 1;
    const RoadSlot& rs = routeIndex().roads[size_t(node.slot)];
    const bool drivable = rs.geo && rs.lo < rs.hi;
    const LaneState here{node.road, node.lane, node.dir};
    const float at = node.s;
    const float g = node.cost;
    if (node.dense == goalDense) {
      // Closed with the plain search's cost and parents: its goal entry
      // ends that search, or without one it finds nothing.
      const bool reached = drivable && float(here.dir) * (target.s - at) >= -kGoalSlack;
      return answer(reached ? index : -1);
    }
    if (!drivable) continue;
    const float remaining = here.dir <= 0 ? at - rs.lo : rs.hi - at;
    const float offset = offsetAt(node.slot, here.dir, at);
    const int32_t slot = node.slot;
    const int32_t ahead = node.ahead;
    // The next node's road and node ahead are rarely in the cache on a
    // large map: ask for them now, and for its steps once these are offered.
    const int32_t next = w.queue.empty() ? -1 : int32_t(uint32_t(w.queue.front()));
    if (next >= 0) {
      const SearchNode& n = w.nodes[size_t(next)];
      __builtin_prefetch(&routeIndex().roads[size_t(n.slot)]);
      if (n.ahead >= 0) __builtin_prefetch(&routeIndex().nodes[size_t(n.ahead)]);
    }
    const bool sound =
        visitLaneChanges(here, slot, at, g, remaining,
                         [&](int32_t lane, float cost, int64_t dense) {
                           return offer(LaneState{here.road, lane, here.dir}, at, offset, cost,
                                        index, g, 1, 0, 0, nullptr, dense, slot, ahead);
                         }) &&
        visitLegSteps(
            here, slot, g, remaining,
            [&](const LaneState& to, float entry, float cost, uint8_t turn, uint32_t nodeId,
                const std::vector<vec3>* curve, int64_t dense, int32_t toSlot, int32_t toAhead) {
              // Entered at the start of its drivable range: nothing past it.
              return offer(to, entry, 0.0f, cost, index, g, 0, turn, nodeId, curve, dense, toSlot,
                           toAhead);
            });
    if (!sound) {
      ++handedBackLegs;
      return -1;
    }
    if (next >= 0) {
      const int32_t nextAhead = w.nodes[size_t(next)].ahead;
      const NodeSlot* nn = nextAhead >= 0 ? &routeIndex().nodes[size_t(nextAhead)] : nullptr;
      if (nn && nn->filled) {
        __builtin_prefetch(routeIndex().stepFrom.data() + nn->first);
        const char* block = reinterpret_cast<const char*>(routeIndex().steps.data() + nn->first);
        const size_t bytes = std::min<size_t>(nn->count, 16) * sizeof(StepSlot);
        for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(block + b);
      }
    }
  }
  // Nothing left but nodes kept off the queue: the ceiling was wrong.
  if (withheld) {
    ++handedBackLegs;
    return -1;
  }
  return answer(-1);
}

}  // namespace tarvane
