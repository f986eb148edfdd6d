#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/lane_pos.h"
#include "model/profile.h"
#include "model/road_curve.h"
#include "model/scenario.h"
#include "model/terrain.h"
#include "model/types.h"

namespace tarvane {

// The records of one map. Ids are uint32 from the map's one counter; 0 is
// never a valid id and means "none" in every reference field.

struct GeoOrigin {
  bool valid = false;
  double lat = 0.0;  // WGS84 of the map's point (0, 0), degrees
  double lon = 0.0;
  int32_t crs = 0;      // 0 local transverse Mercator, 1 UTM, 2 Web Mercator
  int32_t utmZone = 0;  // 1..60; 0 chooses from the origin
  bool utmSouth = false;
  double north = 0.0;  // bearing of the map's up axis, degrees clockwise from grid north
  double scale = 1.0;  // projected metres per map metre
  int32_t vdatum = 0;  // 0 mean sea level, 1 WGS84 ellipsoid, 2 local site datum
  double height0 = 0.0;
};

struct LaneLink {
  uint32_t fromRoad = 0;
  uint32_t toRoad = 0;
  int32_t fromLane = 0;
  int32_t toLane = 0;
};

struct ApproachRule {
  uint32_t road = 0;
  int32_t rule = 0;  // 0 automatic, 1 priority, 2 give way, 3 stop
};

struct SignalPhase {
  std::vector<uint32_t> roads;  // approaches with green
  float green = 25.0f;
  float yellow = 3.0f;
  float allRed = 2.0f;
};

struct SignalGroup {
  std::string name;
  int32_t kind = 0;  // 0 vehicles, 1 pedestrians, 2 bicycles
  std::vector<uint32_t> roads;
  uint8_t turns = 0;  // TurnMask

  // A vehicles group that lists the road and whose turns are 0 (all) or
  // share a bit with the movement's turn.
  bool covers(uint32_t fromRoad, uint8_t turn) const;
  // A pedestrians or bicycles group whose crossings cross the road.
  bool crossesRoad(uint32_t road) const;
};

struct SignalStage {
  std::string name;
  float duration = 20.0f;
  std::vector<int32_t> states;  // SignalState per group, in group order
  bool actuated = false;
  float minGreen = 5.0f;
  float maxGreen = 40.0f;
  float gap = 3.0f;
  std::vector<int32_t> detectors;  // indices into the program's detectors
};

struct SignalDetector {
  std::string name;
  uint32_t road = 0;
  int32_t lane = -1;       // -1: every arriving lane of the road
  float distance = 30.0f;  // before the stop line
  float length = 2.0f;
  bool button = false;  // pedestrian push button
};

struct SignalPreview;

// Every operation keeps the program rectangular (one state per group in each
// stage); a shorter state list, as a file may bring, reads Red for the
// groups it lacks, and nothing writes past a list's end.
struct SignalProgram {
  bool enabled = false;
  std::vector<SignalGroup> groups;
  std::vector<SignalStage> stages;
  std::vector<SignalDetector> detectors;
  float offset = 0.0f;

  // Appends the group (Red in every stage) and returns its index.
  int32_t addGroup(std::string name, int32_t kind, std::vector<uint32_t> roads, uint8_t turns);
  // Appends a stage with the new-stage defaults, every group Red but the
  // listed ones, which get `state`; indices outside the groups are ignored.
  // The reference is valid until the stage list changes.
  SignalStage& addStage(std::string name, float duration, const std::vector<int32_t>& groups,
                        int32_t state);
  // name + " green" for the groups, then name + " amber" when amber > 0 and
  // "All red" when allRed > 0; returns the first stage added.
  SignalStage& addGreenSequence(const std::string& name, float green,
                                const std::vector<int32_t>& groups, float amber, float allRed);
  // Seconds: the sum of the stage durations, negative or NaN ones as 0.
  float cycleLength() const;
  // Seconds into the fixed-time cycle where the preview stands; a current
  // stage outside the list adds nothing of its own.
  double cyclePosition(const SignalPreview& preview) const;
  int32_t stageCount() const { return int32_t(stages.size()); }
  int32_t detectorCount() const { return int32_t(detectors.size()); }
};

class Network;

struct Node {
  uint32_t id = 0;
  vec3 pos{0.0f};
  float cornerRadius = 4.0f;
  int32_t control = 0;  // JunctionControl
  float roundaboutRadius = 16.0f;
  float islandRadius = 7.0f;
  std::string bindWorld;  // neighbouring map of the project; empty: none
  uint32_t bindNode = 0;
  bool split = false;
  uint32_t trunk = 0;  // at a split or hand-linked node, the road that goes on through it
  std::vector<std::pair<uint32_t, uint32_t>> banned;  // (from road, to road)
  bool manualLinks = false;
  std::vector<LaneLink> links;
  std::vector<ApproachRule> rules;
  std::vector<SignalPhase> phases;
  float signalOffset = 0.0f;
  SignalProgram program;

