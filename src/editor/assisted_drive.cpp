// The live drive's assistants and its other sources of motion, windowless:
// cruise control and the autopilot with its judge, "Watch it drive", the
// scenario drive around the driven ego and the replay of a recorded run.
#include <algorithm>
#include <cmath>
#include <limits>

#include "drive/autopilot_run.h"
#include "drive/drive_assist.h"
#include "drive/drive_session.h"
#include "drive/drive_world.h"
#include "editor/drive.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "geometry/lane_position.h"
#include "model/actor_kind.h"
#include "model/scenario.h"
#include "render/asset_catalog.h"

namespace tarvane {

namespace {

constexpr float kPathStep = 2.0f;
constexpr int32_t kMaxFollowedLanes = 8;
constexpr float kLaneChangeReach = 30.0f;
// The autopilot hands back once the car stands: at the 0.3 m/s the car
// still rolls with no key down, it would creep on for metres. Where the
// brakes cannot hold it wholly (a slope), it hands back a while after
// arriving, as slow as it gets.
constexpr float kHandBackSpeed = 0.002f;
constexpr float kHandBackCrawl = 0.3f;
constexpr double kHandBackWait = 5.0;
constexpr double kHandBackSeconds = 4.0;
constexpr double kFindingSeconds = 6.0;
constexpr double kStartMessageSeconds = 4.0;
constexpr float kRefusalSeconds = 6.0f;
constexpr float kStartLift = 0.3f;
// A step in the ground higher than this under a wheel is a kerb.
constexpr float kKerbStep = 0.08f;
constexpr float kScenarioStep = 0.05f;
constexpr double kJudgeInterval = 0.5;
constexpr float kReplayMaxFrame = 0.1f;

float laneLimit(const Network& network, uint32_t roadId, int32_t lane) {
  const Road* road = network.findRoad(roadId);
  if (!road || lane < 0 || size_t(lane) >= road->profile.lanes.size()) return 0.0f;
  return road->profile.lanes[size_t(lane)].speed;
}

void assistBanner(DriveSession& s, const std::string& text, double until) {
  s.message = text;
  s.messageUntil = until;
}

// The scenario drive's record judged as it stands: the events' times and
// the contacts so far from the simulator, then the criteria.
void judgeDriveSoFar(const Network& network, const GeoCache& cache, const Scenario& scenario,
                     const ScenarioSim& sim, ScenarioRun& record) {
  record.eventStart.clear();
  record.eventEnd.clear();
  for (int32_t e = 0; e < int32_t(scenario.events.size()); ++e) {
    record.eventStart.push_back(sim.eventStartTime(e));
    record.eventEnd.push_back(sim.eventEndTime(e));
  }
  record.contacts = sim.contacts();
  judgeScenario(network, cache, scenario, record);
}

}  // namespace

// Lays the autopilot's path out ahead of the car, up to ahead metres.
void Editor::extendAutopilotPath(float ahead) {
  if (!drive) return;
  DriveSession& s = *drive;
  if (s.arrived && !driveRoute().empty()) {
    // The autopilot brings the car to a stop at what is left.
    const size_t keep = std::min<size_t>(s.pathPoints.size(), 2);
    s.pathPoints.resize(keep);
    s.pathLimits.resize(std::min(s.pathLimits.size(), keep));
    s.pathJunction.resize(std::min(s.pathJunction.size(), keep));
    s.pathEndsAtGoal = true;
    return;
  }
  const LaneLocation& at = s.lane;
  if (at.road != 0 && at.drivable && !at.wrongWay) {
    LaneGraph& graph = laneGraph();
    PathBuilder b;
    if (navigate && !s.plan.legs.empty() && s.plan.legs.front().road == at.road) {
      // The way ends before a turn the car cannot make, as the headless
      // run's would.
      const size_t legs = drivableLegs(network, s.plan);
      bool all = true;
      for (size_t j = 0; j < legs; ++j) {
        if (b.length >= ahead) {
          all = false;
          break;
        }
        const RouteLeg& leg = s.plan.legs[j];
        const float limit = laneLimit(network, leg.road, leg.lane);
        float start = j == 0 ? at.s : leg.s0;
        if (j > 0 && !leg.curve.empty()) {
          b.junction = true;
          b.pushPoints(leg.curve, limit);
          b.junction = false;
        }
        // The path crosses to the new lane halfway along the leg, 30 m on at most.
        if (j > 0 && leg.laneChange)
          start += float(leg.dir) * std::min(std::fabs(leg.s1 - start) * 0.5f, kLaneChangeReach);
        b.pushPoints(graph.lanePoints(leg.road, leg.lane, start, leg.s1, kPathStep, 0.0f), limit);
      }
      b.path.endsAtGoal = all && b.length < ahead;
    } else {
      LaneState lane{at.road, at.lane, at.travel};
      float from = at.s;
      for (int32_t count = 0; count < kMaxFollowedLanes && b.length < ahead; ++count) {
        float s0 = 0.0f, s1 = 0.0f;
        if (!graph.drivableRange(lane.road, s0, s1)) break;
        b.pushPoints(
            graph.lanePoints(lane.road, lane.lane, from, lane.dir > 0 ? s1 : s0, kPathStep, 0.0f),
            laneLimit(network, lane.road, lane.lane));
        const std::vector<LaneStep> ways = graph.successors(lane);
        const LaneStep* way = wayAhead(ways);
        if (!way) {
          b.path.endsAtGoal = true;  // the lane ends, or only turns round
          break;
        }
        b.junction = true;
        b.pushPoints(way->curve, laneLimit(network, way->road, way->lane));
        b.junction = false;
        lane = LaneState{way->road, way->lane, way->dir};
        if (!graph.drivableRange(lane.road, s0, s1)) break;
        from = lane.dir <= 0 ? s1 : s0;
      }
    }
    s.pathPoints = std::move(b.path.points);
    s.pathLimits = std::move(b.path.limits);
    s.pathJunction = std::move(b.path.junction);
    s.pathEndsAtGoal = b.path.endsAtGoal;
    return;
  }
  // Off the lanes or against one: what is left of the last path.
  size_t nearest = 0;
  float best = std::numeric_limits<float>::max();
  for (size_t i = 0; i < s.pathPoints.size(); ++i) {
    const float d =
        std::hypot(s.pathPoints[i].x - s.car.position.x, s.pathPoints[i].z - s.car.position.z);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  const auto cut = [nearest](auto& list) {
    list.erase(list.begin(), list.begin() + std::ptrdiff_t(std::min(nearest, list.size())));
  };
  cut(s.pathPoints);
  cut(s.pathLimits);
  cut(s.pathJunction);
}

namespace {

// Whether every wheel stands on a lane for traffic at the carriageway's
// level, or on a junction's surface level with the ground under the car
// (a car whose middle is on its lane, just out of a junction): from there
// the autopilot joins its lane without crossing a kerb.
bool wheelsOnTrafficLanes(const LaneGraph& graph, const CarState& car) {
  const vec3 base = car.position - vec3(0.0f, kRideHeight, 0.0f);
  const vec3 forward = carForward(car.yaw), right = carRight(car.yaw);
  const float ground = groundHeightAt(base.x, base.z, base.y + kStartLift);
  for (const float along : {kWheelAlong, -kWheelAlong})
    for (const float across : {-kWheelAcross, kWheelAcross}) {
      const vec3 p = base + forward * along + right * across;
      LaneLocation at;
      if (!graph.locate(p, forward, at)) return false;
      if (at.road == 0) {
        if (std::fabs(groundHeightAt(p.x, p.z, p.y + kStartLift) - ground) > kKerbStep)
          return false;
        continue;
      }
      const Road* road = graph.network->findRoad(at.road);
      if (!road || at.lane < 0 || size_t(at.lane) >= road->profile.lanes.size()) return false;
      const ProfileLane& lane = road->profile.lanes[size_t(at.lane)];
      if (!lane.hasTraffic() || lane.height >= kRoadLevel) return false;
    }
  return true;
}

// Why the autopilot would not drive the route navigated, in the driving
// menu's words; empty when it would or when none is navigated.
std::string navigatedRouteRefusal(Editor& editor) {
  if (!editor.navigate) return std::string();
  const std::vector<LanePos> route = editor.driveRoute();
  if (route.size() < 2) return std::string();
  if (editor.drive->waypoints.empty())
    return routeRefusal(editor.network, editor.routePlan(editor.navRouteIndex));
  return routeRefusal(editor.network, editor.laneGraph().route(route));
}

}  // namespace

bool autopilotMayStart(Editor& editor, double now) {
  if (!editor.drive) return false;
  DriveSession& s = *editor.drive;
  // One rule: the car's middle on a lane it may drive, along it, and no
  // wheel off the carriageway. It would head across whatever lies between
  // it and a lane: a car on its lane but with a wheel up on the kerb would
  // come down it. A car wholly on a junction has no lane of its own to
  // follow, so it stands refused too rather than on with nothing to do.
  LaneLocation where;
  LaneGraph& graph = editor.laneGraph();
  if (!graph.locate(s.car.position - vec3(0.0f, kRideHeight, 0.0f), carForward(s.car), where))
    where = LaneLocation{};
  s.lane = where;
  std::string refusal;
  if (where.road == 0 || !where.drivable || where.wrongWay || !wheelsOnTrafficLanes(graph, s.car))
    refusal = kAutopilotCannotStart;
  else
    refusal = navigatedRouteRefusal(editor);
  if (refusal.empty()) return true;
  s.autopilot = false;
  s.cruise = false;
  // Up as long as the driving menu's refusal of a route.
  assistBanner(s, refusal, now + kRouteRefusalSeconds);
  return false;
}

void Editor::prepareAutopilot() {
  if (!drive) return;
  DriveSession& s = *drive;
  extendAutopilotPath(400.0f);
  AutopilotPath& path = s.pilotPath;
  path.points = s.pathPoints;
  path.limits = s.pathLimits;
  path.junction = s.pathJunction;
  path.endsAtGoal = s.pathEndsAtGoal;
  path.windowStart = 0;
  path.windowLength = -1;
}

DriveInput Editor::autopilotKeys() {
  if (!drive) return DriveInput{};
  DriveSession& s = *drive;
  return autopilotControl(s.car, s.pilotPath, s.autopilot, autopilotMode == 0, kPilotTick,
                          &s.pilot);
}

// Feeds the judge while the autopilot steers, hands back once the car
// stands at the route's end.
void Editor::afterAutopilotFrame(double now) {
  if (!drive) return;
  DriveSession& s = *drive;
  const AutopilotPath& path = s.pilotPath;
  if (s.autopilot && path.points.size() >= 2) {
    if (!s.judge || s.judge->mode != autopilotMode) {
      // Another mode is another judge: its findings count from zero.
      s.judge = std::make_unique<DriveJudge>(autopilotMode);
      s.judgeTimeBase = s.driveTime;
      s.judgeDistanceBase = s.distance;
      s.findingsShown = 0;
    }
    const size_t n = size_t(s.pilot.nearest);
    JudgeSample js;
    js.time = s.driveTime - s.judgeTimeBase;
    js.distance = s.distance - s.judgeDistanceBase;
    js.position = s.car.position - vec3(0.0f, kRideHeight, 0.0f);
    js.speed = carSpeed(s.car);
    js.limit = n < path.limits.size() ? path.limits[n] : 0.0f;
    js.sideAccel = s.car.accelSide;
    setJudgeSurface(js, s.lane, n < path.junction.size() && path.junction[n] != 0);
    js.laneOffset = pathOffset(path.points, n, s.car.position);
    js.laneHalfWidth =
        s.lane.road != 0
            ? std::max(0.5f, laneGraph().laneWidth(s.lane.road, s.lane.lane, s.lane.s) * 0.5f)
            : 1.75f;
    js.road = s.lane.road;
    js.lane = s.lane.road != 0 ? s.lane.lane : -1;
    js.s = s.lane.s;
    js.reason = s.pilot.reason;
    js.advisedSpeed = s.pilot.bendSpeed;
    js.braking = s.pilotBraked;
    s.judge->observe(js);
    const DriveVerdict verdict = s.judge->verdict();
    if (int32_t(verdict.findings.size()) > s.findingsShown) {
      for (auto f = verdict.findings.rbegin(); f != verdict.findings.rend(); ++f)
        if (f->serious) {
          assistBanner(s, f->text, now + kFindingSeconds);
          break;
        }
      s.findingsShown = int32_t(verdict.findings.size());
    }
  }

  const float speed = carSpeed(s.car);
  if (s.arrived && navigate && !driveRoute().empty() &&
      (speed < kHandBackSpeed || (speed < kHandBackCrawl && now - s.arrivalTime > kHandBackWait))) {
    s.cruise = false;
    s.autopilot = false;
    assistBanner(s, "Arrived: the autopilot hands back to you", now + kHandBackSeconds);
  }
  s.assistSpeed = s.pilot.targetSpeed;
  s.assistNextLimit = s.pilot.nextLimit;
  s.assistNextLimitIn = s.pilot.nextLimitDistance;
  s.assistNoLimit = s.pilot.noLimitHere;
}

// The autopilot on a map route; empty until the drive has one.
void Editor::watchRouteAutopilot(int32_t route) {
  if (route < 0 || route >= int32_t(network.routes.size())) return;
  const Route& r = network.routes[size_t(route)];
  if (r.points.size() < 2) return;
  if (geoCache.needsRebuild()) geoCache.update(network);
  vec3 point, dir(0.0f, 0.0f, -1.0f);
  if (!lanePositionToWorld(network, geoCache, r.points.front(), point, &dir)) return;
  // The plan the headless run drives, refused in the same words.
  if (const std::string refusal = routeRefusal(network, laneGraph().route(r.points));
      !refusal.empty()) {
    setStatus(*this, refusal, kRefusalSeconds);
    return;
  }
  navRouteIndex = route;
  navigate = true;
  startDrive(point + vec3(0.0f, kStartLift, 0.0f), std::atan2(dir.x, -dir.z), 0.0f);
  if (!drive) return;
  drive->nextWaypoint = 1;  // the start counts as reached
  drive->cruise = drive->autopilot = true;
  assistBanner(*drive, "Autopilot: " + r.name + " (any driving key takes over)",
               interfaceTime + kStartMessageSeconds);
}

// Drives the selected scenario's ego, by hand or with the autopilot.
void Editor::driveScenarioEgo(bool autopilot) {
  const Scenario* scenario = selectedScenario();
  if (!scenario) return;
  const int32_t ego = scenarioEgo(*scenario);
  if (geoCache.needsRebuild()) geoCache.update(network);
  vec3 point, dir(0.0f, 0.0f, -1.0f);
  const ScenarioActor* actor = ego >= 0 ? &scenario->actors[size_t(ego)] : nullptr;
  if (!actor || !lanePositionToWorld(network, geoCache,
                                     LanePos{actor->road, actor->lane, actor->s, actor->lateral},
                                     point, &dir)) {
    setStatus(*this, "The ego has no place on the map to start from", 4.0f);
    return;
  }
  if (actor->reverse) dir = -dir;
  timelinePlaying = false;
  startDrive(point + vec3(0.0f, kStartLift, 0.0f), std::atan2(dir.x, -dir.z), actor->speed);
  if (!drive) return;
  ScenarioDriveState& d = scenarioDrive;
  d.sim = std::make_unique<ScenarioSim>(network, geoCache, *scenario);
  d.record = std::make_shared<ScenarioRun>();
  d.record->dt = kScenarioStep;
  // A map may leave the duration unbounded: the recording stops where the
  // simulator's own runs do.
  d.recordUntil = std::isfinite(scenario->duration)
                      ? std::clamp(scenario->duration, 0.0f, kMaxRunSeconds)
                      : kMaxRunSeconds;
  d.record->duration = d.recordUntil;
  d.record->frames.push_back(d.sim->actorPoses());
  d.record->trafficFrames.push_back(d.sim->trafficPoses());
  d.scenario = scenarioPanel.selectedScenario;
  d.ego = ego;
  if (!actor->route.empty()) {
    drive->waypoints = actor->route;
    drive->routeName = scenario->name + " (the ego's route)";
    drive->nextWaypoint = 0;
    navigate = true;
  }
  if (autopilot) {
    drive->cruise = drive->autopilot = true;
    assistBanner(*drive, "Autopilot drives the ego (any driving key takes over)",
                 interfaceTime + kStartMessageSeconds);
  }
  d.over = false;
  d.accumulator = 0.0f;
  d.lastJudging = 0.0;
}

// Advances the scenario by the frame's stepped time; judges twice a second.
void Editor::stepScenarioDrive(float dt, double now) {
  ScenarioDriveState& d = scenarioDrive;
  if (!d.sim || !drive || !d.record || d.scenario < 0 ||
      d.scenario >= int32_t(network.scenarios.size()))
    return;
  const Scenario& scenario = network.scenarios[size_t(d.scenario)];
  const float step = d.record->dt;
  d.accumulator += dt;
  std::vector<ExternalPose> external(1);
  while (d.accumulator >= step) {
    d.accumulator -= step;
    const CarState& car = drive->car;
    ExternalPose& e = external[0];
    e.actor = d.ego;
    e.pose.position = car.position - vec3(0.0f, kRideHeight - 0.05f, 0.0f);
    e.pose.direction = vec3(std::sin(car.yaw), 0.0f, -std::cos(car.yaw));
    e.pose.road = 0;
    e.pose.lane = -1;
    e.pose.s = 0.0f;
    e.pose.speed = carSpeed(car);
    e.pose.acceleration = 0.0f;
    e.pose.active = e.pose.visible = true;
    d.sim->step(step, external);
    if (d.over) continue;
    d.record->frames.push_back(d.sim->actorPoses());
    d.record->trafficFrames.push_back(d.sim->trafficPoses());
    // Half a step of slack: the simulator's clock sums float steps.
    if (d.sim->time() >= d.recordUntil - 0.5f * step) d.over = true;
  }
  if (now - d.lastJudging > kJudgeInterval || d.over) {
    d.lastJudging = now;
    judgeDriveSoFar(network, geoCache, scenario, *d.sim, *d.record);
  }
}

// The verdict of a scenario drive, and its end; nothing without one.
void Editor::finishScenarioDrive() {
  ScenarioDriveState& d = scenarioDrive;
  if (!d.sim) return;
  if (d.record && d.scenario >= 0 && d.scenario < int32_t(network.scenarios.size())) {
    const Scenario& scenario = network.scenarios[size_t(d.scenario)];
    const ScenarioRun& record = *d.record;
    judgeDriveSoFar(network, geoCache, scenario, *d.sim, *d.record);
    d.lastResults = record.results;
    d.lastName = scenario.name;
    int32_t failed = 0;
    for (const CriterionResult& r : record.results)
      if (!r.passed) ++failed;
    setStatus(*this,
              scenario.name + ": your drive " +
                  (failed == 0 ? std::string("passed every criterion")
                               : "failed " + std::to_string(failed) + " criteria"),
              6.0f);
  }
  d.sim.reset();
  d.record.reset();
  d.scenario = -1;
  d.ego = -1;
  d.over = false;
}

// A live drive that plays a recorded run from time t; false when refused.
bool Editor::startReplay(std::shared_ptr<AutopilotRun> run, float t, bool realSpeed,
                         const Scenario* scenario) {
  if (!run || run->samples.empty() || drive) return false;
  const DriveSample* sample = run->sampleAt(t);
  if (!sample) return false;
  const CarState car = sample->car;
  startDrive(car.position - vec3(0.0f, kRideHeight, 0.0f), car.yaw, 0.0f);
  if (!drive) return false;
  DriveSession& s = *drive;
  s.replayTime = std::clamp(double(t), 0.0, double(run->samples.back().time));
  s.replayRealSpeed = realSpeed;
  if (scenario && run->scenarioRun) s.replayScenario = std::make_unique<Scenario>(*scenario);
  s.replay = std::move(run);
  s.car = car;
  setDrivePaused(false);
  return true;
}

// The replay's frame in place of the keys and the physics; false when it
// ended the drive.
bool Editor::updateReplay(float dt, const DriveFrameInput& input) {
  if (!drive || !drive->replay) return false;
  DriveSession& s = *drive;
  if (input.press(kDriveKeyEscape) || input.press(kDriveKeyE)) {
    endDrive();
    return false;
  }
  if (input.press(kDriveKeySpace)) s.replayPaused = !s.replayPaused;
  if (input.press(kDriveKeyR)) s.replayRealSpeed = !s.replayRealSpeed;
  const AutopilotRun& run = *s.replay;
  const std::vector<DriveFinding>& findings = run.verdict.findings;
  const double end = double(run.samples.back().time);
  const bool left = input.press(kDriveKeyLeft), right = input.press(kDriveKeyRight);
  if (left || right) s.replayTime = replayJumpTarget(findings, s.replayTime, end, right);
  const float rate = replayRate(findings, s.replayTime, s.replayPaused, s.replayRealSpeed);
  s.replaySpeed = rate;
  s.prevVelocity = s.car.velocity;
  const float frame = std::min(dt, kReplayMaxFrame);
  s.replayTime = std::min(s.replayTime + double(frame * rate), end);
  if (const DriveSample* sample = run.sampleAt(float(s.replayTime))) s.car = sample->car;
  // The body tilt needs a positive step.
  s.steppedTime = std::max(frame * rate, 1e-4f);
  s.driveTime = float(s.replayTime);
  LaneGraph& graph = laneGraph();
  LaneLocation where;
  graph.locate(s.car.position - vec3(0.0f, kRideHeight, 0.0f), carForward(s.car), where);
  s.lane = where;
  const Road* road = where.road != 0 ? network.findRoad(where.road) : nullptr;
  s.speedLimit = road && where.lane >= 0 && size_t(where.lane) < road->profile.lanes.size()
                     ? road->profile.lanes[size_t(where.lane)].speed
                     : 0.0f;
  return true;
}

void drawScenarioActors(Editor& editor) {
  if (!editor.drive) return;
  const DriveSession& s = *editor.drive;
  const Scenario* scenario = nullptr;
  std::vector<ActorPose> actors, traffic;
  int32_t ego = -1;
  if (s.replay && s.replay->scenarioRun && s.replayScenario) {
    const ScenarioRun& record = *s.replay->scenarioRun;
    scenario = s.replayScenario.get();
    for (int32_t i = 0; i < int32_t(scenario->actors.size()); ++i)
      actors.push_back(record.poseAt(i, float(s.replayTime)));
    if (!record.trafficFrames.empty()) {
      const int32_t f = std::clamp(record.frameAt(float(s.replayTime)), 0,
                                   int32_t(record.trafficFrames.size()) - 1);
      traffic = record.trafficFrames[size_t(f)];
    }
    ego = s.replay->egoIndex;
  } else if (editor.scenarioDrive.sim && editor.scenarioDrive.scenario >= 0 &&
             editor.scenarioDrive.scenario < int32_t(editor.network.scenarios.size())) {
    scenario = &editor.network.scenarios[size_t(editor.scenarioDrive.scenario)];
    actors = editor.scenarioDrive.sim->actorPoses();
    traffic = editor.scenarioDrive.sim->trafficPoses();
    ego = editor.scenarioDrive.ego;
  }
  if (!scenario) return;
  const auto drawOne = [&](const ActorPose& pose, const ActorKind& kind, vec3 colour) {
    if (!pose.active || !pose.visible) return;
    const int32_t model = kind.model.empty() ? -1 : AssetCatalog::find(kind.model);
    vec3 lo, hi;
    if (model >= 0 && editor.driveBoundsLookup && editor.driveBoundsLookup(model, lo, hi) &&
        hi.z - lo.z > 0.001f) {
      editor.carInstances.push_back(ModelInstance{model, actorModelTransform(pose, kind, lo, hi)});
      return;
    }
    addActorBox(editor.previewMesh.solid, pose, kind, colour);
    editor.previewVisible = true;
  };
  const size_t n = std::min(scenario->actors.size(), actors.size());
  for (size_t i = 0; i < n; ++i) {
    if (int32_t(i) == ego) continue;
    const ScenarioActor& actor = scenario->actors[i];
    drawOne(actors[i], actor.kindInfo(), driveActorColour(actor.kind));
  }
  const ActorKind& car = ScenarioActor{}.kindInfo();
  for (const ActorPose& pose : traffic) drawOne(pose, car, kDriveTrafficColour);
}

}  // namespace tarvane
