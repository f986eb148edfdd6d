#pragma once

// Internal to the lane graph's sources: the costs, tables and step walks
// that the plain and the goal-directed leg searches share.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <glm/geometric.hpp>
#include <memory>
#include <mutex>

#include "geometry/lane_graph.h"
#include "model/enums.h"

namespace tarvane {

namespace {

constexpr float kMinStepLane = 0.3f;       // narrower lanes lead nowhere across a split
constexpr float kSplitAlign = 1.2f;        // lane centres line up across a split
constexpr float kGoalSlack = 0.5f;         // a target this far behind still counts as ahead
constexpr float kLaneChangeReach = 20.0f;  // the change point lies at most this far ahead
constexpr float kLaneChangeCost = 25.0f;
constexpr float kEarlyChangeCost = 100.0f;  // on top, fading out over the first 1500
constexpr float kEarlyChangeSpan = 1500.0f;
constexpr float kTurnCost = 5.0f;
constexpr float kUTurnCost = 40.0f;
constexpr int32_t kMaxExpanded = 200000;

const char* const kNoLegalWay =
    "no legal way: the lane directions or the turns allowed at the junctions do not lead there";

inline float turnPenalty(uint8_t turn) {
  if (turn == TurnStraight) return 0.0f;
  return turn == TurnU ? kUTurnCost : kTurnCost;
}

// A search node for a state seen for the first time.
inline SearchNode freshSearchNode(const LaneState& state, int32_t slot, int32_t ahead,
                                  int32_t dense) {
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
inline void takeOffer(SearchNode& n, float s, float cost, int32_t parent, uint8_t laneChange,
                      uint8_t turn, uint32_t node, const std::vector<vec3>* curve) {
  n.s = s;
  n.cost = cost;
  n.parent = parent;
  n.laneChange = laneChange;
  n.turn = turn;
  n.node = node;
  n.curve = curve;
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

  // The tables of a graph over the map in `stamp`: its own, or with
  // `shared` the ones every graph over that map shares.
  static std::shared_ptr<LaneTables> attach(const LaneMapStamp& stamp, const Network& net,
                                            bool shared);
  // The bound graph over the graph's route index.
  void buildBoundGraph(LaneGraph& graph);
  // Whether the target state was asked for lately; notes it if not.
  bool askedBefore(int64_t state);
  // The least costs to the state, one of `states` dense states.
  std::shared_ptr<const Target> targetTable(int64_t state, size_t states);
};

// ---- Step walks ---------------------------------------------------------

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

// Asks for the first steps of the node ahead, so that they arrive while
// the search works the node before.
inline void LaneGraph::prefetchSteps(const NodeSlot& ns) const {
  __builtin_prefetch(routeIndex().stepFrom.data() + ns.first);
  const char* block = reinterpret_cast<const char*>(routeIndex().steps.data() + ns.first);
  const size_t bytes = std::min<size_t>(ns.count, 16) * sizeof(StepSlot);
  for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(block + b);
}

}  // namespace tarvane