  // Not a split and three or more road ends.
  bool isJunction(const Network& net) const;
  bool turnAllowed(uint32_t fromRoad, uint32_t toRoad) const;
};

struct Road {
  uint32_t id = 0;
  uint32_t a = 0;
  uint32_t b = 0;
  std::vector<vec3> ctrl;  // interior control points from a to b
  Profile profile;
  bool lightsLeft = false;
  bool lightsRight = true;
  float lightSpacing = 24.0f;
  int32_t lightModel = 0;
  bool treesLeft = false;
  bool treesRight = false;
  float treeSpacing = 12.0f;
  int32_t treeModel = 0;
  bool crosswalkA = true;
  bool crosswalkB = true;
  bool stopLineA = true;
  bool stopLineB = true;
  bool arrows = true;
  float offA = 0.0f;  // sideways shift of the start at a node with a trunk
  float offB = 0.0f;
  int32_t bankMode = 0;  // BankMode
  float bank = 0.0f;     // percent, positive raises the right side
  float bankMax = 7.0f;  // percent, automatic mode

  // Highest lane speed limit, or 80 km/h when no lane has one.
  float designSpeed() const;

  // Highest speed limit (km/h) among the drivable lanes; 0 when none has one.
  float maxLaneSpeed() const;

  // The lane's dir; 1 for an index outside the lanes or a lane without one.
  int32_t laneDirection(int32_t lane) const;
};

struct Sign {
  uint32_t id = 0;
  uint32_t road = 0;
  float s = 0.0f;
  float lateral = 0.0f;
  int32_t facing = 1;  // +1 or -1
  int32_t kind = 0;    // sign catalogue row
  float value = 50.0f;
};

struct Decal {
  uint32_t id = 0;
  int32_t kind = 0;   // DecalKind row
  uint32_t road = 0;  // 0: placed freely at pos
  float s = 0.0f;
  float t = 0.0f;
  float rot = 0.0f;  // degrees
  float length = 5.0f;
  vec3 pos{0.0f};
};

struct Pier {
  uint32_t id = 0;
  uint32_t road = 0;
  float s = 0.0f;
  float lateral = 0.0f;
  float width = 0.0f;
};

struct Barrier {
  uint32_t id = 0;
  uint32_t road = 0;
  int32_t kind = 0;  // BarrierType row
  float s0 = 0.0f;
  float s1 = 0.0f;
  int32_t line = 1;  // BarrierLine; Right edge
  float shift = 0.0f;

