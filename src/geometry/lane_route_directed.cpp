#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>

#include "geometry/lane_graph.h"
#include "geometry/lane_route_search.h"
#include "geometry/lane_steps.h"

namespace tarvane {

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

void LaneGraph::shareTables() {
  shared_ = true;
  index_.own.built = false;
  index_.use(nullptr);
  tables_.reset();
}

std::shared_ptr<LaneTables> LaneTables::attach(const LaneMapStamp& stamp, const Network& net,
                                               bool shared) {
  auto fresh = std::make_shared<LaneTables>();
  LaneTables& t = *fresh;
  t.stamp = stamp;
  if (!shared) return fresh;
  t.content = mapContent(net);
  static std::mutex registryMutex;
  static std::vector<std::shared_ptr<LaneTables>> registry;
  const std::lock_guard<std::mutex> lock(registryMutex);
  for (const std::shared_ptr<LaneTables>& known : registry)
    if (known->sameMap(t)) return known;
  t.lists = std::vector<std::atomic<const LaneTables::Lists*>>(t.stamp.nodeCount);
  if (registry.size() >= kSharedMaps) registry.erase(registry.begin());
  registry.push_back(fresh);
  return fresh;
}

void LaneTables::buildBoundGraph(LaneGraph& graph) {
  LaneTables& t = *this;
  const LaneGraph::RouteIndex& x = graph.routeIndex();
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
    const LaneGraph::RoadSlot& rs = x.roads[slot];
    for (int32_t lane = 0; lane < rs.lanes; ++lane)
      for (int32_t dir : {-1, 1}) {
        first[size_t(graph.denseState(int32_t(slot), lane, dir))] = uint32_t(edges.size());
        if (!rs.geo || !(rs.lo < rs.hi)) continue;
        // Every lane change the lane rules allow, wherever the markings do.
        const Road& road = graph.network->roads[slot];
        const std::vector<ProfileLane>& lanes = road.profile.lanes;
        for (int32_t side : {-1, 1}) {
          const int32_t other = lane + side;
          const int32_t pair = side < 0 ? other : lane;
          if (other < 0 || other >= rs.lanes) continue;
          const bool may = rs.lanes <= 32 ? (((side < 0 ? rs.down : rs.up) >> pair) & 1u) != 0
                                          : lanes[size_t(other)].isDrivable() &&
                                                lanes[size_t(other)].dir == lanes[size_t(lane)].dir;
          if (may) addEdge(graph.denseState(int32_t(slot), other, dir), kLaneChangeCost);
        }
        graph.visitLegSteps(LaneState{road.id, lane, dir}, int32_t(slot), 0.0f, rs.hi - rs.lo,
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

bool LaneTables::askedBefore(int64_t state) {
  LaneTables& t = *this;
  const std::lock_guard<std::mutex> lock(t.targetsMutex);
  for (const std::shared_ptr<const LaneTables::Target>& known : t.targets)
    if (known->state == state) return true;
  if (std::find(t.asked.begin(), t.asked.end(), state) != t.asked.end()) return true;
  if (t.asked.size() >= kAsked) t.asked.erase(t.asked.begin());
  t.asked.push_back(state);
  return false;
}

std::shared_ptr<const LaneTablesTarget> LaneTables::targetTable(int64_t state, size_t states) {
  LaneTables& t = *this;
  const std::lock_guard<std::mutex> lock(t.targetsMutex);
  for (const std::shared_ptr<const LaneTables::Target>& known : t.targets)
    if (known->state == state) return known;
  const size_t n = states;
  using Entry = DirectedLegSearch::Entry;
  std::vector<double> d(n);
  std::vector<Entry> queue;
  // Plain Dijkstra towards the target over the reversed bound graph, each
  // edge lighter by `margin`.
  auto sweep = [&](double margin) {
    std::fill(d.begin(), d.end(), std::numeric_limits<double>::infinity());
    d[size_t(state)] = 0.0;
    queue.assign(1, DirectedLegSearch::entry(0.0, int32_t(state)));
    double far = 0.0;
    while (!queue.empty()) {
      std::pop_heap(queue.begin(), queue.end(), std::greater<>{});
      const Entry top = queue.back();
      queue.pop_back();
      const int32_t u = int32_t(uint32_t(top));
      const double du = d[size_t(u)];
      if (top != DirectedLegSearch::entry(du, u)) continue;  // offered again since, for less
      far = du;
      for (uint32_t k = t.backFirst[size_t(u)]; k < t.backFirst[size_t(u) + 1]; ++k) {
        const double dv = du + std::max(0.0, double(t.back[k].second) - margin);
        if (dv < d[size_t(t.back[k].first)]) {
          d[size_t(t.back[k].first)] = dv;
          queue.push_back(DirectedLegSearch::entry(dv, t.back[k].first));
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
double DirectedLegSearch::ceiling(LaneGraph& graph, const LaneState& state, float s, int32_t slot,
                                  int64_t denseId, int64_t goal, float costBound) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  const double ulp = std::ldexp(double(costBound), -23);
  const LaneGraph::RouteIndex& x = graph.routeIndex();
  LaneState here = state;
  float at = s;
  float g = 0.0f;
  // A state of the start's lanes may take its entry from the start.
  const LaneGraph::RoadSlot& first = x.roads[size_t(slot)];
  const float startOffset = !first.geo || !(first.lo < first.hi) ? 0.0f
                            : state.dir > 0                      ? s - first.lo
                                                                 : first.hi - s;
  double room = 1e-3 + std::max(0.0, -double(startOffset));
  for (int32_t step = 0; step < 65536; ++step) {
    const LaneGraph::RoadSlot& rs = x.roads[size_t(slot)];
    if (denseId == goal) {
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
      const LaneGraph::RoadSlot& ts = x.roads[size_t(way.slot)];
      const float offset = !ts.geo || !(ts.lo < ts.hi) ? 0.0f
                           : way.to.dir > 0            ? way.at - ts.lo
                                                       : ts.hi - way.at;
      const double wayKey = double(way.cost) + bound(int32_t(way.dense), offset);
      if (wayKey < bestKey) {
        bestKey = wayKey;
        best = way;
      }
      return true;
    };
    graph.visitLaneChanges(here, slot, at, g, remaining, [&](int32_t lane, float cost, int64_t d) {
      return consider(Way{LaneState{here.road, lane, here.dir}, at, cost, d, slot, 1});
    });
    graph.visitLegSteps(here, slot, g, remaining,
                        [&](const LaneState& to, float entry, float cost, uint8_t, uint32_t,
                            const std::vector<vec3>*, int64_t d, int32_t toSlot, int32_t) {
                          return consider(Way{to, entry, cost, d, toSlot, 0});
                        });
    if (!std::isfinite(bestKey) || !(best.cost <= costBound)) return kNone;
    room += (best.change ? 4.0 : 2.0) * ulp;
    here = best.to;
    at = best.at;
    g = best.cost;
    slot = best.slot;
    denseId = best.dense;
  }
  return kNone;
}

double DirectedLegSearch::bound(int32_t state, float offset) const {
  const float d = to->dist[size_t(state)];
  if (!std::isfinite(d)) return std::numeric_limits<double>::infinity();
  return std::max(0.0, double(d) - double(offset));
}

DirectedLegSearch::Entry DirectedLegSearch::entry(double queueKey, int32_t node) {
  const double k = queueKey == 0.0 ? 0.0 : queueKey;  // minus zero is zero
  uint64_t bits = 0;
  std::memcpy(&bits, &k, sizeof bits);
  // Doubles in the order of unsigned numbers: negatives reversed below the rest.
  bits = (bits >> 63) ? ~bits : (bits | (uint64_t(1) << 63));
  return (Entry(bits) << 64) | uint32_t(node);
}

bool DirectedLegSearch::mayAnswer(LaneGraph& graph, const LaneState& state, int32_t targetDir,
                                  int64_t startDense, int64_t goalDense) {
  if ((state.dir != 1 && state.dir != -1) || (targetDir != 1 && targetDir != -1) ||
      startDense < 0 || goalDense < 0) {
    ++graph.handedBackLegs;
    return false;
  }
  LaneTables& t = *graph.tables_;
  // A target asked for the first time, or before the plain searches swept
  // a good part of the map (working its connections out), is searched
  // plainly.
  if (!t.askedBefore(goalDense)) return false;
  if (!t.ready.load(std::memory_order_acquire)) {
    if (t.plainExpanded.load(std::memory_order_relaxed) < int64_t(graph.routeIndex().states / 8))
      return false;
    const std::lock_guard<std::mutex> lock(t.building);
    if (!t.ready.load(std::memory_order_acquire)) {
      t.buildBoundGraph(graph);
      t.ready.store(true, std::memory_order_release);
    }
  }
  if (!t.usable || t.offerable + 1 >= size_t(kMaxExpanded)) {
    ++graph.handedBackLegs;
    return false;
  }
  return true;
}

void DirectedLegSearch::reset(size_t states) {
  for (const SearchNode& n : nodes) dense[size_t(n.dense)] = 0;
  nodes.clear();
  parentCost.clear();
  key.clear();
  queue.clear();
  if (dense.size() < states) dense.resize(states, 0);
}

float DirectedLegSearch::rangeOffset(const LaneGraph::RoadSlot& rs, int32_t dir, float at) {
  if (!rs.geo || !(rs.lo < rs.hi)) return 0.0f;
  return dir > 0 ? at - rs.lo : rs.hi - at;
}

// Inlined into each of its three callers: a call with its many arguments
// costs the search about three per cent of its work.
[[gnu::always_inline]] inline bool DirectedLegSearch::offer(
    const LaneState& state, float at, float offset, float cost, int32_t parent, float g,
    uint8_t laneChange, uint8_t turn, uint32_t node, const std::vector<vec3>* curve,
    int64_t denseId, int32_t slot, int32_t ahead) {
  if (denseId < 0 || !(cost > g) || !(cost <= leg_.bound)) return false;
  int32_t& mark = dense[size_t(denseId)];
  if (mark) {
    const size_t i = size_t(mark) - 1;
    const SearchNode& n = nodes[i];
    if (n.closed)
      return !(cost < n.cost || (cost == n.cost && parent != n.parent && !(g > parentCost[i])));
    if (cost > n.cost || (cost == n.cost && parent == n.parent)) return true;
    if (cost == n.cost && g >= parentCost[i]) return g > parentCost[i];
  }
  const double h = bound(int32_t(denseId), offset);
  if (!std::isfinite(h)) return true;  // leads nowhere near the target
  // Off the start's road every offer enters at the same point, so one
  // keyed above the ceiling loses to any that may come before the target.
  if (!mark && double(cost) + h > leg_.ceiling && parent >= 0 &&
      (state.road != leg_.start.road || state.dir != leg_.start.dir)) {
    ++leg_.withheld;
    return true;
  }
  if (!mark) {
    mark = int32_t(nodes.size()) + 1;
    nodes.push_back(freshSearchNode(state, slot, ahead, int32_t(denseId)));
    parentCost.push_back(0.0f);
    key.push_back(0.0);
  }
  const size_t i = size_t(mark) - 1;
  SearchNode& n = nodes[i];
  takeOffer(n, at, cost, parent, laneChange, turn, node, curve);
  parentCost[i] = g;
  key[i] = double(cost) + h;
  if (key[i] <= leg_.ceiling || parent < 0) {
    queue.push_back(entry(key[i], int32_t(i)));
    std::push_heap(queue.begin(), queue.end(), std::greater<>{});
  } else {
    ++leg_.withheld;
  }
  return true;
}

bool DirectedLegSearch::expand(LaneGraph& graph, int32_t index, float remaining, float offset) {
  const SearchNode& node = nodes[size_t(index)];
  const LaneState here{node.road, node.lane, node.dir};
  const float at = node.s;
  const float g = node.cost;
  const int32_t slot = node.slot;
  const int32_t ahead = node.ahead;
  return graph.visitLaneChanges(here, slot, at, g, remaining,
                                [&](int32_t lane, float cost, int64_t d) {
                                  return offer(LaneState{here.road, lane, here.dir}, at, offset,
                                               cost, index, g, 1, 0, 0, nullptr, d, slot, ahead);
                                }) &&
         graph.visitLegSteps(
             here, slot, g, remaining,
             [&](const LaneState& into, float entry, float cost, uint8_t turn, uint32_t nodeId,
                 const std::vector<vec3>* curve, int64_t d, int32_t toSlot, int32_t toAhead) {
               // Entered at the start of its drivable range: nothing past it.
               return offer(into, entry, 0.0f, cost, index, g, 0, turn, nodeId, curve, d, toSlot,
                            toAhead);
             });
}

int32_t DirectedLegSearch::answer(LaneGraph& graph, int32_t goal, const LanePos& target,
                                  std::vector<RouteLeg>& legs, float& length,
                                  std::string& message) {
  ++graph.directedLegs;
  if (goal < 0) {
    message = kNoLegalWay;
    return 0;
  }
  const SearchNode& n = nodes[size_t(goal)];
  pieces.append(graph, nodes, goal, target.s, legs);
  length += n.cost + std::fabs(target.s - n.s);
  return 1;
}

int32_t DirectedLegSearch::run(LaneGraph& graph, const LaneState& state, float s,
                               const LanePos& target, int32_t targetDir,
                               std::vector<RouteLeg>& legs, float& length, std::string& message) {
  if (graph.plainSearchOnly || !graph.tables_ || (graph.shared_ && !graph.connections.empty()))
    return -1;
  const int32_t startSlot = graph.roadSlotOf(state.road);
  const int64_t startDense = graph.denseState(startSlot, state.lane, state.dir);
  const int64_t goalDense = graph.denseState(graph.roadSlotOf(target.road), target.lane, targetDir);
  if (!mayAnswer(graph, state, targetDir, startDense, goalDense)) return -1;
  const LaneGraph::RouteIndex& x = graph.routeIndex();
  to = graph.tables_->targetTable(goalDense, x.states);
  reset(x.states);
  leg_ = Leg{};
  leg_.start = state;
  leg_.bound = to->bound;
  // Nodes keyed above the ceiling cannot come before the target, whose key
  // stays under it: they keep their offers but stay off the queue.
  leg_.ceiling = ceiling(graph, state, s, startSlot, startDense, goalDense, leg_.bound);
  if (!offer(state, s, rangeOffset(x.roads[size_t(startSlot)], state.dir, s), 0.0f, -1, -1.0f, 0, 0,
             0, nullptr, startDense, startSlot, graph.nodeAhead(startSlot, state.dir)))
    return -1;
  if (nodes.empty()) return answer(graph, -1, target, legs, length, message);
  while (!queue.empty()) {
    std::pop_heap(queue.begin(), queue.end(), std::greater<>{});
    const Entry top = queue.back();
    const int32_t index = int32_t(uint32_t(top));
    queue.pop_back();
    if (nodes[size_t(index)].closed || top != entry(key[size_t(index)], index)) continue;
    SearchNode& node = nodes[size_t(index)];
    node.closed = 1;
    const LaneGraph::RoadSlot& rs = x.roads[size_t(node.slot)];
    const bool drivable = rs.geo && rs.lo < rs.hi;
    if (node.dense == goalDense) {
      // Closed with the plain search's cost and parents: its goal entry
      // ends that search, or without one it finds nothing.
      const bool reached = drivable && float(node.dir) * (target.s - node.s) >= -kGoalSlack;
      return answer(graph, reached ? index : -1, target, legs, length, message);
    }
    if (!drivable) continue;
    const float remaining = node.dir <= 0 ? node.s - rs.lo : rs.hi - node.s;
    const float offset = rangeOffset(rs, node.dir, node.s);
    // The next node's road and node ahead are rarely in the cache on a
    // large map: ask for them now, and for its steps once these are offered.
    const int32_t next = queue.empty() ? -1 : int32_t(uint32_t(queue.front()));
    if (next >= 0) {
      const SearchNode& n = nodes[size_t(next)];
      __builtin_prefetch(&x.roads[size_t(n.slot)]);
      if (n.ahead >= 0) __builtin_prefetch(&x.nodes[size_t(n.ahead)]);
    }
    if (!expand(graph, index, remaining, offset)) {
      ++graph.handedBackLegs;
      return -1;
    }
    if (next >= 0) {
      const int32_t nextAhead = nodes[size_t(next)].ahead;
      const LaneGraph::NodeSlot* nn = nextAhead >= 0 ? &x.nodes[size_t(nextAhead)] : nullptr;
      if (nn && nn->filled) graph.prefetchSteps(*nn);
    }
  }
  // Nothing left but nodes kept off the queue: the ceiling was wrong.
  if (leg_.withheld) {
    ++graph.handedBackLegs;
    return -1;
  }
  return answer(graph, -1, target, legs, length, message);
}

}  // namespace tarvane
