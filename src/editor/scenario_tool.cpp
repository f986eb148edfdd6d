/*
 * Turns the mouse ray, clicks, wheel and keys of one frame into edits of the selected scenario.
 * scenarioToolFrame first moves playback on and ends a pending wait, then hands the input to a
 * single mode: placing a template, picking a position, drawing a path, hovering or dragging.
 * Before hovering or dragging, the handles are rebuilt from the scenario and frame 0 of its run;
 * the hovered index points into that list, while a drag works on its own copy of the handle. Click
 * and wheel edits take an undo step before they touch the scenario, and a drag takes one at the
 * press and then writes frame by frame.
 */
#include "editor/scenario_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>
#include <string>

#include "editor/editor.h"
#include "editor/scenario_actors.h"
#include "editor/status_selection_modes.h"
#include "geometry/lane_position.h"
#include "scenario/scenario_templates.h"

namespace tarvane {

namespace {

constexpr float kHandleRadius = 14.0f;   // pixels
// Taken off the pixel distance, so an actor is caught from just under 17 px instead of 14.
constexpr float kActorAllowance = 3.0f;  // actors are easier to grab
constexpr float kHandleLift = 0.3f;      // metres
constexpr float kSnapLateral = 0.3f;     // closer to the centre reads as the centre
// Added to each picked surface point, so a stored path point lies 5 cm above the surface.
constexpr float kPathLift = 0.05f;
constexpr float kMaxStartSpeed = 70.0f;
constexpr float kPlacedSeconds = 4.0f;
constexpr float kRingSeconds = 1.0f;
constexpr float kPathDoneSeconds = 2.0f;

// These two kinds may stand on a lane of any type, and their lateral offset follows the pick; see
// moveActorToLane.
constexpr int32_t kPedestrianKind = 5;
constexpr int32_t kObstacleKind = 7;

// Road 0 means no position and is turned down before the lookup. Read point only after a true
// result.
bool onMap(const Network& network, const GeoCache& cache, const LanePos& pos, vec3& point) {
  return pos.road != 0 && lanePositionToWorld(network, cache, pos, point);
}

}  // namespace

// The result is not checked against the actor list; startPose turns an index out of range into
// null.
int32_t conditionSubject(const ScenarioEvent& event, const ScenarioCondition& condition) {
  return condition.subject < 0 ? event.actor : condition.subject;
}

// The pointer leads into the run's own frames, so it must not outlive the run. With three poses in
// frame 0, actor 3 gives null.
const ActorPose* startPose(const ScenarioRun& run, int32_t actor) {
  if (run.frames.empty() || actor < 0 || size_t(actor) >= run.frames[0].size()) return nullptr;
  return &run.frames[0][size_t(actor)];
}

std::vector<ScenarioHandle> scenarioHandles(const Network& network, const GeoCache& cache,
                                            const Scenario& scenario, const ScenarioRun& run) {
  std::vector<ScenarioHandle> handles;
  // Positions come from the run, not from the actor's road and lane, so an actor without a pose in
  // frame 0 gets no handle.
  for (int32_t a = 0; a < int32_t(scenario.actors.size()); ++a)
    if (const ActorPose* pose = startPose(run, a))
      handles.push_back({kHandleActor, a, -1, -1, pose->position});
  // Scratch for the lookups below, read just after onMap has answered true.
  vec3 p;
  for (int32_t e = 0; e < int32_t(scenario.events.size()); ++e) {
    const ScenarioEvent& event = scenario.events[size_t(e)];
    for (int32_t c = 0; c < int32_t(event.when.size()); ++c) {
      const ScenarioCondition& cond = event.when[size_t(c)];
      // A ring is grabbed at one spot, its value in metres along +x from the subject's start: a
      // subject at x = 10 with a value of 25 puts the handle at x = 35.
      if (cond.kind == kTriggerCloserThan) {
        const int32_t subject = conditionSubject(event, cond);
        if (const ActorPose* pose = startPose(run, subject))
          handles.push_back(
              {kHandleRing, subject, e, c, pose->position + vec3(cond.value, 0.0f, 0.0f)});
      } else if (cond.kind == kTriggerReachesPoint && onMap(network, cache, cond.at, p)) {
        handles.push_back({kHandlePoint, -1, e, c, p});
      }
    }
    if (event.action == kActionArriveInSync) {
      if (onMap(network, cache, event.syncAt, p))
        handles.push_back({kHandleSyncPoint, -1, e, -1, p});
      if (onMap(network, cache, event.masterAt, p))
        handles.push_back({kHandleMasterPoint, -1, e, -1, p});
    }
    // Path points are stored as world positions, so they need no lookup and each one gets a
    // handle.
    if (event.action == kActionFollowPath)
      for (int32_t i = 0; i < int32_t(event.path.size()); ++i)
        handles.push_back({kHandlePathPoint, -1, e, i, event.path[size_t(i)]});
  }
  for (int32_t c = 0; c < int32_t(scenario.criteria.size()); ++c) {
    const ScenarioCriterion& crit = scenario.criteria[size_t(c)];
    // For this handle index counts criteria, not events, so code that reads index as an event must
    // leave this kind out.
    if ((crit.kind == kCriterionStopsBefore || crit.kind == kCriterionReaches) &&
        onMap(network, cache, crit.at, p))
      handles.push_back({kHandleCriterion, -1, c, -1, p});
  }
  return handles;
}

int32_t nearestHandle(const std::vector<ScenarioHandle>& handles, const ProjectPoint& project,
                      vec2 mouse) {
  int32_t best = -1;
  // Starting at the radius lets one comparison serve as both the reach limit and the search for
  // the nearest; exactly 14 px is already out of reach.
  float bestDistance = kHandleRadius;
  for (int32_t i = 0; i < int32_t(handles.size()); ++i) {
    const ScenarioHandle& h = handles[size_t(i)];
    vec2 pixel;
    if (!project(h.position + vec3(0.0f, kHandleLift, 0.0f), pixel)) continue;
    float d = glm::length(pixel - mouse);
    // An actor 16 px away counts as 13 and so beats a ring at 13.5 px.
    if (h.kind == kHandleActor) d -= kActorAllowance;
    // The strict comparison lets the earlier handle win a tie, which favours actors, as they come
    // first in the list.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

bool ringDistance(vec3 centre, const Ray& ray, float& distance) {
  vec3 q;
  // distance stays untouched here, so callers must check the result before using it.
  if (!ray.atHeight(centre.y, q)) return false;
  // Height is left out and direction does not matter: a hit 3 m off in x and 4 m in z gives 5 m,
  // and a hit on the centre itself is raised to 2 m.
  const float d = glm::length(vec2(q.x - centre.x, q.z - centre.z));
  distance = std::clamp(d, kMinTriggerDistance, kMaxTriggerDistance);
  return true;
}

float pickLateral(const Network& network, const PickHit& hit, bool snap) {
  const Road* road = network.findRoad(hit.id);
  if (!road || !namesLane(hit.index, int32_t(road->profile.lanes.size()))) return 0.0f;
  // hit.t is measured across the whole road, so the lane's centre at this s is taken off. With t =
  // 5.45 and a centre at 5.25 the offset is 0.2, which snaps to 0; an offset of 0.5 is kept.
  const float lateral = hit.t - road->profile.laneCenterOffset(hit.index, hit.s);
  return snap && std::fabs(lateral) < kSnapLateral ? 0.0f : lateral;
}

bool setFromLanePick(const Network& network, const PickHit& hit, LanePos& pos) {
  // pos is left as it was, so a handle dragged off the lanes keeps its last position.
  if (hit.kind != ItemLane) return false;
  pos.road = hit.id;
  pos.lane = hit.index;
  pos.s = hit.s;
  pos.lateral = pickLateral(network, hit, true);
  return true;
}

bool moveActorToLane(const Network& network, const PickHit& hit, ScenarioActor& actor) {
  if (hit.kind != ItemLane) return false;
  const Road* road = network.findRoad(hit.id);
  // This has to pass before the lane index is used on the profile below.
  if (!road || !namesLane(hit.index, int32_t(road->profile.lanes.size()))) return false;
  if (actor.kind == kPedestrianKind || actor.kind == kObstacleKind) {
    actor.lateral = pickLateral(network, hit, true);
  } else {
    const ProfileLane& lane = road->profile.lanes[size_t(hit.index)];
    // Returns before anything is written, so a refused lane leaves the actor where it was.
    if (!lane.isDrivable() && lane.type != LaneBike) return false;
  }
  actor.road = hit.id;
  actor.lane = hit.index;
  actor.s = hit.s;
  return true;
}

float speedStep(const ScenarioActor& actor) {
  // The second value is 5 km/h in m/s, about 1.39.
  return actor.kind == kPedestrianKind ? 0.5f : 5.0f / 3.6f;
}

bool wheelStartSpeed(Scenario& scenario, int32_t actor, float notches) {
  if (actor < 0 || size_t(actor) >= scenario.actors.size() || notches == 0.0f) return false;
  if (scenario.boundParameter("actor." + std::to_string(actor) + ".speed") >= 0) return false;
  ScenarioActor& a = scenario.actors[size_t(actor)];
  // The clamp stops the wheel at both ends: from 2 m/s, two notches down would give about -0.78
  // and end at 0, and one notch up from 69 ends at 70.
  a.speed = std::clamp(a.speed + notches * speedStep(a), 0.0f, kMaxStartSpeed);
  return true;
}

// ---- The tool's frame ----

namespace {

// The timeline moves on while it plays, round to its start after the end.
void advanceScenarioTimeline(Editor& e, const Scenario* scenario, float dt) {
  if (!e.timelinePlaying) return;
  // Playback is switched off here, not just held, so it does not start again by itself when a
  // scenario is selected later.
  if (!scenario) {
    e.timelinePlaying = false;
    return;
  }
  ScenarioPanelState& p = e.scenarioPanel;
  p.timelineTime += dt * e.scenarioTool.timelineSpeed;
  // The overshoot is dropped: with a duration of 20 s, a step from 19.99 to 20.01 goes on from 0,
  // not from 0.01.
  if (p.timelineTime > scenario->duration) p.timelineTime = 0.0f;
}

// Esc or a right click ends a wait for a click: placing a template, a pick
// or drawing a path (which Enter also ends). True when one ended.
bool endScenarioWait(Editor& e, const ScenarioToolInput& in) {
  ScenarioPanelState& p = e.scenarioPanel;
  // A right click in the viewport belongs to this tool while it waits for one.
  const bool rightClick = in.rightClicked;
  // Placing and picking end before path drawing. If a path is being drawn as well, the first Esc
  // ends these and it takes a second one to end the path.
  if (p.placeTemplate || p.pickArmed) {
    if (in.escape || rightClick) {
      p.placeTemplate = false;
      p.pickArmed = false;
      // Clearing the request keeps the same right click from opening the context menu too.
      e.contextMenu.contextMenuRequest = false;
      return true;
    }
  }
  if (p.pathDrawEvent >= 0) {
    // Enter pressed in a text field belongs to that field and must not end the path.
    if (in.escape || rightClick || (in.enter && !in.typing)) {
      p.pathDrawEvent = -1;
      e.contextMenu.contextMenuRequest = false;
      setStatus(e, "Path done", kPathDoneSeconds);
      return true;
    }
  }
  return false;
}

// A click on a lane places the chosen template there as a new scenario.
void placeTemplateClick(Editor& e, const ScenarioToolInput& in) {
  ScenarioPanelState& p = e.scenarioPanel;
  const PickHit lane = e.pickLane(in.ray);
  // Set before the click test, so the lane under the pointer is the hovered item during the whole
  // wait.
  e.hover = lane;
  if (!in.leftClicked || lane.kind != ItemLane) return;
  const int32_t index = p.templateIndex;
  Scenario built;
  std::string error;
  // The scenario is built into a local first. If that fails, the map and the undo history are
  // unchanged and placing stays armed, so the user can try another lane.
  if (!buildScenario(index, e.network, e.geoCache, lane.id, lane.index, lane.s, built, &error)) {
    setStatus(e, error, kPlacedSeconds);
    return;
  }
  e.pushUndo();
  e.network.scenarios.push_back(built);
  p.selectedScenario = int32_t(e.network.scenarios.size()) - 1;
  // The old index referred to an event of the scenario selected before.
  p.selectedEvent = -1;
  p.placeTemplate = false;
  p.timelineTime = 0.0f;
  e.dirty = true;
  setStatus(e, scenarioTemplate(index).title + " placed: drag its actors and rings to shape it",
            kPlacedSeconds);
}

// A click on a lane sets the position the panel asked for.
void placeScenarioPick(Editor& e, Scenario& scenario, const ScenarioToolInput& in) {
  ScenarioPanelState& p = e.scenarioPanel;
  const PickHit lane = e.pickLane(in.ray);
  e.hover = lane;
  if (!in.leftClicked || lane.kind != ItemLane) return;
  if (pickTargetPosition(scenario, p.pickTarget)) {
    e.pushUndo();
    // Looked up afresh after pushUndo instead of keeping a pointer across it; the first lookup
    // decides whether an undo step is due at all.
    setFromLanePick(e.network, lane, *pickTargetPosition(scenario, p.pickTarget));
    e.dirty = true;
  }
  // The wait also ends when the target no longer exists, as no later click could fill it.
  p.pickArmed = false;
}

// A click adds a point to the path being drawn.
void addScenarioPathPoint(Editor& e, Scenario& scenario, const ScenarioToolInput& in) {
  ScenarioPanelState& p = e.scenarioPanel;
  // The event may have been removed while its path was being drawn; drawing then ends without an
  // edit. The caller has ruled out negative values.
  if (size_t(p.pathDrawEvent) >= scenario.events.size()) {
    p.pathDrawEvent = -1;
    return;
  }
  if (!in.leftClicked) return;
  const vec3 point = e.pickSurfacePoint(in.ray, 0) + vec3(0.0f, kPathLift, 0.0f);
  e.pushUndo();
  scenario.events[size_t(p.pathDrawEvent)].path.push_back(point);
  e.dirty = true;
}

// The handle under the pointer: Shift+wheel on an actor sets its start speed,
// a right click removes a path point, a left click starts a drag.
void hoverScenarioHandle(Editor& e, Scenario& scenario, const ScenarioToolInput& in) {
  ScenarioToolState& t = e.scenarioTool;
  t.hoveredHandle = nearestHandle(
      t.handles, [&e](vec3 w, vec2& px) { return e.worldToScreen(w, px); }, in.mouse);
  if (t.hoveredHandle < 0) return;
  const ScenarioHandle h = t.handles[size_t(t.hoveredHandle)];
  // wheelStartSpeed tests the parameter too, but the test has to come before pushUndo here, or a
  // refused turn would leave an undo step that changes nothing.
  if (in.shift && in.wheel != 0.0f && h.kind == kHandleActor &&
      scenario.boundParameter("actor." + std::to_string(h.actor) + ".speed") < 0) {
    e.pushUndo();
    wheelStartSpeed(scenario, h.actor, in.wheel);
    e.dirty = true;
  }
  if (in.rightClicked && h.kind == kHandlePathPoint) {
    e.contextMenu.contextMenuRequest = false;
    e.pushUndo();
    std::vector<vec3>& path = scenario.events[size_t(h.index)].path;
    // Later points move down by one, so their handles are out of date until the next frame
    // rebuilds the list.
    if (h.sub >= 0 && size_t(h.sub) < path.size()) path.erase(path.begin() + h.sub);
    e.dirty = true;
    return;
  }
  if (in.leftClicked) {
    e.pushUndo();
    t.dragging = true;
    // Copied, because t.handles is rebuilt during the drag and an index into it could come to mean
    // another handle.
    t.dragHandle = h;
    // Actor handles have index -1 and criterion handles count criteria, so neither may change the
    // selected event.
    if (h.index >= 0 && h.kind != kHandleCriterion) e.scenarioPanel.selectedEvent = h.index;
  }
}

// The dragged handle follows the pointer; the drag's undo step was recorded
// when it began.
void dragScenarioHandle(Editor& e, Scenario& scenario, const ScenarioRun& run,
                        const ScenarioToolInput& in) {
  ++e.mapTouches;  // no rebuild pass follows a scenario's change
  const ScenarioHandle& h = e.scenarioTool.dragHandle;
  switch (h.kind) {
    case kHandleRing: {
      // The handle dates from the press and the scenario may have changed since, so its indices
      // are checked again in each frame of the drag.
      if (size_t(h.index) >= scenario.events.size()) break;
      ScenarioEvent& event = scenario.events[size_t(h.index)];
      if (h.sub < 0 || size_t(h.sub) >= event.when.size()) break;
      ScenarioCondition& cond = event.when[size_t(h.sub)];
      const ActorPose* pose = startPose(run, conditionSubject(event, cond));
      float value = 0.0f;
      // Without a start pose or a hit on the plane the condition keeps its last value.
      if (!pose || !ringDistance(pose->position, in.ray, value)) break;
      cond.value = value;
      char text[64];
      std::snprintf(text, sizeof text, "Trigger distance %.0f m", double(value));
      setStatus(e, text, kRingSeconds);
      e.dirty = true;
      break;
    }
    case kHandlePathPoint: {
      if (size_t(h.index) >= scenario.events.size()) break;
      std::vector<vec3>& path = scenario.events[size_t(h.index)].path;
      if (h.sub < 0 || size_t(h.sub) >= path.size()) break;
      path[size_t(h.sub)] = e.pickSurfacePoint(in.ray, 0) + vec3(0.0f, kPathLift, 0.0f);
      e.dirty = true;
      break;
    }
    case kHandleActor: {
      if (h.actor < 0 || size_t(h.actor) >= scenario.actors.size()) break;
      // Over a lane that refuses the actor nothing is written, so it waits on the last one that
      // took it.
      if (moveActorToLane(e.network, e.pickLane(in.ray), scenario.actors[size_t(h.actor)]))
        e.dirty = true;
      break;
    }
    default: {
      // The remaining kinds are lane positions and share the lookup of the panel's picks. sub is
      // passed on for kHandlePoint, where it names the condition.
      PickTarget target{h.kind, h.index, h.kind == kHandlePoint ? h.sub : -1};
      LanePos* pos = pickTargetPosition(scenario, target);
      if (pos && setFromLanePick(e.network, e.pickLane(in.ray), *pos)) e.dirty = true;
      break;
    }
  }
}

}  // namespace

bool scenarioWheelTaken(const Editor& editor, bool shift) {
  // Answers from the handle the tool's last frame left hovered, so the index is checked against
  // the list before use.
  const ScenarioToolState& t = editor.scenarioTool;
  return shift && editor.mode == ModeEdit && editor.tool == ToolScenarios && t.hoveredHandle >= 0 &&
         size_t(t.hoveredHandle) < t.handles.size() &&
         t.handles[size_t(t.hoveredHandle)].kind == kHandleActor;
}

void scenarioToolFrame(Editor& editor, const ScenarioToolInput& in, float dt) {
  ScenarioPanelState& p = editor.scenarioPanel;
  ScenarioToolState& t = editor.scenarioTool;
  // An undo, for example, can remove scenarios and leave the selection past the end.
  if (p.selectedScenario >= int32_t(editor.network.scenarios.size())) p.selectedScenario = -1;
  Scenario* scenario = editor.selectedScenario();
  advanceScenarioTimeline(editor, scenario, dt);
  // Cleared ahead of the early returns, so that no old handle counts as hovered while another mode
  // has the input.
  t.hoveredHandle = -1;

  if (endScenarioWait(editor, in)) return;
  if (in.overInterface) {
    // Releasing the button over the interface ends the drag. While it is held the drag just pauses
    // and goes on once the pointer is back in the viewport.
    if (t.dragging && !in.leftDown) t.dragging = false;
    return;
  }
  // A placed template is appended to network.scenarios, so the scenario pointer taken above must
  // not be used after this call.
  if (p.placeTemplate) {
    placeTemplateClick(editor, in);
    return;
  }
  if (scenario && p.pickArmed) {
    placeScenarioPick(editor, *scenario, in);
    return;
  }
  if (scenario && p.pathDrawEvent >= 0) {
    addScenarioPathPoint(editor, *scenario, in);
    return;
  }
  if (!scenario) return;
  // Holding the shared pointer keeps the run, and the poses startPose points to, alive until the
  // frame ends, even if an edit makes the editor let go of it.
  const std::shared_ptr<const ScenarioRun> run = editor.scenarioRun();
  if (!run || run->frames.empty()) return;
  t.handles = scenarioHandles(editor.network, editor.geoCache, *scenario, *run);

  if (!t.dragging) {
    hoverScenarioHandle(editor, *scenario, in);
    return;
  }
  // The release frame changes nothing more; the handle stays where the last held frame put it.
  if (!in.leftDown) {
    t.dragging = false;
    return;
  }
  dragScenarioHandle(editor, *scenario, *run, in);
}

}  // namespace tarvane