  // Lateral offset t of the barrier's centre line at s on its road's profile,
  // shift included; facing gets +1 on the left lines, -1 on the right, else 0.
  float lateralAt(const Profile& profile, float s, int32_t* facing = nullptr) const;
};

struct Area {
  uint32_t id = 0;
  uint32_t road = 0;
  int32_t kind = 0;       // AreaKind
  std::vector<vec2> pts;  // outline as (s, t) on the road
  float height = 0.0f;
};

struct Tunnel {
  uint32_t id = 0;
  uint32_t road = 0;
  float s0 = 0.0f;
  float s1 = 0.0f;
  float diameter = 0.0f;    // 0 or less: from the road's width
  bool autoPlaced = false;  // "auto" in files: placed by the automatic fitting
};

struct Prop {
  uint32_t id = 0;
  std::string model;
  vec3 pos{0.0f};
  float yaw = 0.0f;    // degrees
  float scale = 1.0f;  // as a map file without "scale" reads it
};

struct Route {
  std::string name = "Route";
  std::vector<LanePos> points;
};

struct Underlay {
  int32_t kind = 0;  // 0 image, 1 elevation model, 2 point cloud
  std::string name;
  std::string path;
  bool visible = true;
  float opacity = 0.7f;
  // x = a[0] + a[1] column + a[2] row, z = a[3] + a[4] column + a[5] row
  std::array<double, 6> affine = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  float pointSize = 2.0f;
  int32_t colourBy = 0;  // 0 height, 1 intensity, 2 class, 3 the file's colours
  float heightOffset = 0.0f;
  std::string note;  // how the layer was placed; never stored in the map file
};

// Read-only index of the roads at each node, current on one thread while a
// TopologyScope lives. It answers only for the Network it was built from.
struct TopologyIndex {
  const Network* network = nullptr;
  std::unordered_map<uint32_t, std::vector<uint32_t>> roadsAt;
  std::unordered_map<uint32_t, int32_t> endCount;
};

// What a road's curve takes from the other roads at one of its nodes, so
// that a pass over many roads at one node looks at each of them once.
struct NodeReach {
  uint32_t roads = 0;  // distinct roads with an end at the node
  uint32_t first = 0;  // the first two of them, in roadsAtNode order
  uint32_t second = 0;
  int32_t through = 0;     // those that exist and are no loop
  float halfWidth = 0.0f;  // half the nominal width of the widest of those
};
using NodeReachTable = std::unordered_map<uint32_t, NodeReach>;

struct GoreSide;
struct JoinAnalysis;
struct RampOptions;

// Where a reader of the removal log stands: the log it read and how far.
struct RemovalCursor {
  uint64_t log = 0;  // 0: nothing read yet
  size_t roads = 0;
  size_t nodes = 0;
};

// What a Network keeps beside its tables so that questions about a few
// records cost what they touch: the road ends at every node, and a log of
// the road and node ids its own edits removed. Copies and moves of a
// Network start with a fresh book, so the tables alone define a map.
class NetworkBook {
 public:
  NetworkBook() noexcept;
  NetworkBook(const NetworkBook&) noexcept : NetworkBook() {}
  NetworkBook& operator=(const NetworkBook&) noexcept;

 private:
  friend class Network;

  // Road ends sorted by (node id << 32 | position in roads); current while
  // the road table has the recorded address and size and no end moved.
  void rebuild(const std::vector<Road>& roads);
  bool current(const std::vector<Road>& roads) const;
  // Positions of the roads at the node in roads order, each once, from a
  // current book (rebuilt first when it is not).
  void positionsAt(const std::vector<Road>& roads, uint32_t node, std::vector<uint32_t>& out);
  // As above from the book as it is; false when an entry no longer matches
  // the table (the book is then stale).
  bool findPositions(const std::vector<Road>& roads, uint32_t node,
                     std::vector<uint32_t>& out) const;
  // The log cannot tell what happened: start a new one at the tables' sizes.
  void restartLog(size_t roadCount, size_t nodeCount);

  mutable std::shared_mutex mutex_;
  std::vector<uint64_t> ends_;
  const Road* indexedData_ = nullptr;
  size_t indexedSize_ = 0;
  bool stale_ = true;

  uint64_t log_ = 0;  // names this log; a new one gets a new name
  std::vector<uint32_t> removedRoads_;
  std::vector<uint32_t> removedNodes_;
  size_t roadCount_ = 0;  // table sizes the logged edits account for
  size_t nodeCount_ = 0;
};

class Network {
 public:
  GeoOrigin geoOrigin;
  std::string country;
  std::string attribution;
  std::vector<Node> nodes;
  std::vector<Road> roads;
  std::vector<Decal> decals;
  std::vector<Sign> signs;
  std::vector<Prop> props;
  std::vector<Pier> piers;
  std::vector<Tunnel> tunnels;
  std::vector<Barrier> barriers;
  std::vector<Area> areas;
  std::vector<Scenario> scenarios;
  std::vector<Route> routes;
  std::vector<Profile> library;
  std::vector<Underlay> underlays;
  Terrain terrain;
  uint32_t nextId = 1;

  // Empties the map for a new document; keeps country, routes, library and underlays.
  void clear();

  // Ids run up to kLastId: one more would wrap nextId to 0 and hand out
  // ids again. Every edit that creates records asks first and, when too few
  // are left, refuses with the map as it was.
  static constexpr uint32_t kLastId = 0xFFFFFFFEu;
  bool idsLeft(uint64_t count) const;
  // The refusal's text: "no id left after id <nextId - 1>".
  std::string noIdLeftText() const;

