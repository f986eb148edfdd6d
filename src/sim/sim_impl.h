#pragma once

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/junction_topology.h"
#include "geometry/lane_graph.h"
#include "scenario/bend_speed.h"
#include "scenario/signal_plan.h"
#include "sim/scenario_sim.h"

namespace tarvane {

inline float planLength(vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }
inline float planDistance(vec3 a, vec3 b) { return planLength(b - a); }
inline float length3(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

struct SimVehicle {
  float halfLength = 2.3f;
  float halfWidth = 0.95f;
  float maxSpeed = 69.0f;
  float accel = 5.0f;
  float decel = 9.0f;
  bool pedestrian = false;
  bool fixed = false;
  bool traffic = false;
  bool external = false;
  uint32_t road = 0;
  int32_t lane = -1;
  int32_t targetLane = -1;
  float s = 0.0f;
  float dir = 1.0f;
  float laneChange = 1.0f;
  float laneChangeTime = 1.0f;
  // Metres right of its lane's centre where the lane change began, fading
  // out as it goes: a change begun off the lane's centre (during another,
  // or handed over at a split) goes on from where the vehicle is.
  float carry = 0.0f;
  float lateral = 0.0f;
  float offset = 0.0f;  // metres right of the road's line where last placed on it
  float shiftFrom = 0.0f, shiftTo = 0.0f;
  float shift = 1.0f;
  float shiftTime = 1.0f;
  bool onConnector = false;
  std::vector<vec3> connector;
  const LaneConnection* connection = nullptr;  // whose curve connector is, in the graph's lists
  float connectorDist = 0.0f, connectorLength = 0.0f;
  // A lane change cut short by the junction: metres right of the connector
  // (in the way of travel) it fades out from, and how far that has gone
  // (1 = none), over entryEaseTime; what is left goes on after it.
  float entryCarry = 0.0f;
  float entryEase = 1.0f;
  float entryEaseTime = 1.0f;
  uint32_t nextRoad = 0;
  int32_t nextLane = -1;
  float nextS = 0.0f;
  float nextDir = 1.0f;
  bool onPath = false;
  std::vector<vec3> path;
  float pathDist = 0.0f, pathLength = 0.0f;
  bool parked = false;
  int32_t speedMode = 0;
  float speed = 0.0f;
  float targetSpeed = 0.0f;
  float rate = 0.0f;
  int32_t leader = -1;
  float gap = 20.0f;
  bool timeGap = false;
  int32_t master = -1;
  vec3 syncPoint{0.0f};
  vec3 masterPoint{0.0f};
  float speedAfter = 0.0f;
  int32_t speedEvent = -1, laneEvent = -1, shiftEvent = -1, pathEvent = -1;
  uint32_t preferredRoad = 0;
  std::vector<LanePos> route;
  int32_t routeIndex = 0;
  RoutePlan plan;
  float planTime = -1.0f;
  uint32_t planRoad = 0;
  int32_t planLane = -1;
  int32_t planDir = 1;
  // The rest of the search's inputs: where on the lane and from which
  // waypoint on. The map stays as it is for the run.
  float planS = 0.0f;
  int32_t planFrom = -1;
  float distance = 0.0f;
  float standstill = 0.0f;
  float offRoad = 0.0f;
  bool active = true;
  bool visible = true;
  vec3 position{0.0f};
  vec3 heading{0.0f, 0.0f, -1.0f};
  float prevSpeed = 0.0f;
  float acceleration = 0.0f;
  std::mt19937 rng;
  // Prepared walk of a pedestrian arriving in sync; not part of the path yet.
  std::vector<vec3> syncPath;
  bool drivenOutside = false;
  // The speed held before slowing for a bend, regained after it; -1 while
  // no bend holds the vehicle back.
  float cruise = -1.0f;
  // A background vehicle's draw for its way through the node ahead, made
  // once when it first looks ahead and spent on arrival.
  uint32_t pickNode = 0;
  uint32_t pickDraw = 0;
};

// The most road ends the bend cap looks past, roads of no length between
// junctions included.
inline constexpr int32_t kLookHops = 6;

// How far along its way across a lane change or a sideways move has taken
// a vehicle at progress p: eased in and out.
inline float easedProgress(float p) { return p * p * (3 - 2 * p); }

// The first of the plan's legs on the vehicle's road, where its way on
// begins (0 when none is: a road ahead the bend cap asks about lies
// farther along the plan).
inline size_t ownLegOf(const SimVehicle& v) {
  for (size_t i = 0; i < v.plan.legs.size(); ++i)
    if (v.plan.legs[i].road == v.road) return i;
  return 0;
}

// The lane a vehicle is most in: the one it changes into once past halfway.
inline int32_t laneMostIn(const SimVehicle& v) {
  return v.laneChange < 0.5f || v.targetLane < 0 ? v.lane : v.targetLane;
}

inline constexpr float kBinSize = 130.0f;
inline constexpr float kBinSlack = 10.0f;

struct SignalController {
  uint32_t node = 0;
  std::vector<SignalPlanStep> steps;
  float cycle = 0.0f;
  float offset = 0.0f;
  float manualStart = -1.0f;
  int32_t forcedStep = 0;
};

Footprint vehicleFootprint(const SimVehicle& v);
vec3 pointAlongPath(const std::vector<vec3>& points, float d, vec3* heading);
// The same point, with a heading that turns evenly from one segment's
// direction to the next between their middles instead of at the corner.
vec3 pointAlongCurve(const std::vector<vec3>& points, float d, vec3& heading,
                     const float* lengths = nullptr);

struct ScenarioSim::Impl {
  const Network* network = nullptr;
  const GeoCache* geo = nullptr;
  Scenario scenario;
  float time = 0.0f;
  // The clock when the step began: the vehicles stand where they stood then
  // while the events are tested.
  float stepStart = 0.0f;
  std::vector<SimVehicle> vehicles;
  int32_t actorCount = 0;
  std::vector<float> eventStart;
  std::vector<float> eventEnd;
  std::vector<float> eventTrigger;
  std::vector<SimContact> contacts;
  std::set<std::pair<int32_t, int32_t>> touching;
  std::set<std::pair<int32_t, int32_t>> contactPairs;
  LaneGraph laneGraph;
  // The map's roads and their geometry by id, as findRoad finds them, for
  // the lookups of every vehicle in every step; empty when the ids are too
  // sparse for a table (then findRoad answers). The map stays as it is for
  // the run.
  std::vector<const Road*> roadById;
  std::vector<const RoadGeo*> geoById;
  void indexRoads();
  const Road* roadOf(uint32_t id) const {
    if (roadById.empty()) return network->findRoad(id);
    return id < roadById.size() ? roadById[id] : nullptr;
  }
  const RoadGeo* geoOf(uint32_t id) const {
    if (geoById.empty()) return geo->findRoad(id);
    return id < geoById.size() ? geoById[id] : nullptr;
  }
  // The nodes by id in the same way, and the graph's connection list of
  // each node once asked for (empty when the node ids are too sparse).
  std::vector<const Node*> nodeById;
  std::vector<const std::vector<LaneConnection>*> listsById;
  const Node* nodeOf(uint32_t id) const {
    if (nodeById.empty()) return network->findNode(id);
    return id < nodeById.size() ? nodeById[id] : nullptr;
  }
  std::vector<SignalController> signals;
  // Lane widths every kWidthStep metres from s = 0, per lane, of the roads
  // whose lanes vary, made when a vehicle first drives one.
  std::map<uint32_t, std::vector<std::vector<float>>> laneWidths;
  const std::vector<std::vector<float>>& laneWidthsOf(const Road& road, const RoadGeo& g);
  std::vector<EndingLaneChange> endingChanges;
  std::vector<BendSpeedStep> bendSteps;
  std::vector<ActorPose> actorPoses;
  std::vector<ActorPose> trafficPoses;
  bool offRoadNeeded = false;
  // What the leader search reads of every vehicle, packed so the search over
  // hundreds of vehicles stays in cache; kept in step as vehicles move.
  struct Body {
    vec3 position{0.0f};
    vec3 heading{0.0f};
    float speed = 0.0f;
    float halfLength = 0.0f;
    float halfWidth = 0.0f;
    bool live = false;  // active and visible
  };
  std::vector<Body> bodies;
  // The bodies binned by where they stood at the start of the step; one that
  // has since moved more than kBinSlack (put back elsewhere) is in jumpers.
  float binX = 0.0f, binZ = 0.0f;
  int32_t binsX = 0, binsZ = 0;
  // (cell, body) pairs in order, so that a step's binning costs the
  // bodies and not the cells, however large the map.
  std::vector<std::pair<uint32_t, int32_t>> binned;
  std::vector<vec3> binnedAt;
  std::vector<int32_t> jumpers;
  std::vector<int32_t> nearby;  // scratch of the leader search
  // Scratch of chooseConnection, asked for every vehicle near a road's end.
  std::vector<const LaneConnection*> candidateScratch;
  void refreshBody(size_t i);
  void binBodies();
  void gatherNearby(vec3 p, float reach);

  Impl(const Network& net, const GeoCache& cache, const Scenario& sc);

  void step(float dt, const std::vector<ExternalPose>& external);
  void snapshotPoses();
  int32_t controllerStep(const SignalController& c) const;
  const SignalController* controllerOf(uint32_t node) const;
  int32_t signalState(uint32_t node, uint32_t road) const;

  bool conditionHolds(const ScenarioEvent& e, const ScenarioCondition& c) const;
  void startEvent(int32_t j);
  void endEvent(int32_t& slot);
  void endSpeedAction(SimVehicle& v);
  // Before a lane change starts during another: the lane the vehicle is
  // most in becomes its own; the answer is how far right of its centre the
  // vehicle is.
  float changeStartOffset(SimVehicle& v) const;
  // How far across, m, the lane change moves the vehicle from progress p0 to p1.
  float changeAcross(const SimVehicle& v, float p0, float p1) const;
  // The scenario's change of `event` goes on with the actor's own change
  // under way into the same lane.
  void noteJoined(const SimVehicle& v, int32_t actor, int32_t event);

  void spawnTraffic();
  void respawnTraffic(int32_t index);
  void updateSpeed(int32_t index, float dt);
  void modelSpeed(int32_t index, float dt);
  float bendSpeedCap(SimVehicle& v, float dt);
  // A lane ahead on a vehicle's way, entered at s.
  struct LaneAhead {
    uint32_t road = 0;
    int32_t lane = -1;
    float dir = 1.0f;
    float s = 0.0f;
  };
  // bendSpeedCap along the lane entered `before` metres ahead, and on past
  // its road's end while within reach; hop counts the ends passed.
  float capAlongLane(SimVehicle& v, const LaneAhead& at, float before, float reach, float brake,
                     float bdt, int32_t hop);
  // The same across the split or through the junction at the lane's road's
  // end, `m` metres ahead, and beyond.
  float capBeyondEnd(SimVehicle& v, const LaneAhead& at, float m, float reach, float brake,
                     float bdt, int32_t hop);
  // Puts a vehicle on a lane ahead while its way on from there is chosen,
  // and back where it is after; does nothing when not asked to.
  class AsIfOn {
   public:
    AsIfOn(SimVehicle& v, const LaneAhead& at, bool move) : v_(v), held_(v) {
      if (!move) return;
      moved_ = true;
      v.road = at.road;
      v.lane = at.lane;
      v.dir = at.dir;
      v.laneChange = 1.0f;
      v.targetLane = -1;
    }
    ~AsIfOn() { restore(); }
    AsIfOn(const AsIfOn&) = delete;
    AsIfOn& operator=(const AsIfOn&) = delete;
    void restore() {
      if (!moved_) return;
      moved_ = false;
      v_.road = held_.road;
      v_.lane = held_.lane;
      v_.dir = held_.dir;
      v_.laneChange = held_.laneChange;
      v_.targetLane = held_.targetLane;
    }

   private:
    struct Held {
      explicit Held(const SimVehicle& v)
          : road(v.road),
            lane(v.lane),
            dir(v.dir),
            laneChange(v.laneChange),
            targetLane(v.targetLane) {}
      uint32_t road;
      int32_t lane;
      float dir;
      float laneChange;
      int32_t targetLane;
    };
    SimVehicle& v_;
    Held held_;
    bool moved_ = false;
  };
  const LaneConnection* chooseConnection(SimVehicle& v, uint32_t node);
  // Whether the vehicle can drive the connection from the node: not a dead
  // end's way round, and nowhere tighter than it turns.
  bool canTake(const SimVehicle& v, uint32_t node, const LaneConnection& c);
  // What the bends ahead read of a connection, worked out when a vehicle
  // first comes up to it: the graph keeps its lists for the run.
  struct TurnShape : CurveBends {
    bool deadEnd = false;  // the node has this road alone
  };
  static TurnShape shapeOfCurve(const std::vector<vec3>& curve);
  // bendSpeedCap along a curve of that shape starting `before` metres ahead.
  static float bendCapAlong(const TurnShape& shape, const SimVehicle& v, float before, float brake,
                            float bdt);
  std::unordered_map<const LaneConnection*, TurnShape> turnShapes;
  const TurnShape& turnShape(uint32_t node, const LaneConnection& c);
  // The segment lengths of the connector being driven, as its connection's
  // shape holds them; null when none does.
  const float* connectorSegments(const SimVehicle& v) const;
  // How fast each road's line turns right between its frames, rad/m, and
  // the most it turns anywhere, made when a vehicle first drives it.
  using RoadTurns = LineTurns;
  std::unordered_map<uint32_t, RoadTurns> roadTurns;
  // The same by id, as roadById, for the look of every vehicle in every step.
  std::vector<const RoadTurns*> turnsById;
  const RoadTurns& roadTurnsOf(uint32_t road, const RoadGeo& g);
  // bendSpeedCap over the bends of a lane's own road, from s on for reach
  // metres, `before` metres ahead of the vehicle.
  float laneBendCap(const SimVehicle& v, uint32_t road, int32_t lane, float dir, float s,
                    float before, float reach, float brake, float bdt);
  // The road a vehicle means to take at the node: the one it was told to
  // take, else its route's; 0 when neither is there.
  uint32_t wantedRoad(const SimVehicle& v, uint32_t node) const;
  // Where the lane leads on across the split ahead: to the wanted road if
  // it goes there, else its first way; false when it leads nowhere.
  bool splitWay(const SimVehicle& v, uint32_t node, int32_t lane, LaneStep& way);
  // A vehicle whose way at the split ahead leaves from another lane of its
  // road changes into that lane in time, as a driver does.
  void keepToSplitWay(int32_t index, SimVehicle& v);
  // Stands a vehicle that finds no way on at the road's end; background
  // traffic leaves, to be put back elsewhere.
  void standAtEnd(SimVehicle& v, float overshoot) const;
  // Hands the vehicle to its (new) lane `across` metres right of its
  // centre: it eases over instead of jumping.
  static void easeOnto(SimVehicle& v, float across);
  // How far right of `point`, across `side` in plan, the lane change under
  // way puts the vehicle at its road's drivable end; 0 with none.
  float changeLeftAtEnd(const SimVehicle& v, vec3 point, vec3 side) const;
  // Ends the lane change under way at the road's end: the vehicle goes on
  // `across` metres right of its way through the junction, fading out.
  void cutChangeShort(SimVehicle& v, int32_t from, float across);
  // What is left of the fading after the junction goes on along the lane.
  static void carryEntryOnto(SimVehicle& v);
  // Puts a vehicle that overshot a road shorter than its setbacks on the
  // way through at the point nearest `from` (and `moved` on), easing out
  // what lies across.
  void joinConnectorNear(SimVehicle& v, vec3 from, float moved);
  // The sideways offset keeps its side of the way of travel onto a road
  // driven `dir`: measured from the road's line, it turns over with it.
  static void keepSideOnto(SimVehicle& v, float dir);
  void moveVehicle(int32_t index, float dt);
  void placeOnLane(SimVehicle& v) const;
  void enterNextRoad(SimVehicle& v, float overshoot);
  void leaveEndingLane(int32_t index, SimVehicle& v);
  void followRoute(SimVehicle& v);
  void setPath(SimVehicle& v, const std::vector<vec3>& points) const;
  vec3 roadsidePoint(const SimVehicle& v) const;
  void locateVehicle(SimVehicle& v) const;
  bool isOnRoad(const SimVehicle& v) const;
  const std::vector<LaneConnection>& nodeConnections(uint32_t node);
};

}  // namespace tarvane
