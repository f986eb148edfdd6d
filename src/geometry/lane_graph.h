#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/network.h"

namespace tarvane {

// The routing view of a map: which lane a point lies on, where a lane leads
// at the node ahead, where lanes may be changed and which lanes lead through
// a list of waypoints. Distances s are metres along a road's centre curve.

// Where a vehicle is in the graph.
struct LaneState {
  uint32_t road = 0;
  int32_t lane = 0;  // profile lane index
  int32_t dir = 0;   // +1 along the road towards its b, -1 against it
};

struct LaneLocation {
  uint32_t road = 0;  // 0 none
  int32_t lane = -1;
  float s = 0.0f;
  float t = 0.0f;       // from the centre curve, positive to the right
  int32_t travel = 0;   // +1 when the heading runs along the road, -1 against it
  int32_t laneDir = 0;  // the lane's dir
  uint8_t drivable = 0;
  uint8_t wrongWay = 0;   // a drivable lane with a direction other than travel
  uint32_t junction = 0;  // on no road: the node whose junction surface holds the point
};

// One way on from a lane at the node ahead.
struct LaneStep {
  uint32_t road = 0;
  int32_t lane = 0;
  int32_t dir = 0;
  uint32_t node = 0;
  uint8_t turn = 0;         // TurnMask bit; Straight across a lane split
  std::vector<vec3> curve;  // through the junction; empty across a split
};

// One piece of a route on one lane.
struct RouteLeg {
  uint32_t road = 0;
  int32_t lane = 0;
  int32_t dir = 0;
  float s0 = 0.0f;  // s1 < s0 when dir is -1
  float s1 = 0.0f;
  std::vector<vec3> curve;  // the junction curve leading into the piece, if any
  uint8_t turn = 0;         // of the movement leading into the piece; 0 none
  uint32_t node = 0;        // passed just before the piece; 0 none
  uint8_t laneChange = 0;   // the piece begins with a lane change
  int32_t waypoint = -1;    // reached at the end of the piece; -1 none
};

struct RoutePlan {
  std::vector<RouteLeg> legs;
  uint8_t ok = 0;
  int32_t failedLeg = -1;  // the waypoint the failed leg starts from
  std::string message;
  float length = 0.0f;  // metres driven plus turn and lane-change penalties
};

// Working set of one leg search.
struct SearchNode {
  uint32_t road = 0;
  int32_t lane = 0;
  int32_t dir = 0;
  float s = 0.0f;  // where the state was entered
  float cost = 1e30f;
  int32_t parent = -1;
  uint8_t laneChange = 0;
  uint8_t turn = 0;
  uint32_t node = 0;
  const std::vector<vec3>* curve = nullptr;  // in the graph's connections; null: none
  uint8_t closed = 0;
  int32_t slot = -1;   // the road's position in the network's table; -1 none
  int32_t dense = -1;  // the state's dense number; -1 none
  int32_t ahead = -1;  // position of the node ahead in the network's table; -1 none
};

struct HeapEntry {
  float cost = 0.0f;
  int32_t node = 0;
  uint8_t goal = 0;
};

// What graphs over one unchanged map can share: the nodes' connections and
// the bound graph and least costs the goal-directed leg search reads
// (lane_steps.h).
struct LaneTables;
struct LaneTablesTarget;
// The leg searches' working sets and the legs answered lately
// (lane_route_search.h).
struct LaneSearches;

// The map state a graph's tables were built for: the network's tables
// where and how long they are, and the geometry cache's generation,
// lineage and road count.
struct LaneMapStamp {
  const Road* roadsData = nullptr;
  size_t roadCount = 0;
  const Node* nodesData = nullptr;
  size_t nodeCount = 0;
  uint64_t geoGeneration = 0;
  uint64_t geoLineage = 0;
  size_t geoRoads = 0;

  static LaneMapStamp of(const Network& net, const GeoCache& geo) {
    return {net.roads.data(), net.roads.size(), net.nodes.data(), net.nodes.size(),
            geo.generation,   geo.lineage,      geo.roads.size()};
  }
  bool operator==(const LaneMapStamp&) const = default;
};

// Belongs to one thread at a time: the connection cache fills as nodes are
// asked for. A changed map needs a new graph.
struct LaneGraph {
  const Network* network = nullptr;
  const GeoCache* geo = nullptr;
  std::unordered_map<uint32_t, std::vector<LaneConnection>> connections;  // in force, per node
  std::unordered_map<uint32_t, std::vector<float>> connectionLengths;     // of their curves
  // Every leg by the plain uniform-cost search alone.
  bool plainSearchOnly = false;
  // Legs the goal-directed search answered, and those it handed to the
  // plain search because it could not show that its answer is the same.
  int64_t directedLegs = 0;
  int64_t handedBackLegs = 0;