  // Both give 0 (and add nothing) when no id is left.
  uint32_t addNode(vec3 pos);
  // The nodes are not looked up; the profile is copied and fitted to its lanes.
  uint32_t addRoad(uint32_t a, uint32_t b, const Profile& profile);

  // Lookups by id: null when no record has the id. Valid until the table changes.
  Node* findNode(uint32_t id);
  const Node* findNode(uint32_t id) const;
  Road* findRoad(uint32_t id);
  const Road* findRoad(uint32_t id) const;
  Decal* findDecal(uint32_t id);
  const Decal* findDecal(uint32_t id) const;
  Sign* findSign(uint32_t id);
  const Sign* findSign(uint32_t id) const;
  Prop* findProp(uint32_t id);
  const Prop* findProp(uint32_t id) const;
  Pier* findPier(uint32_t id);
  const Pier* findPier(uint32_t id) const;
  Tunnel* findTunnel(uint32_t id);
  const Tunnel* findTunnel(uint32_t id) const;
  Barrier* findBarrier(uint32_t id);
  const Barrier* findBarrier(uint32_t id) const;
  Area* findArea(uint32_t id);
  const Area* findArea(uint32_t id) const;

  // Roads with an end at the node, in roads order; a loop road is listed once.
  std::vector<uint32_t> roadsAtNode(uint32_t node) const;
  // Road ends at the node; a loop road counts twice.
  int32_t nodeDegree(uint32_t node) const;
  // The node is a junction whose control is Traffic signals or whose signal
  // program is enabled.
  bool hasSignals(uint32_t node) const;
  // Both answer from an index the Network keeps (unless a TopologyScope of
  // this map is current). Its own edits and any change of the road table's
  // size keep it right; code that sets a road's a or b in place calls this.
  void roadEndsChanged() const;
  // The road and node ids the Network's own edits removed since the cursor
  // (repeats possible), and moves the cursor on. False when the log cannot
  // tell: a first read, another map or copy, or tables changed by hand; the
  // cursor then starts at the present.
  bool removedSince(RemovalCursor& cursor, std::vector<uint32_t>& roads,
                    std::vector<uint32_t>& nodes) const;

  // Moves the whole map by d; heights move only when d.y is not 0.
  void translate(vec3 d);
  // The tunnel's diameter, or its road's nominal width + 2 m (10 m without a road).
  float tunnelDiameter(const Tunnel& t) const;
  // Clears split marks that no longer hold (three ends, trunk present and ending there).
  void tidySplits();

  // ---- Automatic road objects ----
  // A road point is raised where it stands at least 1.8 m above the ground.
  // Replaces the road's Left and Right edge barriers of this kind with a
  // pair over every raised stretch of at least 4 m; returns the number added,
  // -1 with nothing changed when too few ids are left.
  int32_t autoBarriers(uint32_t road, int32_t kind);
  // Replaces the road's piers with piers every spacing metres (at least 4)
  // where it is raised and not within 2 m of its tunnels; returns the number
  // added, -1 with nothing changed when too few ids are left.
  // A pass over many roads may hand in the reach of their nodes
  // (reachTable), made before it while no road changes.
  int32_t autoPiers(uint32_t road, float spacing, const NodeReachTable* reach = nullptr);
  // Continues tunnels into the roads at the nodes they reach and refits the
  // automatic ones; the ids of the roads changed, in order (repeats possible).
  // Nothing changes (and the list is empty) when too few ids are left.
  std::vector<uint32_t> fitAutoTunnels(bool* refused = nullptr);
  // fitAutoTunnels; the number of tunnels it added, -1 when too few ids are left.
  int32_t autoTunnels();

