/*
 * Plans drives over the lane graph, searching each leg between two waypoints over states of road,
 * lane and driving direction. States get dense numbers from an index rebuilt when the map's stamp
 * changes, so searches can mark them in flat arrays. A leg goes to the directed search first and
 * to the uniform-cost search here only when that hands it back. The winning parent chain is cut
 * into driven pieces with the lane changes spread along each stretch. The index must be prepared
 * before it is read, and working sets and remembered legs stay in the graph between calls.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

#include "geometry/lane_graph.h"
#include "geometry/lane_route_search.h"
#include "geometry/lane_steps.h"

// The route index and the plain uniform-cost leg search.

namespace tarvane {

namespace {

constexpr float kChangeGap = 45.0f;   // between the lane changes of one stretch
constexpr float kLastChange = 30.0f;  // the last change before the stretch's end

}  // namespace

// ---- Route index ----------------------------------------------------------------

void LaneGraph::prepareRouteIndex() {
  RouteIndex& x = index_.own;
  const std::vector<Road>& roads = network->roads;
  const std::vector<Node>& nodes = network->nodes;
  const LaneMapStamp stamp = LaneMapStamp::of(*network, *geo);
  // An own index counts only for the graph that built it, since its steps point at curves in the
  // lists that graph read; a shared one needs only an equal stamp.
  if (index_.shared ? index_.shared->stamp == stamp
                    : x.built && x.owner == this && x.stamp == stamp)
    return;
  index_.use(nullptr);
  x = RouteIndex{};
  if (searches_.in) searches_.in->memo.clear();
  // The lock lasts to the end of the function: of several graphs sharing a map, the first builds
  // the index while the others wait and then take it.
  std::unique_lock<std::mutex> shared;
  if (shared_) {
    tables_ = LaneTables::attach(stamp, *network, true);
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
    // lo to hi is the drivable stretch: a curve of 100 with setbacks 8 and 12 gives 8 to 88.
    // Setbacks that meet leave it empty, and the searches then lead nowhere from that road.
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
    // The masks have 32 bits, so on wider roads they are filled and rule nothing out;
    // buildBoundGraph then checks the lanes themselves.
    if (lanes.size() > 32) {
      rs.up = rs.down = ~0u;
      continue;
    }
    // Bit l of up allows the change from lane l to l + 1, bit l of down the way back. With three
    // drivable lanes of dir 1, 1, -1, pair 0 sets bit 0 in both masks and pair 1 is skipped.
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
  // Set before the nodes are filled: roadSlotOf answers -1 for an unbuilt index, and nodeSlot
  // would then drop each step and still mark the node filled.
  x.built = true;
  if (!shared_) {
    tables_ = LaneTables::attach(stamp, *network, false);
    return;
  }
  // Every node's steps, before other graphs read the index.
  fillSharedLists();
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

// Numbers a lane's two driving directions side by side: on a road whose firstState is 10, lane 2
// is 14 for dir -1 and 15 for dir 1. Dir 0 shares the number of -1; an unknown road or lane gives
// -1.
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

// Fills a node's steps on first use, as one run in the arrays all nodes share. The slot keeps a
// position and count, not pointers, because filling a later node can move the arrays.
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
    // Arriving at a road's far end means driving it backwards: toAtEnd gives dir -1 and an entry
    // at hi, otherwise dir 1 and lo.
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
  // By state, list order kept among the steps of one state; a stable sort,
  // for a join of many lanes each way has many steps out of order.
  if (!std::is_sorted(from.begin() + ns.first, from.end())) {
    // Positions are sorted, not the steps, so that both arrays can be rearranged alike: from
    // states 7, 3, 7 the order, counted from first, is 1, 0, 2, giving 3, 7, 7. Each state's steps
    // must end up adjacent, as LegSearch::expand looks for the first and stops at the next other
    // state.
    std::vector<uint32_t> order(ns.count);
    for (uint32_t i = 0; i < ns.count; ++i) order[i] = ns.first + i;
    std::stable_sort(order.begin(), order.end(),
                     [&from](uint32_t a, uint32_t b) { return from[a] < from[b]; });
    std::vector<StepSlot> sortedSteps;
    std::vector<int32_t> sortedFrom;
    sortedSteps.reserve(ns.count);
    sortedFrom.reserve(ns.count);
    for (uint32_t i : order) {
      sortedSteps.push_back(steps[i]);
      sortedFrom.push_back(from[i]);
    }
    std::copy(sortedSteps.begin(), sortedSteps.end(), steps.begin() + ns.first);
    std::copy(sortedFrom.begin(), sortedFrom.end(), from.begin() + ns.first);
  }
  ns.filled = 1;
  return ns;
}

// ---- Leg search working set ---------------------------------------------

uint64_t LegSearch::key(const LaneState& state) {
  // Adding 1 lets lane -1 have a key. Road 5, lane 2, dir 1 gives ((3 ^ 1310720) << 2) ^ 1 =
  // 5242893; keys stay distinct while lane + 1 is below 2^18, where the road's bits begin.
  const uint64_t lane = uint64_t(int64_t(state.lane) + 1);
  return ((lane ^ (uint64_t(state.road) << 18)) << 2) ^ (state.dir > 0 ? 1u : 0u);
}

void LegSearch::reset(size_t states) {
  // Clears only the marks the last search set, so the cost follows that search and not the map; it
  // has to come before nodes is emptied.
  for (const SearchNode& n : nodes)
    if (n.dense >= 0) dense[size_t(n.dense)] = 0;
  nodes.clear();
  if (!index.empty()) index.clear();
  queue.clear();
  if (dense.size() < states) dense.resize(states, 0);
}

// Keeps the cheapest way to a state. A first offer adds a node; a later one replaces it only if
// strictly cheaper and the node is still open, so among equal costs the earliest parent stays.
// Marks hold position + 1, leaving 0 for unseen. The replaced entry remains queued, and run skips
// it because its cost is above the node's.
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

// Packs an entry into one integer that sorts by cost, then goals before nodes, then lower node
// position. Turning minus zero into zero keeps equal costs equal in bits, so that the goal bit
// decides between them.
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

void LegSearch::push(HeapEntry entry) { queue.push(heapKey(entry)); }

HeapEntry LegSearch::pop() { return unpackKey(queue.pop()); }

int32_t LegSearch::nextNode() {
  uint64_t key = 0;
  return queue.top(key) ? int32_t(key & 0x7fffffffu) : -1;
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
  // routeFrom sees the list without its first waypoint, so its numbers are one short. For
  // waypoints A, B, C with C out of reach it reports failedLeg 0, which becomes 1, the leg from B
  // to C; an unreachable B gives -1, which becomes 0.
  plan = routeFrom(start, first.s, std::vector<LanePos>(waypoints.begin() + 1, waypoints.end()));
  for (RouteLeg& leg : plan.legs)
    if (leg.waypoint >= 0) leg.waypoint += 1;
  if (!plan.ok) plan.failedLeg += 1;
  return plan;
}

// Chains the legs, each starting in the lane and direction the one before ended in. On failure the
// legs already found stay in the plan; an empty list succeeds with no legs.
RoutePlan LaneGraph::routeFrom(const LaneState& state, float s,
                               const std::vector<LanePos>& waypoints) {
  RoutePlan plan;
  LaneState here = state;
  float at = s;
  for (size_t i = 0; i < waypoints.size(); ++i) {
    const LanePos& target = waypoints[i];
    bool ok = false;
    // The first leg starts wherever the caller is and is searched each time. Later ones start at a
    // waypoint, so they recur when the same waypoints are routed again from elsewhere.
    if (i == 0) {
      ok = searchLeg(here, at, target, plan.legs, plan.length, plan.message);
    } else {
      // The search is a pure function of these inputs and the graph.
      prepareRouteIndex();
      // Asked only after prepareRouteIndex, which empties the memo when the map has changed.
      LegMemo::Leg asked = LegMemo::ask(here, at, target);
      const LegMemo::Leg* memo = searches().memo.find(asked);
      if (!memo) {
        asked.ok = searchLeg(here, at, target, asked.legs, asked.cost, asked.message);
        memo = &searches().memo.keep(std::move(asked));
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
  LaneSearches& kept = searches();
  // 1 is a way found, 0 none, and a negative result hands the leg back, with legs and length
  // untouched so that the plain search can start from them.
  const int32_t directed =
      kept.directed.run(*this, state, s, target, targetDir, legs, length, message);
  if (directed >= 0) return directed == 1;
  return kept.plain.run(*this, state, s, target, targetDir, legs, length, message);
}

// ---- What the searches keep ---------------------------------------------

LaneGraph::SearchesHolder::SearchesHolder() = default;
LaneGraph::SearchesHolder::SearchesHolder(const SearchesHolder& o)
    : in(o.in ? std::make_unique<LaneSearches>(*o.in) : nullptr) {}
LaneGraph::SearchesHolder::SearchesHolder(SearchesHolder&& o) noexcept = default;
LaneGraph::SearchesHolder& LaneGraph::SearchesHolder::operator=(const SearchesHolder& o) {
  if (this != &o) in = o.in ? std::make_unique<LaneSearches>(*o.in) : nullptr;
  return *this;
}
LaneGraph::SearchesHolder& LaneGraph::SearchesHolder::operator=(SearchesHolder&& o) noexcept =
    default;
LaneGraph::SearchesHolder::~SearchesHolder() = default;

LaneSearches& LaneGraph::searches() {
  if (!searches_.in) searches_.in = std::make_unique<LaneSearches>();
  return *searches_.in;
}

// Both distances are kept as bits, so only exactly equal inputs match. The target's lateral is
// left out because the searches do not read it.
LegMemo::Leg LegMemo::ask(const LaneState& state, float s, const LanePos& target) {
  Leg asked;
  asked.road = state.road;
  asked.lane = state.lane;
  asked.dir = state.dir;
  std::memcpy(&asked.s, &s, sizeof asked.s);
  asked.targetRoad = target.road;
  asked.targetLane = target.lane;
  std::memcpy(&asked.targetS, &target.s, sizeof asked.targetS);
  return asked;
}

const LegMemo::Leg* LegMemo::find(const Leg& asked) const {
  for (const Leg& m : kept)
    if (m.road == asked.road && m.lane == asked.lane && m.dir == asked.dir && m.s == asked.s &&
        m.targetRoad == asked.targetRoad && m.targetLane == asked.targetLane &&
        m.targetS == asked.targetS)
      return &m;
  return nullptr;
}

// Holds 32 legs and drops the longest kept, however often it was used. The returned reference
// lasts only until the next keep, which may move the store.
const LegMemo::Leg& LegMemo::keep(Leg leg) {
  constexpr size_t kLegMemos = 32;
  if (kept.size() >= kLegMemos) kept.erase(kept.begin());
  kept.push_back(std::move(leg));
  return kept.back();
}

// ---- Plain leg search ---------------------------------------------------------

bool LegSearch::run(LaneGraph& graph, const LaneState& state, float s, const LanePos& target,
                    int32_t targetDir, std::vector<RouteLeg>& legs, float& length,
                    std::string& message) {
  reset(graph.routeIndex().states);
  {
    const int32_t slot = graph.roadSlotOf(state.road);
    offer(state, s, 0.0f, -1, 0, 0, 0, nullptr, graph.denseState(slot, state.lane, state.dir), slot,
          graph.nodeAhead(slot, state.dir));
  }
  int32_t expanded = 0;
  HeapEntry goal;
  for (;;) {
    if (empty() || expanded >= kMaxExpanded) {
      // The total tells mayAnswer when enough of the map has been swept to build the bound graph:
      // an eighth of its states, so 10000 expansions for 80000 states.
      if (graph.tables_) graph.tables_->plainExpanded += expanded;
      message = kNoLegalWay;
      return false;
    }
    const HeapEntry top = pop();
    // A goal waits in the queue with the drive to the target added, so it ends the search only
    // once no cheaper entry is left.
    if (top.goal) {
      goal = top;
      break;
    }
    SearchNode& node = nodes[size_t(top.node)];
    if (node.closed || top.cost > node.cost) continue;
    node.closed = 1;
    ++expanded;
    expand(graph, top.node, target, targetDir);
  }
  if (graph.tables_) graph.tables_->plainExpanded += expanded;
  pieces.append(graph, nodes, goal.node, target.s, legs);
  length += goal.cost;
  return true;
}

void LegSearch::expand(LaneGraph& graph, int32_t index, const LanePos& target, int32_t targetDir) {
  const SearchNode& node = nodes[size_t(index)];
  // Without a road record nothing leads on from the state, nor is it the
  // target's (whose road exists).
  const int32_t slot = node.slot;
  if (slot < 0) return;
  const LaneGraph::RouteIndex& x = graph.routeIndex();
  const LaneGraph::RoadSlot& rs = x.roads[size_t(slot)];
  const float lo = rs.lo;
  const float hi = rs.hi;
  if (!rs.geo || !(lo < hi)) return;
  // On a large map the next state's road and node are rarely in the
  // cache: ask for them now, so that they arrive while this one is worked,
  // and for its steps once this one's offers are made.
  const int32_t next = nextNode();
  if (next >= 0) {
    const SearchNode& n = nodes[size_t(next)];
    if (n.slot >= 0) __builtin_prefetch(&x.roads[size_t(n.slot)]);
    if (n.ahead >= 0) __builtin_prefetch(&x.nodes[size_t(n.ahead)]);
  }
  // The marks of the states this one's steps lead to, asked for while the
  // goal and the lane changes are worked.
  if (node.ahead >= 0 && node.dense >= 0) {
    const LaneGraph::NodeSlot& ns = x.nodes[size_t(node.ahead)];
    if (ns.filled) {
      const int32_t* from = x.stepFrom.data();
      const uint32_t end = ns.first + ns.count;
      uint32_t i = ns.first;
      while (i < end && from[i] != node.dense) ++i;
      for (; i < end && from[i] == node.dense; ++i) {
        const int32_t to = x.steps[i].toState;
        if (to >= 0 && size_t(to) < dense.size()) __builtin_prefetch(&dense[size_t(to)]);
      }
    }
  }
  // Offers may move the node store: work on copies.
  const LaneState here{node.road, node.lane, node.dir};
  const float at = node.s;
  const float g = node.cost;

  // The target counts only if it lies ahead in the driving direction, give or take kGoalSlack:
  // from s 50 to 80, dir 1 gives 30, a target ahead, and dir -1 gives -30, one left behind. A
  // targetDir of 0 accepts both directions.
  if (here.road == target.road && here.lane == target.lane &&
      (targetDir == 0 || targetDir == here.dir) && float(here.dir) * (target.s - at) >= -kGoalSlack)
    push(HeapEntry{g + std::fabs(target.s - at), index, 1});

  const float remaining = here.dir <= 0 ? at - lo : hi - at;
  const int32_t ahead = graph.nodeAhead(slot, here.dir);
  graph.visitLaneChanges(here, slot, at, g, remaining,
                         [&](int32_t lane, float cost, int64_t denseId) {
                           // A lane change keeps s and the node ahead; only lane and cost differ.
                           // It is flagged 1 so that append groups it with the node before it.
                           offer(LaneState{here.road, lane, here.dir}, at, cost, index, 1, 0, 0,
                                 nullptr, denseId, slot, ahead);
                           return true;
                         });
  offerSteps(graph, here, slot, g, remaining, index);
  if (next >= 0 && nextNode() == next) {
    const int32_t nextAhead = nodes[size_t(next)].ahead;
    if (nextAhead >= 0) {
      const LaneGraph::NodeSlot& nn = x.nodes[size_t(nextAhead)];
      if (nn.filled) graph.prefetchSteps(nn);
    }
  }
}

// The ways on from a state at the node ahead, each offered at the entry
// of its road's drivable range.
void LegSearch::offerSteps(LaneGraph& graph, const LaneState& here, int32_t slot, float g,
                           float remaining, int32_t parent) {
  graph.visitLegSteps(
      here, slot, g, remaining,
      [&](const LaneState& to, float entry, float cost, uint8_t turn, uint32_t node,
          const std::vector<vec3>* curve, int64_t denseId, int32_t toSlot, int32_t toAhead) {
        offer(to, entry, cost, parent, 0, turn, node, curve, denseId, toSlot, toAhead);
        return true;
      });
}

void LegPieces::append(const LaneGraph& graph, const std::vector<SearchNode>& nodes,
                       int32_t goalNode, float targetS, std::vector<RouteLeg>& legs) {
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
    graph.drivableRange(head.road, lo, hi);
    const float v = head.s;
    const float w = g1 == path.size() ? targetS : (head.dir <= 0 ? lo : hi);
    breaks.assign(size_t(changes) + 2, 0.0f);
    breaks.front() = v;
    breaks.back() = w;
    // Changes sit 45 apart with the last 30 before the end. From 0 to 200 in dir 1, two changes
    // need more than 120 and fall at 125 and 170; from 0 to 90 they do not fit and are spread
    // evenly, at 30 and 60.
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
      // Only the first piece came in over a node and carries that curve and turn; the start of the
      // search has no curve.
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

}  // namespace tarvane