  LaneGraph() = default;
  LaneGraph(const Network& net, const GeoCache& cache) : network(&net), geo(&cache) {}

  // 0 when the road or lane does not exist.
  int32_t laneDir(uint32_t road, int32_t lane) const;
  float laneWidth(uint32_t road, int32_t lane, float s) const;
  // The road surface's stretch between its junction areas; false (s0, s1
  // untouched) without geometry, else whether s0 < s1.
  bool drivableRange(uint32_t road, float& s0, float& s1) const;
  // Points along the lane's centre from s0 to s1 (kept in the drivable
  // range) about step metres apart, lift above the surface.
  std::vector<vec3> lanePoints(uint32_t road, int32_t lane, float s0, float s1, float step,
                               float lift) const;
  // The lane (or else the junction) under the point; false on neither.
  bool locate(vec3 point, vec3 heading, LaneLocation& out) const;
  bool canChangeLane(uint32_t road, int32_t from, int32_t to, float s) const;
  // The ways on from the state at the node ahead.
  std::vector<LaneStep> successors(const LaneState& state);
  // A route from the first waypoint through all the others.
  RoutePlan route(const std::vector<LanePos>& waypoints);
  // A route from the state at s through every waypoint.
  RoutePlan routeFrom(const LaneState& state, float s, const std::vector<LanePos>& waypoints);
  // Appends one leg's pieces and adds its cost; on failure writes message.
  bool searchLeg(const LaneState& state, float s, const LanePos& target,
                 std::vector<RouteLeg>& legs, float& length, std::string& message);
  // The node's connections in force, computed on first use and kept.
  const std::vector<LaneConnection>& nodeConnections(uint32_t node);
  // successors without the copies: each step's state, node, turn and curve.
  using StepVisitor = std::function<void(const LaneState& to, uint32_t node, uint8_t turn,
                                         const std::vector<vec3>& curve)>;
  void visitSuccessors(const LaneState& state, const StepVisitor& visit);
  // From now on reads the connections (and routing tables) of a table the
  // whole process shares per unchanged map, built once for every graph over
  // that map (graphs on several threads at once among them), instead of
  // filling `connections` itself. Lists put in by hand still come first.
  void shareTables();