  // ---- Road reference lines ----
  // The road's reference line through its nodes and control points, shaped
  // by the roads at both ends, flattened at junctions and banked.
  RoadCurve buildRoadCurve(const Road& road, const NodeReachTable* reach = nullptr) const;
  // What the curves of roads at the node take from the roads there.
  NodeReach nodeReach(uint32_t node) const;
  // The reach of every node at an end of the given roads.
  NodeReachTable reachTable(const std::vector<const Road*>& roads) const;
  // Start point, ctrl, end point; a missing node is at the origin, an end
  // at a node with a trunk axis is shifted sideways by offA / offB.
  std::vector<vec3> controlPolygon(const Road& road) const;
  // Direction of the trunk's traffic through a split (or a node of hand-set
  // lane links that keeps a trunk) and the axis across it; false when the
  // node has no usable trunk.
  bool splitAxis(const Node& node, vec3& dir, vec3& side) const;
  // Phantom point beyond the road's end at the node that fixes the curve's
  // direction there; false when the end takes the reflection rule.
  bool endHandle(const Road& road, uint32_t node, vec3& handle,
                 const NodeReachTable* reach = nullptr) const;
  // Limits the grade to 2.5 % next to junction nodes.
  void flattenJunctionApproaches(RoadCurve& curve, const Road& road,
                                 const NodeReachTable* reach = nullptr) const;
  // Sets the frames' bank from the road's bank mode.
  void bankCurve(RoadCurve& curve, const Road& road) const;
  // Shortest chain of road points from one to the other over the roads'
  // node-control-point chains (3D lengths); empty when either is no road
  // point or they are not connected. roads gets the roads passed, in order.
  std::vector<PointRef> pointPath(PointRef from, PointRef to,
                                  std::vector<uint32_t>* roads = nullptr) const;

  // ---- Country conventions and sight ----
  // The profile of the road that best continues this one at either end,
  // turned round when that road runs the other way, without width points
  // and mark spans; neighbour gets its id. False (out untouched) when no
  // road continues it well enough.
  bool neighbourProfile(uint32_t road, Profile& out, uint32_t* neighbour = nullptr) const;
  // How far a driver at (s, t) on the curve sees along it in direction dir
  // (+1 along, -1 against), in 2 m steps up to limit metres; crests, banks
  // and cuttings of the terrain block the view. 0 when not even 2 m are seen.
  float sightDistance(const RoadCurve& curve, float s, float t, int32_t dir, float limit) const;

  // ---- Road and node edits; splits and merges ----
  // In place and without undo or messages. Everything measured along a road
  // (decals, signs, piers, tunnels, barriers, areas, routes, scenario
  // positions) moves with it. Ids that name nothing change nothing.
  void removeRoad(uint32_t id, bool removeLoneNodes);
  // Removes the node with its roads and the nodes they leave without roads.
  void removeNode(uint32_t id);
  void removeArea(uint32_t id);
  void removeBarrier(uint32_t id);
  void removeDecal(uint32_t id);
  void removePier(uint32_t id);
  void removeProp(uint32_t id);
  void removeSign(uint32_t id);
  void removeTunnel(uint32_t id);
  void reverseRoad(uint32_t id);
  // Every road's lanes to the other side of the road, each lane keeping its
  // own direction of travel, with the lights and trees; the roads of a split
  // (and those carrying on from them) instead keep their lanes where they
  // lie, each turned to run the other way. Lane links set by hand are
  // dropped, as they belong to the old side.
  void swapDrivingSide();
  // Cuts the road at s (kept 0.5 m inside its ends) at a new node; the road
  // keeps the first part. Returns the node, 0 when no road has the id or too
  // few ids are left (map unchanged).
  uint32_t splitRoad(uint32_t id, float s, uint32_t* firstOut = nullptr,
                     uint32_t* secondOut = nullptr);
  // The most ids splitRoad may take on the road.
  uint64_t splitRoadIds(uint32_t road) const;
  // Makes one road of the two that meet at the node; 0 when refused (not
  // exactly two road ends, a split, the join would close a loop, or no id
  // left), and then the map is unchanged.
  uint32_t joinRoadsAt(uint32_t node);
  // A control point on the road's line at s; its index in ctrl, -1 without road.
  int32_t insertControlPoint(uint32_t road, float s);
  // Removes a split's branch and joins the two roads left; the id of the
  // road that results, 0 when refused (also when no id is left; map unchanged).
  uint32_t removeSplitBranch(uint32_t node, uint32_t branch);
  // Moves every road end at gone to keep and erases gone; roads that then
  // run from keep to keep, or double another straight road, are removed.
  void mergeNodes(uint32_t keep, uint32_t gone);
  // Merges a free road end (end 0: start, 1: end) into the target at s
  // metres as a new split whose lanes continue the target's. The split node,
  // or 0 with error set and the map unchanged.
  uint32_t mergeRoadEnd(uint32_t road, int32_t end, uint32_t target, float s,
                        std::string* error = nullptr);

