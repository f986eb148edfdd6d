#pragma once

// Internal to the route sources: the two leg searches, each with its
// working set and its steps, and the legs answered lately. A search reads
// the graph it is handed for the leg (its route index, tables and map).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/lane_graph.h"
#include "geometry/radix_queue.h"

namespace tarvane {

// A found leg as route pieces, with the scratch that works them out.
struct LegPieces {
  std::vector<int32_t> path;
  std::vector<float> breaks;

  // Appends the pieces from the start to the goal node.
  void append(const LaneGraph& graph, const std::vector<SearchNode>& nodes, int32_t goalNode,
              float targetS, std::vector<RouteLeg>& legs);
};

// The plain uniform-cost leg search (lane_route.cpp).
struct LegSearch {
  std::vector<SearchNode> nodes;
  std::unordered_map<uint64_t, int32_t> index;  // state key to node, for states off the table
  // The queue of entries packed into one number each (heapKey), so that it
  // orders plain integers in the entries' order. Most keys are no smaller
  // than the last one taken out; the others (a start past its road's end,
  // a goal at the cost of the node that found it) wait in its heap.
  RadixQueue queue;
  // The node + 1 of each state the graph numbers densely (road position,
  // lane, direction), 0 none: four bytes a state, so that more of a large
  // map's stay in cache. A reused working set clears only its nodes' marks.
  std::vector<int32_t> dense;
  LegPieces pieces;

  // One key per road, lane and direction, computed in 64 bits.
  static uint64_t key(const LaneState& state);
  // Empties the working set, keeping its memory, for `states` dense states.
  void reset(size_t states);
  // Takes the offer unless the state is closed or already as cheap. A
  // state numbered densely (`dense` >= 0) is found by its number, another
  // by its key; `slot` is its road's position (-1 none).
  void offer(const LaneState& state, float s, float cost, int32_t parent, uint8_t laneChange,
             uint8_t turn, uint32_t node, const std::vector<vec3>* curve, int64_t dense = -1,
             int32_t slot = -1, int32_t ahead = -1);
  void push(HeapEntry entry);
  HeapEntry pop();
  bool empty() const { return queue.empty(); }
  // The node of the entry pop would return; -1 when the queue is empty.
  int32_t nextNode();
  // Cheaper first; at equal cost a goal first, then the older node. Minus
  // zero counts as zero, as the float comparison has it.
  static uint64_t heapKey(HeapEntry entry);

  // One leg over the graph's prepared route index: appends its pieces and
  // adds its cost; on failure writes message.
  bool run(LaneGraph& graph, const LaneState& state, float s, const LanePos& target,
           int32_t targetDir, std::vector<RouteLeg>& legs, float& length, std::string& message);

 private:
  // One closed node: the goal when it is the target's lane, then its lane
  // changes and the ways on at the node ahead.
  void expand(LaneGraph& graph, int32_t index, const LanePos& target, int32_t targetDir);
  void offerSteps(LaneGraph& graph, const LaneState& here, int32_t slot, float g, float remaining,
                  int32_t parent);
};

// The goal-directed leg search (lane_route_directed.cpp): answers a leg
// exactly as the plain search would, or hands it back.
struct DirectedLegSearch {
  // An entry of its queue: the key's bits in the order of the doubles, then
  // the node, so that entries order as (key, node) pairs in one branchless
  // comparison.
  __extension__ typedef unsigned __int128 Entry;
  static Entry entry(double queueKey, int32_t node);

  // Working set: its nodes, their nodes + 1 by dense state (0 none), their
  // parents' costs, their queue keys, and the queue of (key, node) entries.
  std::vector<SearchNode> nodes;
  std::vector<int32_t> dense;
  std::vector<float> parentCost;
  std::vector<double> key;
  std::vector<Entry> queue;
  std::shared_ptr<const LaneTablesTarget> to;  // the least costs to the target
  LegPieces pieces;

  // Empties the working set, keeping its memory, for `states` dense states.
  void reset(size_t states);
  // One leg over the graph's prepared route index: 1 found, 0 failed, -1
  // not answered: the plain search must run.
  int32_t run(LaneGraph& graph, const LaneState& state, float s, const LanePos& target,
              int32_t targetDir, std::vector<RouteLeg>& legs, float& length, std::string& message);

 private:
  // The leg in hand: where it starts, the cost its search stays under, the
  // key the goal's stays under and the offers kept off the queue for lying
  // above it.
  struct Leg {
    LaneState start;
    float bound = 0.0f;
    double ceiling = 0.0;
    size_t withheld = 0;
  };
  Leg leg_;

  // Whether it may take a leg between the dense states; counts the legs it
  // hands back for want of states or tables.
  bool mayAnswer(LaneGraph& graph, const LaneState& state, int32_t targetDir, int64_t startDense,
                 int64_t goalDense);
  // The least cost still to come from a state entered `offset` past the
  // start of its drivable range.
  double bound(int32_t state, float offset) const;
  // Where the goal's key lies at most; infinite when no way turns up.
  double ceiling(LaneGraph& graph, const LaneState& state, float s, int32_t slot, int64_t denseId,
                 int64_t goal, float costBound);
  // How far past the start of its drivable range a state is entered at `at`.
  static float rangeOffset(const LaneGraph::RoadSlot& rs, int32_t dir, float at);
  // Takes or keeps off an offer; false: the answer might differ from the
  // plain search's.
  bool offer(const LaneState& state, float at, float offset, float cost, int32_t parent, float g,
             uint8_t laneChange, uint8_t turn, uint32_t node, const std::vector<vec3>* curve,
             int64_t denseId, int32_t slot, int32_t ahead);
  // The offers from one closed node; false as for offer.
  bool expand(LaneGraph& graph, int32_t index, float remaining, float offset);
  // Appends the leg to the goal node (-1 none found) and counts it.
  int32_t answer(LaneGraph& graph, int32_t goal, const LanePos& target, std::vector<RouteLeg>& legs,
                 float& length, std::string& message);
};

// Legs that start at a waypoint, by their exact inputs (state, s and the
// next waypoint's road, lane and s as bits): a plan made again from further
// along its first leg asks for the same later legs. Kept while the route
// index stands; a few at a time.
struct LegMemo {
  struct Leg {
    // Asked: the start's road, lane, direction and s, the target's road,
    // lane and s (the two s as their bits).
    uint32_t road = 0, s = 0, targetRoad = 0, targetS = 0;
    int32_t lane = 0, dir = 0, targetLane = 0;
    // Found: the pieces and their cost, or why there are none.
    bool ok = false;
    std::vector<RouteLeg> legs;
    float cost = 0.0f;
    std::string message;
  };
  std::vector<Leg> kept;

  // A leg with its inputs and nothing found yet.
  static Leg ask(const LaneState& state, float s, const LanePos& target);
  const Leg* find(const Leg& asked) const;
  // Keeps the leg, dropping the oldest past a few.
  const Leg& keep(Leg leg);
  void clear() { kept.clear(); }
};

// What a graph's searches keep between legs.
struct LaneSearches {
  LegSearch plain;
  DirectedLegSearch directed;
  LegMemo memo;
};

}  // namespace tarvane
