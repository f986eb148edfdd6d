#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>

#include "geometry/lane_graph.h"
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

// Whether the goal-directed search may take a leg between the dense
// states; counts the legs it hands back for want of states or tables.
bool LaneGraph::directedMayAnswer(const LaneState& state, int32_t targetDir, int64_t startDense,
                                  int64_t goalDense) {
  if ((state.dir != 1 && state.dir != -1) || (targetDir != 1 && targetDir != -1) ||
      startDense < 0 || goalDense < 0) {
    ++handedBackLegs;
    return false;
  }
  LaneTables& t = *tables_;
  // A target asked for the first time, or before the plain searches swept
  // a good part of the map (working its connections out), is searched
  // plainly.
  if (!askedBefore(t, goalDense)) return false;
  if (!t.ready.load(std::memory_order_acquire)) {
    if (t.plainExpanded.load(std::memory_order_relaxed) < int64_t(routeIndex().states / 8))
      return false;
    const std::lock_guard<std::mutex> lock(t.building);
    if (!t.ready.load(std::memory_order_acquire)) {
      buildBoundGraph(t);
      t.ready.store(true, std::memory_order_release);
    }
  }
  if (!t.usable || t.offerable + 1 >= size_t(kMaxExpanded)) {
    ++handedBackLegs;
    return false;
  }
  return true;
}

void LaneGraph::DirectedSearch::reset(size_t states) {
  for (const SearchNode& n : nodes) dense[size_t(n.dense)] = 0;
  nodes.clear();
  parentCost.clear();
  key.clear();
  queue.clear();
  if (dense.size() < states) dense.resize(states, 0);
}

int32_t LaneGraph::directedLeg(const LaneState& state, float s, const LanePos& target,
                               int32_t targetDir, std::vector<RouteLeg>& legs, float& length,
                               std::string& message) {
  if (plainSearchOnly || !tables_ || (shared_ && !connections.empty())) return -1;
  const int32_t startSlot = roadSlotOf(state.road);
  const int64_t startDense = denseState(startSlot, state.lane, state.dir);
  const int64_t goalDense = denseState(roadSlotOf(target.road), target.lane, targetDir);
  if (!directedMayAnswer(state, targetDir, startDense, goalDense)) return -1;
  DirectedSearch& w = directed_;
  w.to = targetTable(*tables_, goalDense);
  const float bound = w.to->bound;
  w.reset(routeIndex().states);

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
      if (nn && nn->filled) prefetchSteps(*nn);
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