  // ---- Lane directions at nodes ----
  // Sets a lane's direction as seen from the node (+1 towards it, -1 away, 0
  // none). On a road with control points only the stretch beyond the one
  // nearest the node changes (the road is split there). Returns the id of
  // the road that carries the change, 0 when the road, lane or node is
  // wrong or the split finds no id left (map unchanged).
  uint32_t setLaneDirection(uint32_t node, uint32_t road, int32_t lane, int32_t direction);

  // ---- Join fitting ----
  // Error texts are optional; refusals change nothing.
  // The roads across the point from this road's end at the node; other gets
  // the other branch when the road is a branch of a split (else 0).
  bool joinPartners(uint32_t node, uint32_t road, std::vector<uint32_t>& across, uint32_t& other,
                    std::string* error = nullptr) const;
  // clearEase: the analysed copy loses its ease at that end (its gore stays).
  bool analyseJoin(uint32_t node, uint32_t road, JoinAnalysis& analysis, std::string* error,
                   bool clearEase) const;
  // The road's profile eased into line at that end over len metres (0: from
  // the step); addLanes adds the lanes only the road across has. The map is
  // not changed.
  bool buildEase(uint32_t node, uint32_t road, float len, bool addLanes, Profile& out,
                 std::string* error = nullptr) const;
  // buildEase stored in the road; false when nothing would change.
  bool easeIntoLine(uint32_t node, uint32_t road, float len, std::string* error = nullptr);
  // The two branches of a split, ordered along its side axis.
  bool splitSides(uint32_t node, GoreSide& left, GoreSide& right,
                  std::string* error = nullptr) const;
  // Both branches' profiles with the gore filled; the map is not changed.
  bool fitGore(uint32_t node, bool innerEdge, GoreSide& left, Profile& leftProfile, GoreSide& right,
               Profile& rightProfile, std::string* error = nullptr) const;
  // Eases both branches into line and fills the gore between them.
  bool fillGore(uint32_t node, bool innerEdge, std::string* error = nullptr);
  // Rebuilds every ease and gore fill after the map changed; the ids of the
  // roads whose profiles changed, sorted.
  std::vector<uint32_t> refitEases();

  // ---- Ramps and branches ----
  // Builds an exit, entrance or lane split at a click on lane at s; all or
  // nothing. The new road's id, or 0 with error set and the map as it was;
  // note describes any adjustment.
  uint32_t addRamp(uint32_t road, int32_t lane, float s, const RampOptions& options,
                   std::string* error = nullptr, std::string* note = nullptr);
  // The preview of addRamp's curve, from the lane edge point out (an
  // Entrance's ends there); false when no ramp can go there.
  bool rampCurve(uint32_t road, int32_t lane, float s, const RampOptions& options,
                 std::vector<vec3>& points, std::string* error = nullptr) const;
  // Splits the road at s and carries lane and those beyond it (towards the
  // drawn curve's end) off as a road of their own along the points; its id,
  // or 0 with error set and nothing changed.
  uint32_t branchRoad(uint32_t road, int32_t lane, float s, const std::vector<vec3>& points,
                      std::string* error = nullptr);

 private:
  // Bookkeeping of the edits that add or remove roads and nodes.
  void noteRoadAdded();
  void noteRoadRemoved(uint32_t id, size_t position);
  void noteNodeAdded();
  void noteNodesRemoved(uint32_t id, size_t count);
  size_t eraseNodeId(uint32_t id);

 public:
  // Bookkeeping for roadsAtNode, nodeDegree and removedSince; not part of
  // the map (copies start afresh). Public only so that Network stays an
  // aggregate of its tables.
  mutable NetworkBook book;
};

// Makes a TopologyIndex of the map current on the calling thread for its
// lifetime; scopes nest.
class TopologyScope {
 public:
  explicit TopologyScope(const Network& net);
  ~TopologyScope();
  TopologyScope(const TopologyScope&) = delete;
  TopologyScope& operator=(const TopologyScope&) = delete;

 private:
  TopologyIndex index_;
  const TopologyIndex* previous_;
};

// The calling thread's current index, or null.
const TopologyIndex* currentTopologyIndex();

}  // namespace tarvane
