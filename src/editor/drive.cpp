// The live drive's Editor side, windowless: the drop click, the start, one
// frame over an input record, the pause and the end.
#include "editor/drive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "drive/car_drawing.h"
#include "drive/car_physics.h"
#include "drive/chase_camera.h"
#include "drive/drive_guidance.h"
#include "drive/drive_rules.h"
#include "drive/drive_session.h"
#include "drive/drive_world.h"
#include "editor/editor.h"
#include "editor/status_selection_modes.h"
#include "render/asset_catalog.h"

namespace tarvane {

namespace {

constexpr float kDropMessageSeconds = 5.0f;
constexpr float kDropMissSeconds = 2.0f;
constexpr double kToggleMessageSeconds = 2.5;
constexpr float kLeaveCooldown = 0.4f;
constexpr float kDriveCameraDistance = 11.0f;
constexpr float kEndCameraDistance = 60.0f;

void driveBanner(DriveSession& session, const char* text, double now) {
  session.message = text;
  session.messageUntil = now + kToggleMessageSeconds;
}

// A drop on a road puts the car on the middle of the driving lane under the
// click, facing its traffic; true when it did. Off the driving lanes the car
// stands where it was dropped, turned along the road's traffic there.
bool dropOnLane(const Editor& editor, const PickHit& hit, vec3& point, float& yaw) {
  if (hit.kind != ItemRoad) return false;
  const Road* road = editor.network.findRoad(hit.id);
  const RoadGeo* geo = editor.geoCache.findRoad(hit.id);
  if (!road || !geo || geo->curve.frames.empty()) return false;
  const Profile& profile = road->profile;
  std::vector<float> bounds;
  profile.boundariesAt(hit.s, bounds);
  int32_t lane = -1;
  for (int32_t i = 0; i + 1 < int32_t(bounds.size()) && lane < 0; ++i)
    if (hit.t >= bounds[size_t(i)] && hit.t <= bounds[size_t(i) + 1]) lane = i;
  // Off a lane of a way: the way of the nearest lane that has one.
  int32_t d = 0;
  float nearest = 1e30f;
  for (int32_t i = 0; i + 1 < int32_t(bounds.size()); ++i) {
    if (profile.lanes[size_t(i)].dir == 0) continue;
    const float off = std::fabs(hit.t - (bounds[size_t(i)] + bounds[size_t(i) + 1]) / 2.0f);
    if (off < nearest) nearest = off, d = profile.lanes[size_t(i)].dir < 0 ? -1 : 1;
  }
  if (d == 0) return false;
  const CurveFrame frame = geo->curve.frameAt(hit.s);
  const bool driving =
      lane >= 0 && profile.lanes[size_t(lane)].isDrivable() && profile.lanes[size_t(lane)].dir != 0;
  if (driving) {
    d = profile.lanes[size_t(lane)].dir < 0 ? -1 : 1;
    const vec3 centre = frame.pos + frame.lateral * profile.laneCenterOffset(lane, hit.s);
    point = vec3(centre.x, point.y, centre.z);
  }
  yaw = std::atan2(float(d) * frame.tangent.x, -(float(d) * frame.tangent.z));
  return driving;
}

}  // namespace

void Editor::beginDropCar() {
  cancelRoadDraw();
  if (mode == ModeView) mode = ModeEdit;
  dropCarArmed = true;
  setStatus(*this, "Click a spot on the map to drop the car (Esc cancels)", kDropMessageSeconds);
}

void dropCarInput(Editor& editor, bool escape, bool clicked) {
  if (escape) {
    editor.dropCarArmed = false;
    return;
  }
  if (editor.uiHasMouse || !clicked) return;
  const Ray ray = editor.mouseRay();
  vec3 point;
  // A miss is outside the grid too: the sky must not drop the car at the origin.
  const vec2 far = editor.network.terrain.maxCorner();
  if (!editor.findSurfacePoint(ray, point) || point.x < editor.network.terrain.originX ||
      point.x > far.x || point.z < editor.network.terrain.originZ || point.z > far.y) {
    setStatus(editor, "Drop the car on the map", kDropMissSeconds);
    return;
  }
  editor.dropCarArmed = false;
  float yaw = std::numeric_limits<float>::quiet_NaN();
  const bool onLane = dropOnLane(editor, editor.pickRoad(ray, 0), point, yaw);
  editor.startDrive(point, yaw, 0.0f);
  // Also on bare ground, where the drop's own prompt would stay on show.
  if (!onLane) setStatus(editor, "The car stands off the driving lanes", kDropMissSeconds);
}

void Editor::bindDriveWorld() {
  setDriveWorldBoundsHook(driveBoundsLookup);
  setDriveWorldSliceHook(driveSliceLookup);
}

// yaw NaN: the way the camera looks; speed along the heading, m/s.
void Editor::startDrive(vec3 position, float yaw, float speed) {
  if (geoCache.needsRebuild()) geoCache.update(network);
  bindDriveWorld();
  buildDriveWorld(&network, &geoCache);
  auto session = std::make_shared<DriveSession>();
  DriveSession& s = *session;
  s.savedCamera = camera;
  // NaN: the car faces the way the camera looks.
  if (std::isnan(yaw)) yaw = std::atan2(-std::sin(camera.yaw), std::cos(camera.yaw));
  placeCar(s.car, position, yaw);
  s.car.position.y = groundHeightAt(position.x, position.z, position.y + 0.3f) + kRideHeight;
  s.car.occupied = 1;
  s.car.leaveCooldown = kLeaveCooldown;
  if (speed > 0.0f) s.car.velocity = vec3(std::sin(yaw) * speed, 0.0f, -std::cos(yaw) * speed);
  s.camHeading = -yaw;
  s.bodyModel = AssetCatalog::find("tarvane-car/car-body");
  s.wheelModel = AssetCatalog::find("tarvane-car/car-wheel");
  // No fallback kit ships: without our pack the car is drawn as a box.
  if (s.bodyModel < 0 || s.wheelModel < 0) s.fallbackKit = true;
  if (s.bodyModel >= 0) s.modelScale = AssetCatalog::entries()[size_t(s.bodyModel)].scale;
  s.baseFov = camera.fov;
  s.startPosition = position;
  s.startYaw = yaw;
  driveOwner = std::move(session);
  drive = driveOwner.get();
  clearSelection(*this);
  camera.distance = kDriveCameraDistance;
  driveCursorCaptured = true;
}

void Editor::setDrivePaused(bool paused) {
  if (!drive) return;
  drive->paused = paused;
  driveCursorCaptured = !paused;
  drive->cursorSeen = false;
  drive->lastFrameTime = -1.0;
}

void driveFrame(Editor& editor, float dt, const DriveFrameInput& input) {
  if (!editor.drive) return;
  DriveSession& s = *editor.drive;
  if (s.replay) {
    if (!editor.updateReplay(dt, input)) return;
    driveFrameTail(editor, dt, input);
    return;
  }
  DriveInput keys = driveKeys(input);
  bool assisted = false;
  // A stall's time is dropped for the car; a banner on show loses none of
  // it either, so that a slow frame does not eat a refusal before it is read.
  const double frame = s.lastFrameTime > 0.0 ? input.timer - s.lastFrameTime : double(dt);
  if (frame > double(kDriveMaxFrame) && s.messageUntil > input.now - frame)
    s.messageUntil += frame - double(kDriveMaxFrame);
  if (!s.paused) {
    if (input.press(kDriveKeyC)) {
      const bool was = s.cruise;
      s.cruise = !was;
      if (!s.cruise) s.autopilot = false;
      driveBanner(s, was ? "Cruise control off" : "Cruise control: at the speed limit", input.now);
    }
    if (input.press(kDriveKeyG)) {
      s.autopilot = !s.autopilot;
      s.cruise = s.autopilot;
      driveBanner(s, s.autopilot ? "Autopilot on" : "Autopilot off", input.now);
    }
    // Checked before a driving key counts as taking over: switched on off
    // the lanes with a key still down, the driver must read the refusal.
    if (s.autopilot && !s.autopilotDriving)
      s.autopilotDriving = autopilotMayStart(editor, input.now);
    if (s.cruise || s.autopilot) {
      // Boost alone is no taking over.
      if (keys.throttle || keys.brake || keys.steerLeft || keys.steerRight || keys.handbrake) {
        driveBanner(
            s, s.autopilot ? "Autopilot off: you took over" : "Cruise control off: you took over",
            input.now);
        s.cruise = false;
        s.autopilot = false;
      } else {
        editor.prepareAutopilot();
        assisted = true;
      }
    }
    s.autopilotDriving = s.autopilot;
  }
  // Switched on again, the assistant decides at once.
  if (!assisted) s.pilotStepsLeft = 0;
  if (input.press(kDriveKeyEscape)) {
    editor.setDrivePaused(!s.paused);
    if (s.paused) return;
  } else if (s.paused) {
    if (input.press(kDriveKeyE)) editor.endDrive();
    return;
  }
  if (input.press(kDriveKeyR)) {
    const vec3 at = s.car.position;
    placeCar(s.car, at, s.car.yaw);
    s.car.position.y = groundHeightAt(at.x, at.z, at.y + 0.5f) + kRideHeight;
    s.car.occupied = 1;
  }
  const bool leave = input.press(kDriveKeyE);
  DrivePilot pilot;
  if (assisted) pilot = [&editor] { return editor.autopilotKeys(); };
  if (stepDriveFrame(s, dt, input.timer, keys, leave, pilot)) {
    editor.endDrive();
    return;
  }
  editor.stepScenarioDrive(s.steppedTime, input.now);
  s.distance += carSpeed(s.car) * s.steppedTime;
  editor.logDriveRules(s.steppedTime);
  editor.updateNavigation(input.now);
  if (assisted) editor.afterAutopilotFrame(input.now);
  driveFrameTail(editor, dt, input);
}

void driveFrameTail(Editor& editor, float dt, const DriveFrameInput& input) {
  DriveSession& s = *editor.drive;
  updateCarBodyPose(s.bodyTilt, s.car, s.prevVelocity, s.steppedTime);
  s.groundPitch = s.bodyTilt.pitch;
  s.groundRoll = s.bodyTilt.roll;
  s.accelPitch = s.bodyTilt.leanForward;
  s.accelRoll = s.bodyTilt.leanSide;
  updateChaseCamera(s, editor.camera, dt, input.now, input.cursor, input.wheel);
  editor.carInstances.clear();
  editor.previewMesh.clear();
  editor.previewVisible = drawDriveCar(s, editor.carInstances, editor.previewMesh.solid);
  drawScenarioActors(editor);
  // Refilled every frame, keeping the storage.
  editor.guideLines.positions.clear();
  editor.guideLines.colours.clear();
  editor.guideLines.indices.clear();
  std::vector<GuidanceStrip> strips;
  editor.buildLaneGuidance(strips);
  appendGuidanceRibbons(editor.guideLines, strips);
}

// This frame's guidance ribbons: the car's lane ahead, its ways on and the route.
void Editor::buildLaneGuidance(std::vector<GuidanceStrip>& out) {
  if (!drive) return;
  DriveSession& s = *drive;
  const bool followRoute = navigate && !s.plan.legs.empty();
  if (!laneGuidance && !followRoute) return;
  const bool dark = appConfig ? appConfig->settings.blueprintDark : false;
  const GuidancePalette colours = guidancePalette(linework, semanticLook, dark);
  LaneGraph& graph = laneGraph();
  // The route's next way: its first leg on another road than the first.
  LaneState next{0, -1, 1};
  for (const RouteLeg& leg : s.plan.legs)
    if (leg.road != s.plan.legs.front().road) {
      next = LaneState{leg.road, leg.lane, leg.dir};
      break;
    }
  const auto isNext = [&](const LaneState& way) {
    return followRoute && way.road == next.road && way.lane == next.lane && way.dir == next.dir;
  };
  const GuidanceColours& beside = followRoute ? colours.other : colours.lane;
  const LaneLocation& at = s.lane;
  if (at.road != 0 && at.drivable) {
    const LaneState here{at.road, at.lane, at.travel};
    float s0 = 0.0f, s1 = 0.0f;
    const bool range = graph.drivableRange(at.road, s0, s1);
    const auto clampS = [&](float v) { return range ? std::clamp(v, s0, s1) : v; };
    if (at.wrongWay) {
      addLaneStrip(out, graph, here, clampS(at.s - 4.0f * float(at.travel)),
                   clampS(at.s + 60.0f * float(at.travel)), colours.warning.fill,
                   colours.warning.edge);
      return;
    }
    if (!range) return;
    const float travel = float(at.travel);
    const float e = at.travel > 0 ? s1 : s0;
    const float a = clampS(at.s + 1.5f * travel);
    float b = std::fabs(e - a) > 160.0f ? a + 160.0f * travel : e;
    const bool reachesEnd = std::fabs(e - a) <= 160.0f && s.laneEndsIn < 0.0f;
    if (s.laneEndsIn >= 0.0f) b = clampS(at.s + travel * s.laneEndsIn);
    if (followRoute)
      addGuidanceStrip(out, routePathPoints(s.plan, 0, 320.0f, a), {1.55f}, colours.route.fill,
                       colours.route.edge);
    if (!laneGuidance) return;
    const RouteLeg* first = followRoute ? &s.plan.legs.front() : nullptr;
    if (!first || first->road != at.road || first->lane != at.lane || first->dir != at.travel)
      addLaneStrip(out, graph, here, a, b, beside.fill, beside.edge);
    if (!reachesEnd) return;
    const std::vector<LaneStep> ways = graph.successors(here);
    for (const LaneStep& way : ways)
      if (!isNext(LaneState{way.road, way.lane, way.dir}))
        addJunctionWayStrip(out, graph, way, 25.0f, beside.fill, beside.edge);
    if (ways.empty()) {
      // A dead end: a bar across the lane's end.
      std::vector<vec3> bar = graph.lanePoints(at.road, at.lane, e - 0.5f * travel, e, 1.0f, 0.06f);
      addGuidanceStrip(out, std::move(bar), {graph.laneWidth(at.road, at.lane, e) * 0.5f + 0.2f},
                       colours.warning.fill, colours.warning.edge);
    }
    return;
  }
  if (at.junction == 0 || !s.lastLane.valid) return;
  const std::vector<LaneStep> ways =
      graph.successors(LaneState{s.lastLane.road, s.lastLane.lane, s.lastLane.travel});
  const LaneStep* nearest = nullptr;
  size_t nearestPoint = 0;
  float nearestDistance = 1e30f;
  for (const LaneStep& way : ways)
    for (size_t k = 0; k < way.curve.size(); ++k) {
      const float dx = way.curve[k].x - s.car.position.x, dz = way.curve[k].z - s.car.position.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      if (d < nearestDistance) {
        nearestDistance = d;
        nearest = &way;
        nearestPoint = k;
      }
    }
  if (followRoute) {
    for (size_t i = 1; i < s.plan.legs.size(); ++i)
      if (s.plan.legs[i].road != s.plan.legs.front().road) {
        addGuidanceStrip(out,
                         routePathPoints(s.plan, int32_t(i - 1), 320.0f, s.plan.legs[i - 1].s1),
                         {1.55f}, colours.route.fill, colours.route.edge);
        break;
      }
  }
  if (laneGuidance && nearest && !isNext(LaneState{nearest->road, nearest->lane, nearest->dir}) &&
      nearestDistance < 6.0f) {
    LaneStep rest = *nearest;
    rest.curve.erase(rest.curve.begin(), rest.curve.begin() + std::ptrdiff_t(nearestPoint));
    addJunctionWayStrip(out, graph, rest, 30.0f, colours.lane.fill, colours.lane.edge);
  }
}

// The rules log and navigation of a driving frame, after its steps.
void Editor::logDriveRules(float steppedTime) {
  if (drive) tarvane::logDriveRules(*drive, laneGraph(), steppedTime);
}

// The drive's own waypoints, else those of the map route navRouteIndex,
// else none; name gets the route's name.
std::vector<LanePos> Editor::driveRoute(std::string* name) const {
  if (drive && !drive->waypoints.empty()) {
    if (name) *name = drive->routeName;
    return drive->waypoints;
  }
  if (navRouteIndex >= 0 && navRouteIndex < int32_t(network.routes.size())) {
    const Route& route = network.routes[size_t(navRouteIndex)];
    if (name) *name = route.name;
    return route.points;
  }
  if (name) name->clear();
  return {};
}

void Editor::updateNavigation(double now) {
  if (!drive) return;
  std::string name;
  const std::vector<LanePos> route = driveRoute(&name);
  updateDriveNavigation(*drive, laneGraph(), route, name, navigate, now);
}

void Editor::endDrive() {
  if (!drive) return;
  finishScenarioDrive();
  const vec3 carAt = drive->car.position;
  camera = drive->savedCamera;
  camera.target = carAt;
  camera.distance = std::min(camera.distance, kEndCameraDistance);
  drive = nullptr;
  driveOwner.reset();
  carInstances.clear();
  guideLines = LineMesh{};
  previewMesh.clear();
  previewVisible = false;
  clearDriveWorld();
  setDriveWorldBoundsHook({});
  setDriveWorldSliceHook({});
  mode = ModeEdit;
  driveCursorCaptured = false;
}

}  // namespace tarvane
