/*
 * Drives a scenario's ego or a plain route in simulated time and records how it went. runAutopilot
 * lets prepareScenarioRun or prepareRouteRun turn the request into a start and a RunPath, then
 * repeats one round: keys from autopilotControl, two physics steps, a sample for the judge and, in
 * a scenario, a simulator step every third round. finishRun gathers the findings. The drive world
 * is state outside the run, so it is built before the car is placed and cleared at the end. While
 * run.text is empty, nothing has ended the run.
 */
#include "drive/autopilot_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>
#include <limits>

#include "diag/text_format.h"
#include "drive/car_physics.h"
#include "drive/drive_world.h"
#include "geometry/lane_position.h"
#include "model/enums.h"

namespace tarvane {

namespace {

// One round of runAutopilot covers kRunStep as two physics steps; its inner loop has that 2
// written in, so both values have to change together.
constexpr float kRunStep = 1.0f / 60.0f;
constexpr float kRunPhysicsStep = 1.0f / 120.0f;
constexpr float kSimStep = 0.05f;
constexpr int32_t kStepsPerSimStep = 3;  // 0.05 s of 1/60 s steps
constexpr float kJunctionHalfWidth = 1.75f;
constexpr float kMinHalfWidth = 0.5f;
constexpr float kPointSpacing = 2.0f;
constexpr int32_t kMaxPathLanes = 40;
// Path segments, about 80 m at the point spacing of 2 m.
constexpr int32_t kSegmentSearch = 40;
constexpr float kStandStillSpeed = 0.3f;
constexpr float kStandStillLimit = 8.0f;
constexpr float kOffRoadLimit = 5.0f;
constexpr float kOffRoadNoted = 0.3f;  // as long as the judge's shortest finding
constexpr float kArriveDistance = 8.0f;
constexpr float kArriveSpeed = 0.5f;
constexpr float kSteepGrade = 0.3f;
constexpr float kGradeMinPlan = 0.2f;
constexpr float kGradeMaxCost = 15.0f;

float runPlanDistance(vec3 a, vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

float laneLimitOf(const Network& network, uint32_t roadId, int32_t lane) {
  const Road* road = network.findRoad(roadId);
  // 0 stands for no limit: a missing road, a lane index out of range and a negative speed all give
  // it.
  if (!road || lane < 0 || size_t(lane) >= road->profile.lanes.size()) return 0.0f;
  return std::max(0.0f, road->profile.lanes[size_t(lane)].speed);
}

float pathLength(const std::vector<vec3>& points) {
  float length = 0.0f;
  for (size_t i = 1; i < points.size(); ++i) length += glm::length(points[i] - points[i - 1]);
  return length;
}

// RunPath's lists grow only here, which keeps points, limits, junction marks and half widths the
// same length; they are read by one shared index.
void appendPoint(RunPath& out, vec3 p, float limit, uint8_t junction, float halfWidth) {
  out.path.points.push_back(p);
  out.path.limits.push_back(limit);
  out.path.junction.push_back(junction);
  out.halfWidths.push_back(halfWidth);
}

// The lane's centre from s0 to s1, a point every 2 m, s spread evenly for the widths.
void appendLanePoints(const Network& network, LaneGraph& graph, RunPath& out, uint32_t road,
                      int32_t lane, float s0, float s1) {
  const std::vector<vec3> pts = graph.lanePoints(road, lane, s0, s1, kPointSpacing, 0.0f);
  const float limit = laneLimitOf(network, road, lane);
  for (size_t j = 0; j < pts.size(); ++j) {
    // A single point has nothing to spread and sits at s0. Where s1 is below s0 the difference is
    // negative and s falls along the way.
    const float share = pts.size() > 1 ? float(j) / float(pts.size() - 1) : 0.0f;
    const float s = s0 + (s1 - s0) * share;
    appendPoint(out, pts[j], limit, 0,
                std::max(kMinHalfWidth, graph.laneWidth(road, lane, s) / 2.0f));
  }
}

void appendCurve(RunPath& out, const std::vector<vec3>& curve, float limit) {
  // The limit is that of the lane the curve leads into. A curve has no lane width to ask for, so
  // the half width is fixed.
  for (const vec3& p : curve) appendPoint(out, p, limit, 1, kJunctionHalfWidth);
}

// Plan distance from p to the segment a..b; a segment under 1 mm is its first point.
float segmentPlanDistance(vec3 p, vec3 a, vec3 b) {
  const vec2 ab(b.x - a.x, b.z - a.z);
  const vec2 ap(p.x - a.x, p.z - a.z);
  const float len2 = glm::dot(ab, ab);
  if (len2 < 1e-6f) return glm::length(ap);
  // Where the perpendicular from p meets the segment, held to its ends: p at (3, 4) against (0, 0)
  // to (10, 0) gives u = 0.3 and the distance 4.
  const float u = std::clamp(glm::dot(ap, ab) / len2, 0.0f, 1.0f);
  return glm::length(ap - ab * u);
}

// The pose the simulator is given for the driven ego.
ExternalPose egoPose(int32_t ego, const CarState& car, float speed) {
  ExternalPose e;
  e.actor = ego;
  // car.position lies kRideHeight above the ground, so the pose ends up 5 cm above it.
  e.pose.position = car.position - vec3(0.0f, kRideHeight - 0.05f, 0.0f);
  e.pose.direction = carForward(car.yaw);
  // Road 0 and lane -1 name no lane; position and direction carry the pose.
  e.pose.road = 0;
  e.pose.lane = -1;
  e.pose.s = 0.0f;
  e.pose.speed = speed;
  e.pose.acceleration = 0.0f;
  e.pose.active = true;
  e.pose.visible = true;
  return e;
}

// Where a run starts and what it follows.
struct RunStart {
  vec3 point{0.0f};
  vec3 direction{0.0f, 0.0f, -1.0f};
  float speed = 0.0f;
  RunPath path;
};

// The single-track model: wheelbase over the tangent of the largest steering angle.
float smallestCarTurnRadius() { return kWheelbase / std::tan(kMaxSteer); }

// Whether the leg turns round at a dead end more tightly than the car can
// turn: between the lane centres of a street the turn is a few metres
// across, and the car would leave the road to make it.
bool tightDeadEndTurn(const Network& network, const RouteLeg& leg) {
  // Only a node with a single road is a dead end here, and a curve of fewer than two points has no
  // width to measure.
  if (!(leg.turn & TurnU) || leg.curve.size() < 2 || network.roadsAtNode(leg.node).size() != 1)
    return false;
  // The distance between the curve's ends is taken as the diameter of a half circle: ends 3.5 m
  // apart make a radius of 1.75 m.
  return 0.5f * runPlanDistance(leg.curve.front(), leg.curve.back()) < smallestCarTurnRadius();
}

// The refusal of a plan with such a turn, else empty.
std::string tightDeadEndTurn(const Network& network, const RoutePlan& plan) {
  const float smallest = smallestCarTurnRadius();
  for (const RouteLeg& leg : plan.legs) {
    if (!tightDeadEndTurn(network, leg)) continue;
    const float radius = 0.5f * runPlanDistance(leg.curve.front(), leg.curve.back());
    // Both radii are doubled, so the text compares widths across the turn. The first such leg ends
    // the search.
    return formatText(
        "it turns round at the dead end before road %u, %.1f m across where the car needs %.1f m",
        leg.road, double(2.0f * radius), double(2.0f * smallest));
  }
  return std::string();
}

// Sets the refusal text and returns false when the run cannot start.
bool prepareScenarioRun(const Network& network, const GeoCache& cache, LaneGraph& graph,
                        const Scenario& scenario, float duration, AutopilotRun& run,
                        RunStart& start) {
  const int32_t ego = scenarioEgo(scenario);
  if (ego < 0) {
    run.text = "The scenario has no ego.";
    return false;
  }
  const ScenarioActor& actor = scenario.actors[size_t(ego)];
  const LanePos at{actor.road, actor.lane, actor.s, actor.lateral};
  if (!lanePositionToWorld(network, cache, at, start.point, &start.direction)) {
    run.text = "The ego has no place on the map to start from.";
    return false;
  }
  if (actor.reverse) start.direction = -start.direction;
  start.speed = actor.speed;
  // A lane without a direction is driven toward rising s. A reversed actor turns this sign as well
  // as the start direction above; the two have to agree, or the car would face against its path.
  int32_t sign = graph.laneDir(actor.road, actor.lane);
  if (sign == 0) sign = 1;
  if (actor.reverse) sign = -sign;
  const LaneState lane{actor.road, actor.lane, sign};
  if (actor.route.empty()) {
    // Asks for half as much again as the start speed covers in the duration: 60 s at 20 m/s make
    // 1800 m. A standing start still gets 500 m.
    const float wanted = std::max(500.0f, duration * start.speed * 1.5f);
    // The way ahead ends at a goal only where the road does: there the car
    // stops instead of running off its end.
    start.path = buildLanePath(network, graph, lane, actor.s, wanted);
  } else {
    const RoutePlan plan = graph.routeFrom(lane, actor.s, actor.route);
    if (!plan.ok) {
      run.text = "The ego's route has no legal way: " + plan.message + ".";
      return false;
    }
    if (const std::string tight = tightDeadEndTurn(network, plan); !tight.empty()) {
      run.text = "The ego's route cannot be driven: " + tight + ".";
      return false;
    }
    start.path = buildRoutePath(network, graph, plan, actor.s);
  }
  // Set last, so a start refused above leaves the index as it was.
  run.egoIndex = ego;
  return true;
}

bool prepareRouteRun(const Network& network, const GeoCache& cache, LaneGraph& graph,
                     const std::vector<LanePos>& waypoints, AutopilotRun& run, RunStart& start) {
  if (waypoints.size() < 2) {
    run.text = "A route needs at least two waypoints.";
    return false;
  }
  const RoutePlan plan = graph.route(waypoints);
  if (std::string refusal = routeRefusal(network, plan); !refusal.empty()) {
    run.text = std::move(refusal);
    return false;
  }
  if (!lanePositionToWorld(network, cache, waypoints.front(), start.point, &start.direction)) {
    run.text = "The route's first waypoint is not on the map.";
    return false;
  }
  // NaN says that no start s is given, and the path begins at the first leg's own s0.
  start.path = buildRoutePath(network, graph, plan, std::numeric_limits<float>::quiet_NaN());
  start.speed = 0.0f;
  return true;
}

// The scenario's duration as a time limit: no number runs nothing, and a
// huge one stops where the simulator's own runs stop.
float scenarioSeconds(const Scenario& scenario) {
  // NaN and the infinities give 0, and with a time limit of 0 the loop of runAutopilot is not
  // entered.
  return std::isfinite(scenario.duration) ? std::min(scenario.duration, kMaxRunSeconds) : 0.0f;
}

void appendFrames(ScenarioRun& run, const ScenarioSim& sim) {
  // Both lists get one entry per call, so an index means the same moment in each: entry i lies at
  // i × 0.05 s, entry 0 being the start.
  run.frames.push_back(sim.actorPoses());
  run.trafficFrames.push_back(sim.trafficPoses());
}

}  // namespace

float runTimeLimit(const AutopilotRequest& request, float length) {
  // The request's own limit wins, then the scenario's duration. A plain route gets a minute plus
  // the time it takes at 3 m/s: 3000 m give 60 + 1000 = 1060 s.
  if (request.timeLimit > 0.0f) return request.timeLimit;
  if (request.scenario) return scenarioSeconds(*request.scenario);
  return 60.0f + length / 3.0f;
}

const DriveSample* AutopilotRun::sampleAt(float t) const {
  if (samples.empty()) return nullptr;
  // Needs the samples in rising time order, as the run adds them. The search finds the first
  // sample later than t and the return steps back one: with samples at 0, 1/60 and 2/60 s, t =
  // 0.02 gives the one at 1/60. A t past the end gives the last sample.
  const auto after =
      std::upper_bound(samples.begin(), samples.end(), t,
                       [](float time, const DriveSample& s) { return time < s.time; });
  if (after == samples.begin()) return &samples.front();
  return &*(after - 1);
}

RunPath buildLanePath(const Network& network, LaneGraph& graph, const LaneState& start, float s,
                      float length) {
  RunPath out;
  LaneState lane = start;
  float from = s;
  // The length is tested only between lanes, so the path runs past it to the end of the lane it is
  // on. The lane count bounds the loop as well.
  for (int32_t count = 0; count < kMaxPathLanes && pathLength(out.path.points) < length; ++count) {
    float s0 = 0.0f;
    float s1 = 0.0f;
    if (!graph.drivableRange(lane.road, s0, s1)) break;
    // A lane driven toward rising s ends at s1, one driven against it at s0. The first lane begins
    // at the given s, later ones at the end where they are entered.
    appendLanePoints(network, graph, out, lane.road, lane.lane, from, lane.dir > 0 ? s1 : s0);
    // Straight on where the node allows it, else the first turn. A U-turn is
    // no way ahead: a car cannot turn round within two lanes' width, so the
    // way ends there as at a dead end.
    const std::vector<LaneStep> ways = graph.successors(lane);
    // way points into ways, which lives for this round only, so its curve and lane are copied out
    // before the round ends.
    const LaneStep* way = wayAhead(ways);
    if (!way) {
      // Set only for want of a way. Where the length or the lane count ends the path, the car is
      // not told to stop there.
      out.path.endsAtGoal = true;
      break;
    }
    appendCurve(out, way->curve, laneLimitOf(network, way->road, way->lane));
    lane = LaneState{way->road, way->lane, way->dir};
    if (!graph.drivableRange(lane.road, s0, s1)) break;
    from = lane.dir > 0 ? s0 : s1;
  }
  return out;
}

const LaneStep* wayAhead(const std::vector<LaneStep>& ways) {
  // A U-turn is no way ahead: a car cannot turn round within two lanes'
  // width, so the way ends there as at a dead end.
  const LaneStep* way = nullptr;
  // Of several straight ways the last in the list wins, of the other turns the first. The result
  // points into the caller's list and is null when that holds nothing but U-turns or is empty.
  for (const LaneStep& w : ways)
    if (w.turn == TurnStraight) way = &w;
  for (size_t i = 0; !way && i < ways.size(); ++i)
    if (ways[i].turn != TurnU) way = &ways[i];
  return way;
}

std::string routeRefusal(const Network& network, const RoutePlan& plan) {
  if (!plan.ok) return "The route has no legal way: " + plan.message + ".";
  if (const std::string tight = tightDeadEndTurn(network, plan); !tight.empty())
    return "The route cannot be driven: " + tight + ".";
  return std::string();
}

size_t drivableLegs(const Network& network, const RoutePlan& plan) {
  // A leg's curve leads into that leg, so a tight turn rules out the leg itself: with the first
  // one at index 2, legs 0 and 1 remain and the result is 2.
  for (size_t i = 0; i < plan.legs.size(); ++i)
    if (tightDeadEndTurn(network, plan.legs[i])) return i;
  return plan.legs.size();
}

RunPath buildRoutePath(const Network& network, LaneGraph& graph, const RoutePlan& plan, float s) {
  RunPath out;
  for (size_t i = 0; i < plan.legs.size(); ++i) {
    const RouteLeg& leg = plan.legs[i];
    float from = leg.s0;
    if (i == 0) {
      // The first leg's curve is left out, since nothing is driven before it, and a start s that
      // is a number replaces the leg's own.
      if (!std::isnan(s)) from = s;
    } else {
      appendCurve(out, leg.curve, laneLimitOf(network, leg.road, leg.lane));
    }
    // A lane change is spread over up to half the leg.
    if (leg.laneChange) from += float(leg.dir) * std::min(30.0f, std::fabs(leg.s1 - from) / 2.0f);
    // After a lane change the straight line from the point before to this leg's first point
    // crosses between the lanes: a leg of 100 m begins 30 m in, one of 40 m begins 20 m in.
    appendLanePoints(network, graph, out, leg.road, leg.lane, from, leg.s1);
  }
  out.path.endsAtGoal = true;
  return out;
}

void setJudgeSurface(JudgeSample& sample, const LaneLocation& where, bool junctionStretch) {
  // junctionStretch is what the path says, where is what the car stands on. A road found on a
  // junction stretch counts as junction; with neither road nor junction below the car both flags
  // stay false, whatever the path says.
  const bool onSurface = where.road != 0 || where.junction != 0;
  sample.onRoad = where.road != 0 && !junctionStretch;
  sample.inJunction = where.junction != 0 || (junctionStretch && onSurface);
}

std::string RunEndWatch::update(float speed, bool onRoadOrJunction, float dt) {
  // Both timers count unbroken time: one step at 0.3 m/s or faster, or one step back on the
  // surface, starts the timer concerned again from 0.
  stoppedTime = speed < kStandStillSpeed ? stoppedTime + dt : 0.0f;
  offRoadTime = onRoadOrJunction ? 0.0f : offRoadTime + dt;
  // Not taken back when the car returns, unlike offRoadTime, so the run can still tell at its end.
  if (offRoadTime > kOffRoadNoted) leftRoad = true;
  if (stoppedTime > kStandStillLimit) return "Stopped short of the end and did not go on.";
  if (offRoadTime > kOffRoadLimit) return "Left the road and did not come back.";
  return std::string();
}

bool runArrived(const AutopilotPath& path, vec3 position, float speed) {
  // Distance and speed must both fit, so rushing through the end is no arrival. The pilot brakes
  // for a point 3 m short of the end, which lies inside the 8 m.
  return path.endsAtGoal && !path.points.empty() &&
         runPlanDistance(position, path.points.back()) < kArriveDistance && speed < kArriveSpeed;
}

std::vector<DriveFinding> egoContactFindings(const Scenario& scenario, int32_t ego,
                                             const std::vector<SimContact>& contacts) {
  std::vector<DriveFinding> out;
  for (const SimContact& c : contacts) {
    if (c.actor != ego && c.other != ego) continue;
    // The ego may be either side of a contact. An index outside the actor list is reported as
    // background traffic.
    const int32_t other = c.actor == ego ? c.other : c.actor;
    const bool isActor = other >= 0 && size_t(other) < scenario.actors.size();
    DriveFinding f;
    f.kind = FindingImpact;
    f.serious = true;
    f.start = f.end = c.time;
    f.position = c.point;
    f.text = "Collided with " +
             (isActor ? scenario.actors[size_t(other)].name : std::string("background traffic")) +
             ".";
    out.push_back(std::move(f));
  }
  return out;
}

std::string gradeNote(const std::vector<vec3>& pts, LaneGraph& graph, vec3 position) {
  const size_t n = pts.size();
  if (n < 2) return std::string();
  size_t w = 0;
  float best = std::numeric_limits<float>::max();
  for (size_t i = 0; i < n; ++i) {
    // Height counts double, as in autopilotControl, so a road above or below the position loses to
    // the one it is on.
    const float cost = runPlanDistance(position, pts[i]) + 2.0f * std::fabs(pts[i].y - position.y);
    if (cost < best) {
      best = cost;
      w = i;
    }
  }
  // Too far from the path, the nearest slope says nothing about this position.
  if (best > kGradeMaxCost) return std::string();
  auto plan = [&](size_t i) { return runPlanDistance(pts[i], pts[i + 1]); };
  auto grade = [&](size_t i) { return std::fabs(pts[i + 1].y - pts[i].y) / plan(i); };
  // The length is tested first, which keeps grade from dividing by zero; segments of 0.2 m or less
  // do not count as steep.
  auto steep = [&](size_t i) { return plan(i) > kGradeMinPlan && grade(i) > kSteepGrade; };
  size_t steepest = 0;
  float steepestGrade = -1.0f;
  // Looks at segments w - 8 to w + 7, about 16 m each way at 2 m spacing, cut at the path's ends.
  // The index is unsigned, so a small w is caught before the subtraction.
  for (size_t i = w < 9 ? 0 : w - 8; i <= w + 7 && i + 1 < n; ++i) {
    if (plan(i) <= kGradeMinPlan) continue;
    if (grade(i) > steepestGrade) {
      steepestGrade = grade(i);
      steepest = i;
    }
  }
  if (steepestGrade < kSteepGrade) return std::string();
  // The stretch grows from the steepest segment in both directions while the neighbours are steep,
  // beyond the window above if they go on.
  size_t first = steepest;
  while (first > 0 && steep(first - 1)) --first;
  size_t last = steepest;
  while (last + 2 < n && steep(last + 1)) ++last;
  // Segment last ends at point last + 1. Two segments of 2 m that climb 0.8 m and 0.7 m give 1.5 m
  // within 4 m, and the text names the steepest grade, 40 %, not the mean.
  const float rise = pts[last + 1].y - pts[first].y;
  float length = 0.0f;
  for (size_t i = first; i <= last; ++i) length += plan(i);
  std::string place;
  LaneLocation a;
  LaneLocation b;
  const vec3 east(1.0f, 0.0f, 0.0f);
  // The place is named only where both ends of the stretch lie on roads and the roads differ.
  if (graph.locate(pts[first], east, a) && graph.locate(pts[last + 1], east, b) && a.road != 0 &&
      b.road != 0 && a.road != b.road)
    place = ", where road " + std::to_string(a.road) + " meets road " + std::to_string(b.road);
  char buffer[240];
  std::snprintf(buffer, sizeof buffer,
                " The road's surface there %s %.1f m within %.1f m (a %.0f %% grade)%s.",
                rise >= 0.0f ? "rises" : "drops", double(std::fabs(rise)), double(length),
                double(steepestGrade * 100.0f), place.c_str());
  return std::string(buffer);
}

namespace {

// The car at the start: raised, set down on the ground, rolling at the start speed.
CarState placeStartCar(const RunStart& start) {
  CarState car;
  // Yaw 0 looks along -z and a quarter turn along +x, which the velocity below has to match:
  // direction (1, 0, 0) gives sin(yaw) = 1 and a velocity along +x.
  const float yaw = std::atan2(start.direction.x, -start.direction.z);
  const vec3 raised = start.point + vec3(0.0f, 0.3f, 0.0f);
  placeCar(car, raised, yaw);
  car.position.y = groundHeightAt(raised.x, raised.z, raised.y) + kRideHeight;
  car.occupied = 1;
  if (start.speed > 0.0f)
    car.velocity = vec3(std::sin(yaw) * start.speed, 0.0f, -std::cos(yaw) * start.speed);
  return car;
}

// What the judge sees of one step: the nearest path segment in the search
// window, and the car's place, speed and controls.
JudgeSample runJudgeSample(const RunPath& runPath, const CarState& car, const AutopilotState& pilot,
                           const LaneLocation& where, vec3 ground, float speed, float t,
                           float driven, const DriveInput& input) {
  const AutopilotPath& path = runPath.path;
  const size_t n = path.points.size();
  float segmentDistance = 1e9f;
  size_t segment = size_t(pilot.nearest);
  bool anySegment = false;
  // Searches from the start of the pilot's window, so the cost of a step does not grow with the
  // path, and a later stretch of the route through the same place is not mistaken for this one.
  for (size_t i = size_t(path.windowStart), k = 0; k < size_t(kSegmentSearch) && i + 1 < n;
       ++i, ++k) {
    const float d = segmentPlanDistance(car.position, path.points[i], path.points[i + 1]);
    if (!anySegment || d < segmentDistance) {
      segmentDistance = d;
      segment = i;
      anySegment = true;
    }
  }

  JudgeSample js;
  js.time = t;
  js.distance = driven;
  js.position = ground;
  js.speed = speed;
  // The limit is read at the pilot's nearest point, the junction mark and the half width at the
  // segment found above.
  js.limit = pilot.nearest < path.limits.size() ? path.limits[size_t(pilot.nearest)] : 0.0f;
  js.sideAccel = car.accelSide;
  setJudgeSurface(js, where, segment < path.junction.size() && path.junction[segment]);
  js.laneOffset = segmentDistance;
  js.laneHalfWidth =
      segment < runPath.halfWidths.size() ? runPath.halfWidths[segment] : kJunctionHalfWidth;
  js.road = where.road;
  js.lane = where.lane;
  js.s = where.s;
  js.reason = pilot.reason;
  js.advisedSpeed = pilot.bendSpeed;
  js.braking = input.brake;
  return js;
}

// After the loop: the outcome text, the scenario's record judged, and the
// findings in time order with a note on the road's grade where it matters.
void finishRun(const Network& network, const GeoCache& cache, const Scenario* scenario,
               ScenarioSim* sim, const DriveJudge& judge, LaneGraph& graph,
               const std::vector<vec3>& points, AutopilotRun& run) {
  // No text yet means that the time limit ended the loop: for a scenario the full drive, for a
  // route a failure.
  if (run.text.empty()) {
    if (scenario) {
      run.completed = true;
      run.text = "The scenario ran its duration.";
    } else {
      run.text = "Out of time before the route's end.";
    }
  }
  if (scenario) {
    ScenarioRun& recorded = *run.scenarioRun;
    // Event times and contacts have to be in the record before judgeScenario is given it.
    for (int32_t e = 0; e < int32_t(scenario->events.size()); ++e) {
      recorded.eventStart.push_back(sim->eventStartTime(e));
      recorded.eventEnd.push_back(sim->eventEndTime(e));
    }
    recorded.contacts = sim->contacts();
    judgeScenario(network, cache, *scenario, recorded);
  }
  run.verdict = judge.verdict();
  if (scenario) {
    std::vector<DriveFinding> hits = egoContactFindings(*scenario, run.egoIndex, sim->contacts());
    for (DriveFinding& f : hits) run.verdict.findings.push_back(std::move(f));
  }
  // The ego's collisions were added behind the judge's findings, and the stable sort keeps that
  // order where two start at the same time.
  std::stable_sort(run.verdict.findings.begin(), run.verdict.findings.end(),
                   [](const DriveFinding& a, const DriveFinding& b) { return a.start < b.start; });
  // Comes after the merge, so that collisions get the note too.
  for (DriveFinding& f : run.verdict.findings)
    if (f.kind == FindingOffRoad || f.kind == FindingImpact)
      f.text += gradeNote(points, graph, f.position);
}

}  // namespace

AutopilotRun runAutopilot(const Network& network, const GeoCache& cache,
                          const AutopilotRequest& request) {
  AutopilotRun run;
  LaneGraph graph(network, cache);
  const Scenario* scenario = request.scenario;
  RunStart start;
  const float scenarioTime = scenario ? scenarioSeconds(*scenario) : 0.0f;
  const bool prepared =
      scenario ? prepareScenarioRun(network, cache, graph, *scenario, scenarioTime, run, start)
               : prepareRouteRun(network, cache, graph, request.waypoints, run, start);
  // run.text already holds the refusal, and ok has not been set.
  if (!prepared) return run;
  RunPath& runPath = start.path;
  AutopilotPath& path = runPath.path;
  if (path.points.size() < 2) {
    run.text = "There is no way ahead to drive.";
    // prepareScenarioRun may have set the index; it is taken back because the run does not start.
    run.egoIndex = -1;
    return run;
  }
  const float timeLimit = runTimeLimit(request, pathLength(path.points));

  // Stands before placeStartCar and the loop, because groundHeightAt and stepCar are given no map
  // of their own. From here on the function has no return before clearDriveWorld.
  buildDriveWorld(&network, &cache);
  // A constant start value, the same in each run, so that it brings no difference between two runs
  // of one request.
  uint32_t random = 0x9e3779b9u;
  NoFx fx;
  CarState car = placeStartCar(start);

  std::unique_ptr<ScenarioSim> sim;
  if (scenario) {
    sim = std::make_unique<ScenarioSim>(network, cache, *scenario);
    run.scenarioRun = std::make_shared<ScenarioRun>();
    run.scenarioRun->dt = kSimStep;
    run.scenarioRun->duration = scenarioTime;
    // The frame at time 0, before the first simulator step.
    appendFrames(*run.scenarioRun, *sim);
  }

  DriveJudge judge(request.mode);
  DriveSample first;
  first.car = car;
  run.samples.push_back(first);
  // ok says that the run started; how it ended stands in completed and text.
  run.ok = true;
  AutopilotState pilot;
  pilot.nextLimitDistance = -1.0f;

  float t = 0.0f;
  int64_t steps = 0;
  float driven = 0.0f;
  int32_t simClock = 0;  // steps not yet simulated
  RunEndWatch watch;
  std::vector<ExternalPose> external(1);
  while (t < timeLimit) {
    // Mode 0 is the guided one, which also slows for bends. The keys chosen here are held for both
    // physics steps.
    const DriveInput input = autopilotControl(car, path, true, request.mode == 0, kRunStep, &pilot);
    const vec3 before = car.position;
    for (int32_t i = 0; i < 2; ++i) {
      setDriveWorldCar(&car);
      stepCar(car, kRunPhysicsStep, input, false, random, fx);
    }
    setDriveWorldCar(nullptr);
    // The next search covers 5 points behind the last nearest one and 39 ahead: nearest 20 gives
    // points 15 to 59. Only the first call uses the window the path came with. The narrow window
    // keeps the pilot from jumping to another stretch where a route crosses itself.
    path.windowStart = pilot.nearest < 6 ? 0 : pilot.nearest - 5;
    path.windowLength = 45;
    driven += runPlanDistance(before, car.position);
    // Counted, not summed: a long run keeps its clock exact.
    t = float(double(++steps) / 60.0);

    const vec3 ground = car.position - vec3(0.0f, kRideHeight, 0.0f);
    LaneLocation where;
    graph.locate(ground, carForward(car.yaw), where);
    const float speed = std::hypot(car.velocity.x, car.velocity.z);

    judge.observe(runJudgeSample(runPath, car, pilot, where, ground, speed, t, driven, input));

    DriveSample sample;
    sample.time = t;
    sample.car = car;
    sample.targetSpeed = pilot.targetSpeed;
    sample.reason = pilot.reason;
    sample.nearest = int32_t(uint32_t(pilot.nearest));
    run.samples.push_back(sample);

    if (sim) {
      ++simClock;
      // Three rounds make one simulator step of 0.05 s, which is given the ego's pose at the end
      // of the third.
      while (simClock >= kStepsPerSimStep) {
        simClock -= kStepsPerSimStep;
        external[0] = egoPose(run.egoIndex, car, speed);
        sim->step(kSimStep, external);
        appendFrames(*run.scenarioRun, *sim);
      }
    }

    // Asked before watch.update, so that a car standing at the goal counts as arrived and not as
    // stopped short. A scenario has no arrival and goes on until its time is up or the watch ends
    // it.
    if (!scenario && runArrived(path, car.position, speed)) {
      // A car that left the road on the way has not driven the route.
      run.completed = !watch.leftRoad;
      run.text = watch.leftRoad ? "Reached the route's end after leaving the road."
                                : "Arrived at the route's end.";
      break;
    }
    const std::string ended = watch.update(speed, where.road != 0 || where.junction != 0, kRunStep);
    if (!ended.empty()) {
      run.text = ended;
      break;
    }
  }

  finishRun(network, cache, scenario, sim.get(), judge, graph, path.points, run);
  clearDriveWorld();
  return run;
}

}  // namespace tarvane