 private:
  // What the search reads of one road, by its position in the network's
  // table, packed so that a search over the whole map stays in cache.
  struct RoadSlot {
    // No pointers into the map or the cache: a shared index outlives the
    // copies it was built from; the road is network->roads[slot].
    bool geo = false;  // the road has geometry in the cache
    float lo = 0.0f;   // the drivable range, when the road has geometry
    float hi = 0.0f;
    int32_t ends[2] = {-1, -1};  // positions of nodes a and b; -1 none
    uint32_t firstState = 0;     // its dense states: lane x 2 + (dir > 0)
    int32_t lanes = 0;
    // Bit i: the lane rules (drivable, same dir) let lane i change up to
    // i + 1, and lane i + 1 down to i; the rest of canChangeLane is asked
    // only then. All ones for roads of more than 32 lanes.
    uint32_t up = 0;
    uint32_t down = 0;
  };
  // One connection in force as the search reads it (the state it leaves
  // is in stepFrom).
  struct StepSlot {
    uint32_t toRoad = 0;
    int32_t toLane = 0;
    int32_t toSlot = -1;                       // the toRoad's position; -1 none
    int32_t toState = -1;                      // the dense state led to; -1 none
    int32_t toAhead = -1;                      // the node ahead of it; -1 none
    float toS = 0.0f;                          // where it is entered, when toSlot is set
    float length = 0.0f;                       // of the curve
    const std::vector<vec3>* curve = nullptr;  // in the graph's list
    uint8_t toAtEnd = 0;
    uint8_t turn = 0;
    uint8_t toDrivable = 0;  // toSlot's road has geometry and a drivable range
  };
  // One node's connections in force: steps[first, first + count) of the
  // index, grouped by the dense state they leave, in list order within a
  // state (connections from no dense state are left out, as no search
  // state leaves by them); filled on first use from the graph's list.
  struct NodeSlot {
    uint32_t id = 0;
    uint8_t split = 0;
    uint8_t filled = 0;
    uint32_t first = 0;
    uint32_t count = 0;
  };
  // Built by the first search over the tables as they are then, and again
  // when a table or the cache has moved on.
  struct RouteIndex {
    const LaneGraph* owner = nullptr;  // a copied graph builds its own
    LaneMapStamp stamp;
    bool built = false;
    std::unordered_map<uint32_t, int32_t> roadSlotOf;  // road id to position
    std::vector<RoadSlot> roads;
    std::vector<NodeSlot> nodes;
    std::vector<StepSlot> steps;
    // The dense state each step leaves, beside the steps, so that an
    // expansion finds its own run among the node's in one cache line.
    std::vector<int32_t> stepFrom;
    size_t states = 0;
  };
  // The graph's own index, or with shared tables the map's one, complete
  // (every node's steps filled) and read-only, built by the first graph
  // that needs it: a simulator run starts with no index to build. `in`
  // names the one in use, also in a copy.
  struct IndexHolder {
    RouteIndex own;
    std::shared_ptr<const RouteIndex> shared;
    const RouteIndex* in = &own;
    IndexHolder() = default;
    IndexHolder(const IndexHolder& o) : own(o.own), shared(o.shared) { use(shared); }
    IndexHolder& operator=(const IndexHolder& o) {
      own = o.own;
      use(o.shared);
      return *this;
    }
    void use(std::shared_ptr<const RouteIndex> index) {
      shared = std::move(index);
      in = shared ? shared.get() : &own;
    }
  };
  IndexHolder index_;
  const RouteIndex& routeIndex() const { return *index_.in; }
  // The two leg searches and the legs answered lately, made when first
  // needed; a copied graph copies them. A search is reached through it
  // once a leg, never in its loop.
  struct SearchesHolder {
    std::unique_ptr<LaneSearches> in;
    SearchesHolder();
    SearchesHolder(const SearchesHolder& o);
    SearchesHolder(SearchesHolder&& o) noexcept;
    SearchesHolder& operator=(const SearchesHolder& o);
    SearchesHolder& operator=(SearchesHolder&& o) noexcept;
    ~SearchesHolder();
  };
  SearchesHolder searches_;
  LaneSearches& searches();
  std::vector<float> splitBounds_;
  // The map's tables: shared ones (shareTables) or the graph's own, made
  // again with the route index.
  std::shared_ptr<LaneTables> tables_;
  bool shared_ = false;
  friend struct LaneTables;
  friend struct LegSearch;
  friend struct DirectedLegSearch;

  void prepareRouteIndex();
  // The shared tables' lists of the node at that position, worked out if
  // no graph has yet; and every node's, on several threads.
  void sharedLists(size_t position, uint32_t node, const std::vector<LaneConnection>*& list,
                   const std::vector<float>*& lengths) const;
  void fillSharedLists() const;
  // The node's lists and their curves' lengths.
  void nodeLists(uint32_t node, const std::vector<LaneConnection>*& list,
                 const std::vector<float>*& lengths);

  // What the searches read of the graph: the route index, and the steps
  // from a state as they walk them.
  int32_t roadSlotOf(uint32_t road) const;
  int64_t denseState(int32_t slot, int32_t lane, int32_t dir) const;
  bool canChangeLaneOn(const Road& r, int32_t from, int32_t to, float s) const;
  const NodeSlot& nodeSlot(int32_t position);
  // Position of the node ahead of a state on the road at `slot`; -1 none.
  int32_t nodeAhead(int32_t slot, int32_t dir) const;
  // The ways on from a state at the node ahead, each as
  // visit(to, entry s, cost, turn, node, curve, dense state, road position,
  // node ahead); a false visit stops them.
  template <typename Visit>
  bool visitLegSteps(const LaneState& here, int32_t slot, float g, float remaining, Visit&& visit);
  // The lane changes from a state entered at `at`, first down, then up, as
  // visit(lane, cost, dense state); a false visit stops them.
  template <typename Visit>
  bool visitLaneChanges(const LaneState& here, int32_t slot, float at, float g, float remaining,
                        Visit&& visit);
  // visitSuccessors for the search: visit(to, node, turn, curve, curve
  // length, to's road position or -1).
  template <typename Visit>
  void forEachSuccessor(const LaneState& state, Visit&& visit);
  // Asks for the first steps of a filled node slot ahead of time.
  void prefetchSteps(const NodeSlot& ns) const;
};

}  // namespace tarvane
