/*
 * Gathers a map and an optional scenario into an in-memory CommonRoad document: signs, lights,
 * intersections, obstacles and one planning problem around a lanelet model. gatherCommonRoad
 * builds the lanelets first, because the later steps refer to them by index and write index i as
 * id i + 1. The other elements draw their ids from one shared counter, nextId, that starts above
 * those. The scenario run comes after signs and junctions, and the problem along a lanelet is made
 * only when the run gave none.
 */
#include "export/commonroad_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "geometry/geo_cache.h"
#include "geometry/junction_topology.h"
#include "model/actor_kind.h"
#include "model/enums.h"
#include "model/network.h"
#include "model/scenario.h"
#include "scenario/signal_plan.h"
#include "sim/scenario_sim.h"

namespace tarvane {

namespace {

// gatherCrRun gives obstacles of this base kind a start state but no trajectory.
constexpr int32_t kCommonRoadConeKind = 7;

// Radians from +x towards -z: (1, 0, 0) gives 0 and (0, 0, -1) gives pi/2. The direction need not
// have unit length.
double commonRoadHeading(vec3 direction) {
  return std::atan2(-double(direction.z), double(direction.x));
}

const char* commonRoadLightColour(int32_t state) {
  switch (state) {
    case SignalGreen:
      return "green";
    case SignalAmber:
      return "yellow";
    case SignalRedAmber:
      return "redYellow";
    default:
      return "red";
  }
}

// Time steps of 0.1 s for a plan step, halves away from zero, at least one.
int64_t commonRoadCycleSteps(float seconds) {
  const double tenths = double(seconds) * 10.0;
  if (!(tenths >= 1.0)) return 1;  // also a duration that is not a number
  // The cap keeps llround within its range for a huge or infinite duration. For example, 0.26 s is
  // 2.6 tenths and becomes 3 steps.
  return std::llround(std::min(tenths, 1e12));
}

const char* commonRoadObstacleType(int32_t baseKind) {
  // Indexed by base kind, so the order must follow the kinds. Raising kBaseKindCount without
  // adding a name would leave a null entry at the end.
  static const char* const kTypes[kBaseKindCount] = {
      "car", "truck", "bus", "motorcycle", "bicycle", "pedestrian", "priorityVehicle", "unknown"};
  return kTypes[std::clamp(baseKind, 0, kBaseKindCount - 1)];
}

// Speed-limit signs at the start of every road lane with a limit.
void gatherCrSigns(CommonRoadDocument& doc, int64_t& nextId) {
  const std::vector<Lanelet>& lanelets = doc.model.lanelets;
  for (size_t i = 0; i < lanelets.size(); ++i) {
    const Lanelet& l = lanelets[i];
    // Written as a negated test so that a speed that is not a number is skipped too.
    if (!(l.speed > 0.0f) || l.node != 0 || l.type == LaneSidewalk) continue;
    const int64_t id = nextId++;
    // The limit goes from km/h to m/s, 50 becoming about 13.9, and the sign stands at the first
    // point of the lane's right edge.
    doc.signs.push_back({id, double(l.speed) / 3.6, l.right.front()});
    doc.signRefs[i].push_back(id);
    ++doc.counts.signalCount;
  }
}

// The lights of a signalled junction, one an arm with lanes in, by the
// road of the arm.
std::map<uint32_t, int64_t> gatherCrLights(const Network& network, const GeoCache& cache,
                                           const Node& node, CommonRoadDocument& doc,
                                           int64_t& nextId) {
  const std::vector<SignalPlanStep> plan = junctionSignalPlan(network, cache, node.id);
  std::map<uint32_t, int64_t> armLights;
  for (const JunctionArm& arm : junctionArms(network, cache, node.id)) {
    if (arm.lanesIn.empty()) continue;
    CommonRoadLight light;
    light.id = nextId++;
    // Keyed by road because gatherCrIntersection finds an arm's light through the road of the
    // feeding lanelet.
    armLights[arm.road] = light.id;
    // Without a plan the light still needs a cycle: a single green phase of 300 steps, 30 s.
    if (plan.empty()) light.cycle.push_back({300, "green"});
    for (const SignalPlanStep& step : plan) {
      // An arm that the step does not mention shows red.
      int32_t state = SignalRed;
      for (const auto& [road, s] : step.states)
        if (road == arm.road) state = s;
      light.cycle.push_back({commonRoadCycleSteps(step.duration), commonRoadLightColour(state)});
    }
    // lanesIn runs from the driver's left, so its last lane is the one
    // nearest the kerb where the light stands.
    light.at = armLanePoint(network, cache, arm, arm.lanesIn.back());
    doc.lights.push_back(std::move(light));
    ++doc.counts.signalCount;
  }
  return armLights;
}

// The intersection of the junction lanelets [begin, end) of one node, whose
// feeding road lanelets refer to the lights of their arms.
void gatherCrIntersection(size_t begin, size_t end, const std::map<uint32_t, int64_t>& armLights,
                          CommonRoadDocument& doc, int64_t& nextId) {
  const std::vector<Lanelet>& lanelets = doc.model.lanelets;
  // A set, because one road lane often leads into several turning lanelets and must refer to its
  // light once.
  std::set<int32_t> feeders;
  for (size_t j = begin; j < end; ++j)
    for (const int32_t p : lanelets[j].predecessors)
      if (lanelets[size_t(p)].node == 0) feeders.insert(p);
  for (const int32_t p : feeders) {
    const auto light = armLights.find(lanelets[size_t(p)].road);
    if (light != armLights.end()) doc.lightRefs[size_t(p)].push_back(light->second);
  }

  std::map<uint32_t, std::vector<int32_t>> incoming;
  std::map<uint32_t, std::array<std::vector<int64_t>, 3>> turns;  // right, straight, left
  bool anyPredecessor = false;
  for (size_t j = begin; j < end; ++j) {
    const Lanelet& l = lanelets[j];
    // This creates the road's entry even when the lanelet has no predecessors, which is why empty
    // lists are skipped further down.
    std::vector<int32_t>& preds = incoming[l.road];
    preds.insert(preds.end(), l.predecessors.begin(), l.predecessors.end());
    anyPredecessor = anyPredecessor || !l.predecessors.empty();
    // Right is tested first, so a lanelet with both right and left bits is listed as right; a
    // U-turn counts as left, and no turn bit at all as straight.
    const int32_t list = (l.turn & TurnRight) ? 0 : (l.turn & (TurnLeft | TurnU)) ? 2 : 1;
    turns[l.road][size_t(list)].push_back(int64_t(j) + 1);
  }
  // Leaves before an id is taken, so a junction that nothing leads into adds no intersection.
  if (!anyPredecessor) return;
  CommonRoadIntersection intersection;
  intersection.id = nextId++;
  for (auto& [road, preds] : incoming) {
    if (preds.empty()) continue;
    CommonRoadIncoming in;
    in.id = nextId++;
    // unique only removes neighbours, hence the sort. Predecessors 5, 4, 4 become 4, 5 and are
    // written as ids 5 and 6.
    std::sort(preds.begin(), preds.end());
    preds.erase(std::unique(preds.begin(), preds.end()), preds.end());
    for (const int32_t p : preds) in.lanelets.push_back(int64_t(p) + 1);
    in.successors = std::move(turns[road]);
    intersection.incomings.push_back(std::move(in));
  }
  doc.intersections.push_back(std::move(intersection));
}

void gatherCrJunctions(const Network& network, const GeoCache& cache, CommonRoadDocument& doc,
                       int64_t& nextId) {
  // The junction lanelets of each node, contiguous in the model.
  const std::vector<Lanelet>& lanelets = doc.model.lanelets;
  std::map<uint32_t, std::pair<size_t, size_t>> junctionRange;
  for (size_t i = 0; i < lanelets.size(); ++i) {
    if (lanelets[i].node == 0) continue;
    // emplace leaves a known node's entry alone, and then only its end moves: lanelets 10, 11 and
    // 12 of one node give the range [10, 13). Lanelets of another node in between would be
    // swallowed by it.
    auto [it, added] = junctionRange.emplace(lanelets[i].node, std::make_pair(i, i + 1));
    if (!added) it->second.second = i + 1;
  }
  for (const Node& node : network.nodes) {
    if (node.control != ControlSignals || !node.isJunction(network)) continue;
    // Runs before the range lookup, so the lights are written even for a junction without lanelets
    // of its own.
    const std::map<uint32_t, int64_t> armLights = gatherCrLights(network, cache, node, doc, nextId);
    const auto range = junctionRange.find(node.id);
    if (range == junctionRange.end()) continue;
    gatherCrIntersection(range->second.first, range->second.second, armLights, doc, nextId);
  }
}

// Obstacles and the ego's planning problem from a simulated run.
void gatherCrRun(const Network& network, const GeoCache& cache, const Scenario& scenario,
                 CommonRoadDocument& doc, int64_t& nextId) {
  // Frames are 0.05 s apart and document steps 0.1 s, so step k is frame 2k: a run of 7 frames
  // gives the start and steps 1 to 3.
  const ScenarioRun run = runScenario(network, cache, scenario, 0.05f);
  const size_t frames = run.frames.size();
  // An actor beyond the end of a frame's pose list gets a default pose instead of a read out of
  // range.
  auto poseOf = [&](size_t frame, size_t actor) {
    const std::vector<ActorPose>& poses = run.frames[frame];
    return actor < poses.size() ? poses[actor] : ActorPose{};
  };
  int32_t ego = -1;
  for (size_t a = 0; a < scenario.actors.size(); ++a) {
    const ScenarioActor& actor = scenario.actors[a];
    // Only the first ego becomes the planning problem; a further one is written as an ordinary
    // obstacle.
    if (actor.ego && ego < 0) {
      ego = int32_t(a);
      continue;
    }
    if (frames == 0) continue;
    const ActorKind& kind = actor.kindInfo();
    CommonRoadObstacle o;
    o.id = nextId++;
    o.still = kind.kind == kCommonRoadConeKind;
    o.type = commonRoadObstacleType(kind.kind);
    o.length = double(kind.length);
    o.width = double(kind.width);
    o.initial = commonRoadStateOf(poseOf(0, a), 0);
    // A run of two frames has no 0.1 s step after the start: the obstacle
    // then has no trajectory at all.
    if (!o.still)
      for (size_t k = 1; 2 * k < frames; ++k)
        o.trajectory.push_back(commonRoadStateOf(poseOf(2 * k, a), int32_t(k)));
    doc.obstacles.push_back(std::move(o));
    ++doc.counts.obstacleCount;
  }
  // Returning here leaves the problem's id untouched, and an id of 0 is what makes
  // gatherCommonRoad fall back to a lanelet problem.
  if (ego < 0 || frames == 0) return;
  const ActorPose p = poseOf(0, size_t(ego));
  const ActorPose q = poseOf(frames - 1, size_t(ego));
  CommonRoadProblem& problem = doc.problem;
  problem.id = nextId++;
  problem.fromRun = true;
  problem.start = p.position;
  problem.orientation = commonRoadHeading(p.direction);
  problem.velocity = double(p.speed);
  problem.goalOrientation = commonRoadHeading(q.direction);
  problem.goalCentre = q.position;
  // Two frames make one step: 201 frames end at step 100, and a run of one or two frames still
  // gets 1.
  problem.intervalEnd = int64_t(std::max<size_t>(1, (frames - 1) / 2));
}

// Without an ego run: drive along the first driving lanelet of a road.
void gatherCrLaneletProblem(CommonRoadDocument& doc, int64_t& nextId) {
  const std::vector<Lanelet>& lanelets = doc.model.lanelets;
  // Stays at the first lanelet when no road lanelet is a driving lane, so the model must not be
  // empty; gatherCommonRoad has returned by then if it is.
  size_t goal = 0;
  for (size_t i = 0; i < lanelets.size(); ++i)
    if (lanelets[i].node == 0 && lanelets[i].type == LaneDriving) {
      goal = i;
      break;
    }
  const Lanelet& l = lanelets[goal];
  const vec3 c = (l.left.front() + l.right.front()) * 0.5f;
  // The middle of the second edge points, giving the direction of the lane's first stretch. The
  // min falls back to the first point where an edge has only one.
  const vec3 d = (l.left[std::min<size_t>(1, l.left.size() - 1)] +
                  l.right[std::min<size_t>(1, l.right.size() - 1)]) *
                 0.5f;
  CommonRoadProblem& problem = doc.problem;
  problem.id = nextId++;
  problem.start = c;
  // Same sense of rotation as commonRoadHeading, with the differences taken in double.
  problem.orientation = std::atan2(-(double(d.z) - double(c.z)), double(d.x) - double(c.x));
  problem.goalLanelet = int64_t(goal) + 1;
  problem.intervalEnd = 300;
  doc.counts.notes.push_back("no scenario: the planning problem is to drive along lanelet " +
                             std::to_string(goal + 1) + " within 30 s");
}

}  // namespace

CommonRoadState commonRoadStateOf(const ActorPose& pose, int32_t step) {
  return {pose.position, commonRoadHeading(pose.direction), step, double(pose.speed),
          double(pose.acceleration)};
}

const char* lineMarkingName(int32_t mark) {
  switch (mark) {
    case MarkNone:
      return "no_marking";
    case MarkDashedWhite:
    case MarkShortDashWhite:
    case MarkDashedYellow:
      return "dashed";
    case MarkDoubleWhite:
    case MarkDoubleYellow:
      return "broad_solid";
    default:
      return "solid";
  }
}

bool gatherCommonRoad(const Network& network, const GeoCache& cache, const Scenario* scenario,
                      CommonRoadDocument& doc) {
  const TopologyScope scope(network);
  doc.model = buildLaneletModel(network, cache, true);
  const std::vector<Lanelet>& lanelets = doc.model.lanelets;
  // Nothing after this works without a lanelet. The model in doc has been replaced by now even
  // though the result is false.
  if (lanelets.empty()) return false;
  // With 40 lanelets holding ids 1 to 40, the first sign or light gets 41.
  int64_t nextId = int64_t(lanelets.size()) + 1;
  // One list per lanelet, sized before the gathering because the functions below index into these
  // without checking.
  doc.signRefs.assign(lanelets.size(), {});
  doc.lightRefs.assign(lanelets.size(), {});
  gatherCrSigns(doc, nextId);
  gatherCrJunctions(network, cache, doc, nextId);
  for (const Lanelet& l : lanelets)
    ++(l.node != 0 ? doc.counts.junctionLaneCount : doc.counts.laneCount);
  if (scenario && !scenario->actors.empty()) gatherCrRun(network, cache, *scenario, doc, nextId);
  if (doc.problem.id == 0) gatherCrLaneletProblem(doc, nextId);
  if (network.geoOrigin.valid) {
    doc.latitude = network.geoOrigin.lat;
    doc.longitude = network.geoOrigin.lon;
  } else {
    doc.counts.notes.push_back(
        "the map has no georeference: the location is 0, 0 (ZAM, CommonRoad's code for made-up "
        "places)");
  }
  return true;
}

}  // namespace tarvane
